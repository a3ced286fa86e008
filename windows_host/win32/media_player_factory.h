#pragma once

#include "voice/media.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>

namespace trivalo::host::win32 {

// Previews through the Media Foundation simple player. Its events arrive on a Media Foundation
// thread, which only posts them, with the preview's token, to a message-only window of the
// thread that built this factory (the main window's); there the token finds the preview's end
// callback. A preview that was destroyed has no entry any more, so its late events are dropped.
class MediaPlayerFactory final : public voice::PlayerFactory {
public:
    MediaPlayerFactory();
    ~MediaPlayerFactory() override;

    MediaPlayerFactory(const MediaPlayerFactory&) = delete;
    MediaPlayerFactory& operator=(const MediaPlayerFactory&) = delete;

    std::unique_ptr<voice::PreviewPlayer> create(const std::filesystem::path& path,
                                                 std::function<void(bool failed)> ended) override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void playerEvent(uint64_t token, HRESULT result);
    void forget(uint64_t token) { _ended.erase(token); }

    friend class SimplePlayer;

    HWND _events = nullptr;
    uint64_t _lastToken = 0;
    std::map<uint64_t, std::function<void(bool failed)>> _ended;
};

}  // namespace trivalo::host::win32
