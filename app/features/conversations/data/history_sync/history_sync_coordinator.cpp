#include "features/conversations/data/history_sync/history_sync_coordinator.h"

#include "core/async/single_flight.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

namespace trivalo::conversations {

namespace codes = history_sync_coordinator_codes;
using history::HistoryFeedCheckpoint;
using history::HistoryReconciliationPlan;
using std::chrono::milliseconds;

struct HistorySyncCoordinator::State {
    std::function<bool()> isCurrent;
    std::function<void(const QString&)> onConversationChanged;
    HistorySyncSource* source = nullptr;
    HistorySyncSessionPort* session = nullptr;
    async::Clock* clock = nullptr;
    bool stale = false;  // final once set
    async::SingleFlight<HistorySyncRunResult> running;
    // Whether the last pass that ended moved the history forward for good.
    bool lastPassProgressed = false;

    void check() {
        if (!stale) {
            bool current = false;
            try {
                current = isCurrent && isCurrent();
            } catch (...) {
                current = false;
            }
            if (!current) stale = true;
        }
        if (stale) throw HistorySyncCoordinatorException(codes::sessionChanged);
    }
};

namespace {

using State = HistorySyncCoordinator::State;

constexpr milliseconds waitSlice{250};

// What one pass keeps between its steps.
struct Pass {
    std::optional<HistoryFeedCheckpoint> checkpoint;
    std::optional<QString> epoch;
    int requests = 0;
    int rateLimitWaits = 0;
    // The stored plan the pass works on, while it has one.
    std::optional<QString> planId;
    // Conversations taken out of this pass's plans because their scan cannot fit the staging budget.
    QSet<QString> setAside;
    // Something a later pass will not have to do again: a plan committed, a catalogue page
    // appended, a conversation read to its end or set aside.
    bool progressed = false;
    // Per conversation read: the work step it had when the pass first took it, and the one it has
    // now (back to 0 after a restart). A scan that ends the pass further on is progress too; one
    // that keeps being restarted is not.
    std::map<QString, std::pair<std::int64_t, std::int64_t>> scanSteps;

    bool movedForward() const {
        return progressed || std::any_of(scanSteps.begin(), scanSteps.end(), [](const auto& entry) {
                   return entry.second.second > entry.second.first;
               });
    }
};

// The conversations of a plan read side by side: each one's pages stay in order, imports go to
// the store as their pages arrive. The first failure stops every reader before its next request.
struct ProjectionReaders {
    int running = 0;
    std::exception_ptr failure;
    std::optional<async::Completer<void>> wake;
    // Only one conversation at a time reads beyond its first page: the store stages a long scan
    // until its last page, and the plan's staging budget must hold what reading them one after
    // another would stage.
    bool longScanHeld = false;
    std::deque<async::Completer<void>> longScanQueue;

    void finished() {
        --running;
        if (wake) std::exchange(wake, std::nullopt)->complete();
    }
    async::Future<void> takeLongScan() {
        if (!longScanHeld) {
            longScanHeld = true;
            return async::Future<void>::ready();
        }
        async::Completer<void> turn;
        longScanQueue.push_back(turn);
        return turn.future();
    }
    void releaseLongScan() {
        if (longScanQueue.empty()) {
            longScanHeld = false;
            return;
        }
        async::Completer<void> next = longScanQueue.front();
        longScanQueue.pop_front();
        next.complete();
    }
};

// Holds the long-scan turn from when a reader takes it to when the reader ends.
struct LongScanTurn {
    std::shared_ptr<ProjectionReaders> readers;
    bool held = false;

