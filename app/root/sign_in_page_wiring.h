#pragma once

#include <QObject>

#include <memory>

namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::root {

// The sign-in page's view-model over the services of `scope`: the account controller, the
// configured sign-in API, the app's clock, lifecycle and messenger, and the host's device
// region for the calling-code hint. The photo picker, the onboarding photo upload and the
// device-link screen are not plugged in yet.
std::unique_ptr<QObject> makeSignInPageModel(state::ProviderContainer& scope, navigation::Messenger& messenger);

}  // namespace trivalo::root
