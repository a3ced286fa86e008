#include "quorvel/media_stream.h"

#include "quorvel/wire_reading.h"

#include <algorithm>

namespace trivalo::quorvel {

size_t qHash(const NativeRendererTrackIdentity& identity, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(identity.rendererDomain), identity.ownerTag, identity.trackId);
}

MediaStreamTrackNative::MediaStreamTrackNative(QString id, QString label, QString kind, bool enabled,
                                               const QString& ownerTag, EncodableMap settings,
                                               std::optional<NativeRendererTrackDomain> rendererDomain)
    : _id(std::move(id)), _label(std::move(label)), _kind(std::move(kind)), _settings(std::move(settings)),
      _enabled(enabled) {
    const NativeRendererTrackDomain domain = rendererDomain.value_or(
        ownerTag == localOwnerTag ? NativeRendererTrackDomain::Local : NativeRendererTrackDomain::Remote);
    // Every local-domain identity names local capture, whichever object handed the track over.
    _identity = NativeRendererTrackIdentity{
        domain, domain == NativeRendererTrackDomain::Local ? localOwnerTag : ownerTag, _id};
}

std::shared_ptr<MediaStreamTrackNative> MediaStreamTrackNative::fromMap(
    const EncodableMap& map, const QString& ownerTag, std::optional<NativeRendererTrackDomain> rendererDomain) {
    const QString id = wire::requireText(map, "id");
    const QString label = wire::requireText(map, "label");
    const QString kind = wire::requireText(map, "kind");
    const bool enabled = wire::requireBool(map, "enabled");
    const EncodableMap* settings = wire::optionalMap(map, "settings");
    return std::make_shared<MediaStreamTrackNative>(id, label, kind, enabled, ownerTag,
                                                    settings ? *settings : EncodableMap(), rendererDomain);
}

MediaStreamNative::MediaStreamNative(QString id, QString ownerTag) : _id(std::move(id)), _ownerTag(std::move(ownerTag)) {}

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
        audio.push_back(MediaStreamTrackNative::fromMap(
            wire::asMap(value, QStringLiteral("an audio track")), _ownerTag,
            _ownerTag == localOwnerTag ? NativeRendererTrackDomain::Local : NativeRendererTrackDomain::Remote));
    }
    std::vector<MediaStreamTrackPtr> video;
    for (const EncodableValue& value : videoTrackMaps) {
        video.push_back(MediaStreamTrackNative::fromMap(wire::asMap(value, QStringLiteral("a video track")),
                                                        _ownerTag, std::nullopt));
    }
    _audioTracks = std::move(audio);
    _videoTracks = std::move(video);
}

void MediaStreamNative::addTrack(MediaStreamTrackPtr track) {
    (track->kind() == QLatin1String("audio") ? _audioTracks : _videoTracks).push_back(std::move(track));
}

void MediaStreamNative::removeTrackLocally(const MediaStreamTrackNative& track) {
    auto& list = track.kind() == QLatin1String("audio") ? _audioTracks : _videoTracks;
    const QString id = track.id();
    std::erase_if(list, [&id](const MediaStreamTrackPtr& held) { return held->id() == id; });
}

}  // namespace trivalo::quorvel
