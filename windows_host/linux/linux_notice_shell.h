#pragma once

#include "bus_flag_watch.h"
#include "call_sound_files.h"
#include "notices/incoming_call_popup.h"
#include "notices/popup_surface.h"
#include "notices/system_notice_shell.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <memory>

class QMediaPlayer;
class QSoundEffect;
class QSystemTrayIcon;

namespace trivalo::host {

class QtNativeWindow;

// The notice shell of a freedesktop desktop, bound to the main window: foreground from Qt's
// application state and the window, call tones through Qt Multimedia, balloons through the
// system tray where the desktop has one, the screen saver over D-Bus, and the incoming-call popup.
// Nothing here waits on another process.
class LinuxNoticeShell final : public QObject, public notices::SystemNoticeShell {
    Q_OBJECT

public:
    // The shell of the main window on this desktop, its popup a Qt window.
    explicit LinuxNoticeShell(QtNativeWindow& window);
    // `surface` and `decoder` become the popup at the first call popup.
    LinuxNoticeShell(QtNativeWindow& window, std::unique_ptr<notices::PopupSurface> surface,
                     std::unique_ptr<notices::AvatarDecoder> decoder,
                     CallSoundFiles sounds = CallSoundFiles::installed(),
                     QDBusConnection bus = QDBusConnection::sessionBus());
    ~LinuxNoticeShell() override;

    bool isAppForeground() override;
    // A freedesktop desktop has no switch that turns one application's notifications off; the
    // notification server alone decides what shows.
    bool toastsEnabled() override { return true; }
    // There is no standard notification settings page to open on a freedesktop desktop.
    bool openSettings() override { return false; }
    bool playRingtone(bool start, int tone) override;
    bool acceptsNotifications() override;
    bool showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body, bool sound,
                     bool isCall) override;
    void removeTrayIcon(uint32_t noticeId) override;
    void bringToFront() override;
    bool canShowPopup() override;
    bool showCallPopup(uint32_t noticeId, const notices::NoticeConfig& config) override;
    void updateCallPopup(uint32_t noticeId, const notices::CallerInfo& info) override;
    void closeCallPopup(uint32_t noticeId) override;
    notices::PopupDecision popupState() override;

private:
    bool trayAvailable();
    bool playThemeSound();
    void postTrayEvent(uint32_t noticeId, uint32_t event);

    QtNativeWindow& _window;
    CallSoundFiles _sounds;
    BusFlagWatch _screenSaverActive;
    BusFlagWatch _trayHost;
    std::unique_ptr<notices::PopupSurface> _popupSurface;
    std::unique_ptr<notices::AvatarDecoder> _popupDecoder;
    std::unique_ptr<notices::IncomingCallPopup> _popup;
    // One ring at a time: a tone file, or the theme's sound when there is none or it cannot play.
    std::unique_ptr<QSoundEffect> _tone;
    std::unique_ptr<QMediaPlayer> _themeSound;
    std::map<uint32_t, std::unique_ptr<QSystemTrayIcon>> _trayIcons;
};

}  // namespace trivalo::host
