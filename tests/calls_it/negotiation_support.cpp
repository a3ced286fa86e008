/*
 * Builds both ends of a real call in one process, drives them through engine, media, negotiation
 * and teardown, and checks the signals the backend logged or relayed. The fixture signs in two
 * users and gives each a side over its own device. A test then claims the endpoints, opens the
 * engine, optionally adds video, and starts negotiation on each side. Asynchronous steps are
 * waited for one at a time with a time bound, while long-running results are watched by callbacks
 * that write into shared slots. Closing gathers failures as text, and the log checkers likewise
 * return text, where an empty string means nothing was found wrong.
 */
#include "negotiation_support.h"

#include "features/calls/data/quorvel_call_peer_connection_factory.h"

#include <QRandomGenerator>

#include <exception>
#include <stdexcept>

namespace trivalo::calls::testing {

namespace {

// The factory's connection maker, keeping the engine connection so the test can read its statistics.
QCoro::Task<quorvel::RTCPeerConnectionPtr> createRecorded(quorvel::EncodableMap configuration,
                                                          std::shared_ptr<quorvel::RTCPeerConnectionPtr> into) {
    *into = co_await quorvel::createPeerConnection(std::move(configuration));
    // A copy: a non-const lvalue given to co_return is moved from.
    co_return quorvel::RTCPeerConnectionPtr(*into);
}

// Turns a stored exception into text by throwing it again and letting the first matching handler
// pick the message. The pointer must not be null, since rethrowing a null one is undefined;
// callers here pass a caught or delivered error. The last handler keeps a foreign exception type
// from escaping.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& failure) {
        return failure.message().toStdString();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// Runs one closing step and keeps its failure, so that every later step still runs.
template <typename Step>
void closeStep(std::vector<std::string>& failures, const char* what, Step step) {
    try {
        step();
    } catch (...) {
        // The step's name goes in front, so a timed-out release reads like "releasing the lease: "
        // followed by the exception's own message.
        failures.push_back(std::string(what) + ": " + describe(std::current_exception()));
    }
}

}  // namespace

// Members are initialised in the order the header declares them, not the order written here. The
// lease needs endpoints, readiness needs both lease and signaling, and outbound needs signaling,
// so moving a declaration can hand an empty pointer to a later one.
NegotiationSide::NegotiationSide(CallDevice& device, QString name)
    : device(device),
      name(std::move(name)),
      endpoints(std::make_shared<CallEndpointRealtimeClient>(
          std::make_shared<RemoteCallEndpointRealtimeTransport>(device.realtime))),
      lease(std::make_shared<CallEndpointLeaseController>(endpoints, &async::systemClock())),
      signaling(std::make_shared<CallSignalingRealtimeClient>(
          std::make_shared<RemoteCallSignalingRealtimeTransport>(device.realtime))),
      readiness(std::make_shared<CallSignalingSubscriberReadinessCoordinator>(lease, signaling)),
      outbound(signaling) {}

// A fallback for a side that was never closed explicitly. The failures close() returns are dropped
// here, so a caller that wants them reported has to call close() first, as the fixture's
// TearDown() does.
NegotiationSide::~NegotiationSide() {
    if (!closed) close();
}

// All three conditions are needed: a claimed lease may belong to another call, and a claim for the
// right call may not have its readiness snapshot yet.
bool NegotiationSide::holds(const QString& callId) const {
    const CallEndpointLeaseState& state = lease->state();
    return state.phase == CallEndpointLeasePhase::claimed && state.callId == callId && lease->currentSnapshot().ready;
}

void NegotiationSide::openEngine(const trivalo::testing::TurnServerFixture& turn, DirectCallKind kind) {
    // The lambda copies the shared pointer to the slot instead of capturing this, so a connection
    // being made can still write its result if the side is gone. The slot stays empty until the
    // factory is used.
    auto factory = std::make_shared<QuorvelCallPeerConnectionFactory>(
        [native = native](quorvel::EncodableMap configuration) { return createRecorded(std::move(configuration), native); });
    engine = std::make_shared<CallPeerConnectionEngine>(
        factory, CallRelayPeerConnectionConfiguration(turn.mintCallCredentials(name), kind));
    // Both listeners are attached before create(), so nothing the engine reports while being
    // created is missed. Events that are not candidates fail the cast and are ignored.
    subscriptions.push_back(engine->localIceEvents().listen([this](const CallLocalIceEventPtr& event) {
        if (const auto* candidate = dynamic_cast<const CallLocalIceCandidateEvent*>(event.get())) {
            localCandidates << candidate->candidate().candidate();
        }
    }));
    subscriptions.push_back(engine->connectionStates().listen(
        [this](const CallPeerConnectionTransportState& state) { transportState = state; }));
    waitForFuture(engine->create());
    if (engine->state() != CallPeerConnectionEngineState::ready) throw std::runtime_error("the engine is not ready");
    // stats() dereferences this slot, so an empty one is caught here instead of at the first
    // statistics read.
    if (!*native) throw std::runtime_error("the factory did not use the recording connection maker");

    capture = std::make_shared<CallLocalAudioCapture>(std::make_shared<QuorvelCallLocalAudioCaptureAdapter>());
    audio = std::make_shared<CallPeerAudioCoordinator>(capture, engine);
    audioLife = audio->start();
    // This future covers the coordinator's whole run, so it is not waited for; the empty handler
    // consumes its failure. Set-up waits only for the microphone to be attached.
    audioLife->then({}, [](std::exception_ptr) {});
    waitForFuture(audio->localAudioAttached());
}

void NegotiationSide::attachCamera() {
    // Only video is asked for, because the microphone already comes from the audio coordinator.
    // The stream is kept in a member so that close() can release it.
    cameraStream = trivalo::testing::waitForTask(
        quorvel::MediaDeviceNative::instance().getUserMedia(quorvel::EncodableMap{{"audio", false}, {"video", true}}),
        networkEventBound);
    if (!cameraStream || cameraStream->videoTracks().size() != 1) throw std::runtime_error("no camera track");
    camera = std::make_shared<QuorvelCallLocalVideoTrack>(cameraStream->videoTracks().front(), cameraStream);
    waitForFuture(engine->attachLocalVideo(camera));
}

// Needs openEngine() to have run, because the coordinator and the context reader both use the
// engine. It may run before negotiation starts: the reader then finds no generation and picks it
// up on a later read.
void NegotiationSide::openVideo(const DirectCallSession& call) {
    localVideo = CallLocalVideoResourceLifecycle::create(
        call.callId, call.revision,
        [] { return std::make_shared<CallLocalVideoCapture>(std::make_shared<QuorvelCallLocalVideoCaptureAdapter>()); },
        [] { return CallLocalVideoRenderer::create(QuorvelCallLocalVideoRendererAdapter::create()); });
    videoContext->engine = engine;
    remoteVideo = CallRemoteVideoResourceLifecycle::create(
        call.callId, call.revision,
        [context = videoContext]() -> std::optional<CallRemoteVideoResourceContext> {
            const auto engine = context->engine.lock();
            // No context is given until the engine is ready and has a handle token. A missing
            // negotiation is not a reason to refuse: the context is still returned, with an empty
            // generation.
            if (!engine || engine->state() != CallPeerConnectionEngineState::ready) return std::nullopt;
            auto token = engine->currentHandleToken();
            if (!token) return std::nullopt;
            std::optional<std::int64_t> generation;
            if (const auto negotiation = context->negotiation.lock()) generation = negotiation->peerGeneration();
            return CallRemoteVideoResourceContext{std::move(token), generation, engine->currentVideoMediaBinding(),
                                                  engine->currentRemoteVideoMedia()};
        },
        [] { return CallRemoteVideoRenderer::create(QuorvelCallRemoteVideoRendererAdapter::create()); },
        // No media change is ever applied in these calls: the initial video always owns the source.
        [] { return true; });
    // The resources are activated and bound to their presentations before the coordinator starts
    // using them.
    localVideo->activate();
    remoteVideo->activate();
    localPresentation = std::make_unique<CallLocalVideoPresentationController>();
    remotePresentation = std::make_unique<CallRemoteVideoPresentationController>();
    localPresentation->bind(call.callId, localVideo);
    remotePresentation->bind(call.callId, remoteVideo);

    video = std::make_shared<CallPeerVideoCoordinator>(engine, localVideo, remoteVideo);
    videoLife = video->start(false);
    videoLife->then({}, [](std::exception_ptr) {});
    waitForFuture(video->localVideoAttached());
    waitForFuture(video->remoteRendererReady());
}

QString NegotiationSide::remotePhase() const {
    return remotePresentation ? remotePresentation->state().phaseName() : QStringLiteral("(none)");
}

// Sets the negotiation in the shared video context, so a remote video opened earlier sees its peer
// generation from now on.
void NegotiationSide::startNegotiation(const DirectCallSession& call, CallPeerNegotiationRole role) {
    negotiation = std::make_shared<CallPeerNegotiationCoordinator>(engine, outbound, signaling, readiness);
    videoContext->negotiation = negotiation;
    negotiationLife = negotiation->start(call.callId, call.revision, role);
    // The callbacks hold the shared result slot and not this, so a negotiation that ends late
    // never writes into a destroyed side.
    negotiationLife->then([end = negotiationEnd] { *end = std::string("ended without a failure"); },
                          [end = negotiationEnd](std::exception_ptr error) { *end = describe(error); });
}

void NegotiationSide::startNegotiationLifecycle(const DirectCallSession& call, CallPeerNegotiationRole role) {
    // No call controller: the lifecycle then sees no accepted voice/video switch and renegotiates nothing.
    negotiationLifecycle = std::make_shared<CallPeerSessionOrdinaryMediaNegotiationLifecycle>(
        QPointer<DirectCallController>(), device.userId, engine, outbound, lease, signaling);
    // The coordinator is fetched after start() and stored in the same member the direct route
    // uses, so the video context and later reads work alike for both routes.
    negotiationLife = negotiationLifecycle->start(call.callId, call.revision, role);
    negotiation = negotiationLifecycle->negotiationCoordinator();
    videoContext->negotiation = negotiation;
    negotiationLife->then([end = negotiationEnd] { *end = std::string("ended without a failure"); },
                          [end = negotiationEnd](std::exception_ptr error) { *end = describe(error); });
}

// Empty while the negotiation is still running. A value does not by itself mean failure: a normal
// end also sets it, to "ended without a failure".
std::optional<std::string> NegotiationSide::negotiationFailure() const { return *negotiationEnd; }

std::vector<quorvel::StatsReport> NegotiationSide::stats() const {
    return trivalo::testing::waitForTask((*native)->getStats(), networkEventBound);
}

// Only the first call does the work; a later one returns an empty list, even if the first reported
// failures. The flag is set before any step, so a partly failed close is not repeated by the
// destructor.
std::vector<std::string> NegotiationSide::close() {
    std::vector<std::string> failures;
    if (closed) return failures;
    closed = true;
    // The order of a peer session's teardown: negotiation, video, the engine, the microphone, and
    // the endpoint lease last, so that the release never precedes the connection's end.
    if (negotiationLifecycle) {
        // With a lifecycle present, `negotiation` is the coordinator it made, so only the
        // lifecycle is disposed; the other branch serves a side started directly.
        closeStep(failures, "disposing the negotiation lifecycle", [&] { waitForFuture(negotiationLifecycle->dispose()); });
    } else if (negotiation) {
        closeStep(failures, "disposing the negotiation", [&] { waitForFuture(negotiation->dispose()); });
    }
    // Started but not waited for, and its failure is swallowed, so it adds nothing to the list.
    // The video coordinator's disposal follows at once.
    if (engine) engine->disposeLocalVideoSenderMutations().then({}, [](std::exception_ptr) {});
    if (video) closeStep(failures, "disposing the video coordinator", [&] { waitForFuture(video->dispose()); });
    if (localPresentation) localPresentation->unbind(localVideo);
    if (remotePresentation) remotePresentation->unbind(remoteVideo);
    // The end of the remote audio is expected from here on; the coordinator goes after the engine.
    if (audio) audio->prepareForPeerDisposal();
    if (engine) closeStep(failures, "disposing the engine", [&] { waitForFuture(engine->dispose()); });
    if (audio) closeStep(failures, "disposing the audio coordinator", [&] { waitForFuture(audio->dispose()); });
    // Dropped only after the engine's disposal, so the listeners still record the states and
    // candidates it reports while closing.
    subscriptions.clear();
    if (camera) camera->invalidate();
    closeStep(failures, "releasing the camera", [&] { trivalo::testing::releaseLocalMedia(cameraStream); });
    closeStep(failures, "disposing the readiness", [&] { waitForFuture(readiness->dispose()); });
    // The release is waited for before the controllers are disposed below, so it can finish over
    // working objects.
    closeStep(failures, "releasing the lease", [&] { waitForFuture(lease->release()); });
    lease->dispose();
    signaling->dispose();
    return failures;
}

TextureFrameCounter::TextureFrameCounter(int64_t textureId)
    : _texture(platform::VideoTextureRegistry::instance().frames(textureId)) {
    if (!_texture) throw std::runtime_error("the renderer's texture is not in the registry");
    // The lambda uses this and the connection names no receiver object that would end it, so the
    // destructor has to disconnect. Otherwise a frame arriving after the counter's end would write
    // into freed memory.
    _connection = QObject::connect(_texture.get(), &platform::VideoTextureFrames::frameAvailable, [this] {
        const QImage frame = _texture->latestFrame();
        // A notification without an image counts for nothing, so the count and the last size
        // describe real frames only.
        if (frame.isNull()) return;
        ++_frames;
        _lastSize = frame.size();
    });
}

TextureFrameCounter::~TextureFrameCounter() { QObject::disconnect(_connection); }

void NegotiationIntegrationTest::SetUp() {
    TRIVALO_REQUIRE_PRIVATE_NETWORK();
    // Everything that opens a socket starts after the thread entered the private network: the
    // backend then listens on the namespace's own loopback, where this thread's clients reach it.
    trivalo::testing::TurnServerFixture::Options options;
    options.listeningIp = trivalo::testing::PrivateNetwork::enter().serverAddress();
    turn = std::make_unique<trivalo::testing::TurnServerFixture>(options);
    server = std::make_unique<DevServer>();
    engineHost = std::make_unique<trivalo::testing::EngineUnderTest>();

    anaId = server->seedUser(QStringLiteral("ana"), {{"email", "ana@calls.test"}, {"name", "Ana"}}).id;
    biaId = server->seedUser(QStringLiteral("bia"), {{"email", "bia@calls.test"}, {"name", "Bia"}}).id;
    for (const auto& [userId, email] : {std::pair{anaId, QStringLiteral("ana@calls.test")},
                                        std::pair{biaId, QStringLiteral("bia@calls.test")}}) {
        devices.push_back(std::make_unique<CallDevice>(*server, userId, server->signInWithEmailCode(email)));
        CallDevice& device = *devices.back();
        // A failed assertion leaves SetUp() at once, with caller and callee still null; TearDown()
        // allows for that.
        ASSERT_TRUE(waitUntil([&] { return device.connects >= 1; })) << server->stderrTail().toStdString();
    }
    // Index 0 is Ana and index 1 is Bia, following the sign-in loop above. acceptedVideoCall()
    // relies on the same order to place and accept the call.
    caller = std::make_unique<NegotiationSide>(*devices[0], QStringLiteral("ana"));
    callee = std::make_unique<NegotiationSide>(*devices[1], QStringLiteral("bia"));
}

// Takes things down in the reverse of set-up. Sides go before the devices because each holds a
// plain reference to its device, and before the engine host because they own engine objects.
void NegotiationIntegrationTest::TearDown() {
    // The callee goes first, as in the backend tests; each side reports what it could not close.
    for (auto* side : {&callee, &caller}) {
        if (!*side) continue;
        for (const std::string& failure : (*side)->close()) {
            ADD_FAILURE() << (*side)->name.toStdString() << ": " << failure;
        }
        // The side is already closed, so its destructor does not close it again.
        side->reset();
    }
    devices.clear();
    engineHost.reset();
    server.reset();
    turn.reset();
}

DirectCallSession NegotiationIntegrationTest::acceptedVideoCall() {
    QByteArray bytes(16, '\0');
    // Four 32-bit values fill the 16 bytes exactly. In hex they make 32 characters, so each call
    // gets its own id of "call-" plus 32 digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    const Json placed = devices[0]->post(QStringLiteral("/api/v1/calls"),
                                         Json{{"clientCallId", ("call-" + bytes.toHex()).toStdString()},
                                              {"calleeUserId", biaId.toStdString()},
                                              {"kind", "video"}});
    const QString callId = text(placed.at("callId"));
    const Json accepted = devices[1]->post(QStringLiteral("/api/v1/calls/%1/accept").arg(network::pathSegment(callId)));
    // The record comes from Bia's accept response but is read with Ana's id as the viewer.
    return DirectCallSession::fromJson(accepted, anaId);
}

