#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The line glyphs of the info pages' rows, tiles and sheets, in one colour, filling the item on
// the 24-unit line-glyph grid. Decoration beside a row's text, so it carries no accessible text.
class InfoGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    enum Kind {
        Phone,
        Search,
        Bell,
        BellOff,
        Pin,
        PinOutline,
        Archive,
        Unarchive,
        Block,
        PersonAdd,
        PersonRemove,
        Person,
        Refresh,
        AutoDelete,
        RemoveCircle,
        Media,
        Storage,
        Group,
        GroupAdd,
        GroupOff,
        Star,
        Flag,
        ContactCard,
        MusicNote,
        Lock,
        EyeOff,
        Heart,
        ListAdd,
        Export,
        Mail,
        Timer,
        Wallpaper,
        PhotoLibrary,
        Shield,
        Badge,
        ManageAccounts,
        LinkOff,
        Info,
        CloudOff,
        ChevronRight,
        ExpandMore,
        Edit,
        Cleaning,
        Logout,
        Delete,
        Palette,
        Account,
        Status,
        Conversations,
    };
    Q_ENUM(Kind)

    explicit InfoGlyph(QQuickItem* parent = nullptr);

    Kind kind() const { return _kind; }
    void setKind(Kind kind);
    QColor color() const { return _color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // The outline of a glyph on the 24-unit grid, and what of it is filled solid (the dots).
    static QPainterPath strokes(Kind kind);
    static QPainterPath solid(Kind kind);

signals:
    void kindChanged();
    void colorChanged();

private:
    Kind _kind = Info;
    QColor _color = Qt::black;
};

}  // namespace trivalo::conversations
