/*
 * Drives whole passes of the history sync coordinator and checks the reads it makes, the plan and
 * checkpoint it leaves, and the code it ends with. A pass reads the change feed, begins a plan
 * when there is something new, imports a projection of each conversation the plan needs, and then
 * moves the checkpoint; without a checkpoint it walks the catalogue too. FakeSource answers from
 * queues and logs the reads, while the session keeps the plan between passes, so a later pass can
 * resume it. Tests fill the queues first and use gates or the clock to stop in the middle of a
 * pass.
 */
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"
#include "history_sync_fake_session.h"
#include "history_sync_wire_fixture.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QSet>

#include <deque>
#include <functional>
#include <map>
#include <variant>

namespace trivalo::conversations {
namespace {

using testing::FakeSession;
using history::HistoryFeedCheckpoint;
using history::HistoryReconciliationPlan;
using history::HistoryReconciliationWork;
using std::chrono::milliseconds;
using std::chrono::seconds;

const QString kUser = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kEpoch = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The number in hexadecimal, padded with zeros to 24 digits: cid(10) is twenty-three zeros and an
// "a".
QString cid(int n) { return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')); }

const QString kNewEpoch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// The cursor is made from the revision, 9 giving "feed9", so a logged "changes feed9" tells which
// page the read went on from.
HistorySyncChangesPage feedPage(std::int64_t revision, QList<HistorySyncChange> changes = {}, bool hasMore = false,
                                const QString& epoch = kEpoch) {
    return HistorySyncChangesPage{epoch, std::move(changes), revision, QStringLiteral("feed%1").arg(revision), hasMore};
}

HistorySyncChange conversationChange(int n, std::int64_t revision) {
    return HistorySyncChange{HistorySyncChangeScope::conversation, cid(n), revision};
}

// observed is the feed revision the page claims to have seen; it proves a change only if it is at
// least that change's revision. A next cursor is present exactly when more pages follow.
HistorySyncProjection projectionPage(const QString& conversationId, std::int64_t observed, bool hasMore = false) {
    HistorySyncProjection page;
    page.userId = kUser;
    page.conversationId = conversationId;
    page.epoch = kEpoch;
    page.observedChangeRevision = observed;
    page.hasMore = hasMore;
    page.nextCursor = hasMore ? std::optional<QString>(QStringLiteral("next")) : std::nullopt;
    return page;
}

// Without seconds, it is a limit that names no delay, which the coordinator does not wait out.
HistorySyncRepositoryException rateLimited(std::optional<int> seconds) {
    return HistorySyncRepositoryException(QStringLiteral("rate_limited"), 429, seconds);
}

// Reads answered from queues; an empty projection queue answers a final page proving `observed`.
class FakeSource final : public HistorySyncSource {
public:
    // A queue entry is either a page or the failure to throw instead, so failures keep their place
    // among the answers.
    template<class T> using Answer = std::variant<T, HistorySyncRepositoryException>;
    std::deque<Answer<HistorySyncChangesPage>> feed;
    std::deque<Answer<HistorySyncCatalogPage>> catalogue;
    std::deque<Answer<HistorySyncProjection>> projections;
    // The default lies above every change revision used in these tests, so a page nobody queued
    // proves whatever change is asked for.
    std::int64_t observed = 1000;
    // Holds feed reads only; projection reads have a gate of their own.
    std::optional<async::Future<void>> gate;
    // Holds every projection read until opened; counts the reads waiting at once.
    std::optional<async::Future<void>> projectionGate;
    int projectionsWaiting = 0;
    int mostProjectionsWaiting = 0;
    // Conversations whose projection has two pages when nothing else is queued.
    QSet<QString> twoPages;
    QStringList log;
    QString user = kUser;

    QString userId() const override { return user; }

    QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString> cursor, std::optional<QString>) override {
        // Logged before the wait, so a read that is held already counts as made.
        log.append(QStringLiteral("changes ") + cursor.value_or(QStringLiteral("-")));
        if (gate) {
            // Waits on a copy, as a test may reset or replace the gate while this read is
            // suspended.
            const async::Future<void> waiting = *gate;
            co_await waiting;
        }
        // An unscripted feed stands at revision 0 without changes. The queue is looked at after
        // the wait, so the answer is chosen when the read resumes.
        HistorySyncChangesPage fallback = feedPage(0);
        co_return take(feed, std::move(fallback));
    }
    QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor, std::optional<QString>) override {
        log.append(QStringLiteral("catalog ") + cursor.value_or(QStringLiteral("-")));
        // With nothing queued the catalogue is one page that names no conversation.
        HistorySyncCatalogPage fallback;
        co_return take(catalogue, std::move(fallback));
    }
    QCoro::Task<HistorySyncProjection> projection(QString conversationId, int pageSize, std::optional<QString> cursor,
                                                  std::optional<QString>) override {
        // Checked on every projection read, so a different page size fails whichever test makes
        // the read.
        EXPECT_EQ(pageSize, 100);
        log.append(QStringLiteral("projection ") + conversationId + QLatin1Char(' ') + cursor.value_or(QStringLiteral("-")));
        if (projectionGate) {
            // Goes up before the read suspends and down after it resumes, so the maximum is the
            // number of reads that were in flight together.
            mostProjectionsWaiting = std::max(mostProjectionsWaiting, ++projectionsWaiting);
            // A copy again: the side-by-side test swaps the gate while six reads still wait on the
            // old one.
            const async::Future<void> waiting = *projectionGate;
            co_await waiting;
            --projectionsWaiting;
        }
        // For a conversation in twoPages, the read without a cursor says that more follow and the
        // read with one ends the scan.
        HistorySyncProjection fallback =
            projectionPage(conversationId, observed, !cursor && twoPages.contains(conversationId));
        co_return take(projections, std::move(fallback));
    }

private:
    // The entry leaves the queue before a failure in it is thrown, so a retry gets the next entry
    // and not the same failure once more.
    template<class T>
    static T take(std::deque<Answer<T>>& queue, T fallback) {
        if (queue.empty()) return fallback;
        Answer<T> answer = std::move(queue.front());
        queue.pop_front();
        if (auto* failure = std::get_if<HistorySyncRepositoryException>(&answer)) throw *failure;
        return std::get<T>(std::move(answer));
    }
};

class HistorySyncCoordinatorTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    FakeSource source;
    FakeSession session;
    bool current = true;
    QStringList changed;
    // Declared after everything it is given, so that the clock, source, session and flags are
    // built before it and destroyed after it. The second callback collects the ids of
    // conversations reported as changed.
    HistorySyncCoordinator coordinator{[this] { return current; },
                                       [this](const QString& id) { changed.append(id); }, source, session, clock};

