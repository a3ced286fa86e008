#pragma once

namespace trivalo::auth {

// Registers the sign-in pages' view-model types under "Trivalo.Auth" (their QML files live
// under qrc:/qt/qml/Trivalo/Auth). Safe to call more than once.
void registerAuthPresentationQmlTypes();

}  // namespace trivalo::auth
