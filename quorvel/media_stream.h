#pragma once

#include "core/platform/encodable_value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The engine's streams and tracks as far as the peer connection builds and reads them: remote
// streams and their tracks, the tracks of senders and receivers, with the exact identity under
// which a renderer binds them. Capture, stopping and the acknowledged microphone control come on top.
namespace trivalo::quorvel {

using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

inline const QString localOwnerTag = QStringLiteral("local");

enum class NativeRendererTrackDomain { Local, Remote };

// The exact engine track a renderer draws: local capture, or a track received by one peer
// connection (the owner tag is that connection's id).
struct NativeRendererTrackIdentity {
    NativeRendererTrackDomain rendererDomain = NativeRendererTrackDomain::Remote;
    QString ownerTag;
    QString trackId;

    friend bool operator==(const NativeRendererTrackIdentity&, const NativeRendererTrackIdentity&) = default;
};

size_t qHash(const NativeRendererTrackIdentity& identity, size_t seed = 0) noexcept;

class MediaStreamTrackNative {
public:
    // Without a domain, the owner decides it: "local" is local capture, anything else a connection.
    MediaStreamTrackNative(QString id, QString label, QString kind, bool enabled, const QString& ownerTag,
                           EncodableMap settings,
                           std::optional<NativeRendererTrackDomain> rendererDomain = std::nullopt);

    // A track map {"id", "label", "kind", "enabled", "settings" (optional)}; throws
    // QuorvelFormatException when a key is missing or of another type.
    static std::shared_ptr<MediaStreamTrackNative> fromMap(
        const EncodableMap& map, const QString& ownerTag,
        std::optional<NativeRendererTrackDomain> rendererDomain = NativeRendererTrackDomain::Remote);

    // Raised when the engine reports the track ended (display capture, remote video).
    std::function<void()> onEnded;

    const QString& id() const { return _id; }
    const QString& label() const { return _label; }
    const QString& kind() const { return _kind; }
    bool enabled() const { return _enabled; }
    bool muted() const { return false; }
    bool stopped() const { return _stopped; }
    const NativeRendererTrackIdentity& rendererIdentity() const { return _identity; }
    const EncodableMap& settings() const { return _settings; }

private:
    QString _id;
    QString _label;
    QString _kind;
    NativeRendererTrackIdentity _identity;
    EncodableMap _settings;
    bool _enabled;
    bool _stopped = false;
};

using MediaStreamTrackPtr = std::shared_ptr<MediaStreamTrackNative>;

class MediaStreamNative {
public:
    MediaStreamNative(QString id, QString ownerTag);

    // A stream map {"streamId", "ownerTag", "audioTracks", "videoTracks"}.
    static std::shared_ptr<MediaStreamNative> fromMap(const EncodableMap& map);

    const QString& id() const { return _id; }
    const QString& ownerTag() const { return _ownerTag; }
    const std::vector<MediaStreamTrackPtr>& audioTracks() const { return _audioTracks; }
    const std::vector<MediaStreamTrackPtr>& videoTracks() const { return _videoTracks; }
    // The audio tracks followed by the video tracks, as a new list.
    std::vector<MediaStreamTrackPtr> getTracks() const;

    // Replaces both lists from track maps. Every map is read before either list changes, so a bad
    // map leaves the stream as it was.
    void setMediaTracks(const EncodableList& audioTrackMaps, const EncodableList& videoTrackMaps);

    // Local bookkeeping only: the engine already knows (remote tracks come and go by its events).
    void addTrack(MediaStreamTrackPtr track);
    void removeTrackLocally(const MediaStreamTrackNative& track);

private:
    QString _id;
    QString _ownerTag;
    std::vector<MediaStreamTrackPtr> _audioTracks;
    std::vector<MediaStreamTrackPtr> _videoTracks;
};

using MediaStreamPtr = std::shared_ptr<MediaStreamNative>;

}  // namespace trivalo::quorvel
