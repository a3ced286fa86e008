// The calls layer is linked whole, and its meta-object code names the call controller's destructor.
// Until the controller's own source is part of the layer, these stand in for that destructor so
// that tests of the layer's other parts can link and load. Nothing in those tests builds a
// controller, so reaching one of these is a fault.
#include <cstdlib>

extern "C" {
[[noreturn]] void pendingControllerCompleteDestructor() __asm__("_ZN7trivalo5calls20DirectCallControllerD1Ev");
[[noreturn]] void pendingControllerDeletingDestructor() __asm__("_ZN7trivalo5calls20DirectCallControllerD0Ev");
[[noreturn]] void pendingControllerBaseDestructor() __asm__("_ZN7trivalo5calls20DirectCallControllerD2Ev");
}

void pendingControllerCompleteDestructor() { std::abort(); }
void pendingControllerDeletingDestructor() { std::abort(); }
void pendingControllerBaseDestructor() { std::abort(); }
