#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace trivalo::conversations {

// What a direct conversation's info page answers when it closes: the user removed the
// conversation from the list, or asked for the in-chat search.
enum class DirectConversationInfoResult { removed, search };

QString toWire(DirectConversationInfoResult result);
// None for anything else an info route completes with (the back action completes with nothing).
std::optional<DirectConversationInfoResult> directConversationInfoResultFrom(const QVariant& value);

// What the info page shows until it has loaded the peer's profile.
struct DirectConversationIdentityFallback {
    QString name;
    std::optional<QString> avatarUrl;
    friend bool operator==(const DirectConversationIdentityFallback&, const DirectConversationIdentityFallback&) = default;
};

struct DirectConversationInfoRouteArgs {
    QString conversationId;
    QString peerUserId;
    DirectConversationIdentityFallback fallback;
    friend bool operator==(const DirectConversationInfoRouteArgs&, const DirectConversationInfoRouteArgs&) = default;
};

// "/conversations/" + id + "/info": the route's name, which the route observers see.
QString directConversationInfoRouteName(const QString& conversationId);

}  // namespace trivalo::conversations
