#include "features/calls/data/call_media_physical_application_coordinator.h"

#include <utility>

namespace trivalo::calls {

CallMediaPhysicalApplicationCoordinator::CallMediaPhysicalApplicationCoordinator(Dependencies dependencies)
    : _dependencies(std::move(dependencies)) {}

CallMediaPhysicalApplicationCoordinator::~CallMediaPhysicalApplicationCoordinator() = default;

void CallMediaPhysicalApplicationCoordinator::start() {
    // The eligibility of an ordinary-only negotiation never changes from none, so there is
    // nothing to follow yet.
    if (!_terminal) {
        _started = true;
    }
}

async::Future<void> CallMediaPhysicalApplicationCoordinator::beginTerminal() {
    _terminal = true;
    return _terminalResult;
}

bool CallMediaPhysicalApplicationCoordinator::hasApplicationInProgress() const { return false; }

}  // namespace trivalo::calls
