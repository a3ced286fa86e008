#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"

#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_physical_application_coordinator.h"

#include <utility>

namespace trivalo::calls {

CallMediaApplicationAcknowledgementCoordinator::CallMediaApplicationAcknowledgementCoordinator(
    QString callId, std::int64_t callRevision, std::shared_ptr<CallMediaApplicationRealtimeClient> client,
    QPointer<DirectCallController> callController, std::function<bool()> isStillCurrent,
    std::shared_ptr<CallMediaPhysicalApplicationCoordinator> physicalApplication, QString localUserId)
    : _callId(std::move(callId)),
      _callRevision(callRevision),
      _client(std::move(client)),
      _callController(std::move(callController)),
      _isStillCurrent(std::move(isStillCurrent)),
      _physicalApplication(std::move(physicalApplication)),
      _localUserId(std::move(localUserId)) {}

CallMediaApplicationAcknowledgementCoordinator::~CallMediaApplicationAcknowledgementCoordinator() {
    if (_removeControllerListener) {
        _removeControllerListener();
    }
}

void CallMediaApplicationAcknowledgementCoordinator::start() {
    if (_started || _disposed) {
        return;
    }
    _started = true;
    if (!_callController) {
        // A controller that is gone has already ended every call it held.
        dispose();
        return;
    }
    // A controller disposed first ends the call's receipts with it, so no report can outlive
    // the session that made it.
    std::weak_ptr<CallMediaApplicationAcknowledgementCoordinator> weak = weak_from_this();
    _removeControllerListener = _callController->addLifecycleListener([weak] {
        if (auto self = weak.lock()) {
            self->dispose();
        }
    });
    if (_callController->isDisposed()) {
        dispose();
    }
}

void CallMediaApplicationAcknowledgementCoordinator::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    _snapshot.phase = CallMediaApplicationAcknowledgementPhase::disposed;
    if (auto remove = std::exchange(_removeControllerListener, {})) {
        remove();
    }
}

}  // namespace trivalo::calls