    // "ok", a failure code, or "pending" while the pass still runs.
    std::shared_ptr<QString> start() {
        // Shared with the callbacks, which may fire long after start has returned, for example
        // when a test opens a gate.
        auto outcome = std::make_shared<QString>(QStringLiteral("pending"));
        coordinator.runOnce().then([outcome](const HistorySyncRunResult&) { *outcome = QStringLiteral("ok"); },
                                   [outcome](std::exception_ptr failure) {
                                       try {
                                           std::rethrow_exception(failure);
                                       } catch (const HistorySyncCoordinatorException& error) {
                                           *outcome = error.code();
                                       } catch (...) {
                                           *outcome = QStringLiteral("unexpected");
                                       }
                                   });
        // Runs whatever is ready now. A pass that waits for a gate or a delay is still "pending"
        // afterwards.
        clock.pump();
        return outcome;
    }
    // Takes the outcome after that single pump, so it suits passes that need neither a gate nor a
    // delay.
    QString run() { return *start(); }

    // Puts the store where an earlier pass would have left it. The checkpoint and the store's
    // epoch must match, or the pass ends with inconsistent_checkpoint.
    void settleOn(std::int64_t revision) {
        session.checkpoint = HistoryFeedCheckpoint(kEpoch, revision, QStringLiteral("feed%1").arg(revision));
        session.epoch = kEpoch;
    }
};

