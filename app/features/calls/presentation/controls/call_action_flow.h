#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace trivalo::calls {

// Positions of a centred wrap: each line as many items as fit in `maxWidth` (at least one),
// `spacing` apart, each line centred in the widest line; lines `lineSpacing` apart. With
// `singleRow` every item stands in one row centred in max(maxWidth, row width).
struct CallActionFlowLayout {
    std::vector<QPointF> positions;
    QSizeF size{0, 0};
};
CallActionFlowLayout layoutCallActionFlow(const std::vector<QSizeF>& items, double maxWidth, double spacing,
                                          double lineSpacing, bool singleRow);

// Lays its visible children of some size out with layoutCallActionFlow: the call action dock's wrap and the
// Windows strip's row. Its implicit size is the laid-out size; `maxWidth` is the width to wrap in
// (or, for the single row, the width to centre in).
class CallActionFlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    Q_PROPERTY(bool singleRow READ singleRow WRITE setSingleRow NOTIFY singleRowChanged)
    // The children laid out (visible, of some size, not a Repeater).
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit CallActionFlow(QQuickItem* parent = nullptr);

    double maxWidth() const { return _maxWidth; }
    void setMaxWidth(double width);
    double spacing() const { return _spacing; }
    void setSpacing(double spacing);
    double lineSpacing() const { return _lineSpacing; }
    void setLineSpacing(double spacing);
    bool singleRow() const { return _singleRow; }
    void setSingleRow(bool singleRow);
    int count() const { return _count; }

signals:
    void maxWidthChanged();
    void spacingChanged();
    void lineSpacingChanged();
    void singleRowChanged();
    void countChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    void follow(QQuickItem* child);

    double _maxWidth = 0;
    double _spacing = 12;
    double _lineSpacing = 12;
    bool _singleRow = false;
    int _count = 0;
};

}  // namespace trivalo::calls
