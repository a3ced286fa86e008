/*
 * Runs one calling device as a command-line process: it reads commands from stdin, one per line,
 * and answers with one-line reports on stdout. Start-up signs in over blocking HTTP, launches the
 * media helper, builds a provider container with its own overrides, opens a session scope and
 * subscribes to the call, media, history and screen providers. From then on state flows one way,
 * from a provider through a follow method that formats a line and drops it if it equals the last
 * one told. Commands go the other way, through handle() to a controller whose future is reported
 * as done or failed. With an answer delay set, the follow methods also schedule accepts, which
 * take the same path as typed commands. Teardown in stop() releases things in order of dependence,
 * since several members hold raw pointers into others.
 */
#include "session_client.h"


#include "core/async/clock.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/standard_method_codec.h"
#include "core/platform/video_texture_registry.h"
#include "core/session/session_providers.h"
#include "core/session/session_store.h"
#include "base/exception.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/call_screen_runtime_controller.h"
#include "features/calls/data/call_peer_session_coordinator.h"
#include "features/calls/data/negotiation/call_media_negotiation_completion_evidence.h"
#include "features/calls/data/negotiation/call_media_physical_apply_eligibility.h"
#include "features/calls/presentation/call_peer_session_runtime.h"
#include "features/calls/presentation/screen_share/call_screen_panel_model.h"
#include "features/calls/presentation/screen_share/call_screen_runtime_panel.h"
#include "quorvel/webrtc.h"
#include "quorvel/media_helper.h"
#include "support/fake_secure_store.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace trivalo::calls::testing {
namespace {

using Json = nlohmann::ordered_json;

// Writes the line and its newline, then flushes. Stdout is usually block buffered when it is a
// pipe, so without the flush a reader waiting for a line could wait until the buffer fills. The
// text must hold no line break of its own; callers pass foreign text through oneLine() first.
void say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Messages of failures go out on one line, whatever they hold.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Rethrows the stored exception so that the catch clauses can tell its type. The pointer must not
// be null, which std::rethrow_exception does not allow; callers pass a caught error or test the
// pointer first.
QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return oneLine(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// A blocking request of the sign-in, bounded so that a backend that went away ends the client.
Json blockingRequest(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url, const Json& body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Qt aborts a reply that stalls for these 10 seconds and still emits finished, so the nested
    // loop below comes to an end.
    request.setTransferTimeout(10000);
    // A null body is sent as no bytes at all rather than as the JSON text "null"; the GET of the
    // sign-in relies on this.
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    // Network replies are delivered by the event loop, so connecting after the request was sent
    // cannot miss finished. Other events of this thread also run while this loop waits.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits for a later return to the event loop, so the status and body can still be
    // read below.
    reply->deleteLater();
    // When no HTTP answer arrived, as after a timeout or a refused connection, the attribute is
    // invalid and toInt() gives 0. The range check below then treats it as a failure, told as
    // "answered 0".
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status < 200 || status >= 300) {
        // The path only: a sign-in answer may carry a token.
        throw std::runtime_error(QStringLiteral("%1 %2 answered %3").arg(QString::fromLatin1(method), url.path()).arg(status).toStdString());
    }
    // A body that is not JSON throws here, so callers see it as a failed sign-in just like a bad
    // status.
    return Json::parse(answer.toStdString());
}

// Nanoseconds of the system's monotonic clock, which every process reads alike: a test compares
// the moments two devices report with its own.
int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication so that the product is computed in 64 bits. For 12
    // seconds and 345 nanoseconds the result is 12000000345.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An absent value is written as a word, not left out, so that the fields after it keep their
// position in the line.
QString wireOrNone(const std::optional<QString>& text) { return text ? *text : QStringLiteral("none"); }

QString phaseName(CallScreenMediaPhase phase) {
    switch (phase) {
    case CallScreenMediaPhase::preparing: return QStringLiteral("preparing");
    case CallScreenMediaPhase::negotiating: return QStringLiteral("negotiating");
    case CallScreenMediaPhase::negotiated: return QStringLiteral("negotiated");
    case CallScreenMediaPhase::failed: return QStringLiteral("failed");
    case CallScreenMediaPhase::closed: return QStringLiteral("closed");
    }
    // Reached only by a value outside the named enumerators. The switch has no default, which lets
    // the compiler warn when a new phase is added without a name here.
    return QStringLiteral("unknown");
}

// How long after its shared screen's first frame a device that answers by itself tells its stats.
constexpr int kScreenStatsDelayMs = 3000;

// The status and target of a transition are both "none" when no change of media is under way, so
// the line has six fields in either case.
QString mediaStateLine(const DirectCallMediaState& media) {
    const auto& transition = media.transition;
    return QStringLiteral("media-state %1 %2 %3 %4 %5 %6")
        .arg(media.callId, toWire(media.mediaMode))
        .arg(media.mediaRevision)
        .arg(media.appliedMediaRevision)
        .arg(wireOrNone(transition ? std::optional(toWire(transition->status)) : std::nullopt),
             wireOrNone(transition ? std::optional(toWire(transition->targetMode)) : std::nullopt));
}

// The third placeholder brings its own leading blank, so the line has no trailing blank when
// nothing is being re-established.
QString establishmentLine(const CallMediaEstablishmentState& state) {
    return QStringLiteral("media-establishment %1 %2%3")
        .arg(state.call ? state.call->callId : QStringLiteral("none"), toName(state.phase),
             state.reestablishing ? QStringLiteral(" reestablishing") : QString());
}

QString mediaControlsLine(const CallMediaControlState& state) {
    return QStringLiteral("media-controls %1 %2 %3")
        .arg(wireOrNone(state.operation ? std::optional(toName(*state.operation)) : std::nullopt),
             wireOrNone(state.failure ? std::optional(toName(*state.failure)) : std::nullopt),
             state.pending ? QStringLiteral("pending") : QStringLiteral("settled"));
}

// A missing eligibility and one without evidence give the same text. reportEligibility() takes
// that very text as its starting point, so the two must stay worded alike.
QString eligibilityLine(const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
    const CallMediaNegotiationCompletionEvidencePtr evidence = eligibility ? eligibility->evidence() : nullptr;
    if (!evidence) return QStringLiteral("eligibility none");
    return QStringLiteral("eligibility %1 %2 %3 %4 %5")
        .arg(evidence->identity().mediaRevision)
        .arg(evidence->identity().peerGeneration)
        .arg(toWire(evidence->targetMode()), evidence->offerEventId(), evidence->answerEventId());
}

}  // namespace

