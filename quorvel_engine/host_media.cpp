/*
 * Serves the app's media requests: it opens the microphone and camera, keeps the resulting tracks
 * and streams under fresh ids, lists devices and points video renderers at tracks. Requests arrive
 * by method name, pass through one wrapper that checks the host is still alive, and end in
 * handlers that share three maps of tracks, streams and renderers. A capture enters the track and
 * stream maps together. Disposing its track stops the producer and detaches the track from
 * renderers and streams before the entry goes. Display capture adds its own tracks through
 * adoption, after which they follow the same path.
 */
#include "quorvel_engine/host_media.h"

#include "quorvel_engine/local_video_source.h"
#include "quorvel_engine/qt_audio_device.h"
#include "quorvel_engine/qt_camera_capture.h"
#include "quorvel_engine/synthetic_camera.h"
#include "quorvel_engine/video_renderer_host.h"

#include "api/make_ref_counted.h"
#include "api/media_stream_interface.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QUuid>

#include <map>

namespace trivalo::quorvel_engine {

// Receives the camera's own failure text, of which the app sees only a short error name.
Q_LOGGING_CATEGORY(lcHostMedia, "trivalo.quorvel_engine.media")

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::MethodResult;

// Any choice but synthetic gives the Qt device.
rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDevice(AudioDeviceChoice choice, webrtc::TaskQueueFactory*) {
    // Both devices run their own clock thread; neither needs the engine's task queues.
    if (choice == AudioDeviceChoice::synthetic) return rtc::make_ref_counted<SyntheticAudioDevice>();
    return rtc::make_ref_counted<QtAudioDevice>();
}

namespace {

// Handed out beside each control token and expected back with it; a request that brings a token
// under another version is refused.
constexpr int64_t kLocalAudioControlVersion = 1;
// Marks the app's own media, both as a source domain and as an owner tag, so it is not accepted as
// the tag of a remote owner.
const QString kLocal = QStringLiteral("local");
const QString kSyntheticCameraId = QStringLiteral("synthetic-camera");

// A control token: 128 bits from the system's secure source. Only the app's track holds it.
QString freshControlToken() {
    // Four words of 32 bits are 16 bytes, which the hex form below turns into 32 characters.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

// Names tracks and streams alike. The same text goes to the engine as the track's or stream's id,
// so a lookup works with one id on both sides.
QString freshId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::string toStd(const QString& text) { return text.toStdString(); }

// Null means the key is absent or holds something other than a text. The pointer leads into the
// arguments, so it must not outlive the request.
const QString* textArgument(const EncodableMap& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    return value != nullptr ? value->getIf<QString>() : nullptr;
}

// Empty when the key is absent or its value is not held as int64_t: a text "1" does not count as
// the number 1.
std::optional<int64_t> integerArgument(const EncodableMap& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    const int64_t* number = value != nullptr ? value->getIf<int64_t>() : nullptr;
    if (number == nullptr) return std::nullopt;
    return *number;
}

// A constraint asks for a kind when it is true or a map of its settings.
bool wants(const EncodableMap& constraints, const char* kind) {
    // For "audio", false or a missing key gives false, while true or even an empty map gives true.
    // A number or a text asks for nothing.
    const EncodableValue* value = constraints.find(kind);
    if (value == nullptr) return false;
    if (const bool* flag = value->getIf<bool>()) return *flag;
    return value->is<EncodableMap>();
}

// One entry of the getSources answer. Callers without a real group pass the device id as the group
// id too, so each such device forms a group of its own.
EncodableMap deviceMap(const QString& deviceId, const QString& groupId, const char* kind, const QString& label) {
    return {{"deviceId", deviceId}, {"groupId", groupId}, {"kind", kind}, {"label", label}};
}

// The failure of one request, as the app reads it: a code naming the request and a message.
void refuse(MethodResult& result, const QString& method, const QString& message, const EncodableValue& details = {}) {
    // A failed getUserMedia, for example, reaches the app with the code "getUserMediaFailed".
    result.error(method + QStringLiteral("Failed"), message, details);
}

// The kind is checked before the cast, because static_cast itself checks nothing. A null track or
// an audio track gives null, which callers treat as no video track found.
rtc::scoped_refptr<webrtc::VideoTrackInterface> asVideoTrack(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track) {
    if (!track || track->kind() != webrtc::MediaStreamTrackInterface::kVideoKind) return nullptr;
    return rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get()));
}

}  // namespace

