#include "core/state/controller.h"

namespace trivalo::state {

void ControllerBase::publish() {
    ++_publishing;
    // Receivers never throw (Qt slots must not), so the counter cannot be left raised.
    emit stateChanged();
    --_publishing;
}

}  // namespace trivalo::state