// Looks at renderer requests on their way to the host and forwards every message unchanged. The
// callback runs before the forwarding, so a texture is already watched when the host acts on the
// binding and its first frame is not missed.
void RendererDomainMessenger::send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) {
    if (channel == QStringLiteral("Quorvel.Method")) {
        try {
            const platform::MethodCall call = platform::StandardMethodCodec::decodeMethodCall(message);
            const auto* arguments = call.arguments.getIf<platform::EncodableMap>();
            // Gives an empty string when the arguments are no map, the key is missing or the value
            // is no string, so one isEmpty() test below covers all three.
            const auto text = [arguments](const char* key) {
                const platform::EncodableValue* value = arguments ? arguments->find(platform::EncodableValue(key)) : nullptr;
                return value && value->is<QString>() ? value->get<QString>() : QString();
            };
            const platform::EncodableValue* texture =
                arguments ? arguments->find(platform::EncodableValue("textureId")) : nullptr;
            // A request without a 64-bit texture id is simply passed on, as there is no texture to
            // attach the binding to.
            if (texture && texture->is<int64_t>()) {
                // A track names its domain; a stream is the engine's own ("local") or a connection's.
                if (call.method == QStringLiteral("videoRendererSetSrcTrack") && !text("sourceDomain").isEmpty()) {
                    // The flag is true only for the domain "remote"; any other non-empty domain
                    // counts as this device's own.
                    _onBound(texture->get<int64_t>(), text("sourceDomain") == QStringLiteral("remote"), text("trackId"));
                } else if (call.method == QStringLiteral("videoRendererSetSrcObject") && !text("ownerTag").isEmpty()) {
                    // Here the test is reversed: any owner but "local" counts as remote, because a
                    // connection's tag is not one fixed word.
                    _onBound(texture->get<int64_t>(), text("ownerTag") != QStringLiteral("local"), text("trackId"));
                } else if (call.method == QStringLiteral("videoRendererSetSrcObject") && text("streamId").isEmpty()) {
                    // No stream and no owner: the renderer keeps its texture but shows nothing.
                    _onBound(texture->get<int64_t>(), std::nullopt, QString());
                }
            }
        } catch (...) {
            // Not ours to judge: the host answers a malformed request itself.
        }
    }
    // Outside the try block, so an exception from the inner messenger reaches the sender and only
    // failures of the inspection above are swallowed.
    _inner.send(channel, message, std::move(reply));
}

// Walks the arguments as name and value pairs from index 1, past the program name. An unknown
// name, a missing value or a bad number rejects the whole command line. An option given twice
// keeps its last value.
std::optional<SessionClientOptions> readSessionClientOptions(const QStringList& arguments) {
    SessionClientOptions options;
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        if (name == QStringLiteral("--no-camera") || name == QStringLiteral("--system-desktop")) {
            (name == QStringLiteral("--no-camera") ? options.noCamera : options.systemDesktop) = true;
            // A flag takes one argument while the loop steps by two, so one is given back. With a
            // flag at index 3, i drops to 2 and the loop moves it on to 4, the next name.
            --i;
            continue;
        }
        if (i + 1 >= arguments.size()) return std::nullopt;
        const QString& value = arguments[i + 1];
        if (name == QStringLiteral("--answer-after-ms")) {
            bool number = false;
            const int delay = value.toInt(&number);
            // toInt() also gives 0 for text that is no number, so the flag is needed to tell the
            // two apart. A delay of 0 is accepted and answers on the next turn of the event loop.
            if (!number || delay < 0) return std::nullopt;
            options.answerAfterMs = delay;
        } else if (name == QStringLiteral("--server")) {
            // Strict parsing turns a malformed address into an invalid URL, which the check after
            // the loop rejects.
            options.server = QUrl(value, QUrl::StrictMode);
        } else if (name == QStringLiteral("--email")) {
            options.email = value;
        } else if (name == QStringLiteral("--user-id")) {
            options.userId = value;
        } else {
            return std::nullopt;
        }
    }
    // Only a backend on this machine's loopback: the control route that tells the sign-in code
    // answers nobody else.
    if (!options.server.isValid() || options.server.scheme() != QStringLiteral("http") ||
        options.server.host() != QStringLiteral("127.0.0.1") || options.email.isEmpty() || options.userId.isEmpty()) {
        // A missing --server also ends here, as a default QUrl is invalid. The host is compared as
        // text, so "localhost" is refused as well.
        return std::nullopt;
    }
    return options;
}

SessionClient::SessionClient(SessionClientOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {}

// Calling stop() a second time does nothing, so an owner may stop the client earlier and still let
// it be destroyed normally.
SessionClient::~SessionClient() { stop(); }

// Makes three requests in a row: open an email challenge, read its code from the control route,
// then trade both for an access token. Each one blocks in a nested event loop, and a bad status or
// a missing JSON key throws out of start()'s task.
QString SessionClient::signIn() {
    QNetworkAccessManager network;
    // Keeps a proxy configured for the application from being put between the client and the
    // loopback backend.
    network.setProxy(QNetworkProxy::NoProxy);
    const auto at = [this](const QString& path, const QString& query = {}) {
        QUrl url = _options.server;
        url.setPath(path);
        if (!query.isEmpty()) url.setQuery(query);
        return url;
    };
    const Json challenge = blockingRequest(network, "POST", at(QStringLiteral("/api/v1/auth/challenges")),
                                           Json{{"clientPlatform", "windows"},
                                                {"method", "email"},
                                                {"email", _options.email.toStdString()},
                                                {"deviceKey", std::string(43, 'd')}});
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("email"), _options.email);
    const Json code = blockingRequest(network, "GET", at(QStringLiteral("/__dev/sign-in/codes"), query.toString(QUrl::FullyEncoded)), nullptr);
    const QString challengeId = QString::fromStdString(challenge.at("challengeId").get<std::string>());
    const Json verified = blockingRequest(
        network, "POST", at(QStringLiteral("/api/v1/auth/challenges/%1/verify").arg(challengeId)), Json{{"code", code.at("code")}});
    return QString::fromStdString(verified.at("accessToken").get<std::string>());
}

