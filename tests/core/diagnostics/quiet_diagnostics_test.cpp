#include "core/diagnostics/history_diagnostics.h"
#include "core/diagnostics/startup_diagnostics.h"

#include <gtest/gtest.h>

namespace trivalo::diagnostics {
namespace {

// Both journals are off in this build: reporting to them must neither record nor change state.
TEST(QuietDiagnosticsTest, JournalsRecordNothing) {
    int changes = 0;
    QObject::connect(&HistoryDiagnostics::controller(), &state::ControllerBase::stateChanged, [&] { ++changes; });
    HistoryDiagnostics::record(QStringLiteral("sync.page"), {{QStringLiteral("count"), 3}});
    EXPECT_EQ(HistoryDiagnostics::controller().state(), (HistoryDiagnosticSnapshot{false, HistoryDiagnosticStatus::ready}));
    EXPECT_EQ(changes, 0);

    StartupDiagnostics::instance().mark(QStringLiteral("restore.begin"));
    EXPECT_FALSE(StartupDiagnostics::instance().isEnabled());
    EXPECT_TRUE(StartupDiagnostics::instance().events().isEmpty());
}

}  // namespace
}  // namespace trivalo::diagnostics
