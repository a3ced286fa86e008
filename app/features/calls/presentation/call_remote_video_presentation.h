#pragma once

#include "features/calls/data/call_remote_video_renderer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

enum class CallRemoteVideoPresentationPhase { waiting, attached, unavailable, failed };
QString toName(CallRemoteVideoPresentationPhase phase);

// What the call screen shows of the remote picture. The initial value, also the one for "nothing
// to show", is `unavailable` without a call id or renderer.
class CallRemoteVideoPresentationState {
    Q_GADGET
    Q_PROPERTY(QString callId READ callIdText CONSTANT)
    Q_PROPERTY(QString phase READ phaseName CONSTANT)
    Q_PROPERTY(trivalo::quorvel::RTCVideoRenderer* renderer READ renderer CONSTANT)

public:
    CallRemoteVideoPresentationState() = default;
    CallRemoteVideoPresentationState(std::optional<QString> callId, CallRemoteVideoPresentationPhase phase,
                                     quorvel::RTCVideoRenderer* renderer);

    const std::optional<QString>& callId() const { return _callId; }
    QString callIdText() const { return _callId.value_or(QString()); }
    CallRemoteVideoPresentationPhase phaseValue() const { return _phase; }
    QString phaseName() const { return toName(_phase); }
    // Only in phase `attached`.
    quorvel::RTCVideoRenderer* renderer() const { return _renderer; }

    // The screen of call `callId` draws the remote picture only from an attached state of that
    // very call; a state of another call counts as unavailable.
    Q_INVOKABLE bool showsPictureFor(const QString& callId) const;

    friend bool operator==(const CallRemoteVideoPresentationState&, const CallRemoteVideoPresentationState&) = default;

private:
    std::optional<QString> _callId;
    CallRemoteVideoPresentationPhase _phase = CallRemoteVideoPresentationPhase::unavailable;
    quorvel::RTCVideoRenderer* _renderer = nullptr;
};

// Follows the renderer snapshots of the one call resource it is bound to; a listener of an
// earlier binding publishes nothing. One per signed-in identity.
class CallRemoteVideoPresentationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(trivalo::calls::CallRemoteVideoPresentationState state READ state NOTIFY stateChanged)

public:
    explicit CallRemoteVideoPresentationController(QObject* parent = nullptr);
    ~CallRemoteVideoPresentationController() override;

    const CallRemoteVideoPresentationState& state() const { return _state; }

    // A state error "Remote video presentation is unavailable." once disposed or for a blank call
    // id. The same resource and call id again change nothing.
    void bind(const QString& callId, std::shared_ptr<CallRemoteVideoResourceSnapshots> lifecycle);
    // Only the bound resource unbinds; the state goes back to the initial one.
    void unbind(const std::shared_ptr<CallRemoteVideoResourceSnapshots>& lifecycle);
    void dispose();
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void stateChanged();

private:
    void publish(const QString& callId, const CallRemoteVideoRendererSnapshot& snapshot);
    void setState(CallRemoteVideoPresentationState state);
    void detachListener();

    CallRemoteVideoPresentationState _state;
    std::shared_ptr<CallRemoteVideoResourceSnapshots> _lifecycle;
    std::shared_ptr<const CallRemoteVideoSnapshotListener> _listener;
    std::optional<QString> _callId;
    int _bindingGeneration = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallRemoteVideoPresentationState)
