#pragma once

namespace trivalo::icons {

// Makes TrivaloIcon, TrivaloBrandMark and TrivaloComposeIcon creatable from QML under
// `import Trivalo.Icons`. Safe to call more than once.
void registerQmlTypes();

}  // namespace trivalo::icons
