/*
 * Checks the model behind the settings row that tells how much room cached attachments take and
 * offers to clear them. An AttachmentCacheManagementController works over a fake service whose
 * gates can hold or fail a measurement or a clear, so the row can be looked at in the middle of
 * the work. A case sets up the service, starts the work, pumps the clock and then reads the tile.
 * Notices are gathered in a list, which shows a missing one as well as a repeated one.
 */
#include "features/settings/presentation/attachment_cache_tile_model.h"

#include "features/conversations/application/attachments/attachment_cache_management.h"
#include "features/conversations/attachments/attachment_cache_fakes.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::settings {
namespace {

using conversations::AttachmentCacheManagementController;
using conversations::AttachmentCacheUsage;
using conversations::testing::FakeCacheService;

// The order of the members matters: make() needs the service, and as members go in reverse, the
// tile leaves before the controller it was given.
struct Fixture {
    async::FakeClock clock;
    std::shared_ptr<FakeCacheService> service = std::make_shared<FakeCacheService>();
    QStringList notices;
    std::unique_ptr<AttachmentCacheManagementController> controller = make();
    AttachmentCacheTileModel tile{[this](const QString& text) { notices << text; }};

    Fixture() { tile.setController(controller.get()); }
    // Waits a case left held end here, so no run still waits on the service when it goes.
    ~Fixture() {
        service->usageGate.open();
        service->clearGate.open();
        clock.pump();
    }

    // Gives a new controller over the same service each time, which lets a test swap controllers
    // under the tile as a change of session does.
    std::unique_ptr<AttachmentCacheManagementController> make() {
        return std::make_unique<AttachmentCacheManagementController>(
            service, auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}, nullptr);
    }
    // With the usage gate open the pump carries the measurement to its end; with it closed this
    // returns while the measurement still waits.
    void refresh() {
        tile.refresh();
        clock.pump();
    }
    // Takes both steps of the dialog. With the clear gate closed it returns in the middle of the
    // clear.
    void clear() {
        tile.askToClear();
        tile.confirmClear();
        clock.pump();
    }
};

// What the row shows and offers, by the state the controller is in.
TEST(AttachmentCacheTile, RowByState) {
    // How far the controller gets before the row is read. measureFailed and clearing both start
    // from a finished measurement.
    enum class Reach { measuring, measured, measureFailed, clearing };
    // Sizes are in bytes: 1536 / 1024 gives "1.5 KB" and 3 * 1048576 gives "3.0 MB". One file
    // takes the singular, and an empty cache offers no clear although nothing is running.
    const struct Case {
        const char* name;
        Reach reach;
        AttachmentCacheUsage usage;
        const char* text;
        bool busy;
        bool canRetry;
        bool canClear;
    } cases[] = {
        {"measuring", Reach::measuring, {}, "A calcular…", true, false, false},
        {"empty", Reach::measured, {0, 0}, "Cache vazio", false, false, false},
        {"one file", Reach::measured, {1536, 1}, "1.5 KB · 1 ficheiro", false, false, true},
        {"several files", Reach::measured, {3 * 1048576, 12}, "3.0 MB · 12 ficheiros", false, false, true},
        // The last size stays known, so a failed measurement still lets the files be cleared.
        {"failed", Reach::measureFailed, {2048, 2}, "Não foi possível calcular o tamanho.", false, true, true},
        {"clearing keeps the last size", Reach::clearing, {2048, 2}, "2.0 KB · 2 ficheiros", true, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.service->usage = c.usage;
        // Closed before the first refresh, so the row is seen while no size is known yet.
        if (c.reach == Reach::measuring) f.service->usageGate.close();
        f.refresh();
        // The failure is set after a good measurement; if the first one failed there would be no
        // earlier size to keep.
        if (c.reach == Reach::measureFailed) {
            f.service->usageGate.fail = true;
            f.refresh();
        }
        if (c.reach == Reach::clearing) {
            f.service->clearGate.close();
            f.clear();
        }
        EXPECT_TRUE(f.tile.shown()) << c.name;
        EXPECT_EQ(f.tile.usage(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(f.tile.busy(), c.busy) << c.name;
        EXPECT_EQ(f.tile.canRetry(), c.canRetry) << c.name;
        EXPECT_EQ(f.tile.canClear(), c.canClear) << c.name;
        EXPECT_EQ(f.tile.clearing(), c.reach == Reach::clearing) << c.name;
        EXPECT_TRUE(f.tile.notice().isEmpty()) << c.name;
    }
}

// The clear runs only once confirmed, and the notice says how it ended.
TEST(AttachmentCacheTile, ClearIsConfirmedAndItsResultTold) {
    // notice is the text passed to the callback, rowNotice the one that stays in the row. Of these
    // endings just the partial removal leaves a text in the row.
    const struct Case {
        const char* name;
        int failedFiles;
        bool fails;
        const char* notice;
        const char* rowNotice;
    } cases[] = {
        {"everything removed", 0, false, "Cache de anexos limpo.", ""},
        {"a file stayed", 1, false, "Alguns ficheiros não puderam ser removidos.",
         "Alguns ficheiros não puderam ser removidos."},
        {"the clear failed", 0, true, "Não foi possível limpar o cache de anexos.", ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.service->usage = {4096, 2};
        f.refresh();

        f.tile.askToClear();
        EXPECT_TRUE(f.tile.confirming()) << c.name;
        f.tile.dismissClear();
        // Gives a clear started by mistake its chance to run, so that the count of zero below
        // proves something.
        f.clock.pump();
        EXPECT_FALSE(f.tile.confirming()) << c.name;
        EXPECT_EQ(f.service->clears, 0) << c.name << ": cancelled, nothing is removed";

        // With failedFiles at 1, one file of 1024 bytes is left to be measured; otherwise the
        // cache ends up empty.
        f.service->cleared = {c.failedFiles, {}};
        f.service->afterClear = {c.failedFiles > 0 ? AttachmentCacheUsage{1024, 1} : AttachmentCacheUsage{}};
        f.service->clearGate.fail = c.fails;
        f.clear();
        EXPECT_EQ(f.service->clears, 1) << c.name;
        // Comparing the whole list also shows that the cancelled attempt above told nothing.
        EXPECT_EQ(f.notices, QStringList{QString::fromUtf8(c.notice)}) << c.name;
        EXPECT_EQ(f.tile.notice(), QString::fromUtf8(c.rowNotice)) << c.name;
        // A measurement makes the notice of the last clear go.
        f.refresh();
        EXPECT_TRUE(f.tile.notice().isEmpty()) << c.name;
    }
}

TEST(AttachmentCacheTile, AClearEndingAfterTheSessionChangedTellsNothing) {
    Fixture f;
    f.service->usage = {4096, 2};
    f.refresh();
    f.service->clearGate.close();
    f.clear();
    ASSERT_TRUE(f.tile.clearing());

    // The first controller stays alive in the fixture, so its clear does finish once the gate
    // opens; what must not happen is that the tile still listens to it. next is destroyed before
    // the fixture, and setController(nullptr) below detaches the tile from it first.
    std::unique_ptr<AttachmentCacheManagementController> next = f.make();
    f.tile.setController(next.get());
    EXPECT_FALSE(f.tile.clearing());
    f.service->clearGate.open();
    f.clock.pump();
    EXPECT_TRUE(f.notices.isEmpty());

    f.tile.setController(nullptr);
    EXPECT_FALSE(f.tile.shown());
    // Without a controller there is nothing to clear, so asking opens no confirmation.
    f.tile.askToClear();
    EXPECT_FALSE(f.tile.confirming());
}

}  // namespace
}  // namespace trivalo::settings