// The state and the request handlers. The handlers run as members of this object, so it has to
// stay in place for as long as the alive flag is set.
struct HostMedia::Private {
    // One local track with everything needed to describe it to the app and to end it. At most one
    // kind of producer is set; a microphone has none, since its samples come from the engine's
    // audio device. The unique pointers make an entry movable but not copyable.
    struct LocalTrack {
        rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track;
        QString label;
        EncodableMap settings;
        // Empty for a track without the acknowledged local audio control (every camera track).
        QString controlToken;
        // The camera behind a video track (one of them, or none for a microphone).
        std::unique_ptr<SyntheticCamera> syntheticCamera;
        // Running for as long as it exists: stopTrack ends it by destroying it, where the
        // synthetic one is told to stop.
        std::unique_ptr<QtCameraCapture> systemCamera;
        // What produces an adopted capture's frames (display capture); run once when it stops.
        std::function<void()> stopProducer;
    };

    // A renderer as the app knows it, kept under its texture id. The flag records what the app was
    // told, which can differ from what the host shows now.
    struct Renderer {
        std::unique_ptr<VideoRendererHost> host;
        // Whether the app was last told that this renderer shows a source: when that source has
        // since been detached here (its track was disposed), a failed change says so.
        bool showing = false;
    };

    // Stores a reference to the context, so the context must outlive this object.
    Private(HostContext& context, CameraChoice camera) : context(context), camera(camera) {}

    HostContext& context;
    CameraChoice camera;
    // The only strong reference. Registered handlers hold weak ones, so resetting this turns every
    // later request into a refusal.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Keyed by track id. An entry leaves when the app disposes the track, whether or not its
    // stream still exists.
    std::map<QString, LocalTrack> tracks;
    // Keyed by stream id. Dropping an entry releases only this map's reference to the stream and
    // leaves the tracks map alone.
    std::map<QString, rtc::scoped_refptr<webrtc::MediaStreamInterface>> streams;
    // Keyed by texture id, and owning the renderer hosts: erasing an entry destroys its host.
    std::map<int64_t, Renderer> renderers;

    webrtc::PeerConnectionFactoryInterface& factory() { return *context.core.factory; }

    // Binds a member function to a method name. The name is copied into the handler, so that a
    // refusal can still be worded when this object is gone.
    void addMethod(const char* name, void (Private::*handler)(const EncodableMap&, MethodResult&)) {
        const QString method = QString::fromLatin1(name);
        context.methods.add(method, [this, method, handler, alive = std::weak_ptr<bool>(alive)](
                                        const EncodableMap& arguments, std::unique_ptr<MethodResult> result) {
            // Tested before anything touches this object, because the handler may stay registered
            // after the object was destroyed. Only the captured name is used on this path.
            if (alive.expired()) {
                refuse(*result, method, QStringLiteral("The media engine has stopped"));
                return;
            }
            (this->*handler)(arguments, *result);
        });
    }

    EncodableMap trackMap(const QString& id, const LocalTrack& local) const {
        // The enabled state is read from the track at the time of the call, while label and
        // settings are those stored when the capture began.
        EncodableMap map{{"id", id},
                         {"label", local.label},
                         {"kind", QString::fromStdString(local.track->kind())},
                         {"enabled", local.track->enabled()},
                         {"settings", local.settings}};
        // Only a controlled track carries the two keys. The app must send back the same pair to
        // dispose it, and must send neither for a track described without them.
        if (!local.controlToken.isEmpty()) {
            map.insert("localAudioControlToken", local.controlToken);
            map.insert("localAudioControlVersion", kLocalAudioControlVersion);
        }
        return map;
    }

