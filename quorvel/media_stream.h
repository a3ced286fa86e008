#pragma once

#include "core/platform/encodable_value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The engine's streams and tracks as far as the peer connection builds and reads them: remote
// streams and their tracks, the tracks of senders and receivers, with the exact identity under
// which a renderer binds them; local capture's tracks, their release and the acknowledged
// microphone control (detail::LocalAudioControlState).
namespace trivalo::quorvel {

namespace detail {
class LocalAudioControlState;
}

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
    // A microphone control is attached only to a local-domain audio track with a non-empty id that
    // the engine gave a non-empty token under control version 1; it is shared with every other
    // track object of the same engine track. Throws QuorvelStateError "Local audio identity
    // mismatch." when the token is already bound to another track id (that control ends).
    MediaStreamTrackNative(QString id, QString label, QString kind, bool enabled, const QString& ownerTag,
                           EncodableMap settings,
                           std::optional<NativeRendererTrackDomain> rendererDomain = std::nullopt,
                           std::optional<QString> localAudioControlToken = std::nullopt,
                           std::optional<int64_t> localAudioControlVersion = std::nullopt);
    virtual ~MediaStreamTrackNative();

    // A track map {"id", "label", "kind", "enabled", "settings" (optional),
    // "localAudioControlToken" (read when a text), "localAudioControlVersion" (read when an
    // integer)}; throws QuorvelFormatException when a required key is missing or of another type.
    static std::shared_ptr<MediaStreamTrackNative> fromMap(
        const EncodableMap& map, const QString& ownerTag,
        std::optional<NativeRendererTrackDomain> rendererDomain = NativeRendererTrackDomain::Remote);

    // Raised when the engine reports the track ended (display capture, remote video).
    std::function<void()> onEnded;
    // Sets onEnded; a display-capture track that already ended then reports it (deferred, once),
    // so a consumer should set it through here.
    virtual void setOnEnded(std::function<void()> callback) { onEnded = std::move(callback); }

    const QString& id() const { return _id; }
    const QString& label() const { return _label; }
    const QString& kind() const { return _kind; }
    // With a microphone control, the state the engine last confirmed; else as the engine gave it.
    bool enabled() const;
    // False without a microphone control, else the negation of the confirmed enabled state.
    bool muted() const;
    bool stopped() const { return _state->stopped; }
    const NativeRendererTrackIdentity& rendererIdentity() const { return _identity; }
    const EncodableMap& settings() const { return _settings; }
    // The settings with every key as a text.
    EncodableMap getSettings() const;
    // For diagnostics and failure texts; never shows the control token.
    QString toString() const;

    // Not stopped, has a microphone control and the control is still active. Read before every
    // change: a change without it fails.
    bool localAudioControlAvailable() const;
    const std::shared_ptr<detail::LocalAudioControlState>& localAudioControl() const { return _control; }

    // Asks the engine to enable or disable the microphone and completes once it echoed exactly
    // that. Fails with QuorvelStateError: "Exact local audio control unavailable." (no usable
    // control), "Local audio control unavailable." (control ended, or 16 changes already pending),
    // "Local audio lifetime ended." (the control ended while the change waited its turn), "Local
    // audio operation not confirmed." (failed, timed out after 8 s or not echoed exactly; the
    // control ends for good). Changes of one control run one after another in call order.
    QCoro::Task<void> setLocalAudioEnabled(bool enabled);

    // Releases the engine track ("trackDispose"). Without a control the track counts as stopped
    // once the engine answered, so a failed stop may be retried. With a control the track is
    // stopped at once, the control ends, and only the first stop of the control sends the release;
    // later stops return that same result.
    virtual QCoro::Task<void> stop();

private:
    struct LifeState {
        bool stopped = false;
        // The engine that made the track.
        uint64_t engine = 0;
    };
    static QCoro::Task<void> stopWithoutControl(std::shared_ptr<LifeState> state, QString trackId);

    QString _id;
    QString _label;
    QString _kind;
    NativeRendererTrackIdentity _identity;
    EncodableMap _settings;
    bool _enabled;
    // Shared with a running stop, which marks the track stopped after the engine answered even
    // when the caller let go of the track meanwhile.
    std::shared_ptr<LifeState> _state = std::make_shared<LifeState>();
    std::shared_ptr<detail::LocalAudioControlState> _control;
};

using MediaStreamTrackPtr = std::shared_ptr<MediaStreamTrackNative>;

class MediaStreamNative {
public:
    MediaStreamNative(QString id, QString ownerTag);
    virtual ~MediaStreamNative() = default;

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

    // Removes every track with the track's id from the list of its kind; with `engineFlag` the
    // engine is then asked to drop it too ("mediaStreamRemoveTrack").
    QCoro::Task<void> removeTrack(MediaStreamTrackPtr track, bool engineFlag);

    // Ends the microphone controls of the audio tracks (without requests), then releases the
    // engine stream ("streamDispose"). Tracks are not stopped by it: callers stop them first.
    virtual QCoro::Task<void> dispose();

private:
    QString _id;
    QString _ownerTag;
    // The engine that made the stream.
    uint64_t _engine = 0;
    std::vector<MediaStreamTrackPtr> _audioTracks;
    std::vector<MediaStreamTrackPtr> _videoTracks;
};

using MediaStreamPtr = std::shared_ptr<MediaStreamNative>;

}  // namespace trivalo::quorvel