TEST_F(HistorySyncCoordinatorTest, AFirstPassWalksTheCatalogueAndImportsEveryConversation) {
    source.feed.push_back(feedPage(5, {conversationChange(1, 5)}));
    source.catalogue.push_back(HistorySyncCatalogPage{{cid(1), cid(2)}, QStringLiteral("cat1"), true});
    source.catalogue.push_back(HistorySyncCatalogPage{{cid(3)}, QStringLiteral("cat2"), false});
    // Only this page is queued: it makes conversation 1 a scan of two pages, and the other reads
    // fall back to a single final page.
    source.projections.push_back(projectionPage(cid(1), 5, true));

    EXPECT_EQ(run(), QStringLiteral("ok"));
    // The feed is read before the catalogue. Its revision 5 becomes the checkpoint, so a change
    // made during the walk has a later revision and is left for the next feed read.
    EXPECT_EQ(source.log, (QStringList{QStringLiteral("changes -"), QStringLiteral("catalog -"),
                                       QStringLiteral("catalog cat1"), QStringLiteral("projection ") + cid(1) + " -",
                                       QStringLiteral("projection ") + cid(1) + " next",
                                       QStringLiteral("projection ") + cid(2) + " -",
                                       QStringLiteral("projection ") + cid(3) + " -"}));
    // Only conversation 1 has a revision to prove, as the feed named it; 2 and 3 come from the
    // catalogue alone.
    EXPECT_EQ(session.lastRequired, (std::map<QString, std::int64_t>{{cid(1), 5}}));
    EXPECT_EQ(changed, (QStringList{cid(1), cid(2), cid(3)}));
    EXPECT_EQ(session.checkpoint, HistoryFeedCheckpoint(kEpoch, 5, QStringLiteral("feed5")));
    EXPECT_FALSE(session.plan);
}

TEST_F(HistorySyncCoordinatorTest, AFirstPassOverAnEmptyFeedStillWalksTheCatalogue) {
    // A store without a checkpoint needs the full walk even at revision 0, since conversations may
    // exist that the feed doesn't name.
    source.feed.push_back(feedPage(0));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log, (QStringList{QStringLiteral("changes -"), QStringLiteral("catalog -")}));
    EXPECT_EQ(session.checkpoint, HistoryFeedCheckpoint(kEpoch, 0, QStringLiteral("feed0")));
}

TEST_F(HistorySyncCoordinatorTest, NothingNewEndsThePassWithoutAPlan) {
    settleOn(7);
    // The same revision as the checkpoint, so this one read is the whole pass.
    source.feed.push_back(feedPage(7));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log, QStringList{QStringLiteral("changes feed7")});
    EXPECT_TRUE(session.lastRequired.empty());
    EXPECT_FALSE(session.plan);
}

TEST_F(HistorySyncCoordinatorTest, ALaterPassImportsOnlyWhatChangedAndFollowsAFeedWithMore) {
    settleOn(7);
    // Conversation 4 changes at 8 and again at 10. Its first projection has observed 9, which is
    // enough for the first plan but not for the second, so it is read twice and conversation 2
    // only once.
    source.feed.push_back(feedPage(9, {conversationChange(4, 8), conversationChange(2, 9)}, true));
    source.feed.push_back(feedPage(10, {conversationChange(4, 10)}));
    // What the first plan reads was built before the change of the feed's second page.
    source.projections.push_back(projectionPage(cid(2), 9));
    // The reads come in id order and not in the feed's: 2 goes before 4, and the answers have to
    // be queued that way.
    source.projections.push_back(projectionPage(cid(4), 9));
    source.projections.push_back(projectionPage(cid(4), 10));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log, (QStringList{QStringLiteral("changes feed7"), QStringLiteral("projection ") + cid(2) + " -",
                                       QStringLiteral("projection ") + cid(4) + " -", QStringLiteral("changes feed9"),
                                       QStringLiteral("projection ") + cid(4) + " -"}));
    EXPECT_EQ(session.checkpoint->revision(), 10);
}

