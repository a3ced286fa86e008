/*
 * Plays one note and reports its end as a window message. The constructor draws a token, gives it
 * to a PlayerEvents object and starts the player with that object as its callback. From then on
 * Media Foundation's threads touch only the window handle and token stored there, never the
 * PreviewPlayer itself.
 */
#include "preview_player.h"

#include "media_failure.h"

#include <atomic>
#include <new>

namespace trivalo::host::win32 {
namespace {

// One counter for the process: a token never names two previews, whichever session made them.
std::atomic<uint64_t> lastToken{0};

class PlayerEvents final : public IMFPMediaPlayerCallback {
public:
    PlayerEvents(HWND window, uint64_t token) : _window(window), _token(token) {}

    STDMETHODIMP QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IMFPMediaPlayerCallback)) {
            *object = static_cast<IMFPMediaPlayerCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++_references; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --_references;
        if (left == 0) delete this;
        return left;
    }

    // On a Media Foundation thread: nothing here may touch the session.
    void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override {
        if (event == nullptr) return;
        const bool ended = event->eEventType == MFP_EVENT_TYPE_PLAYBACK_ENDED || event->eEventType == MFP_EVENT_TYPE_ERROR;
        // Successful events pass only if they end playback; a failed one passes whatever its type.
        if (!FAILED(event->hrEvent) && !ended) return;
        // The message carries a number instead of a pointer, so one that outlives its preview
        // refers to no freed object.
        PostMessageW(_window, kPreviewEventMessage, static_cast<WPARAM>(_token),
                     static_cast<LPARAM>(event->hrEvent));
    }

private:
    ~PlayerEvents() = default;

    // The initial 1 is the constructor's own reference, dropped once the player has been created.
    std::atomic<ULONG> _references{1};
    HWND _window;
    uint64_t _token;
};

}  // namespace

// The first token is 1, as the counter is raised before it is read.
PreviewPlayer::PreviewPlayer(HWND window, const std::wstring& path) : _token(++lastToken) {
    PlayerEvents* events = new (std::nothrow) PlayerEvents(window, _token);
    if (events == nullptr) throw MediaFailure("playback_failed", E_OUTOFMEMORY);
    const HRESULT created = MFPCreateMediaPlayer(path.c_str(), TRUE, MFP_OPTION_FREE_THREADED_CALLBACK, events,
                                                 nullptr, &_player);
    // The player holds its own reference from here on.
    events->Release();
    check(created, "playback_failed");
}

PreviewPlayer::~PreviewPlayer() {
    if (_player) _player->Shutdown();
}

}  // namespace trivalo::host::win32
