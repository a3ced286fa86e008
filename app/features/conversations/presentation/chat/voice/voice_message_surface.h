#pragma once

#include "core/theme/theme_colors.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The outline of a voice bubble in a box of `size`: a rounded body with a small tail halfway
// down its lower part on the tail side, which is the right unless `tailLeft` mirrors it. Empty
// for a box narrower than 25 or lower than 24, where the curves would cross.
QPainterPath voiceShellPath(QSizeF size, bool tailLeft);

// How the outline is filled and stroked: a fill tinted with the primary colour toward the tail's
// top corner, a stroke that turns from the outline colour to the primary one toward the tail.
// Own notes are tinted and stroked more strongly; a selected or highlighted message takes another
// base colour and nothing else.
struct VoiceShellLook {
    QPointF fillFrom;
    QPointF fillTo;
    QColor fillTinted;  // at fillFrom
    QColor fillBase;    // at fillTo
    double strokeWidth = 0;
    QPointF strokeFrom;
    QPointF strokeTo;
    QColor strokeAway;  // at strokeFrom, the side away from the tail
    QColor strokeTail;  // at strokeTo

    friend bool operator==(const VoiceShellLook&, const VoiceShellLook&) = default;
};
VoiceShellLook voiceShellLook(const theme::ThemeColors& scheme, QSizeF size, bool mine, bool emphasised,
                              bool tailLeft);

// The widest a voice note's row may be in `availableWidth`: 292, 320 with large text, never more
// than the width minus 16 and never below 0.
double voiceMessageRowMaximumWidth(double availableWidth, double textScale);

// The painted outline of a voice bubble, in the theme on screen. The tail points to the avatar:
// right for own notes, left for received ones, the other way round right to left.
class VoiceShell : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY mineChanged)
    Q_PROPERTY(bool emphasised READ emphasised WRITE setEmphasised NOTIFY emphasisedChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(bool tailLeft READ tailLeft NOTIFY tailLeftChanged)

public:
    explicit VoiceShell(QQuickItem* parent = nullptr);

    bool mine() const { return _mine; }
    void setMine(bool mine);
    bool emphasised() const { return _emphasised; }
    void setEmphasised(bool emphasised);
    bool rightToLeft() const { return _rightToLeft; }
    void setRightToLeft(bool rightToLeft);
    bool tailLeft() const { return _mine == _rightToLeft; }

    void paint(QPainter* painter) override;

signals:
    void mineChanged();
    void emphasisedChanged();
    void rightToLeftChanged();
    void tailLeftChanged();

private:
    void refresh();

    bool _mine = false;
    bool _emphasised = false;
    bool _rightToLeft = false;
    theme::ThemeColors _scheme;
    QMetaObject::Connection _theme;
};

// The voice bubble's layout rules for QML.
class VoiceNoteLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE double rowMaximumWidth(double availableWidth, double textScale) const {
        return voiceMessageRowMaximumWidth(availableWidth, textScale);
    }
};

}  // namespace trivalo::conversations
