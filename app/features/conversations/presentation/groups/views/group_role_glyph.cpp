#include "features/conversations/presentation/groups/views/group_role_glyph.h"

#include "core/icons/line_glyph.h"
#include "core/icons/trivalo_icon_painter.h"
#include "features/conversations/presentation/groups/views/group_member_role.h"

#include <QPainter>

namespace trivalo::conversations {

GroupRoleGlyph::GroupRoleGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(16, 16);
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GroupRoleGlyph::setRole(const QString& role) {
    if (_role == role) return;
    _role = role;
    emit roleChanged();
    update();
}

void GroupRoleGlyph::setColor(const QColor& color) {
    if (_color == color) return;
    _color = color;
    emit colorChanged();
    update();
}

QPainterPath GroupRoleGlyph::strokes(GroupConversationRole role) {
    QPainterPath path;
    switch (role) {
    case GroupConversationRole::owner:
        // A name badge on its clip: the card, its holder's head and shoulders, two lines of text.
        path.addRoundedRect(QRectF(3, 6.5, 18, 13.5), 2, 2);
        path.moveTo(10, 6.5);
        path.lineTo(10, 3.5);
        path.lineTo(14, 3.5);
        path.lineTo(14, 6.5);
        path.addEllipse(QPointF(8.5, 11.5), 1.8, 1.8);
        path.moveTo(5.8, 16.8);
        path.cubicTo(6.3, 15, 10.7, 15, 11.2, 16.8);
        path.moveTo(14, 11.5);
        path.lineTo(18, 11.5);
        path.moveTo(14, 15);
        path.lineTo(17, 15);
        break;
    case GroupConversationRole::admin:
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        path.cubicTo(19, 15.5, 16, 19.3, 12, 21);
        path.cubicTo(8, 19.3, 5, 15.5, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        break;
    case GroupConversationRole::member:
        // The app's own person, so a member reads as everywhere else.
        path = icons::trivaloIconGlyph(icons::TrivaloIconKind::person, false).lines;
        break;
    }
    return path;
}

void GroupRoleGlyph::paint(QPainter* painter) {
    icons::paintLineGlyph(*painter, size(), _color, strokes(groupViewRole(_role)));
}

}  // namespace trivalo::conversations
