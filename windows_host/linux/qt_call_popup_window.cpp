/*
 * Draws the incoming-call popup and turns mouse, keyboard and screen reader input into calls on a
 * PopupEvents listener. Texts and rectangles are kept in arrays indexed by Part, and painting, hit
 * testing and accessibility all read those arrays, so they agree on what is where. Setters store a
 * value and request a repaint; they never draw. Every button activation passes through click,
 * while display and palette changes are queued and reported later. The window does not close
 * itself: it tells the listener, which may close it in response.
 */
#include "qt_call_popup_window.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>

namespace trivalo::host {

namespace look = notices::popup_look;
using Part = QtCallPopupWindow::Part;

namespace {

// The colour constants carry no alpha, so it is set to opaque here: 0x102030 becomes 0xFF102030.
// Without this the colour would be fully transparent.
QColor rgb(uint32_t value) { return QColor(QRgb(0xFF000000u | value)); }

QRect rect(const WindowRect& r) { return {r.x, r.y, r.width, r.height}; }

QString text(const std::u16string& value) {
    return QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size()));
}

// Keeps the application's font family and replaces only size and weight.
QFont popupFont(int points, bool semibold) {
    QFont font = QGuiApplication::font();
    font.setPointSize(points);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

bool isButton(Part part) { return part == Part::AcceptButton || part == Part::DeclineButton; }

// The window as a screen reader sees it: a window named by its title whose children are the
// three labels and the two buttons.
class PopupAccessible final : public QAccessibleObject {
public:
    explicit PopupAccessible(QtCallPopupWindow* window) : QAccessibleObject(window), _window(window) {}

    QWindow* window() const override { return _window; }
    // The popup is reported as a direct child of the application, which makes it a top-level
    // window to a screen reader.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return Part::PartCount; }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && _window ? _window->title() : QString();
    }
    QRect rect() const override { return _window ? _window->geometry() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !_window || !_window->isVisible();
        return state;
    }

private:
    // A screen reader may still hold this interface when the window goes away, so the pointer is
    // guarded and each use checks it.
    QPointer<QtCallPopupWindow> _window;
};

// One label or button, tied to a small QObject the window owns so the accessibility cache lets
// it go with the window.
class PartAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    PartAccessible(QObject* object, QtCallPopupWindow* window, Part part)
        : QAccessibleObject(object), _window(window), _part(part) {}

    QWindow* window() const override { return _window; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_window.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && _window ? _window->partText(_part) : QString();
    }
    QRect rect() const override {
        if (!_window) return {};
        const QRect local = _window->partRect(_part);
        // Part rectangles are relative to the window, but accessibility expects screen
        // coordinates, so the corner is mapped and the size kept.
        return {_window->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override {
        return isButton(_part) ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !_window || !_window->isVisible();
        state.focusable = isButton(_part);
        return state;
    }
    // Labels answer null here, so only the two buttons offer a press action to assistive tools.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface && isButton(_part)) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // Uses the same route as a mouse click, so a press from a screen reader reaches the
        // listener in the same way.
        if (action == pressAction() && _window) _window->click(_part);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QtCallPopupWindow> _window;
    Part _part;
};

QAccessibleInterface* PopupAccessible::child(int index) const {
    if (!_window || index < 0 || index >= Part::PartCount) return nullptr;
    // The index is used directly as a Part value, so children are listed in the order of that
    // enum. The lookup works because the constructor registered an interface for each part object.
    return QAccessible::queryAccessibleInterface(_window->partObject(Part(index)));
}

int PopupAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!_window || !child) return -1;
    for (int index = 0; index < Part::PartCount; ++index) {
        // Compares the underlying objects, not the interface pointers; anything that is not one of
        // this window's parts gives -1.
        if (child->object() == _window->partObject(Part(index))) return index;
    }
    return -1;
}

}  // namespace

