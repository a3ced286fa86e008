#include "features/calls/data/call_media_establishment.h"

#include <utility>

namespace trivalo::calls {

QString toName(CallMediaEstablishmentPhase phase) {
    switch (phase) {
    case CallMediaEstablishmentPhase::idle: return QStringLiteral("idle");
    case CallMediaEstablishmentPhase::observing: return QStringLiteral("observing");
    case CallMediaEstablishmentPhase::bound: return QStringLiteral("bound");
    }
    return {};
}

CallMediaEstablishmentPhase CallMediaEstablishment::phaseOf(const CallMediaEstablishmentState& state) {
    if (!state.call) return CallMediaEstablishmentPhase::idle;
    return state.boundCall == state.call ? CallMediaEstablishmentPhase::bound : CallMediaEstablishmentPhase::observing;
}

void CallMediaEstablishment::setForeground(bool foreground) {
    CallMediaEstablishmentState next = state();
    next.foreground = foreground;
    setState(std::move(next));
}

void CallMediaEstablishment::observe(std::optional<CallMediaEstablishmentKey> call, std::int64_t mediaGeneration) {
    CallMediaEstablishmentState next = state();
    next.call = std::move(call);
    next.mediaGeneration = mediaGeneration;
    next.phase = phaseOf(next);
    setState(std::move(next));
}

void CallMediaEstablishment::bind(CallMediaEstablishmentKey call, CallMediaEstablishmentProbe probe) {
    _probe = std::move(probe);
    CallMediaEstablishmentState next = state();
    next.boundCall = std::move(call);
    next.bindCount += 1;
    next.phase = phaseOf(next);
    setState(std::move(next));
}

}  // namespace trivalo::calls
