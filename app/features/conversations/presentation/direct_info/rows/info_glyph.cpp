#include "features/conversations/presentation/direct_info/rows/info_glyph.h"

#include "core/icons/line_glyph.h"

#include <QPainter>

namespace trivalo::conversations {

InfoGlyph::InfoGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(24, 24);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void InfoGlyph::setKind(Kind kind) {
    if (_kind == kind) return;
    _kind = kind;
    emit kindChanged();
    update();
}

void InfoGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath InfoGlyph::strokes(Kind) {
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), 8, 8);
    return path;
}

void InfoGlyph::paint(QPainter* painter) { icons::paintLineGlyph(*painter, size(), _color, strokes(_kind)); }

}  // namespace trivalo::conversations