    // Stops what produces the track's media and detaches it from every renderer and stream here.
    // Connections that send it keep their reference: they then send silence or black.
    void stopTrack(const QString& id, LocalTrack& local) {
        // The producers end first, so no new frames are made while the track is being detached.
        if (local.syntheticCamera) local.syntheticCamera->stop();
        local.systemCamera.reset();
        // The function is moved out of the entry before it is called, so a second stop of the same
        // track finds it empty and does not run it again.
        if (auto stopProducer = std::exchange(local.stopProducer, {})) stopProducer();
        // This is what makes a connection that still holds the track send silence or black instead
        // of the last media.
        local.track->set_enabled(false);
        // Compared by track object, not by id. Renderers showing another track are left as they
        // are, and the showing flag stays set on purpose: refuseSource reads it later to tell the
        // app that the picture went away.
        for (auto& [textureId, renderer] : renderers) {
            if (renderer.host->source() == local.track.get()) renderer.host->setSource(nullptr);
        }
        // Every local stream is searched, as nothing here records which streams hold the track.
        // The engine knows the track by the same id as the map.
        for (auto& [streamId, stream] : streams) {
            if (local.track->kind() == webrtc::MediaStreamTrackInterface::kAudioKind) {
                if (auto audio = stream->FindAudioTrack(toStd(id))) stream->RemoveTrack(audio);
            } else if (auto video = stream->FindVideoTrack(toStd(id))) {
                stream->RemoveTrack(video);
            }
        }
    }

    // ---- capture

    struct VideoCapture {
        // The same object as local.track, under its video type.
        rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
        LocalTrack local;
    };

