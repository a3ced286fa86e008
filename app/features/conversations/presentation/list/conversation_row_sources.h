#pragma once

#include "features/conversations/domain/remote_presence.h"
#include "features/conversations/presentation/list/conversation_rows.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace trivalo::conversations {

// What the rows read besides the list page's input. Every member may be left empty: it then
// answers nothing (no user, no presence, no draft, no call, services off, "" for a time).
struct ConversationRowSources {
    // The signed-in user of the session state, and whether that state is authenticated.
    std::function<std::optional<QString>()> currentUserId;
    std::function<bool()> authenticated;
    // The user of the avatar session scope (none without a scope), and whether avatars are cached
    // on disk.
    std::function<std::optional<QString>()> avatarScopeUserId;
    std::function<bool()> avatarDiskCacheEnabled;
    std::function<QHash<QString, RemotePresence>()> presence;
    std::function<QString(const QString& conversationId)> draft;
    std::function<bool()> apiServices;
    std::function<bool()> clearGroupAvailable;
    std::function<std::optional<ConversationRowCall>()> currentCall;
    // The time of day of an instant in the active language, in the user's time zone.
    std::function<QString(const QDateTime& instant, bool english)> messageTime;
};

}  // namespace trivalo::conversations
