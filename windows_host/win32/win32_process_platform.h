#pragma once

#include "process_entry.h"
#include "stub_engine_embedding.h"

#include <windows.h>

namespace trivalo::host {

// Process entry on Windows: a console for a debugger, the window thread's COM apartment, the
// main window over Win32 and the thread's message loop.
class Win32ProcessPlatform final : public ProcessPlatform {
public:
    explicit Win32ProcessPlatform(HINSTANCE instance) : _instance(instance) {}

    void prepareConsole() override;
    void initializeApartment() override;
    void uninitializeApartment() override;
    bool handOffContactLink(const std::string& link) override;
    std::unique_ptr<HostWindow> makeHostWindow(EngineProject project, std::unique_ptr<WnsProvider> pushProvider,
                                               std::optional<WnsNotice> launchNotice) override;
    void runMessageLoop() override;

private:
    HINSTANCE _instance;
    StubEngineEmbedding _embedding;
    bool _apartment = false;
};

// The process's command line as the shell splits it, program path first; empty when it
// cannot be split.
std::vector<std::u16string> processCommandLine();

}  // namespace trivalo::host
