/*
 * Tests the cache controller alone, over a fake service whose gates hold a measurement or a clear
 * until the test lets it go on. Cases start tasks in the background, pump the clock to bring them
 * to a gate, look at the state in between, then open the gate and check the outcome. The fixture
 * records each published state and each set of removed names handed on. Covered are the size text,
 * shared runs, failures, overlaps between measuring and clearing, and disposal at the points where
 * work waits.
 */
#include "features/conversations/application/attachments/attachment_cache_management.h"

#include "features/conversations/attachments/attachment_cache_fakes.h"
#include "support/fake_clock.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using testing::FakeCacheService;
using Status = AttachmentCacheManagementStatus;
using State = AttachmentCacheManagementState;

// The exact texts the state carries. The first belongs to a failed measurement, the second to a
// failed clear or a failed measurement after it, and the third to a clear that ended but left
// files behind, where the status is still ready.
const QString usageFailed = QStringLiteral("Não foi possível calcular o cache de anexos.");
const QString clearFailed = QStringLiteral("Não foi possível limpar o cache de anexos.");
const QString filesLeft = QStringLiteral("Alguns ficheiros não puderam ser removidos.");

TEST(AttachmentCacheBytesTest, FormatsWithOneDecimalAndAPointInEveryLanguage) {
    // A comma-decimal locale as the default: the text must not follow it.
    const QLocale before;
    // The default locale is shared by the whole process, so it is put back after the loop. The
    // loop uses EXPECT, which goes on after a mismatch and so still reaches that line.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    // Units are steps of 1024. 1536 / 1024 gives 1.5 KB, and 5 MB plus 104858 bytes is just over
    // 5.1 MB. 1048575 is one byte short of a megabyte: the unit is chosen before rounding, so it
    // reads 1024.0 KB.
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},  // rounds inside its unit rather than jumping to the next
        {1048576, "1.0 MB"},
        {5 * 1048576 + 104858, "5.1 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {3LL * 1073741824 + 536870912, "3.5 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatAttachmentCacheBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    QLocale::setDefault(before);
}

// A task run in the background of the test, with its answer kept.
template <class T>
struct Pending {
    // Shared with the callback that fills it, so a caller may drop the returned object and the
    // late answer still has a place to go. Reading an answer takes two steps, `**run.value`:
    // through the pointer, then through the optional, which must be filled.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
};

Pending<bool> launch(QCoro::Task<bool> task) {
    Pending<bool> run;
    async::toFuture(std::move(task)).then([value = run.value](const bool& v) { *value = v; });
    return run;
}

// A task without a result stores true, which here means no more than that it has finished.
Pending<bool> launch(QCoro::Task<void> task) {
    Pending<bool> run;
    async::toFuture(std::move(task)).then([value = run.value] { *value = true; });
    return run;
}

struct Fixture {
    FakeClock clock;
    std::shared_ptr<FakeCacheService> service = std::make_shared<FakeCacheService>();
    QList<QSet<QString>> invalidated;
    std::unique_ptr<AttachmentCacheManagementController> controller;
    QList<State> published;

    // Without a sign-in the controller gets an empty identity, the case in which it must do
    // nothing.
    explicit Fixture(bool signedIn = true) {
        controller = std::make_unique<AttachmentCacheManagementController>(
            service,
            signedIn ? std::optional(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}) : std::nullopt,
            [this](const QSet<QString>& names) { invalidated.append(names); });
        // Keeps a copy of the state at each change, so states that last for a moment can be
        // checked after the run.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, controller.get(),
                         [this] { published.append(controller->state()); });
    }
    // Waits a case left held end here, so no run still waits on the service when it goes.
    ~Fixture() {
        service->usageGate.open();
        service->clearGate.open();
        clock.pump();
    }

    // Measured once, to `bytes` in `files`, with nothing published counted yet.
    void measured(std::int64_t bytes, int files) {
        service->usage = {bytes, files};
        const auto run = launch(controller->refresh());
        clock.pump();
        ASSERT_TRUE(run.done());
        ASSERT_EQ(controller->state(), (State{Status::ready, bytes, files, std::nullopt}));
        published.clear();
        service->measurements = 0;
    }
};

TEST(AttachmentCacheManagementTest, WithoutAnIdentityNothingIsMeasuredOrCleared) {
    Fixture f(false);
    const auto refreshed = launch(f.controller->refresh());
    const auto cleared = launch(f.controller->clear());
    f.clock.pump();
    ASSERT_TRUE(refreshed.done() && cleared.done());
    EXPECT_FALSE(**cleared.value);
    // Still the default state: not even a short "calculating" was published on the way.
    EXPECT_EQ(f.controller->state(), State{});
    EXPECT_TRUE(f.published.isEmpty());
    // Neither count can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(f.service->measurements + f.service->clears, 0);
}

