/*
 * Arranges items in centred lines and applies the result to the children of a Qt Quick item.
 * layoutCallActionFlow is plain geometry on sizes; updatePolish collects the children that count,
 * passes their implicit sizes in, and writes back positions, sizes and the flow's own implicit
 * size. Setters, child changes and child signals just call polish(), so several changes before a
 * frame lead to one layout pass.
 */
#include "features/calls/presentation/controls/call_action_flow.h"

#include <algorithm>

namespace trivalo::calls {

// Lines are built first and placed afterwards, because centring needs the widest line. Three items
// of 88 by 40 with maxWidth 200 and both spacings 12: two take 188, a third would need 288 and
// wraps. It lands at x 50, y 52, and the size is 188 by 92.
CallActionFlowLayout layoutCallActionFlow(const std::vector<QSizeF>& items, double maxWidth, double spacing,
                                          double lineSpacing, bool singleRow) {
    CallActionFlowLayout layout;
    layout.positions.resize(items.size());
    if (items.empty()) return layout;
    struct Line {
        std::size_t first = 0;
        std::size_t end = 0;
        double width = 0;
        double height = 0;
    };
    std::vector<Line> lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QSizeF item = items[i];
        // Only an item that would join a started line is tested against maxWidth, so an item wider
        // than maxWidth still gets a line of its own.
        if (lines.empty() ||
            (!singleRow && lines.back().end > lines.back().first && lines.back().width + spacing + item.width() > maxWidth)) {
            lines.push_back({i, i, 0, 0});
        }
        Line& line = lines.back();
        line.width += (line.end > line.first ? spacing : 0) + item.width();
        line.height = std::max(line.height, item.height());
        line.end = i + 1;
    }
    double width = 0;
    for (const Line& line : lines) width = std::max(width, line.width);
    // A row narrower than maxWidth is centred in it: 188 in 300 starts at x 56. A wider row starts
    // at 0 and makes the size exceed maxWidth.
    if (singleRow) width = std::max(width, maxWidth);
    double y = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        double x = (width - line.width) / 2;
        for (std::size_t i = line.first; i < line.end; ++i) {
            layout.positions[i] = {x, y};
            x += items[i].width() + spacing;
        }
        y += line.height + (l + 1 < lines.size() ? lineSpacing : 0);
    }
    layout.size = {width, y};
    return layout;
}

CallActionFlow::CallActionFlow(QQuickItem* parent) : QQuickItem(parent) {}

void CallActionFlow::setMaxWidth(double width) {
    if (width == _maxWidth) return;
    _maxWidth = width;
    emit maxWidthChanged();
    polish();
}

void CallActionFlow::setSpacing(double spacing) {
    if (spacing == _spacing) return;
    _spacing = spacing;
    emit spacingChanged();
    polish();
}

void CallActionFlow::setLineSpacing(double spacing) {
    if (spacing == _lineSpacing) return;
    _lineSpacing = spacing;
    emit lineSpacingChanged();
    polish();
}

void CallActionFlow::setSingleRow(bool singleRow) {
    if (singleRow == _singleRow) return;
    _singleRow = singleRow;
    emit singleRowChanged();
    polish();
}

void CallActionFlow::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) follow(value.item);
    // The flow's own visibility matters because updatePolish treats hidden children differently
    // while the flow itself is hidden.
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange || change == ItemVisibleHasChanged) {
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void CallActionFlow::follow(QQuickItem* child) {
    // Implicit sizes are watched, not actual ones: updatePolish sets the actual size, and watching
    // that would make the layout trigger itself.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void CallActionFlow::updatePolish() {
    std::vector<QQuickItem*> shown;
    std::vector<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        // An action its owner hides takes no slot; while the whole flow is hidden every child
        // reads as hidden, so the layout keeps them all.
        if (!child->isVisible() && isVisible()) continue;
        // A Repeater (and any other box of no size) sits among the actions without being one.
        if (child->inherits("QQuickRepeater") || (child->implicitWidth() <= 0 && child->implicitHeight() <= 0)) {
            continue;
        }
        shown.push_back(child);
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
    }
    const CallActionFlowLayout layout = layoutCallActionFlow(sizes, _maxWidth, _spacing, _lineSpacing, _singleRow);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // shown and sizes are filled together, so index i means the same child in both and in the
        // positions.
        shown[i]->setPosition(layout.positions[i]);
        shown[i]->setSize(sizes[i]);
    }
    setImplicitSize(layout.size.width(), layout.size.height());
    const int count = int(shown.size());
    if (count != _count) {
        // Stored and announced last, so a countChanged handler sees the new count with the new
        // layout already applied.
        _count = count;
        emit countChanged();
    }
}

}  // namespace trivalo::calls
