#pragma once

namespace trivalo::root {

class TrivaloAppModel;

// Makes the running root's theme and texts known to QML: the singletons `Theme` of
// "Trivalo.Theme" 1.0, `UiText` of "Trivalo.Localization" 1.0 and `LegalDocuments` of
// "Trivalo.Support" 1.0 (showTerms(), showPrivacy()), plus the framework's and the
// drawn icons' types. An engine takes the objects of the root current when it first uses them,
// so set the root before loading any view. Registering again does nothing.
void registerRootQmlTypes();

// The root whose theme and texts new engines get; null clears it.
void setCurrentRoot(TrivaloAppModel* root);

}  // namespace trivalo::root
