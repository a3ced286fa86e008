#include "features/conversations/domain/message_reaction.h"

namespace trivalo::conversations {

using formatting::Json;

MessageReaction::MessageReaction(QString emoji, const QStringList& userIds) : _emoji(std::move(emoji)) {
    for (const QString& userId : userIds) {
        if (!userId.isEmpty() && !_userIds.contains(userId)) _userIds.append(userId);
    }
}

Json MessageReaction::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "emoji", _emoji);
    json["userIds"] = formatting::textListJson(_userIds);
    return json;
}

QList<MessageReaction> readMessageReactions(const Json& value) {
    QList<MessageReaction> reactions;
    if (!value.is_array()) return reactions;
    for (const Json& element : value) {
        if (!element.is_object()) continue;
        const Json* emoji = formatting::findField(element, "emoji");
        if (emoji == nullptr || !emoji->is_string() || emoji->get_ref<const std::string&>().empty()) continue;
        QStringList userIds;
        if (const Json* ids = formatting::findField(element, "userIds"); ids != nullptr && ids->is_array()) {
            for (const Json& id : *ids) {
                if (id.is_string()) userIds.append(formatting::toQString(id));
            }
        }
        reactions.append(MessageReaction(formatting::toQString(*emoji), userIds));
    }
    return reactions;
}

}  // namespace trivalo::conversations