void NegotiationIntegrationTest::claimBoth(const QString& callId) {
    // Both claims are started before either is waited for. Waiting for the first before starting
    // the second would stall until the time bound, since neither can finish alone.
    const async::Future<void> callerClaim = caller->lease->claim(callId);
    const async::Future<void> calleeClaim = callee->lease->claim(callId);
    waitForFuture(callerClaim);
    waitForFuture(calleeClaim);
    // A failure here returns from this helper only; the calling test goes on unless it checks for
    // a fatal failure itself.
    ASSERT_TRUE(waitUntil([&] { return caller->holds(callId) && callee->holds(callId); }, networkEventBound))
        << "the pair never held the call's endpoints\n" << server->stderrTail().toStdString();
}

Json NegotiationIntegrationTest::callRecord(const QString& callId) {
    const auto state = server->control("GET", QStringLiteral("/__dev/state"));
    for (const Json& call : state.body.at("collections").at("direct_calls")) {
        if (call.value("id", "") == callId.toStdString()) return call;
    }
    ADD_FAILURE() << "the backend does not know the call";
    return Json{{"signalLog", Json::array()}, {"subscribers", Json::object()}};
}

std::string receivedSignalPrivacyViolation(const std::vector<Json>& signalEvents,
                                           const trivalo::testing::TurnServerFixture& server) {
    QStringList candidates;
    int descriptions = 0;
    for (const Json& event : signalEvents) {
        const Json& signal = event.at("signal");
        const std::string type = signal.at("type").get<std::string>();
        if (type == "offer" || type == "answer") {
            ++descriptions;
            const QString sdp = text(signal.at("sdp"));
            for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
                if (line.startsWith(QStringLiteral("a=candidate")) || line.startsWith(QStringLiteral("a=end-of-candidates"))) {
                    // Only the first 24 characters are quoted. For "a=candidate:1 1 udp 2130706431
                    // …" that gives "a=candidate:1 1 udp 2130", which stops before the address.
                    return "a relayed " + type + " carries the line " + line.left(24).toStdString() + "…";
                }
            }
        } else if (type == "iceCandidate") {
            candidates << text(signal.at("candidate"));
        }
    }
    // One device should be relayed exactly one description: the answer for the caller, the offer
    // for the callee. An empty event list therefore fails with "relayed descriptions: 0" and does
    // not pass for lack of evidence.
    if (descriptions != 1) return "relayed descriptions: " + std::to_string(descriptions);
    return trivalo::testing::relayOnlyViolation(candidates, server);
}

