/*
 * Answers the app's peer connection requests and sends it the events of connections and data
 * channels. A request enters through `guarded`, which turns thrown failures into error replies;
 * its body finds the Connection by id, checks the arguments and calls the engine. Requests that
 * the engine answers later park their MethodResult in the Connection under a number, and the
 * callback takes it out again. Events travel from the signaling thread through the connection's
 * queue into a HostEventStream. Arguments and the closed state must be checked before a result is
 * parked, because afterwards `guarded` has nothing left to reply with.
 */
#include "quorvel_engine/peer_connection_host.h"

#include "quorvel_engine/engine.h"
#include "quorvel_engine/engine_conversions.h"
#include "quorvel_engine/host_event_stream.h"
#include "quorvel_engine/peer_connection.h"
#include "quorvel_engine/peer_connection_media.h"
#include "quorvel_engine/ui_queue.h"

#include "api/data_channel_interface.h"
#include "api/make_ref_counted.h"
#include "api/peer_connection_interface.h"
#include "api/rtp_parameters.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"

#include <QUuid>

#include <limits>

namespace trivalo::quorvel_engine {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::MethodResult;

namespace {

// Prefixes of event stream names. The connection's id follows the first directly; the second is
// followed by the connection's id and then the channel's quorvelId, without separators. The app
// has to build the same names to listen.
const QString kPeerConnectionEvents = QStringLiteral("Quorvel/peerConnectionEvent");
const QString kDataChannelEvents = QStringLiteral("Quorvel/dataChannelEvent");

// A request we refuse: the error reply's code and message. Arguments of the wrong shape, an
// unknown id and an engine refusal all end as one of these, never as a crash.
struct HostFailure {
    // Becomes the error code of the reply unchanged, so it is part of what the app sees, as
    // "trackNotFound" is.
    QString code;
    QString message;
};

// Marked noreturn so that callers can dereference a checked pointer, or end a function without a
// return, right after the call.
[[noreturn]] void badArguments(const QString& message) { throw HostFailure{QStringLiteral("invalidArguments"), message}; }

QString quoted(const char* key) { return QStringLiteral("\"%1\"").arg(QString::fromUtf8(key)); }

// Missing, null and wrongly typed values are all refused the same way. The returned reference
// points into `arguments` and is valid only as long as that map is.
const EncodableMap& mapArgument(const EncodableMap& arguments, const char* key) {
    const auto* value = arguments.find(key);
    const auto* map = value ? value->getIf<EncodableMap>() : nullptr;
    if (!map) badArguments(QStringLiteral("Expected a map at %1").arg(quoted(key)));
    return *map;
}

// Requires the key, but accepts an empty text; a caller that needs content has to check that
// itself.
QString textArgument(const EncodableMap& arguments, const char* key) {
    const auto* value = arguments.find(key);
    const auto* text = value ? value->getIf<QString>() : nullptr;
    if (!text) badArguments(QStringLiteral("Expected a text at %1").arg(quoted(key)));
    return *text;
}

// A missing key and an explicit null both mean "not given", while a value of another type is
// refused instead of ignored. So "sdpMid": null gives nothing, and "sdpMid": 5 ends the request
// with "invalidArguments".
std::optional<QString> optionalText(const EncodableMap& arguments, const char* key) {
    const auto* value = arguments.find(key);
    if (!value || value->isNull()) return std::nullopt;
    const auto* text = value->getIf<QString>();
    if (!text) badArguments(QStringLiteral("Expected a text at %1").arg(quoted(key)));
    return *text;
}

// Checks the type only. Callers that narrow the result to int must check or clamp the range first,
// as "addCandidate" and "createDataChannel" do.
std::optional<int64_t> optionalInt(const EncodableMap& arguments, const char* key) {
    const auto* value = arguments.find(key);
    if (!value || value->isNull()) return std::nullopt;
    const auto* number = value->getIf<int64_t>();
    if (!number) badArguments(QStringLiteral("Expected an integer at %1").arg(quoted(key)));
    return *number;
}

std::optional<bool> optionalBool(const EncodableMap& arguments, const char* key) {
    const auto* value = arguments.find(key);
    if (!value || value->isNull()) return std::nullopt;
    const auto* flag = value->getIf<bool>();
    if (!flag) badArguments(QStringLiteral("Expected a boolean at %1").arg(quoted(key)));
    return *flag;
}

// A list of texts, or one text (ICE server "urls" may be either).
std::vector<std::string> textList(const EncodableMap& arguments, const char* key) {
    std::vector<std::string> texts;
    const auto* value = arguments.find(key);
    if (!value || value->isNull()) return texts;
    // A single text becomes a list of one, so "urls": "a" and "urls": ["a"] give the same result.
    if (const auto* text = value->getIf<QString>()) {
        texts.push_back(toEngine(*text));
        return texts;
    }
    const auto* list = value->getIf<EncodableList>();
    if (!list) badArguments(QStringLiteral("Expected a list of texts at %1").arg(quoted(key)));
    for (const EncodableValue& entry : *list) {
        const auto* text = entry.getIf<QString>();
        // One entry of another type refuses the whole list, so no caller works with part of what
        // was sent.
        if (!text) badArguments(QStringLiteral("Expected a list of texts at %1").arg(quoted(key)));
        texts.push_back(toEngine(*text));
    }
    return texts;
}

// The type's name stands in for an empty message, so an error reply built from this says at least
// what kind of error it was.
QString errorText(const webrtc::RTCError& error) {
    const QString message = QString::fromUtf8(error.message());
    return message.isEmpty() ? QString::fromUtf8(webrtc::ToString(error.type())) : message;
}

// Builds the same code that `guarded` gives to thrown exceptions: "addTrack" becomes
// "addTrackFailed". The app sees one code per method, whichever way the engine refused.
[[noreturn]] void engineFailure(const QString& method, const QString& message) {
    throw HostFailure{method + QStringLiteral("Failed"), message};
}

// ---- wire forms ----

QString directionText(webrtc::RtpTransceiverDirection direction) {
    switch (direction) {
    case webrtc::RtpTransceiverDirection::kSendRecv: return QStringLiteral("sendrecv");
    case webrtc::RtpTransceiverDirection::kSendOnly: return QStringLiteral("sendonly");
    case webrtc::RtpTransceiverDirection::kRecvOnly: return QStringLiteral("recvonly");
    case webrtc::RtpTransceiverDirection::kInactive: return QStringLiteral("inactive");
    case webrtc::RtpTransceiverDirection::kStopped: return QStringLiteral("stopped");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // that check switches can point out a newly added enumerator.
    return QStringLiteral("inactive");
}

// The four directions a request may ask for ("stopped" is only ever reported).
webrtc::RtpTransceiverDirection directionFromText(const QString& text) {
    if (text == QLatin1String("sendrecv")) return webrtc::RtpTransceiverDirection::kSendRecv;
    if (text == QLatin1String("sendonly")) return webrtc::RtpTransceiverDirection::kSendOnly;
    if (text == QLatin1String("recvonly")) return webrtc::RtpTransceiverDirection::kRecvOnly;
    if (text == QLatin1String("inactive")) return webrtc::RtpTransceiverDirection::kInactive;
    // "stopped" ends here too, like any unknown word, so a request cannot stop a transceiver by
    // setting its direction.
    badArguments(QStringLiteral("Unknown transceiver direction \"%1\"").arg(text));
}

QString dataChannelStateText(webrtc::DataChannelInterface::DataState state) {
    switch (state) {
    case webrtc::DataChannelInterface::kConnecting: return QStringLiteral("connecting");
    case webrtc::DataChannelInterface::kOpen: return QStringLiteral("open");
    case webrtc::DataChannelInterface::kClosing: return QStringLiteral("closing");
    case webrtc::DataChannelInterface::kClosed: return QStringLiteral("closed");
    }
    // An unknown state is reported as "closed", so the app does not take the channel for a usable
    // one.
    return QStringLiteral("closed");
}

QString priorityText(webrtc::Priority priority) {
    switch (priority) {
    case webrtc::Priority::kVeryLow: return QStringLiteral("very-low");
    case webrtc::Priority::kLow: return QStringLiteral("low");
    case webrtc::Priority::kMedium: return QStringLiteral("medium");
    case webrtc::Priority::kHigh: return QStringLiteral("high");
    }
    return QStringLiteral("low");
}

// The wire integer is signed with 64 bits. Values up to 9223372036854775807 stay exact integers;
// 9223372036854775808 would turn negative in a plain cast, so it and larger ones go out as
// doubles, at the cost of their lowest digits.
EncodableValue unsignedValue(uint64_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(value);
    return static_cast<double>(value);
}

// Writes engine parameters as a map. Optional fields that are unset are left out instead of being
// sent as zero or null, so the app can tell "no limit" from a limit of 0.
EncodableMap rtpParametersMap(const webrtc::RtpParameters& parameters) {
    EncodableList encodings;
    for (const auto& encoding : parameters.encodings) {
        EncodableMap map{{"active", encoding.active}};
        if (!encoding.rid.empty()) map.insert("rid", fromEngine(encoding.rid));
        if (encoding.max_bitrate_bps) map.insert("maxBitrate", *encoding.max_bitrate_bps);
        if (encoding.min_bitrate_bps) map.insert("minBitrate", *encoding.min_bitrate_bps);
        // The cast drops any fraction: a limit of 29.97 is reported as 29.
        if (encoding.max_framerate) map.insert("maxFramerate", static_cast<int64_t>(*encoding.max_framerate));
        if (encoding.num_temporal_layers) map.insert("numTemporalLayers", *encoding.num_temporal_layers);
        if (encoding.scale_resolution_down_by) map.insert("scaleResolutionDownBy", *encoding.scale_resolution_down_by);
        // Widened to 64 bits because an SSRC uses the full unsigned 32-bit range; 4000000000 would
        // come out negative in a signed 32-bit integer.
        if (encoding.ssrc) map.insert("ssrc", static_cast<int64_t>(*encoding.ssrc));
        if (encoding.scalability_mode) map.insert("scalabilityMode", fromEngine(*encoding.scalability_mode));
        map.insert("networkPriority", priorityText(encoding.network_priority));
        encodings.emplace_back(std::move(map));
    }
    EncodableList extensions;
    for (const auto& extension : parameters.header_extensions) {
        extensions.emplace_back(EncodableMap{
            {"uri", fromEngine(extension.uri)}, {"id", extension.id}, {"encrypted", extension.encrypt}});
    }
    EncodableList codecs;
    for (const auto& codec : parameters.codecs) {
        EncodableMap codecParameters;
        // Codec parameters are texts on both sides, numeric ones included, so a value of 10
        // arrives as "10".
        for (const auto& [name, value] : codec.parameters) codecParameters.insert(fromEngine(name), fromEngine(value));
        EncodableMap map{{"payloadType", codec.payload_type},
                         {"name", fromEngine(codec.name)},
                         {"kind", fromEngine(cricket::MediaTypeToString(codec.kind))}};
        if (codec.clock_rate) map.insert("clockRate", *codec.clock_rate);
        if (codec.num_channels) map.insert("numChannels", *codec.num_channels);
        map.insert("parameters", std::move(codecParameters));
        codecs.emplace_back(std::move(map));
    }
    EncodableMap map{{"encodings", std::move(encodings)},
                     {"headerExtensions", std::move(extensions)},
                     {"codecs", std::move(codecs)},
                     {"rtcp", EncodableMap{{"reducedSize", parameters.rtcp.reduced_size},
                                           {"cname", fromEngine(parameters.rtcp.cname)}}}};
    // An empty transaction id means there is none, and the key is then left out.
    if (!parameters.transaction_id.empty()) map.insert("transactionId", fromEngine(parameters.transaction_id));
    if (parameters.degradation_preference) {
        map.insert("degradationPreference",
                   QString::fromUtf8(webrtc::DegradationPreferenceToString(*parameters.degradation_preference)));
    }
    return map;
}

// A track the engine holds, in the form the binding reads; local tracks the media half knows
// come in its own form (with their capture settings and audio control keys).
EncodableMap engineTrackMap(const webrtc::MediaStreamTrackInterface& track) {
    // The engine's track has no separate label, so the id serves as both. "settings" is an empty
    // map instead of a missing key, so the form keeps its shape for tracks without capture
    // settings.
    const QString id = fromEngine(track.id());
    return EncodableMap{{"id", id},
                        {"label", id},
                        {"kind", fromEngine(track.kind())},
                        {"enabled", track.enabled()},
                        {"settings", EncodableMap()}};
}

// Converts one statistics value by its declared type. The member must be defined, since each case
// dereferences it; `statsList` tests that before calling.
EncodableValue statsMemberValue(const webrtc::RTCStatsMemberInterface& member) {
    using Type = webrtc::RTCStatsMemberInterface;
    // Builds a wire list from any vector of values; `convert` decides how one element is written,
    // so unsigned 64-bit elements get the same overflow treatment as single ones.
    auto listOf = [](const auto& values, auto convert) {
        EncodableList list;
        for (const auto& value : values) list.push_back(convert(value));
        return EncodableValue(std::move(list));
    };
    auto same = [](const auto& value) { return EncodableValue(value); };
    auto text = [](const std::string& value) { return EncodableValue(fromEngine(value)); };
    // Takes a plain bool because the elements of a vector<bool> can be proxy objects in some
    // standard libraries; the parameter type forces the conversion.
    auto flag = [](bool value) { return EncodableValue(value); };
    switch (member.type()) {
    case Type::kBool: return *member.cast_to<webrtc::RTCStatsMember<bool>>();
    case Type::kInt32: return *member.cast_to<webrtc::RTCStatsMember<int32_t>>();
    case Type::kUint32: return *member.cast_to<webrtc::RTCStatsMember<uint32_t>>();
    case Type::kInt64: return *member.cast_to<webrtc::RTCStatsMember<int64_t>>();
    case Type::kUint64: return unsignedValue(*member.cast_to<webrtc::RTCStatsMember<uint64_t>>());
    case Type::kDouble: return *member.cast_to<webrtc::RTCStatsMember<double>>();
    case Type::kString: return fromEngine(*member.cast_to<webrtc::RTCStatsMember<std::string>>());
    case Type::kSequenceBool: return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<bool>>>(), flag);
    case Type::kSequenceInt32: return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<int32_t>>>(), same);
    case Type::kSequenceUint32: return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<uint32_t>>>(), same);
    case Type::kSequenceInt64: return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<int64_t>>>(), same);
    case Type::kSequenceUint64:
        return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<uint64_t>>>(), unsignedValue);
    case Type::kSequenceDouble: return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<double>>>(), same);
    case Type::kSequenceString:
        return listOf(*member.cast_to<webrtc::RTCStatsMember<std::vector<std::string>>>(), text);
    // The braces give `map` its own scope; without them the later case labels would jump past its
    // initialization, which does not compile.
    case Type::kMapStringUint64: {
        EncodableMap map;
        for (const auto& [key, value] : *member.cast_to<webrtc::RTCStatsMember<std::map<std::string, uint64_t>>>()) {
            map.insert(fromEngine(key), unsignedValue(value));
        }
        return map;
    }
    case Type::kMapStringDouble: {
        EncodableMap map;
        for (const auto& [key, value] : *member.cast_to<webrtc::RTCStatsMember<std::map<std::string, double>>>()) {
            map.insert(fromEngine(key), value);
        }
        return map;
    }
    }
    // Types without a case above still reach the app, as the engine's own text for the value.
    return fromEngine(member.ValueToString());
}

