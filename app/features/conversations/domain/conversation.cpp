/*
 * Reads and writes conversations and their contacts as JSON, and works out what depends on who is
 * looking at them: the receipt of an outgoing message and the header of a conversation with
 * oneself. Reading is strict about structure, so a bad member, type, role or last message refuses
 * the whole conversation instead of being dropped. Both viewer-dependent answers start from
 * isSelfFor, so a change to that rule changes receipts and headers together. The last message is
 * held through a shared pointer to a const object, and copies of a conversation share it.
 */
#include "features/conversations/domain/conversation.h"

#include "features/conversations/domain/chat_message.h"

#include <QHash>

#include <algorithm>

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Json;

namespace {

// Starts from an explicit array so that no contacts are written as [], where a default Json would
// be null.
Json contactsJson(const QList<Contact>& contacts) {
    Json list = Json::array();
    for (const auto& contact : contacts) list.push_back(contact.toJson());
    return list;
}

// An absent message gives a null pointer. Exceptions of ChatMessage::fromJson pass through and end
// the reading of the conversation.
std::shared_ptr<const ChatMessage> readLastMessage(const Json& json) {
    if (formatting::isAbsent(json, "lastMessage")) return nullptr;
    return std::make_shared<const ChatMessage>(ChatMessage::fromJson(*formatting::findField(json, "lastMessage")));
}

}  // namespace

// Every value other than group is written as "direct", so a further type would need its own branch
// here and in readConversationType.
QString toWire(ConversationType type) {
    return type == ConversationType::group ? QStringLiteral("group") : QStringLiteral("direct");
}

QString toWire(GroupConversationRole role) {
    switch (role) {
    case GroupConversationRole::owner: return QStringLiteral("owner");
    case GroupConversationRole::admin: return QStringLiteral("admin");
    case GroupConversationRole::member: return QStringLiteral("member");
    }
    return {};
}

// Compares with toWire, so the spelling lives in one place, but a new role must be added to this
// list to be readable. Case matters: "Admin" gives none.
std::optional<GroupConversationRole> groupRoleFromWire(const QString& wire) {
    for (const auto role : {GroupConversationRole::owner, GroupConversationRole::admin, GroupConversationRole::member}) {
        if (toWire(role) == wire) return role;
    }
    return std::nullopt;
}

// A value that is not a string ends in the same error as an unknown name.
GroupConversationRole readGroupRole(const Json& value) {
    const auto role = value.is_string() ? groupRoleFromWire(formatting::toQString(value)) : std::nullopt;
    if (!role) throw FormatException(QStringLiteral("Invalid group role."));
    return *role;
}

Contact Contact::fromJson(const Json& json) {
    formatting::requireObject(json);
    Contact contact;
    contact.id = formatting::readRequiredText(json, "id");
    contact.name = formatting::readRequiredText(json, "name");
    contact.email = formatting::readNullableText(json, "email");
    contact.userNumber = formatting::readNullableNonNegativeInteger(json, "userNumber");
    contact.avatarUrl = formatting::readNullableText(json, "avatarUrl");
    return contact;
}

Json Contact::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "id", id);
    formatting::putText(json, "name", name);
    formatting::putOptionalText(json, "email", email);
    formatting::putOptionalInteger(json, "userNumber", userNumber);
    formatting::putOptionalText(json, "avatarUrl", avatarUrl);
    return json;
}

// has_value() is hashed next to each text so that none and an empty text differ. The number needs
// no such flag: -1 stands for none, and numbers are read as non-negative. Equal contacts must hash
// equally, so a field may be hashed here only if it also takes part in equality.
std::size_t qHash(const Contact& contact, std::size_t seed) noexcept {
    return qHashMulti(seed, contact.id, contact.name, contact.email.value_or(QString()), contact.email.has_value(),
                      contact.userNumber.value_or(-1), contact.avatarUrl.value_or(QString()),
                      contact.avatarUrl.has_value());
}

// Order and duplicates are kept, and an empty array gives an empty list. One bad member refuses
// them all.
QList<Contact> readConversationMembers(const Json& json) {
    const Json& members = formatting::readArray(json, "members", QStringLiteral("Invalid conversation members."));
    QList<Contact> contacts;
    contacts.reserve(qsizetype(members.size()));
    for (const Json& member : members) {
        if (!member.is_object()) throw FormatException(QStringLiteral("Invalid conversation member."));
        contacts.append(Contact::fromJson(member));
    }
    return contacts;
}

// A missing or null type means direct, but an unknown or differently cased text, or another JSON
// type, is an error rather than a default.
ConversationType readConversationType(const Json& json) {
    const Json* type = formatting::findField(json, "type");
    if (type == nullptr || type->is_null()) return ConversationType::direct;
    if (type->is_string()) {
        const auto& text = type->get_ref<const std::string&>();
        if (text == "direct") return ConversationType::direct;
        if (text == "group") return ConversationType::group;
    }
    throw FormatException(QStringLiteral("Invalid conversation type."));
}