TEST_F(HistorySyncCoordinatorTest, ConcurrentCallsShareOnePass) {
    async::Completer<void> gate;
    source.gate = gate.future();
    settleOn(7);
    source.feed.push_back(feedPage(7));
    const auto first = start();
    // Joins the pass that the gate holds, so both calls end together after a single feed read.
    const auto second = start();
    EXPECT_EQ(*first, QStringLiteral("pending"));
    gate.complete();
    clock.pump();
    EXPECT_EQ(*first, QStringLiteral("ok"));
    EXPECT_EQ(*second, QStringLiteral("ok"));
    EXPECT_EQ(source.log.size(), 1);

    source.gate.reset();
    // The shared pass has ended, so the next call starts a new one, seen as the second entry in
    // the log.
    source.feed.push_back(feedPage(7));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log.size(), 2);
}

// A pass waits out up to three limits, and a wait of 60 seconds is still accepted while 61 is not.
// Delays of 5, 1 and 60 make three refused reads and a fourth that is answered; with four limits
// the fourth read ends the pass.
TEST_F(HistorySyncCoordinatorTest, RateLimits) {
    struct Case { const char* name; std::vector<std::optional<int>> delays; QString code; int requests; };
    const Case cases[] = {
        {"61 s is too long to wait", {61}, QStringLiteral("rate_limited"), 1},
        {"no delay", {std::nullopt}, QStringLiteral("rate_limited"), 1},
        {"three waits then an answer", {5, 1, 60}, QStringLiteral("ok"), 4},
        {"a fourth limit in one pass", {5, 5, 5, 5}, QStringLiteral("rate_limited"), 4},
    };
    for (const Case& c : cases) {
        settleOn(7);
        source.log.clear();
        for (const auto& delay : c.delays) source.feed.push_back(rateLimited(delay));
        source.feed.push_back(feedPage(7));
        const auto outcome = start();
        // Far more than the longest sum of waits, which is 66 seconds.
        clock.advance(seconds(200));
        EXPECT_EQ(*outcome, c.code) << c.name;
        EXPECT_EQ(source.log.size(), c.requests) << c.name;
        // A case that gives up leaves its final page in the queue, where the next case would read
        // it.
        source.feed.clear();
    }
}

TEST_F(HistorySyncCoordinatorTest, ARetryWaitsTheWholeDelay) {
    settleOn(7);
    source.feed.push_back(rateLimited(5));
    source.feed.push_back(feedPage(7));
    const auto outcome = start();
    // One millisecond short of the delay must bring no second read, and the next millisecond must.
    clock.advance(milliseconds(4999));
    EXPECT_EQ(source.log.size(), 1);
    clock.advance(milliseconds(1));
    EXPECT_EQ(source.log.size(), 2);
    EXPECT_EQ(*outcome, QStringLiteral("ok"));
}

TEST_F(HistorySyncCoordinatorTest, ASessionChangeEndsAWaitWithinOneSlice) {
    settleOn(7);
    source.feed.push_back(rateLimited(30));
    const auto outcome = start();
    clock.advance(milliseconds(1000));
    current = false;
    // The wait is cut into slices with a look at the session in each, so the pass ends now and not
    // after the 29 seconds that remain.
    clock.advance(milliseconds(250));
    EXPECT_EQ(*outcome, QStringLiteral("session_changed"));
    EXPECT_EQ(source.log.size(), 1);

    // Stale for good.
    current = true;
    // Bringing the flag back does not revive the coordinator: the new pass fails before it reads
    // anything.
    EXPECT_EQ(run(), QStringLiteral("session_changed"));
    EXPECT_EQ(source.log.size(), 1);
}