EncodableList statsList(const webrtc::RTCStatsReport& report) {
    EncodableList reports;
    for (const webrtc::RTCStats& stats : report) {
        EncodableMap values;
        for (const webrtc::RTCStatsMemberInterface* member : stats.Members()) {
            // Undefined members are skipped, so a missing key means the engine had no value; it
            // does not mean zero.
            if (member->is_defined()) values.insert(QString::fromUtf8(member->name()), statsMemberValue(*member));
        }
        // The engine counts in microseconds and the app gets milliseconds with the fraction kept:
        // 1500250 becomes 1500.25.
        reports.emplace_back(EncodableMap{{"id", fromEngine(stats.id())},
                                          {"type", QString::fromUtf8(stats.type())},
                                          {"timestamp", static_cast<double>(stats.timestamp_us()) / 1000.0},
                                          {"values", std::move(values)}});
    }
    return reports;
}

// Reads only the keys handled below and ignores others. A missing or null "iceServers" gives an
// empty list, and a missing policy leaves the default of PeerConnectionConfiguration in place.
PeerConnectionConfiguration configurationFrom(const EncodableMap& configuration) {
    PeerConnectionConfiguration result;
    if (const auto* servers = configuration.find("iceServers"); servers && !servers->isNull()) {
        const auto* list = servers->getIf<EncodableList>();
        if (!list) badArguments(QStringLiteral("Expected a list at \"iceServers\""));
        for (const EncodableValue& entry : *list) {
            const auto* server = entry.getIf<EncodableMap>();
            if (!server) badArguments(QStringLiteral("Expected a map in \"iceServers\""));
            IceServer value;
            // "url" is consulted only when the key "urls" is absent. With "urls" present but null
            // the server gets no addresses, even if "url" is filled.
            for (const std::string& url : textList(*server, server->contains("urls") ? "urls" : "url")) {
                value.urls.push_back(fromEngine(url));
            }
            value.username = optionalText(*server, "username").value_or(QString());
            value.credential = optionalText(*server, "credential").value_or(QString());
            result.iceServers.push_back(std::move(value));
        }
    }
    if (const auto policy = optionalText(configuration, "iceTransportPolicy")) {
        if (*policy == QLatin1String("relay")) {
            result.iceTransportPolicy = IceTransportPolicy::relay;
        } else if (*policy == QLatin1String("all")) {
            result.iceTransportPolicy = IceTransportPolicy::all;
        } else {
            // An unknown policy is refused instead of falling back to the default, so a misspelt
            // "relay" does not quietly permit direct candidates.
            badArguments(QStringLiteral("Unknown ICE transport policy \"%1\"").arg(*policy));
        }
    }
    return result;
}