// Builds everything from the channel link up to the subscriptions, in that order, since each step
// uses the ones before it. A failure at any step leaves the task with an exception, and stop() can
// still take down what was built so far. It is meant to run once per client.
QCoro::Task<void> SessionClient::start() {
    const QString accessToken = signIn();
    // The link joins two ends in this process: the media helper's host serves one, the WebRTC
    // library speaks through the other. Both users hold on to it, so stop() releases it last.
    _link = std::make_unique<platform::LocalChannelLink>();
    quorvel::MediaHelperOptions helper;
    helper.program = QStringLiteral(TRIVALO_MEDIA_HELPER);
    // Sound is synthetic in every run; the options can only take away the camera or switch the
    // desktop to the system's own.
    helper.arguments = {QStringLiteral("--audio=synthetic"),
                        _options.noCamera ? QStringLiteral("--camera=none") : QStringLiteral("--camera=synthetic"),
                        _options.systemDesktop ? QStringLiteral("--desktop=system") : QStringLiteral("--desktop=synthetic")};
    _engine = std::make_unique<quorvel::MediaHelper>(_link->hostSide(), helper, async::systemClock());
    QObject::connect(_engine.get(), &quorvel::MediaHelper::lost, this, [] { say(QStringLiteral("media-helper lost")); });
    QObject::connect(_engine.get(), &quorvel::MediaHelper::ready, this, [] { say(QStringLiteral("media-helper ready")); });
    // Wraps the app side so that each binding of a renderer is seen by watchTexture(). The
    // callback holds this object directly, which is why stop() destroys the messenger itself.
    _appSide = std::make_unique<RendererDomainMessenger>(
        _link->appSide(), [this](int64_t textureId, std::optional<bool> remote, const QString& trackId) {
            watchTexture(textureId, remote, trackId);
        });
    // Must come before session code creates a renderer or a connection, whose requests go out
    // through the bound messenger. It is handed over as a raw pointer, so stop() unbinds it before
    // destroying it.
    quorvel::WebRTC::bindMessenger(_appSide.get());

    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.mode = config::AppRuntimeMode::api;
    environment.apiBaseUrl = _options.server;
    QUrl socket = _options.server;
    socket.setScheme(QStringLiteral("ws"));
    environment.wsUrl = socket;

    auth::AuthGateServices services;
    // Only registers the starter; the runtime itself starts at startAll() below, once there is a
    // session container to start it on.
    services.callPeerRuntimeBootstrap = sessionClientCallRuntimeStarter();
    // The product's peer session, built as the runtime would, but seen: its eligibility is what
    // the device reports of a media switch.
    const QPointer<SessionClient> client(this);
    // The builder is stored in the containers, so it holds a guarded pointer. If the client is
    // gone, a session is still built but nobody follows it.
    const CallPeerSessionBuilder peerSessions =
        [client](CallPeerSessionDependencies dependencies) -> std::shared_ptr<CallPeerSessionResourceLifecycle> {
        std::shared_ptr<CallPeerSessionCoordinator> session = CallPeerSessionCoordinator::create(std::move(dependencies));
        // Followed before the session is handed to the runtime, so the eligibility listener is in
        // place before the first negotiation.
        if (client) client->followPeerSession(session);
        return std::make_shared<CallPeerSessionResourceLifecycleAdapter>(std::move(session));
    };
    // The environment, clock, token store and secure store are replaced by plain values. The auth
    // state is overridden by a function instead, so that invalidating the provider makes it read
    // _authState anew.
    _process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWithValue(platform::clockProvider, &async::systemClock()),
        state::overrideWithValue(config::apiTokenStoreProvider,
                                 std::shared_ptr<auth::TokenStore>(
                                     std::make_shared<auth::InMemoryTokenStore>(accessToken, std::nullopt))),
        state::overrideWithValue(auth::sessionSecureStoreProvider,
                                 std::shared_ptr<platform::SecureStore>(std::make_shared<platform::FakeSecureStore>())),
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return _authState; }),
        state::overrideWithValue(auth::authGateServicesProvider, services),
        state::overrideWith(auth::sessionScopeProvider,
                            [peerSessions](state::Ref& ref) {
                                // The scope adds the peer session builder to the session container
                                // it opens. The dispose callback holds a share of the scope, so it
                                // stays alive until it has been closed.
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(callPeerSessionBuilderProvider, peerSessions)});
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
    // Reading the provider creates the scope. There is no session in it yet; follow() below is
    // what opens one.
    _scope = _process->read(auth::sessionScopeProvider);

    // Taken before the co_await, because the client may be stopped or destroyed while the
    // coroutine is suspended. The check after it must test the pointer first, as _stopped is
    // itself a member of the client.
    const QPointer<SessionClient> self(this);
    const auth::StoredAuthenticatedSession stored =
        co_await _process->read(auth::sessionStoreProvider)->createAuthenticatedSession(_options.userId);
    if (!self || _stopped) co_return;
    // The new auth state has to be in place before the provider is invalidated, or it would read
    // the signed-out state again. The scope then follows the same user and generation, so both
    // describe one session.
    _authState = auth::AuthState::signedIn(_options.userId, stored.generation);
    _process->invalidate(auth::sessionAuthStateProvider);
    _scope->follow(auth::AuthenticatedSessionIdentity{_options.userId, stored.generation});
    state::ProviderContainer* session = _scope->container();
    if (!session) throw std::runtime_error("the session scope did not open");

    // The subscription is kept in a member because stop() ends the reports by closing it. The
    // controller pointer below is only borrowed; the session container owns the object.
    _controllerSubscription = session->listen(
        directCallControllerProvider,
        [this](const std::optional<DirectCallState>&, const DirectCallState& next) { followCall(next); });
    _controller = &session->read(directCallControllerProvider.controller);
    _mediaControlsSubscription = session->listen(
        callMediaControlsProvider,
        [this](const std::optional<CallMediaControlState>&, const CallMediaControlState& next) { followMediaControls(next); });
    _mediaControls = &session->read(callMediaControlsProvider.controller);
    _establishmentSubscription = session->listen(
        callMediaEstablishmentProvider,
        [this](const std::optional<CallMediaEstablishmentState>&, const CallMediaEstablishmentState& next) {
            followEstablishment(next);
        });
    // The callback does nothing on purpose: history is printed when a command asks for it, not
    // whenever it changes.
    _historySubscription = session->listen(
        callHistoryControllerProvider, [](const std::optional<CallHistoryState>&, const CallHistoryState&) {});
    _history = &session->read(callHistoryControllerProvider.controller);
    // The services start after the call and media subscriptions exist, so changes they cause while
    // starting are already reported.
    _services = _process->read(auth::authGateServicesProvider).startAll(*session);
    _screenRuntimeSubscription = session->listen(
        callScreenRuntimeProvider,
        [this](const std::optional<std::shared_ptr<CallScreenRuntimeController>>&,
               const std::shared_ptr<CallScreenRuntimeController>& next) { followScreenRuntime(next); });
    // The subscription reports later changes, so the present runtime is applied by hand. If the
    // callback has already delivered the same one, followScreenRuntime() ignores the repeat.
    followScreenRuntime(session->read(callScreenRuntimeProvider));
}