TEST_F(HistorySyncCoordinatorTest, ASessionThatEndsDuringAReadBeginsNoPlan) {
    async::Completer<void> gate;
    source.gate = gate.future();
    settleOn(7);
    source.feed.push_back(feedPage(9, {conversationChange(1, 9)}));
    const auto outcome = start();
    // The answer that is still held names a change, so a plan would begin if the session were not
    // tested again after the read.
    current = false;
    gate.complete();
    clock.pump();
    EXPECT_EQ(*outcome, QStringLiteral("session_changed"));
    EXPECT_FALSE(session.plan);
}

TEST_F(HistorySyncCoordinatorTest, TheBudgetStopsAPassAndTheNextResumesItsPlan) {
    settleOn(7);
    source.feed.push_back(feedPage(8, {conversationChange(1, 8)}));
    // One feed read and 999 of these pages make the 1000 requests of a pass. Each page says more
    // follow, so the plan can't finish and one page stays in the queue.
    for (int n = 0; n < 1000; ++n) source.projections.push_back(projectionPage(cid(1), 8, true));
    EXPECT_EQ(run(), QStringLiteral("pass_budget_exhausted"));
    EXPECT_EQ(source.log.size(), 1000);
    ASSERT_TRUE(session.plan);
    // The checkpoint moves only when the plan is complete, so it still stands at 7 although many
    // pages were imported.
    EXPECT_EQ(session.checkpoint->revision(), 7);

    source.log.clear();
    // Drops the page left over, so the resumed read gets the fallback, which ends the scan.
    source.projections.clear();
    source.feed.push_back(feedPage(8));
    // The first read goes on from the cursor "next" that the cut-off pass had reached.
    EXPECT_EQ(run(), QStringLiteral("ok"));
    // The resumed plan is finished, committed, and the feed read once more.
    EXPECT_EQ(source.log, (QStringList{QStringLiteral("projection ") + cid(1) + " next", QStringLiteral("changes feed8")}));
    EXPECT_EQ(session.checkpoint->revision(), 8);
}

// A pass that runs out of requests says whether it got anywhere: the controller goes on with the
// next one only then. A conversation read further than where the pass found it counts; one whose
// scan is restarted on every page does not.
TEST_F(HistorySyncCoordinatorTest, APassOverTheBudgetSaysWhetherItGotAnywhere) {
    struct Case {
        const char* name;
        bool restartsForever;
        bool progressed;
    };
    for (const Case& c : {Case{"pages kept", false, true}, Case{"restarted on every page", true, false}}) {
        SCOPED_TRACE(c.name);
        FakeSource pages;
        FakeSession store;
        // Each case has its own source, store and coordinator, so neither a plan nor progress
        // carries over; only the clock is shared.
        HistorySyncCoordinator coordinator([] { return true; }, {}, pages, store, clock);
        store.checkpoint = HistoryFeedCheckpoint(kEpoch, 7, QStringLiteral("feed7"));
        store.epoch = kEpoch;
        pages.feed.push_back(feedPage(8, {conversationChange(1, 8)}));
        for (int n = 0; n < 1000; ++n) pages.projections.push_back(projectionPage(cid(1), 8, true));
        // Makes each import of the conversation fail with the code that restarts its scan, so all
        // those reads leave it where it began.
        if (c.restartsForever) store.lastingImportFailures[cid(1)] = QStringLiteral("reconciliation_snapshot_changed");

        auto outcome = std::make_shared<QString>();
        coordinator.runOnce().then([outcome](const HistorySyncRunResult&) { *outcome = QStringLiteral("ok"); },
                                   [outcome](std::exception_ptr failure) {
                                       try {
                                           std::rethrow_exception(failure);
                                       } catch (const HistorySyncCoordinatorException& error) {
                                           *outcome = error.code();
                                       }
                                   });
        clock.pump();
        EXPECT_EQ(*outcome, QStringLiteral("pass_budget_exhausted"));
        EXPECT_EQ(pages.log.size(), 1000);
        // Both cases end with the same code after the same number of requests, so this flag is the
        // only thing that tells them apart.
        EXPECT_EQ(coordinator.lastPassProgressed(), c.progressed);
    }
}

