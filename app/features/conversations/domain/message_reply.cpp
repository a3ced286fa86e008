#include "features/conversations/domain/message_reply.h"

namespace trivalo::conversations {

using formatting::Json;

namespace {

// A non-empty JSON string, or the record's one failure text.
QString nonEmptyText(const Json& json, std::string_view key, const QString& error) {
    QString text = formatting::readText(json, key, error);
    if (text.isEmpty()) throw formatting::FormatException(error);
    return text;
}

}  // namespace

MessageReply MessageReply::fromJson(const Json& json) {
    const QString error = QStringLiteral("Invalid message reply.");
    if (!json.is_object()) throw formatting::FormatException(error);
    return MessageReply{
        .messageId = nonEmptyText(json, "messageId", error),
        .senderId = nonEmptyText(json, "senderId", error),
        .senderName = nonEmptyText(json, "senderName", error),
        .previewText = nonEmptyText(json, "previewText", error),
    };
}

Json MessageReply::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "messageId", messageId);
    formatting::putText(json, "senderId", senderId);
    formatting::putText(json, "senderName", senderName);
    formatting::putText(json, "previewText", previewText);
    return json;
}

MessageForwardReference MessageForwardReference::fromJson(const Json& json) {
    const QString error = QStringLiteral("Invalid message forward reference.");
    if (!json.is_object()) throw formatting::FormatException(error);
    return MessageForwardReference{.messageId = nonEmptyText(json, "messageId", error)};
}

Json MessageForwardReference::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "messageId", messageId);
    return json;
}

}  // namespace trivalo::conversations
