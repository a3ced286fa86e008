#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_media_application.h"
#include "features/calls/data/physical/call_media_physical_application_evidence.h"
#include "features/calls/domain/direct_call_media_state.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Tells the server that this device has physically applied a negotiated media mode, and follows
// the server's answer until it reports both participants converged. Every request follows an event:
// new settled evidence of the physical application, a change of the call controller's state, a
// reconnection of the realtime connection, or (for an outcome left unknown) one of a short series of
// timed retries, so that a report lost on the way still reaches the server.
namespace trivalo::calls {

class DirectCallController;

class CallMediaApplicationAcknowledgementCoordinator final
    : public std::enable_shared_from_this<CallMediaApplicationAcknowledgementCoordinator> {
public:
    struct Dependencies {
        // The accepted call the peer session serves.
        QString callId;
        std::int64_t callRevision = 0;
        QString currentUserId;
        std::shared_ptr<CallMediaApplicationRealtimeClient> client;
        QPointer<DirectCallController> callController;
        // True while the signed-in session is still the one the peer session was built for; a
        // missing or throwing check counts as false.
        std::function<bool()> sessionIsCurrent;
        // May be null: then there is never anything to report.
        std::shared_ptr<CallMediaSettledPhysicalApplicationSource> physicalApplication;
        // A fresh lower-case UUID version 4 per operation.
        std::function<QString()> operationIdGenerator;
        // Times the retries of an unknown outcome; null means the system clock.
        async::Clock* clock = nullptr;
    };

    // How long after a pass left the outcome unknown the next one starts; then no more.
    static const std::vector<std::chrono::milliseconds>& unknownOutcomeRetryDelays();
    // Replaced confirmations whose last snapshot is kept.
    static constexpr std::size_t historyLimit = 16;

    explicit CallMediaApplicationAcknowledgementCoordinator(Dependencies dependencies);
    ~CallMediaApplicationAcknowledgementCoordinator();

    CallMediaApplicationAcknowledgementCoordinator(const CallMediaApplicationAcknowledgementCoordinator&) = delete;
    CallMediaApplicationAcknowledgementCoordinator& operator=(const CallMediaApplicationAcknowledgementCoordinator&) =
        delete;

    // Once; does nothing after disposal. Subscribes to the evidence, the controller's state, the
    // controller's disposal and the reconnections, in this order, then looks for settled evidence.
    // A controller that is gone or disposed already disposes the coordinator at once.
    void start();
    // Looks for new settled evidence, then passes again over the current confirmation (or asks the
    // running pass for exactly one more). Completes with that pass; at once without a confirmation.
    async::Future<void> reconcile();
    // Idempotent.
    void dispose();

    bool isStarted() const { return _started; }
    bool isDisposed() const { return _disposed; }
    CallMediaApplicationAcknowledgementSnapshot snapshot() const { return _snapshot; }
    // The last snapshots of replaced confirmations, oldest first (a copy).
    std::vector<CallMediaApplicationAcknowledgementSnapshot> history() const { return _history; }

private:
    struct Confirmation;
    using ConfirmationPtr = std::shared_ptr<Confirmation>;

    bool isSessionCurrent() const;
    bool isAlive(const ConfirmationPtr& confirmation) const;
    bool isWriteCurrent(const ConfirmationPtr& confirmation) const;

    void observe();
    async::Future<void> run(const ConfirmationPtr& confirmation, bool retryAllowed = true);
    // Starts a pass, or asks the running one for one more.
    async::Future<void> requestPass(const ConfirmationPtr& confirmation);
    static QCoro::Task<void> runPasses(std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> self,
                                       ConfirmationPtr confirmation, bool retryAllowed,
                                       async::Completer<void> done);
    static QCoro::Task<void> pass(std::shared_ptr<CallMediaApplicationAcknowledgementCoordinator> self,
                                  ConfirmationPtr confirmation, bool retryAllowed);
    // Records a failure of a pass; answers whether the single extra pass is due.
    bool fail(const ConfirmationPtr& confirmation, std::exception_ptr error, bool fromReport, bool retryAllowed);
    void accept(const ConfirmationPtr& confirmation, const CallMediaApplicationReply& reply);
    void publish(const ConfirmationPtr& confirmation);
    void onAuthority();
    void afterPasses(const ConfirmationPtr& confirmation);
    void cancel(const ConfirmationPtr& confirmation);

    Dependencies _dependencies;
    async::Clock* _clock;

    CallMediaApplicationAcknowledgementSnapshot _snapshot;
    std::vector<CallMediaApplicationAcknowledgementSnapshot> _history;
    ConfirmationPtr _confirmation;

    std::function<void()> _removeEvidenceListener;
    QMetaObject::Connection _controllerStateConnection;
    std::function<void()> _removeLifecycleListener;
    async::ScopedSubscription _reconnections;

    bool _started = false;
    bool _disposed = false;
    bool _observing = false;
};

}  // namespace trivalo::calls
