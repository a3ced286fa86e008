/*
 * Starts the process: the notice language probe goes in before the shared entry runs, and that
 * entry's result becomes the exit code.
 */
#include "process_entry.h"
#include "win32_notice_shell.h"
#include "win32_process_platform.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    trivalo::host::win32::installNoticeLanguageProbe();
    trivalo::host::Win32ProcessPlatform platform(instance);
    return trivalo::host::runProcessEntry(platform, trivalo::host::processCommandLine(),
                                          trivalo::host::makeDisabledWns);
}
