/*
 * Builds the rows of the conversation list from JSON or from a Conversation, and turns them back
 * into either. Reading, converting and copying all fill a plain Fields value and hand it to the
 * one constructor, which puts the mute expiry in UTC, checks a direct row's list state and then
 * freezes the fields behind a shared pointer. Since nothing writes to them afterwards, a change
 * means copying the fields, editing the copy and constructing again, which also repeats the check.
 */
#include "features/conversations/domain/conversation_summary.h"

#include "features/conversations/domain/chat_message.h"

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Instant;
using formatting::Json;

ConversationSummary::ConversationSummary(Fields fields) {
    if (fields.muteExpiresAt) fields.muteExpiresAt = fields.muteExpiresAt->toUtc();
    // The temporary is thrown away; only the exception its constructor may raise matters. Group
    // rows skip this, so a group marked both archived and pinned is accepted.
    if (fields.type == ConversationType::direct) {
        // Raises the preferences' own argument error for an inconsistent state.
        DirectConversationPreferences(fields.isArchived, fields.isPinned, fields.isMuted, fields.muteExpiresAt);
    }
    // Reached only once the checks have passed, so a refused state never becomes a summary.
    _f = std::make_shared<const Fields>(std::move(fields));
}

// Raises an error at the first field that fails, so the order of the reads decides which message a
// caller sees when several are wrong: a bad "updatedAt" is reported before a bad member list.
ConversationSummary ConversationSummary::fromJson(const Json& json) {
    formatting::requireObject(json);
    const QString invalidSummary = QStringLiteral("Invalid conversation summary.");
    Fields f;
    f.id = formatting::readRequiredText(json, "id", invalidSummary);
    f.title = formatting::readRequiredText(json, "title", invalidSummary);
    const QString updatedAt = formatting::readText(json, "updatedAt", invalidSummary);
    const auto lastMessageAt = Instant::parseIso8601(updatedAt);
    if (!lastMessageAt) throw FormatException(QStringLiteral("Invalid conversation timestamp."));
    f.lastMessageAt = lastMessageAt->toUtc();
    f.type = readConversationType(json);
    f.members = readConversationMembers(json);
    // Only the shape is checked at this point. The message itself is read after the preferences,
    // so errors inside it surface later than errors in those.
    formatting::checkNullableObject(json, "lastMessage", QStringLiteral("Invalid last message."));
    if (!formatting::isAbsent(json, "unreadCount")) {
        f.unreadCount = formatting::readInteger(json, "unreadCount", QStringLiteral("Invalid unread count."), 0);
    }
    f.memberCount = formatting::readNullableNonNegativeInteger(json, "memberCount",
                                                              QStringLiteral("Invalid member count."));
    f.createdAt = formatting::readNullableInstant(json, "createdAt",
                                                  QStringLiteral("Invalid group creation timestamp."));
    // The preferences reader insists on an object of exactly four keys, so they are copied out of
    // the larger conversation object first. A group's values for these keys are not looked at: its
    // row keeps false for all three flags and no expiry.
    if (f.type == ConversationType::direct) {
        Json preferences = Json::object();
        for (const char* key : {"isArchived", "isPinned", "isMuted", "muteExpiresAt"}) {
            const Json* value = formatting::findField(json, key);
            // A null pointer means the key is missing. A key holding a JSON null passes on to the
            // reader, which takes it as "no expiry" for "muteExpiresAt".
            if (value == nullptr) throw FormatException(QStringLiteral("Invalid direct conversation preferences."));
            preferences[key] = *value;
        }
        // An inconsistent state in the JSON, such as archived and pinned together, fails here as a
        // FormatException, before the constructor could raise its ArgumentError.
        const auto read = DirectConversationPreferences::fromJson(preferences);
        f.isArchived = read.isArchived();
        f.isPinned = read.isPinned();
        f.isMuted = read.isMuted();
        f.muteExpiresAt = read.muteExpiresAt();
    }
    if (!formatting::isAbsent(json, "lastMessage")) {
        f.lastMessage = std::make_shared<const ChatMessage>(ChatMessage::fromJson(*formatting::findField(json, "lastMessage")));
    }
    f.isSelf = formatting::readTrueOnly(json, "isSelf");
    f.description = formatting::readNullableText(json, "description");
    f.avatarUrl = formatting::readNullableText(json, "avatarUrl");
    f.createdByUserId = formatting::readNullableNonBlankText(json, "createdByUserId");
    if (!formatting::isAbsent(json, "currentUserRole")) {
        f.currentUserRole = readGroupRole(*formatting::findField(json, "currentUserRole"));
    }
    f.isFavorite = formatting::readOptionalBool(json, "isFavorite", false);
    // Not part of the JSON in either direction: a row set to false comes back as true after toJson
    // and fromJson.
    f.inboxEligible = true;
    return ConversationSummary(std::move(f));
}

