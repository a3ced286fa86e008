#pragma once

#include "core/async/completer.h"
#include "core/state/controller.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_state.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::calls {

enum class CallMediaControlOperation { accept, decline, requestAudio, requestVideo, synchronize };
QString toName(CallMediaControlOperation operation);

// How the last media operation ended when the authoritative state did not confirm it.
enum class CallMediaControlFailure {
    notConfirmed,  // the server's state does not show the result (yet): the user may synchronize
    rejected,      // the server refused the request with a known code
};
QString toName(CallMediaControlFailure failure);

struct CallMediaControlState {
    // The call the state belongs to.
    std::optional<QString> callId;
    // In flight: the screens disable the media actions.
    std::optional<CallMediaControlOperation> operation;
    std::optional<CallMediaControlFailure> failure;
    // An intent waits for the authoritative state to confirm it (the only case for synchronize).
    bool pending = false;

    friend bool operator==(const CallMediaControlState&, const CallMediaControlState&) = default;
};

// The user's voice/video switch of the current accepted call: it asks the server for the other
// mode, or answers the other participant's request, and remembers what it asked for. Success is
// judged only by the authoritative media state the call controller holds after its media
// re-read, never by the acknowledgement alone; the controls never write that state themselves.
// A refusal only chooses the failure recorded. Single-threaded.
class CallMediaControls final : public state::Controller<CallMediaControlState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<CallMediaRealtimeTransport> transport;
        // The call controller's current state.
        std::function<DirectCallState()> callState;
        // The signed-in user.
        QString userId;
        // The call controller is alive and the identity is still the signed-in one; a missing or
        // throwing test counts as false.
        std::function<bool()> isLive;
        // The call controller's media re-read (validationReconcileMedia); its failure is ignored.
        std::function<async::Future<void>()> reconcileMedia;
    };

    explicit CallMediaControls(Dependencies dependencies, QObject* parent = nullptr);
    ~CallMediaControls() override;

    // `video` asks for video, anything else for audio. Each operation completes at once when its
    // guards refuse it; otherwise once the state is final. Only an error of the exchange (the
    // connection's disconnected, timeout or transport error, or a FormatException for an
    // acknowledgement that is neither a known refusal nor the expected state) fails it, and only
    // after the state has been finished.
    async::Future<void> request(DirectCallMediaMode mode);
    // Answer the pending transition aimed at this user.
    async::Future<void> accept();
    async::Future<void> decline();
    // Re-reads the authoritative state for an unconfirmed intent, or while the call's media change
    // is still being applied; sends nothing.
    async::Future<void> synchronize();
    // Call on every change of the call controller's state.
    void authorityChanged();
    void dispose();
    bool isDisposed() const;

private:
    struct Private;
    struct Intent;

    async::Future<void> start(CallMediaControlOperation operation, std::optional<DirectCallMediaMode> mode);
    QCoro::Task<void> exchange(std::int64_t generation, CallMediaControlOperation operation, QString event,
                               Json payload, DirectCallMediaMode modeBefore, Intent intent);
    QCoro::Task<void> synchronizeRun(std::int64_t generation, QString callId, bool forIntent);

    bool live() const;
    bool owns(std::int64_t generation, const QString& callId) const;
    bool intentResolved() const;
    void finish(const QString& callId, bool rejected);

    std::unique_ptr<Private> d;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallMediaControlState)
