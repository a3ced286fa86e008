/*
 * Builds track and stream objects from the engine's maps and sends their release requests back to
 * it. A track settles its renderer identity when it is constructed and may get a shared microphone
 * control; with one, enabled, muted and stop go through that control, and without one the track
 * uses its stored flag and its own "trackDispose" request. A stream keeps an audio and a video
 * list, fills both from maps and finds tracks again by kind and id. Tracks and streams note the
 * engine generation when they are made and hand it to WebRTC::releaseHeld on release. No coroutine
 * here reads its track or stream after its first wait.
 */
#include "quorvel/media_stream.h"

#include "quorvel/local_audio_control.h"
#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"
#include "quorvel/wire_reading.h"

#include <algorithm>

namespace trivalo::quorvel {

// Hashes the same three fields that the defaulted operator== compares, so equal identities get
// equal hashes, as QHash requires. A field added to the struct belongs here too.
size_t qHash(const NativeRendererTrackIdentity& identity, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(identity.rendererDomain), identity.ownerTag, identity.trackId);
}

namespace {

// Different keys can end up as the same text: the integer 1 and the text "1" both give "1". Types
// without a branch of their own fall through to debugString.
QString keyText(const EncodableValue& key) {
    if (const auto* text = key.getIf<QString>()) return *text;
    if (const auto* integer = key.getIf<int64_t>()) return QString::number(*integer);
    if (const auto* number = key.getIf<double>()) return QString::number(*number);
    if (const auto* flag = key.getIf<bool>()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (key.isNull()) return QStringLiteral("null");
    return key.debugString();
}

// Wraps the control's future in a task. The future is taken by value, so the coroutine frame owns
// it for as long as the wait lasts.
QCoro::Task<void> awaitRelease(async::Future<void> release) {
    co_await release;
}

}  // namespace

MediaStreamTrackNative::MediaStreamTrackNative(QString id, QString label, QString kind, bool enabled,
                                               const QString& ownerTag, EncodableMap settings,
                                               std::optional<NativeRendererTrackDomain> rendererDomain,
                                               std::optional<QString> localAudioControlToken,
                                               std::optional<int64_t> localAudioControlVersion)
    : _id(std::move(id)), _label(std::move(label)), _kind(std::move(kind)), _settings(std::move(settings)),
      _enabled(enabled) {
    // From here on the body reads the members, not the parameters, because id, label, kind and
    // settings have already been moved from.
    _state->engine = WebRTC::engineGeneration();
    // An explicit domain wins over the owner tag. Owner tag "7" without a domain gives {Remote,
    // "7", id}, while "7" with Local gives {Local, "local", id}.
    const NativeRendererTrackDomain domain = rendererDomain.value_or(
        ownerTag == localOwnerTag ? NativeRendererTrackDomain::Local : NativeRendererTrackDomain::Remote);
    // Every local-domain identity names local capture, whichever object handed the track over.
    _identity = NativeRendererTrackIdentity{
        domain, domain == NativeRendererTrackDomain::Local ? localOwnerTag : ownerTag, _id};
    // Only the engine's own local microphone tracks can be controlled; whatever keys another
    // track carries, it gets no control.
    if (_kind == QLatin1String("audio") && domain == NativeRendererTrackDomain::Local &&
        localAudioControlVersion == detail::LocalAudioControlState::version && localAudioControlToken &&
        !localAudioControlToken->isEmpty() && !_id.isEmpty()) {
        // The enabled flag is passed along because from now on enabled() asks the control and no
        // longer reads _enabled.
        _control = detail::LocalAudioControlState::obtain(*localAudioControlToken, _id, _enabled);
    }
}

MediaStreamTrackNative::~MediaStreamTrackNative() = default;

std::shared_ptr<MediaStreamTrackNative> MediaStreamTrackNative::fromMap(
    const EncodableMap& map, const QString& ownerTag, std::optional<NativeRendererTrackDomain> rendererDomain) {
    const QString id = wire::requireText(map, "id");
    const QString label = wire::requireText(map, "label");
    const QString kind = wire::requireText(map, "kind");
    const bool enabled = wire::requireBool(map, "enabled");
    const EncodableMap* settings = wire::optionalMap(map, "settings");
    // The two control keys are read leniently, unlike the required ones above: a value of another
    // type leaves the optional empty, and the track comes out without a control instead of the
    // whole map failing.
    const EncodableValue token = map.value(EncodableValue("localAudioControlToken"));
    const EncodableValue version = map.value(EncodableValue("localAudioControlVersion"));
    std::optional<QString> controlToken;
    if (const auto* text = token.getIf<QString>()) controlToken = *text;
    std::optional<int64_t> controlVersion;
    if (const auto* integer = version.getIf<int64_t>()) controlVersion = *integer;
    return std::make_shared<MediaStreamTrackNative>(id, label, kind, enabled, ownerTag,
                                                    settings ? *settings : EncodableMap(), rendererDomain,
                                                    controlToken, controlVersion);
}

bool MediaStreamTrackNative::enabled() const {
    // _enabled is not changed after construction, so a track without a control keeps reporting the
    // value it was built with.
    return _control ? _control->confirmedEnabled() : _enabled;
}

bool MediaStreamTrackNative::muted() const {
    return _control ? !_control->confirmedEnabled() : false;
}

EncodableMap MediaStreamTrackNative::getSettings() const {
    EncodableMap settings;
    for (const auto& [key, value] : _settings) {
        settings.append(keyText(key), value);
    }
    return settings;
}

QString MediaStreamTrackNative::toString() const {
    return QStringLiteral("MediaStreamTrackNative(id: %1, kind: %2, label: %3, enabled: %4, stopped: %5)")
        .arg(_id, _kind, _label, enabled() ? QStringLiteral("true") : QStringLiteral("false"),
             stopped() ? QStringLiteral("true") : QStringLiteral("false"));
}

bool MediaStreamTrackNative::localAudioControlAvailable() const {
    return !stopped() && _control && _control->active();
}

QCoro::Task<void> MediaStreamTrackNative::setLocalAudioEnabled(bool enabled) {
    // This is a coroutine, so the error is stored in the task and reaches the caller when the task
    // is awaited, not at the call itself.
    if (!localAudioControlAvailable()) {
        throw QuorvelStateError(QStringLiteral("Exact local audio control unavailable."));
    }
    // The control, not the track, carries the change: the caller may drop the track meanwhile.
    const async::Future<void> change = _control->setEnabled(enabled);
    co_await change;
}

// A plain function that returns another coroutine's task. Both paths hand over copies or shared
// state, so the track may be destroyed while its release is still running.
QCoro::Task<void> MediaStreamTrackNative::stop() {
    if (!_control) {
        return stopWithoutControl(_state, _id);
    }
    // Set before the control is asked, so localAudioControlAvailable is already false while the
    // release runs, and stays false if it fails.
    _state->stopped = true;
    return awaitRelease(_control->stop());
}

QCoro::Task<void> MediaStreamTrackNative::stopWithoutControl(std::shared_ptr<LifeState> state, QString trackId) {
    const EncodableMap arguments{{"trackId", trackId}};
    QCoro::Task<void> release = WebRTC::releaseHeld(state->engine, QStringLiteral("trackDispose"), arguments);
    co_await release;
    // Not reached when the wait throws: the flag then stays false.
    state->stopped = true;
}

MediaStreamNative::MediaStreamNative(QString id, QString ownerTag)
    : _id(std::move(id)), _ownerTag(std::move(ownerTag)), _engine(WebRTC::engineGeneration()) {}

std::shared_ptr<MediaStreamNative> MediaStreamNative::fromMap(const EncodableMap& map) {
    auto stream = std::make_shared<MediaStreamNative>(wire::requireText(map, "streamId"),
                                                      wire::requireText(map, "ownerTag"));
    stream->setMediaTracks(wire::requireList(map, "audioTracks"), wire::requireList(map, "videoTracks"));
    return stream;
}

std::vector<MediaStreamTrackPtr> MediaStreamNative::getTracks() const {
    std::vector<MediaStreamTrackPtr> tracks = _audioTracks;
    tracks.insert(tracks.end(), _videoTracks.begin(), _videoTracks.end());
    return tracks;
}

void MediaStreamNative::setMediaTracks(const EncodableList& audioTrackMaps, const EncodableList& videoTrackMaps) {
    std::vector<MediaStreamTrackPtr> audio;
    for (const EncodableValue& value : audioTrackMaps) {
        // Audio maps go through fromMap so that the control keys are read; the domain follows from
        // the stream's owner tag.
        audio.push_back(MediaStreamTrackNative::fromMap(
            wire::asMap(value, QStringLiteral("an audio track")), _ownerTag,
            _ownerTag == localOwnerTag ? NativeRendererTrackDomain::Local : NativeRendererTrackDomain::Remote));
    }
    std::vector<MediaStreamTrackPtr> video;
    for (const EncodableValue& value : videoTrackMaps) {
        // Read without the control keys: a video list never carries a controllable microphone.
        const EncodableMap& map = wire::asMap(value, QStringLiteral("a video track"));
        const EncodableMap* settings = wire::optionalMap(map, "settings");
        video.push_back(std::make_shared<MediaStreamTrackNative>(
            wire::requireText(map, "id"), wire::requireText(map, "label"), wire::requireText(map, "kind"),
            wire::requireBool(map, "enabled"), _ownerTag, settings ? *settings : EncodableMap(), std::nullopt));
    }
    // Moving these vectors cannot throw, so the two lists change together.
    _audioTracks = std::move(audio);
    _videoTracks = std::move(video);
}

// The track must not be null. Any kind other than "audio" goes to the video list;
// removeTrackLocally applies the same test and so looks in the list chosen here.
void MediaStreamNative::addTrack(MediaStreamTrackPtr track) {
    (track->kind() == QLatin1String("audio") ? _audioTracks : _videoTracks).push_back(std::move(track));
}

QCoro::Task<void> MediaStreamNative::removeTrack(MediaStreamTrackPtr track, bool engineFlag) {
    // The local removal comes first and is not undone if the engine request fails.
    removeTrackLocally(*track);
    if (!engineFlag) {
        co_return;
    }
    const EncodableMap arguments{{"streamId", _id}, {"trackId", track->id()}};
    co_await WebRTC::invokeMethod(QStringLiteral("mediaStreamRemoveTrack"), arguments);
}

QCoro::Task<void> MediaStreamNative::dispose() {
    // Done before the first wait, so the controls are ended even if the release then fails. Video
    // tracks are skipped because setMediaTracks builds them without a control.
    for (const MediaStreamTrackPtr& track : _audioTracks) {
        if (track->localAudioControl()) {
            track->localAudioControl()->end();
        }
    }
    const EncodableMap arguments{{"streamId", _id}};
    QCoro::Task<void> release = WebRTC::releaseHeld(_engine, QStringLiteral("streamDispose"), arguments);
    co_await release;
}

void MediaStreamNative::removeTrackLocally(const MediaStreamTrackNative& track) {
    auto& list = track.kind() == QLatin1String("audio") ? _audioTracks : _videoTracks;
    // Copied on purpose: the track passed in may be kept alive only by the list, and erasing it
    // would leave a reference to its id dangling in the middle of the search.
    const QString id = track.id();
    std::erase_if(list, [&id](const MediaStreamTrackPtr& held) { return held->id() == id; });
}

}  // namespace trivalo::quorvel