// Checks only that both texts are there. An unknown type passes here and is refused by
// PeerConnection, so it comes back through `done` as the method's "Failed" error, not as
// "invalidArguments".
SessionDescription descriptionFrom(const EncodableMap& arguments) {
    const EncodableMap& description = mapArgument(arguments, "description");
    return SessionDescription{textArgument(description, "type"), textArgument(description, "sdp")};
}

EncodableMap descriptionMap(const SessionDescription& description) {
    return EncodableMap{{"sdp", description.sdp}, {"type", description.type}};
}

}  // namespace

// ---- one connection ----

// What a data channel reports, carried to the connection's thread through its queue, after the
// connection's own reports of the same moment.
class DataChannelRelay final : public webrtc::DataChannelObserver {
public:
    DataChannelRelay(PeerConnectionHost::Connection* connection, QString quorvelId,
                     webrtc::DataChannelInterface* channel, UiQueue queue)
        : _connection(connection), _quorvelId(std::move(quorvelId)), _channel(channel), _queue(std::move(queue)) {}

    void OnStateChange() override;
    void OnMessage(const webrtc::DataBuffer& buffer) override;

private:
    // Not owned, and used only inside posted tasks on the connection's thread.
    PeerConnectionHost::Connection* _connection;
    // Tasks carry this id instead of a pointer to the HostDataChannel, because the app may have
    // closed the channel by the time a task runs.
    QString _quorvelId;
    // A plain pointer is enough: the HostDataChannel that owns this relay also holds a counted
    // reference to the channel, and unregisters the relay before either goes.
    webrtc::DataChannelInterface* _channel;
    UiQueue _queue;
};

struct HostDataChannel {
    QString quorvelId;
    rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
    // Registered with the channel as a bare pointer, so it has to stay at the same address and
    // exist until UnregisterObserver returns.
    std::unique_ptr<DataChannelRelay> relay;
    std::unique_ptr<HostEventStream> events;

