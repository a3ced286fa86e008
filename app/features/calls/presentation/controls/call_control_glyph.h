#pragma once

#include "features/calls/presentation/controls/call_glyph_kind.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

namespace detail {

// What one frame of a glyph draws: its kind and its resolved colour. A new frame is painted only
// when either differs from the previous one.
struct CallGlyphPainter {
    CallGlyphKind::Kind kind = CallGlyphKind::Microphone;
    QColor color;

    bool shouldRepaint(const CallGlyphPainter& previous) const;
};

}  // namespace detail

// One call glyph, size × size, in its colour, else the surrounding icon theme's colour, else the
// theme's on-surface colour. Hidden from assistive technology: the control holding it speaks.
// `Handset`, `Refresh` and `Back` show the app's phone, sync and back icons. `None` draws nothing.
// The control that holds a glyph sets its key as `objectName`.
class CallControlGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(trivalo::calls::CallGlyphKind::Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(qreal size READ glyphSize WRITE setGlyphSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(QColor iconThemeColor READ iconThemeColor WRITE setIconThemeColor RESET resetIconThemeColor
                   NOTIFY iconThemeColorChanged)
    // The colour the glyph is drawn in.
    Q_PROPERTY(QColor resolvedColor READ resolvedColor NOTIFY resolvedColorChanged)

public:
    explicit CallControlGlyph(QQuickItem* parent = nullptr);

    CallGlyphKind::Kind kind() const { return _kind; }
    void setKind(CallGlyphKind::Kind kind);
    qreal glyphSize() const { return _size; }
    void setGlyphSize(qreal size);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void resetColor();
    QColor iconThemeColor() const { return _iconThemeColor; }
    void setIconThemeColor(const QColor& color);
    void resetIconThemeColor();
    QColor resolvedColor() const { return _painter.color; }

    const detail::CallGlyphPainter& painter() const { return _painter; }
    // How many times a change asked for a new frame (tests check that equal inputs ask for none).
    int repaintRequests() const { return _repaintRequests; }

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void sizeChanged();
    void colorChanged();
    void iconThemeColorChanged();
    void resolvedColorChanged();

private:
    void refreshPainter();

    CallGlyphKind::Kind _kind = CallGlyphKind::Microphone;
    qreal _size = 24;
    QColor _color;
    QColor _iconThemeColor;
    detail::CallGlyphPainter _painter;
    int _repaintRequests = 0;
};

}  // namespace trivalo::calls
