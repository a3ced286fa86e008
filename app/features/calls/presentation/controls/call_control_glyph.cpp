/*
 * Keeps a glyph item's inputs and the frame they resolve to. The kind and colour setters, and
 * theme colour changes, all run through refreshPainter, which works out the final colour and asks
 * for a repaint only when the frame differs from the stored one. paint draws from that stored
 * frame and the item's real size.
 */
#include "features/calls/presentation/controls/call_control_glyph.h"

#include "core/theme/theme_bridge.h"
#include "features/calls/presentation/controls/call_glyph_geometry.h"

#include <QPainter>

namespace trivalo::calls {

namespace detail {

bool CallGlyphPainter::shouldRepaint(const CallGlyphPainter& previous) const {
    return kind != previous.kind || color != previous.color;
}

}  // namespace detail

namespace {

// Black stands in when there is no theme bridge.
QColor themeOnSurface() {
    theme::ThemeBridge* bridge = theme::ThemeBridge::shared();
    return bridge ? bridge->colors().onSurface : QColor(Qt::black);
}

}  // namespace

CallControlGlyph::CallControlGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
    if (theme::ThemeBridge* bridge = theme::ThemeBridge::shared()) {
        connect(bridge, &theme::ThemeBridge::colorsChanged, this, &CallControlGlyph::refreshPainter);
    }
    // Set directly, not through refreshPainter, so construction counts no repaint request.
    _painter.color = themeOnSurface();
}

void CallControlGlyph::setKind(CallGlyphKind::Kind kind) {
    if (kind == _kind) return;
    _kind = kind;
    emit kindChanged();
    refreshPainter();
}

void CallControlGlyph::setGlyphSize(qreal size) {
    if (qFuzzyCompare(size, _size)) return;
    _size = size;
    // Only the implicit size follows; an explicit width or height still decides what paint fills.
    setImplicitSize(size, size);
    emit sizeChanged();
}

void CallControlGlyph::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    emit colorChanged();
    refreshPainter();
}

// An invalid colour means "not set", so refreshPainter falls through to the next source.
void CallControlGlyph::resetColor() { setColor(QColor()); }

void CallControlGlyph::setIconThemeColor(const QColor& color) {
    if (color == _iconThemeColor) return;
    _iconThemeColor = color;
    emit iconThemeColorChanged();
    refreshPainter();
}

void CallControlGlyph::resetIconThemeColor() { setIconThemeColor(QColor()); }

void CallControlGlyph::refreshPainter() {
    detail::CallGlyphPainter next{_kind, _color.isValid()            ? _color
                                         : _iconThemeColor.isValid() ? _iconThemeColor
                                                                     : themeOnSurface()};
    if (!next.shouldRepaint(_painter)) return;
    const bool colorChanged = next.color != _painter.color;
    // Stored before the signal below, because resolvedColor reads from _painter and listeners must
    // see the new colour.
    _painter = next;
    ++_repaintRequests;
    update();
    if (colorChanged) emit resolvedColorChanged();
}

void CallControlGlyph::paint(QPainter* painter) {
    paintCallGlyph(*painter, _painter.kind, _painter.color, QSizeF(width(), height()));
}

}  // namespace trivalo::calls