    // The body runs before the members are destroyed, so the relay still exists while the engine
    // may be calling it. `channel` must be set, as it is dereferenced here.
    ~HostDataChannel() {
        // Returns once the engine has stopped calling the relay.
        channel->UnregisterObserver();
    }
};

// One connection with everything the app can refer to by id on it: data channels, transceivers,
// remote tracks and streams, and requests waiting for an answer. It lives on the connection's
// thread and is itself the media sink.
struct PeerConnectionHost::Connection final : PeerConnectionMediaSink {
    Connection(HostContext& context, std::unique_ptr<PeerConnection> engineConnection)
        : context(context),
          connection(std::move(engineConnection)),
          id(connection->id()),
          events(context.messenger, kPeerConnectionEvents + id) {
        // The engine may already have reported something, but its reports are queued for this
        // thread and arrive after this constructor returns. Setting the sink and connecting the
        // signals here therefore misses none.
        connection->setMediaSink(this);
        // Makes one handler per state signal. `name` is captured as a bare pointer, which holds
        // because the callers pass string literals.
        auto send = [this](const char* name) {
            return [this, name](const QString& state) {
                events.send(EncodableMap{{"event", name}, {"state", state}});
            };
        };
        // The PeerConnection is both sender and context object, since this struct is no QObject.
        // The handlers capture `this` and disappear together with the PeerConnection, which this
        // struct owns.
        QObject::connect(connection.get(), &PeerConnection::signalingStateChanged, connection.get(), send("signalingState"));
        QObject::connect(connection.get(), &PeerConnection::iceGatheringStateChanged, connection.get(),
                         send("iceGatheringState"));
        QObject::connect(connection.get(), &PeerConnection::iceConnectionStateChanged, connection.get(),
                         send("iceConnectionState"));
        QObject::connect(connection.get(), &PeerConnection::connectionStateChanged, connection.get(),
                         send("peerConnectionState"));
        QObject::connect(connection.get(), &PeerConnection::iceCandidateFound, connection.get(),
                         [this](const IceCandidate& candidate) {
                             events.send(EncodableMap{
                                 {"event", "onCandidate"},
                                 {"candidate", EncodableMap{{"candidate", candidate.candidate},
                                                            {"sdpMid", candidate.sdpMid},
                                                            {"sdpMLineIndex", candidate.sdpMLineIndex}}}});
                         });
        QObject::connect(connection.get(), &PeerConnection::renegotiationNeeded, connection.get(),
                         [this] { events.send(EncodableMap{{"event", "onRenegotiationNeeded"}}); });
    }

    ~Connection() override {
        // The order matters. First the sink is cleared so that no report reaches a half-destroyed
        // object, then the data channels unregister their relays while the engine connection still
        // exists.
        connection->setMediaSink(nullptr);
        dataChannels.clear();
        // Closes the engine connection and drops its queued tasks. Those tasks hold plain pointers
        // to this object, so they must be gone before `pending` is walked and the members go.
        connection.reset();
        // Whatever the engine never answered now never will.
        for (auto& [number, result] : pending) {
            result->error(QStringLiteral("peerConnectionClosed"), QStringLiteral("The peer connection was released."));
        }
    }

    // The gate to the engine: throws once the connection is closed. Some methods call it and
    // ignore the result, just for this check, and they must do so before `hold` takes the result
    // away.
    webrtc::PeerConnectionInterface& engine() const {
        if (connection->isClosed()) {
            throw HostFailure{QStringLiteral("peerConnectionClosed"), QStringLiteral("The peer connection is closed.")};
        }
        return *connection->engineConnection();
    }

    // A request answered later by the engine: its result waits here, on this thread, so that an
    // engine callback that never runs is destroyed on an engine thread without answering there.
    int64_t hold(std::unique_ptr<MethodResult> result) {
        // Numbers count up from 0 and are not reused within a connection, so a late callback
        // cannot pick up the result of another request.
        const int64_t number = nextPending++;
        pending.emplace(number, std::move(result));
        return number;
    }
    // Removes the result as it hands it out, so a request is answered at most once. A number that
    // was already taken gives null, which callers treat as nothing left to do.
    std::unique_ptr<MethodResult> take(int64_t number) {
        auto found = pending.find(number);
        if (found == pending.end()) return nullptr;
        auto result = std::move(found->second);
        pending.erase(found);
        return result;
    }

    // Gives a transceiver its id the first time it is seen, "0", then "1" and so on, and the same
    // id afterwards. The mid cannot serve, since it is unset before negotiation.
    QString transceiverIdOf(const rtc::scoped_refptr<webrtc::RtpTransceiverInterface>& transceiver) {
        for (const auto& [known, id] : transceiverIds) {
            if (known.get() == transceiver.get()) return id;
        }
        const QString id = QString::number(nextTransceiver++);
        // The stored reference keeps the transceiver alive, so its address, which is what the
        // search compares, cannot be reused by a different one while this connection exists.
        transceiverIds.emplace_back(transceiver, id);
        return id;
    }

    // Finds only transceivers already described to the app by `transceiverMap`, because that is
    // where ids are handed out.
    rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiverById(const QString& transceiverId) const {
        for (const auto& [known, id] : transceiverIds) {
            if (id == transceiverId) return known;
        }
        throw HostFailure{QStringLiteral("transceiverNotFound"),
                          QStringLiteral("No transceiver \"%1\" on this peer connection.").arg(transceiverId)};
    }

    EncodableMap localTrackMap(const webrtc::MediaStreamTrackInterface& track) const {
        if (context.localMedia) {
            // An empty map means the media half does not know the track, and the engine's plain
            // form is sent instead. The same happens when there is no media half.
            EncodableMap map = context.localMedia->localTrackMap(fromEngine(track.id()));
            if (!map.empty()) return map;
        }
        return engineTrackMap(track);
    }

    EncodableMap senderMap(const webrtc::RtpSenderInterface& sender) const {
        const auto track = sender.track();
        // A sender without a track is legal, for instance after "rtpSenderReplaceTrack" with no
        // track id, and shows as an empty map.
        return EncodableMap{{"senderId", fromEngine(sender.id())},
                            {"track", track ? localTrackMap(*track) : EncodableMap()},
                            {"rtpParameters", rtpParametersMap(sender.GetParameters())},
                            {"ownsTrack", false}};
    }

    EncodableMap receiverMap(const webrtc::RtpReceiverInterface& receiver) const {
        // The receiver must have a track, as it is dereferenced here; `trackAdded` returns before
        // this call when there is none.
        return EncodableMap{{"receiverId", fromEngine(receiver.id())},
                            {"track", engineTrackMap(*receiver.track())},
                            {"rtpParameters", rtpParametersMap(receiver.GetParameters())}};
    }