// Takes the client down from the observers to the transport. The flag is set first, which makes
// later calls return at once and lets a start() still waiting for its session give up.
void SessionClient::stop() {
    if (_stopped) return;
    _stopped = true;
    // Closing the subscriptions first keeps the state changes of the teardown from being printed
    // or answered.
    _controllerSubscription.close();
    _mediaControlsSubscription.close();
    _establishmentSubscription.close();
    _historySubscription.close();
    _screenRuntimeSubscription.close();
    QObject::disconnect(_screenConnection);
    QObject::disconnect(_screenFramesConnection);
    // The model was given a raw pointer to the panel, so it has to go before the panel does.
    _screenPanelModel.reset();
    _screenPanel.reset();
    _screenRuntime.reset();
    // The member is emptied before the callback runs, so the listener cannot be removed twice.
    if (const auto removeEligibilityListener = std::exchange(_removeEligibilityListener, nullptr)) {
        removeEligibilityListener();
    }
    // The services were started on the session container, so they end before the scope closes it.
    // The scope in turn closes before the process container that provided it.
    _services.clear();
    if (_scope) _scope->close();
    _process.reset();
    // The frame callbacks hold raw pointers to the watches; they are disconnected before the map
    // frees them.
    for (auto& [id, watch] : _textures) QObject::disconnect(watch->connection);
    _textures.clear();
    // From here the library no longer reaches the messenger, which is destroyed a few lines below.
    quorvel::WebRTC::bindMessenger(nullptr);
    _engine.reset();
    // Replies the link still had queued come back empty on a later turn.
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    // Released only after the queued replies have been delivered, and before the link whose app
    // side it wraps.
    _appSide.reset();
    _link.reset();
}

// Runs on every change of the call state and prints only what differs from the last report. Within
// one state the order is fixed: call, media, end, error. The automatic answer comes last, so its
// output follows the state it reacts to.
void SessionClient::followCall(const DirectCallState& state) {
    if (state.call) {
        const std::pair<QString, DirectCallStatus> now{state.call->callId, state.call->status};
        // Id and status are compared together, so a new call that starts in the same status as the
        // last one is still told.
        if (_reportedCall != now) {
            _reportedCall = now;
            say(QStringLiteral("call %1 %2 %3").arg(toWire(now.second), now.first, toWire(state.call->kind)));
        }
    } else {
        _reportedCall.reset();
    }
    if (state.media) {
        const QString line = mediaStateLine(*state.media);
        if (_reportedMedia != line) {
            _reportedMedia = line;
            say(line);
        }
    }
    // The state may go on carrying the finished call, so its id is remembered and its end is told
    // once.
    if (state.lastTerminalCall && _reportedEnd != state.lastTerminalCall->callId) {
        _reportedEnd = state.lastTerminalCall->callId;
        say(QStringLiteral("ended %1 %2").arg(state.lastTerminalCall->callId, toWire(state.lastTerminalCall->status)));
        // Nobody asks a device that answers by itself: it tells what it heard and saw so far.
        if (_options.answerAfterMs) reportStats();
    }
    const std::optional<QString> error =
        state.error ? std::optional(oneLine(state.error->message())) : std::nullopt;
    if (error && error != _reportedError) say(QStringLiteral("error %1").arg(*error));
    // Also stores the absence of an error. The same message in two states running is printed once,
    // but it is printed again if a state without an error came between.
    _reportedError = error;
    if (_options.answerAfterMs) answerLater(state);
}

// Schedules an accept for a ringing incoming call and, separately, for a media change asked of
// this user. Each is marked as answered when the timer is set, not when it fires, because further
// states arrive during the delay and would otherwise set more timers.
void SessionClient::answerLater(const DirectCallState& state) {
    const QPointer<SessionClient> self(this);
    const auto ringingHere = [](const DirectCallState& now, const QString& userId, const QString& callId) {
        return now.call && now.call->callId == callId && now.call->status == DirectCallStatus::ringing &&
               now.call->isCallee(userId);
    };
    if (state.call && _answeredCall != state.call->callId && ringingHere(state, _options.userId, state.call->callId)) {
        const QString callId = state.call->callId;
        _answeredCall = callId;
        // The call may have been cancelled or answered during the delay, so the condition is
        // tested again on the controller's current state. Going through handle() makes the accept
        // print done or failed like a typed one.
        QTimer::singleShot(*_options.answerAfterMs, this, [self, callId, ringingHere] {
            if (!self || !self->_controller || !ringingHere(self->_controller->state(), self->_options.userId, callId)) return;
            self->handle(QStringLiteral("accept"));
        });
    }
    // A change is known by its call id and revision. A second request in the same call has another
    // revision, so it is answered in its turn.
    const auto askedHere = [](const DirectCallState& now, const QString& userId, const std::pair<QString, int64_t>& change) {
        const std::optional<DirectCallMediaTransition> transition =
            now.media ? now.media->transition : std::nullopt;
        return transition && now.media->callId == change.first && transition->revision == change.second &&
               transition->status == DirectCallMediaTransitionStatus::pending && transition->targetUserId == userId;
    };
    if (state.media && state.media->transition) {
        const std::pair<QString, int64_t> change{state.media->callId, state.media->transition->revision};
        if (_answeredMediaChange != change && askedHere(state, _options.userId, change)) {
            _answeredMediaChange = change;
            QTimer::singleShot(*_options.answerAfterMs, this, [self, change, askedHere] {
                // Without media controls handle() would reject the word as an unknown command, so
                // their presence is tested here too.
                if (!self || !self->_controller || !self->_mediaControls ||
                    !askedHere(self->_controller->state(), self->_options.userId, change)) {
                    return;
                }
                self->handle(QStringLiteral("media-accept"));
            });
        }
    }
}

// The finished line is compared, not the state, so a change in a field that is not printed causes
// no output.
void SessionClient::followMediaControls(const CallMediaControlState& state) {
    const QString line = mediaControlsLine(state);
    if (_reportedMediaControls == line) return;
    _reportedMediaControls = line;
    say(line);
}

void SessionClient::followEstablishment(const CallMediaEstablishmentState& state) {
    const QString line = establishmentLine(state);
    if (_reportedEstablishment == line) return;
    _reportedEstablishment = line;
    say(line);
}

