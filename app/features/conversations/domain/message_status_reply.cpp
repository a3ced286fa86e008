#include "features/conversations/domain/message_status_reply.h"

#include "features/conversations/domain/message_text_rules.h"

namespace trivalo::conversations {

using formatting::Json;

QString toWire(StatusReplyKind kind) {
    switch (kind) {
    case StatusReplyKind::text: return QStringLiteral("text");
    case StatusReplyKind::photo: return QStringLiteral("photo");
    case StatusReplyKind::video: return QStringLiteral("video");
    case StatusReplyKind::audio: return QStringLiteral("audio");
    }
    return {};
}

std::optional<StatusReplyKind> statusReplyKindFromWire(const QString& wire) {
    for (const auto kind : {StatusReplyKind::text, StatusReplyKind::photo, StatusReplyKind::video,
                            StatusReplyKind::audio}) {
        if (toWire(kind) == wire) return kind;
    }
    return std::nullopt;
}

std::optional<MessageStatusReply> MessageStatusReply::tryParse(const Json& json) noexcept {
    try {
        if (!json.is_object()) return std::nullopt;
        const Json* statusId = formatting::findField(json, "statusId");
        const Json* authorId = formatting::findField(json, "authorId");
        const Json* kind = formatting::findField(json, "kind");
        if (statusId == nullptr || !statusId->is_string() || authorId == nullptr || !authorId->is_string()
            || kind == nullptr || !kind->is_string()) {
            return std::nullopt;
        }
        MessageStatusReply reply;
        reply.statusId = formatting::toQString(*statusId);
        reply.authorId = formatting::toQString(*authorId);
        if (!isLowerCaseUuidV4(reply.statusId) || !isObjectIdText(reply.authorId)) return std::nullopt;
        const auto parsedKind = statusReplyKindFromWire(formatting::toQString(*kind));
        if (!parsedKind) return std::nullopt;
        reply.kind = *parsedKind;
        return reply;
    } catch (...) {
        return std::nullopt;
    }
}

Json MessageStatusReply::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "statusId", statusId);
    formatting::putText(json, "authorId", authorId);
    formatting::putText(json, "kind", toWire(kind));
    return json;
}

}  // namespace trivalo::conversations
