#pragma once

#include "engine_embedding.h"

namespace trivalo::host {

// This build embeds no UI engine: the app is not built for Windows here. The embedding starts
// nothing, so the main window's creation fails as for any engine that cannot start, and the
// process ends with its failure code after the window, its class and the bridges were torn down.
class StubEngineEmbedding final : public EngineEmbedding {
public:
    std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                               const EngineProject& project) override;
};

}  // namespace trivalo::host
