/*
 * Appends marks in call order to one process-wide list, and drops them while the switch is off.
 */
#include "core/diagnostics/startup_diagnostics.h"

namespace trivalo::diagnostics {

StartupDiagnostics& StartupDiagnostics::instance() {
    static StartupDiagnostics diagnostics;
    return diagnostics;
}

void StartupDiagnostics::mark(const QString& event) {
    if (_enabled) _events.append(event);
}

}  // namespace trivalo::diagnostics
