#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/application/call_screen_sharing_controller.h"
#include "features/calls/data/call_screen_call_binding.h"
#include "features/calls/data/call_screen_capture.h"
#include "features/calls/data/call_screen_frame_controller.h"
#include "features/calls/data/call_screen_realtime_client.h"
#include "features/calls/data/call_screen_signal_client.h"
#include "features/calls/data/quorvel_call_screen_peer.h"
#include "features/calls/domain/call_screen_state.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

// Screen sharing for the signed-in session: the capture catalogue and the frame controller, the
// controllers of each call context, the screen peer of a media session with fresh relay
// credentials, the one sharing controller shown at a time with the stream it feeds to the frame
// controller, the first-frame watchdog and whether the shared screen is enlarged.
namespace trivalo::calls {

class CallTurnCredentialsRealtimeClient;

// Makes the screen peer of one accepted share: the sending one when a capture request is given,
// else the receiving one. `isAuthorized` holds while the share is still the one it serves.
using CallScreenPeerFactory = std::function<async::Future<std::shared_ptr<QuorvelCallScreenPeer>>(
    const CallScreenState& state, std::function<bool()> isAuthorized, std::shared_ptr<CallScreenCaptureRequest> capture)>;

// The program's peer factory: "ENDPOINT_INVALIDATED" unless the share is authorised, then fresh
// relay credentials for the share's call and the engine's relay-only screen peer, with the
// request's capture and cancel when one is given. Without a connection factory the engine's own
// is used; `credentials` and `clock` must outlive every peer made.
CallScreenPeerFactory callScreenPeerFactory(std::shared_ptr<CallTurnCredentialsRealtimeClient> credentials,
                                            async::Clock& clock,
                                            QuorvelCallScreenPeer::PeerConnectionFactory connections = {});

class CallScreenRuntimeController final : public QObject,
                                          public CallScreenSharingHost,
                                          public std::enable_shared_from_this<CallScreenRuntimeController> {
    Q_OBJECT
    struct Private {};

public:
    // How long a negotiated session may show no frame before the person is told.
    static constexpr std::chrono::milliseconds firstFrameLimit{15000};

    struct Dependencies {
        std::shared_ptr<CallScreenRealtimeTransport> realtimeTransport;
        std::shared_ptr<CallScreenSignalConnection> signalTransport;
        CallScreenPeerFactory peerFactory;
        // Must outlive the runtime and every controller it made.
        async::Clock* clock = nullptr;
        // Empty: the engine's desktop listing and capture.
        std::shared_ptr<CallScreenCaptureCatalog> catalog;
        // Empty: the engine's renderer.
        CallScreenRendererFactory rendererFactory;
        // Empty: fresh UUIDs (for tests that need to know them).
        CallScreenSharingController::RequestIdSource requestIds;
        CallScreenSignalClient::EventIdSource signalEventIds;
    };

    static std::shared_ptr<CallScreenRuntimeController> create(Dependencies dependencies);
    CallScreenRuntimeController(Private, Dependencies dependencies);
    ~CallScreenRuntimeController() override;

    // A realtime client and consent controller for `context` and a sharing controller over them
    // whose watcher peers come from the peer factory; it is current while the runtime lives and
    // `isCurrent` holds.
    std::shared_ptr<CallScreenBoundControllers> create(const CallScreenContext& context,
                                                       std::function<bool()> isCurrent) override;
    // Nothing once disposed or when its sharing controller is already shown; otherwise drops the
    // old one's peer.
    void present(CallScreenBoundControllers* controllers) override;
    // The same for a sharing controller alone (null: nothing shown).
    void present(CallScreenSharingController* sharing);

    // The panel's share action: "CONTROL_UNAVAILABLE" unless a controller is shown, may request and
    // no renderer failed to clean up; the catalogue's refusal of the selection passes through.
    async::Future<void> request(CallScreenCaptureSelection selection);
    // Enlarges the shared screen, only while a frame is visible.
    void showScreen();
    void showCall();

    // The shared screen is enlarged and a frame is visible.
    bool expanded() const;
    // The call page keeps its controls on screen: an answer is possible, the first frame is
    // overdue, or the share needs a new invitation.
    bool needsVisibleControls() const;
    bool firstFrameOverdue() const { return _firstFrameOverdue; }
    // The frame controller shows a first frame and has not failed.
    bool frameVisible() const;

    CallScreenSharingController* presentedController() const { return _presented.data(); }
    CallScreenCaptureCatalog& catalog() const { return *_catalog; }
    CallScreenFrameController& frameController() const { return *_frames; }
    // The screen peer whose stream feeds the frame controller, or null.
    const std::shared_ptr<QuorvelCallScreenPeer>& peer() const { return _peer; }
    bool disposed() const { return _disposed; }

    // Cancels the watchdog, invalidates the shown controller, drops the peer and disposes the
    // frame controller; once.
    void dispose();

signals:
    void changed();

private:
    using Ptr = std::shared_ptr<CallScreenRuntimeController>;
    using PeerPtr = std::shared_ptr<QuorvelCallScreenPeer>;

    async::Future<PeerPtr> makePeer(const CallScreenState& state, std::function<bool()> isAuthorized,
                                    std::shared_ptr<CallScreenCaptureRequest> capture);
    static QCoro::Task<PeerPtr> makePeerOf(std::weak_ptr<CallScreenRuntimeController> self, CallScreenState state,
                                           std::function<bool()> isAuthorized,
                                           std::shared_ptr<CallScreenCaptureRequest> capture);
    void keepPeer(PeerPtr peer, const CallScreenState& state);
    void clearPeer();
    void streamChanged();
    void presentedChanged();
    void frameChanged();
    void watchFirstFrame();
    void firstFrameTimedOut();
    void disarmWatchdog();
    void notify();

    Dependencies _dependencies;
    std::shared_ptr<CallScreenCaptureCatalog> _catalog;
    std::unique_ptr<CallScreenFrameController> _frames;
    QPointer<CallScreenSharingController> _presented;
    QMetaObject::Connection _presentedConnection;
    PeerPtr _peer;
    bool _peerIsSharer = false;
    async::StreamSubscription _peerStreams;
    std::unique_ptr<async::Timer> _firstFrameTimer;
    std::weak_ptr<CallScreenMediaSession> _watchedSession;
    bool _firstFrameOverdue = false;
    bool _expanded = false;
    bool _disposed = false;
};

}  // namespace trivalo::calls