// The first plan reads every conversation the catalogue lists; the feed's later pages name the
// same conversations at revisions those reads already saw, so their plans read nothing again.
TEST_F(HistorySyncCoordinatorTest, AFeedPageWhoseConversationsAreAlreadyProvenReadsNothingAgain) {
    // The fallback pages have observed 21, the revision of the second feed page. The first plan's
    // reads thus already prove conversation 3 at 12 and conversation 2 at 20.
    source.observed = 21;
    source.feed.push_back(feedPage(10, {conversationChange(1, 9), conversationChange(2, 10)}, true));
    source.catalogue.push_back(HistorySyncCatalogPage{{cid(1), cid(2), cid(3)}, std::nullopt, false});
    source.feed.push_back(feedPage(21, {conversationChange(3, 12), conversationChange(2, 20), conversationChange(4, 21)}));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log, (QStringList{QStringLiteral("changes -"), QStringLiteral("catalog -"),
                                       QStringLiteral("projection ") + cid(1) + " -",
                                       QStringLiteral("projection ") + cid(2) + " -",
                                       QStringLiteral("projection ") + cid(3) + " -", QStringLiteral("changes feed10"),
                                       QStringLiteral("projection ") + cid(4) + " -"}));
    // Conversation 4 was not in the catalogue, so nothing read before proves its change at 21.
    EXPECT_EQ(session.lastRequired, (std::map<QString, std::int64_t>{{cid(4), 21}})) << "only the one never read";
    EXPECT_EQ(session.checkpoint->revision(), 21);
}

// Conversations are read side by side, six at a time; a conversation's own pages stay in order,
// and only one conversation at a time reads beyond its first page (the store stages such a scan
// until its end, within one budget for the whole plan).
TEST_F(HistorySyncCoordinatorTest, ConversationsAreReadSixAtATimeAndOneBeyondItsFirstPage) {
    session.listsWorks = true;
    settleOn(7);
    QList<HistorySyncChange> changes;
    // Conversation n changes at 7 + n, which gives the revisions 8 to 17, and 17 is also the
    // revision of the feed page.
    for (int n = 1; n <= 10; ++n) changes.append(conversationChange(n, 7 + n));
    source.feed.push_back(feedPage(17, changes));
    source.twoPages.insert(cid(1));
    source.twoPages.insert(cid(2));
    async::Completer<void> firstPages;
    source.projectionGate = firstPages.future();

    const auto outcome = start();
    EXPECT_EQ(source.projectionsWaiting, 6);
    // Six reads hold at their first page, so there is nothing to import yet.
    EXPECT_EQ(session.imports, 0);
    async::Completer<void> laterPages;
    // Swapped before the first gate opens: the six waiting reads keep the old future, and reads
    // that start afterwards wait for the new one.
    source.projectionGate = laterPages.future();
    firstPages.complete();
    clock.pump();
    EXPECT_EQ(source.log.filter(QStringLiteral(" next")), QStringList{QStringLiteral("projection ") + cid(1) + " next"})
        << "the second long scan waits for the first";
    laterPages.complete();
    clock.pump();
    EXPECT_EQ(*outcome, QStringLiteral("ok"));
    EXPECT_EQ(source.mostProjectionsWaiting, 6);
    // Ten first pages and the second pages of conversations 1 and 2.
    EXPECT_EQ(session.imports, 12);
    EXPECT_EQ(source.log.filter(QStringLiteral(" next")).size(), 2);
    EXPECT_EQ(session.checkpoint->revision(), 17);
}

