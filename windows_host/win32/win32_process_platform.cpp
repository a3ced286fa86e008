#include "win32_process_platform.h"

#include "host_window.h"
#include "utf16.h"
#include "win32_native_window.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <ios>

namespace trivalo::host {

void Win32ProcessPlatform::prepareConsole() {
    // A program started from a console writes there; one started from the debugger gets its own.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) return;
    if (!AllocConsole()) return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    // The C++ streams follow the redirected C streams from here on.
    std::ios::sync_with_stdio();
}

void Win32ProcessPlatform::initializeApartment() {
    // Every bridge and media callback of the host expects a single-threaded window thread.
    _apartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void Win32ProcessPlatform::uninitializeApartment() {
    if (_apartment) CoUninitialize();
    _apartment = false;
}

// A running instance takes a link through the engine's deep-link plug-in, and this build has no
// engine: no instance can take it, so the link starts this one.
bool Win32ProcessPlatform::handOffContactLink(const std::string&) { return false; }

std::unique_ptr<HostWindow> Win32ProcessPlatform::makeHostWindow(EngineProject project,
                                                                 std::unique_ptr<WnsProvider> pushProvider,
                                                                 std::optional<WnsNotice> launchNotice) {
    // No bridges: each one serves its channel on the engine's messenger, and this build has no engine.
    return std::make_unique<HostWindow>(std::make_unique<Win32NativeWindow>(_instance), _embedding, BridgeFactory{},
                                        std::move(project), std::move(pushProvider), std::move(launchNotice));
}

void Win32ProcessPlatform::runMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::vector<std::u16string> processCommandLine() {
    std::vector<std::u16string> commandLine;
    int count = 0;
    LPWSTR* elements = CommandLineToArgvW(GetCommandLineW(), &count);
    if (elements == nullptr) return commandLine;
    commandLine.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) commandLine.push_back(utf16FromWide(elements[i]));
    LocalFree(elements);
    return commandLine;
}

}  // namespace trivalo::host
