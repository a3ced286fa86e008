#pragma once

// The headless device behind session_client_main.cpp; see there for its line protocol.

#include "core/auth/token_store.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/local_channel_link.h"
#include "core/session/auth_state.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/calls/application/call_history_controller.h"
#include "features/calls/application/call_media_controls.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/data/call_media_establishment.h"
#include "features/calls/data/call_peer_session_negotiation_lifecycle.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trivalo::platform {
class VideoTextureFrames;
}

namespace trivalo::quorvel {
class MediaHelper;
struct HelperCounters;
}

namespace trivalo::calls {
class CallPeerSessionCoordinator;
class CallScreenPanelModel;
class CallScreenRuntimePanel;
class CallScreenRuntimeController;
}

namespace trivalo::calls::testing {

struct SessionClientOptions {
    QUrl server;  // http://127.0.0.1:PORT
    QString email;
    QString userId;
    // The engine lists no camera and opens none: the app finds the device without one.
    bool noCamera = false;
    // Answers for its user as a person would (the run's device of a demo user): accepts a call
    // that rings for it, a media change asked of it and a screen shared with it, this long after
    // it came.
    std::optional<int> answerAfterMs;
    // The engine captures the X session's screens and windows instead of its generated ones.
    bool systemDesktop = false;
};

// Reads the options from the command line ("--server URL --email E --user-id ID [--no-camera]
// [--system-desktop] [--answer-after-ms N]");
// none when one is missing or malformed.
std::optional<SessionClientOptions> readSessionClientOptions(const QStringList& arguments);

// The call runtime of the session's identity, as the app's sign-in gate starts it.
auth::GateServiceStarter sessionClientCallRuntimeStarter();

// The app's side of the engine's channels, passed through unchanged, noting which texture each
// renderer draws a remote or a local track into (the test counts remote frames only), which track
// that is when it names one, and which renderer was cleared to show nothing.
class RendererDomainMessenger final : public platform::BinaryMessenger {
public:
    // `remote` is none when the renderer was cleared; `trackId` is empty for a whole stream.
    using BoundCallback = std::function<void(int64_t textureId, std::optional<bool> remote, const QString& trackId)>;

    RendererDomainMessenger(platform::BinaryMessenger& inner, BoundCallback onBound)
        : _inner(inner), _onBound(std::move(onBound)) {}

    void send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) override;
    void setMessageHandler(const QString& channel, platform::BinaryMessageHandler handler) override {
        _inner.setMessageHandler(channel, std::move(handler));
    }

private:
    platform::BinaryMessenger& _inner;
    BoundCallback _onBound;
};

class SessionClient final : public QObject {
    Q_OBJECT
public:
    explicit SessionClient(SessionClientOptions options, QObject* parent = nullptr);
    ~SessionClient() override;

    // Signs in, opens the session and starts its services; throws when any of it fails.
    QCoro::Task<void> start();
    // Ends the session scope and the engine, in that order.
    void stop();

    // One command line; the answer goes to stdout.
    void handle(const QString& line);

Q_SIGNALS:
    void quitRequested();

private:
    QString signIn();
    void followCall(const DirectCallState& state);
    void followMediaControls(const CallMediaControlState& state);
    void followEstablishment(const CallMediaEstablishmentState& state);
    // With answerAfterMs: the call ringing for this device, or the media change asked of it, is
    // accepted once the delay has passed, if it still waits then.
    void answerLater(const DirectCallState& state);
    // The session's screen runtime: every move of its shown share is reported from now on.
    void followScreenRuntime(std::shared_ptr<CallScreenRuntimeController> runtime);
    void followScreen();
    QString screenLine() const;
    // The notice the call page's panel shows for the shown share's call, told when it changes.
    void followScreenNotice(const std::shared_ptr<CallScreenRuntimeController>& runtime);
    // With answerAfterMs: the screen shared with this device is accepted once the delay has
    // passed, if it still waits then; its frames are told a little after the first one came, and
    // again when the share ends.
    void answerScreenLater();
    void runScreenCommand(const QString& command, const QStringList& arguments);
    void shareScreen(const QString& sourceId, bool includeSystemAudio);
    void listScreenSources();
    // The runtime built a peer session for a call: its eligibility is reported from now on.
    void followPeerSession(const std::shared_ptr<CallPeerSessionCoordinator>& session);
    void reportEligibility(const QString& line);
    QString negotiationLine() const;
    void runOperation(const QString& command, async::Future<void> operation);
    // Runs a history operation, then prints the list as it stands.
    void runHistoryOperation(async::Future<void> operation);
    void reportHistory();
    void reportReadout() const;
    // Asks the helper for its counters, then tells the stats.
    void reportStats();
    QString statsLine(const quorvel::HelperCounters& counters);
    // Kills the media helper as a crash would (SIGKILL) or stops it as a hang would (SIGSTOP).
    void breakMediaHelper(int signal, const QString& command);

