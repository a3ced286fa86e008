#include "features/conversations/data/history_sync/history_sync_coordinator.h"

#include "core/async/single_flight.h"
#include "features/conversations/data/history_sync/history_sync_repository_exception.h"
#include "features/conversations/data/history_sync/history_sync_wire_values.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <chrono>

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
        }

        // Projections.
        for (;;) {
            const std::optional<history::HistoryReconciliationWork> work =
                co_await session.nextReconciliationWork(plan->planId);
            state->check();
            if (!work) break;
            if (pass.setAside.contains(work->conversationId)) {
                // A later plan of the same pass names it again: it would not fit this time either.
                QCoro::Task<void> skipping = session.skipReconciliationConversation(work->conversationId, plan->planId);
                co_await skipping;
                state->check();
                continue;
            }

            const std::optional<QString> storedCursor =
                co_await session.cursorForProjection(work->conversationId, history_sync::streamId);
            state->check();

            const QString conversationId = work->conversationId;
            const std::optional<QString> pageCursor = work->nextCursor;
            const std::optional<QString> pageEpoch = plan->next.epoch();
            QCoro::Task<HistorySyncProjection> reading = countedRead<HistorySyncProjection>(
                state, &pass, [&source, conversationId, pageCursor, pageEpoch] {
                    return source.projection(conversationId, HistorySyncCoordinator::pageSize, pageCursor, pageEpoch);
                });
            HistorySyncProjection projection = co_await reading;
            // A page built before the server applied the change that made the conversation due
            // would let the plan prove something it never saw.
            if (projection.observedChangeRevision < work->requiredRevision) {
                throw HistorySyncCoordinatorException(codes::unprovenProjection);
            }

            const bool hasMore = projection.hasMore;
            std::optional<history::ProjectionImportReceipt> receipt;
            std::optional<QString> restartCode;
            bool overBudget = false;
            try {
                const history::ReconciliationPage page(plan->planId, work->step, work->nextCursor, hasMore);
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
                pass.setAside.insert(conversationId);
                QCoro::Task<void> skipping = session.skipReconciliationConversation(conversationId, plan->planId);
                co_await skipping;
                state->check();
                continue;
            }
            if (restartCode) {
                QCoro::Task<void> restarting = session.restartReconciliationConversation(
                    conversationId, work->nextCursor, work->step,
                    *restartCode == QLatin1String("reconciliation_staging_upgrade_required"), plan->planId);
                co_await restarting;
                state->check();
                continue;
            }
            if (receipt->applied && state->onConversationChanged) {
                try {
                    state->onConversationChanged(conversationId);
                } catch (...) {
                    // A listener's fault must not undo or stop a synchronisation already committed.
                }
            }
        }

        HistoryFeedCheckpoint committed = co_await session.completeReconciliation(plan->planId);
        state->check();
        pass.checkpoint = std::move(committed);
        pass.planId.reset();
        const bool again = resumed || plan->feedHasMore;
        plan.reset();
        resumed = false;
        if (!again) co_return;
    }
}

QCoro::Task<void> runPassSteps(std::shared_ptr<State> state) {
    Pass pass;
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
    try {
        co_await runPassSteps(state);
    } catch (...) {
        failure = failureCodeOf(*state, std::current_exception());
    }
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

async::Future<HistorySyncRunResult> HistorySyncCoordinator::runOnce() {
    std::shared_ptr<State> state = _state;
    return state->running.run([state] { return runPass(state); });
}

}  // namespace trivalo::conversations
