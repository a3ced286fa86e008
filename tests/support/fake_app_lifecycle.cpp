/*
 * Stores the new state before emitting, so slots that call state() see it.
 */
#include "support/fake_app_lifecycle.h"

namespace trivalo::platform {

void FakeAppLifecycle::setState(AppLifecycleState state) {
    if (state == _state) {
        return;
    }
    _state = state;
    emit stateChanged(_state);
}

}  // namespace trivalo::platform