TEST(AttachmentCacheManagementTest, MeasuringSharesOneRunAndAFailureKeepsTheLastSize) {
    Fixture f;
    f.measured(2048, 2);

    f.service->usage = {4096, 3};
    // With the gate closed the first run stays open, which gives the second call something to
    // join.
    f.service->usageGate.close();
    const auto first = launch(f.controller->refresh());
    const auto second = launch(f.controller->refresh());
    f.clock.pump();
    // While measuring, the last known size stays on show: 2048 bytes in 2 files, although the
    // service already holds 4096.
    EXPECT_EQ(f.controller->state(), (State{Status::calculating, 2048, 2, std::nullopt}));
    f.service->usageGate.open();
    f.clock.pump();
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_EQ(f.service->measurements, 1);
    EXPECT_EQ(f.controller->state(), (State{Status::ready, 4096, 3, std::nullopt}));

    // The gate is open here, so the failure comes without a wait.
    f.service->usageGate.fail = true;
    launch(f.controller->refresh());
    f.clock.pump();
    EXPECT_EQ(f.controller->state(), (State{Status::error, 4096, 3, usageFailed}));
    // A new measurement after the failure (the row's "Recalcular") starts again.
    f.service->usageGate.fail = false;
    launch(f.controller->refresh());
    f.clock.pump();
    // One shared run, one failed run and one retry make 3, although `refresh()` was called four
    // times.
    EXPECT_EQ(f.service->measurements, 3);
    EXPECT_EQ(f.controller->state(), (State{Status::ready, 4096, 3, std::nullopt}));
}