    EncodableMap transceiverMap(const rtc::scoped_refptr<webrtc::RtpTransceiverInterface>& transceiver) {
        // A stopped transceiver reports "stopped" whatever direction it still holds. Building the
        // map may also assign the id, which is why this method is not const.
        EncodableMap map{{"transceiverId", transceiverIdOf(transceiver)},
                         {"direction", directionText(transceiver->stopped() ? webrtc::RtpTransceiverDirection::kStopped
                                                                            : transceiver->direction())}};
        // Before negotiation there is no mid, and the key is left out.
        if (const auto mid = transceiver->mid()) map.insert("mid", fromEngine(*mid));
        map.insert("sender", senderMap(*transceiver->sender()));
        map.insert("receiver", receiverMap(*transceiver->receiver()));
        return map;
    }

    EncodableMap streamMap(webrtc::MediaStreamInterface& stream) const {
        EncodableList audio;
        for (const auto& track : stream.GetAudioTracks()) audio.emplace_back(engineTrackMap(*track));
        EncodableList video;
        for (const auto& track : stream.GetVideoTracks()) video.emplace_back(engineTrackMap(*track));
        // "ownerTag" is this connection's id, the same one `remoteStream` expects together with
        // the stream id.
        return EncodableMap{{"streamId", fromEngine(stream.id())},
                            {"ownerTag", id},
                            {"audioTracks", std::move(audio)},
                            {"videoTracks", std::move(video)}};
    }

