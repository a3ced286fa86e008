#pragma once

#include "engine_project.h"
#include "host_window.h"
#include "wns_provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host {

// What process entry needs of the machine it runs on.
class ProcessPlatform {
public:
    virtual ~ProcessPlatform() = default;

    // Steps that only a Windows GUI process has (a console for a debugger, the COM apartment).
    virtual void prepareConsole() {}
    virtual void initializeApartment() {}
    virtual void uninitializeApartment() {}
    // Tells the desktop that this program opens trivalo:// links, where the desktop learns it from
    // the running program (a desktop entry); only a process that goes on to its main window does.
    virtual void registerWithDesktop() {}

    // Hands a contact link to an instance that already runs; true when one took it.
    virtual bool handOffContactLink(const std::string& link) = 0;
    virtual std::unique_ptr<HostWindow> makeHostWindow(EngineProject project,
                                                       std::unique_ptr<WnsProvider> pushProvider,
                                                       std::optional<WnsNotice> launchNotice) = 0;
    // Runs until the quit message.
    virtual void runMessageLoop() = 0;
};

using PushProviderFactory = std::function<std::unique_ptr<WnsProvider>()>;

inline constexpr const char* kMainWindowTitle = "trivalo";
inline constexpr WindowRect kMainWindowLogicalGeometry{10, 10, 1280, 720};

// The whole life of the process, from its command line (program path first) to its exit code:
// 0 after the loop ends, after a contact link was handed off, and after a push-server launch
// without a notice; 1 when the main window could not be created.
int runProcessEntry(ProcessPlatform& platform, const std::vector<std::u16string>& commandLine,
                    const PushProviderFactory& makePushProvider);

// The provider of this build.
std::unique_ptr<WnsProvider> makeDisabledWns();

}  // namespace trivalo::host
