/*
 * Holds only the destructor body of the otherwise abstract runtime interface.
 */
#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

namespace trivalo::calls {

CallScreenPanelRuntime::~CallScreenPanelRuntime() = default;

}  // namespace trivalo::calls