    void trackAdded(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override {
        const auto receiver = transceiver->receiver();
        const auto track = receiver->track();
        if (!track) return;
        // Stored before any event is sent, so the app can look the track up as soon as it hears of
        // it. The same holds for the streams below.
        remoteTracks[fromEngine(track->id())] = track;
        EncodableList streams;
        for (const auto& stream : receiver->streams()) {
            remoteStreams[fromEngine(stream->id())] = stream;
            // One "onAddTrack" goes out per stream, then a single "onTrack" with all of them. A
            // track in two streams gives three events; a track in no stream gives just "onTrack"
            // with an empty list.
            events.send(EncodableMap{
                {"event", "onAddTrack"}, {"streamId", fromEngine(stream->id())}, {"track", engineTrackMap(*track)}});
            streams.emplace_back(streamMap(*stream));
        }
        events.send(EncodableMap{{"event", "onTrack"},
                                 {"streams", std::move(streams)},
                                 {"transceiver", transceiverMap(transceiver)},
                                 {"receiver", receiverMap(*receiver)},
                                 {"track", engineTrackMap(*track)}});
    }

    void trackRemoved(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override {
        const auto track = receiver->track();
        if (!track) return;
        const QString trackId = fromEngine(track->id());
        // Only the track is forgotten. Its streams stay in `remoteStreams` until the connection is
        // released.
        remoteTracks.erase(trackId);
        events.send(EncodableMap{{"event", "onRemoveTrack"}, {"trackId", trackId}});
    }

    void dataChannelOpened(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        // The channel is registered under its quorvelId before the app is told, so a request that
        // names that id right after the event finds it.
        HostDataChannel& added = keep(std::move(channel));
        const int id = added.channel->id();
        events.send(EncodableMap{{"event", "didOpenDataChannel"},
                                 {"id", id},
                                 {"label", fromEngine(added.channel->label())},
                                 {"quorvelId", added.quorvelId}});
    }

    // Takes a channel from either side, ours or the remote's, into `dataChannels` and starts
    // relaying its reports. The returned reference is valid until the channel is closed by the app
    // or the connection is released.
    HostDataChannel& keep(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
        auto entry = std::make_unique<HostDataChannel>();
        entry->quorvelId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->channel = std::move(channel);
        entry->events = std::make_unique<HostEventStream>(context.messenger, kDataChannelEvents + id + entry->quorvelId);
        entry->relay = std::make_unique<DataChannelRelay>(this, entry->quorvelId, entry->channel.get(), connection->queue());
        // Registered last, once the event stream and the relay exist. Reports may start at once on
        // the signaling thread, yet they are posted to this thread and look the channel up only
        // after it was added below.
        entry->channel->RegisterObserver(entry->relay.get());
        // Taken before `entry` is moved from; the object itself stays where it is on the heap, so
        // the reference holds.
        HostDataChannel& kept = *entry;
        dataChannels.emplace(kept.quorvelId, std::move(entry));
        return kept;
    }

    void dataChannelEvent(const QString& quorvelId, EncodableMap event) {
        // A channel closed by the app is already gone from the map while its last reports may
        // still be queued; those are dropped here.
        const auto found = dataChannels.find(quorvelId);
        if (found != dataChannels.end()) found->second->events->send(std::move(event));
    }

    HostContext& context;
    // Must stay declared before `id`, and `id` before `events`, because each is initialized from
    // the one before.
    std::unique_ptr<PeerConnection> connection;
    const QString id;
    HostEventStream events;
    std::map<QString, std::unique_ptr<HostDataChannel>> dataChannels;
    std::vector<std::pair<rtc::scoped_refptr<webrtc::RtpTransceiverInterface>, QString>> transceiverIds;
    int64_t nextTransceiver = 0;
    std::map<QString, rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>> remoteTracks;
    std::map<QString, rtc::scoped_refptr<webrtc::MediaStreamInterface>> remoteStreams;
    // Touched only on the connection's thread. What is still in here when the connection is
    // released gets a "peerConnectionClosed" error.
    std::map<int64_t, std::unique_ptr<MethodResult>> pending;
    int64_t nextPending = 0;
};

// Runs on the engine's signaling thread: copies values and posts. The post runs only while the
// connection's engine object (the queue's context) lives, and so while the connection does.
void DataChannelRelay::OnStateChange() {
    // The id is negative until the engine has assigned one; the event then carries null instead of
    // -1.
    const int id = _channel->id();
    // The state is read now and not when the task runs, so two quick changes reach the app as two
    // events with their own states.
    EncodableMap event{{"event", "dataChannelStateChanged"},
                       {"id", id >= 0 ? EncodableValue(id) : EncodableValue()},
                       {"state", dataChannelStateText(_channel->state())}};
    _queue.post([connection = _connection, quorvelId = _quorvelId, event = std::move(event)]() mutable {
        connection->dataChannelEvent(quorvelId, std::move(event));
    });
}

void DataChannelRelay::OnMessage(const webrtc::DataBuffer& buffer) {
    // Copies the bytes, because the buffer belongs to the engine and is valid only during this
    // call.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer.data.cdata()), static_cast<qsizetype>(buffer.data.size()));
    const int id = _channel->id();
    // The app tells the two kinds apart by "type": binary messages arrive as raw bytes and text is
    // decoded as UTF-8. The bytes 68 69 (hex) sent as text become "hi".
    EncodableMap event{{"event", "dataChannelReceiveMessage"},
                       {"id", id >= 0 ? EncodableValue(id) : EncodableValue()},
                       {"type", buffer.binary ? "binary" : "text"},
                       {"data", buffer.binary ? EncodableValue(bytes) : EncodableValue(QString::fromUtf8(bytes))}};
    _queue.post([connection = _connection, quorvelId = _quorvelId, event = std::move(event)]() mutable {
        connection->dataChannelEvent(quorvelId, std::move(event));
    });
}

namespace {

// Statistics arrive on the signaling thread; they are turned into values there.
class StatsRelay : public webrtc::RTCStatsCollectorCallback {
public:
    // Good for one request: the delivery moves `done` into the posted task.
    StatsRelay(UiQueue queue, std::function<void(EncodableList)> done) : _queue(std::move(queue)), _done(std::move(done)) {}

    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override {
        // The report is flattened to plain values before posting, so this thread does not have to
        // touch the engine's statistics objects.
        _queue.post([done = std::move(_done), reports = statsList(*report)]() mutable { done(std::move(reports)); });
    }

private:
    UiQueue _queue;
    std::function<void(EncodableList)> _done;
};

using Body = std::function<void(const EncodableMap& arguments, std::unique_ptr<MethodResult>& result)>;

// Every refusal becomes an error reply; nothing a request carries reaches the engine unchecked.
HostMethodHandler guarded(QString method, Body body) {
    // Wraps a method body so that a thrown failure becomes a reply. The body gets the result by
    // reference: if it throws before moving the result away, this wrapper can still answer; if it
    // has parked the result, the pointer is null and nothing is sent twice. A body that replies
    // itself must do so as its last step.
    return [method = std::move(method), body = std::move(body)](const EncodableMap& arguments,
                                                                std::unique_ptr<MethodResult> result) {
        try {
            body(arguments, result);
        } catch (const HostFailure& failure) {
            // HostFailure is not derived from std::exception and carries its own code, so it needs
            // this separate handler. The ones below build the code from the method's name.
            if (result) result->error(failure.code, failure.message);
        } catch (const Exception& failure) {
            if (result) result->error(method + QStringLiteral("Failed"), failure.message());
        } catch (const std::exception& failure) {
            if (result) result->error(method + QStringLiteral("Failed"), QString::fromUtf8(failure.what()));
        }
    };
}

}  // namespace

// ---- the methods ----

PeerConnectionHost::PeerConnectionHost(HostContext& context, Engine& engine) : _context(context), _engine(engine) {
    // Lets users of the context find remote tracks and streams through this object. The handlers
    // added below capture `this`, so they must be called only while it lives.
    _context.remoteMedia = this;
    auto& methods = _context.methods;

    methods.add("createPeerConnection", guarded("createPeerConnection", [this](const EncodableMap& arguments,
                                                                               std::unique_ptr<MethodResult>& result) {
        const auto* configuration = arguments.find("configuration");
        const EncodableMap none;
        // A missing or null configuration means defaults; any other value that is not a map is
        // refused.
        if (configuration && !configuration->isNull() && !configuration->is<EncodableMap>()) {
            badArguments(QStringLiteral("Expected a map at \"configuration\""));
        }
        const PeerConnectionConfiguration parsed =
            configurationFrom(configuration && configuration->is<EncodableMap>() ? configuration->get<EncodableMap>() : none);
        // If the engine refuses, this throws before anything is added to `_connections`, and the
        // app gets "createPeerConnectionFailed".
        auto created = std::make_unique<Connection>(_context, _engine.createPeerConnection(parsed));
        const QString id = created->id;
        _connections.emplace(id, std::move(created));
        result->success(EncodableMap{{"peerConnectionId", id}});
    }));

    // Builds the handler for both requests; they differ only in the engine call and in the name
    // used in error codes.
    auto describe = [this](bool offer) {
        const QString method = offer ? QStringLiteral("createOffer") : QStringLiteral("createAnswer");
        // Constraints are accepted and not applied: the transceivers say what is offered.
        return guarded(method, [this, offer, method](const EncodableMap& arguments, std::unique_ptr<MethodResult>& result) {
            Connection& connection = connectionOf(arguments);
            // Called only to refuse a closed connection while `result` can still be answered by
            // `guarded`.
            connection.engine();
            const int64_t number = connection.hold(std::move(result));
            // The callback holds a plain pointer to the Connection. That works because it runs
            // from the connection's queue, whose tasks are dropped when the Connection is
            // released.
            auto done = [connection = &connection, number, method](std::optional<SessionDescription> description,
                                                                   QString error) {
                auto result = connection->take(number);
                if (!result) return;
                if (description) {
                    result->success(descriptionMap(*description));
                } else {
                    result->error(method + QStringLiteral("Failed"), error);
                }
            };
            if (offer) {
                connection.connection->createOffer(std::move(done));
            } else {
                connection.connection->createAnswer(std::move(done));
            }
        });
    };
    methods.add("createOffer", describe(true));
    methods.add("createAnswer", describe(false));

    auto setDescription = [this](bool local) {
        const QString method = local ? QStringLiteral("setLocalDescription") : QStringLiteral("setRemoteDescription");
        return guarded(method, [this, local, method](const EncodableMap& arguments, std::unique_ptr<MethodResult>& result) {
            Connection& connection = connectionOf(arguments);
            // Read before the result is parked, since a missing or misshapen description throws.
            const SessionDescription description = descriptionFrom(arguments);
            connection.engine();
            const int64_t number = connection.hold(std::move(result));
            auto done = [connection = &connection, number, method](QString error) {
                auto result = connection->take(number);
                if (!result) return;
                // The empty text is success by the contract of PeerConnection::Done.
                if (error.isEmpty()) {
                    result->success();
                } else {
                    result->error(method + QStringLiteral("Failed"), error);
                }
            };
            if (local) {
                connection.connection->setLocalDescription(description, std::move(done));
            } else {
                connection.connection->setRemoteDescription(description, std::move(done));
            }
        });
    };
    methods.add("setLocalDescription", setDescription(true));
    methods.add("setRemoteDescription", setDescription(false));

    methods.add("addCandidate", guarded("addCandidate", [this](const EncodableMap& arguments,
                                                               std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const EncodableMap& candidate = mapArgument(arguments, "candidate");
        // A missing index means the first media section, 0, although IceCandidate itself defaults
        // to -1.
        const int64_t index = optionalInt(candidate, "sdpMLineIndex").value_or(0);
        // Checked before narrowing to int: 2147483648 is refused here instead of turning into a
        // negative index.
        if (index < 0 || index > std::numeric_limits<int>::max()) badArguments(QStringLiteral("\"sdpMLineIndex\" out of range"));
        IceCandidate value{textArgument(candidate, "candidate"), optionalText(candidate, "sdpMid").value_or(QString()),
                           static_cast<int>(index)};
        connection.engine();
        const int64_t number = connection.hold(std::move(result));
        connection.connection->addIceCandidate(value, [connection = &connection, number](QString error) {
            auto result = connection->take(number);
            if (!result) return;
            if (error.isEmpty()) {
                result->success();
            } else {
                result->error(QStringLiteral("addCandidateFailed"), error);
            }
        });
    }));

    methods.add("restartIce", guarded("restartIce", [this](const EncodableMap& arguments,
                                                           std::unique_ptr<MethodResult>& result) {
        // Only asks for new ICE credentials in the next offer. The success reply does not mean
        // that ICE has restarted; the app still has to negotiate.
        connectionOf(arguments).engine().RestartIce();
        result->success();
    }));

    methods.add("addTrack", guarded("addTrack", [this](const EncodableMap& arguments,
                                                       std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const QString trackId = textArgument(arguments, "trackId");
        const std::vector<std::string> streamIds = textList(arguments, "streamIds");
        // Only local tracks can be sent, and only through the media half; without one, any id is
        // reported as not found.
        auto track = _context.localMedia ? _context.localMedia->localTrack(trackId) : nullptr;
        if (!track) {
            throw HostFailure{QStringLiteral("trackNotFound"), QStringLiteral("No local track \"%1\".").arg(trackId)};
        }
        // The closed check happens here, after the track lookup, so an unknown track on a closed
        // connection is reported as "trackNotFound".
        auto added = connection.engine().AddTrack(track, streamIds);
        if (!added.ok()) engineFailure(QStringLiteral("addTrack"), errorText(added.error()));
        result->success(connection.senderMap(*added.value()));
    }));

    methods.add("addTransceiver", guarded("addTransceiver", [this](const EncodableMap& arguments,
                                                                   std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        webrtc::RtpTransceiverInit init;
        // Null counts as not given and leaves the engine's defaults; a value that is not a map is
        // refused by `mapArgument`.
        if (const auto* given = arguments.find("transceiverInit"); given && !given->isNull()) {
            const EncodableMap& map = mapArgument(arguments, "transceiverInit");
            if (const auto direction = optionalText(map, "direction")) init.direction = directionFromText(*direction);
            init.stream_ids = textList(map, "streamIds");
        }
        webrtc::RTCErrorOr<rtc::scoped_refptr<webrtc::RtpTransceiverInterface>> added;
        // A track id decides the kind by itself, and "mediaType" is then not read. Without a track
        // the media type is required and must be "audio" or "video".
        if (const auto trackId = optionalText(arguments, "trackId")) {
            auto track = _context.localMedia ? _context.localMedia->localTrack(*trackId) : nullptr;
            if (!track) {
                throw HostFailure{QStringLiteral("trackNotFound"), QStringLiteral("No local track \"%1\".").arg(*trackId)};
            }
            added = connection.engine().AddTransceiver(track, init);
        } else {
            const QString kind = textArgument(arguments, "mediaType");
            if (kind != QLatin1String("audio") && kind != QLatin1String("video")) {
                badArguments(QStringLiteral("Unknown media type \"%1\"").arg(kind));
            }
            added = connection.engine().AddTransceiver(
                kind == QLatin1String("audio") ? cricket::MEDIA_TYPE_AUDIO : cricket::MEDIA_TYPE_VIDEO, init);
        }
        if (!added.ok()) engineFailure(QStringLiteral("addTransceiver"), errorText(added.error()));
        // Describing the new transceiver gives it its id, which later direction requests must
        // name.
        result->success(connection.transceiverMap(added.value()));
    }));

    methods.add("getTransceivers", guarded("getTransceivers", [this](const EncodableMap& arguments,
                                                                     std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        EncodableList transceivers;
        // Also reaches transceivers that came from a remote description. They get ids here if they
        // have none yet; known ones keep theirs, so repeated calls agree.
        for (const auto& transceiver : connection.engine().GetTransceivers()) {
            transceivers.emplace_back(connection.transceiverMap(transceiver));
        }
        result->success(EncodableMap{{"transceivers", std::move(transceivers)}});
    }));

    methods.add("rtpTransceiverSetDirection", guarded("rtpTransceiverSetDirection", [this](
                                                                                        const EncodableMap& arguments,
                                                                                        std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const auto transceiver = connection.transceiverById(textArgument(arguments, "transceiverId"));
        const auto direction = directionFromText(textArgument(arguments, "direction"));
        // The transceiver was found in our own list, which survives closing, so the closed state
        // needs its own check before the engine is changed.
        connection.engine();
        const webrtc::RTCError set = transceiver->SetDirectionWithError(direction);
        if (!set.ok()) engineFailure(QStringLiteral("rtpTransceiverSetDirection"), errorText(set));
        result->success();
    }));

    methods.add("rtpTransceiverGetCurrentDirection", guarded("rtpTransceiverGetCurrentDirection", [this](
                                                                                                      const EncodableMap& arguments,
                                                                                                      std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const auto transceiver = connection.transceiverById(textArgument(arguments, "transceiverId"));
        // The negotiated direction, which can differ from the one asked for. Before negotiation
        // there is none, and the reply is a success without a value. A closed connection is not
        // refused here.
        const auto direction = transceiver->current_direction();
        if (direction) {
            result->success(EncodableMap{{"result", directionText(*direction)}});
        } else {
            result->success();
        }
    }));

    methods.add("rtpSenderReplaceTrack", guarded("rtpSenderReplaceTrack", [this](const EncodableMap& arguments,
                                                                                 std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const QString senderId = textArgument(arguments, "rtpSenderId");
        // Missing, null and empty ids all mean "no track": the sender then gets a null track and
        // stops sending media.
        const QString trackId = optionalText(arguments, "trackId").value_or(QString());
        rtc::scoped_refptr<webrtc::RtpSenderInterface> sender;
        for (const auto& candidate : connection.engine().GetSenders()) {
            if (fromEngine(candidate->id()) == senderId) sender = candidate;
        }
        if (!sender) {
            throw HostFailure{QStringLiteral("senderNotFound"), QStringLiteral("No sender \"%1\" on this peer connection.").arg(senderId)};
        }
        rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track;
        if (!trackId.isEmpty()) {
            track = _context.localMedia ? _context.localMedia->localTrack(trackId) : nullptr;
            // A given but unknown id is an error, so a mistyped id does not silence the sender.
            if (!track) {
                throw HostFailure{QStringLiteral("trackNotFound"), QStringLiteral("No local track \"%1\".").arg(trackId)};
            }
        }
        // The engine reports only true or false here, for instance false for a video track on an
        // audio sender, so the error text is our own.
        if (!sender->SetTrack(track.get())) {
            engineFailure(QStringLiteral("rtpSenderReplaceTrack"), QStringLiteral("The sender did not take the track."));
        }
        result->success();
    }));

    methods.add("createDataChannel", guarded("createDataChannel", [this](const EncodableMap& arguments,
                                                                         std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const QString label = textArgument(arguments, "label");
        webrtc::DataChannelInit init;
        if (const auto* given = arguments.find("dataChannelDict"); given && !given->isNull()) {
            const EncodableMap& map = mapArgument(arguments, "dataChannelDict");
            init.ordered = optionalBool(map, "ordered").value_or(true);
            // A negative lifetime counts as not given, and a large one is capped at the int range:
            // -1 leaves the limit unset, and 3000000000 becomes 2147483647.
            if (const auto lifetime = optionalInt(map, "maxPacketLifeTime"); lifetime && *lifetime >= 0) {
                init.maxRetransmitTime = static_cast<int>(std::min<int64_t>(*lifetime, std::numeric_limits<int>::max()));
            }
            // Handled like the lifetime. If both limits are given, both are passed on and the
            // engine judges the combination.
            if (const auto retransmits = optionalInt(map, "maxRetransmits"); retransmits && *retransmits >= 0) {
                init.maxRetransmits = static_cast<int>(std::min<int64_t>(*retransmits, std::numeric_limits<int>::max()));
            }
            init.protocol = toEngine(optionalText(map, "protocol").value_or(QString()));
            init.negotiated = optionalBool(map, "negotiated").value_or(false);
            // A stream id is ours to pick only for a channel both sides agreed on; otherwise the
            // engine picks one that fits its DTLS role.
            if (init.negotiated) {
                const int64_t id = optionalInt(map, "id").value_or(-1);
                // Valid ids run from 0 to 65534. A missing id becomes -1 and is refused as well,
                // since both sides must name the same number for a negotiated channel.
                if (id < 0 || id > 65534) badArguments(QStringLiteral("A negotiated data channel needs an \"id\""));
                init.id = static_cast<int>(id);
            }
        }
        auto created = connection.engine().CreateDataChannelOrError(toEngine(label), &init);
        if (!created.ok()) engineFailure(QStringLiteral("createDataChannel"), errorText(created.error()));
        HostDataChannel& kept = connection.keep(created.MoveValue());
        // The engine may not have picked an id yet, in which case the reply carries null. The app
        // addresses the channel by its quorvelId, and later channel events carry the id.
        const int id = kept.channel->id();
        result->success(EncodableMap{{"id", id >= 0 ? EncodableValue(id) : EncodableValue()}, {"quorvelId", kept.quorvelId}});
    }));

    methods.add("dataChannelClose", guarded("dataChannelClose", [this](const EncodableMap& arguments,
                                                                       std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        const QString quorvelId = textArgument(arguments, "dataChannelId");
        const auto found = connection.dataChannels.find(quorvelId);
        if (found == connection.dataChannels.end()) {
            throw HostFailure{QStringLiteral("dataChannelNotFound"), QStringLiteral("No data channel \"%1\".").arg(quorvelId)};
        }
        // Our own reference keeps the channel alive past the erase, so it can still be closed.
        const auto channel = found->second->channel;
        // Erasing unregisters the relay first, so the state changes caused by Close are not sent
        // to the app; the success reply is its only answer. This also works on a closed
        // connection.
        connection.dataChannels.erase(found);
        channel->Close();
        result->success();
    }));

    methods.add("getStats", guarded("getStats", [this](const EncodableMap& arguments, std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        auto& engine = connection.engine();
        const int64_t number = connection.hold(std::move(result));
        // The engine takes its own reference to the relay, which keeps it alive until delivery
        // although the temporary ends with this statement.
        engine.GetStats(rtc::make_ref_counted<StatsRelay>(connection.connection->queue(),
                                                          [connection = &connection, number](EncodableList reports) {
                                                              auto result = connection->take(number);
                                                              // If the result is no longer waiting, the reports
                                                              // are simply dropped.
                                                              if (result) result->success(EncodableMap{{"stats", std::move(reports)}});
                                                          })
                            .get());
    }));

    methods.add("peerConnectionClose", guarded("peerConnectionClose", [this](const EncodableMap& arguments,
                                                                             std::unique_ptr<MethodResult>& result) {
        // Stops the engine's side only. The entry, its remote tracks and its waiting requests stay
        // until "peerConnectionDispose"; repeating this is harmless because `close` returns early.
        connectionOf(arguments).connection->close();
        result->success();
    }));

    methods.add("peerConnectionDispose", guarded("peerConnectionDispose", [this](const EncodableMap& arguments,
                                                                                 std::unique_ptr<MethodResult>& result) {
        Connection& connection = connectionOf(arguments);
        // Copied, because the original is a member of the object about to be destroyed.
        const QString id = connection.id;
        // Taken out of the map before it is destroyed, so nothing that runs while the destructor
        // answers the waiting requests can find a half-destroyed connection by its id.
        auto released = std::move(_connections.at(id));
        _connections.erase(id);
        released.reset();
        result->success();
    }));
}

PeerConnectionHost::~PeerConnectionHost() {
    // Cleared explicitly while the context is still in use: destroying a connection answers its
    // waiting requests and ends its event streams.
    _connections.clear();
    // Cleared only if it still points here, so another object registered since then keeps its
    // place.
    if (_context.remoteMedia == this) _context.remoteMedia = nullptr;
}

// The returned reference is valid until the connection is disposed of. Closed connections are
// found too; methods that need an open one go through `engine()`.
PeerConnectionHost::Connection& PeerConnectionHost::connectionOf(const EncodableMap& arguments) const {
    const QString id = textArgument(arguments, "peerConnectionId");
    const auto found = _connections.find(id);
    if (found == _connections.end()) {
        throw HostFailure{QStringLiteral("peerConnectionNotFound"), QStringLiteral("No peer connection \"%1\".").arg(id)};
    }
    return *found->second;
}

// Null when the connection or the track is unknown. Closing does not empty the lists, so a track
// can still be found on a closed connection until that is disposed of, and the returned reference
// keeps the track alive beyond that.
rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> PeerConnectionHost::remoteTrack(const QString& peerConnectionId,
                                                                                    const QString& trackId) const {
    const auto found = _connections.find(peerConnectionId);
    if (found == _connections.end()) return nullptr;
    const auto track = found->second->remoteTracks.find(trackId);
    return track == found->second->remoteTracks.end() ? nullptr : track->second;
}

rtc::scoped_refptr<webrtc::MediaStreamInterface> PeerConnectionHost::remoteStream(const QString& peerConnectionId,
                                                                                  const QString& streamId) const {
    const auto found = _connections.find(peerConnectionId);
    if (found == _connections.end()) return nullptr;
    // Streams are found even after their tracks were removed, since only tracks are erased on
    // removal.
    const auto stream = found->second->remoteStreams.find(streamId);
    return stream == found->second->remoteStreams.end() ? nullptr : stream->second;
}

}  // namespace trivalo::quorvel_engine