// Walks the log once, keeping two flags per sender. The log offer, caller candidate, answer,
// caller iceEnd, callee candidate passes; one more caller candidate after that is reported. A
// missing iceEnd is accepted, but a missing description is not.
std::string signalOrderViolation(const Json& signalLog, const QString& callerId, const QString& calleeId) {
    struct Sender {
        QString userId;
        std::string description;
        bool described = false;
        bool ended = false;
    };
    Sender senders[] = {{callerId, "offer"}, {calleeId, "answer"}};
    bool offered = false;
    for (const Json& entry : signalLog) {
        const QString from = text(entry.at("fromUserId"));
        const std::string type = entry.at("type").get<std::string>();
        Sender* sender = nullptr;
        for (Sender& candidate : senders) {
            if (candidate.userId == from) sender = &candidate;
        }
        if (!sender) return "a signal from nobody in the call: " + entry.dump();
        // Checked before the type is looked at, so nothing at all may follow a sender's iceEnd,
        // not even a second iceEnd.
        if (sender->ended) return "a signal after the sender's end of candidates: " + entry.dump();
        if (type == sender->description) {
            if (sender->described) return "a second description: " + entry.dump();
            if (type == "answer" && !offered) return "the answer came before the offer: " + entry.dump();
            sender->described = true;
            offered = offered || type == "offer";
        } else if (type == "iceCandidate" || type == "iceEnd") {
            if (!sender->described) return "a candidate before the sender's description: " + entry.dump();
            sender->ended = type == "iceEnd";
        } else {
            // Also reached when a side sends the other's description, such as an answer from the
            // caller, because each sender matches only its own type.
            return "a signal this side never sends: " + entry.dump();
        }
    }
    for (const Sender& sender : senders) {
        if (!sender.described) return "no " + sender.description + " was signalled";
    }
    return {};
}

std::string relayOnlySignalLogViolation(const Json& signalLog, const QString& callerId, const QString& calleeId) {
    int fromCaller = 0;
    int fromCallee = 0;
    for (const Json& entry : signalLog) {
        if (entry.value("type", "") != "iceCandidate") continue;
        const Json& type = entry.at("candidateType");
        // The value is printed as JSON, so a host candidate reads: a "host" candidate was
        // signalled. A null type differs from "relay" too and is reported the same way.
        if (type != "relay") return "a " + type.dump() + " candidate was signalled: " + entry.dump();
        const QString from = text(entry.at("fromUserId"));
        if (from == callerId) ++fromCaller;
        else if (from == calleeId) ++fromCallee;
        else return "a candidate from nobody in the call: " + entry.dump();
    }
    // Without these counts a log holding no candidates would pass, because the loop would have
    // nothing to object to.
    if (fromCaller == 0) return "the caller signalled no relay candidate";
    if (fromCallee == 0) return "the callee signalled no relay candidate";
    return {};
}

}  // namespace trivalo::calls::testing
