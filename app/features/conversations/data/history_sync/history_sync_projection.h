#pragma once

#include "features/conversations/data/history_sync/history_sync_visibility.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace trivalo::conversations {

enum class HistorySyncProjectionStatus { available, unavailable };

// "available" or "unavailable".
QString toWire(HistorySyncProjectionStatus status);

// One validated page of a conversation projection: the conversation's summary, the user's
// visibility of it and a page of its messages.
struct HistorySyncProjection {
    std::int64_t schemaVersion = 3;
    QString userId;
    QString conversationId;
    QString epoch;
    std::int64_t revision = 1;
    // The feed revision the server had applied when it built the page; a page is proof of a change
    // only when this reaches the change's revision.
    std::int64_t observedChangeRevision = 0;
    HistorySyncProjectionStatus status = HistorySyncProjectionStatus::unavailable;
    // The following three are set exactly when the conversation is available.
    std::optional<Conversation> conversation;  // with its last message
    std::optional<std::int64_t> unreadCount;
    std::optional<HistorySyncVisibility> visibility;
    QList<ChatMessage> messages;  // ascending (createdAt, id); may hold the latest message beyond the page
    std::optional<QString> cursor;  // the cursor the request carried
    std::optional<QString> nextCursor;
    bool hasMore = false;
    // The whole body as received; the store hashes and keeps it.
    std::shared_ptr<const nlohmann::ordered_json> payload;

    bool isAvailable() const noexcept { return status == HistorySyncProjectionStatus::available; }

    // Validates the whole body against the request it answers and throws
    // HistorySyncProtocolException with the broken rule's code. `limit` is the requested page size.
    static HistorySyncProjection parse(const nlohmann::ordered_json& body,
                                       const QString& conversationId,
                                       const std::optional<QString>& requestEpoch,
                                       const QString& userId,
                                       const std::optional<QString>& requestCursor,
                                       int limit);
};

}  // namespace trivalo::conversations
