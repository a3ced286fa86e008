#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/state/controller.h"
#include "features/calls/data/call_peer_audio_coordinator.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::calls {

// What the microphone button shows. No call and every flag false is the initial and the unbound
// state.
struct CallLocalAudioMuteState {
    std::optional<QString> callId;
    bool available = false;
    bool muted = false;
    // A change is in flight; a second one is refused meanwhile.
    bool changing = false;

    friend bool operator==(const CallLocalAudioMuteState&, const CallLocalAudioMuteState&) = default;
};

enum class CallLocalAudioMuteFailureKind { disposed, unavailable, operation };
QString toName(CallLocalAudioMuteFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallLocalAudioMuteFailure(<kind>): <message>".
class CallLocalAudioMuteFailure : public Exception {
public:
    explicit CallLocalAudioMuteFailure(CallLocalAudioMuteFailureKind kind);

    CallLocalAudioMuteFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalAudioMuteFailureKind _kind;
    QByteArray _text;
};

// The microphone button's state holder for the call runtime. It shows a mute state only once the
// peer audio confirmed it: a change is published as in flight, then as what the coordinator
// recorded, and a failed change leaves the previous value. Each bind and unbind raises the
// generation, so a change still in flight for an earlier binding publishes nothing.
//
// An accepted call shows its microphone button before the microphone is attached (the set-up
// waits for the other device's endpoint first): a change asked for then is kept for that call, as
// a state that is not available, and applied as soon as its microphone is bound. A microphone
// unbound while muted leaves that wish behind, so a new peer session of the same call does not
// open the microphone the person had closed.
class CallLocalAudioMuteController final : public state::Controller<CallLocalAudioMuteState> {
public:
    explicit CallLocalAudioMuteController(QObject* parent = nullptr);
    ~CallLocalAudioMuteController() override;

    // Throws `disposed`, or `unavailable` for a blank call id or a coordinator that cannot mute or
    // is already muted. Binding the bound pair again does nothing.
    void bind(const QString& callId, std::shared_ptr<CallPeerAudioCoordinator> coordinator);
    // For the shown call; fails with CallLocalAudioMuteFailure. The value already in force
    // completes without publishing. Unbound, it keeps the wish for `callId` and completes.
    async::Future<void> setMuted(const QString& callId, bool muted);
    // Ignored unless `coordinator` is the bound one.
    void unbind(const std::shared_ptr<CallPeerAudioCoordinator>& coordinator);
    // Idempotent; nothing is published afterwards.
    void dispose();

    bool isDisposed() const { return _disposed; }
    std::int64_t generation() const { return _generation; }

private:
    static QCoro::Task<void> applyMuted(QPointer<CallLocalAudioMuteController> self,
                                        std::shared_ptr<CallPeerAudioCoordinator> coordinator, std::int64_t generation,
                                        QString callId, bool muted, bool previous, async::Completer<void> done);

    bool isBindingCurrent(std::int64_t generation, const std::shared_ptr<CallPeerAudioCoordinator>& coordinator) const;

    std::shared_ptr<CallPeerAudioCoordinator> _coordinator;
    std::optional<QString> _callId;
    // The call a change was asked for while nothing was bound, and whether it is to be muted.
    std::optional<QString> _wishCallId;
    bool _wishMuted = false;
    std::int64_t _generation = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallLocalAudioMuteState)