void SessionClient::followScreenRuntime(std::shared_ptr<CallScreenRuntimeController> runtime) {
    // The runtime is kept as a weak pointer, and an unchanged one returns here before any
    // connection is made again.
    if (runtime == _screenRuntime.lock()) return;
    QObject::disconnect(_screenConnection);
    QObject::disconnect(_screenFramesConnection);
    _screenRuntime = runtime;
    // Two sources are followed because the line mixes both: the share's state comes from the
    // runtime, while a change of the frame is signalled by the frame controller.
    if (runtime) {
        _screenConnection = QObject::connect(runtime.get(), &CallScreenRuntimeController::changed, this,
                                             [this] { followScreen(); });
        _screenFramesConnection = QObject::connect(&runtime->frameController(), &CallScreenFrameController::changed,
                                                   this, [this] { followScreen(); });
    }
    followScreen();
}

// Gives one line for the whole screen share. With call c1, peer generation 1, no state, no media
// session, no failure, no frame and nothing allowed, it reads "screen c1 1 none none 0 none none
// hidden can=none"; if a request is allowed, the end becomes "can=request".
QString SessionClient::screenLine() const {
    const std::shared_ptr<CallScreenRuntimeController> runtime = _screenRuntime.lock();
    const CallScreenSharingController* sharing = runtime ? runtime->presentedController() : nullptr;
    if (!sharing) return QStringLiteral("screen none");
    const CallScreenConsentController& consent = sharing->consent();
    const std::optional<CallScreenState>& state = consent.state();
    // An expired invite is told as "expired" instead of the status the state still holds.
    const QString status = !state                  ? QStringLiteral("none")
                           : consent.inviteExpired() ? QStringLiteral("expired")
                                                     : toWire(state->status);
    const QString role = state && state->isSharer()   ? QStringLiteral("sharer")
                         : state && state->isTarget() ? QStringLiteral("target")
                                                      : QStringLiteral("none");
    const std::shared_ptr<CallScreenMediaSession>& session = sharing->mediaSession();
    QStringList operations;
    if (sharing->canRequest()) operations << QStringLiteral("request");
    if (sharing->canRespond()) operations << QStringLiteral("respond");
    if (consent.canStop()) operations << QStringLiteral("stop");
    return QStringLiteral("screen %1 %2 %3 %4 %5 %6 %7 %8 can=%9")
        .arg(consent.context().callId())
        .arg(consent.context().peerGeneration())
        .arg(status, role)
        .arg(state ? state->screenRevision : 0)
        .arg(session ? phaseName(session->phase()) : QStringLiteral("none"), wireOrNone(sharing->failureCode()),
             runtime->frameVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
             operations.isEmpty() ? QStringLiteral("none") : operations.join(QLatin1Char(',')));
}

void SessionClient::followScreen() {
    const std::shared_ptr<CallScreenRuntimeController> runtime = _screenRuntime.lock();
    // The frame controller takes its stream before any renderer is bound to it.
    if (runtime && runtime->frameController().boundStream()) {
        // Collects the ids of the shared screen's tracks. watchTexture() looks them up when a
        // renderer is bound, and this is how it tells a screen from a camera.
        for (const auto& track : runtime->frameController().boundStream()->videoTracks()) {
            if (track) _screenTracks.insert(track->id());
        }
    }
    const QString line = screenLine();
    if (_reportedScreen != line) {
        _reportedScreen = line;
        say(line);
    }
    followScreenNotice(runtime);
    if (_options.answerAfterMs) answerScreenLater();
}

// Shows the notice a user would read in the details panel, by driving the panel's model without
// any window.
void SessionClient::followScreenNotice(const std::shared_ptr<CallScreenRuntimeController>& runtime) {
    const CallScreenSharingController* sharing = runtime ? runtime->presentedController() : nullptr;
    if (!sharing) return;
    const QString callId = sharing->consent().context().callId();
    // A panel belongs to one call and one runtime, so a change of either needs a new one.
    if (!_screenPanel || _screenPanel->callId() != callId || _screenPanel->runtime() != runtime) {
        // The old model goes before the old panel is replaced, as it still points at that panel.
        _screenPanelModel.reset();
        _screenPanel = std::make_unique<CallScreenRuntimePanel>(runtime, callId);
        _screenPanelModel = std::make_unique<CallScreenPanelModel>();
        _screenPanelModel->setSlot(CallScreenPanelSlot::Details);
        _screenPanelModel->setRuntime(_screenPanel.get());
    }
    const QString notice = _screenPanelModel->notice();
    const QString line = QStringLiteral("screen-notice %1 %2").arg(callId, notice.isEmpty() ? QStringLiteral("none") : oneLine(notice));
    if (_reportedScreenNotice == line) return;
    _reportedScreenNotice = line;
    say(line);
}

// Does two jobs on each change: it reports the statistics when a share this device accepted is
// over, and it schedules an accept for a new request aimed at it.
void SessionClient::answerScreenLater() {
    const std::shared_ptr<CallScreenRuntimeController> runtime = _screenRuntime.lock();
    const CallScreenSharingController* sharing = runtime ? runtime->presentedController() : nullptr;
    const std::optional<CallScreenState> state = sharing ? sharing->consent().state() : std::nullopt;
    const std::optional<QString> shareId = state && state->share ? std::optional(state->share->shareId) : std::nullopt;
    // A share it watched has ended: what it drew is told once.
    if (_acceptedShare && (!state || state->status != CallScreenShareStatus::accepted || shareId != _acceptedShare)) {
        // Cleared at once, so later changes do not report the same share again. If share s1 was
        // accepted and then stops, the first change that shows it prints the statistics and the
        // next one finds nothing remembered.
        _acceptedShare.reset();
        reportStats();
    }
    // Only the target remembers the share, so the sharing side does not print statistics from here
    // when it ends.
    if (state && state->status == CallScreenShareStatus::accepted && state->isTarget()) _acceptedShare = shareId;
    if (!state || state->status != CallScreenShareStatus::pending || !state->isTarget() || shareId == _answeredShare) return;
    _answeredShare = shareId;
    const QPointer<SessionClient> self(this);
    // Tests at the end of the delay that the very same share is still pending and may still be
    // answered; a withdrawn or replaced request gets no accept.
    const auto stillAsked = [](const QPointer<SessionClient>& client, const QString& id) {
        const std::shared_ptr<CallScreenRuntimeController> now = client ? client->_screenRuntime.lock() : nullptr;
        const CallScreenSharingController* shown = now ? now->presentedController() : nullptr;
        const std::optional<CallScreenState>& held = shown ? shown->consent().state() : std::nullopt;
        return held && held->share && held->share->shareId == id && held->status == CallScreenShareStatus::pending &&
               shown->canRespond();
    };
    QTimer::singleShot(*_options.answerAfterMs, this, [self, id = *shareId, stillAsked] {
        if (stillAsked(self, id)) self->handle(QStringLiteral("screen-accept"));
    });
}

// Checks the form of the command first, then the runtime, then the shown share. A malformed
// command is therefore told as unknown even when there is no runtime. The form with arguments is
// "screen-share ID", optionally followed by "audio".
void SessionClient::runScreenCommand(const QString& command, const QStringList& arguments) {
    const std::shared_ptr<CallScreenRuntimeController> runtime = _screenRuntime.lock();
    const bool decision = arguments.isEmpty() &&
                          (command == QStringLiteral("screen-accept") || command == QStringLiteral("screen-decline") ||
                           command == QStringLiteral("screen-stop") || command == QStringLiteral("screen-refresh"));
    const bool share = command == QStringLiteral("screen-share") &&
                       (arguments.size() == 1 || (arguments.size() == 2 && arguments[1] == QStringLiteral("audio")));
    if (!decision && !share && !(command == QStringLiteral("screen-sources") && arguments.isEmpty())) {
        say(QStringLiteral("failed %1: unknown command").arg(oneLine((QStringList{command} + arguments).join(QLatin1Char(' ')))));
        return;
    }
    if (!runtime) {
        say(QStringLiteral("failed %1: no screen runtime").arg(command));
        return;
    }
    // Sharing and listing need only the runtime, so they are handled before a presented share is
    // required. Accept, decline, stop and refresh act on an existing one.
    if (share) {
        shareScreen(arguments[0], arguments.size() == 2);
        return;
    }
    if (!decision) {
        listScreenSources();
        return;
    }
    CallScreenSharingController* sharing = runtime->presentedController();
    if (!sharing) {
        say(QStringLiteral("failed %1: no screen share is shown").arg(command));
        return;
    }
    if (command == QStringLiteral("screen-accept")) {
        runOperation(command, sharing->accept());
    } else if (command == QStringLiteral("screen-decline")) {
        runOperation(command, sharing->decline());
    } else if (command == QStringLiteral("screen-stop")) {
        runOperation(command, sharing->stop());
    } else {
        runOperation(command, sharing->consent().refresh());
    }
}

// The sources as the source dialog lists them.
void SessionClient::listScreenSources() {
    // The runtime is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures live in the lambda object, which is gone once this function returns. The
    // shared pointer also keeps the runtime alive across the wait.
    auto list = [](std::shared_ptr<CallScreenRuntimeController> runtime) -> QCoro::Task<void> {
        const std::vector<CallScreenCaptureSelection> sources = co_await runtime->catalog().sources();
        for (const CallScreenCaptureSelection& source : sources) {
            say(QStringLiteral("screen-source %1 %2 %3").arg(source.id, toWire(source.kind), oneLine(source.label)));
        }
    };
    runOperation(QStringLiteral("screen-sources"), async::toFuture(list(_screenRuntime.lock())));
}

// The source as the dialog would hand it back once picked, then the runtime's request.
void SessionClient::shareScreen(const QString& sourceId, bool includeSystemAudio) {
    // All inputs are parameters here for the same reason as in listScreenSources().
    auto share = [](std::shared_ptr<CallScreenRuntimeController> runtime, QString id, bool audio) -> QCoro::Task<void> {
        const std::vector<CallScreenCaptureSelection> sources = co_await runtime->catalog().sources();
        const auto found = std::find_if(sources.begin(), sources.end(),
                                        [&id](const CallScreenCaptureSelection& source) { return source.id == id; });
        // An unknown id is told as "failed screen-share: no such screen source", through the
        // future that runOperation() watches.
        if (found == sources.end()) throw std::runtime_error("no such screen source");
        // The iterator stays valid across this wait because the list it points into lives in the
        // coroutine frame.
        co_await runtime->request(found->withSystemAudio(audio));
    };
    runOperation(QStringLiteral("screen-share"), async::toFuture(share(_screenRuntime.lock(), sourceId, includeSystemAudio)));
}

void SessionClient::followPeerSession(const std::shared_ptr<CallPeerSessionCoordinator>& session) {
    // The listener of the previous session is removed first, so at most one session reports
    // eligibility at a time.
    if (const auto removeEligibilityListener = std::exchange(_removeEligibilityListener, nullptr)) {
        removeEligibilityListener();
    }
    _peerSession = session;
    const QPointer<SessionClient> self(this);
    _removeEligibilityListener = session->listenPhysicalApplyEligibility(
        [self](const CallMediaNegotiationPhysicalApplyEligibilityPtr& eligibility) {
            if (self) self->reportEligibility(eligibilityLine(eligibility));
        });
}

// The lifecycle tells every change; a new peer session starts from none again, which is no news.
void SessionClient::reportEligibility(const QString& line) {
    // Before the first report the line counts as "eligibility none", so an opening none is silent.
    // Once a real eligibility has been told, a return to none differs from it and is printed.
    if (_reportedEligibility.value_or(QStringLiteral("eligibility none")) == line) return;
    _reportedEligibility = line;
    say(line);
}

QString SessionClient::negotiationLine() const {
    const std::shared_ptr<CallPeerSessionCoordinator> session = _peerSession.lock();
    const std::shared_ptr<CallPeerSessionNegotiationLifecycle> lifecycle = session ? session->negotiationLifecycle() : nullptr;
    // A session that is gone and one without a negotiation lifecycle give the same answer.
    if (!lifecycle) return QStringLiteral("negotiation none");
    return QStringLiteral("negotiation %1").arg(oneLine(lifecycle->ordinaryNegotiationDiagnostic()));
}

// Reports the outcome whenever the future settles, which may be long after the command and out of
// order with others; the command's name in the line tells which one it was. The callbacks hold a
// guarded pointer, so nothing is printed for a client that is gone.
void SessionClient::runOperation(const QString& command, async::Future<void> operation) {
    const QPointer<SessionClient> self(this);
    operation.then(
        [self, command] {
            if (self) say(QStringLiteral("done %1").arg(command));
        },
        [self, command](std::exception_ptr error) {
            if (self) say(QStringLiteral("failed %1: %2").arg(command, failureText(error)));
        });
    // The future is kept in the client, so it does not go out of scope while the operation is
    // still running.
    _operations.push_back(std::move(operation));
}

void SessionClient::runHistoryOperation(async::Future<void> operation) {
    const QPointer<SessionClient> self(this);
    // The controller fails no caller: what went wrong is in the list it prints.
    operation.then(
        [self] {
            if (self) self->reportHistory();
        },
        [self](std::exception_ptr error) {
            if (self) say(QStringLiteral("failed history: %1").arg(failureText(error)));
        });
    _operations.push_back(std::move(operation));
}

