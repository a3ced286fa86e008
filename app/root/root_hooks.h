#pragma once

#include "core/state/provider.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace trivalo::root {

// The pages other subsystems give the root's routes. Empty until each one is plugged in (by
// overriding rootPagesProvider); until then the routes show a stand-in page.
struct RootPages {
    // The group creation page (no inputs) and the group details page (input: `conversationId`).
    QUrl groupCreation;
    QUrl groupDetails;
    // The signed-in home; the gate shows a page of its own while this is empty.
    QUrl home;
};

extern const state::Provider<RootPages> rootPagesProvider;

// The registration of this computer's model name with the signed-in session. It lives in the
// session scope; the root keeps it alive there and re-runs it on return to the foreground when
// its last finished result was false.
class DeviceModelRegistration {
public:
    virtual ~DeviceModelRegistration() = default;
    // The last finished result; none while running or after an error.
    virtual std::optional<bool> lastResult() const = 0;
    virtual void rerun() = 0;
};

extern const state::Provider<std::shared_ptr<DeviceModelRegistration>> deviceModelRegistrationProvider;

}  // namespace trivalo::root