    // `remote` is none when the renderer was cleared.
    void watchTexture(int64_t textureId, std::optional<bool> remote, const QString& trackId);

    SessionClientOptions _options;
    std::unique_ptr<platform::LocalChannelLink> _link;
    std::unique_ptr<RendererDomainMessenger> _appSide;
    // The engine in its own process, as the app runs it.
    std::unique_ptr<quorvel::MediaHelper> _engine;
    auth::AuthState _authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> _process;
    std::shared_ptr<auth::SessionScope> _scope;
    state::Subscription _controllerSubscription;
    QPointer<DirectCallController> _controller;
    state::Subscription _mediaControlsSubscription;
    QPointer<CallMediaControls> _mediaControls;
    state::Subscription _establishmentSubscription;
    // Held so that the session's history lives as long as the client, as it does under the tab.
    state::Subscription _historySubscription;
    QPointer<CallHistoryController> _history;
    std::weak_ptr<CallPeerSessionCoordinator> _peerSession;
    std::function<void()> _removeEligibilityListener;
    std::vector<auth::GateServiceLease> _services;
    std::vector<async::Future<void>> _operations;
    // The live call as last reported, to tell only its moves.
    std::optional<std::pair<QString, DirectCallStatus>> _reportedCall;
    std::optional<QString> _reportedEnd;
    std::optional<QString> _reportedError;
    std::optional<QString> _reportedMedia;
    std::optional<QString> _reportedMediaControls;
    std::optional<QString> _reportedEstablishment;
    std::optional<QString> _reportedEligibility;
    // What answerLater already took up: the ringing call, and the call and revision of a media change.
    std::optional<QString> _answeredCall;
    std::optional<std::pair<QString, int64_t>> _answeredMediaChange;
    // The screen runtime and what was last told of it; the share answerLater took up.
    std::weak_ptr<CallScreenRuntimeController> _screenRuntime;
    state::Subscription _screenRuntimeSubscription;
    QMetaObject::Connection _screenConnection;
    QMetaObject::Connection _screenFramesConnection;
    std::optional<QString> _reportedScreen;
    // The call page's details panel over the runtime for the shown share's call, read for its
    // notice; made again for another call.
    std::unique_ptr<CallScreenRuntimePanel> _screenPanel;
    std::unique_ptr<CallScreenPanelModel> _screenPanelModel;
    std::optional<QString> _reportedScreenNotice;
    std::optional<QString> _answeredShare;
    // The share last seen accepted (its id), so that its end is told once.
    std::optional<QString> _acceptedShare;
    // Every video track the screen's frame controller was given: a renderer bound to one draws the
    // shared screen (the sharer's preview or the watcher's picture), not the call.
    std::set<QString> _screenTracks;
    // Frames handed to each texture of the process since it was first seen.
    struct TextureWatch {
        std::shared_ptr<platform::VideoTextureFrames> frames;
        QMetaObject::Connection connection;
        int64_t count = 0;
        bool remote = false;
        // It draws the shared screen.
        bool screen = false;
        bool firstReported = false;
        // False once the renderer was cleared, until it is bound again.
        bool shown = true;
    };
    std::map<int64_t, std::unique_ptr<TextureWatch>> _textures;
    bool _stopped = false;
};

// Runs the client until "quit" or the end of stdin; → the process's exit code.
int runSessionClient(QCoreApplication& application);

}  // namespace trivalo::calls::testing