    // The camera track, or the message of the failure the app reads ("NotFoundError").
    std::variant<VideoCapture, QString> openCamera(const QString& trackId) {
        // The opened camera leaves here inside the entry, not yet in any map. Each early return
        // drops what was built so far, including a camera object already created.
        const QString notFound = QStringLiteral("NotFoundError");
        if (camera == CameraChoice::none) return notFound;
        // Shared by both ends: the camera is given it to deliver frames to, and the track below is
        // created on top of it.
        auto source = rtc::make_ref_counted<LocalVideoSource>();
        VideoCapture capture;
        if (camera == CameraChoice::synthetic) {
            capture.local.label = QStringLiteral("Synthetic camera");
            capture.local.settings = {{"deviceId", kSyntheticCameraId},
                                      {"width", SyntheticCamera::kWidth},
                                      {"height", SyntheticCamera::kHeight},
                                      {"frameRate", SyntheticCamera::kFramesPerSecond},
                                      {"facingMode", "user"}};
            capture.local.syntheticCamera = std::make_unique<SyntheticCamera>(source);
        } else {
            // The system's default camera is used whatever device the constraints name, since this
            // method is given only the track id. A null device means the machine has no camera.
            const QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull()) return notFound;
            auto systemCamera = std::make_unique<QtCameraCapture>(device, source);
            // start() returns a value only on failure. The details go to the log, and the app gets
            // the general name.
            if (const auto failure = systemCamera->start()) {
                qCWarning(lcHostMedia) << "The camera did not start:" << *failure;
                return QStringLiteral("NotReadableError");
            }
            capture.local.label = device.description();
            // Read after start() succeeded, so the settings come from the running capture object
            // and not from the request.
            capture.local.settings = {{"deviceId", QString::fromUtf8(device.id())},
                                      {"width", systemCamera->width()},
                                      {"height", systemCamera->height()},
                                      {"frameRate", systemCamera->frameRate()},
                                      {"facingMode", "user"}};
            capture.local.systemCamera = std::move(systemCamera);
        }
        capture.track = factory().CreateVideoTrack(toStd(trackId), source.get());
        // Returning here destroys the capture, and with it the camera that was just opened.
        if (!capture.track) return QStringLiteral("NotReadableError");
        capture.local.track = capture.track;
        return capture;
    }

    // Opens what is asked for, puts the new tracks in one new stream and answers with their
    // descriptions. Tracks and stream are entered in the maps only after every part has succeeded,
    // so a refused request leaves no entry behind.
    void getUserMedia(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("getUserMedia");
        const EncodableValue* value = arguments.find("constraints");
        const EncodableMap* constraints = value != nullptr ? value->getIf<EncodableMap>() : nullptr;
        if (constraints == nullptr) return refuse(result, method, QStringLiteral("TypeError: constraints must be a map"));
        // Only whether each kind is wanted is read. Settings inside a constraint map, such as a
        // width, do not influence the capture.
        const bool audio = wants(*constraints, "audio");
        const bool video = wants(*constraints, "video");
        if (!audio && !video) return refuse(result, method, QStringLiteral("TypeError: neither audio nor video requested"));

        // The camera first: when it fails nothing else was started.
        std::optional<std::pair<QString, LocalTrack>> videoTrack;
        if (video) {
            const QString trackId = freshId();
            auto opened = openCamera(trackId);
            if (auto* failure = std::get_if<QString>(&opened)) return refuse(result, method, *failure);
            // Only the entry is kept; its track field still holds the reference to the video
            // track.
            videoTrack.emplace(trackId, std::move(std::get<VideoCapture>(opened).local));
        }
        std::optional<std::pair<QString, LocalTrack>> audioTrack;
        if (audio) {
            const QString trackId = freshId();
            // Uses the audio options kept by the core. A null source skips the track creation and
            // lands in the same refusal as a null track.
            auto source = factory().CreateAudioSource(context.core.captureAudioOptions());
            auto track = source ? factory().CreateAudioTrack(toStd(trackId), source.get()) : nullptr;
            if (!track) {
                // The camera is already running by now, so it has to end with the failed request.
                // A system camera ends when videoTrack is destroyed on return.
                if (videoTrack && videoTrack->second.syntheticCamera) videoTrack->second.syntheticCamera->stop();
                return refuse(result, method, QStringLiteral("NotReadableError"));
            }
            LocalTrack local;
            local.track = track;
            local.label = QStringLiteral("Default microphone");
            local.settings = {{"deviceId", "default"},
                              {"sampleRate", QtAudioDevice::kSampleRate},
                              {"channelCount", 1}};
            // Having a token is what makes a track controlled: from here on, disposing it or
            // changing its enabled state requires this text.
            local.controlToken = freshControlToken();
            audioTrack.emplace(trackId, std::move(local));
        }

        const QString streamId = freshId();
        auto stream = factory().CreateLocalMediaStream(toStd(streamId));
        EncodableList audioMaps;
        EncodableList videoMaps;
        if (audioTrack) {
            stream->AddTrack(rtc::scoped_refptr<webrtc::AudioTrackInterface>(
                static_cast<webrtc::AudioTrackInterface*>(audioTrack->second.track.get())));
            // Described before the entry is moved into the map on the next line; afterwards the
            // moved-from entry has no track to ask for its kind. The id stays usable, as only the
            // second half of the pair is moved.
            audioMaps.push_back(trackMap(audioTrack->first, audioTrack->second));
            tracks.insert_or_assign(audioTrack->first, std::move(audioTrack->second));
        }
        if (videoTrack) {
            // The entry holds the track under its general type, and the stream needs the video
            // type back.
            stream->AddTrack(asVideoTrack(videoTrack->second.track));
            videoMaps.push_back(trackMap(videoTrack->first, videoTrack->second));
            tracks.insert_or_assign(videoTrack->first, std::move(videoTrack->second));
        }
        // The map's reference keeps the stream alive until streamDispose; without it a later
        // request for this id would find nothing.
        streams.insert_or_assign(streamId, stream);
        result.success(EncodableMap{{"streamId", streamId},
                                    {"audioTracks", std::move(audioMaps)},
                                    {"videoTracks", std::move(videoMaps)}});
    }

    // Lists microphones and speakers first, then cameras. Audio and video are decided separately,
    // so a synthetic audio device can be listed beside real cameras.
    void getSources(const EncodableMap&, MethodResult& result) {
        EncodableList sources;
        // The presence of the device object decides, so the list matches what the engine was
        // actually built with.
        if (context.core.syntheticAudioDevice) {
            // The engine records and plays through the synthetic device, whatever the machine has.
            const QString synthetic = QStringLiteral("synthetic-audio");
            sources.push_back(deviceMap(QStringLiteral("synthetic-tone"), synthetic, "audioinput", QStringLiteral("Synthetic tone")));
            for (const PlayoutOutput& output : context.core.syntheticAudioDevice->playoutOutputs())
                sources.push_back(deviceMap(output.id, synthetic, "audiooutput", output.label));
        } else {
            for (const QAudioDevice& device : QMediaDevices::audioInputs())
                sources.push_back(deviceMap(QString::fromUtf8(device.id()), QString::fromUtf8(device.id()),
                                            "audioinput", device.description()));
            for (const QAudioDevice& device : QMediaDevices::audioOutputs())
                sources.push_back(deviceMap(QString::fromUtf8(device.id()), QString::fromUtf8(device.id()),
                                            "audiooutput", device.description()));
        }
        // With CameraChoice::none neither branch runs and no video input is listed, which agrees
        // with openCamera answering "NotFoundError".
        if (camera == CameraChoice::synthetic) {
            sources.push_back(deviceMap(kSyntheticCameraId, kSyntheticCameraId, "videoinput",
                                        QStringLiteral("Synthetic camera")));
        } else if (camera == CameraChoice::system) {
            for (const QCameraDevice& device : QMediaDevices::videoInputs())
                sources.push_back(deviceMap(QString::fromUtf8(device.id()), QString::fromUtf8(device.id()),
                                            "videoinput", device.description()));
        }
        result.success(EncodableMap{{"sources", std::move(sources)}});
    }

    // ---- tracks and streams

    // Whether the request's control keys match the track: both absent for a track without a
    // control; version 1 and the track's own token for a controlled microphone.
    static bool controlKeysMatch(const EncodableMap& arguments, const LocalTrack* local) {
        // Presence is tested apart from type: a token sent as a number counts as present and is
        // refused below, instead of being taken for a request without keys.
        const bool hasVersion = arguments.contains("localAudioControlVersion");
        const bool hasToken = arguments.contains("localAudioControlToken");
        const bool controlled = local != nullptr && !local->controlToken.isEmpty();
        // With no keys, a camera track or an unknown id passes and a controlled microphone does
        // not.
        if (!hasVersion && !hasToken) return !controlled;
        const auto version = integerArgument(arguments, "localAudioControlVersion");
        const QString* token = textArgument(arguments, "localAudioControlToken");
        // An empty optional differs from 1, so a missing or non-integer version is refused by the
        // same comparison. One key without the other fails here too.
        if (version != kLocalAudioControlVersion || token == nullptr) return false;
        // A track already gone: a repeated stop with its keys is answered as done.
        if (local == nullptr) return true;
        // Both keys sent for a track that has no control are refused, even though they are well
        // formed.
        return controlled && *token == local->controlToken;
    }

    // Ends a local track for good. The keys are checked before anything is changed, so a refused
    // request leaves the track running.
    void trackDispose(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("trackDispose");
        const QString* trackId = textArgument(arguments, "trackId");
        if (trackId == nullptr) return refuse(result, method, QStringLiteral("trackId must be a text"));
        const auto found = tracks.find(*trackId);
        // Null stands for an id not in the map, which controlKeysMatch and the code below both
        // handle.
        LocalTrack* local = found != tracks.end() ? &found->second : nullptr;
        if (!controlKeysMatch(arguments, local))
            return refuse(result, method, QStringLiteral("The local audio control refused the request"));
        if (local != nullptr) {
            // The entry is erased only after this call, because the references passed here point
            // into it.
            stopTrack(found->first, *local);
            tracks.erase(found);
        }
        // A track that is not ours (a remote one, or one already disposed) needs nothing more.
        result.success();
    }

    void streamDispose(const EncodableMap& arguments, MethodResult& result) {
        const QString* streamId = textArgument(arguments, "streamId");
        if (streamId == nullptr) return refuse(result, QStringLiteral("streamDispose"), QStringLiteral("streamId must be a text"));
        // Its tracks stay: the app stops them on their own.
        streams.erase(*streamId);
        result.success();
    }

    // Takes a track out of one stream without stopping it: it stays in the tracks map and keeps
    // capturing until trackDispose. Unlike streamDispose, this refuses an unknown stream.
    void mediaStreamRemoveTrack(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("mediaStreamRemoveTrack");
        const QString* streamId = textArgument(arguments, "streamId");
        const QString* trackId = textArgument(arguments, "trackId");
        if (streamId == nullptr || trackId == nullptr)
            return refuse(result, method, QStringLiteral("streamId and trackId must be texts"));
        const auto stream = streams.find(*streamId);
        if (stream == streams.end()) return refuse(result, method, QStringLiteral("No local stream with that id"));
        bool removed = false;
        // The request does not say which kind the track is, so both lists are searched. The flag
        // stays false when neither holds the id.
        if (auto audio = stream->second->FindAudioTrack(toStd(*trackId))) removed = stream->second->RemoveTrack(audio);
        if (auto video = stream->second->FindVideoTrack(toStd(*trackId))) removed = stream->second->RemoveTrack(video);
        if (!removed) return refuse(result, method, QStringLiteral("The stream has no track with that id"));
        result.success();
    }

    // Mutes or unmutes a controlled microphone. Every field must be present and of the right type
    // before the track is looked up, and the answer repeats the operation id so that the app can
    // match it to its request.
    void localAudioTrackSetEnabled(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("localAudioTrackSetEnabled");
        const auto version = integerArgument(arguments, "version");
        const QString* trackId = textArgument(arguments, "trackId");
        const QString* token = textArgument(arguments, "token");
        const QString* operationId = textArgument(arguments, "operationId");
        const EncodableValue* enabledValue = arguments.find("enabled");
        const bool* enabled = enabledValue != nullptr ? enabledValue->getIf<bool>() : nullptr;
        if (version != kLocalAudioControlVersion || trackId == nullptr || token == nullptr || operationId == nullptr ||
            operationId->isEmpty() || enabled == nullptr)
            return refuse(result, method, QStringLiteral("Malformed local audio control request"));
        const auto found = tracks.find(*trackId);
        // Camera and adopted tracks have no token, so they get the same answer as an id that does
        // not exist.
        if (found == tracks.end() || found->second.controlToken.isEmpty())
            return refuse(result, method, QStringLiteral("No controlled local audio track with that id"));
        if (*token != found->second.controlToken)
            return refuse(result, method, QStringLiteral("The local audio control refused the request"));
        // Changes only whether the track passes on its sound; the track stays in its streams and
        // can be enabled again.
        found->second.track->set_enabled(*enabled);
        // The state the track is in now: the app accepts the change only when it is the one asked.
        result.success(EncodableMap{{"version", kLocalAudioControlVersion},
                                    {"trackId", *trackId},
                                    {"token", *token},
                                    {"operationId", *operationId},
                                    {"enabled", found->second.track->enabled()}});
    }

    void mediaStreamTrackSwitchCamera(const EncodableMap&, MethodResult& result) {
        // A desktop has one camera in use and nothing to switch to.
        result.success(false);
    }

    void enableSpeakerphone(const EncodableMap&, MethodResult& result) {
        refuse(result, QStringLiteral("enableSpeakerphone"), QStringLiteral("The desktop has no speakerphone"));
    }

    // ---- renderers

    void createVideoRenderer(const EncodableMap&, MethodResult& result) {
        // The id is read before the host is moved into the map, since the local pointer is empty
        // after the move.
        auto host = std::make_unique<VideoRendererHost>(context.messenger);
        const int64_t textureId = host->textureId();
        renderers.emplace(textureId, Renderer{std::move(host), false});
        result.success(EncodableMap{{"textureId", textureId}});
    }

    // Null for a missing, non-integer or unknown texture id. The pointer leads into the map, whose
    // entries do not move when others are added or erased, so it holds until this renderer is
    // disposed.
    Renderer* renderer(const EncodableMap& arguments) {
        const auto textureId = integerArgument(arguments, "textureId");
        if (!textureId) return nullptr;
        const auto found = renderers.find(*textureId);
        return found != renderers.end() ? &found->second : nullptr;
    }

    // A source change that failed: the renderer keeps what it shows. When that is nothing although
    // the app was last told otherwise (the source went away here), the details say so.
    static void refuseSource(MethodResult& result, const QString& method, Renderer& renderer, const QString& message) {
        // Stays empty unless the picture was lost, so an ordinary failure carries no details.
        EncodableValue details;
        // Say a renderer shows a camera and that track is disposed: showing is still true but the
        // source is null, so the next failed change reports sourceCleared. The flag is then
        // cleared, and a second failure does not report it again.
        if (renderer.showing && renderer.host->source() == nullptr) {
            renderer.showing = false;
            details = EncodableMap{{"sourceCleared", true}};
        }
        refuse(result, method, message, details);
    }

    // Shows one track, found by domain, owner and id. The renderer is resolved first, because the
    // later refusals need it to report a lost source.
    void videoRendererSetSrcTrack(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("videoRendererSetSrcTrack");
        Renderer* target = renderer(arguments);
        if (target == nullptr) return refuse(result, method, QStringLiteral("No video renderer with that texture id"));
        const QString* trackId = textArgument(arguments, "trackId");
        const QString* domain = textArgument(arguments, "sourceDomain");
        const QString* ownerTag = textArgument(arguments, "ownerTag");
        if (trackId == nullptr || domain == nullptr || ownerTag == nullptr)
            return refuseSource(result, method, *target, QStringLiteral("trackId, sourceDomain and ownerTag must be texts"));
        rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
        // A local track needs both texts to be "local". A mixed pair, such as domain "local" with
        // another owner, matches neither branch and leaves the track null.
        if (*domain == kLocal && *ownerTag == kLocal) {
            const auto found = tracks.find(*trackId);
            if (found != tracks.end()) track = asVideoTrack(found->second.track);
        } else if (*domain == QLatin1String("remote") && !ownerTag->isEmpty() && *ownerTag != kLocal &&
                   context.remoteMedia != nullptr) {
            // An audio track, or an id the remote side does not find, becomes null here and is
            // refused below.
            track = asVideoTrack(context.remoteMedia->remoteTrack(*ownerTag, *trackId));
        }
        if (!track) return refuseSource(result, method, *target, QStringLiteral("No video track with that identity"));
        target->host->setSource(track);
        // Set only after the new source is in place, so a refused change does not alter what the
        // app is believed to see.
        target->showing = true;
        result.success();
    }

    // Shows a stream's video. No domain is sent here: the owner tag alone tells local from remote.
    void videoRendererSetSrcObject(const EncodableMap& arguments, MethodResult& result) {
        const QString method = QStringLiteral("videoRendererSetSrcObject");
        Renderer* target = renderer(arguments);
        if (target == nullptr) return refuse(result, method, QStringLiteral("No video renderer with that texture id"));
        const QString* streamId = textArgument(arguments, "streamId");
        const QString* ownerTag = textArgument(arguments, "ownerTag");
        if (streamId == nullptr || ownerTag == nullptr)
            return refuseSource(result, method, *target, QStringLiteral("streamId and ownerTag must be texts"));
        // An empty id is the app's way to clear the renderer. It counts as a success and resets
        // the flag, so a later failure does not report a lost source.
        if (streamId->isEmpty()) {
            target->host->setSource(nullptr);
            target->showing = false;
            return result.success();
        }
        rtc::scoped_refptr<webrtc::MediaStreamInterface> stream;
        if (*ownerTag == kLocal) {
            stream = localStream(*streamId);
        } else if (!ownerTag->isEmpty() && context.remoteMedia != nullptr) {
            stream = context.remoteMedia->remoteStream(*ownerTag, *streamId);
        }
        if (!stream) return refuseSource(result, method, *target, QStringLiteral("No stream with that id"));
        // The chosen track, or the stream's first video track when none is named ("0" names none).
        const QString* trackId = textArgument(arguments, "trackId");
        rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
        if (trackId != nullptr && !trackId->isEmpty() && *trackId != QLatin1String("0")) {
            // A named track that the stream lacks gives null and a refusal; it does not fall back
            // to the first video track.
            track = stream->FindVideoTrack(toStd(*trackId));
        } else if (const auto videoTracks = stream->GetVideoTracks(); !videoTracks.empty()) {
            track = videoTracks.front();
        }
        if (!track) return refuseSource(result, method, *target, QStringLiteral("The stream has no such video track"));
        target->host->setSource(track);
        target->showing = true;
        result.success();
    }

    void videoRendererDispose(const EncodableMap& arguments, MethodResult& result) {
        const auto textureId = integerArgument(arguments, "textureId");
        // A missing id and an unknown one both end as end(), so one test covers them.
        const auto found = textureId ? renderers.find(*textureId) : renderers.end();
        if (found == renderers.end())
            return refuse(result, QStringLiteral("videoRendererDispose"), QStringLiteral("No video renderer with that texture id"));
        renderers.erase(found);
        result.success();
    }

    // Null for an unknown id. Serves the renderer handlers and the public method of the same name.
    rtc::scoped_refptr<webrtc::MediaStreamInterface> localStream(const QString& streamId) const {
        const auto found = streams.find(streamId);
        return found != streams.end() ? found->second : nullptr;
    }
};