    ~LongScanTurn() {
        if (held) readers->releaseLongScan();
    }
};

QString newPlanId() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

QString failureCodeOf(const State& state, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HistorySyncCoordinatorException& error) {
        return error.code();
    } catch (const HistorySyncRepositoryException& error) {
        return error.code();
    } catch (...) {
    }
    return state.session->failureCode(failure).value_or(codes::reconciliationFailed);
}

void checkPlan(const HistoryReconciliationPlan& plan, const Pass& pass) {
    const bool fits = plan.streamId == history_sync::streamId &&
                      plan.maxConversations == HistorySyncCoordinator::maxConversations &&
                      std::optional<QString>(plan.next.epoch()) == pass.epoch && plan.previous == pass.checkpoint;
    if (!fits) throw HistorySyncCoordinatorException(codes::inconsistentReconciliation);
}

// Sleeps in slices so that a session change ends the wait within one slice.
QCoro::Task<void> waitFor(std::shared_ptr<State> state, milliseconds duration) {
    const QDateTime start = state->clock->now();
    for (;;) {
        const milliseconds owed = duration - milliseconds(start.msecsTo(state->clock->now()));
        if (owed <= milliseconds::zero()) co_return;
        state->check();
        QCoro::Task<void> sleeping = async::delay(*state->clock, std::min(owed, waitSlice));
        co_await sleeping;
        state->check();
    }
}

// Every read of a pass: counted against the budget, retried after a short rate limit.
template<class Page>
QCoro::Task<Page> countedRead(std::shared_ptr<State> state, Pass* pass, std::function<QCoro::Task<Page>()> read) {
    for (;;) {
        state->check();
        pass->requests += 1;
        if (pass->requests > HistorySyncCoordinator::requestBudget) {
            throw HistorySyncCoordinatorException(codes::passBudgetExhausted);
        }
        std::optional<HistorySyncRepositoryException> failure;
        try {
            QCoro::Task<Page> task = read();
            Page page = co_await task;
            // The session may have ended while the server answered.
            state->check();
            co_return page;
        } catch (const HistorySyncRepositoryException& error) {
            failure = error;
        }
        state->check();
        const auto delay = failure->retryAfterSeconds();
        const bool waitable = failure->code() == history_sync_repository_codes::rateLimited && delay &&
                              *delay >= 1 && *delay <= HistorySyncCoordinator::maxRateLimitDelaySeconds &&
                              pass->rateLimitWaits < HistorySyncCoordinator::maxRateLimitWaits &&
                              pass->requests < HistorySyncCoordinator::requestBudget;
        if (!waitable) throw *failure;
        pass->rateLimitWaits += 1;
        QCoro::Task<void> waiting = waitFor(state, milliseconds(std::int64_t(*delay) * 1000));
        co_await waiting;
        state->check();
    }
}

bool isRestartCode(const QString& code) {
    return code == QLatin1String("reconciliation_staging_upgrade_required") ||
           code == QLatin1String("reconciliation_snapshot_changed");
}

const QString stagingBudgetExceeded = QStringLiteral("staging_budget_exceeded");

// The server no longer serves the plan's epoch (it started a new history generation), or the store
// no longer agrees with it: no later step of that plan can succeed.
bool isEpochGone(const QString& code) {
    return code == history_sync_repository_codes::resetRequired || code == QLatin1String("server_epoch_mismatch");
}

// The page a reader asked for ahead, while the page before it is imported.
using PageAhead = std::optional<async::Future<HistorySyncProjection>>;

// Reads one conversation's projection from where its work stands to its last page, importing each
// page as it arrives. Returns early after a restart (the plan's next sweep picks the conversation
// up from its first page) or once another reader has failed. Beyond its first page the next page
// is asked for while the one before is imported (it needs only that page's cursor).
QCoro::Task<void> readConversation(std::shared_ptr<State> state, Pass* pass, HistoryReconciliationPlan plan,
                                   std::shared_ptr<ProjectionReaders> readers,
                                   history::ReconciliationWorkItem item, std::shared_ptr<PageAhead> ahead) {
    HistorySyncSource& source = *state->source;
    HistorySyncSessionPort& session = *state->session;
    history::HistoryReconciliationWork work = std::move(item.work);
    std::optional<QString> storedCursor = std::move(item.projectionCursor);
    const QString conversationId = work.conversationId;
    const std::optional<QString> pageEpoch = plan.next.epoch();
    std::int64_t& reached = pass->scanSteps.try_emplace(conversationId, work.step, work.step).first->second.second;
    LongScanTurn longScan{readers};
    // A page asked for ahead may still travel after this frame has gone: nothing of it is borrowed.
    const auto fetch = [state, pass, source = &source, conversationId, pageEpoch](std::optional<QString> cursor) {
        return async::toFuture<HistorySyncProjection>(countedRead<HistorySyncProjection>(
            state, pass, [source, conversationId, cursor, pageEpoch] {
                return source->projection(conversationId, HistorySyncCoordinator::pageSize, cursor, pageEpoch);
            }));
    };

    for (;;) {
        if (work.step > 0 && !longScan.held) {
            const async::Future<void> turn = readers->takeLongScan();
            co_await turn;
            longScan.held = true;
        }
        if (readers->failure) co_return;
        const async::Future<HistorySyncProjection> fetching =
            *ahead ? *std::exchange(*ahead, std::nullopt) : fetch(work.nextCursor);
        HistorySyncProjection projection = co_await fetching;
        // A page built before the server applied the change that made the conversation due
        // would let the plan prove something it never saw.
        if (projection.observedChangeRevision < work.requiredRevision) {
            throw HistorySyncCoordinatorException(codes::unprovenProjection);
        }

        const bool hasMore = projection.hasMore;
        const std::optional<QString> nextCursor = projection.nextCursor;
        if (hasMore && longScan.held && !readers->failure) *ahead = fetch(nextCursor);
        std::optional<history::ProjectionImportReceipt> receipt;
        std::optional<QString> restartCode;
        bool overBudget = false;
        try {
            const history::ReconciliationPage page(plan.planId, work.step, work.nextCursor, hasMore);
            QCoro::Task<history::ProjectionImportReceipt> importing =
                session.importProjection(std::move(projection), storedCursor, page, history_sync::streamId);
            receipt = co_await importing;
        } catch (...) {
            const QString code = failureCodeOf(*state, std::current_exception());
            if (code == stagingBudgetExceeded) {
                overBudget = true;
            } else if (isRestartCode(code)) {
                restartCode = code;
            } else {
                throw;
            }
        }
        state->check();
        if (overBudget) {
            // Every later pass would fail on the same page; the rest of the history goes on
            // without this conversation, and the pass reports it.
            pass->setAside.insert(conversationId);
            QCoro::Task<void> skipping = session.skipReconciliationConversation(conversationId, plan.planId);
            co_await skipping;
            state->check();
            pass->progressed = true;
            co_return;
        }
        if (restartCode) {
            QCoro::Task<void> restarting = session.restartReconciliationConversation(
                conversationId, work.nextCursor, work.step,
                *restartCode == QLatin1String("reconciliation_staging_upgrade_required"), plan.planId);
            co_await restarting;
            reached = 0;
            state->check();
            co_return;
        }
        if (receipt->applied && state->onConversationChanged) {
            try {
                state->onConversationChanged(conversationId);
            } catch (...) {
                // A listener's fault must not undo or stop a synchronisation already committed.
            }
        }
        if (!hasMore) {
            pass->progressed = true;
            co_return;
        }
        work.step += 1;
        reached = work.step;
        work.nextCursor = nextCursor;
        // The store keeps its own cursor only as far as its newest projection revision allows; its
        // receipt says where that left it, else the store is asked.
        if (receipt->projectionCursor) {
            storedCursor = std::move(*receipt->projectionCursor);
        } else {
            QCoro::Task<std::optional<QString>> cursor =
                session.cursorForProjection(conversationId, history_sync::streamId);
            storedCursor = co_await cursor;
            state->check();
        }
    }
}

QCoro::Task<void> runReader(std::shared_ptr<State> state, Pass* pass, HistoryReconciliationPlan plan,
                            std::shared_ptr<ProjectionReaders> readers, history::ReconciliationWorkItem item) {
    auto ahead = std::make_shared<PageAhead>();
    try {
        QCoro::Task<void> reading = readConversation(state, pass, std::move(plan), readers, std::move(item), ahead);
        co_await reading;
    } catch (...) {
        if (!readers->failure) readers->failure = std::current_exception();
    }
    // A page asked for ahead and no longer wanted still counts against the pass: the reader ends
    // only once nothing of it can still touch the pass.
    if (*ahead) {
        try {
            co_await **ahead;
        } catch (...) {
        }
    }
    readers->finished();
}

// Hands the next works after `*after` to readers, up to `concurrentReads` at a time. Returns false
// when the store names none after it.
QCoro::Task<bool> startReaders(std::shared_ptr<State> state, Pass* pass, HistoryReconciliationPlan plan,
                               std::shared_ptr<ProjectionReaders> readers, std::optional<QString>* after) {
    HistorySyncSessionPort& session = *state->session;
    QCoro::Task<std::vector<history::ReconciliationWorkItem>> listing = session.reconciliationWorks(
        plan.planId, history_sync::streamId, *after, HistorySyncCoordinator::concurrentReads - readers->running);
    std::vector<history::ReconciliationWorkItem> items = co_await listing;
    state->check();
    for (history::ReconciliationWorkItem& item : items) {
        *after = item.work.conversationId;
        if (pass->setAside.contains(item.work.conversationId)) {
            // A later plan of the same pass names it again: it would not fit this time either.
            QCoro::Task<void> skipping = session.skipReconciliationConversation(item.work.conversationId, plan.planId);
            co_await skipping;
            state->check();
            continue;
        }
        ++readers->running;
        async::toFuture<void>(runReader(state, pass, plan, readers, std::move(item)));
    }
    co_return !items.empty();
}

// Every incomplete work of the plan, swept in ascending id order and swept again from the start
// (for works restarted meanwhile) until the store names none. Returns only once no reader runs.
QCoro::Task<void> readProjections(std::shared_ptr<State> state, Pass* pass, HistoryReconciliationPlan plan) {
    auto readers = std::make_shared<ProjectionReaders>();
    std::optional<QString> after;  // the last conversation handed to a reader in this sweep
    bool swept = false;            // the store named nothing after `after`
    for (;;) {
        if (!readers->failure && !swept && readers->running < HistorySyncCoordinator::concurrentReads) {
            const bool sweepStart = !after;
            try {
                QCoro::Task<bool> starting = startReaders(state, pass, plan, readers, &after);
                if (!co_await starting) {
                    if (sweepStart && readers->running == 0) break;  // nothing left anywhere
                    swept = true;
                }
            } catch (...) {
                if (!readers->failure) readers->failure = std::current_exception();
            }
            continue;
        }
        if (readers->running == 0) {
            if (readers->failure) std::rethrow_exception(readers->failure);
            after.reset();
            swept = false;
            continue;
        }
        async::Completer<void> wake;
        readers->wake = wake;
        const async::Future<void> woken = wake.future();
        co_await woken;
    }
}

QCoro::Task<void> synchronise(std::shared_ptr<State> state, Pass* passState) {
    HistorySyncSource& source = *state->source;
    HistorySyncSessionPort& session = *state->session;
    Pass& pass = *passState;

    state->check();
    pass.checkpoint = co_await session.feedCheckpoint();
    state->check();
    const std::optional<QString> serverEpoch = co_await session.serverEpoch();
    state->check();
    if (pass.checkpoint && std::optional<QString>(pass.checkpoint->epoch()) != serverEpoch) {
        throw HistorySyncCoordinatorException(codes::inconsistentCheckpoint);
    }
    pass.epoch = serverEpoch;

    std::optional<HistoryReconciliationPlan> plan = co_await session.reconciliationPlan();
    state->check();
    bool resumed = false;
    if (plan) {
        checkPlan(*plan, pass);
        pass.planId = plan->planId;
        resumed = true;
    }

    for (;;) {
        if (!plan) {
            const std::optional<QString> feedCursor =
                pass.checkpoint ? std::optional<QString>(pass.checkpoint->cursor()) : std::nullopt;
            const std::optional<QString> feedEpoch = pass.epoch;
            QCoro::Task<HistorySyncChangesPage> reading = countedRead<HistorySyncChangesPage>(
                state, &pass, [&source, feedCursor, feedEpoch] { return source.changes(feedCursor, feedEpoch); });
            HistorySyncChangesPage page = co_await reading;
            pass.epoch = page.epoch;

            if (pass.checkpoint && page.changes.isEmpty() && !page.hasMore &&
                page.revision == pass.checkpoint->revision() && page.nextCursor == pass.checkpoint->cursor()) {
                co_return;
            }

            std::map<QString, std::int64_t> required;
            std::optional<std::int64_t> broad;
            for (const HistorySyncChange& change : page.changes) {
                if (change.scope == HistorySyncChangeScope::conversation) {
                    required[*change.conversationId] = change.revision;
                } else {
                    broad = std::max(broad.value_or(0), change.revision);
                }
            }
            // A first pass has never seen the catalogue, so it always walks it.
            if (!pass.checkpoint) broad = std::max(broad.value_or(0), page.revision);
            if (required.size() > std::size_t(HistorySyncCoordinator::maxConversations)) {
                throw HistorySyncCoordinatorException(codes::passBudgetExhausted);
            }

            // A conversation whose newest import already saw its change (typically every one the
            // first plan's catalogue walk read) is proven as it stands and is not read again.
            if (!required.empty()) {
                QCoro::Task<QStringList> proving = session.provenProjections(required, page.epoch);
                const QStringList proven = co_await proving;
                state->check();
                for (const QString& id : proven) required.erase(id);
            }

            const HistoryFeedCheckpoint next(page.epoch, page.revision, page.nextCursor);
            QCoro::Task<HistoryReconciliationPlan> beginning =
                session.beginReconciliation(newPlanId(), pass.checkpoint, next, page.hasMore, broad, std::move(required));
            HistoryReconciliationPlan begun = co_await beginning;
            plan = std::move(begun);
            pass.planId = plan->planId;
            state->check();
        }

        // Catalogue.
        for (;;) {
            checkPlan(*plan, pass);
            if (plan->catalogComplete) break;
            const std::optional<QString> catalogCursor = plan->catalogCursor;
            const std::optional<QString> catalogEpoch = plan->next.epoch();
            QCoro::Task<HistorySyncCatalogPage> reading = countedRead<HistorySyncCatalogPage>(
                state, &pass,
                [&source, catalogCursor, catalogEpoch] { return source.catalog(catalogCursor, catalogEpoch); });
            HistorySyncCatalogPage page = co_await reading;
            QCoro::Task<HistoryReconciliationPlan> appending = session.appendReconciliationCatalog(
                plan->planId, plan->catalogStep, catalogCursor, page.nextCursor, page.hasMore, page.conversationIds);
            HistoryReconciliationPlan appended = co_await appending;
            plan = std::move(appended);
            state->check();
            pass.progressed = true;
        }

        // Projections.
        {
            QCoro::Task<void> reading = readProjections(state, &pass, *plan);
            co_await reading;
        }

        HistoryFeedCheckpoint committed = co_await session.completeReconciliation(plan->planId);
        state->check();
        pass.progressed = true;
        pass.checkpoint = std::move(committed);
        pass.planId.reset();
        const bool again = resumed || plan->feedHasMore;
        plan.reset();
        resumed = false;
        if (!again) co_return;
    }
}

QCoro::Task<void> runPassSteps(std::shared_ptr<State> state, Pass* passState) {
    Pass& pass = *passState;
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await synchronise(state, &pass);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) break;
        if (!pass.planId || !isEpochGone(failureCodeOf(*state, failure))) std::rethrow_exception(failure);
        // A plan the server's epoch no longer matches can never complete: drop it and start the pass
        // afresh from what the store then holds. Every fresh start reads the feed again, so the
        // pass's request budget bounds how often this can happen.
        const QString abandoned = *pass.planId;
        pass.planId.reset();
        state->check();
        QCoro::Task<void> abandoning = state->session->abandonReconciliation(abandoned);
        co_await abandoning;
        state->check();
    }
    // Everything else is committed; the history still misses what did not fit.
    if (!pass.setAside.isEmpty()) throw HistorySyncCoordinatorException(stagingBudgetExceeded);
}

