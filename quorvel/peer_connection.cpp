/*
 * Turns calls on a peer connection into named engine requests, and the engine's event maps into
 * stored state, remote streams and callbacks. Most methods build their argument map at once and
 * pass it by value to a free coroutine, so a pending request does not need the connection;
 * createDataChannel is the exception and holds it, because it stores the result. Events come in
 * through the subscription made in open and are sorted by name in handleEvent. Remote streams are
 * looked up by id in a list that the add and remove events maintain. The factory first has the
 * engine create the connection, then opens an object around the returned id.
 */
#include "quorvel/peer_connection.h"

#include "quorvel/engine_request.h"
#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

#include <algorithm>

namespace trivalo::quorvel {

namespace {

// The operation is the name shown in the failure text and may differ from the request: close sends
// "peerConnectionClose" but passes "close", which gives "Unable to RTCPeerConnection::close: ".
QString prefixOf(const char* operation) {
    return QStringLiteral("Unable to RTCPeerConnection::%1: ").arg(QString::fromLatin1(operation));
}

RTCSessionDescription descriptionFrom(const EncodableValue& reply, const char* operation) {
    const EncodableMap& map = wire::replyMap(reply, operation);
    return RTCSessionDescription{wire::requireText(map, "sdp"), wire::requireText(map, "type")};
}

// Shared by createOffer and createAnswer. The parameters are values because the calling method has
// returned by the time the reply arrives; references would dangle across the wait.
QCoro::Task<RTCSessionDescription> describe(QString method, EncodableMap arguments, QString prefix) {
    const EncodableValue reply =
        co_await detail::requestWithFailureText(method, std::move(arguments), std::move(prefix));
    const RTCSessionDescription description = descriptionFrom(reply, "a session description request");
    co_return description;
}

// For requests where only success or failure matters; the reply is dropped.
QCoro::Task<void> requestNothing(QString method, EncodableMap arguments, QString prefix) {
    co_await detail::requestWithFailureText(method, std::move(arguments), std::move(prefix));
}

// The id comes in separately, although the arguments contain it too, because the sender built from
// the reply needs it.
QCoro::Task<std::shared_ptr<RTCRtpSenderNative>> addTrackOf(QString peerConnectionId, EncodableMap arguments) {
    const EncodableValue reply =
        co_await detail::requestWithFailureText(QStringLiteral("addTrack"), std::move(arguments), prefixOf("addTrack"));
    std::shared_ptr<RTCRtpSenderNative> sender =
        RTCRtpSenderNative::fromMap(wire::replyMap(reply, "addTrack"), peerConnectionId);
    co_return sender;
}

QCoro::Task<std::shared_ptr<RTCRtpTransceiverNative>> addTransceiverOf(QString peerConnectionId,
                                                                       EncodableMap arguments) {
    const EncodableValue reply = co_await detail::requestWithFailureText(
        QStringLiteral("addTransceiver"), std::move(arguments), prefixOf("addTransceiver"));
    std::shared_ptr<RTCRtpTransceiverNative> transceiver =
        RTCRtpTransceiverNative::fromMap(wire::replyMap(reply, "addTransceiver"), peerConnectionId);
    co_return transceiver;
}

// Builds the list in the order of the reply. If reading one entry throws, the whole call fails and
// no partial list is returned.
QCoro::Task<std::vector<std::shared_ptr<RTCRtpTransceiverNative>>> transceiversOf(QString peerConnectionId) {
    const EncodableMap arguments{{"peerConnectionId", peerConnectionId}};
    const EncodableValue reply =
        co_await detail::requestWithFailureText(QStringLiteral("getTransceivers"), arguments, prefixOf("getTransceivers"));
    std::vector<std::shared_ptr<RTCRtpTransceiverNative>> transceivers;
    for (const EncodableValue& entry : wire::requireList(wire::replyMap(reply, "getTransceivers"), "transceivers")) {
        transceivers.push_back(
            RTCRtpTransceiverNative::fromMap(wire::asMap(entry, QStringLiteral("a transceiver")), peerConnectionId));
    }
    co_return transceivers;
}

QCoro::Task<std::vector<StatsReport>> statsOf(QString peerConnectionId) {
    // The "trackId" key is sent with an explicit null instead of being left out.
    const EncodableMap arguments{{"peerConnectionId", peerConnectionId}, {"trackId", nullptr}};
    const EncodableValue reply =
        co_await detail::requestWithFailureText(QStringLiteral("getStats"), arguments, prefixOf("getStats"));
    std::vector<StatsReport> reports;
    // A null reply counts as no statistics and gives an empty list; any other reply has to be a
    // map with a "stats" list.
    if (reply.isNull()) {
        co_return reports;
    }
    for (const EncodableValue& entry : wire::requireList(wire::replyMap(reply, "getStats"), "stats")) {
        reports.push_back(StatsReport::fromMap(wire::asMap(entry, QStringLiteral("a statistics report"))));
    }
    co_return reports;
}

// Calls invokeMethod directly, so this code puts no "Unable to RTCPeerConnection::" text in front
// of a failure, as it does for close.
QCoro::Task<void> disposeOnEngine(QString peerConnectionId) {
    const EncodableMap arguments{{"peerConnectionId", peerConnectionId}};
    co_await WebRTC::invokeMethod(QStringLiteral("peerConnectionDispose"), arguments);
}

QCoro::Task<RTCPeerConnectionPtr> createOn(EncodableMap configuration, EncodableMap constraints) {
    // Empty constraints stand for the defaults, so a caller cannot send an empty constraints map
    // this way. The configuration goes out as given, even when empty.
    const EncodableMap arguments{
        {"configuration", configuration},
        {"constraints", constraints.empty() ? RTCFactoryNative::defaultConstraints() : constraints}};
    const EncodableValue reply = co_await WebRTC::invokeMethod(QStringLiteral("createPeerConnection"), arguments);
    const QString id = wire::requireText(wire::replyMap(reply, "createPeerConnection"), "peerConnectionId");
    // The id exists only once the engine has replied, so listening for events starts here and not
    // before the request.
    RTCPeerConnectionPtr connection = RTCPeerConnectionNative::open(id);
    co_return connection;
}

}  // namespace

// ---- the connection ----

RTCPeerConnectionNative::RTCPeerConnectionNative(QString peerConnectionId)
    : _peerConnectionId(std::move(peerConnectionId)), _engine(WebRTC::engineGeneration()) {}

RTCPeerConnectionNative::~RTCPeerConnectionNative() = default;

RTCPeerConnectionPtr RTCPeerConnectionNative::open(QString peerConnectionId) {
    // The object has to belong to a shared_ptr before listening starts, since the handlers below
    // need a weak_ptr to it. That is why this is a static function and not constructor work.
    RTCPeerConnectionPtr connection(new RTCPeerConnectionNative(std::move(peerConnectionId)));
    const platform::EventChannel events(peerConnectionEventChannelPrefix + connection->_peerConnectionId,
                                        WebRTC::requireMessenger());
    // The connection holds the subscription, so a strong reference inside the handlers would form
    // a cycle and keep both alive. With a weak one, an event that comes after the last owner let
    // go is ignored.
    std::weak_ptr<RTCPeerConnectionNative> weak = connection;
    // The first handler takes events, the second rethrows a channel error to whoever called it,
    // and the third reports the end of the event stream.
    connection->_subscription = events.listen(
        [weak](const EncodableValue& event) {
            // Held for the whole event: a callback may drop the owner's last reference.
            if (RTCPeerConnectionPtr self = weak.lock()) {
                self->handleEvent(event);
            }
        },
        [](std::exception_ptr error) { std::rethrow_exception(error); },
        [weak] {
            if (RTCPeerConnectionPtr self = weak.lock()) {
                // The callback is copied before it is called, so it may replace or clear
                // onEventsEnded while it runs without destroying itself. The callbacks in the
                // event code below are called the same way.
                if (auto callback = self->onEventsEnded) callback();
            }
        });
    return connection;
}

EncodableMap RTCPeerConnectionNative::defaultAnswerConstraints() {
    return EncodableMap{
        {"mandatory", EncodableMap{{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", true}}},
        {"optional", EncodableList{}}};
}

// Puts the connection's id next to the request's own arguments. None of the callers here passes a
// "peerConnectionId" of its own.
EncodableMap RTCPeerConnectionNative::withId(EncodableMap arguments) const {
    EncodableMap map{{"peerConnectionId", _peerConnectionId}};
    for (const auto& [key, value] : arguments) {
        map.insert(key, value);
    }
    return map;
}

// The constraints are sent as given, even when empty; unlike createAnswer, there is no default.
QCoro::Task<RTCSessionDescription> RTCPeerConnectionNative::createOffer(EncodableMap constraints) {
    return describe(QStringLiteral("createOffer"), withId({{"constraints", std::move(constraints)}}),
                    prefixOf("createOffer"));
}

// Only a missing value selects the default constraints. A map that is present but empty is sent
// empty.
QCoro::Task<RTCSessionDescription> RTCPeerConnectionNative::createAnswer(std::optional<EncodableMap> constraints) {
    return describe(QStringLiteral("createAnswer"),
                    withId({{"constraints", constraints ? *constraints : defaultAnswerConstraints()}}),
                    prefixOf("createAnswer"));
}

QCoro::Task<void> RTCPeerConnectionNative::setLocalDescription(RTCSessionDescription description) {
    return requestNothing(QStringLiteral("setLocalDescription"), withId({{"description", description.toMap()}}),
                          prefixOf("setLocalDescription"));
}

QCoro::Task<void> RTCPeerConnectionNative::setRemoteDescription(RTCSessionDescription description) {
    return requestNothing(QStringLiteral("setRemoteDescription"), withId({{"description", description.toMap()}}),
                          prefixOf("setRemoteDescription"));
}

QCoro::Task<void> RTCPeerConnectionNative::addCandidate(RTCIceCandidate candidate) {
    return requestNothing(QStringLiteral("addCandidate"), withId({{"candidate", candidate.toMap()}}),
                          prefixOf("addCandidate"));
}

// Track and stream must not be null. Only their ids are sent, and the stream's own track list is
// left as it is.
QCoro::Task<std::shared_ptr<RTCRtpSenderNative>> RTCPeerConnectionNative::addTrack(MediaStreamTrackPtr track,
                                                                                   MediaStreamPtr stream) {
    return addTrackOf(_peerConnectionId,
                      withId({{"trackId", track->id()}, {"streamIds", EncodableList{EncodableValue(stream->id())}}}));
}

QCoro::Task<std::shared_ptr<RTCRtpTransceiverNative>> RTCPeerConnectionNative::addTransceiver(
    AddTransceiverOptions options) {
    // An option that is not set leaves its key out instead of sending null: with only a kind
    // given, the request holds "peerConnectionId" and "mediaType" and nothing else.
    EncodableMap arguments;
    if (options.track) {
        arguments.insert("trackId", options.track->id());
    }
    if (options.kind) {
        arguments.insert("mediaType", toWire(*options.kind));
    }
    if (options.init) {
        EncodableMap init{{"direction", toWire(options.init->direction)}};
        // A missing list and an empty one are treated alike: "streamIds" is left out in both
        // cases.
        if (options.init->streams && !options.init->streams->empty()) {
            EncodableList ids;
            for (const MediaStreamPtr& stream : *options.init->streams) {
                ids.push_back(stream->id());
            }
            init.insert("streamIds", std::move(ids));
        }
        arguments.insert("transceiverInit", std::move(init));
    }
    return addTransceiverOf(_peerConnectionId, withId(std::move(arguments)));
}

QCoro::Task<std::vector<std::shared_ptr<RTCRtpTransceiverNative>>> RTCPeerConnectionNative::getTransceivers() {
    return transceiversOf(_peerConnectionId);
}

QCoro::Task<void> RTCPeerConnectionNative::restartIce() {
    // The engine's callers match this text as it has always been written.
    return requestNothing(QStringLiteral("restartIce"), withId({}),
                          QStringLiteral("Unable to RTCPeerConnection::resartIce: "));
}

// shared_from_this needs the connection to be owned by a shared_ptr, which open sees to.
QCoro::Task<RTCDataChannelPtr> RTCPeerConnectionNative::createDataChannel(QString label, RTCDataChannelInit init) {
    return createDataChannelOf(shared_from_this(), std::move(label), std::move(init));
}

// Static, with the connection passed as a shared_ptr, because _dataChannel is written after the
// wait and the caller may have let go of the connection by then.
QCoro::Task<RTCDataChannelPtr> RTCPeerConnectionNative::createDataChannelOf(
    std::shared_ptr<RTCPeerConnectionNative> self, QString label, RTCDataChannelInit init) {
    const EncodableMap arguments = self->withId({{"label", label}, {"dataChannelDict", init.toMap()}});
    const EncodableValue reply =
        co_await detail::requestWithFailureText(QStringLiteral("createDataChannel"), arguments, prefixOf("createDataChannel"));
    const EncodableMap& map = wire::replyMap(reply, "createDataChannel");
    // The id may be missing from this reply, whereas the "didOpenDataChannel" event must carry
    // one.
    const std::optional<int64_t> id = wire::optionalInt(map, "id");
    const QString quorvelId = wire::requireText(map, "quorvelId");
    // No state is passed here; a channel announced by "didOpenDataChannel" is opened with the
    // state Open.
    RTCDataChannelPtr channel = RTCDataChannelNative::open(self->_peerConnectionId, label, id, quorvelId, std::nullopt);
    // Holds the latest channel, whether created here or announced by an event; the next one
    // replaces it.
    self->_dataChannel = channel;
    co_return channel;
}

QCoro::Task<std::vector<StatsReport>> RTCPeerConnectionNative::getStats() {
    return statsOf(_peerConnectionId);
}

// Leaves the event subscription in place, so events can still reach the callbacks until dispose.
QCoro::Task<void> RTCPeerConnectionNative::close() {
    // The request is handed over as a function that owns its arguments and does not refer to the
    // connection. The lambda is not a coroutine itself: it passes copies to requestNothing, so its
    // captures need not outlive the call.
    return WebRTC::releaseHeld(_engine, [arguments = withId({})] {
        return requestNothing(QStringLiteral("peerConnectionClose"), arguments, prefixOf("close"));
    });
}

// Stops listening before the engine is asked to drop the connection. It does not send
// "peerConnectionClose"; that is a separate call.
QCoro::Task<void> RTCPeerConnectionNative::dispose() {
    _subscription.cancel();
    return WebRTC::releaseHeld(_engine, [id = _peerConnectionId] { return disposeOnEngine(id); });
}

// ---- events ----

MediaStreamPtr RTCPeerConnectionNative::findRemoteStream(const QString& streamId) const {
    const auto found = std::find_if(_remoteStreams.begin(), _remoteStreams.end(),
                                    [&streamId](const MediaStreamPtr& stream) { return stream->id() == streamId; });
    return found == _remoteStreams.end() ? nullptr : *found;
}

// A name that matches no branch is ignored. An exception from reading a malformed event leaves
// through the subscription's event handler.
void RTCPeerConnectionNative::handleEvent(const EncodableValue& event) {
    const EncodableMap& map = wire::asMap(event, QStringLiteral("a peer connection event"));
    const QString name = wire::requireText(map, "event");
    if (name == QLatin1String("signalingState")) {
        signalingStateFromWire(wire::requireText(map, "state"));
    } else if (name == QLatin1String("iceConnectionState")) {
        iceConnectionStateFromWire(wire::requireText(map, "state"));
    } else if (name == QLatin1String("peerConnectionState")) {
        const RTCPeerConnectionState state = peerConnectionStateFromWire(wire::requireText(map, "state"));
        // Stored before the callback runs, so code called from it already finds the new state. The
        // gathering state below keeps the same order.
        _connectionState = state;
        if (auto callback = onConnectionState) callback(state);
    } else if (name == QLatin1String("iceGatheringState")) {
        const RTCIceGatheringState state = iceGatheringStateFromWire(wire::requireText(map, "state"));
        _iceGatheringState = state;
        if (auto callback = onIceGatheringState) callback(state);
    } else if (name == QLatin1String("onCandidate")) {
        // Read whether or not a callback is set, so a malformed candidate does not go unnoticed
        // when nobody listens.
        const RTCIceCandidate candidate = RTCIceCandidate::fromMap(wire::requireMap(map, "candidate"));
        if (auto callback = onIceCandidate) callback(candidate);
    } else if (name == QLatin1String("onAddStream")) {
        const QString streamId = wire::requireText(map, "streamId");
        // Both lists are fetched before the check for a known stream, so they are required even
        // when the stream is already held. In that case its tracks are not refreshed from them.
        const EncodableList& audio = wire::requireList(map, "audioTracks");
        const EncodableList& video = wire::requireList(map, "videoTracks");
        // A stream the connection already holds stays listed once: a second entry would report
        // each of its track removals twice.
        if (!findRemoteStream(streamId)) {
            auto stream = std::make_shared<MediaStreamNative>(streamId, _peerConnectionId);
            // Filled before it is listed: if a track map is bad, the exception leaves
            // _remoteStreams unchanged.
            stream->setMediaTracks(audio, video);
            _remoteStreams.push_back(std::move(stream));
        }
    } else if (name == QLatin1String("onRemoveStream")) {
        const QString streamId = wire::requireText(map, "streamId");
        // The stream goes together with its tracks, and onRemoveTrack is not called for them.
        std::erase_if(_remoteStreams, [&streamId](const MediaStreamPtr& stream) { return stream->id() == streamId; });
    } else if (name == QLatin1String("onAddTrack")) {
        addRemoteTrack(map);
    } else if (name == QLatin1String("onRemoveTrack")) {
        removeRemoteTrack(wire::requireText(map, "trackId"));
    } else if (name == QLatin1String("didOpenDataChannel")) {
        const int64_t id = wire::requireInt(map, "id");
        const QString label = wire::requireText(map, "label");
        const QString quorvelId = wire::requireText(map, "quorvelId");
        RTCDataChannelPtr channel =
            RTCDataChannelNative::open(_peerConnectionId, label, id, quorvelId, RTCDataChannelState::Open);
        _dataChannel = channel;
        if (auto callback = onDataChannel) callback(channel);
    } else if (name == QLatin1String("onTrack")) {
        // These are new objects, separate from those in _remoteStreams even when the ids match.
        // Later track events change the listed streams, not the ones handed to onTrack.
        std::vector<MediaStreamPtr> streams;
        for (const EncodableValue& entry : wire::requireList(map, "streams")) {
            streams.push_back(MediaStreamNative::fromMap(wire::asMap(entry, QStringLiteral("a stream"))));
        }
        std::shared_ptr<RTCRtpTransceiverNative> transceiver;
        if (const EncodableMap* transceiverMap = wire::optionalMap(map, "transceiver")) {
            transceiver = RTCRtpTransceiverNative::fromMap(*transceiverMap, _peerConnectionId);
        }
        // Without a callback the event ends here, so "receiver" and "track" are required only when
        // somebody listens, while the streams and the transceiver above are read either way.
        auto callback = onTrack;
        if (!callback) {
            return;
        }
        RTCTrackEvent trackEvent;
        trackEvent.receiver = RTCRtpReceiverNative::fromMap(wire::requireMap(map, "receiver"), _peerConnectionId);
        trackEvent.track = MediaStreamTrackNative::fromMap(wire::requireMap(map, "track"), _peerConnectionId,
                                                           NativeRendererTrackDomain::Remote);
        trackEvent.streams = std::move(streams);
        // Stays null when the event has no "transceiver" map, so a callback has to check it.
        trackEvent.transceiver = std::move(transceiver);
        callback(trackEvent);
    }
}

// The new track is read completely before any list is touched, so a bad map changes nothing. It is
// built without the control keys and so never gets a microphone control.
void RTCPeerConnectionNative::addRemoteTrack(const EncodableMap& event) {
    const QString streamId = wire::requireText(event, "streamId");
    const EncodableMap& trackMap = wire::requireMap(event, "track");
    const EncodableMap* settings = wire::optionalMap(trackMap, "settings");
    auto track = std::make_shared<MediaStreamTrackNative>(
        wire::requireText(trackMap, "id"), wire::requireText(trackMap, "label"), wire::requireText(trackMap, "kind"),
        wire::requireBool(trackMap, "enabled"), _peerConnectionId, settings ? *settings : EncodableMap());

    MediaStreamPtr stream = findRemoteStream(streamId);
    if (!stream) {
        // The track may arrive before its stream is known; the stream is then created here. A
        // later "onAddStream" with the same id finds it and does not use its own track lists.
        stream = std::make_shared<MediaStreamNative>(streamId, _peerConnectionId);
        _remoteStreams.push_back(stream);
    }
    // One remote track per kind: the owner hears of the old one's removal before the new one is in.
    const auto& sameKind = track->kind() == QLatin1String("audio") ? stream->audioTracks() : stream->videoTracks();
    if (!sameKind.empty()) {
        // Held by its own pointer, since the removal on the next line may drop the list's last
        // reference and the callback still needs the track. Example: the stream has audio "a1" and
        // "a2" arrives; "a1" is taken out, onRemoveTrack reports it, and then "a2" is added.
        MediaStreamTrackPtr old = sameKind.front();
        stream->removeTrackLocally(*old);
        if (auto callback = onRemoveTrack) callback(stream, old);
    }
    // Has to come last: removal goes by id, so if the new track has the same id as the old one,
    // adding it earlier would remove both.
    stream->addTrack(std::move(track));
}

// Here the callback runs while the track is still in the stream's list, the reverse of the
// replacement in addRemoteTrack. A track id found in two streams is reported once for each.
void RTCPeerConnectionNative::removeRemoteTrack(const QString& trackId) {
    // A copy, because a callback may lead to changes in _remoteStreams, which would invalidate the
    // loop. getTracks also returns a new list, so removing a track inside the inner loop does not
    // disturb it.
    const std::vector<MediaStreamPtr> streams = _remoteStreams;
    for (const MediaStreamPtr& stream : streams) {
        for (const MediaStreamTrackPtr& track : stream->getTracks()) {
            if (track->id() != trackId) {
                continue;
            }
            if (auto callback = onRemoveTrack) callback(stream, track);
            stream->removeTrackLocally(*track);
        }
    }
}

// ---- the factory ----

RTCFactoryNative& RTCFactoryNative::instance() {
    // Constructed on the first call; C++ guarantees that this happens once even when several
    // threads call at the same time.
    static RTCFactoryNative factory;
    return factory;
}

// Used by createOn when the caller gives no constraints. "optional" is a list of maps with one
// entry each, while "mandatory" is a single map.
EncodableMap RTCFactoryNative::defaultConstraints() {
    return EncodableMap{{"mandatory", EncodableMap{}},
                        {"optional", EncodableList{EncodableMap{{"DtlsSrtpKeyAgreement", true}}}}};
}

QCoro::Task<RTCPeerConnectionPtr> RTCFactoryNative::createPeerConnection(EncodableMap configuration,
                                                                         EncodableMap constraints) {
    return createOn(std::move(configuration), std::move(constraints));
}

// Shortcut to the shared factory; both maps are moved along, and an empty constraints map picks
// the defaults here too.
QCoro::Task<RTCPeerConnectionPtr> createPeerConnection(EncodableMap configuration, EncodableMap constraints) {
    return RTCFactoryNative::instance().createPeerConnection(std::move(configuration), std::move(constraints));
}

}  // namespace trivalo::quorvel
