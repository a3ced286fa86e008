/*
 * Takes one launch from its command line to an exit code, leaving machine-specific steps to the
 * platform. A link handed to another instance, or a push launch without a notice, ends it before
 * any window exists. Otherwise the project, push provider and launch notice move into the window,
 * and the message loop runs until quit.
 */
#include "process_entry.h"

#include "command_line.h"
#include "disabled_wns.h"

namespace trivalo::host {

std::unique_ptr<WnsProvider> makeDisabledWns() { return std::make_unique<DisabledWns>(); }

int runProcessEntry(ProcessPlatform& platform, const std::vector<std::u16string>& commandLine,
                    const PushProviderFactory& makePushProvider) {
    platform.prepareConsole();
    platform.initializeApartment();
    EngineProject project;
    std::vector<std::string> arguments = entryPointArguments(commandLine);

    // The hand-off is tried only for arguments that form a contact link. If no instance takes it,
    // startup goes on and the link stays among the entry-point arguments.
    if (isContactLinkHandOff(arguments) && platform.handOffContactLink(arguments.front())) {
        platform.uninitializeApartment();
        return 0;
    }

    std::unique_ptr<WnsProvider> pushProvider = makePushProvider();
    std::optional<WnsNotice> launchNotice;
    if (hasPushServerArgument(arguments)) {
        launchNotice = pushProvider->takeLaunchNotice();
        // Started by the push service for nothing to show: no window at all.
        if (!launchNotice) {
            pushProvider.reset();
            platform.uninitializeApartment();
            return 0;
        }
        arguments.clear();
    }
    project.entryPointArguments = std::move(arguments);
    platform.registerWithDesktop();

    std::unique_ptr<HostWindow> window =
        platform.makeHostWindow(std::move(project), std::move(pushProvider), std::move(launchNotice));
    const WindowRect& geometry = kMainWindowLogicalGeometry;
    // A missing window counts as a failed creation.
    if (!window || !window->create(kMainWindowTitle, geometry.x, geometry.y, geometry.width, geometry.height)) {
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);
    platform.runMessageLoop();
    platform.uninitializeApartment();
    window.reset();
    return 0;
}

}  // namespace trivalo::host
