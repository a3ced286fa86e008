#pragma once

#include <QSet>
#include <QString>

#include <deque>

namespace trivalo::conversations {

// The delivery ids of the last realtime group events a controller saw. The same event reaches a
// controller more than once (the server repeats it, a reconnection replays it), and applying it
// again would, for instance, append a member twice.
class GroupEventWindow {
public:
    explicit GroupEventWindow(int capacity = 128) : _capacity(capacity) {}

    // Remembers the id; false when it was remembered already.
    bool firstDelivery(const QString& eventId);
    void clear();

private:
    int _capacity;
    QSet<QString> _ids;
    std::deque<QString> _order;
};

}  // namespace trivalo::conversations
