/*
 * Keeps what the call controller knows between its steps: the published state, the one running
 * operation, the read and media flights, the recovery request and the ringing poll. Reads and
 * recoveries copy the epochs before they wait and compare them afterwards, so an answer that
 * outlived its session, operation or call is dropped. A finishing read clears its slot only when
 * its token still matches. The parts look at each other's slots here: a recovery waits for a
 * running operation or read, and a ringing poll stays quiet while one of them or a recovery is
 * under way.
 */
#pragma once

// The controller's inner state, shared by its translation units. It is held through a shared_ptr:
// every coroutine of the controller keeps its own reference, so a step that resumes after the
// controller was destroyed still finds a live object, sees `disposed` and writes nothing.

#include "features/calls/application/direct_call_controller.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trivalo::calls {

// What merging a server record did. The read treats ignored as superseded and turns conflict into
// an invalid-response error.
enum class CallMergeResult { applied, ignored, conflict };

// What a recovery is bound to. A call on display gives call; without one, discovery looks for a
// call even after an earlier read, while initial has reached its goal as soon as an authoritative
// read is on record.
enum class CallRecoveryScope { initial, discovery, call };

struct DirectCallController::Private : std::enable_shared_from_this<DirectCallController::Private> {
    // The running call operation; at most one.
    struct OperationFlight {
        DirectCallOperation operation;
        // The peer of a start: only a start for the same peer may join it.
        QString startPeerUserId;
        async::Completer<void> result;
    };

    struct StartIntent {
        QString clientCallId;
        QString peerUserId;
        DirectCallKind kind = DirectCallKind::voice;
    };

    // A newer claim beats an older read: with a claim at revision 7, an answer for the same call
    // at revision 5 is dropped as superseded. Any other current answer clears the claim.
    struct DeviceClaim {
        QString callId;
        std::int64_t revision = 0;
    };

    // One piece of recovery work and its shared result. Triggers with the same scope and call join
    // it; a different target retires it and completes its result as superseded.
    struct RecoveryRequest {
        CallRecoveryScope scope = CallRecoveryScope::initial;
        std::optional<QString> callId;
        // The lifecycle epoch at creation; once the controller's own has moved on, the request no
        // longer owns recovery.
        std::int64_t sessionEpoch = 0;
        DirectCallRecoveryTrigger trigger = DirectCallRecoveryTrigger::foreground;
        // Counts the triggers that joined. A pass compares it before and after its read, because a
        // trigger raised during the read may know of something the answer missed.
        int coalescedCount = 0;
        int idleRetryCount = 0;
        // Stays set through the wait and the retry read itself, and is cleared once a pass has an
        // outcome that needs no further idle retry.
        bool idleRetryPending = false;
        std::chrono::milliseconds idleRetryDelay{0};
        // Both epochs as they stood before the failed read. A retry is refused once either has
        // moved, since the idle picture it was meant for is gone.
        std::int64_t failureOperationEpoch = 0;
        std::int64_t failureAuthorityEpoch = 0;
        async::Completer<DirectCallRevalidationResult> result;
        // The current wait; cancelling completes the signal at once.
        std::unique_ptr<async::Timer> waitTimer;
        std::optional<async::Completer<void>> waitSignal;
    };

    // Polls spent on one ringing call. A different call id gets a new budget with zero counts, and
    // a call that stops ringing drops it.
    struct RingingBudget {
        QString callId;
        std::uint64_t token = 0;
        int foregroundPolls = 0;
        int backgroundPolls = 0;
        // Set on a blocking error and kept after the error goes away; a successful read of the
        // same call lifts it.
        bool stopped = false;
        std::unique_ptr<async::Timer> timer;
    };

    struct Flight {
        std::uint64_t token = 0;
        async::Future<DirectCallRevalidationResult> future;
    };

    struct MediaFlight {
        std::uint64_t token = 0;
        async::Future<void> future;
    };

    Private(DirectCallController* owner, Dependencies dependencies);

    // ---- Shared helpers ------------------------------------------------------------------------
    const DirectCallState& current() const { return published; }
    void publish(const DirectCallState::Changes& changes);
    bool sessionIsCurrent() const;
    async::Clock& clock() const;
    bool hasBlockingError() const;

    // ---- Operations (direct_call_controller.cpp) -----------------------------------------------
    async::Future<void> startCall(const QString& peerUserId, DirectCallKind kind);
    async::Future<void> answer(DirectCallOperation operation);
    async::Future<void> perform(DirectCallOperation operation,
                                std::function<QCoro::Task<DirectCallSession>()> request,
                                std::optional<QString> expectedCallId,
                                std::function<void(const DirectCallSession&)> onSuccess, QString startPeerUserId);
    static QCoro::Task<void> runOperation(std::shared_ptr<Private> self, std::shared_ptr<OperationFlight> flight,
                                          std::function<QCoro::Task<DirectCallSession>()> request,
                                          std::optional<QString> expectedCallId,
                                          std::function<void(const DirectCallSession&)> onSuccess,
                                          std::int64_t capturedLifecycle, std::int64_t capturedOperation);
    bool ownsSlot(const std::shared_ptr<OperationFlight>& flight, std::int64_t lifecycle,
                  std::int64_t operation) const;
    // Releases the slot without publishing; true when there was one to release.
    bool releaseSlotQuietly();