// Prints the entries, then the errors, then one summary. The summary comes last in every case, so
// a reader can take it as the end of the list.
void SessionClient::reportHistory() {
    if (!_history) {
        say(QStringLiteral("history none entries=0 next=no"));
        return;
    }
    const CallHistoryState& state = _history->state();
    for (const CallHistoryItem& item : state.items) {
        say(QStringLiteral("history-entry %1 %2 %3 %4 %5")
                .arg(item.callId, item.peerUserId, toWire(item.direction), toWire(item.kind), toWire(item.status)));
    }
    // The test is needed as well as useful, because failureText() must not be given a null
    // pointer.
    if (state.refreshError) say(QStringLiteral("history-error refresh: %1").arg(failureText(state.refreshError)));
    if (state.loadMoreError) say(QStringLiteral("history-error load-more: %1").arg(failureText(state.loadMoreError)));
    say(QStringLiteral("history %1 entries=%2 next=%3")
            .arg(toWire(state.phase))
            .arg(state.items.size())
            .arg(state.nextCursor ? QStringLiteral("yes") : QStringLiteral("no")));
}

// The number of lines varies, so both paths finish with "readout end" to tell the reader when to
// stop.
void SessionClient::reportReadout() const {
    const std::shared_ptr<CallPeerSessionCoordinator> session = _peerSession.lock();
    if (!session) {
        say(QStringLiteral("readout none"));
    } else {
        for (const QString& line : session->developerReadout().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            say(QStringLiteral("readout %1").arg(oneLine(line)));
        }
    }
    say(QStringLiteral("readout end"));
}

// Carries out one command line. Quit, stats and the two media helper commands work before sign-in
// is complete; the rest need the call controller. A blank line is ignored without an answer.
void SessionClient::handle(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    const QString& command = words.first();
    if (command == QStringLiteral("quit")) {
        // Only asks for the end. runSessionClient() leaves its event loop on this signal and calls
        // stop() afterwards.
        Q_EMIT quitRequested();
        return;
    }
    if (command == QStringLiteral("stats")) {
        reportStats();
        return;
    }
    if (command == QStringLiteral("kill-media") || command == QStringLiteral("hang-media")) {
        // SIGKILL ends the helper process, while SIGSTOP leaves it in place but frozen, so the two
        // cases show a helper that vanished and one that went silent.
        breakMediaHelper(command == QStringLiteral("kill-media") ? SIGKILL : SIGSTOP, command);
        return;
    }
    if (!_controller) {
        say(QStringLiteral("failed %1: not signed in").arg(command));
        return;
    }
    // Catches what a controller throws while being called. A failure that comes later travels in
    // the future and is reported by runOperation().
    try {
        // The number of words is part of each condition, so a known command with too few or too
        // many words falls through to the unknown command answer. So does a media or history
        // command whose controller is absent.
        if (command == QStringLiteral("call") && words.size() == 3 &&
            (words[2] == QStringLiteral("video") || words[2] == QStringLiteral("voice"))) {
            runOperation(command, words[2] == QStringLiteral("video") ? _controller->startVideoCall(words[1])
                                                                     : _controller->startVoiceCall(words[1]));
        } else if (command == QStringLiteral("accept") && words.size() == 1) {
            runOperation(command, _controller->accept());
        } else if (command == QStringLiteral("decline") && words.size() == 1) {
            runOperation(command, _controller->decline());
        } else if (command == QStringLiteral("cancel") && words.size() == 1) {
            runOperation(command, _controller->cancel());
        } else if (command == QStringLiteral("end") && words.size() == 1) {
            runOperation(command, _controller->end());
        } else if (command == QStringLiteral("media") && words.size() == 2 && _mediaControls &&
                   (words[1] == QStringLiteral("video") || words[1] == QStringLiteral("voice"))) {
            // The command says "voice" where the media mode is called audio.
            runOperation(command, _mediaControls->request(words[1] == QStringLiteral("video") ? DirectCallMediaMode::video
                                                                                            : DirectCallMediaMode::audio));
        } else if (command == QStringLiteral("media-accept") && words.size() == 1 && _mediaControls) {
            runOperation(command, _mediaControls->accept());
        } else if (command == QStringLiteral("media-decline") && words.size() == 1 && _mediaControls) {
            runOperation(command, _mediaControls->decline());
        } else if (command == QStringLiteral("negotiation") && words.size() == 1) {
            say(negotiationLine());
        } else if (command == QStringLiteral("readout") && words.size() == 1) {
            reportReadout();
        } else if (command == QStringLiteral("history") && words.size() == 1 && _history) {
            runHistoryOperation(_history->refresh());
        } else if (command == QStringLiteral("history-next") && words.size() == 1 && _history) {
            runHistoryOperation(_history->loadMore());
        } else if (command.startsWith(QStringLiteral("screen-"))) {
            runScreenCommand(command, words.mid(1));
        } else {
            say(QStringLiteral("failed %1: unknown command").arg(oneLine(line)));
        }
    } catch (...) {
        say(QStringLiteral("failed %1: %2").arg(command, failureText(std::current_exception())));
    }
}

// A renderer bound to a track draws into its texture from then on; its first frame is told at
// once (with the monotonic time) so a benchmark can measure the set-up without polling. One that
// draws the shared screen tells its first frame as the screen's, whichever side it is on.
void SessionClient::watchTexture(int64_t textureId, std::optional<bool> remote, const QString& trackId) {
    // Depends on followScreen() having collected the track id before the renderer is bound. A
    // binding without a track id never counts as a screen.
    const bool screen = !trackId.isEmpty() && _screenTracks.contains(trackId);
    auto found = _textures.find(textureId);
    if (found != _textures.end()) {
        if (!remote) {
            // A cleared renderer keeps its entry and its count; only the mark in the statistics
            // changes.
            found->second->shown = false;
            return;
        }
        // A renderer bound to another track draws a new source: its first frame is news again.
        found->second->remote = *remote;
        // The frame count is not reset, so it runs on across all sources the texture has shown.
        found->second->screen = screen;
        found->second->shown = true;
        found->second->firstReported = false;
        return;
    }
    // A renderer cleared before it was ever bound shows nothing to watch.
    if (!remote) return;
    // Without frames in the registry under this id there is nothing to connect to, so the texture
    // is left out of the statistics too.
    const std::shared_ptr<platform::VideoTextureFrames> frames = platform::VideoTextureRegistry::instance().frames(textureId);
    if (!frames) return;
    auto watch = std::make_unique<TextureWatch>();
    watch->frames = frames;
    watch->remote = *remote;
    watch->screen = screen;
    // The frame callback uses this raw pointer. The map owns the watch through a unique_ptr, so
    // its address stays the same when the map changes, and stop() disconnects the callback before
    // freeing it.
    TextureWatch* raw = watch.get();
    const QPointer<SessionClient> self(this);
    watch->connection = QObject::connect(frames.get(), &platform::VideoTextureFrames::frameAvailable, this, [self, raw, textureId] {
        // A signal without a picture is neither counted nor taken as the first frame.
        if (raw->frames->latestFrame().isNull()) return;
        // Frames of every kind are counted, but a first frame is announced only for remote video
        // and for a shared screen; this device's own camera is not news.
        ++raw->count;
        if ((raw->remote || raw->screen) && !raw->firstReported) {
            raw->firstReported = true;
            say(QStringLiteral("%1 %2 at=%3")
                    .arg(raw->screen ? QStringLiteral("first-screen-frame") : QStringLiteral("first-remote-frame"))
                    .arg(textureId)
                    .arg(monotonicNanoseconds()));
            // A device nobody asks tells what its shared screen drew once it had a moment to draw.
            if (raw->screen && self && self->_options.answerAfterMs) {
                // The statistics wait 3000 ms after the first screen frame, so that they show a
                // count of frames and not just the first one.
                QTimer::singleShot(kScreenStatsDelayMs, self, [self] {
                    if (self) self->reportStats();
                });
            }
        }
    });
    _textures.emplace(textureId, std::move(watch));
}

