/*
 * Runs the window of a ringing call: it opens and places it, fills in the caller and turns a
 * button click into one stored decision. The PopupSurface does the drawing and reports clicks,
 * dismissal and display changes back through the PopupEvents methods. show must come first,
 * because update and the display events do nothing without an open window. A decision outlives the
 * window: buttonClicked stores it, posts a message to the owner and closes, and the owner then
 * collects it with takeDecision.
 */
#include "incoming_call_popup.h"

#include <algorithm>

namespace trivalo::host::notices {

namespace {

// Device-independent pixels to the monitor's pixels, truncated toward zero as the window's own
// geometry is.
int scaled(int length, int dpi) {
    // The product is taken in 64 bits so a large length times the DPI cannot overflow an int
    // before the division.
    return static_cast<int>(static_cast<int64_t>(length) * dpi / kBaseDpi);
}

int notNegative(int value) { return std::max(value, 0); }

std::u16string defaultNameLine() { return localizedNoticeText(text::callTitlePt, text::callTitleEn); }

}  // namespace

IncomingCallPopup::IncomingCallPopup(std::unique_ptr<PopupSurface> surface, std::unique_ptr<AvatarDecoder> decoder)
    : _surface(std::move(surface)), _decoder(std::move(decoder)) {}

IncomingCallPopup::~IncomingCallPopup() { close(); }

bool IncomingCallPopup::show(uint32_t popupId, const NoticeConfig& config) {
    if (popupId == 0 || !_surface->ownerAlive()) return false;
    // A repeated show keeps the caller already filled in and does not make the window flicker.
    if (_windowOpen && _popupId == popupId) return true;
    // close() keeps a pending decision, so it is dropped separately on the next line. Left in
    // place, it would make buttonClicked ignore clicks on the new window.
    close();
    _decision.present = false;

    const PopupScreen screen = _surface->screen();
    _dpi = screen.dpi;
    _highContrast = _surface->highContrast();
    // Set before the window exists because buttonClicked ignores events while the id is 0. If
    // creation fails, close() puts it back to 0.
    _popupId = popupId;

    _texts = {};
    _texts.header = config.appName;
    _texts.title = config.appName.empty() ? defaultNameLine() : config.appName;
    _texts.name = defaultNameLine();
    _texts.accept = localizedNoticeText(text::acceptPt, text::acceptEn);
    _texts.decline = localizedNoticeText(text::declinePt, text::declineEn);

    const WindowRect& area = screen.workArea;
    // A 1 × 1 rectangle on the work area's top-right pixel, x 1919 for an area 1920 wide starting
    // at 0. The real rectangle is set with place once the window exists.
    const WindowRect corner{area.x + area.width - 1, area.y, 1, 1};
    if (!_surface->create(corner, _texts, *this)) {
        close();
        return false;
    }
    _windowOpen = true;
    _surface->setHighContrast(_highContrast);
    _window = placement(area, _dpi);
    _surface->place(_window, _dpi);
    arrangeControls();
    return _surface->showInactive();
}

void IncomingCallPopup::update(uint32_t popupId, const CallerInfo& info) {
    if (!_windowOpen || popupId == 0 || popupId != _popupId) return;
    const std::u16string kindOrDefault = info.kindText.empty() ? defaultNameLine() : info.kindText;
    std::optional<AvatarBitmap> avatar;
    // Kept as a member because later DPI and display changes lay the controls out again and need
    // to know whether the detail line is in use.
    _hasCallerName = !info.name.empty();
    if (_hasCallerName) {
        _texts.name = info.name;
        _texts.detail = kindOrDefault;
        // Just a named caller gets a picture; without a name setAvatar receives an empty optional.
        avatar = decodeAvatar(info.avatarPng, avatarBackground(), *_decoder);
    } else {
        _texts.name = kindOrDefault;
        _texts.detail.clear();
    }
    _surface->setTexts(_texts);
    _surface->setAvatar(avatar);
    arrangeControls();
}

PopupDecision IncomingCallPopup::takeDecision() {
    if (!_decision.present) return {};
    const PopupDecision taken = _decision;
    _decision.present = false;
    return taken;
}

void IncomingCallPopup::forgetDecision(uint32_t popupId) {
    if (_decision.present && _decision.noticeId == popupId) _decision.present = false;
}

// Calling it again leaves the surface alone, since _windowOpen is already false. The decision has
// to survive, as buttonClicked closes the window right after posting it.
void IncomingCallPopup::close() {
    if (_windowOpen) _surface->close();
    _windowOpen = false;
    _popupId = 0;
    _hasCallerName = false;
}

void IncomingCallPopup::buttonClicked(bool accept) {
    if (_popupId == 0) return;
    // A second click before the owner has taken the first must not answer the call twice.
    if (_decision.present) return;
    // Stored before posting so the owner finds it when the message arrives. The id is copied here
    // because close() resets _popupId.
    _decision = {_popupId, accept, true};
    if (_surface->postDecision()) {
        close();
    } else {
        // Nobody would ever collect it: keep the window so the user can click again.
        _decision.present = false;
    }
}

void IncomingCallPopup::dismissed() { close(); }

void IncomingCallPopup::dpiChanged(int dpi) {
    if (!_windowOpen) return;
    _dpi = dpi;
    placeWindow();
}

void IncomingCallPopup::displayChanged() {
    if (!_windowOpen) return;
    _highContrast = _surface->highContrast();
    _surface->setHighContrast(_highContrast);
    placeWindow();
}

void IncomingCallPopup::placeWindow() {
    _window = placement(_surface->screen().workArea, _dpi);
    _surface->place(_window, _dpi);
    arrangeControls();
}

void IncomingCallPopup::arrangeControls() {
    _surface->arrange(layout(_window.width, _window.height, _dpi, _hasCallerName));
}

uint32_t IncomingCallPopup::avatarBackground() {
    return _highContrast ? _surface->systemWindowColour() : popup_look::background;
}

// With dpi equal to kBaseDpi and a 1920 × 1040 area at 0,0, the window is 348 × 174 at x 1560, y
// 12. An area 300 wide leaves 300 - 24 = 276 for the width.
WindowRect IncomingCallPopup::placement(const WindowRect& workArea, int dpi) {
    const int margin = scaled(12, dpi);
    const int width = std::max(std::min(workArea.width - 2 * margin, scaled(348, dpi)), 1);
    const int height = std::max(std::min(workArea.height - 2 * margin, scaled(174, dpi)), 1);
    return {workArea.x + workArea.width - width - margin, workArea.y + margin, width, height};
}

PopupLayout IncomingCallPopup::layout(int width, int height, int dpi, bool hasCallerName) {
    const auto s = [dpi](int length) { return scaled(length, dpi); };
    const int labelWidth = notNegative(width - s(78) - s(16));
    // Two outer margins and the gap come off first: at width 348 and dpi equal to kBaseDpi, 308
    // remains, so both buttons are 154 wide, at x 16 and x 178. An odd pixel goes to Decline.
    const int buttonsWidth = notNegative(width - 2 * s(16) - s(8));
    const int buttonTop = notNegative(height - s(53));
    PopupLayout result;
    result.header = {s(41), s(10), notNegative(width - s(57)), s(24)};
    result.name = {s(78), s(hasCallerName ? 41 : 51), labelWidth, s(29)};
    result.detail = {s(78), s(70), labelWidth, s(22)};
    result.accept = {s(16), buttonTop, buttonsWidth / 2, s(38)};
    result.decline = {s(16) + buttonsWidth / 2 + s(8), buttonTop, buttonsWidth - buttonsWidth / 2, s(38)};
    return result;
}

std::optional<AvatarBitmap> IncomingCallPopup::decodeAvatar(const std::vector<uint8_t>& png, uint32_t backgroundRgb,
                                                            AvatarDecoder& decoder) {
    if (png.empty() || png.size() > kAvatarMaxBytes) return std::nullopt;
    std::optional<DecodedImage> image = decoder.decodeFirstFrame(png);
    if (!image || !image->png) return std::nullopt;
    const auto fits = [](int side) { return side >= 1 && side <= kAvatarMaxSide; };
    if (!fits(image->width) || !fits(image->height)) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(image->width) * image->height * 4;
    // The loop below writes four bytes per pixel without further bounds checks, so the buffer must
    // have exactly this size.
    if (image->bgra.size() != bytes) return std::nullopt;

    // The colour's lowest byte is paired with the first channel of the BGRA pixels, so it counts
    // as blue.
    const uint8_t background[3] = {uint8_t(backgroundRgb), uint8_t(backgroundRgb >> 8), uint8_t(backgroundRgb >> 16)};
    AvatarBitmap bitmap{image->width, image->height, std::move(image->bgra)};
    for (std::size_t at = 0; at < bytes; at += 4) {
        uint8_t* pixel = bitmap.bgra.data() + at;
        const uint8_t alpha = pixel[3];
        for (int channel = 0; channel < 3; ++channel) {
            // Channel 0 with alpha 128 over background 255 gives (255 × 127 + 127) / 255 = 127.
            pixel[channel] = blendChannel(background[channel], pixel[channel], alpha);
        }
        // The background is already mixed in, so the pixel becomes opaque and is not blended a
        // second time.
        pixel[3] = 255;
    }
    return bitmap;
}

}  // namespace trivalo::host::notices
