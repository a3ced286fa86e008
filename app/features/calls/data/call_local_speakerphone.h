#pragma once

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/state/controller.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The speakerphone of a call. This desktop build has no audio route to switch: the output goes
// where the system sends it, so every request fails and the call screen never offers the control.
// The types keep the shape a route-switching target needs, so the runtime composes them the same way.
namespace trivalo::calls {

struct CallLocalSpeakerphoneState {
    std::optional<QString> callId;
    bool available = false;
    bool supported = false;
    bool enabled = false;
    bool changing = false;

    friend bool operator==(const CallLocalSpeakerphoneState&, const CallLocalSpeakerphoneState&) = default;
};

enum class CallLocalSpeakerphoneControlFailureKind { disposed, unavailable, unsupported };
QString toName(CallLocalSpeakerphoneControlFailureKind kind);

// The message follows from the kind; the text form (what()) is
// "CallLocalSpeakerphoneControlFailure(<kind>): <message>".
class CallLocalSpeakerphoneControlFailure : public Exception {
public:
    explicit CallLocalSpeakerphoneControlFailure(CallLocalSpeakerphoneControlFailureKind kind);

    CallLocalSpeakerphoneControlFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalSpeakerphoneControlFailureKind _kind;
    QByteArray _text;
};

enum class CallLocalSpeakerphoneFailureKind { cleanup };
QString toName(CallLocalSpeakerphoneFailureKind kind);

// A route that could not be restored when the session ended. No route is changed on this build.
class CallLocalSpeakerphoneFailure : public Exception {
public:
    explicit CallLocalSpeakerphoneFailure(CallLocalSpeakerphoneFailureKind kind = CallLocalSpeakerphoneFailureKind::cleanup);

    CallLocalSpeakerphoneFailureKind kind() const { return _kind; }
    QString toString() const;
    const char* what() const noexcept override { return _text.constData(); }

private:
    CallLocalSpeakerphoneFailureKind _kind;
    QByteArray _text;
};

// An audio route operation this platform does not have.
class CallLocalAudioOutputUnsupportedError : public Exception {
public:
    using Exception::Exception;
};

enum class CallLocalAudioTargetPlatform { windows };

class CallLocalAudioOutputAdapter {
public:
    virtual ~CallLocalAudioOutputAdapter() = default;

    virtual QCoro::Task<void> setSpeakerphoneEnabled(bool enabled) = 0;
};

// Turns the engine's speakerphone on or off.
using CallLocalSpeakerphoneOperation = std::function<QCoro::Task<void>(bool)>;

class QuorvelCallLocalAudioOutputAdapter final : public CallLocalAudioOutputAdapter {
public:
    // The binding's own speakerphone request.
    static CallLocalSpeakerphoneOperation bindingSpeakerphoneOperation();

    explicit QuorvelCallLocalAudioOutputAdapter(
        CallLocalAudioTargetPlatform platform = CallLocalAudioTargetPlatform::windows,
        CallLocalSpeakerphoneOperation speakerphoneOperation = bindingSpeakerphoneOperation());

    // On Windows fails at once with CallLocalAudioOutputUnsupportedError "Speakerphone control is
    // unavailable." and calls nothing.
    QCoro::Task<void> setSpeakerphoneEnabled(bool enabled) override;

    CallLocalAudioTargetPlatform platform() const { return _platform; }

private:
    CallLocalAudioTargetPlatform _platform;
    CallLocalSpeakerphoneOperation _speakerphoneOperation;
};

// The audio route of one call. Route changes run one after another through its queue; a failed
// step does not block the next. On this build nothing is ever routed, so ending has nothing to
// restore.
class CallLocalSpeakerphoneSession {
public:
    explicit CallLocalSpeakerphoneSession(std::shared_ptr<CallLocalAudioOutputAdapter> adapter);

    CallLocalSpeakerphoneSession(const CallLocalSpeakerphoneSession&) = delete;
    CallLocalSpeakerphoneSession& operator=(const CallLocalSpeakerphoneSession&) = delete;

    // The same result on every call.
    async::Future<void> dispose();
    bool isClosing() const { return _closing; }

private:
    using Step = std::function<QCoro::Task<void>()>;

    // Runs `step` once the current tail has settled either way; the caller gets the step's own result.
    async::Future<void> enqueue(Step step);
    static QCoro::Task<void> runAfter(async::Future<void> tail, Step step);
    static QCoro::Task<void> finalStep();

    std::shared_ptr<CallLocalAudioOutputAdapter> _adapter;
    async::Future<void> _tail = async::Future<void>::ready();
    std::optional<async::Future<void>> _disposeResult;
    bool _closing = false;
};

// The speakerphone button's state holder. On this build the state never says available or
// supported: a request for the bound call fails as unsupported, any other as unavailable, and
// nothing reaches the session or the adapter.
class CallLocalSpeakerphoneController final : public state::Controller<CallLocalSpeakerphoneState> {
public:
    explicit CallLocalSpeakerphoneController(QObject* parent = nullptr);
    ~CallLocalSpeakerphoneController() override;

    // Throws `disposed`, or `unavailable` for a blank call id. Binding the bound pair again does nothing.
    void bind(const QString& callId, std::shared_ptr<CallLocalSpeakerphoneSession> session);
    async::Future<void> setSpeakerphoneEnabled(const QString& callId, bool enabled);
    // Ignored unless `session` is the bound one.
    void unbind(const std::shared_ptr<CallLocalSpeakerphoneSession>& session);
    // Idempotent; nothing is published afterwards.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    void invalidateRequests();

    std::shared_ptr<CallLocalSpeakerphoneSession> _session;
    std::optional<QString> _callId;
    // A running and a waiting route request, each with its generation; a route-switching target
    // drops their late results after a rebind. They stay empty here.
    std::optional<async::Future<void>> _runningRequest;
    std::optional<async::Future<void>> _waitingRequest;
    std::int64_t _runningGeneration = 0;
    std::int64_t _waitingGeneration = 0;
    bool _disposed = false;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::CallLocalSpeakerphoneState)
