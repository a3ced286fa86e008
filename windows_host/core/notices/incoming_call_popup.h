#pragma once

#include "notice_config.h"
#include "popup_surface.h"
#include "system_notice_shell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace trivalo::host::notices {

// The host's own small top-most window for a ringing call: app name, caller, kind of call and
// picture, with Accept and Decline. A click becomes one decision, announced to the owner window by
// kPopupDecisionMessage and collected with takeDecision. It never takes the focus. At most one
// window exists at a time; the object lives from the first call popup until the shell goes.
// Everything runs on the main window's thread.
class IncomingCallPopup final : private PopupEvents {
public:
    // Builds the object only; the window comes with the first show.
    IncomingCallPopup(std::unique_ptr<PopupSurface> surface, std::unique_ptr<AvatarDecoder> decoder);
    // Closes the window.
    ~IncomingCallPopup();
    IncomingCallPopup(const IncomingCallPopup&) = delete;
    IncomingCallPopup& operator=(const IncomingCallPopup&) = delete;

    // Shows notice `popupId` with the configured app name as header; true when the window is
    // visible. The same id again keeps the window as it is; another id replaces it and drops a
    // pending decision. False, leaving no window, for id 0, a gone owner or a window that cannot
    // be made.
    bool show(uint32_t popupId, const NoticeConfig& config);
    // Fills in the caller; ignored unless the window shows `popupId`.
    void update(uint32_t popupId, const CallerInfo& info);
    // The pending decision, cleared by taking it; present is false when there is none.
    PopupDecision takeDecision();
    // Clears the pending decision when it belongs to `popupId`.
    void forgetDecision(uint32_t popupId);
    // Destroys the window; forgets the id, the picture and the caller name. A decision stays.
    void close();

    // The notice the window shows; 0 when there is none.
    uint32_t popupId() const { return _popupId; }

    // Where the window goes on a work area, physical pixels: 12 DIP from its top-right corner, at
    // most 348 × 174 DIP and at least 1 pixel each way.
    static WindowRect placement(const WindowRect& workArea, int dpi);
    // Where the controls lie in a client area of `width` × `height` pixels. A caller's name moves
    // the name label up to make room for the detail line. No width or top is negative.
    static PopupLayout layout(int width, int height, int dpi, bool hasCallerName);
    // A caller's picture fit to paint, blended over `backgroundRgb`: 1..65,536 bytes of PNG whose
    // first frame is 1..96 pixels each way. None otherwise.
    static std::optional<AvatarBitmap> decodeAvatar(const std::vector<uint8_t>& png, uint32_t backgroundRgb,
                                                    AvatarDecoder& decoder);
    // One colour channel of a pixel with `alpha` over a background channel, rounded.
    static constexpr uint8_t blendChannel(uint8_t background, uint8_t channel, uint8_t alpha) {
        return static_cast<uint8_t>((background * (255 - alpha) + channel * alpha + 127) / 255);
    }

private:
    void buttonClicked(bool accept) override;
    void dismissed() override;
    void dpiChanged(int dpi) override;
    void displayChanged() override;

    void placeWindow();
    void arrangeControls();
    uint32_t avatarBackground();

    std::unique_ptr<PopupSurface> _surface;
    std::unique_ptr<AvatarDecoder> _decoder;
    bool _windowOpen = false;
    uint32_t _popupId = 0;
    int _dpi = kBaseDpi;
    WindowRect _window;
    PopupTexts _texts;
    PopupDecision _decision;
    bool _highContrast = false;
    bool _hasCallerName = false;
};

// The popup's own texts; its title and name line are the call title of the notice texts.
namespace text {
inline constexpr std::u16string_view acceptPt = u"Aceitar";
inline constexpr std::u16string_view acceptEn = u"Accept";
inline constexpr std::u16string_view declinePt = u"Recusar";
inline constexpr std::u16string_view declineEn = u"Decline";
}  // namespace text

}  // namespace trivalo::host::notices
