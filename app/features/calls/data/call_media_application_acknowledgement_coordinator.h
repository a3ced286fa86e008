#pragma once

#include "features/calls/data/call_media_application.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Reports each physical media application of this device to the server and merges the media
// state the server answers into the call controller. Until the voice/video switching lands
// there is no application to report: the coordinator starts, stays idle, and ends disposed,
// either by the peer session or when the call controller is disposed first.
namespace trivalo::calls {

class CallMediaPhysicalApplicationCoordinator;
class DirectCallController;

class CallMediaApplicationAcknowledgementCoordinator final
    : public std::enable_shared_from_this<CallMediaApplicationAcknowledgementCoordinator> {
public:
    CallMediaApplicationAcknowledgementCoordinator(QString callId, std::int64_t callRevision,
                                                   std::shared_ptr<CallMediaApplicationRealtimeClient> client,
                                                   QPointer<DirectCallController> callController,
                                                   std::function<bool()> isStillCurrent,
                                                   std::shared_ptr<CallMediaPhysicalApplicationCoordinator> physicalApplication,
                                                   QString localUserId);
    ~CallMediaApplicationAcknowledgementCoordinator();

    CallMediaApplicationAcknowledgementCoordinator(const CallMediaApplicationAcknowledgementCoordinator&) = delete;
    CallMediaApplicationAcknowledgementCoordinator& operator=(const CallMediaApplicationAcknowledgementCoordinator&) =
        delete;

    // Once; does nothing after disposal. Disposal follows the call controller's.
    void start();
    // Idempotent.
    void dispose();

    bool isStarted() const { return _started; }
    bool isDisposed() const { return _disposed; }
    CallMediaApplicationAcknowledgementSnapshot snapshot() const { return _snapshot; }

private:
    QString _callId;
    std::int64_t _callRevision;
    std::shared_ptr<CallMediaApplicationRealtimeClient> _client;
    QPointer<DirectCallController> _callController;
    std::function<bool()> _isStillCurrent;
    std::shared_ptr<CallMediaPhysicalApplicationCoordinator> _physicalApplication;
    QString _localUserId;

    std::function<void()> _removeControllerListener;
    CallMediaApplicationAcknowledgementSnapshot _snapshot;
    bool _started = false;
    bool _disposed = false;
};

}  // namespace trivalo::calls