// The helper answers later, and the textures are counted when its answer arrives, not when it was
// asked. Without a helper, or without an answer from it, the line is still printed with default
// counters, so a reader always has something to wait for while the client lives.
void SessionClient::reportStats() {
    if (!_engine) {
        say(statsLine({}));
        return;
    }
    const QPointer<SessionClient> self(this);
    _engine->requestCounters([self](std::optional<quorvel::HelperCounters> counters) {
        if (self) say(self->statsLine(counters.value_or(quorvel::HelperCounters{})));
    });
}

void SessionClient::breakMediaHelper(int signal, const QString& command) {
    const qint64 pid = _engine ? _engine->processId() : 0;
    // The pid must be positive before kill() is called: 0 would signal this process's own group
    // and a negative number a whole group or more.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), signal) != 0) {
        say(QStringLiteral("failed %1: no media helper runs").arg(command));
        return;
    }
    say(QStringLiteral("done %1").arg(command));
}

// Lists each texture as id, count and mark. Texture 7 with 120 frames gives "7:120" while drawing,
// "7:120-" once cleared and "7:120x" once the host let go of it, which wins over cleared. A screen
// is listed under screen whichever side it is on, and an empty list leaves nothing after its
// equals sign.
QString SessionClient::statsLine(const quorvel::HelperCounters& audio) {
    QStringList remote;
    QStringList local;
    QStringList screen;
    auto& registry = platform::VideoTextureRegistry::instance();
    for (const auto& [id, watch] : _textures) {
        // A texture the host has let go of no longer draws: it keeps its count, marked gone; one
        // whose renderer was cleared is marked idle.
        const QString mark = !registry.frames(id) ? QStringLiteral("x") : !watch->shown ? QStringLiteral("-") : QString();
        (watch->screen ? screen : watch->remote ? remote : local) << QStringLiteral("%1:%2%3").arg(id).arg(watch->count).arg(mark);
    }
    return QStringLiteral("stats audible=%1 played=%2 captured=%3 connections=%4 remote=%5 local=%6 screen=%7")
        .arg(audio.audiblePlayedFrames)
        .arg(audio.playedFrames)
        .arg(audio.capturedFrames)
        .arg(audio.openPeerConnections)
        .arg(remote.join(QLatin1Char(',')), local.join(QLatin1Char(',')), screen.join(QLatin1Char(',')));
}

auth::GateServiceStarter sessionClientCallRuntimeStarter() { return calls::startCallPeerSessionRuntime; }

// Returns 2 for bad arguments, 1 when the start failed and 0 otherwise. The lambdas below refer to
// its local variables, which is fine because the event loop that runs them ends before the
// function does.
int runSessionClient(QCoreApplication& application) {
    const std::optional<SessionClientOptions> options = readSessionClientOptions(application.arguments());
    if (!options) {
        std::fputs("usage: trivalo_session_client --server http://127.0.0.1:PORT --email E --user-id ID [--no-camera] "
                   "[--system-desktop] [--answer-after-ms N]\n",
                   stderr);
        return 2;
    }
    SessionClient client(*options);
    int exitCode = 0;
    QObject::connect(&client, &SessionClient::quitRequested, &application, [&application] { application.quit(); });

    // Lines of stdin as they come; its end (the test went away) ends the client too.
    QByteArray pending;
    // Bytes gather in the buffer above until a newline completes a command, because a read can end
    // in the middle of a line.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        // Takes at most 4096 bytes per turn; if more are waiting, the notifier fires again.
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            // At the end of input the descriptor stays readable, so the notifier would go on
            // firing until the event loop ends.
            input.setEnabled(false);
            application.quit();
            return;
        }
        pending.append(buffer, read);
        // One read may hold several commands or part of one. After "sta" and then "ts\nquit\n",
        // the loop handles "stats" and "quit" in order. Decoding waits for the whole line, so a
        // UTF-8 character split between two reads comes out intact.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            client.handle(line);
        }
    });
    // Off until the client is ready. The sign-in runs nested event loops, which would otherwise
    // deliver commands before there is a controller; until then the input waits in the pipe.
    input.setEnabled(false);

    // Puts the start inside the running event loop. A quit() called before exec() would have no
    // effect, so an early failure could not end the process.
    QTimer::singleShot(0, &application, [&] {
        // The coroutine outlives this lambda expression, so it gets everything as parameters and
        // captures nothing. Nobody awaits its task, so it has to catch every failure itself.
        [](SessionClient* started, QSocketNotifier* commands, int* code, QCoreApplication* app, QString userId) -> QCoro::Task<void> {
            try {
                co_await started->start();
                say(QStringLiteral("ready %1 runtime=%2").arg(userId, sessionClientCallRuntimeStarter() ? QStringLiteral("yes") : QStringLiteral("no")));
                // Enabled only after the ready line is out, so the answers to commands come after
                // it.
                commands->setEnabled(true);
            } catch (...) {
                say(QStringLiteral("failed start: %1").arg(failureText(std::current_exception())));
                *code = 1;
                // Ends the event loop; the exit code set just before is what the process returns,
                // as the result of exec() is not used.
                app->quit();
            }
        }(&client, &input, &exitCode, &application, options->userId);
    });
    application.exec();
    client.stop();
    return exitCode;
}

}  // namespace trivalo::calls::testing
