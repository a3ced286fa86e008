/*
 * Starts previews and carries their end back to the thread that built the factory. create starts a
 * player whose PlayerEvents object posts the preview's token to a message-only window, and files
 * the end callback under the same token. windowProcedure passes each such message to playerEvent,
 * which takes the callback out of the map and calls it. The map has no lock, so create,
 * playerEvent and the destruction of a player must all happen on the window's thread. Each player
 * keeps a reference to the factory, which must therefore outlive it.
 */
#include "media_player_factory.h"

#include "hresult_check.h"

#include <mfplay.h>
#include <wrl/client.h>

#include <atomic>
#include <new>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

constexpr wchar_t kEventWindowClass[] = L"TrivaloPreviewEvents";
// wParam the preview's token, lParam the event's HRESULT.
constexpr UINT kPlayerEventMessage = WM_APP + 0x423;

// Media Foundation holds this while the player lives and calls it on its own threads.
class PlayerEvents final : public IMFPMediaPlayerCallback {
public:
    PlayerEvents(HWND target, uint64_t token) : _target(target), _token(token) {}

    STDMETHODIMP QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IMFPMediaPlayerCallback)) {
            *object = static_cast<IMFPMediaPlayerCallback*>(this);
            // The caller receives a counted reference and gives it back through Release.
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

    // Nothing here may touch the session: it lives on the window's thread.
    void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override {
        if (event == nullptr) return;
        // A failed HRESULT ends the preview whatever the event's type; successful events of other
        // types, such as a state change, are dropped.
        const bool over = event->eEventType == MFP_EVENT_TYPE_PLAYBACK_ENDED || event->eEventType == MFP_EVENT_TYPE_ERROR;
        if (!FAILED(event->hrEvent) && !over) return;
        // Posting does not wait for the window's thread. In a 64-bit LPARAM a failure such as
        // 0x80004005 widens to 0xFFFFFFFF80004005, and windowProcedure narrows it back to the same
        // value.
        PostMessageW(_target, kPlayerEventMessage, static_cast<WPARAM>(_token), static_cast<LPARAM>(event->hrEvent));
    }

private:
    ~PlayerEvents() = default;

    // Starts at 1 for the reference that create holds until the player has taken its own.
    std::atomic<ULONG> _references{1};
    HWND _target;
    uint64_t _token;
};

}  // namespace

class SimplePlayer final : public voice::PreviewPlayer {
public:
    SimplePlayer(MediaPlayerFactory& factory, uint64_t token, ComPtr<IMFPMediaPlayer> player)
        : _factory(factory), _token(token), _player(std::move(player)) {}
    ~SimplePlayer() override {
        // With the entry gone, an event still waiting in the queue finds nothing in playerEvent.
        // If the player is destroyed from inside its own end callback, the entry has already been
        // removed and this does nothing.
        _factory.forget(_token);
        _player->Shutdown();
    }

private:
    MediaPlayerFactory& _factory;
    uint64_t _token;
    ComPtr<IMFPMediaPlayer> _player;
};

MediaPlayerFactory::MediaPlayerFactory() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &MediaPlayerFactory::windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kEventWindowClass;
    // Fails harmlessly when a factory before this one registered it.
    RegisterClassW(&windowClass);
    // A failure is not reported here: _events stays null and each call of create throws
    // "playback_failed".
    _events = CreateWindowExW(0, kEventWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    // The window procedure is static and finds its factory through this pointer. Messages sent
    // during CreateWindowExW come earlier and go to DefWindowProcW.
    if (_events != nullptr) SetWindowLongPtrW(_events, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MediaPlayerFactory::~MediaPlayerFactory() {
    _ended.clear();
    if (_events != nullptr) DestroyWindow(_events);
}

std::unique_ptr<voice::PreviewPlayer> MediaPlayerFactory::create(const std::filesystem::path& path,
                                                                 std::function<void(bool failed)> ended) {
    if (_events == nullptr) {
        throw voice::Error("playback_failed", static_cast<int32_t>(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)));
    }
    const uint64_t token = ++_lastToken;
    PlayerEvents* events = new (std::nothrow) PlayerEvents(_events, token);
    if (events == nullptr) throw voice::Error("playback_failed", static_cast<int32_t>(E_OUTOFMEMORY));
    ComPtr<IMFPMediaPlayer> player;
    const HRESULT created =
        MFPCreateMediaPlayer(path.c_str(), TRUE, MFP_OPTION_FREE_THREADED_CALLBACK, events, nullptr, &player);
    // The player keeps its own reference from here on.
    events->Release();
    // Should a failed call still have handed back a player, it is shut down before check throws.
    if (FAILED(created)) {
        if (player) player->Shutdown();
        check(created, "playback_failed");
    }
    // Playback may already have begun, yet no end is missed: the posted message waits until this
    // thread dispatches it, after the entry exists.
    _ended[token] = std::move(ended);
    return std::make_unique<SimplePlayer>(*this, token, std::move(player));
}

void MediaPlayerFactory::playerEvent(uint64_t token, HRESULT result) {
    // An error event followed by a second failing event posts the token twice; the second finds no
    // entry and is ignored.
    const auto found = _ended.find(token);
    if (found == _ended.end()) return;
    // Taken out first: the call may destroy the player, and it comes only once.
    const std::function<void(bool failed)> ended = std::move(found->second);
    _ended.erase(found);
    // No exception may unwind through the system's window procedure.
    try {
        if (ended) ended(FAILED(result));
    } catch (...) {
        OutputDebugStringA("trivalo: the end of a preview could not be reported\n");
    }
}

LRESULT CALLBACK MediaPlayerFactory::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPlayerEventMessage) {
        if (auto* self = reinterpret_cast<MediaPlayerFactory*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // lParam carries a 32-bit HRESULT: its sign says failure.
            self->playerEvent(static_cast<uint64_t>(wParam), static_cast<HRESULT>(static_cast<int32_t>(lParam)));
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace trivalo::host::win32
