/*
 * Remembers a limited number of event ids, using a set for the lookup and a queue for their age,
 * so the oldest id is forgotten first.
 */
#include "features/conversations/application/group_event_window.h"

namespace trivalo::conversations {

bool GroupEventWindow::firstDelivery(const QString& eventId) {
    if (_ids.contains(eventId)) return false;
    _ids.insert(eventId);
    _order.push_back(eventId);
    while (_order.size() > static_cast<std::size_t>(_capacity)) {
        _ids.remove(_order.front());
        _order.pop_front();
    }
    return true;
}

void GroupEventWindow::clear() {
    _ids.clear();
    _order.clear();
}

}  // namespace trivalo::conversations