QtCallPopupWindow::QtCallPopupWindow(notices::PopupEvents& events) : _events(&events) {
    // Never the focus and never a taskbar entry: the user goes on typing where they were.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    for (int index = 0; index < PartCount; ++index) {
        // The window is the parent, so each part object is deleted with it, and its accessibility
        // interface goes too.
        QObject* part = new QObject(this);
        _parts[index] = part;
        // A plain QObject has no accessibility interface of its own. Registering one here is what
        // lets later queries for the part find it.
        QAccessible::registerAccessibleInterface(new PartAccessible(part, this, Part(index)));
    }
    _accessibleRoot = new PopupAccessible(this);
    QAccessible::registerAccessibleInterface(_accessibleRoot);
    // Moving to another screen counts as a display change in itself, and the new screen's work
    // area is followed from then on.
    connect(this, &QWindow::screenChanged, this, [this](QScreen* screen) {
        if (screen) connect(screen, &QScreen::availableGeometryChanged, this, &QtCallPopupWindow::reportDisplayChange);
        reportDisplayChange();
    });
    // The signal above reports only later moves, so the screen the window starts on is connected
    // separately.
    if (QScreen* current = screen()) {
        connect(current, &QScreen::availableGeometryChanged, this, &QtCallPopupWindow::reportDisplayChange);
    }
}

QtCallPopupWindow::~QtCallPopupWindow() = default;

QAccessibleInterface* QtCallPopupWindow::accessibleRoot() const { return _accessibleRoot; }

