#pragma once

#include "features/calls/data/call_local_video_renderer.h"
#include "quorvel/video_renderer.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

enum class CallLocalVideoPresentationPhase { waiting, attached, cameraUnavailable, unavailable, failed };
QString toName(CallLocalVideoPresentationPhase phase);

struct CallLocalVideoPresentationState {
    std::optional<QString> callId;
    CallLocalVideoPresentationPhase phase = CallLocalVideoPresentationPhase::unavailable;
    // Only with `attached`.
    std::shared_ptr<quorvel::RTCVideoRenderer> renderer;

    // What the call screen shows: the preview tile, the "Sem câmera" chip, or nothing.
    bool showsPreview() const { return phase == CallLocalVideoPresentationPhase::attached && renderer; }
    bool showsCameraUnavailable() const { return phase == CallLocalVideoPresentationPhase::cameraUnavailable; }

    friend bool operator==(const CallLocalVideoPresentationState&, const CallLocalVideoPresentationState&) = default;
};

// The phase a published renderer snapshot is shown as.
CallLocalVideoPresentationState presentLocalVideo(const std::optional<QString>& callId,
                                                  const CallLocalVideoRendererSnapshot& snapshot);

namespace detail {

// What the presentation needs of the call's local video resource: the snapshot it publishes now
// and a way to follow later ones.
class CallLocalVideoSnapshotSource {
public:
    // Qualified: the camera control declares a preview snapshot of its own in `detail`.
    using Listener = std::function<void(const calls::CallLocalVideoRendererSnapshot&)>;

    virtual ~CallLocalVideoSnapshotSource() = default;
    // Answers a key for removeListener.
    virtual int64_t addListener(Listener listener) = 0;
    virtual void removeListener(int64_t key) = 0;
    virtual calls::CallLocalVideoRendererSnapshot publishedSnapshot() const = 0;
};

}  // namespace detail

// The local preview as the call screen watches it: follows the bound call's published renderer
// snapshots; listeners of an earlier binding change nothing.
class CallLocalVideoPresentationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString callId READ callIdText NOTIFY stateChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* renderer READ rendererObject NOTIFY stateChanged)
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY stateChanged)
    Q_PROPERTY(bool showsCameraUnavailable READ showsCameraUnavailable NOTIFY stateChanged)

public:
    using Source = std::shared_ptr<detail::CallLocalVideoSnapshotSource>;

    explicit CallLocalVideoPresentationController(QObject* parent = nullptr);
    ~CallLocalVideoPresentationController() override;

    const CallLocalVideoPresentationState& state() const { return _state; }

    // A state error "Local video presentation is unavailable." once disposed or for a blank call id.
    void bind(const QString& callId, const Source& lifecycle);
    // Only the bound lifecycle unbinds.
    void unbind(const Source& lifecycle);
    void dispose();
    bool isDisposed() const { return _disposed; }

    QString callIdText() const { return _state.callId.value_or(QString()); }
    QString phaseName() const { return toName(_state.phase); }
    quorvel::RTCVideoRenderer* rendererObject() const { return _state.renderer.get(); }
    bool showsPreview() const { return _state.showsPreview(); }
    bool showsCameraUnavailable() const { return _state.showsCameraUnavailable(); }

Q_SIGNALS:
    void stateChanged();

private:
    void publish(CallLocalVideoPresentationState state);
    void removeListener();
    void receive(int64_t generation, const Source& lifecycle, const QString& callId,
                 const CallLocalVideoRendererSnapshot& snapshot);

    CallLocalVideoPresentationState _state;
    Source _lifecycle;
    std::optional<int64_t> _listener;
    std::optional<QString> _callId;
    int64_t _generation = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls
