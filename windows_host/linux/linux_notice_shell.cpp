#include "linux_notice_shell.h"

#include "qt_call_popup.h"
#include "qt_call_popup_window.h"  // the surface keeps its window in a QPointer
#include "qt_native_window.h"

#include <QApplication>
#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QUrl>

namespace trivalo::host {
namespace {

// The tray's picture: the window's icon, or the app's accent disc when it has none.
QIcon trayPicture(const QQuickWindow* window) {
    if (window != nullptr && !window->icon().isNull()) return window->icon();
    if (!QGuiApplication::windowIcon().isNull()) return QGuiApplication::windowIcon();
    QPixmap disc(64, 64);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QRgb(notices::popup_look::accept)));
    painter.drawEllipse(4, 4, 56, 56);
    painter.end();
    return QIcon(disc);
}

}  // namespace

LinuxNoticeShell::LinuxNoticeShell(QtNativeWindow& window)
    : LinuxNoticeShell(window, std::make_unique<QtPopupSurface>(window), std::make_unique<QtAvatarDecoder>()) {}

LinuxNoticeShell::LinuxNoticeShell(QtNativeWindow& window, std::unique_ptr<notices::PopupSurface> surface,
                                   std::unique_ptr<notices::AvatarDecoder> decoder, CallSoundFiles sounds,
                                   QDBusConnection bus)
    : _window(window),
      _sounds(std::move(sounds)),
      _screenSaverActive(bus, BusFlagWatch::screenSaverQuestion(), BusFlagWatch::screenSaverInterface,
                         {QStringLiteral("ActiveChanged")}),
      _trayHost(bus, BusFlagWatch::trayHostQuestion(), BusFlagWatch::trayWatcherInterface,
                {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")}),
      _popupSurface(std::move(surface)),
      _popupDecoder(std::move(decoder)) {}

LinuxNoticeShell::~LinuxNoticeShell() = default;

bool LinuxNoticeShell::isAppForeground() {
    const QQuickWindow* window = _window.quickWindow();
    if (window == nullptr || QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    // Qt counts the window active also while a window it owns (a dialog) has the focus.
    return window->isVisible() && !(window->windowStates() & Qt::WindowMinimized) && window->isActive();
}

bool LinuxNoticeShell::playRingtone(bool start, int tone) {
    _tone.reset();
    _themeSound.reset();
    if (!start) return true;
    const QString file = _sounds.toneFile(tone);
    if (file.isEmpty()) return playThemeSound();
    _tone = std::make_unique<QSoundEffect>();
    // Qt reads the file on its own thread; one it cannot read is only known then.
    connect(_tone.get(), &QSoundEffect::statusChanged, this, [this] {
        if (!_tone || _tone->status() != QSoundEffect::Error) return;
        // Not from inside the sound's own signal: it is deleted here.
        QMetaObject::invokeMethod(
            this,
            [this, failed = _tone.get()] {
                if (_tone.get() != failed) return;
                _tone.reset();
                playThemeSound();
            },
            Qt::QueuedConnection);
    });
    _tone->setLoopCount(QSoundEffect::Infinite);
    _tone->setSource(QUrl::fromLocalFile(file));
    _tone->play();
    return true;
}

bool LinuxNoticeShell::playThemeSound() {
    // The theme ships Ogg, which QSoundEffect cannot read.
    const QString file = _sounds.themeCallSound();
    if (file.isEmpty()) return false;
    _themeSound = std::make_unique<QMediaPlayer>();
    auto* output = new QAudioOutput(_themeSound.get());
    _themeSound->setAudioOutput(output);
    // Qt's own looping seeks back at the end of the stream, after which GStreamer's sound sink
    // stays silent: the sound is loaded afresh at each end instead. Queued on the player, so a
    // ring stopped meanwhile drops it.
    QMediaPlayer* player = _themeSound.get();
    connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia) return;
        QMetaObject::invokeMethod(
            player,
            [player] {
                const QUrl source = player->source();
                player->setSource(QUrl());
                player->setSource(source);
                player->play();
            },
            Qt::QueuedConnection);
    });
    _themeSound->setSource(QUrl::fromLocalFile(file));
    _themeSound->play();
    return true;
}

