/*
 * Draws the small sample chat of a theme card and wraps it in a QML item. Each look setter copies
 * the current look, changes one field and hands the copy to changeLook, which stores it and
 * signals only if something differs. The signal schedules a repaint, and paint then clips to
 * rounded corners and calls paintSampleChat. All shapes are fractions of the rectangle, so the
 * picture stretches with the card and needs no fixed size.
 */
#include "features/settings/presentation/appearance_sample_chat.h"

#include "core/theme/trivalo_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace trivalo::settings {
namespace {

QColor withAlpha(QRgb color, double opacity) { return QColor::fromRgba(theme::withOpacity(color, opacity)); }

// The radius is half the height, so the ends are half circles: in a card 80 high, a bar of 0.105 h
// is 8.4 high with radius 4.2. It relies on the caller having switched the pen off, or the bar
// would get an outline.
void pill(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.setBrush(color);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

void circle(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

void paintMiniature(QPainter& painter, const QRectF& r, bool dark, const SampleChatLook& look) {
    const theme::TrivaloThemeData scheme =
        dark ? theme::TrivaloTheme::darkFor(look.layout) : theme::TrivaloTheme::lightFor(look.layout);
    const theme::MaterialColorScheme& s = scheme.colorScheme;
    const double w = r.width();
    const double h = r.height();
    const auto at = [&r](double x, double y) { return QPointF(r.left() + x, r.top() + y); };
    painter.setPen(Qt::NoPen);
    painter.fillRect(r, QColor::fromRgba(s.surface));
    circle(painter, at(0.16 * w, 0.32 * h), 0.105 * h, withAlpha(s.onSurface, 0.19));
    pill(painter, QRectF(at(0.29 * w, 0.21 * h), QSizeF(0.52 * w, 0.105 * h)), withAlpha(s.onSurface, 0.32));
    pill(painter, QRectF(at(0.29 * w, 0.385 * h), QSizeF(0.31 * w, 0.055 * h)), withAlpha(s.onSurface, 0.15));
    circle(painter, at(0.16 * w, 0.71 * h), 0.105 * h, withAlpha(s.onSurface, 0.12));
    const QRgb own = theme::accentSeed(look.accent, dark).value_or(s.primary);
    pill(painter, QRectF(at(0.52 * w, 0.64 * h), QSizeF(0.36 * w, 0.19 * h)), QColor::fromRgba(own));
}

}  // namespace

void paintSampleChat(QPainter& painter, const QRectF& rect, const SampleChatLook& look) {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // For the system card this pass paints the whole rectangle light; the dark pass below then
    // covers the part right of the slant.
    paintMiniature(painter, rect, look.preference == theme::TrivaloThemePreference::dark, look);
    if (look.preference == theme::TrivaloThemePreference::system) {
        const double w = rect.width();
        const double h = rect.height();
        QPainterPath slant;
        // In a card 100 wide the edge runs from x = 66 at the top through 50 at mid-height to 34
        // at the bottom. The own message starts at x = 52 below the middle, so it lies wholly in
        // the dark part.
        slant.addPolygon(QPolygonF({QPointF(rect.left() + 0.66 * w, rect.top()), QPointF(rect.right(), rect.top()),
                                    QPointF(rect.right(), rect.top() + h), QPointF(rect.left() + 0.34 * w, rect.top() + h)}));
        slant.closeSubpath();
        // Intersecting keeps the rounded clip set by paint; replacing it would let the dark part
        // spill into the corners.
        painter.setClipPath(slant, Qt::IntersectClip);
        paintMiniature(painter, rect, true, look);
    }
    painter.restore();
}

AppearanceSampleChat::AppearanceSampleChat(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &AppearanceSampleChat::lookChanged, this, [this] { update(); });
    connect(this, &AppearanceSampleChat::radiusChanged, this, [this] { update(); });
}

QString AppearanceSampleChat::preference() const { return theme::themePreferenceName(_look.preference); }

void AppearanceSampleChat::setPreference(const QString& name) {
    SampleChatLook next = _look;
    next.preference = theme::themePreferenceFromStored(name);
    changeLook(next);
}

void AppearanceSampleChat::setLayoutId(const QString& id) {
    SampleChatLook next = _look;
    // An unknown id falls back to this layout instead of keeping the previous one.
    next.layout = theme::uiLayoutFromWire(id).value_or(theme::TrivaloUiLayout::panoramaDark);
    changeLook(next);
}

void AppearanceSampleChat::setAccent(const QString& name) {
    SampleChatLook next = _look;
    next.accent = theme::appearanceAccentFromName(name).value_or(theme::AppearanceAccent::automatic);
    changeLook(next);
}

void AppearanceSampleChat::setRadius(qreal radius) {
    if (radius == _radius) return;
    _radius = radius;
    emit radiusChanged();
}

void AppearanceSampleChat::changeLook(const SampleChatLook& look) {
    // The fields are compared one by one, so a field added to SampleChatLook must be added here
    // too, or its changes will not repaint the card.
    if (look.preference == _look.preference && look.layout == _look.layout && look.accent == _look.accent) return;
    _look = look;
    emit lookChanged();
}

void AppearanceSampleChat::paint(QPainter* painter) {
    const QRectF rect(0, 0, width(), height());
    QPainterPath rounded;
    rounded.addRoundedRect(rect, _radius, _radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(rounded);
    paintSampleChat(*painter, rect, _look);
}

}  // namespace trivalo::settings