// The list state keeps its defaults: nothing unread, not pinned, muted, archived or favourite, and
// eligible for the inbox. Going through toConversation and back therefore loses that state.
ConversationSummary ConversationSummary::fromConversation(const Conversation& conversation) {
    Fields f;
    f.id = conversation.id;
    f.title = conversation.title;
    f.members = conversation.members;
    f.lastMessage = conversation.lastMessage;
    f.lastMessageAt = conversation.updatedAt;
    f.type = conversation.type;
    f.isSelf = conversation.isSelf;
    f.description = conversation.description;
    f.avatarUrl = conversation.avatarUrl;
    f.createdByUserId = conversation.createdByUserId;
    f.memberCount = conversation.memberCount;
    f.currentUserRole = conversation.currentUserRole;
    f.createdAt = conversation.createdAt;
    return ConversationSummary(std::move(f));
}

// The message object is shared, not cloned, which matters because two conversations compare equal
// only when they hold the same last message object.
Conversation ConversationSummary::toConversation() const {
    Conversation conversation;
    conversation.id = _f->id;
    conversation.title = _f->title;
    conversation.members = _f->members;
    conversation.lastMessage = _f->lastMessage;
    conversation.updatedAt = _f->lastMessageAt;
    conversation.type = _f->type;
    conversation.isSelf = _f->isSelf;
    conversation.description = _f->description;
    conversation.avatarUrl = _f->avatarUrl;
    conversation.createdByUserId = _f->createdByUserId;
    conversation.memberCount = _f->memberCount;
    conversation.currentUserRole = _f->currentUserRole;
    conversation.createdAt = _f->createdAt;
    return conversation;
}

Json ConversationSummary::toJson() const {
    Json json = toConversation().toJson();
    json["unreadCount"] = _f->unreadCount;
    // Present for direct rows only. All four keys are written, with a null for no expiry, because
    // fromJson refuses a direct conversation that lacks any of them.
    if (const auto preferences = directPreferences()) {
        const Json written = preferences->toJson();
        for (auto it = written.begin(); it != written.end(); ++it) json[it.key()] = it.value();
    }
    json["isFavorite"] = _f->isFavorite;
    return json;
}

ConversationSummary ConversationSummary::copyWith(const Changes& changes) const {
    // Edits a copy, so summaries that share the current fields are unaffected.
    Fields f = *_f;
    if (changes.lastMessage) f.lastMessage = changes.lastMessage;
    // A null message in the changes means "leave as is", hence the separate flag for removing it.
    // The flag is applied second and wins when both are given.
    if (changes.clearLastMessage) f.lastMessage.reset();
    if (changes.lastMessageAt) f.lastMessageAt = changes.lastMessageAt->toUtc();
    if (changes.unreadCount) f.unreadCount = *changes.unreadCount;
    if (changes.isPinned) f.isPinned = *changes.isPinned;
    if (changes.isMuted) f.isMuted = *changes.isMuted;
    if (changes.isArchived) f.isArchived = *changes.isArchived;
    if (changes.isFavorite) f.isFavorite = *changes.isFavorite;
    if (changes.inboxEligible) f.inboxEligible = *changes.inboxEligible;
    if (changes.muteExpiresAt) f.muteExpiresAt = changes.muteExpiresAt;
    // Unmuting a direct row with a timed mute needs this flag as well as isMuted = false. With
    // isMuted alone the old expiry stays and the constructor throws. In the same way, archiving a
    // pinned row must also set isPinned to false.
    if (changes.clearMuteExpiresAt) f.muteExpiresAt.reset();
    return ConversationSummary(std::move(f));
}

std::optional<DirectConversationPreferences> ConversationSummary::directPreferences() const {
    if (_f->type != ConversationType::direct) return std::nullopt;
    // The constructor already accepted these same values for a direct row, so building the
    // preferences again cannot break their rules.
    return DirectConversationPreferences(_f->isArchived, _f->isPinned, _f->isMuted, _f->muteExpiresAt);
}

}  // namespace trivalo::conversations