TEST_F(HistorySyncCoordinatorTest, RefusesWhatDoesNotFit) {
    // A projection built before the change it must prove is never imported.
    settleOn(7);
    source.feed.push_back(feedPage(9, {conversationChange(1, 9)}));
    // Has observed 8, while the feed asks for 9.
    source.projections.push_back(projectionPage(cid(1), 8));
    EXPECT_EQ(run(), QStringLiteral("unproven_projection"));
    EXPECT_EQ(session.imports, 0);

    // A stored plan of another stream.
    session.plan->streamId = QStringLiteral("history-sync-v1");
    EXPECT_EQ(run(), QStringLiteral("inconsistent_reconciliation"));

    // A checkpoint of another epoch than the store's.
    session.plan.reset();
    // Only the store's epoch changes; the checkpoint still carries the one that settleOn wrote.
    session.epoch = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(run(), QStringLiteral("inconsistent_checkpoint"));
}

// A code from the server and a code from the store both come out of the pass unchanged.
TEST_F(HistorySyncCoordinatorTest, PassesFailuresOnWithTheirCodes) {
    settleOn(7);
    source.feed.push_back(HistorySyncRepositoryException(QStringLiteral("reset_required"), 409));
    EXPECT_EQ(run(), QStringLiteral("reset_required"));

    // The first failure came before a plan began, so this pass starts from the checkpoint at 7
    // again.
    source.feed.push_back(feedPage(9, {conversationChange(1, 9)}));
    session.importFailures[cid(1)] = QStringLiteral("reconciliation_conflict");
    EXPECT_EQ(run(), QStringLiteral("reconciliation_conflict"));
}

TEST_F(HistorySyncCoordinatorTest, AChangedSnapshotRestartsTheConversation) {
    settleOn(7);
    source.feed.push_back(feedPage(9, {conversationChange(1, 8), conversationChange(2, 9)}));
    session.importFailures[cid(1)] = QStringLiteral("reconciliation_snapshot_changed");
    session.importFailures[cid(2)] = QStringLiteral("reconciliation_staging_upgrade_required");
    EXPECT_EQ(run(), QStringLiteral("ok"));
    // These two import failures restart the conversation's scan instead of ending the pass, each
    // with its own kind of restart.
    EXPECT_EQ(session.restarts, (QStringList{cid(1) + " snapshot", cid(2) + " staging"}));
    // Each conversation is reported once: a refused import is not a change, the repeated one is.
    EXPECT_EQ(changed, (QStringList{cid(1), cid(2)}));
}

TEST_F(HistorySyncCoordinatorTest, APlanTheServersEpochNoLongerMatchesIsAbandonedForAFreshPass) {
    const HistorySyncRepositoryException reset(QStringLiteral("reset_required"), 409);
    const HistorySyncCatalogPage catalogue{{cid(1)}, std::nullopt, false};
    // Where the resumed old plan meets the new generation.
    struct Case { const char* name; std::function<void()> failAfterTheReset; };
    // The lambdas fill the queues when called, which must be after the first pass of the case,
    // since that pass would otherwise use up their answers.
    const Case cases[] = {
        {"the catalogue read", [&] { source.catalogue.push_back(reset); }},
        {"a projection read", [&] {
             source.catalogue.push_back(catalogue);
             source.projections.push_back(reset);
         }},
        {"the store's import", [&] {
             source.catalogue.push_back(catalogue);
             session.importFailures[cid(1)] = QStringLiteral("server_epoch_mismatch");
         }},
    };
    for (const Case& c : cases) {
        // Assigned in place, because the one coordinator of this test goes on using this very
        // object in each case.
        session = FakeSession();
        source.log.clear();
        source.feed.clear();
        source.catalogue.clear();
        source.projections.clear();
        // A first pass began its plan under the old epoch and was cut short.
        source.feed.push_back(feedPage(5, {conversationChange(1, 5)}));
        // Ends the first pass inside the catalogue walk, after its plan was begun, so the plan
        // stays in the store.
        source.catalogue.push_back(HistorySyncRepositoryException(QStringLiteral("network_error")));
        EXPECT_EQ(run(), QStringLiteral("network_error")) << c.name;
        ASSERT_TRUE(session.plan) << c.name;
        // Copied now, as the plan is gone from the session by the end of the case.
        const QString oldPlan = session.plan->planId;

        // Then the server started a new history generation: nothing of the old plan can succeed.
        c.failAfterTheReset();
        // The new epoch has a revision below the old plan's 5, and the checkpoint must take it all
        // the same: revisions count within one epoch only.
        source.feed.push_back(feedPage(2, {conversationChange(1, 2)}, false, kNewEpoch));
        // For the walk of the fresh plan. In the last two cases the old plan has already used up
        // the catalogue page queued before this one.
        source.catalogue.push_back(catalogue);
        EXPECT_EQ(run(), QStringLiteral("ok")) << c.name;
        EXPECT_EQ(session.abandoned, QStringList{oldPlan}) << c.name;
        EXPECT_EQ(session.checkpoint, HistoryFeedCheckpoint(kNewEpoch, 2, QStringLiteral("feed2"))) << c.name;
        EXPECT_FALSE(session.plan) << c.name;
        // One read by the pass that was cut short and one after the old plan was abandoned. Both
        // go without a cursor, as no checkpoint had been committed.
        EXPECT_EQ(source.log.filter(QStringLiteral("changes")), QStringList(2, QStringLiteral("changes -"))) << c.name;
    }
}

