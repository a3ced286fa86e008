#pragma once

#include "core/async/completer.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::quorvel::detail {

// The acknowledged control of one local microphone track. Muting is never a local guess: every
// change goes to the engine with the control token and a fresh operation id, and counts only when
// the engine echoes exactly what was asked in time. Any doubt ends the control for good, so the
// caller reports the microphone as uncontrollable instead of showing a state the engine may not
// have applied.
//
// Tracks share ownership of their control; the process-wide registry only watches it, so a control
// lives exactly as long as some track object of its engine track does.
class LocalAudioControlState : public std::enable_shared_from_this<LocalAudioControlState> {
public:
    static constexpr std::size_t maxPendingOperations = 16;
    static constexpr std::chrono::milliseconds operationLimit{8000};
    static constexpr int64_t version = 1;

    LocalAudioControlState(QString token, QString trackId, bool enabled);

    // The control registered under `token`, or a new one. A token already bound to another
    // track id ends that control and throws QuorvelStateError "Local audio identity mismatch.".
    static std::shared_ptr<LocalAudioControlState> obtain(const QString& token, const QString& trackId, bool enabled);
    // Live controls in the registry (after dropping the dead ones).
    static std::size_t registeredCount();

    const QString& token() const { return _token; }
    const QString& trackId() const { return _trackId; }
    bool confirmedEnabled() const { return _confirmedEnabled; }
    bool active() const { return _active; }
    int64_t operationCounter() const { return _operationCounter; }
    std::size_t pendingOperations() const { return _pending; }

    // Queues one change after the ones already waiting; its result is the change's own.
    async::Future<void> setEnabled(bool enabled);
    // Ends the control; the first call sends the track's release, later calls share its result.
    async::Future<void> stop();
    // Ends the control without a request (stream dispose, identity mismatch).
    void end() { _active = false; }

private:
    static QCoro::Task<void> runOperation(std::shared_ptr<LocalAudioControlState> self, async::Future<void> previous,
                                          bool enabled, async::Completer<void> result);
    static QCoro::Task<void> afterOperation(std::shared_ptr<LocalAudioControlState> self, async::Future<void> result,
                                            async::Completer<void> tail);

    QString _token;
    QString _trackId;
    bool _confirmedEnabled;
    // The engine that made the track.
    uint64_t _engine = 0;
    bool _active = true;
    async::Future<void> _tail = async::Future<void>::ready();
    int64_t _operationCounter = 0;
    std::size_t _pending = 0;
    std::optional<async::Future<void>> _stopResult;
};

}  // namespace trivalo::quorvel::detail
