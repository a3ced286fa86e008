#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/platform/encodable_value.h"
#include "quorvel/media_stream.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Screen sharing's half of the binding: the capturable screens and windows the engine lists and
// keeps current by its events, and display capture streams whose end the engine reports against a
// token of our own, so that a capture is never taken for another one, nor its end missed.
namespace trivalo::quorvel {

// The operation exists for another platform only; nothing was sent to the engine.
class QuorvelUnsupportedError : public Exception {
public:
    using Exception::Exception;
};

enum class SourceType { Screen, Window };

// "screen" / "window".
QString toWire(SourceType type);
// "window" is a window; any other text a screen.
SourceType sourceTypeFromWire(const QString& text);

struct ThumbnailSize {
    int64_t width = 0;
    int64_t height = 0;
};

// One capturable screen or window as the engine lists it.
class DesktopCapturerSourceNative {
public:
    DesktopCapturerSourceNative(QString id, QString name, SourceType type, std::optional<QByteArray> thumbnail);

    // A source map {"id", "name", "type", "thumbnailSize": {"width", "height"}, "thumbnail" (bytes,
    // optional)}; throws QuorvelFormatException when it has another shape.
    static std::shared_ptr<DesktopCapturerSourceNative> fromMap(const EncodableMap& map);

    const QString& id() const { return _id; }
    const QString& name() const { return _name; }
    SourceType type() const { return _type; }
    const std::optional<QByteArray>& thumbnail() const { return _thumbnail; }

    // Both delivered synchronously, inside the engine's event.
    async::Stream<QString> onNameChanged() { return _nameChanges.stream(); }
    async::Stream<QByteArray> onThumbnailChanged() { return _thumbnailChanges.stream(); }

private:
    friend class DesktopCapturerNative;

    async::StreamController<QString> _nameChanges{async::StreamController<QString>::Delivery::Synchronous};
    async::StreamController<QByteArray> _thumbnailChanges{async::StreamController<QByteArray>::Delivery::Synchronous};
    std::optional<QByteArray> _thumbnail;
    QString _name;
    QString _id;
    SourceType _type;
};

using DesktopSourcePtr = std::shared_ptr<DesktopCapturerSourceNative>;

// The engine's screens and windows: the list of the last getSources, kept current by the engine's
// "desktopSource…" events. One per process, made at first use.
class DesktopCapturerNative {
public:
    static DesktopCapturerNative& instance();

    // Forgets the stored sources, asks "getDesktopSources" {"types": the wire texts in order} and
    // stores the reply's sources by id (a repeated id keeps its first place and takes the later
    // values). A missing reply fails with QuorvelException "getDesktopSources return null,
    // something wrong"; an error reply passes through; a malformed source map fails with
    // QuorvelFormatException, keeping the sources stored before it.
    QCoro::Task<std::vector<DesktopSourcePtr>> getSources(std::vector<SourceType> types);

    // The stored sources, in order.
    std::vector<DesktopSourcePtr> sources() const { return _sources; }

    // Delivered synchronously, inside the engine's event.
    async::Stream<DesktopSourcePtr> onAdded() { return _added.stream(); }
    async::Stream<DesktopSourcePtr> onRemoved() { return _removed.stream(); }
    async::Stream<DesktopSourcePtr> onNameChanged() { return _nameChanged.stream(); }
    async::Stream<DesktopSourcePtr> onThumbnailChanged() { return _thumbnailChanged.stream(); }

private:
    DesktopCapturerNative();
    void receive(const EncodableMap& wrapped);
    void store(DesktopSourcePtr source);
    DesktopSourcePtr find(const QString& id) const;

    using Controller = async::StreamController<DesktopSourcePtr>;
    Controller _added{Controller::Delivery::Synchronous};
    Controller _removed{Controller::Delivery::Synchronous};
    Controller _nameChanged{Controller::Delivery::Synchronous};
    Controller _thumbnailChanged{Controller::Delivery::Synchronous};
    std::vector<DesktopSourcePtr> _sources;
    async::ScopedSubscription _subscription;
};

class DisplayCaptureVideoTrack;

// One display capture's correlation with the engine: the token every capture request carries and
// the engine echoes, and the end the engine later reports under it. Ends are told to the capture's
// video tracks deferred and once each; a closed lifecycle tells nothing more.
class NativeDisplayCaptureLifecycle : public std::enable_shared_from_this<NativeDisplayCaptureLifecycle> {
public:
    static constexpr int64_t version = 1;

    // Draws a fresh token (16 bytes of the system's secure source as 32 lower-case hexadecimal
    // digits) and starts listening to the engine's general events.
    static std::shared_ptr<NativeDisplayCaptureLifecycle> create();
    ~NativeDisplayCaptureLifecycle();

    // Shown to nobody but the engine: it names this capture's end.
    const QString& token() const { return _token; }
    // {"version": 1, "token"}.
    EncodableMap request() const;
    // True only for a map of exactly {"version": 1 (an integer), "token": this token}.
    bool matches(const EncodableValue& value) const;

