#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/state/controller.h"

#include <QString>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Whether the accepted call on this device has started to receive the other person's audio or
// video. The call page turns a long wait into a calm notice; nothing here ever ends or changes the
// call, it only watches.
namespace trivalo::calls {

// One accepted call as the watchdog keys it.
struct CallMediaEstablishmentKey {
    QString callId;
    std::int64_t callRevision = 0;

    friend bool operator==(const CallMediaEstablishmentKey&, const CallMediaEstablishmentKey&) = default;
};

// Asks the peer connection whether inbound media has arrived: true once it has, false or none
// while not yet (none also once the peer session is no longer the current one).
//
// A shared handle: copies are the same probe, so binding a copy of the bound probe again changes
// nothing, while a probe made anew (a new peer session) replaces the old one.
class CallMediaEstablishmentProbe {
public:
    using Function = std::function<async::Future<std::optional<bool>>()>;

    CallMediaEstablishmentProbe() = default;
    template <class F>
        requires std::constructible_from<Function, F> && (!std::same_as<std::remove_cvref_t<F>, CallMediaEstablishmentProbe>)
    CallMediaEstablishmentProbe(F&& function)  // NOLINT(google-explicit-constructor): a probe is its function
        : _function(std::make_shared<const Function>(std::forward<F>(function))) {
        if (!*_function) _function.reset();
    }

    explicit operator bool() const { return _function != nullptr; }
    // Throws when the function does; an empty probe answers none.
    async::Future<std::optional<bool>> operator()() const {
        return _function ? (*_function)() : async::Future<std::optional<bool>>::ready(std::nullopt);
    }

    friend bool operator==(const CallMediaEstablishmentProbe& a, const CallMediaEstablishmentProbe& b) {
        return a._function == b._function;
    }

private:
    std::shared_ptr<const Function> _function;
};

enum class CallMediaEstablishmentPhase {
    // No call is observed.
    idle,
    // A call is observed, no probe is bound yet, and the foreground window still runs.
    preparing,
    // A probe is bound, no inbound media seen yet, and the window still runs.
    awaitingInbound,
    // No probe was bound before the foreground window ran out.
    delayedPreparation,
    // A probe is bound but no inbound media was seen before the window ran out.
    delayedInbound,
    // A probe answered that inbound media arrives for the observed call.
    receiving,
};
QString toName(CallMediaEstablishmentPhase phase);

struct CallMediaEstablishmentState {
    // The observed accepted call on this device, or none.
    std::optional<CallMediaEstablishmentKey> call;
    CallMediaEstablishmentPhase phase = CallMediaEstablishmentPhase::idle;
    // Media had arrived for this call and a probe bound since is waiting for it again: the sound
    // and picture the person had are gone while the connection is being re-established. Cleared
    // by the next true answer and by another call.
    bool reestablishing = false;

    friend bool operator==(const CallMediaEstablishmentState&, const CallMediaEstablishmentState&) = default;
};

class CallMediaEstablishment final : public state::Controller<CallMediaEstablishmentState> {
public:
    // How long media may take in the foreground before the page calls it delayed.
    static constexpr std::chrono::milliseconds foregroundWindow{30'000};
    // How often the probe is asked while the window runs, and after it ran out.
    static constexpr std::chrono::milliseconds sampleIntervalInWindow{2'000};
    static constexpr std::chrono::milliseconds sampleIntervalAfterWindow{5'000};

    // `clock` must outlive the watchdog.
    explicit CallMediaEstablishment(async::Clock& clock);
    ~CallMediaEstablishment() override;

    // The accepted call whose media is on this device (or none) and the call's media revision
    // (0 without a media state).
    void observe(std::optional<CallMediaEstablishmentKey> call, std::int64_t mediaRevision);
    // The peer session of `call` hands over its inbound-media probe; a key other than the observed
    // one changes nothing. A probe that replaces one which had seen media marks the call as
    // re-establishing: the peer session binds one whenever its transport is lost and again when
    // it is back, so that the answer comes at once instead of at the next sample.
    void bind(CallMediaEstablishmentKey call, CallMediaEstablishmentProbe probe);
    // Nothing is probed in the background, and the window starts afresh on every change.
    void setForeground(bool foreground);
    // Stops for good: no timer runs, no later answer counts, every call above does nothing.
    void dispose();

    bool isDisposed() const { return _disposed; }

private:
    void restartForegroundWindow();
    void sample();
    void onSampleAnswer(std::uint64_t epoch, const std::shared_ptr<int>& token, const CallMediaEstablishmentProbe& probe,
                        std::optional<bool> answer);
    void publishPhase();

    async::Clock& _clock;
    std::optional<CallMediaEstablishmentKey> _callKey;
    std::int64_t _mediaRevision = 0;
    std::uint64_t _sampleEpoch = 0;
    bool _foreground = true;
    bool _disposed = false;
    bool _receiving = false;
    bool _reestablishing = false;
    bool _windowExpired = false;
    std::unique_ptr<async::Timer> _windowTimer;
    std::unique_ptr<async::Timer> _sampleTimer;
    CallMediaEstablishmentProbe _probe;
    // The probe call in flight, or none; a fresh token per call.
    std::shared_ptr<int> _sampleToken;
};

}  // namespace trivalo::calls
