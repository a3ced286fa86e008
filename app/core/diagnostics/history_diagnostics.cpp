#include "core/diagnostics/history_diagnostics.h"

namespace trivalo::diagnostics {

void HistoryDiagnosticController::record(const QString&, const QVariantMap&) {}

HistoryDiagnosticController& HistoryDiagnostics::controller() {
    // Deliberately leaked: history code may report while statics are being destroyed at exit.
    static auto* instance = new HistoryDiagnosticController();
    return *instance;
}

void HistoryDiagnostics::record(const QString& event, const QVariantMap& details) {
    controller().record(event, details);
}

}  // namespace trivalo::diagnostics
