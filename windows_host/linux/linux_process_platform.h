#pragma once

#include "process_entry.h"
#include "qt_engine_embedding.h"
#include "qt_native_window.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace trivalo::host {

// Process entry on this machine: Qt for the window and the loop, a local socket for contact-link
// hand-offs. The console and COM steps of a Windows process have no counterpart here.
class LinuxProcessPlatform final : public ProcessPlatform {
public:
    explicit LinuxProcessPlatform(QString contactLinkServerName);

    void registerWithDesktop() override;
    bool handOffContactLink(const std::string& link) override;
    std::unique_ptr<HostWindow> makeHostWindow(EngineProject project, std::unique_ptr<WnsProvider> pushProvider,
                                               std::optional<WnsNotice> launchNotice) override;
    void runMessageLoop() override;

    // Closes the main window as a user would; without one, ends the loop directly.
    void requestClose();

private:
    QString _contactLinkServerName;
    QPointer<QtNativeWindow> _window;
    std::unique_ptr<QtEngineEmbedding> _embedding;
};

}  // namespace trivalo::host
