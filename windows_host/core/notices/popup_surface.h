#pragma once

#include "window_geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host::notices {

// The incoming-call popup's seam to a window system. `IncomingCallPopup` keeps every rule (which
// id shows, one decision per click, where the window sits, how the controls lie, which picture is
// fit to show); a surface only makes, paints, moves and closes the one window and reports what
// the user and the system did to it. Lengths are physical pixels of the popup's monitor; a layer
// whose toolkit scales by itself reports the base DPI, so scaling is the identity there.

// The longest caller's picture the popup decodes, and the largest side it shows.
inline constexpr std::size_t kAvatarMaxBytes = 65536;
inline constexpr int kAvatarMaxSide = 96;

// The texts the popup's window carries; chosen by the popup at each show and update.
struct PopupTexts {
    std::u16string title;    // the window's own title
    std::u16string header;   // the app name beside the icon
    std::u16string name;     // the caller's name, the kind of call or the default name line
    std::u16string detail;   // the kind of call under the caller's name, or empty
    std::u16string accept;   // "Aceitar" / "Accept"
    std::u16string decline;  // "Recusar" / "Decline"

    bool operator==(const PopupTexts&) const = default;
};

// Where each control lies in the popup's client area, in pixels.
struct PopupLayout {
    WindowRect header;
    WindowRect name;
    WindowRect detail;
    WindowRect accept;
    WindowRect decline;

    bool operator==(const PopupLayout&) const = default;
};

// The work area (the screen outside its panels) of the monitor the popup goes on, and its DPI.
struct PopupScreen {
    WindowRect workArea;
    int dpi = kBaseDpi;
};

// The caller's picture ready to paint: opaque 32-bit pixels in B, G, R, A byte order, top row
// first, already blended over the popup's background.
struct AvatarBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;

    bool operator==(const AvatarBitmap&) const = default;
};

// What an image decoder found in a caller's picture: its container, and the first frame as
// 32-bit pixels in B, G, R, A byte order with straight (not premultiplied) alpha, top row first.
// A decoder may leave `bgra` empty for a frame larger than kAvatarMaxSide on either side.
struct DecodedImage {
    bool png = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// Decodes a caller's picture from memory (Qt's image reader on Linux, the Imaging Component on
// Windows). No answer when the bytes hold no image it can read.
class AvatarDecoder {
public:
    virtual ~AvatarDecoder() = default;
    virtual std::optional<DecodedImage> decodeFirstFrame(const std::vector<uint8_t>& bytes) = 0;
};

// What the surface tells the popup. Every call comes on the main window's thread, never from
// inside a surface operation the popup is running.
class PopupEvents {
public:
    // Accept (`accept` true) or Decline was clicked, by pointer or by Enter on the focused button.
    virtual void buttonClicked(bool accept) = 0;
    // Escape, on the window or on a button, or a close request from the system.
    virtual void dismissed() = 0;
    // The window's monitor now has `dpi`.
    virtual void dpiChanged(int dpi) = 0;
    // A display or system setting changed: the work area or the high-contrast mode may differ.
    virtual void displayChanged() = 0;

protected:
    ~PopupEvents() = default;
};

// The one popup window of a main window (its owner).
class PopupSurface {
public:
    virtual ~PopupSurface() = default;

    // The owner window still exists.
    virtual bool ownerAlive() = 0;
    // The monitor nearest to the foreground window (the owner when there is none); the system's
    // work area when that monitor cannot be read.
    virtual PopupScreen screen() = 0;
    // The system's high-contrast mode is on now.
    virtual bool highContrast() = 0;
    // The system's window colour as 0xRRGGBB: the popup's background in high-contrast mode.
    virtual uint32_t systemWindowColour() = 0;

    // Makes the window, hidden: a top-most tool window without owner, taskbar button or
    // activation, at `at` (1 × 1 pixel at the work area's top-right corner), with its children and
    // `texts`. Events go to `events` until close. False, leaving no window, when any part of it
    // cannot be made.
    virtual bool create(const WindowRect& at, const PopupTexts& texts, PopupEvents& events) = 0;
    virtual void setTexts(const PopupTexts& texts) = 0;
    // The caller's picture; none draws the placeholder figure.
    virtual void setAvatar(const std::optional<AvatarBitmap>& avatar) = 0;
    virtual void setHighContrast(bool on) = 0;
    // Moves and sizes the window (top-most, without activating it or changing its owner's order)
    // and makes the fonts for `dpi`.
    virtual void place(const WindowRect& window, int dpi) = 0;
    // Lays the children out and repaints.
    virtual void arrange(const PopupLayout& layout) = 0;
    // Shows the window without activating it; true when it is visible.
    virtual bool showInactive() = 0;
    // Destroys the window if there is one; no event arrives after it. It may be asked from inside
    // one of the window's own events (a click closes the popup): a toolkit that cannot destroy a
    // window there hides it at once and lets it go once the event is over.
    virtual void close() = 0;
    // Posts kPopupDecisionMessage (wParam 0, lParam 0) to the owner window; false when it could not.
    virtual bool postDecision() = 0;
};

// The popup's look, shared by every surface. Lengths in device-independent pixels.
namespace popup_look {
inline constexpr uint32_t background = 0x171F22;
inline constexpr uint32_t nameText = 0xF7F9F9;
inline constexpr uint32_t otherText = 0xBBC9C8;
inline constexpr uint32_t placeholderFill = 0x293F3E;
inline constexpr uint32_t placeholderOutline = 0x3D5551;
inline constexpr uint32_t placeholderFigure = 0xB3CCC4;
inline constexpr uint32_t accept = 0x0D6E54;
inline constexpr uint32_t acceptPressed = 0x095540;
inline constexpr uint32_t decline = 0x8B2F3C;
inline constexpr uint32_t declinePressed = 0x68222E;
inline constexpr uint32_t buttonText = 0xF7F9F9;

inline constexpr WindowRect icon{16, 13, 18, 18};
inline constexpr WindowRect avatarCircle{16, 43, 50, 50};
inline constexpr WindowRect figureHead{36, 53, 11, 11};
inline constexpr WindowRect figureShoulders{28, 68, 27, 12};
inline constexpr int buttonCorner = 12;
inline constexpr int focusInset = 4;

// Font sizes in points: the header and detail labels, the name label, the buttons (semibold).
inline constexpr int bodyPoints = 9;
inline constexpr int namePoints = 13;
inline constexpr int buttonPoints = 10;
}  // namespace popup_look

}  // namespace trivalo::host::notices