// What a clear ends in, by what the service answers.
TEST(AttachmentCacheManagementTest, ClearOutcomes) {
    const QSet<QString> names{QStringLiteral("a.attachment"), QStringLiteral("b.attachment")};
    // Each row starts from 3000 bytes in 3 files. With one locked file the new measurement gives
    // 512 bytes in 1 file and the answer is false, yet the names are handed on because other files
    // did go. If the measurement after the clear fails, the old 3000 stays with an error, and the
    // names are still handed on. Only a clear that itself fails hands on nothing.
    const struct Case {
        const char* name;
        int failedFiles;
        bool clearFails;
        bool remeasureFails;
        bool answer;
        State state;
        bool invalidates;
    } cases[] = {
        {"everything removed", 0, false, false, true, {Status::ready, 0, 0, std::nullopt}, true},
        {"one locked file stays", 1, false, false, false, {Status::ready, 512, 1, filesLeft}, true},
        {"the clear fails", 0, true, false, false, {Status::error, 3000, 3, clearFailed}, false},
        {"the second measurement fails", 0, false, true, false, {Status::error, 3000, 3, clearFailed}, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.measured(3000, 3);
        f.service->cleared = {c.failedFiles, names};
        // A list of one entry: the fake never takes the last one out, so it serves however many
        // measurements follow.
        f.service->afterClear = {c.failedFiles > 0 ? AttachmentCacheUsage{512, 1} : AttachmentCacheUsage{}};
        f.service->clearGate.fail = c.clearFails;
        // Set after `measured()`, whose own measurement has to succeed.
        f.service->usageGate.fail = c.remeasureFails;
        // Holds the clear open so that the second call meets it while it runs and joins it.
        f.service->clearGate.close();

        const auto first = launch(f.controller->clear());
        const auto joined = launch(f.controller->clear());
        f.clock.pump();
        EXPECT_EQ(f.controller->state(), (State{Status::clearing, 3000, 3, std::nullopt})) << c.name;
        f.service->clearGate.open();
        f.clock.pump();

        ASSERT_TRUE(first.done() && joined.done()) << c.name;
        EXPECT_EQ(**first.value, c.answer) << c.name;
        EXPECT_EQ(**joined.value, c.answer) << c.name;
        EXPECT_EQ(f.service->clears, 1) << c.name;
        EXPECT_EQ(f.controller->state(), c.state) << c.name;
        // Two callers joined one clear, so the names arrive as one set and not twice.
        EXPECT_EQ(f.invalidated, c.invalidates ? QList<QSet<QString>>{names} : QList<QSet<QString>>{}) << c.name;
    }
}

// Which answer stands when a measurement and a clear overlap, and disposal at every wait.
TEST(AttachmentCacheManagementTest, OverlapsAndDisposal) {
    enum class Step { refreshThenClear, clearThenRefresh, disposeDuringClear, disposeDuringRemeasure, disposeDuringRefresh };
    const struct Case {
        const char* name;
        Step step;
        bool clearAnswer;
        QList<State> shown;  // each published on the way; empty: disposed, nothing more published
    } cases[] = {
        // The measurement counted the files before they went: its late answer is void.
        {"a clear voids the running measurement", Step::refreshThenClear, true, {State{Status::ready, 0, 0, std::nullopt}}},
        // Asked during the clear, the measurement reads the folder after it and stands beside the
        // clear's own reading (a file arrived between the two).
        {"a measurement asked during a clear stands", Step::clearThenRefresh, true,
         {State{Status::ready, 100, 1, std::nullopt}, State{Status::ready, 0, 0, std::nullopt}}},
        {"disposed while clearing", Step::disposeDuringClear, false, {}},
        {"disposed while measuring after the clear", Step::disposeDuringRemeasure, false, {}},
        {"disposed while measuring", Step::disposeDuringRefresh, false, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.measured(3000, 3);
        f.service->cleared = {0, {QStringLiteral("a.attachment")}};
        // Both stay empty unless the case starts that task, and the checks below skip an empty
        // one.
        std::optional<Pending<bool>> cleared;
        std::optional<Pending<bool>> refreshed;
        State atDisposal;
        // Disposes the controller while its step waits, then lets every wait end.
        const auto disposeThenRelease = [&] {
            // The state is noted and the record emptied just before disposal, so whatever is
            // published afterwards shows up as a failure. The gates open after it, which lets the
            // held work end against a disposed controller.
            atDisposal = f.controller->state();
            f.published.clear();
            f.controller->dispose();
            f.service->clearGate.open();
            f.service->usageGate.open();
            f.clock.pump();
        };
        switch (c.step) {
        case Step::refreshThenClear:
            // The fake reads its answer before it waits at the gate. The pump below therefore has
            // the measurement holding 9000 before the clear begins.
            f.service->usage = {9000, 9};  // what the running measurement will answer, too late
            f.service->usageGate.close();
            refreshed = launch(f.controller->refresh());
            f.clock.pump();
            cleared = launch(f.controller->clear());
            f.clock.pump();
            // The clear's own measurement waits at the same gate: release both, the stale one first.
            f.service->usageGate.open();
            f.clock.pump();
            break;
        case Step::clearThenRefresh:
            // Two readings, since two measurements follow the clear: the one asked for by
            // `refresh()` and the clear's own. The check below looks for both states without
            // asking which came first.
            f.service->afterClear = {{100, 1}, {0, 0}};
            f.service->clearGate.close();
            cleared = launch(f.controller->clear());
            f.clock.pump();
            // Asked while the clear is held, this measurement waits at the clear's gate too and
            // reads the folder after it opens.
            refreshed = launch(f.controller->refresh());
            f.clock.pump();
            f.service->clearGate.open();
            f.clock.pump();
            break;
        case Step::disposeDuringClear:
        // Both steps run the same clear and differ in the gate that stops it: the clear itself, or
        // the measurement that follows.
        case Step::disposeDuringRemeasure:
            (c.step == Step::disposeDuringClear ? f.service->clearGate : f.service->usageGate).close();
            cleared = launch(f.controller->clear());
            f.clock.pump();
            // `measured()` set the count back to 0, so 1 shows that the clear has ended and its
            // own measurement is the one waiting.
            if (c.step == Step::disposeDuringRemeasure) ASSERT_EQ(f.service->measurements, 1) << c.name;
            disposeThenRelease();
            break;
        case Step::disposeDuringRefresh:
            f.service->usage = {9000, 9};
            f.service->usageGate.close();
            refreshed = launch(f.controller->refresh());
            f.clock.pump();
            disposeThenRelease();
            break;
        }
        if (cleared) {
            ASSERT_TRUE(cleared->done()) << c.name;
            // Disposal turns the answer to false, even where the service goes on to remove the
            // files.
            EXPECT_EQ(**cleared->value, c.clearAnswer) << c.name;
        }
        // A caller waiting on a disposed controller must still get its end and not hang.
        if (refreshed) EXPECT_TRUE(refreshed->done()) << c.name;
        if (!c.shown.isEmpty()) {
            for (const State& s : c.shown) EXPECT_TRUE(f.published.contains(s)) << c.name;
            // 9000 is the size read before the clear. It must not appear even for a moment, so the
            // whole record is searched and not just the final state.
            for (const State& s : f.published) EXPECT_NE(s.bytes, 9000) << c.name << ": the void answer was shown";
            EXPECT_EQ(f.controller->state().status, Status::ready) << c.name;
        } else {
            EXPECT_TRUE(f.published.isEmpty()) << c.name;
            // The state stays frozen as it was, for example still "clearing" with 3000 bytes in 3
            // files.
            EXPECT_EQ(f.controller->state(), atDisposal) << c.name;
        }
        // Disposed mid-clear, the controller hands nothing on: its session and manager are ending.
        EXPECT_EQ(f.invalidated.isEmpty(), c.step == Step::disposeDuringClear || c.step == Step::disposeDuringRefresh)
            << c.name;
    }
}

TEST(AttachmentCacheManagementTest, AfterDisposalNothingStarts) {
    Fixture f;
    f.measured(10, 1);
    // Unlike the cases above, no work is running here, so this covers calls made after disposal
    // rather than calls cut short by it.
    f.controller->dispose();
    const auto refreshed = launch(f.controller->refresh());
    const auto cleared = launch(f.controller->clear());
    f.clock.pump();
    // Both calls still finish, the clear with false, and the service is not asked at all.
    ASSERT_TRUE(refreshed.done() && cleared.done());
    EXPECT_FALSE(**cleared.value);
    EXPECT_EQ(f.service->measurements + f.service->clears, 0);
    EXPECT_TRUE(f.published.isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
