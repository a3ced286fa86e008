#pragma once

#include <windows.h>
#include <mfplay.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

namespace trivalo::host::win32 {

// Posted to the main window when a preview ended or failed: wParam the preview's token, lParam
// the event's HRESULT.
inline constexpr UINT kPreviewEventMessage = WM_APP + 0x423;

// Plays one finished note through the Media Foundation simple player. Its events arrive on a
// Media Foundation thread and only post kPreviewEventMessage there; the token tells the window's
// thread which preview an event belongs to, so a late event of a replaced preview is dropped.
class PreviewPlayer {
public:
    // Starts playing at once. Throws "playback_failed".
    PreviewPlayer(HWND window, const std::wstring& path);
    ~PreviewPlayer();

    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    uint64_t token() const { return _token; }

private:
    uint64_t _token;
    Microsoft::WRL::ComPtr<IMFPMediaPlayer> _player;
};

}  // namespace trivalo::host::win32
