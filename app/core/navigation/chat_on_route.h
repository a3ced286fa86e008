#pragma once

#include "core/navigation/route.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace trivalo::navigation {

// Which conversation the chat page on a route shows, so that a notice for a conversation that is
// already open does not open it twice. Entries name routes by id and never keep a route alive;
// the root drops an entry when its route leaves the stack.
class ChatOnRoute {
public:
    void set(const Route& route, const QString& conversationId);
    // Clears the entry only while it still holds `conversationId`: a page that changed
    // conversation must not erase its successor's entry.
    void clear(const Route& route, const QString& conversationId);
    // Drops the entries of routes no longer on `stack`.
    void forgetAllBut(const std::vector<Route>& stack);
    std::optional<QString> conversationOn(const Route& route) const;

private:
    QHash<Route::Id, QString> _entries;
};

ChatOnRoute& chatOnRoute();

}  // namespace trivalo::navigation
