#pragma once

#include "core/async/completer.h"
#include "core/platform/event_channel.h"
#include "quorvel/media_stream.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::quorvel {

inline const QString textureEventChannelPrefix = QStringLiteral("Quorvel/Texture");

// The size and rotation of the frames a renderer draws.
class RTCVideoValue {
    Q_GADGET
    Q_PROPERTY(double width READ width CONSTANT)
    Q_PROPERTY(double height READ height CONSTANT)
    Q_PROPERTY(int rotation READ rotation CONSTANT)
    Q_PROPERTY(double aspectRatio READ aspectRatio CONSTANT)

public:
    RTCVideoValue() = default;
    RTCVideoValue(double width, double height, int rotation) : _width(width), _height(height), _rotation(rotation) {}

    double width() const { return _width; }
    double height() const { return _height; }
    int rotation() const { return _rotation; }
    // 1.0 without a size; a frame turned by 90 or 270 degrees is as wide as it is high.
    double aspectRatio() const;
    QString toString() const;

    RTCVideoValue withRotation(int rotation) const { return {_width, _height, rotation}; }
    RTCVideoValue withSize(double width, double height) const { return {width, height, _rotation}; }

    friend bool operator==(const RTCVideoValue&, const RTCVideoValue&) = default;

private:
    double _width = 0.0;
    double _height = 0.0;
    int _rotation = 0;
};

enum class RendererSourceKind { None, MediaStream, ExactVideoTrack };

namespace detail {

struct RendererSourceState {
    MediaStreamPtr stream;
    RendererSourceKind kind = RendererSourceKind::None;
    QString key = QStringLiteral("none");

    bool isEmpty() const { return kind == RendererSourceKind::None; }
};

struct RendererSourceMutation {
    RendererSourceState target;
    int64_t generation = 0;
    async::Completer<void> completion;
    // Tells this change from a later one with the same target.
    uint64_t sequence = 0;
};

}  // namespace detail

// The app's handle on one engine video renderer: the engine draws one exact source (a track by
// its renderer identity, or a stream with a chosen track) into a texture, and this object tells
// the texture id, the frame size and rotation, and when the first frame was drawn.
//
// Source changes are confirmed by the engine before they are published; one runs at a time: the
// same target joins it, another one is refused ("An RTCVideoRenderer source mutation is already
// active") so callers serialise their own changes. Answers that arrive after dispose change
// nothing. UI thread only.
class RTCVideoRenderer : public QObject {
    Q_OBJECT
    Q_PROPERTY(trivalo::quorvel::RTCVideoValue value READ value NOTIFY valueChanged)
    Q_PROPERTY(qint64 textureId READ textureIdOrZero NOTIFY textureIdChanged)
    Q_PROPERTY(bool rendersVideo READ rendersVideo NOTIFY rendersVideoChanged)

public:
    explicit RTCVideoRenderer(QObject* parent = nullptr);
    ~RTCVideoRenderer() override;

    RTCVideoValue value() const { return _value; }
    std::optional<int64_t> textureId() const { return _textureId; }
    qint64 textureIdOrZero() const { return _textureId.value_or(0); }
    bool disposed() const { return _disposed; }
    // A texture and a source that is not the empty one.
    bool rendersVideo() const { return _textureId && !_source.isEmpty(); }
    const detail::RendererSourceState& source() const { return _source; }
    int64_t sourceGeneration() const { return _generation; }
    bool sourceChangeActive() const { return _active.has_value(); }

    // Called after the first frame was drawn; set and cleared by the owner.
    std::function<void()> onFirstFrameRendered;

    // Asks the engine for a texture ("createVideoRenderer") and listens to its events; later calls
    // join the first. Only an engine that refused the creation (an error reply) is asked again by
    // a later call: it made no texture. A creation it answered stays the renderer's one answer,
    // so one renderer never holds two engine textures. A texture that arrives after dispose is
    // released at once.
    QCoro::Task<void> initialize();
    // Draws an exact video track ("videoRendererSetSrcTrack"); the same track again completes at once.
    QCoro::Task<void> bindVideoTrack(MediaStreamTrackPtr track);
    // Draws a stream's track, or nothing without a stream ("videoRendererSetSrcObject").
    QCoro::Task<void> setSrcObject(MediaStreamPtr stream, QString trackId = QStringLiteral("0"));
    // Draws nothing; completes at once when nothing is drawn.
    QCoro::Task<void> clearSource();
    // Shows nothing from now on and releases the texture ("videoRendererDispose"), then stops
    // telling listeners. A refused release fails with QuorvelException "Failed to
    // RTCVideoRenderer::dispose: " + message; the renderer stays disposed and keeps the texture id,
    // and a later dispose asks for the release again, so the engine texture is not lost. A dispose
    // while a release runs joins it.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void valueChanged();
    void textureIdChanged();
    void rendersVideoChanged();

private:
    void setValue(RTCVideoValue value);
    void setTextureId(std::optional<int64_t> textureId);
    void publish(detail::RendererSourceState source);
    void checkUsable() const;
    async::Future<void> changeSource(detail::RendererSourceState target, QString method, EncodableMap arguments);
    void receiveTextureEvent(const EncodableValue& event);
    void subscribeTextureEvents();

    static QCoro::Task<void> createTexture(QPointer<RTCVideoRenderer> self, async::Completer<void> completion);
    static QCoro::Task<void> runSourceChange(QPointer<RTCVideoRenderer> self, QString method, EncodableMap arguments,
                                             detail::RendererSourceMutation mutation);
    static QCoro::Task<void> releaseTexture(QPointer<RTCVideoRenderer> self, int64_t textureId, uint64_t engine,
                                            async::Completer<void> completion);
    static QCoro::Task<void> releaseLateTexture(int64_t textureId);
    static QCoro::Task<void> awaitFuture(async::Future<void> future);

    RTCVideoValue _value;
    std::optional<async::Future<void>> _initialization;
    bool _retryInitialization = false;
    std::optional<int64_t> _textureId;
    // The engine that made the texture.
    uint64_t _textureEngine = 0;
    bool _disposed = false;
    bool _released = false;
    platform::EventSubscription _textureEvents;
    detail::RendererSourceState _source;
    std::optional<detail::RendererSourceMutation> _active;
    int64_t _generation = 0;
    uint64_t _nextSequence = 0;
    std::optional<async::Future<void>> _release;
};

}  // namespace trivalo::quorvel

Q_DECLARE_METATYPE(trivalo::quorvel::RTCVideoValue)
