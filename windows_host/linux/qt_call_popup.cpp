/*
 * Decodes caller pictures into plain pixels and manages the one call popup window belonging to a
 * main window. Opening a popup closes the previous one, and later updates are passed on only while
 * a window is open, so calls that arrive after closing do nothing. Decisions travel back as a
 * message posted to the main window.
 */
#include "qt_call_popup.h"

#include "notices/system_notice_shell.h"
#include "qt_call_popup_window.h"
#include "qt_native_window.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPalette>
#include <QScreen>

namespace trivalo::host {

std::optional<notices::DecodedImage> QtAvatarDecoder::decodeFirstFrame(const std::vector<uint8_t>& bytes) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The buffer reads straight from `data` without copying it, so both must stay alive until the
    // reader has finished.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The content decides, never a name: the reader must not guess PNG from anything else.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    notices::DecodedImage decoded;
    decoded.png = reader.format() == "png";
    // A size the reader cannot determine comes back as -1 by -1, which the below-1 tests catch.
    const QSize size = reader.size();
    decoded.width = size.width();
    decoded.height = size.height();
    if (!decoded.png || size.width() < 1 || size.height() < 1 || size.width() > notices::kAvatarMaxSide ||
        size.height() > notices::kAvatarMaxSide) {
        // A picture of the wrong type or size is returned with its facts and no pixels, before any
        // full decode. An empty optional is kept for pictures that pass these checks but fail to
        // decode.
        return decoded;
    }
    const QImage frame = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (frame.isNull() || frame.size() != size) return std::nullopt;
    // The cast comes first so the product is computed in size_t. A 10 by 10 picture reserves 400
    // bytes.
    decoded.bgra.reserve(static_cast<std::size_t>(size.width()) * size.height() * 4);
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = line[x];
            // Bytes are written one by one as blue, green, red, alpha, with no row padding;
            // setAvatar in the popup window reads the same order.
            decoded.bgra.insert(decoded.bgra.end(), {uint8_t(qBlue(pixel)), uint8_t(qGreen(pixel)),
                                                     uint8_t(qRed(pixel)), uint8_t(qAlpha(pixel))});
        }
    }
    return decoded;
}

QtPopupSurface::QtPopupSurface(QtNativeWindow& owner) : _owner(owner) {}

QtPopupSurface::~QtPopupSurface() { close(); }

bool QtPopupSurface::ownerAlive() { return _owner.isAlive(); }

notices::PopupScreen QtPopupSurface::screen() {
    QScreen* screen = nullptr;
    if (QQuickWindow* main = _owner.quickWindow()) screen = main->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the result is a default value, so callers must cope with an empty
    // area.
    if (!screen) return {};
    const QRect area = screen->availableGeometry();
    return {{area.x(), area.y(), area.width(), area.height()}, kBaseDpi};
}

bool QtPopupSurface::highContrast() { return qEnvironmentVariable("TRIVALO_HIGH_CONTRAST") == QStringLiteral("1"); }

uint32_t QtPopupSurface::systemWindowColour() {
    // The mask drops the alpha byte: 0xFFF0F0F0 becomes 0xF0F0F0.
    return QGuiApplication::palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
}

bool QtPopupSurface::create(const WindowRect& at, const notices::PopupTexts& texts, notices::PopupEvents& events) {
    // Closing first keeps a single popup and separates the old window from its events before a new
    // one takes over.
    close();
    _window = new QtCallPopupWindow(events);
    _window->setGeometry(at.x, at.y, at.width, at.height);
    _window->setTexts(texts);
    return true;
}

void QtPopupSurface::setTexts(const notices::PopupTexts& texts) {
    if (_window) _window->setTexts(texts);
}

void QtPopupSurface::setAvatar(const std::optional<notices::AvatarBitmap>& avatar) {
    if (_window) _window->setAvatar(avatar);
}

void QtPopupSurface::setHighContrast(bool on) {
    if (_window) _window->setHighContrast(on);
}

// The second argument, the DPI, is ignored because Qt does the scaling itself.
void QtPopupSurface::place(const WindowRect& window, int) {
    if (_window) _window->setGeometry(window.x, window.y, window.width, window.height);
}

void QtPopupSurface::arrange(const notices::PopupLayout& layout) {
    if (_window) _window->arrange(layout);
}

bool QtPopupSurface::showInactive() {
    if (!_window) return false;
    // The window's flags keep the focus where it is; show() never activates such a window.
    _window->show();
    return _window->isVisible();
}

void QtPopupSurface::close() {
    if (!_window) return;
    // A click closes the popup from inside the window's own mouse event: hide it now and let
    // the object go once that event is over.
    _window->detach();
    _window->hide();
    _window->deleteLater();
    // Deferred deletion leaves the guarded pointer set until the object really goes, so it is
    // cleared by hand. Later calls then see no popup, and create can open a new one at once.
    _window = nullptr;
}

bool QtPopupSurface::postDecision() {
    // False means the owner is gone and nothing was posted.
    if (!_owner.isAlive()) return false;
    HostMessage message = HostMessage::of(HostMessageKind::Other);
    message.platformId = notices::kPopupDecisionMessage;
    _owner.postMessage(message);
    return true;
}

}  // namespace trivalo::host
