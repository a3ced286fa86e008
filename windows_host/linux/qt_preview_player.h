#pragma once

#include "voice/media.h"

namespace trivalo::host {

// Previews a finished note with Qt Multimedia on the default output. The end or failure of
// playback reaches the session on a later turn of the window's loop, never from inside `create`.
class QtPreviewPlayers final : public voice::PlayerFactory {
public:
    std::unique_ptr<voice::PreviewPlayer> create(const std::filesystem::path& path,
                                                 std::function<void(bool failed)> ended) override;
};

}  // namespace trivalo::host
