#pragma once

#include "core/platform/app_lifecycle.h"

namespace trivalo::platform {

// A lifecycle the test moves by hand. Starts resumed; setState emits only on a real change.
class FakeAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::AppLifecycle;

    AppLifecycleState state() const override { return _state; }
    void setState(AppLifecycleState state);

private:
    AppLifecycleState _state = AppLifecycleState::resumed;
};

}  // namespace trivalo::platform
