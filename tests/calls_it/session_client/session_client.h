#pragma once

// The headless device behind session_client_main.cpp; see there for its line protocol.

#include "core/auth/token_store.h"
#include "core/session/auth_state.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/calls/application/direct_call_controller.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::platform {
class VideoTextureFrames;
}

namespace trivalo::testing {
class EngineUnderTest;
}

namespace trivalo::calls::testing {

struct SessionClientOptions {
    QUrl server;  // http://127.0.0.1:PORT
    QString email;
    QString userId;
};

// Reads the options from the command line ("--server URL --email E --user-id ID"); none when one
// is missing or malformed.
std::optional<SessionClientOptions> readSessionClientOptions(const QStringList& arguments);

// The call runtime of the session's identity as the app starts it with the sign-in gate, or an
// empty starter while the app has none.
auth::GateServiceStarter sessionClientCallRuntimeStarter();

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
    void runOperation(const QString& command, async::Future<void> operation);
    QString statsLine();
    void watchTextures();

    SessionClientOptions _options;
    std::unique_ptr<trivalo::testing::EngineUnderTest> _engine;
    auth::AuthState _authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> _process;
    std::shared_ptr<auth::SessionScope> _scope;
    state::Subscription _controllerSubscription;
    QPointer<DirectCallController> _controller;
    std::vector<auth::GateServiceLease> _services;
    std::vector<async::Future<void>> _operations;
    // The live call as last reported, to tell only its moves.
    std::optional<std::pair<QString, DirectCallStatus>> _reportedCall;
    std::optional<QString> _reportedEnd;
    std::optional<QString> _reportedError;
    // Frames handed to each texture of the process since it was first seen.
    struct TextureWatch {
        std::shared_ptr<platform::VideoTextureFrames> frames;
        QMetaObject::Connection connection;
        int64_t count = 0;
    };
    std::map<int64_t, std::unique_ptr<TextureWatch>> _textures;
    int64_t _nextTextureProbe = 1;
    bool _stopped = false;
};

// Runs the client until "quit" or the end of stdin; → the process's exit code.
int runSessionClient(QCoreApplication& application);

}  // namespace trivalo::calls::testing