    // ---- Merge and events (direct_call_controller_merge.cpp) ----------------------------------
    CallMergeResult merge(const DirectCallSession& record);
    void handleCallEvent(const Json& payload);
    void handleMediaStatePayload(const Json& payload);
    void mergeAuthoritativeMediaApplication(const DirectCallMediaStateEvent& event);
    DirectCallMediaMergeKind mergeMedia(const DirectCallMediaState& media);
    async::Future<void> reconcileMedia();
    static QCoro::Task<void> runMediaReconcile(std::shared_ptr<Private> self, std::uint64_t token,
                                               async::Completer<void> done);
    void requestAnomalyReconciliation();
    static QCoro::Task<std::optional<DirectCallMediaState>> runPeerBootstrap(
        std::shared_ptr<Private> self, DirectCallSession boundCall, std::function<bool()> leaseIsCurrent);
    void subscribeOnce();
    void dispose();

    // ---- Reads, recovery, ringing poll (direct_call_controller_recovery.cpp) -------------------
    async::Future<DirectCallRevalidationResult> restore(bool showRestoring, bool strict,
                                                        std::function<bool()> admission);
    static QCoro::Task<void> runRestore(std::shared_ptr<Private> self, std::uint64_t token,
                                        async::Completer<DirectCallRevalidationResult> done, bool showing,
                                        bool strict, std::function<bool()> isCurrent);
    void finishRestore(std::uint64_t token, bool showing);
    void endRestoringDisplay(bool showing, std::int64_t lifecycle);
    async::Future<DirectCallRevalidationResult> recover(DirectCallRecoveryTrigger trigger);
    static QCoro::Task<void> runRecovery(std::shared_ptr<Private> self, std::shared_ptr<RecoveryRequest> request);
    static QCoro::Task<void> waitFor(std::shared_ptr<Private> self, std::shared_ptr<RecoveryRequest> request,
                                     std::chrono::milliseconds delay);
    bool ownsRecovery(const std::shared_ptr<RecoveryRequest>& request) const;
    bool idleRetryAllowed(const std::shared_ptr<RecoveryRequest>& request) const;
    void finishRecovery(const std::shared_ptr<RecoveryRequest>& request, DirectCallRevalidationResult result);
    void retireRecovery();
    void dropWaitingDiscoveryRetry();
    void evaluateRingingPoll();
    bool ringingPollMayRun() const;
    void ringingTimerFired(std::uint64_t token);
    static QCoro::Task<bool> runLeaseLossReconcile(std::shared_ptr<Private> self, DirectCallSession boundCall);
    bool confirmedInactive(const DirectCallSession& boundCall, std::int64_t lifecycle) const;

    DirectCallController* q;
    Dependencies deps;
    DirectCallState published;

    std::int64_t lifecycleEpoch = 0;
    // Moves on when a read drops the held call, which makes the checks of older reads fail.
    std::int64_t authorityEpoch = 0;
    std::int64_t operationEpoch = 0;
    std::shared_ptr<OperationFlight> operationFlight;
    std::optional<async::Completer<void>> operationDrained;
    std::optional<Flight> restoreFlight;
    std::optional<MediaFlight> mediaReconcileFlight;
    // Shared by read flights and ringing budgets and raised before use, so the first token is 1
    // and 0 stays unused.
    std::uint64_t nextToken = 0;
    std::optional<StartIntent> startIntent;
    // Every change of the intent but the one at disposal goes through here, so screens hear of it.
    void setStartIntent(std::optional<StartIntent> intent);
    QHash<QString, DirectCallSession> terminalCalls;
    // Calls this device does not follow: held by another device, claimed elsewhere, or dropped
    // because the server no longer reports them. Being listed here also counts as proof that a
    // call is inactive.
    QSet<QString> ignoredCallIds;
    std::optional<QString> deviceOwnedCallId;
    std::optional<DeviceClaim> otherDeviceClaim;
    std::optional<QString> retiredCallId;
    bool hasAuthoritativeRead = false;
    bool mediaAnomalyPending = false;
    bool initialized = false;
    bool disposed = false;
    std::optional<async::Future<DirectCallRevalidationResult>> initialRead;

    std::vector<std::pair<std::uint64_t, std::function<void()>>> lifecycleListeners;

    bool foreground = true;
    bool namespaceAuthenticated = false;
    bool networkAvailable = true;
    // A discovery read notes this before it starts and is no longer admitted once the value
    // differs.
    std::int64_t recoveryConditionEpoch = 0;
    std::shared_ptr<RecoveryRequest> recoveryRequest;
    std::optional<RingingBudget> ringingBudget;

    bool subscribed = false;
    async::ScopedSubscription invitedSubscription;
    async::ScopedSubscription updatedSubscription;
    async::ScopedSubscription mediaStateSubscription;
    async::ScopedSubscription mediaConnectedSubscription;
    QMetaObject::Connection ownStateConnection;
};

// A future whose failure nobody may await: its error is handled (and dropped) at once.
template<class T>
async::Future<T> quiet(async::Future<T> future) {
    // A void future passes no value to its success handler, so the two cases need different
    // lambdas.
    if constexpr (std::is_void_v<T>) {
        future.then([] {}, [](std::exception_ptr) {});
    } else {
        future.then([](const T&) {}, [](std::exception_ptr) {});
    }
    return future;
}

}  // namespace trivalo::calls
