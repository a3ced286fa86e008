#pragma once

#include "features/conversations/domain/conversation.h"

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The icon of a group role in one colour, filling the item on the 24-unit line-glyph grid: a
// badge for the owner, a shield for admins, a person for members. Decoration beside the role's
// label, so it carries no accessible text.
class GroupRoleGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "owner", "admin" or "member"; any other text draws the member's person.
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit GroupRoleGlyph(QQuickItem* parent = nullptr);

    QString role() const { return _role; }
    void setRole(const QString& role);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline on the 24-unit grid.
    static QPainterPath strokes(GroupConversationRole role);

signals:
    void roleChanged();
    void colorChanged();

private:
    QString _role = QStringLiteral("member");
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
