#include "features/conversations/domain/message_contact_card.h"

#include "features/conversations/domain/message_text_rules.h"

namespace trivalo::conversations {

using formatting::Json;

MessageContactCard MessageContactCard::fromJson(const Json& json) {
    const auto fail = [] { throw formatting::FormatException(QStringLiteral("Invalid contact card.")); };
    if (!json.is_object() || json.size() != 2) fail();
    const Json* userId = formatting::findField(json, "userId");
    const Json* name = formatting::findField(json, "name");
    if (userId == nullptr || !userId->is_string() || name == nullptr || !name->is_string()) fail();
    MessageContactCard card{.userId = formatting::toQString(*userId), .name = formatting::toQString(*name)};
    if (!isObjectIdText(card.userId)) fail();
    if (formatting::isBlank(card.name) || card.name.size() > 80) fail();
    return card;
}

Json MessageContactCard::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "userId", userId);
    formatting::putText(json, "name", name);
    return json;
}

}  // namespace trivalo::conversations