// Registers each handler under the name the app calls, then makes this object reachable through
// the context.
HostMedia::HostMedia(HostContext& context, CameraChoice camera) : _d(std::make_unique<Private>(context, camera)) {
    _d->addMethod("getUserMedia", &Private::getUserMedia);
    _d->addMethod("getSources", &Private::getSources);
    _d->addMethod("trackDispose", &Private::trackDispose);
    _d->addMethod("streamDispose", &Private::streamDispose);
    _d->addMethod("mediaStreamRemoveTrack", &Private::mediaStreamRemoveTrack);
    _d->addMethod("localAudioTrackSetEnabled", &Private::localAudioTrackSetEnabled);
    _d->addMethod("mediaStreamTrackSwitchCamera", &Private::mediaStreamTrackSwitchCamera);
    _d->addMethod("enableSpeakerphone", &Private::enableSpeakerphone);
    _d->addMethod("createVideoRenderer", &Private::createVideoRenderer);
    _d->addMethod("videoRendererSetSrcTrack", &Private::videoRendererSetSrcTrack);
    _d->addMethod("videoRendererSetSrcObject", &Private::videoRendererSetSrcObject);
    _d->addMethod("videoRendererDispose", &Private::videoRendererDispose);
    // Set last, when the state and the handlers are in place.
    context.localMedia = this;
}