TEST_F(HistorySyncCoordinatorTest, AConversationOverTheStagingBudgetIsSetAsideAndTheRestIsCommitted) {
    settleOn(7);
    // The feed has a second page that names the big conversation again.
    source.feed.push_back(feedPage(9, {conversationChange(1, 8), conversationChange(2, 9), conversationChange(3, 9)}, true));
    source.feed.push_back(feedPage(10, {conversationChange(2, 10), conversationChange(3, 10)}));
    // Unlike other failures of an import, this one does not stop the pass at once: the pass
    // finishes its plans and reports the code at the end.
    session.importFailures[cid(2)] = QStringLiteral("staging_budget_exceeded");

    EXPECT_EQ(run(), QStringLiteral("staging_budget_exceeded"));
    // The third is read once: its import already saw the second page's change.
    EXPECT_EQ(changed, (QStringList{cid(1), cid(3)}));
    // Set aside once in each of the two plans, as both feed pages name conversation 2.
    EXPECT_EQ(session.skipped, (QStringList{cid(2), cid(2)}));
    // Read once: the second plan of the pass sets it aside without asking the server again.
    EXPECT_EQ(source.log.filter(cid(2)).size(), 1);
    // The checkpoint reaches the feed's end although the pass reports a failure, so the
    // conversation set aside does not block later passes.
    EXPECT_EQ(session.checkpoint, HistoryFeedCheckpoint(kEpoch, 10, QStringLiteral("feed10")));
    EXPECT_FALSE(session.plan);

    // Nothing holds the history back any more: the next pass finds nothing new.
    source.log.clear();
    source.feed.push_back(feedPage(10));
    EXPECT_EQ(run(), QStringLiteral("ok"));
    EXPECT_EQ(source.log, QStringList{QStringLiteral("changes feed10")});
}

// Doesn't use the fixture, whose own coordinator is built for a matching user. Here the
// constructor itself has to throw, before any pass is started.
TEST(HistorySyncCoordinatorContext, RefusesASessionOfAnotherUser) {
    async::FakeClock clock;
    FakeSource source;
    FakeSession session;
    source.user = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    try {
        HistorySyncCoordinator coordinator([] { return true; }, {}, source, session, clock);
        // Reached only if the constructor accepted the other user.
        ADD_FAILURE() << "built";
    } catch (const HistorySyncCoordinatorException& failure) {
        EXPECT_EQ(failure.code(), QStringLiteral("invalid_context"));
    }
}

}  // namespace
}  // namespace trivalo::conversations