void QtCallPopupWindow::setTexts(const notices::PopupTexts& texts) {
    setTitle(text(texts.title));
    // This order must match the Part values, since the array is indexed by them; arrange relies on
    // the same order for its rectangles.
    const std::array<QString, PartCount> next{text(texts.header), text(texts.name), text(texts.detail),
                                              text(texts.accept), text(texts.decline)};
    for (int index = 0; index < PartCount; ++index) {
        // Unchanged texts are skipped, so a screen reader is not told about a name that stayed the
        // same.
        if (next[index] == _texts[index]) continue;
        _texts[index] = next[index];
        // Sent after the new text is stored, because a screen reader may answer by asking for the
        // name straight away.
        QAccessibleEvent changed(_parts[index], QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

void QtCallPopupWindow::setAvatar(const std::optional<notices::AvatarBitmap>& avatar) {
    // Cleared first, so passing no avatar brings back the drawn placeholder.
    _avatar = QImage();
    if (avatar) {
        QImage image(avatar->width, avatar->height, QImage::Format_RGB32);
        const uint8_t* pixel = avatar->bgra.data();
        for (int y = 0; y < avatar->height; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // The source holds four bytes per pixel with no row padding, blue first, so red is
            // byte 2 and blue byte 0. The fourth byte is skipped and the picture drawn opaque. The
            // vector must hold width times height times 4 bytes: 48 by 48 needs 9216.
            for (int x = 0; x < avatar->width; ++x, pixel += 4) line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
        }
        _avatar = image;
    }
    update();
}

void QtCallPopupWindow::setHighContrast(bool on) {
    _highContrast = on;
    update();
}

void QtCallPopupWindow::arrange(const notices::PopupLayout& layout) {
    _rects = {rect(layout.header), rect(layout.name), rect(layout.detail), rect(layout.accept), rect(layout.decline)};
    update();
}

QString QtCallPopupWindow::partText(Part part) const { return _texts[part]; }

QRect QtCallPopupWindow::partRect(Part part) const { return _rects[part]; }

void QtCallPopupWindow::click(Part button) {
    // Labels are ignored, as is any click while there is no listener.
    if (!isButton(button) || !_events) return;
    _events->buttonClicked(button == AcceptButton);
}

void QtCallPopupWindow::reportDisplayChange() {
    // Queued so the listener runs after the current signal or event has finished, when it can move
    // or close the popup freely. The listener is checked when the call runs, not when it is
    // queued, and Qt drops the call if the window has been destroyed by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_events) _events->displayChanged();
        },
        Qt::QueuedConnection);
}

// Uses the same paint routine as the screen, so the image shows what the window would, at one
// image pixel per unit of length.
QImage QtCallPopupWindow::render() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

void QtCallPopupWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void QtCallPopupWindow::paint(QPainter& painter) const {
    const QPalette palette = QGuiApplication::palette();
    // High contrast takes its colours from the system palette throughout, and the popup's own
    // colours are used otherwise.
    const QColor background = _highContrast ? palette.color(QPalette::Window) : rgb(look::background);
    painter.fillRect(QRect(QPoint(0, 0), size()), background);
    painter.setPen(_highContrast ? palette.color(QPalette::WindowText) : palette.color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
    // -1: for a 300 by 100 window it is drawn at 299 by 99 and its right and bottom edges stay
    // inside. It comes before antialiasing is switched on, so the lines stay sharp.
    painter.drawRect(QRect(QPoint(0, 0), size()).adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The program's mark: the application's icon where one is set, else the same round speech
    // mark the executable carries.
    const QRect iconRect = rect(look::icon);
    if (const QIcon icon = QGuiApplication::windowIcon(); !icon.isNull()) {
        icon.paint(&painter, iconRect);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x25, 0xA0, 0x7A));
        painter.drawEllipse(QRectF(iconRect).adjusted(1, 1, -1, -1));
        painter.setBrush(Qt::white);
        for (const double dot : {0.30, 0.50, 0.70}) {
            // The dots sit at 30, 50 and 70 percent of the width: in a mark 20 wide, at 6, 10 and
            // 14 from its left edge.
            painter.drawEllipse(QPointF(iconRect.x() + iconRect.width() * dot, iconRect.center().y() + 0.5), 1.3, 1.3);
        }
    }

    paintAvatar(painter);

    const QColor otherText = _highContrast ? palette.color(QPalette::WindowText) : rgb(look::otherText);
    const QColor nameText = _highContrast ? palette.color(QPalette::WindowText) : rgb(look::nameText);
    const auto label = [&](Part part, const QFont& font, const QColor& colour) {
        const QRect area = _rects[part];
        // A part with no area or no text is left out, so a layout can hide a label by giving it an
        // empty rectangle.
        if (area.width() <= 0 || area.height() <= 0 || _texts[part].isEmpty()) return;
        painter.setFont(font);
        painter.setPen(colour);
        // Text too wide for its area is cut at the right with an ellipsis. The full text stays in
        // the array, so a screen reader still gets all of it.
        const QString shown = QFontMetrics(font).elidedText(_texts[part], Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    const QFont body = popupFont(look::bodyPoints, false);
    label(HeaderLabel, body, otherText);
    label(NameLabel, popupFont(look::namePoints, true), nameText);
    label(DetailLabel, body, otherText);

    paintButton(painter, AcceptButton);
    paintButton(painter, DeclineButton);
}

void QtCallPopupWindow::paintAvatar(QPainter& painter) const {
    const QRect circle = rect(look::avatarCircle);
    const QPalette palette = QGuiApplication::palette();
    if (!_avatar.isNull()) {
        const int side = std::min(_avatar.width(), _avatar.height());
        // Takes the largest centred square so the picture is not stretched: from 200 by 100 it
        // uses the 100 by 100 area starting at x 50, y 0.
        const QRect square((_avatar.width() - side) / 2, (_avatar.height() - side) / 2, side, side);
        QPainterPath clip;
        clip.addEllipse(QRectF(circle));
        // Saving and restoring keeps the round clip from cutting off the labels and buttons drawn
        // later.
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(circle, _avatar, square);
        painter.restore();
        return;
    }
    const QColor fill = _highContrast ? palette.color(QPalette::Window) : rgb(look::placeholderFill);
    const QColor outline = _highContrast ? palette.color(QPalette::WindowText) : rgb(look::placeholderOutline);
    const QColor figure = _highContrast ? palette.color(QPalette::WindowText) : rgb(look::placeholderFigure);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the one-pixel outline wholly inside the circle's rectangle.
    painter.drawEllipse(QRectF(circle).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(figure);
    painter.drawEllipse(QRectF(rect(look::figureHead)));
    // Shoulders: round on top, cut straight where the circle's lower part begins.
    const QRectF shoulders(rect(look::figureShoulders));
    QPainterPath body;
    // The shape is made twice as tall as the visible area, with radii that turn it into a full
    // ellipse, and the clip then keeps its upper half. For shoulders 40 wide and 20 high, a 40 by
    // 40 circle is built and only its top 20 are shown.
    body.addRoundedRect(shoulders.adjusted(0, 0, 0, shoulders.height()), shoulders.width() / 2, shoulders.height());
    painter.save();
    painter.setClipRect(shoulders);
    painter.drawPath(body);
    painter.restore();
}

void QtCallPopupWindow::paintButton(QPainter& painter, Part button) const {
    const QRect area = _rects[button];
    if (area.width() <= 0 || area.height() <= 0) return;
    const QPalette palette = QGuiApplication::palette();
    // With no button held `_pressed` is empty and equals neither button, so both are drawn in
    // their normal state.
    const bool pressed = _pressed == button;
    const bool accept = button == AcceptButton;
    QColor face;
    QColor label;
    QPen edge(Qt::NoPen);
    if (_highContrast) {
        face = palette.color(pressed ? QPalette::Highlight : QPalette::Button);
        label = palette.color(pressed ? QPalette::HighlightedText : QPalette::ButtonText);
        // In high contrast the edge takes the label's colour, so the button stays outlined even if
        // its face matches the background.
        edge = QPen(label, 1);
    } else {
        face = rgb(accept ? (pressed ? look::acceptPressed : look::accept) : (pressed ? look::declinePressed : look::decline));
        label = rgb(look::buttonText);
    }
    painter.setPen(edge);
    painter.setBrush(face);
    // The constant is treated as the full width of the corner's curve, so the radius is half of
    // it: 8 would give 4.
    const double radius = look::buttonCorner / 2.0;
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QFont font = popupFont(look::buttonPoints, true);
    painter.setFont(font);
    painter.setPen(label);
    const QString shown = QFontMetrics(font).elidedText(_texts[button], Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
    // The focus mark shows only while the popup has the keyboard (it never takes it by itself).
    if (isActive() && _focused == button) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(label, 1, Qt::DotLine));
        painter.drawRect(QRectF(area).adjusted(look::focusInset, look::focusInset, -look::focusInset, -look::focusInset));
    }
}

std::optional<Part> QtCallPopupWindow::buttonAt(const QPointF& point) const {
    for (const Part button : {AcceptButton, DeclineButton}) {
        // The position is rounded to whole units before the test. Accept is tried first and would
        // win if the two rectangles overlapped.
        if (_rects[button].contains(point.toPoint())) return button;
    }
    return std::nullopt;
}

void QtCallPopupWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press outside both buttons leaves this empty, so releasing over a button afterwards does
    // nothing.
    _pressed = buttonAt(event->position());
    update();
}

void QtCallPopupWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The held button is copied and cleared before click runs, because the listener may close the
    // popup during that call. Nothing in this handler touches the window's state afterwards.
    const std::optional<Part> pressed = _pressed;
    _pressed.reset();
    update();
    // A press dragged off the button is no click, as with any push button.
    if (pressed && buttonAt(event->position()) == pressed) click(*pressed);
}

void QtCallPopupWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With only two buttons, Tab and Shift+Tab both simply switch to the other one.
        _focused = _focused == AcceptButton ? DeclineButton : AcceptButton;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        click(_focused);
        return;
    case Qt::Key_Escape:
        // Escape dismisses the popup without choosing either button.
        if (_events) _events->dismissed();
        return;
    default:
        QRasterWindow::keyPressEvent(event);
    }
}

bool QtCallPopupWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // The window stays until the popup's logic closes it; a close request is a dismissal.
        event->ignore();
        if (_events) _events->dismissed();
        return true;
    case QEvent::FocusIn:
        // Each time the keyboard focus arrives it starts on accept, wherever it was left before.
        _focused = AcceptButton;
        update();
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // Palette and theme changes are reported as display changes too, giving the listener a
        // chance to read the colours and contrast setting again.
        reportDisplayChange();
        break;
    default:
        break;
    }
    // Everything except Close still goes to the base class, which hands paint, mouse and key
    // events to the handlers above.
    return QRasterWindow::event(event);
}

}  // namespace trivalo::host