bool LinuxNoticeShell::acceptsNotifications() { return !_screenSaverActive.value(); }

bool LinuxNoticeShell::canShowPopup() {
    if (!acceptsNotifications()) return false;
    // Our own full-screen window in front (a video call, a film) leaves the popup no room.
    const QQuickWindow* window = _window.quickWindow();
    return window == nullptr || !(window->windowStates() & Qt::WindowFullScreen) || !isAppForeground();
}

bool LinuxNoticeShell::trayAvailable() {
    // Without a status notifier host Qt falls back to an embedded tray window, a widget that a
    // process without a QApplication cannot make. Asking Qt only once the host is known to be
    // there also keeps its own look-up, which waits for the answer, off a hung desktop.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr && !_trayHost.value()) return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool LinuxNoticeShell::showBalloon(uint32_t noticeId, const std::u16string& title, const std::u16string& body, bool,
                                   bool isCall) {
    // Qt's tray takes no sound choice: whether a balloon sounds is the notification server's call.
    if (noticeId == 0 || !trayAvailable()) return false;
    auto& icon = _trayIcons[noticeId];
    if (!icon) {
        icon = std::make_unique<QSystemTrayIcon>(trayPicture(_window.quickWindow()));
        connect(icon.get(), &QSystemTrayIcon::activated, this,
                [this, noticeId] { postTrayEvent(noticeId, notices::kTraySelect); });
        connect(icon.get(), &QSystemTrayIcon::messageClicked, this,
                [this, noticeId] { postTrayEvent(noticeId, notices::kTrayBalloonClick); });
    }
    namespace text = notices::text;
    icon->setToolTip(
        QString::fromStdU16String(isCall ? notices::localizedNoticeText(text::callTitlePt, text::callTitleEn)
                                         : notices::localizedNoticeText(text::chatTitlePt, text::chatTitleEn)));
    icon->show();
    icon->showMessage(QString::fromStdU16String(title), QString::fromStdU16String(body), icon->icon());
    return true;
}

void LinuxNoticeShell::postTrayEvent(uint32_t noticeId, uint32_t event) {
    HostMessage message = HostMessage::of(HostMessageKind::Other);
    message.platformId = notices::kTrayCallbackMessage;
    message.lParam = static_cast<intptr_t>((noticeId << 16) | event);
    _window.postMessage(message);
}

void LinuxNoticeShell::removeTrayIcon(uint32_t noticeId) { _trayIcons.erase(noticeId); }

void LinuxNoticeShell::bringToFront() {
    QQuickWindow* window = _window.quickWindow();
    if (window == nullptr) return;
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->requestActivate();
}

bool LinuxNoticeShell::showCallPopup(uint32_t noticeId, const notices::NoticeConfig& config) {
    if (!_popup) {
        if (!_popupSurface || !_popupDecoder) return false;
        _popup = std::make_unique<notices::IncomingCallPopup>(std::move(_popupSurface), std::move(_popupDecoder));
    }
    return _popup->show(noticeId, config);
}

void LinuxNoticeShell::updateCallPopup(uint32_t noticeId, const notices::CallerInfo& info) {
    if (_popup) _popup->update(noticeId, info);
}

void LinuxNoticeShell::closeCallPopup(uint32_t noticeId) {
    if (!_popup) return;
    _popup->forgetDecision(noticeId);
    if (noticeId != 0 && _popup->popupId() == noticeId) _popup->close();
}

notices::PopupDecision LinuxNoticeShell::popupState() {
    return _popup ? _popup->takeDecision() : notices::PopupDecision{};
}

}  // namespace trivalo::host
