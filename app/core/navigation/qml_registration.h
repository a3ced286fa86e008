#pragma once

namespace trivalo::navigation {

// Makes Navigator and Messenger known to QML as uncreatable types of the module
// "Trivalo.Navigation" 1.0, so their enums and signals can be used in QML. The instances
// themselves reach QML through properties (NavigatorHost.navigator, SnackBarHost.messenger).
// Call once, before the first QML engine loads a view. Calling again does nothing.
void registerQmlTypes();

}  // namespace trivalo::navigation
