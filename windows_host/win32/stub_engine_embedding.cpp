/*
 * Writes a debug line and returns a null controller, whatever size or project is given.
 */
#include "stub_engine_embedding.h"

#include <windows.h>

namespace trivalo::host {

std::unique_ptr<EngineViewController> StubEngineEmbedding::createViewController(int, int, const EngineProject&) {
    OutputDebugStringA("trivalo: this build embeds no UI engine\n");
    return nullptr;
}

}  // namespace trivalo::host
