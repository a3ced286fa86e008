#include "command_line.h"
#include "contact_link_handoff.h"
#include "linux_process_platform.h"
#include "process_entry.h"
#include "scene_renderer.h"
#include "termination_signals.h"

#include <QGuiApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before the application object: the window it makes draws with the renderer chosen here.
    trivalo::host::chooseSceneRenderer();
    QGuiApplication application(argc, argv);
    // Only the host's own close ends the loop, after its teardown has run.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Read after Qt took its own options out, so those never reach the app.
    std::vector<std::u16string> commandLine;
    commandLine.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) commandLine.push_back(trivalo::host::utf16FromArgvBytes(argv[i]));

    trivalo::host::LinuxProcessPlatform platform(trivalo::host::contactLinkServerName());
    trivalo::host::TerminationSignals termination([&platform] { platform.requestClose(); });
    return trivalo::host::runProcessEntry(platform, commandLine, trivalo::host::makeDisabledWns);
}
