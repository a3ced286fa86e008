#pragma once

#include "notices/popup_surface.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace trivalo::host {

class QtNativeWindow;
class QtCallPopupWindow;

// Callers' pictures read by Qt's image reader: the container it recognises and the first frame.
class QtAvatarDecoder final : public notices::AvatarDecoder {
public:
    std::optional<notices::DecodedImage> decodeFirstFrame(const std::vector<uint8_t>& bytes) override;
};

// The popup's window on Qt, for the main window `owner`. Qt scales by each screen's
// device-pixel ratio itself, so lengths stay device-independent and the DPI is the base one.
class QtPopupSurface final : public notices::PopupSurface {
public:
    explicit QtPopupSurface(QtNativeWindow& owner);
    ~QtPopupSurface() override;
    QtPopupSurface(const QtPopupSurface&) = delete;
    QtPopupSurface& operator=(const QtPopupSurface&) = delete;

    bool ownerAlive() override;
    // The main window's screen, or the primary screen while the main window has none.
    notices::PopupScreen screen() override;
    // Qt 6.4 reports no contrast preference, so the user's setting is TRIVALO_HIGH_CONTRAST=1 in
    // the environment, read at each show and each display or palette change.
    bool highContrast() override;
    uint32_t systemWindowColour() override;
    bool create(const WindowRect& at, const notices::PopupTexts& texts, notices::PopupEvents& events) override;
    void setTexts(const notices::PopupTexts& texts) override;
    void setAvatar(const std::optional<notices::AvatarBitmap>& avatar) override;
    void setHighContrast(bool on) override;
    void place(const WindowRect& window, int dpi) override;
    void arrange(const notices::PopupLayout& layout) override;
    bool showInactive() override;
    void close() override;
    bool postDecision() override;

    // The open window; null when there is none.
    QtCallPopupWindow* window() const { return _window; }

private:
    QtNativeWindow& _owner;
    QPointer<QtCallPopupWindow> _window;
};

}  // namespace trivalo::host