// The order matters: requests are shut off first, then renderers go, then tracks are stopped while
// the streams they must leave still exist.
HostMedia::~HostMedia() {
    _d->alive.reset();
    // Cleared only when it still points here, so that another object registered since then is not
    // lost.
    if (_d->context.localMedia == this) _d->context.localMedia = nullptr;
    // Renderers first: each detaches its track before the track's camera stops.
    _d->renderers.clear();
    // stopTrack does not erase from the tracks map, so walking that map while calling it is valid.
    // Its renderer loop finds nothing, as that map is already empty.
    for (auto& [id, local] : _d->tracks) _d->stopTrack(id, local);
    _d->streams.clear();
    _d->tracks.clear();
}

std::size_t HostMedia::textureCount() const { return _d->renderers.size(); }

// Takes over a capture made elsewhere. The entry gets no control token, so the app disposes it
// without keys, and trackDispose then runs stopProducer. The track is not added to the stream
// here: the caller passes a stream that is already put together.
void HostMedia::adoptLocalVideo(const QString& streamId, rtc::scoped_refptr<webrtc::MediaStreamInterface> stream,
                                const QString& trackId, rtc::scoped_refptr<webrtc::VideoTrackInterface> track,
                                QString label, EncodableMap settings, std::function<void()> stopProducer) {
    Private::LocalTrack local;
    local.track = track;
    local.label = std::move(label);
    local.settings = std::move(settings);
    local.stopProducer = std::move(stopProducer);
    _d->tracks.insert_or_assign(trackId, std::move(local));
    _d->streams.insert_or_assign(streamId, std::move(stream));
}

// Finds tracks of both kinds, adopted ones included. The returned reference keeps the track object
// alive even if its entry is erased later.
rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> HostMedia::localTrack(const QString& trackId) const {
    const auto found = _d->tracks.find(trackId);
    return found != _d->tracks.end() ? found->second.track : nullptr;
}

rtc::scoped_refptr<webrtc::MediaStreamInterface> HostMedia::localStream(const QString& streamId) const {
    return _d->localStream(streamId);
}

// An unknown id gives an empty map, not an error. For a microphone the result includes its control
// token.
EncodableMap HostMedia::localTrackMap(const QString& trackId) const {
    const auto found = _d->tracks.find(trackId);
    return found != _d->tracks.end() ? _d->trackMap(found->first, found->second) : EncodableMap{};
}

}  // namespace trivalo::quorvel_engine
