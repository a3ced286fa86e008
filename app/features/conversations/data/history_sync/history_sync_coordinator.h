#pragma once

#include "base/exception.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "features/conversations/data/history_sync/history_sync_session_port.h"
#include "features/conversations/data/history_sync/history_sync_source.h"

#include <QString>

#include <functional>
#include <memory>

namespace trivalo::conversations {

// A synchronisation pass failed. Text form: "HistorySyncCoordinatorException(" + code + ")".
class HistorySyncCoordinatorException : public Exception {
public:
    explicit HistorySyncCoordinatorException(QString code)
        : Exception(QStringLiteral("HistorySyncCoordinatorException(") + code + QLatin1Char(')')),
          _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

namespace history_sync_coordinator_codes {
inline const QString invalidContext = QStringLiteral("invalid_context");
inline const QString sessionChanged = QStringLiteral("session_changed");
inline const QString inconsistentCheckpoint = QStringLiteral("inconsistent_checkpoint");
inline const QString inconsistentReconciliation = QStringLiteral("inconsistent_reconciliation");
inline const QString passBudgetExhausted = QStringLiteral("pass_budget_exhausted");
inline const QString unprovenProjection = QStringLiteral("unproven_projection");
inline const QString reconciliationFailed = QStringLiteral("reconciliation_failed");
}  // namespace history_sync_coordinator_codes

// The empty result of a successful pass.
struct HistorySyncRunResult {};

// Brings one signed-in user's open local history up to date with the server, one pass at a
// time: feed → reconciliation plan → catalogue (when the plan needs it) → projection pages →
// commit. Everything a later pass needs lives in the store, so a pass cut short resumes at the
// next one. Once the session stops being current the coordinator is finished for good.
//
// Within a plan, up to `concurrentReads` conversations are read side by side (only one of them
// beyond its first page at a time, so staging holds no more than reading them one by one would);
// a conversation named by the feed whose stored import already saw the change is not read again.
//
// A stored plan that can never complete must not hold the history back: one whose epoch the server
// no longer serves is abandoned and the pass starts afresh, and a conversation whose scan cannot
// fit the store's staging budget is taken out of the plan so the others are committed; the pass
// then fails with "staging_budget_exceeded" to report it.
class HistorySyncCoordinator {
public:
    static constexpr int pageSize = 100;
    static constexpr int requestBudget = 1000;
    static constexpr int maxConversations = 10000;
    static constexpr int maxRateLimitWaits = 3;
    static constexpr int maxRateLimitDelaySeconds = 60;
    // Conversations whose projections are read side by side; each one's pages stay in order.
    static constexpr int concurrentReads = 6;

    // Throws HistorySyncCoordinatorException("invalid_context") when `source` and `session` belong
    // to different users. `source`, `session` and `clock` must outlive every pass.
    HistorySyncCoordinator(std::function<bool()> isCurrent,
                           std::function<void(const QString& conversationId)> onConversationChanged,
                           HistorySyncSource& source,
                           HistorySyncSessionPort& session,
                           async::Clock& clock = async::systemClock());
    ~HistorySyncCoordinator();

    HistorySyncCoordinator(const HistorySyncCoordinator&) = delete;
    HistorySyncCoordinator& operator=(const HistorySyncCoordinator&) = delete;

    // Starts a pass, or joins the one running. Fails with HistorySyncCoordinatorException.
    async::Future<HistorySyncRunResult> runOnce();
    // Whether the last pass that ended moved the history forward for good (a plan committed, a
    // catalogue page appended, a conversation read to its end): a pass that ran out of requests
    // without it would only do the same again.
    bool lastPassProgressed() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

}  // namespace trivalo::conversations
