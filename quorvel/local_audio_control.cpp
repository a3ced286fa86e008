#include "quorvel/local_audio_control.h"

#include "quorvel/quorvel_errors.h"
#include "quorvel/webrtc.h"

#include <QHash>

#include <exception>

namespace trivalo::quorvel::detail {

namespace {

// Controls by token. Weak: the tracks own their control, and a control nobody holds any more
// must not be revived for a later track with the same token.
QHash<QString, std::weak_ptr<LocalAudioControlState>>& registry() {
    static QHash<QString, std::weak_ptr<LocalAudioControlState>> controls;
    return controls;
}

void dropDeadEntries() {
    auto& controls = registry();
    for (auto it = controls.begin(); it != controls.end();) {
        it = it->expired() ? controls.erase(it) : std::next(it);
    }
}

std::exception_ptr stateError(const char* text) {
    return std::make_exception_ptr(QuorvelStateError(QString::fromUtf8(text)));
}

// The engine's answer to one change, or the failure that stands for "no answer in time".
using ChangeReply = std::optional<EncodableValue>;

QCoro::Task<void> forwardReply(QCoro::Task<EncodableValue> request, async::Completer<ChangeReply> reply) {
    ChangeReply answer;
    try {
        answer = co_await request;
    } catch (...) {
        // An error reply is no confirmation; its text does not matter to the caller.
    }
    // After the time limit the control has already given up on this answer.
    if (!reply.isCompleted()) {
        reply.complete(answer);
    }
}

template <typename T>
const T* entryOf(const EncodableMap& map, const char* key) {
    const EncodableValue* value = map.find(EncodableValue(key));
    return value ? value->getIf<T>() : nullptr;
}

QCoro::Task<void> release(EncodableMap arguments) {
    co_await WebRTC::invokeMethod(QStringLiteral("trackDispose"), arguments);
}

}  // namespace

LocalAudioControlState::LocalAudioControlState(QString token, QString trackId, bool enabled)
    : _token(std::move(token)), _trackId(std::move(trackId)), _confirmedEnabled(enabled),
      _engine(WebRTC::engineGeneration()) {}

std::shared_ptr<LocalAudioControlState> LocalAudioControlState::obtain(const QString& token, const QString& trackId,
                                                                       bool enabled) {
    dropDeadEntries();
    auto& controls = registry();
    const auto found = controls.find(token);
    if (found != controls.end()) {
        std::shared_ptr<LocalAudioControlState> control = found->lock();
        if (control->_trackId == trackId) {
            return control;
        }
        // One token names one engine track: a second track under it means nobody can tell any
        // more which microphone a change would reach.
        control->end();
        throw QuorvelStateError(QStringLiteral("Local audio identity mismatch."));
    }
    auto control = std::make_shared<LocalAudioControlState>(token, trackId, enabled);
    controls.insert(token, control);
    return control;
}

std::size_t LocalAudioControlState::registeredCount() {
    dropDeadEntries();
    return static_cast<std::size_t>(registry().size());
}

async::Future<void> LocalAudioControlState::setEnabled(bool enabled) {
    if (!_active || _pending >= maxPendingOperations) {
        return async::Future<void>::failed(stateError("Local audio control unavailable."));
    }
    ++_pending;
    async::Completer<void> result;
    runOperation(shared_from_this(), _tail, enabled, result);
    async::Completer<void> tail;
    afterOperation(shared_from_this(), result.future(), tail);
    _tail = tail.future();
    return result.future();
}

QCoro::Task<void> LocalAudioControlState::runOperation(std::shared_ptr<LocalAudioControlState> self,
                                                       async::Future<void> previous, bool enabled,
                                                       async::Completer<void> result) {
    co_await previous;  // the tail never fails
    if (!self->_active) {
        result.completeError(stateError("Local audio lifetime ended."));
        co_return;
    }
    ++self->_operationCounter;
    const QString operationId = QString::number(self->_operationCounter);
    const EncodableMap arguments{{"version", version},
                                 {"trackId", self->_trackId},
                                 {"token", self->_token},
                                 {"operationId", operationId},
                                 {"enabled", enabled}};
    async::Completer<ChangeReply> reply;
    forwardReply(WebRTC::invokeMethod(QStringLiteral("localAudioTrackSetEnabled"), arguments), reply);
    std::unique_ptr<async::Timer> limit = WebRTC::clock().createTimer(operationLimit, [reply]() mutable {
        if (!reply.isCompleted()) {
            reply.complete(std::nullopt);
        }
    });
    const ChangeReply answer = co_await reply.future();
    limit.reset();

    // Exactly the request, echoed: anything else may be a state the engine did not apply.
    const EncodableMap* echo = answer ? answer->getIf<EncodableMap>() : nullptr;
    const auto* echoedVersion = echo ? entryOf<int64_t>(*echo, "version") : nullptr;
    const auto* echoedTrack = echo ? entryOf<QString>(*echo, "trackId") : nullptr;
    const auto* echoedToken = echo ? entryOf<QString>(*echo, "token") : nullptr;
    const auto* echoedOperation = echo ? entryOf<QString>(*echo, "operationId") : nullptr;
    const auto* echoedEnabled = echo ? entryOf<bool>(*echo, "enabled") : nullptr;
    const bool confirmed = self->_active && echo && echo->size() == 5 && echoedVersion && *echoedVersion == version &&
                           echoedTrack && *echoedTrack == self->_trackId && echoedToken &&
                           *echoedToken == self->_token && echoedOperation && *echoedOperation == operationId &&
                           echoedEnabled && *echoedEnabled == enabled;
    if (!confirmed) {
        self->end();
        result.completeError(stateError("Local audio operation not confirmed."));
        co_return;
    }
    self->_confirmedEnabled = enabled;
    result.complete();
}

QCoro::Task<void> LocalAudioControlState::afterOperation(std::shared_ptr<LocalAudioControlState> self,
                                                         async::Future<void> result, async::Completer<void> tail) {
    try {
        co_await result;
    } catch (...) {
        // A failed change never blocks the ones queued after it; its caller has the failure.
    }
    --self->_pending;
    tail.complete();
}

async::Future<void> LocalAudioControlState::stop() {
    end();
    if (!_stopResult) {
        const EncodableMap arguments{
            {"trackId", _trackId}, {"localAudioControlVersion", version}, {"localAudioControlToken", _token}};
        _stopResult = async::toFuture(WebRTC::releaseHeld(_engine, [arguments] { return release(arguments); }));
    }
    return *_stopResult;
}

}  // namespace trivalo::quorvel::detail
