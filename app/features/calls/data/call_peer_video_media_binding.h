#pragma once

#include "base/exception.h"
#include "core/async/completer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::calls {

class CallPeerLocalVideoSenderMutationCapability;
class CallPeerRemoteVideoMediaReference;

enum class CallPeerVideoMediaBindingFailureKind { closed, inconsistentRemoteTrack, nativeOperation, unavailable };
QString toName(CallPeerVideoMediaBindingFailureKind kind);

// The failure of every operation on a video media binding and on what hangs off it (the exact
// remote reference, the engine's and the handle's binding expectation).
class CallPeerVideoMediaBindingFailure : public Exception {
public:
    CallPeerVideoMediaBindingFailure(CallPeerVideoMediaBindingFailureKind kind, QString operation, QString message);

    CallPeerVideoMediaBindingFailureKind kind() const { return _kind; }
    const QString& operation() const { return _operation; }
    // "CallPeerVideoMediaBindingFailure(" + kind + ", " + operation + "): " + message.
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallPeerVideoMediaBindingFailureKind _kind;
    QString _operation;
    QByteArray _text;
};

namespace video_binding_texts {
inline const QString closed = QStringLiteral("Video media binding is closed.");
inline const QString nativeOperationFailed = QStringLiteral("Native video media binding operation failed.");
inline const QString unavailable = QStringLiteral("Video media binding is unavailable.");
inline const QString operationFailed = QStringLiteral("Video media binding operation failed.");
inline const QString consumerUnavailable = QStringLiteral("Remote video consumer is unavailable.");
}  // namespace video_binding_texts

enum class CallPeerVideoMediaBindingOrigin { callerPreparedTransceiver, calleeRemoteTrackEvent };
QString toName(CallPeerVideoMediaBindingOrigin origin);

// The engine's transceiver directions; a stopped transceiver has none.
enum class CallPeerVideoMediaDirection { sendRecv, sendOnly, recvOnly, inactive };
QString toName(CallPeerVideoMediaDirection direction);

// One video transceiver of a peer connection, as media switching and the remote video resources
// reach it: its direction, its exact remote track and the capability to change its local sender.
class CallPeerVideoMediaBinding {
public:
    virtual ~CallPeerVideoMediaBinding();

    virtual CallPeerVideoMediaBindingOrigin origin() const = 0;
    // Makes the transceiver send and receive (the only direction asked for); joins a change in
    // progress; fails `closed` when the binding is or becomes inactive.
    virtual async::Future<void> setDesiredDirection(CallPeerVideoMediaDirection direction) = 0;
    // The negotiated direction; fails `closed` or `nativeOperation`.
    virtual async::Future<std::optional<CallPeerVideoMediaDirection>> readCurrentDirection() = 0;
    // Completes once the transceiver's remote track is confirmed; fails `closed` at invalidation.
    virtual async::Future<std::shared_ptr<CallPeerRemoteVideoMediaReference>> remoteMediaAvailable() = 0;
    virtual std::shared_ptr<CallPeerRemoteVideoMediaReference> remoteMediaReference() const = 0;
    virtual std::shared_ptr<CallPeerLocalVideoSenderMutationCapability> localVideoSenderMutation() const = 0;
    // The direction last reached through setDesiredDirection (or set at creation); none when no
    // direction was ever asked for, which is also what a binding that tracks none answers.
    virtual std::optional<CallPeerVideoMediaDirection> desiredDirection() const { return std::nullopt; }
    // For good; later calls do nothing.
    virtual void invalidate() = 0;
};

}  // namespace trivalo::calls
