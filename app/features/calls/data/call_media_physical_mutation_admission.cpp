#include "features/calls/data/call_media_physical_mutation_admission.h"

#include <utility>

namespace trivalo::calls {

QString toName(CallMediaPhysicalMutationAdmissionDisposition disposition) {
    switch (disposition) {
        case CallMediaPhysicalMutationAdmissionDisposition::admitted: return QStringLiteral("admitted");
        case CallMediaPhysicalMutationAdmissionDisposition::notEligible: return QStringLiteral("notEligible");
        case CallMediaPhysicalMutationAdmissionDisposition::disposed: return QStringLiteral("disposed");
    }
    return {};
}

QString toName(CallMediaPhysicalMutationAdmissionState state) {
    switch (state) {
        case CallMediaPhysicalMutationAdmissionState::idle: return QStringLiteral("idle");
        case CallMediaPhysicalMutationAdmissionState::acquiring: return QStringLiteral("acquiring");
        case CallMediaPhysicalMutationAdmissionState::heldCurrent: return QStringLiteral("heldCurrent");
        case CallMediaPhysicalMutationAdmissionState::heldStale: return QStringLiteral("heldStale");
        case CallMediaPhysicalMutationAdmissionState::draining: return QStringLiteral("draining");
        case CallMediaPhysicalMutationAdmissionState::disposed: return QStringLiteral("disposed");
    }
    return {};
}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionResult::notEligible() {
    return {CallMediaPhysicalMutationAdmissionDisposition::notEligible, nullptr};
}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionResult::disposed() {
    return {CallMediaPhysicalMutationAdmissionDisposition::disposed, nullptr};
}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionResult::admitted(
    std::shared_ptr<CallPeerPhysicalMediaMutationLease> lease) {
    return {CallMediaPhysicalMutationAdmissionDisposition::admitted, std::move(lease)};
}

CallMediaPhysicalMutationAdmissionSnapshot CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(
    bool sessionTerminal) {
    if (sessionTerminal) {
        return {CallMediaPhysicalMutationAdmissionState::disposed, false, true, false};
    }
    return {CallMediaPhysicalMutationAdmissionState::idle, false, false, false};
}

bool CallMediaPhysicalMutationAdmissionSnapshot::holdsOrAcquiresLease() const {
    return held || state == CallMediaPhysicalMutationAdmissionState::acquiring ||
           state == CallMediaPhysicalMutationAdmissionState::draining;
}

QString toString(const CallMediaPhysicalMutationAdmissionSnapshot& snapshot) {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("state=%1 held=%2 closed=%3 releasePending=%4")
        .arg(toName(snapshot.state), flag(snapshot.held), flag(snapshot.closed), flag(snapshot.releasePending));
}

CallMediaPhysicalMutationAdmissionGate::CallMediaPhysicalMutationAdmissionGate(
    std::weak_ptr<CallPeerNegotiationCoordinator> coordinator)
    : _coordinator(std::move(coordinator)) {}

CallMediaPhysicalMutationAdmissionResult CallMediaPhysicalMutationAdmissionGate::tryAcquire(
    const CallMediaNegotiationPhysicalApplyEligibility&) {
    // Nothing is ever eligible before media switching exists, so the coordinator is never asked.
    return _disposed ? CallMediaPhysicalMutationAdmissionResult::disposed()
                     : CallMediaPhysicalMutationAdmissionResult::notEligible();
}

CallMediaPhysicalMutationAdmissionSnapshot CallMediaPhysicalMutationAdmissionGate::snapshot() const {
    return CallMediaPhysicalMutationAdmissionSnapshot::withoutLifecycle(_disposed);
}

async::Future<void> CallMediaPhysicalMutationAdmissionGate::dispose() {
    _disposed = true;
    return _disposal;
}

}  // namespace trivalo::calls