QCoro::Task<HistorySyncRunResult> runPass(std::shared_ptr<State> state) {
    std::optional<QString> failure;
    Pass pass;
    try {
        co_await runPassSteps(state, &pass);
    } catch (...) {
        failure = failureCodeOf(*state, std::current_exception());
    }
    state->lastPassProgressed = pass.movedForward();
    if (failure) throw HistorySyncCoordinatorException(*failure);
    co_return HistorySyncRunResult{};
}

}  // namespace

HistorySyncCoordinator::HistorySyncCoordinator(std::function<bool()> isCurrent,
                                               std::function<void(const QString&)> onConversationChanged,
                                               HistorySyncSource& source,
                                               HistorySyncSessionPort& session,
                                               async::Clock& clock)
    : _state(std::make_shared<State>()) {
    if (source.userId() != session.userId()) throw HistorySyncCoordinatorException(codes::invalidContext);
    _state->isCurrent = std::move(isCurrent);
    _state->onConversationChanged = std::move(onConversationChanged);
    _state->source = &source;
    _state->session = &session;
    _state->clock = &clock;
}

HistorySyncCoordinator::~HistorySyncCoordinator() = default;

bool HistorySyncCoordinator::lastPassProgressed() const { return _state->lastPassProgressed; }

async::Future<HistorySyncRunResult> HistorySyncCoordinator::runOnce() {
    std::shared_ptr<State> state = _state;
    return state->running.run([state] { return runPass(state); });
}

}  // namespace trivalo::conversations
