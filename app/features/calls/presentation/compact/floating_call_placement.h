#pragma once

#include "core/models/property_changes.h"
#include "core/theme/trivalo_ui_palette.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::calls {

// The floating call card's preferred size. It grows with the text scale (up to twice the normal
// size of text, no further) so the names and buttons inside keep fitting; phones get a smaller card.
QSizeF floatingCallCardPreferredSize(double textScale, theme::TargetPlatform platform);

// Space the card must leave free on each side of the layer (window insets, system bars).
struct FloatingCallInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const FloatingCallInsets&, const FloatingCallInsets&) = default;
};

// Where the card may sit in a layer: its size, the top-left of the free range and the range
// itself (0 on an axis where the card fills all the space it may use).
struct FloatingCallCardSpace {
    QSizeF card;
    QPointF origin;
    QSizeF range;

    // The card's rectangle for a position given as fractions (0..1) of the free range.
    QRectF cardAt(QPointF alignment) const;
};

FloatingCallCardSpace floatingCallCardSpace(QSizeF layer, FloatingCallInsets insets, QSizeF preferredCard);

// The position, as fractions of the free range, that puts the point of the card where the drag
// began (`grabOffset`, inside the card) under `pointer` (in the layer). Stops at the margins; an
// axis without free range keeps its fraction.
QPointF draggedFloatingCallAlignment(const FloatingCallCardSpace& space, QPointF alignment, QPointF pointer,
                                     QPointF grabOffset);

// The floating call card's place over the app, for QML. The position is kept as fractions of the
// free range rather than as pixels, so after a resize the card stays where the user left it
// relative to the edges (a card at the right edge stays at the right edge). A new model starts in
// the top-right corner.
class FloatingCallPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the layer gives: its size, the insets to keep clear, the text scale and the platform.
    Q_PROPERTY(double layerWidth READ layerWidth WRITE setLayerWidth NOTIFY layerWidthChanged)
    Q_PROPERTY(double layerHeight READ layerHeight WRITE setLayerHeight NOTIFY layerHeightChanged)
    Q_PROPERTY(double leftInset READ leftInset WRITE setLeftInset NOTIFY leftInsetChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY topInsetChanged)
    Q_PROPERTY(double rightInset READ rightInset WRITE setRightInset NOTIFY rightInsetChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool mobilePlatform READ mobilePlatform WRITE setMobilePlatform NOTIFY mobilePlatformChanged)
    // The card's rectangle in the layer.
    Q_PROPERTY(double cardX READ cardX NOTIFY cardXChanged)
    Q_PROPERTY(double cardY READ cardY NOTIFY cardYChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY cardWidthChanged)
    Q_PROPERTY(double cardHeight READ cardHeight NOTIFY cardHeightChanged)
    // The position as fractions of the free range: x 0 left .. 1 right, y 0 top .. 1 bottom.
    Q_PROPERTY(double alignmentX READ alignmentX NOTIFY alignmentXChanged)
    Q_PROPERTY(double alignmentY READ alignmentY NOTIFY alignmentYChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    explicit FloatingCallPlacement(QObject* parent = nullptr);

    double layerWidth() const { return _layer.width(); }
    double layerHeight() const { return _layer.height(); }
    double leftInset() const { return _insets.left; }
    double topInset() const { return _insets.top; }
    double rightInset() const { return _insets.right; }
    double bottomInset() const { return _insets.bottom; }
    double textScale() const { return _textScale; }
    bool mobilePlatform() const;
    theme::TargetPlatform platform() const { return _platform; }

    void setLayerWidth(double width);
    void setLayerHeight(double height);
    void setLayerSize(QSizeF size);
    void setLeftInset(double inset);
    void setTopInset(double inset);
    void setRightInset(double inset);
    void setBottomInset(double inset);
    void setInsets(FloatingCallInsets insets);
    void setTextScale(double scale);
    void setMobilePlatform(bool mobile);
    void setPlatform(theme::TargetPlatform platform);

    QRectF card() const;
    double cardX() const { return card().x(); }
    double cardY() const { return card().y(); }
    double cardWidth() const { return card().width(); }
    double cardHeight() const { return card().height(); }
    QPointF alignment() const { return _alignment; }
    double alignmentX() const { return _alignment.x(); }
    double alignmentY() const { return _alignment.y(); }
    bool dragging() const { return _grabOffset.has_value(); }

    // A drag of the card: it starts where the pointer went down inside the card, follows the
    // pointer in the layer's coordinates, and ends (released or cancelled) leaving the card where
    // it is. Moves without a started drag are ignored.
    Q_INVOKABLE void beginDrag(double xInCard, double yInCard);
    Q_INVOKABLE void dragTo(double xInLayer, double yInLayer);
    Q_INVOKABLE void endDrag();
    // Back to the top-right corner, as for a new call.
    Q_INVOKABLE void reset();

signals:
    void layerWidthChanged();
    void layerHeightChanged();
    void leftInsetChanged();
    void topInsetChanged();
    void rightInsetChanged();
    void bottomInsetChanged();
    void textScaleChanged();
    void mobilePlatformChanged();
    void cardXChanged();
    void cardYChanged();
    void cardWidthChanged();
    void cardHeightChanged();
    void alignmentXChanged();
    void alignmentYChanged();
    void draggingChanged();

private:
    FloatingCallCardSpace space() const;

    QSizeF _layer;
    FloatingCallInsets _insets;
    double _textScale = 1;
    theme::TargetPlatform _platform = theme::TargetPlatform::windows;
    QPointF _alignment{1, 0};
    std::optional<QPointF> _grabOffset;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