Conversation Conversation::fromJson(const Json& json) {
    formatting::requireObject(json);
    Conversation conversation;
    conversation.id = formatting::readRequiredText(json, "id");
    conversation.title = formatting::readRequiredText(json, "title");
    conversation.type = readConversationType(json);
    conversation.updatedAt = formatting::readRequiredInstant(json, "updatedAt");
    conversation.members = readConversationMembers(json);
    // Runs before readLastMessage so that a value of the wrong type is reported as an invalid last
    // message, not by the message reader's own error.
    formatting::checkNullableObject(json, "lastMessage", QStringLiteral("Invalid last message."));
    conversation.description = formatting::readNullableText(json, "description");
    conversation.avatarUrl = formatting::readNullableText(json, "avatarUrl");
    conversation.createdByUserId = formatting::readNullableNonBlankText(json, "createdByUserId");
    conversation.memberCount = formatting::readNullableNonNegativeInteger(json, "memberCount");
    conversation.createdAt = formatting::readNullableInstant(json, "createdAt");
    conversation.lastMessage = readLastMessage(json);
    if (!formatting::isAbsent(json, "currentUserRole")) {
        conversation.currentUserRole = readGroupRole(*formatting::findField(json, "currentUserRole"));
    }
    conversation.isSelf = formatting::readTrueOnly(json, "isSelf");
    return conversation;
}

// An unset last message or role is left out. The type is written even for direct conversations,
// although the reader would assume it.
Json Conversation::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "id", id);
    formatting::putText(json, "title", title);
    json["members"] = contactsJson(members);
    if (lastMessage) json["lastMessage"] = lastMessage->toJson();
    json["updatedAt"] = formatting::instantJson(updatedAt);
    formatting::putText(json, "type", toWire(type));
    json["isSelf"] = isSelf;
    formatting::putOptionalText(json, "description", description);
    formatting::putOptionalText(json, "avatarUrl", avatarUrl);
    formatting::putOptionalText(json, "createdByUserId", createdByUserId);
    formatting::putOptionalInteger(json, "memberCount", memberCount);
    if (currentUserRole) formatting::putText(json, "currentUserRole", toWire(*currentUserRole));
    formatting::putOptionalInstant(json, "createdAt", createdAt);
    return json;
}

// A null lastMessage in the changes means keep, so removal needs its own flag; that flag is
// applied second and wins when both are given. A new update time is converted to UTC. Fields not
// named here carry over.
Conversation Conversation::copyWith(const Changes& changes) const {
    Conversation copy = *this;
    if (changes.title) copy.title = *changes.title;
    if (changes.members) copy.members = *changes.members;
    if (changes.lastMessage) copy.lastMessage = changes.lastMessage;
    if (changes.clearLastMessage) copy.lastMessage.reset();
    if (changes.updatedAt) copy.updatedAt = changes.updatedAt->toUtc();
    if (changes.clearAvatarUrl) copy.avatarUrl.reset();
    return copy;
}

// The flag alone is not enough: the one member must be this very user. The size is tested before
// front(), which needs a non-empty list.
bool Conversation::isSelfFor(const std::optional<QString>& userId) const {
    return isSelf && type != ConversationType::group && userId && members.size() == 1
        && members.front().id == *userId;
}

// Gives none for a message of someone else and also when nobody relevant has received it. Reading
// is tested first, as it outranks delivery. One matching id is enough, in a group too.
std::optional<LocalMessageStatus> Conversation::outgoingReceipt(const ChatMessage& message,
                                                                const std::optional<QString>& currentUserId) const {
    if (!currentUserId || message.senderId() != *currentUserId) return std::nullopt;
    const bool personal = isSelfFor(currentUserId);
    // Normally one's own id is ignored; with oneself it is the only one that counts. For user
    // "u1", readBy ["u1"] and deliveredTo ["u1", "u2"] give delivered, while the same readBy in a
    // personal conversation gives read.
    auto counts = [&](const QString& id) { return personal ? id == *currentUserId : id != *currentUserId; };
    if (std::any_of(message.readBy().begin(), message.readBy().end(), counts)) return LocalMessageStatus::read;
    if (std::any_of(message.deliveredTo().begin(), message.deliveredTo().end(), counts)) {
        return LocalMessageStatus::delivered;
    }
    return std::nullopt;
}

// Tries the username, then the display name, then the name of the single member, and moves on when
// one is missing or blank.
std::optional<QString> Conversation::personalHeaderFor(const std::optional<QString>& currentUserId,
                                                       const std::optional<QString>& displayName,
                                                       const std::optional<QString>& username) const {
    if (!isSelfFor(currentUserId)) return std::nullopt;
    if (username) {
        // All leading '@' are removed and one is put back, so " @@ana " becomes "@ana"; a lone "@"
        // leaves nothing and falls through to the display name.
        QString handle = formatting::trimText(*username);
        qsizetype at = 0;
        while (at < handle.size() && handle.at(at) == QLatin1Char('@')) ++at;
        handle = handle.mid(at);
        if (!handle.isEmpty()) return QStringLiteral("@") + handle;
    }
    if (displayName) {
        const QString name = formatting::trimText(*displayName);
        if (!name.isEmpty()) return name;
    }
    // A first member exists here because isSelfFor has required exactly one.
    const QString memberName = formatting::trimText(members.front().name);
    return memberName.isEmpty() ? QStringLiteral("Você") : memberName;
}

// A single character is enough only if it is a digit from 1 to 9: "7" and "ab" may be searched,
// "0", "a" and " a " may not.
bool canSearchContacts(const QString& query) {
    const QString trimmed = formatting::trimText(query);
    if (trimmed.size() >= 2) return true;
    return trimmed.size() == 1 && trimmed.front() >= QLatin1Char('1') && trimmed.front() <= QLatin1Char('9');
}

}  // namespace trivalo::conversations
