#pragma once

#include "core/async/completer.h"
#include "core/state/controller.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The watchdog that will tell the call screens whether an accepted call's media ever started to
// flow. Until those screens exist it only keeps what the call runtime feeds it, so the runtime's
// wiring can be followed and checked; it samples nothing and decides nothing yet.
namespace trivalo::calls {

// One accepted call as the watchdog keys it.
struct CallMediaEstablishmentKey {
    QString callId;
    std::int64_t callRevision = 0;

    friend bool operator==(const CallMediaEstablishmentKey&, const CallMediaEstablishmentKey&) = default;
};

// Answers whether inbound media arrives: true, false, or none when it cannot tell.
using CallMediaEstablishmentProbe = std::function<async::Future<std::optional<bool>>()>;

enum class CallMediaEstablishmentPhase {
    // No accepted call of this device is observed.
    idle,
    // A call is observed but no peer session has bound its probe to it.
    observing,
    // The observed call's peer session has bound its probe.
    bound,
};
QString toName(CallMediaEstablishmentPhase phase);

struct CallMediaEstablishmentState {
    std::optional<CallMediaEstablishmentKey> call;
    CallMediaEstablishmentPhase phase = CallMediaEstablishmentPhase::idle;
    // What it was last fed.
    bool foreground = false;
    std::int64_t mediaGeneration = 0;
    std::optional<CallMediaEstablishmentKey> boundCall;
    // How often a probe was bound, so a second bind of the same key is visible.
    int bindCount = 0;

    friend bool operator==(const CallMediaEstablishmentState&, const CallMediaEstablishmentState&) = default;
};

class CallMediaEstablishment final : public state::Controller<CallMediaEstablishmentState> {
public:
    CallMediaEstablishment() = default;

    void setForeground(bool foreground);
    // The accepted call whose media is on this device (or none) and its media revision (or 0).
    void observe(std::optional<CallMediaEstablishmentKey> call, std::int64_t mediaGeneration);
    // The peer session of `call` hands over its inbound-media probe. A probe for a call that is
    // not the observed one is kept but leaves the phase alone.
    void bind(CallMediaEstablishmentKey call, CallMediaEstablishmentProbe probe);

    // The last probe bound, or an empty function.
    const CallMediaEstablishmentProbe& boundProbe() const { return _probe; }

private:
    static CallMediaEstablishmentPhase phaseOf(const CallMediaEstablishmentState& state);

    CallMediaEstablishmentProbe _probe;
};

}  // namespace trivalo::calls
