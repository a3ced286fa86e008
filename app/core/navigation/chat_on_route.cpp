/*
 * Maps route ids to conversation ids, in one instance that chatOnRoute() makes on its first call
 * and hands to every caller.
 */
#include "core/navigation/chat_on_route.h"

#include <algorithm>

namespace trivalo::navigation {

void ChatOnRoute::set(const Route& route, const QString& conversationId) {
    // Inserting under an id already there replaces its value, so a route has at most one
    // conversation and the last one set wins.
    _entries.insert(route.id(), conversationId);
}

void ChatOnRoute::clear(const Route& route, const QString& conversationId) {
    const auto found = _entries.constFind(route.id());
    if (found != _entries.constEnd() && *found == conversationId) _entries.remove(route.id());
}

void ChatOnRoute::forgetAllBut(const std::vector<Route>& stack) {
    for (auto it = _entries.begin(); it != _entries.end();) {
        const bool onStack = std::any_of(stack.begin(), stack.end(),
                                         [id = it.key()](const Route& route) { return route.id() == id; });
        // erase() returns the entry after the removed one; stepping on from an erased iterator
        // would be invalid.
        it = onStack ? std::next(it) : _entries.erase(it);
    }
}

std::optional<QString> ChatOnRoute::conversationOn(const Route& route) const {
    const auto found = _entries.constFind(route.id());
    if (found == _entries.constEnd()) return std::nullopt;
    return *found;
}

ChatOnRoute& chatOnRoute() {
    static ChatOnRoute entries;
    return entries;
}

}  // namespace trivalo::navigation
