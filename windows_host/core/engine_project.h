#pragma once

#include <string>
#include <vector>

namespace trivalo::host {

// What the host tells the engine about the app it starts.
struct EngineProject {
    // Relative to the executable's folder; the engine embedding resolves it.
    std::string dataFolder = "data";
    // Empty: the app's default entry point.
    std::string entryPointName;
    // UTF-8, the command-line arguments without the program path, in their order.
    std::vector<std::string> entryPointArguments;
};

}  // namespace trivalo::host
