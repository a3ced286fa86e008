#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/data/direct_call_repository.h"
#include "features/calls/domain/direct_call_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

// The one owner of the current call of one signed-in session identity. It runs the user's call
// operations against the repository one at a time, merges every call record it receives by server
// revision, keeps the call's authoritative media state, decides which calls this device follows
// when the backend scopes a call to one device, and re-reads the active call whenever it has
// reason to doubt its picture (recovery requests and the ringing poll). Single-threaded; every
// timer runs on the injected clock.
//
// The private half (fields, flights, recovery requests, the ringing budget) is the implementation's.
// A call being started that has no server call yet: it lives until the start succeeds or the
// user abandons it, and a retry starts the same call again.
struct DirectCallStartIntent {
    QString peerUserId;
    DirectCallKind kind = DirectCallKind::voice;
    friend bool operator==(const DirectCallStartIntent&, const DirectCallStartIntent&) = default;
};

class DirectCallController final : public state::Controller<DirectCallState> {
    Q_OBJECT
public:
    struct Dependencies {
        QString currentUserId;
        std::int64_t sessionGeneration = 0;
        std::shared_ptr<DirectCallRepository> repository;
        // The raw "call:invited" and "call:updated" payloads.
        async::Stream<Json> callInvitedEvents;
        async::Stream<Json> callUpdatedEvents;
        // May be null: then no media state is read or followed.
        std::shared_ptr<CallMediaRealtimeClient> mediaClient;
        // A new client call id per call.
        std::function<QString()> clientCallIdGenerator;
        // Whether the bound session identity is still the signed-in one; a missing or throwing
        // check counts as false.
        std::function<bool()> sessionIsCurrent;
        bool backgroundRingingPoll = true;
        async::Clock* clock = nullptr;
    };

    explicit DirectCallController(Dependencies dependencies, QObject* parent = nullptr);
    ~DirectCallController() override;

    const QString& currentUserId() const;
    std::int64_t sessionGeneration() const;

    // ---- Operations (screens and notices) ------------------------------------------------------
    // A refusal fails the result with a DirectCallException; a failure of the backend request does
    // not fail it but lands in the state's error. A second request of the running operation joins it;
    // a start joins only a running start for the same peer, so nobody is handed another person's call.
    async::Future<void> startVoiceCall(const QString& peerUserId);
    async::Future<void> startVideoCall(const QString& peerUserId);
    async::Future<void> retryStartCall();
    // Throws DirectCallException (invalidState) at once while an operation runs.
    void abandonStartCall();
    // The start in progress or failed, announced by startIntentChanged.
    std::optional<DirectCallStartIntent> startIntent() const;
    async::Future<void> accept();
    async::Future<void> decline();
    async::Future<void> cancel();
    async::Future<void> end();

    // ---- Media -----------------------------------------------------------------------------------
    // Merges a media state confirmed elsewhere (the "call:media:state" event, a media receipt).
    void mergeAuthoritativeMediaApplication(const DirectCallMediaStateEvent& event);
    // One media re-read (joins a running one).
    async::Future<void> validationReconcileMedia();
    // The media state under a peer session's endpoint lease, or none when the picture moved.
    QCoro::Task<std::optional<DirectCallMediaState>> reconcileMediaForPeerBootstrap(
        DirectCallSession boundCall, std::function<bool()> leaseIsCurrent);

    // ---- Authoritative reads and recovery ------------------------------------------------------
    async::Future<DirectCallRevalidationResult> initialize();
    async::Future<DirectCallRevalidationResult> restoreActiveCall();
    // Fails with the DirectCallException after recording it.
    async::Future<DirectCallRevalidationResult> revalidateActiveCall();
    async::Future<DirectCallRevalidationResult> recoverActiveCall(DirectCallRecoveryTrigger trigger);
    void setRecoveryForeground(bool foreground);
    void setRecoveryAuthenticated(bool authenticated);
    void setRecoveryNetworkAvailable(bool available);
    // True when this call is confirmed over, or no longer this device's.
    QCoro::Task<bool> reconcileEndpointLeaseLoss(DirectCallSession boundCall);

    // ---- What the peer-session sources read ---------------------------------------------------
    // Runs once, at disposal, in registration order; the answer removes it.
    std::function<void()> addLifecycleListener(std::function<void()> listener);
    bool hasAuthoritativeSnapshot() const;
    // An authoritative call picture was taken (a first applied merge or a first read).
    bool hasAuthoritativeRead() const;
    bool isMediaBootstrapSessionCurrent() const;
    std::optional<QString> retiredCallId() const;
    bool isInitialized() const;
    bool isDisposed() const;

    void dispose();

signals:
    void startIntentChanged();

private:
    struct Private;
    // Shared with the controller's own coroutines (see direct_call_controller_private.h).
    std::shared_ptr<Private> d;
};

}  // namespace trivalo::calls
