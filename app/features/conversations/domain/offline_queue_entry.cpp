#include "features/conversations/domain/offline_queue_entry.h"

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_text_rules.h"

namespace trivalo::conversations {

using formatting::Json;

QString toWire(OfflineMessageStatus status) {
    switch (status) {
    case OfflineMessageStatus::pending: return QStringLiteral("pending");
    case OfflineMessageStatus::sending: return QStringLiteral("sending");
    case OfflineMessageStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<OfflineMessageStatus> offlineMessageStatusFromWire(const QString& wire) {
    for (const auto status : {OfflineMessageStatus::pending, OfflineMessageStatus::sending, OfflineMessageStatus::failed}) {
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

OfflineMessage OfflineMessage::fromJson(const Json& json) {
    formatting::requireObject(json);
    OfflineMessage entry;
    const Json* status = formatting::findField(json, "status");
    entry.status = status != nullptr && status->is_string()
        ? offlineMessageStatusFromWire(formatting::toQString(*status)).value_or(OfflineMessageStatus::pending)
        : OfflineMessageStatus::pending;
    entry.clientId = formatting::textField(json, "clientId");
    entry.conversationId = formatting::textField(json, "conversationId");
    entry.senderId = formatting::textField(json, "senderId");
    entry.content = formatting::textField(json, "content");
    const auto createdAt = formatting::Instant::parseIso8601(formatting::textField(json, "createdAt"));
    if (!createdAt) throw formatting::FormatException(formatting::invalidKeyText("createdAt"));
    entry.createdAt = createdAt->toLocal();
    entry.retryCount = readRetryCount(json);
    return entry;
}

Json OfflineMessage::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "clientId", clientId);
    formatting::putText(json, "conversationId", conversationId);
    formatting::putText(json, "senderId", senderId);
    formatting::putText(json, "content", content);
    json["createdAt"] = formatting::instantJson(createdAt);
    json["retryCount"] = retryCount;
    formatting::putText(json, "status", toWire(status));
    return json;
}

OfflineMessage OfflineMessage::copyWith(OfflineMessageStatus newStatus, std::optional<std::int64_t> newRetryCount) const {
    OfflineMessage copy = *this;
    copy.status = newStatus;
    if (newRetryCount) copy.retryCount = *newRetryCount;
    return copy;
}

ChatMessage chatMessageFromOfflineMessage(const OfflineMessage& entry) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("local:") + entry.clientId;
    fields.clientId = entry.clientId;
    fields.conversationId = entry.conversationId;
    fields.senderId = entry.senderId;
    fields.content = entry.content;
    fields.createdAt = entry.createdAt;
    fields.retryCount = entry.retryCount;
    fields.localStatus =
        entry.status == OfflineMessageStatus::failed ? LocalMessageStatus::failed : LocalMessageStatus::pending;
    return ChatMessage(std::move(fields));
}

OfflineMessage offlineMessageFromChatMessage(const ChatMessage& message) {
    return OfflineMessage{
        .clientId = message.clientId(),
        .conversationId = message.conversationId(),
        .senderId = message.senderId(),
        .content = message.content(),
        .createdAt = message.createdAt(),
        .retryCount = message.retryCount(),
        .status = message.localStatus() == LocalMessageStatus::failed ? OfflineMessageStatus::failed
                                                                      : OfflineMessageStatus::pending,
    };
}

}  // namespace trivalo::conversations
