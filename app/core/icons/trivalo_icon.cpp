/*
 * Exposes the line glyphs to QML as an item that keeps a ready-made painter. Setters ignore
 * unchanged values; those for kind, colours and selection store the value, emit their signal and
 * then call refreshPainter, which resolves the colour and swaps the painter if the result would
 * look different. Size affects the implicit size alone, and the drawing fills whatever geometry
 * the item ends up with.
 */
#include "core/icons/trivalo_icon.h"

namespace trivalo::icons {

// toIconKind casts by number, so both enums must list the same glyphs in the same order. Inserting
// a glyph before Link in just one of them shifts a compared value and stops the build.
static_assert(static_cast<int>(TrivaloIcon::Link) == static_cast<int>(TrivaloIconKind::link) &&
                  static_cast<int>(TrivaloIcon::Refresh) == static_cast<int>(TrivaloIconKind::refresh) &&
                  static_cast<int>(TrivaloIcon::Settings) == static_cast<int>(TrivaloIconKind::settings) &&
                  static_cast<int>(TrivaloIcon::Search) == static_cast<int>(TrivaloIconKind::search) &&
                  static_cast<int>(TrivaloIcon::Conversations) == static_cast<int>(TrivaloIconKind::conversations),
              "the QML names must follow the glyph order");

TrivaloIconKind toIconKind(TrivaloIcon::Kind kind) {
    return static_cast<TrivaloIconKind>(kind);
}

// The painter starts from the same kind and selection as the member defaults, so no refresh is
// needed before the first property is set.
TrivaloIcon::TrivaloIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent), _painter(TrivaloIconKind::conversations, QColor(Qt::black), false) {
    setImplicitSize(_size, _size);
    setAntialiasing(true);
    // The drawing is scaled to the item, so any change of geometry redraws it.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void TrivaloIcon::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    refreshPainter();
}

void TrivaloIcon::setIconSize(qreal size) {
    if (qFuzzyCompare(_size, size)) return;
    _size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
}

void TrivaloIcon::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    refreshPainter();
}

void TrivaloIcon::resetColor() {
    // An invalid colour stands for no colour of its own, which lets the icon theme's colour take
    // over.
    setColor(QColor());
}

void TrivaloIcon::setIconThemeColor(const QColor& color) {
    if (_iconThemeColor == color) return;
    _iconThemeColor = color;
    emit iconThemeColorChanged();
    refreshPainter();
}

void TrivaloIcon::resetIconThemeColor() {
    setIconThemeColor(QColor());
}

void TrivaloIcon::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    emit selectedChanged();
    refreshPainter();
}

void TrivaloIcon::refreshPainter() {
    const TrivaloIconPainter next(toIconKind(_kind), resolveTrivaloIconColor(_color, _iconThemeColor), _selected);
    // Setting a theme colour while the icon has its own colour, for instance, resolves to the same
    // result and costs no repaint.
    if (!next.shouldRepaint(_painter)) return;
    _painter = next;
    update();
}

void TrivaloIcon::paint(QPainter* painter) {
    _painter.paint(*painter, QSizeF(width(), height()));
}

}  // namespace trivalo::icons
