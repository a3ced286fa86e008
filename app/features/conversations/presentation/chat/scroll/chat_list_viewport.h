#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace trivalo::conversations {

enum class ChatScrollCurve { easeOut, easeOutCubic };

// Where a built row sits, its top measured from the top edge of the visible area (negative when it
// starts above it).
struct ChatListItemGeometry {
    QString identity;  // the row's search identity; empty for rows that are no message (the loader)
    int index = -1;    // its index among the list's items, leading rows included
    double top = 0;
    double height = 0;
};

// What the chat's scrolling needs of the list on screen. Offsets run from 0 (the oldest row at the
// top) to maxExtent() (the newest row at the bottom). The list builds its rows lazily, so only the
// rows near the visible area can be measured; the others are known only by index.
class ChatListViewport {
public:
    virtual ~ChatListViewport();

    // A list is on screen to scroll.
    virtual bool isAttached() const = 0;
    // Its extents are known (it has been laid out at least once).
    virtual bool hasContentExtents() const = 0;
    virtual double offset() const = 0;
    virtual double maxExtent() const = 0;
    virtual double viewportHeight() const = 0;
    // The user is dragging or flinging the list.
    virtual bool isUserScrolling() const = 0;

    // Stops a running animation and moves at once.
    virtual void jumpTo(double offset) = 0;
    // Stops a running animation and moves at once so that the row at `index` has its top `top`
    // below the top edge, as far as the list can scroll; it is built afterwards.
    virtual void jumpToItem(int index, double top) = 0;
    // Moves over `duration`; `done` runs once, when the move ends, is replaced by another move, is
    // interrupted by the user or the list goes away (`finished` is then false).
    virtual void animateTo(double offset, std::chrono::milliseconds duration, ChatScrollCurve curve,
                           std::function<void(bool finished)> done) = 0;

    // The row of this search identity when it is built, else none.
    virtual std::optional<ChatListItemGeometry> builtItem(const QString& identity) const = 0;
    // Every built row, in list order.
    virtual std::vector<ChatListItemGeometry> builtItems() const = 0;
    // The index of the row of this search identity among the list's items, -1 when there is none.
    virtual int indexOf(const QString& identity) const = 0;
    virtual int count() const = 0;
};

}  // namespace trivalo::conversations