    bool closed() const { return _closed; }
    bool ended() const { return _ended; }

    // Stops listening and forgets the tracks; no end is told after it, not even one already
    // scheduled. Every call returns the first one's result.
    async::Future<void> close();

private:
    friend class DisplayCaptureVideoTrack;
    NativeDisplayCaptureLifecycle() = default;

    void receive(const EncodableMap& wrapped);
    void end();
    void registerTrack(const std::shared_ptr<DisplayCaptureVideoTrack>& track);
    void scheduleEndDispatch(const std::weak_ptr<DisplayCaptureVideoTrack>& track);

    QString _token;
    async::ScopedSubscription _subscription;
    std::vector<std::weak_ptr<DisplayCaptureVideoTrack>> _tracks;
    bool _closed = false;
    bool _ended = false;
    std::optional<async::Future<void>> _closing;
};

using DisplayCaptureLifecyclePtr = std::shared_ptr<NativeDisplayCaptureLifecycle>;

// A video track of a display capture: a local track (owner tag "local") that hears of the
// capture's end through onEnded, exactly once, even when the callback is set after the end.
class DisplayCaptureVideoTrack final : public MediaStreamTrackNative,
                                       public std::enable_shared_from_this<DisplayCaptureVideoTrack> {
public:
    // Wraps `track` (id, label, enabled, settings) as a video track of `lifecycle`, registered
    // with it.
    static std::shared_ptr<DisplayCaptureVideoTrack> wrap(const MediaStreamTrackNative& track,
                                                          DisplayCaptureLifecyclePtr lifecycle);

    DisplayCaptureVideoTrack(const MediaStreamTrackNative& track, DisplayCaptureLifecyclePtr lifecycle);

    // Set through here: a capture that already ended is told to the new callback, deferred.
    void setOnEnded(std::function<void()> callback) override;
    // Closes the lifecycle (no end is told after it), then releases the track as any local track.
    QCoro::Task<void> stop() override;

    bool ended() const { return _ended; }
    const DisplayCaptureLifecyclePtr& lifecycle() const { return _lifecycle; }

private:
    friend class NativeDisplayCaptureLifecycle;
    void dispatchEnd();

    DisplayCaptureLifecyclePtr _lifecycle;
    bool _ended = false;
};

// The stream of one display capture (owner tag "local"); it owns the capture's lifecycle.
class DisplayCaptureStreamNative final : public MediaStreamNative {
public:
    DisplayCaptureStreamNative(QString id, DisplayCaptureLifecyclePtr lifecycle);

    const DisplayCaptureLifecyclePtr& lifecycle() const { return _lifecycle; }
    // The video tracks as display-capture tracks, in order.
    std::vector<std::shared_ptr<DisplayCaptureVideoTrack>> displayVideoTracks() const;

    // Closes the lifecycle, then releases the stream ("streamDispose"); its tracks are not stopped.
    QCoro::Task<void> dispose() override;

private:
    friend class MediaDeviceNative;
    QCoro::Task<void> disposeStreamOnly();

    DisplayCaptureLifecyclePtr _lifecycle;
};

using DisplayCaptureStreamPtr = std::shared_ptr<DisplayCaptureStreamNative>;

// Screen capture through the mobile system broadcast. The desktop never starts a broadcast: the
// screen sharing catalog captures through getDisplayMedia, so only these inert operations remain.
class IOSReplayKitRequest {
public:
    IOSReplayKitRequest(EncodableMap scope, std::function<void()> callback);

    // Asks "capabilities" {} on "Trivalo.ReplayKit.Method"; yes only for exactly {"version": 1,
    // "configured": true, "systemAudio": false}. Any failure or other answer is no.
    static QCoro::Task<bool> configured();

    // Marks the request cancelled and runs the cancel step once; later calls return its result.
    // Without a started broadcast (always, here) it only closes.
    async::Future<void> cancel();

    bool cancelled() const { return _cancelled; }
    const EncodableMap& scope() const { return _scope; }

private:
    EncodableMap _scope;
    std::function<void()> _callback;
    // Set only when a broadcast starts, which the desktop never does.
    DisplayCaptureLifecyclePtr _lifecycle;
    bool _cancelled = false;
    std::optional<async::Future<void>> _cancelResult;
};

inline const QString replayKitMethodChannelName = QStringLiteral("Trivalo.ReplayKit.Method");
inline const QString replayKitEventChannelName = QStringLiteral("Trivalo.ReplayKit.Events");

// Display capture of another platform: constructing one fails with QuorvelUnsupportedError
// "Android display capture only", the version query with "Android only".
class AndroidDisplayMediaRequest {
public:
    AndroidDisplayMediaRequest();
    static int64_t sdkVersion();
};

}  // namespace trivalo::quorvel
