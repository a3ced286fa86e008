/*
 * Reads, writes and copies a single chat message, and derives the short texts and map point shown
 * for it. fromJson checks the required fields, then the special forms (private tombstone, contact
 * card, live location), then the remaining parts, and passes the collected Fields to the
 * constructor. The constructor is also the last step of copyWith, so it is the place where
 * combinations that may not exist are removed. Failures come in two kinds: some parts refuse the
 * whole message with an exception, while others are dropped and the message is kept. The order of
 * the special checks matters, because later ones rely on what earlier ones have refused.
 */
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/message_text_rules.h"

namespace trivalo::conversations {

using formatting::FormatException;
using formatting::Instant;
using formatting::Json;

namespace {

// Does not return, so callers can dereference the checked value right after the check.
[[noreturn]] void fail(const char* text) { throw FormatException(QString::fromUtf8(text)); }

// Treats a missing key and an explicit null alike. Code that has to refuse null, such as the check
// of stoppedAt, uses findField instead.
const Json* present(const Json& object, std::string_view key) {
    const Json* value = formatting::findField(object, key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

// Only zero length is refused; a text of spaces passes. The type test must come first, since
// get_ref throws for another type.
bool isNonEmptyText(const Json* value) {
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

std::optional<Instant> parseInstant(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return Instant::parseIso8601(formatting::toQString(value));
}

// A missing key gives false, not true: the list has to be there and be empty.
bool isEmptyList(const Json& object, std::string_view key) {
    const Json* value = formatting::findField(object, key);
    return value != nullptr && value->is_array() && value->empty();
}

bool allAbsent(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (present(object, key) != nullptr) return false;
    }
    return true;
}

// Requires the hiddenForMeAt key to exist, as the result of findField is dereferenced unchecked;
// fromJson tests for it first. The four lists must be present as empty arrays, while the objects
// may be missing or null. deletedAt and editedAt are not looked at, so a hidden message may carry
// them too.
void checkPrivateTombstone(const Json& json, const QString& content) {
    const Json& hidden = *formatting::findField(json, "hiddenForMeAt");
    const bool valid = parseInstant(hidden).has_value() && content.isEmpty() && isEmptyList(json, "deliveredTo")
        && isEmptyList(json, "readBy") && isEmptyList(json, "reactions") && isEmptyList(json, "attachments")
        && allAbsent(json, {"replyTo", "statusReply", "poll", "liveLocation", "contactCard", "forwardedFrom"});
    if (!valid) fail("Invalid private message tombstone.");
}

// A card message must have exactly the card's own preview as content and nothing else attached to
// it. Attachments may be missing, null or an empty array; another type is refused. hiddenForMeAt
// needs no mention in the list, because checkPrivateTombstone has run by then and refuses a hidden
// message with a card.
std::optional<MessageContactCard> readContactCard(const Json& json, const QString& content) {
    const Json* value = present(json, "contactCard");
    if (value == nullptr) return std::nullopt;
    MessageContactCard card = MessageContactCard::fromJson(*value);
    const Json* attachments = present(json, "attachments");
    const bool valid = content == card.preview()
        && allAbsent(json, {"deletedAt", "editedAt", "replyTo", "statusReply", "forwardedFrom", "poll", "liveLocation"})
        && (attachments == nullptr || (attachments->is_array() && attachments->empty()));
    if (!valid) fail("Invalid contact card message.");
    return card;
}

struct LiveLocation {
    Instant expiresAt;
    std::optional<Instant> stoppedAt;
};

// Returns none when the key is missing or null; a value that is there must be fully valid or the
// message is refused. contactCard is not in the list of excluded keys because readContactCard runs
// earlier and has refused the pair. deletedAt is not tested either: the constructor drops the
// location of a deleted message.
std::optional<LiveLocation> readLiveLocation(const Json& json, const QString& content) {
    const Json* value = present(json, "liveLocation");
    if (value == nullptr) return std::nullopt;
    const auto invalid = [] { fail("Invalid live location reference."); };
    if (!value->is_object()) invalid();
    // The object is closed: a key other than these two refuses the message, so a field added in
    // toJson must be added here as well.
    for (const auto& [key, unused] : value->items()) {
        if (key != "expiresAt" && key != "stoppedAt") invalid();
    }
    LiveLocation live;
    // A missing stoppedAt means the sharing was not stopped, but null or unreadable text is an
    // error.
    if (const Json* stopped = formatting::findField(*value, "stoppedAt")) {
        live.stoppedAt = parseInstant(*stopped);
        if (!live.stoppedAt) invalid();
    }
    const Json* expires = formatting::findField(*value, "expiresAt");
    const auto expiresAt = expires == nullptr ? std::nullopt : parseInstant(*expires);
    if (!expiresAt) invalid();
    live.expiresAt = *expiresAt;
    const Json* attachments = formatting::findField(json, "attachments");
    if (content != message_texts::liveLocation || !allAbsent(json, {"poll", "statusReply", "forwardedFrom", "replyTo"})
        || (attachments != nullptr && attachments->is_array() && !attachments->empty())) {
        invalid();
    }
    // Both times are normalised to UTC, unlike createdAt, editedAt and deletedAt, which keep the
    // form they were read in.
    live.expiresAt = live.expiresAt.toUtc();
    if (live.stoppedAt) live.stoppedAt = live.stoppedAt->toUtc();
    return live;
}

// Lenient on purpose of keeping the message: a value that is not an array gives an empty list, and
// elements that are not strings are skipped, so ["a", 5, "b"] reads as "a", "b". Order and
// duplicates are kept.
QStringList readTextList(const Json& json, std::string_view key) {
    QStringList texts;
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || !value->is_array()) return texts;
    for (const Json& element : *value) {
        if (element.is_string()) texts.append(formatting::toQString(element));
    }
    return texts;
}

// An empty instant writes no key at all rather than null, which matters for hiddenForMeAt:
// fromJson reacts to the key itself.
void putInstantAsHeld(Json& json, const char* key, const std::optional<Instant>& instant) {
    if (instant) json[key] = formatting::toUtf8(instant->toIso8601());
}

// The white space and line terminators of JavaScript. QChar::isSpace is no substitute: it accepts
// U+0085 and does not accept U+FEFF, so previews would come out differently.
bool isJsWhiteSpace(char16_t c) {
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x00A0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

// The only place that spells the names; localMessageStatusFromWire compares against it. The final
// return is reached only by a value outside the enum.
QString toWire(LocalMessageStatus status) {
    switch (status) {
    case LocalMessageStatus::pending: return QStringLiteral("pending");
    case LocalMessageStatus::sent: return QStringLiteral("sent");
    case LocalMessageStatus::delivered: return QStringLiteral("delivered");
    case LocalMessageStatus::read: return QStringLiteral("read");
    case LocalMessageStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

// A new status must be added to this list too, otherwise it is written but not recognised, and
// fromJson turns it into sent. The comparison is case-sensitive.
std::optional<LocalMessageStatus> localMessageStatusFromWire(const QString& wire) {
    for (const auto status : {LocalMessageStatus::pending, LocalMessageStatus::sent, LocalMessageStatus::delivered,
                              LocalMessageStatus::read, LocalMessageStatus::failed}) {
        if (toWire(status) == wire) return status;
    }
    return std::nullopt;
}

// Content, attachments, reactions, reply and forward reference of a tombstone stay as given.
ChatMessage::ChatMessage(Fields fields) : _f(std::move(fields)) {
    if (isTombstone()) {
        _f.statusReply.reset();
        _f.poll.reset();
        _f.contactCard.reset();
        _f.liveLocationExpiresAt.reset();
    }
    // Has to follow the block above: once a tombstone has lost its expiry, its stop time goes here
    // too. A stop time without an expiry is not kept for a live message either.
    if (!_f.liveLocationExpiresAt) _f.liveLocationStoppedAt.reset();
}

ChatMessage ChatMessage::fromJson(const Json& json) {
    formatting::requireObject(json);
    const Json* id = formatting::findField(json, "id");
    const Json* clientId = formatting::findField(json, "clientId");
    const Json* conversationId = formatting::findField(json, "conversationId");
    const Json* senderId = formatting::findField(json, "senderId");
    const Json* content = formatting::findField(json, "content");
    const Json* createdAtText = formatting::findField(json, "createdAt");
    // Content may be empty, the four ids may not. A createdAt of the wrong type fails here; a
    // string that is no valid time gets its own error below.
    if (!isNonEmptyText(id) || !isNonEmptyText(clientId) || !isNonEmptyText(conversationId)
        || !isNonEmptyText(senderId) || content == nullptr || !content->is_string() || createdAtText == nullptr
        || !createdAtText->is_string()) {
        fail("Invalid message.");
    }

    Fields f;
    f.id = formatting::toQString(*id);
    f.clientId = formatting::toQString(*clientId);
    f.conversationId = formatting::toQString(*conversationId);
    f.senderId = formatting::toQString(*senderId);
    f.content = formatting::toQString(*content);
    const auto createdAt = parseInstant(*createdAtText);
    if (!createdAt) fail("Invalid message timestamp.");
    f.createdAt = *createdAt;

    // The check throws unless the time parses, so the field set after it always holds a value and
    // the message is a tombstone.
    if (formatting::hasKey(json, "hiddenForMeAt")) {
        checkPrivateTombstone(json, f.content);
        f.hiddenForMeAt = parseInstant(*formatting::findField(json, "hiddenForMeAt"));
    }
    // The card is read before the live location, whose reader counts on a message with both having
    // been refused.
    f.contactCard = readContactCard(json, f.content);
    if (const auto live = readLiveLocation(json, f.content)) {
        f.liveLocationExpiresAt = live->expiresAt;
        f.liveLocationStoppedAt = live->stoppedAt;
    }

    f.deliveredTo = readTextList(json, "deliveredTo");
    f.readBy = readTextList(json, "readBy");
    if (const Json* reactions = formatting::findField(json, "reactions")) f.reactions = readMessageReactions(*reactions);
    if (const Json* attachments = formatting::findField(json, "attachments")) {
        f.attachments = readMessageAttachments(*attachments);
    }
    if (const Json* reply = formatting::findField(json, "replyTo"); reply != nullptr && reply->is_object()) {
        try {
            f.replyTo = MessageReply::fromJson(*reply);
        } catch (const std::exception&) {
            // A quote that cannot be shown is dropped; the message itself still stands.
        }
    }
    if (const Json* statusReply = formatting::findField(json, "statusReply")) {
        f.statusReply = MessageStatusReply::tryParse(*statusReply);
    }
    // Nothing is caught here, so a poll that fails to parse refuses the whole message, unlike a
    // quote or a forward reference. A null poll counts as none.
    if (const Json* poll = present(json, "poll")) f.poll = MessagePoll::fromJson(*poll);
    // A reference refused with FormatException is left out and reading goes on.
    if (const Json* forwarded = formatting::findField(json, "forwardedFrom");
        forwarded != nullptr && forwarded->is_object()) {
        try {
            f.forwardedFrom = MessageForwardReference::fromJson(*forwarded);
        } catch (const FormatException&) {
        }
    }
    // Unreadable text leaves these two times empty instead of failing, in contrast to
    // hiddenForMeAt.
    if (const Json* edited = formatting::findField(json, "editedAt")) f.editedAt = parseInstant(*edited);
    if (const Json* deleted = formatting::findField(json, "deletedAt")) f.deletedAt = parseInstant(*deleted);
    f.retryCount = readRetryCount(json);
    // A missing, non-text or unknown status reads as sent.
    const Json* status = formatting::findField(json, "localStatus");
    f.localStatus = status != nullptr && status->is_string()
        ? localMessageStatusFromWire(formatting::toQString(*status)).value_or(LocalMessageStatus::sent)
        : LocalMessageStatus::sent;
    return ChatMessage(std::move(f));
}

// The lists are written even when empty, while unset optional parts are left out. Skipping an
// empty list would make a hidden message unreadable, since checkPrivateTombstone wants all four
// arrays present.
Json ChatMessage::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "id", _f.id);
    formatting::putText(json, "clientId", _f.clientId);
    formatting::putText(json, "conversationId", _f.conversationId);
    formatting::putText(json, "senderId", _f.senderId);
    formatting::putText(json, "content", _f.content);
    json["createdAt"] = formatting::toUtf8(_f.createdAt.toIso8601());
    json["deliveredTo"] = formatting::textListJson(_f.deliveredTo);
    json["readBy"] = formatting::textListJson(_f.readBy);
    Json reactions = Json::array();
    for (const MessageReaction& reaction : _f.reactions) reactions.push_back(reaction.toJson());
    json["reactions"] = std::move(reactions);
    json["attachments"] = attachmentListJson(_f.attachments);
    if (_f.replyTo) json["replyTo"] = _f.replyTo->toJson();
    if (_f.statusReply) json["statusReply"] = _f.statusReply->toJson();
    if (_f.poll) json["poll"] = _f.poll->toJson();
    if (_f.contactCard) json["contactCard"] = _f.contactCard->toJson();
    // The stop time can be nested under the expiry without loss, as the constructor keeps none
    // without the other.
    if (_f.liveLocationExpiresAt) {
        Json live = Json::object();
        live["expiresAt"] = formatting::instantJson(*_f.liveLocationExpiresAt);
        if (_f.liveLocationStoppedAt) live["stoppedAt"] = formatting::instantJson(*_f.liveLocationStoppedAt);
        json["liveLocation"] = std::move(live);
    }
    if (_f.forwardedFrom) json["forwardedFrom"] = _f.forwardedFrom->toJson();
    putInstantAsHeld(json, "editedAt", _f.editedAt);
    putInstantAsHeld(json, "deletedAt", _f.deletedAt);
    putInstantAsHeld(json, "hiddenForMeAt", _f.hiddenForMeAt);
    json["retryCount"] = _f.retryCount;
    formatting::putText(json, "localStatus", toWire(_f.localStatus));
    return json;
}

// Fields that Changes does not offer, such as clientId, createdAt, forwardedFrom, hiddenForMeAt
// and retryCount, carry over. An empty text or list is still a value and replaces the old one.
// Because the constructor runs again, setting deletedAt also removes the poll, status reply, card
// and live location, even one given in the same Changes.
ChatMessage ChatMessage::copyWith(const Changes& c) const {
    Fields f = _f;
    if (c.id) f.id = *c.id;
    if (c.content) f.content = *c.content;
    if (c.deliveredTo) f.deliveredTo = *c.deliveredTo;
    if (c.readBy) f.readBy = *c.readBy;
    if (c.reactions) f.reactions = *c.reactions;
    if (c.attachments) f.attachments = *c.attachments;
    if (c.replyTo) f.replyTo = c.replyTo;
    if (c.statusReply) f.statusReply = c.statusReply;
    if (c.poll) f.poll = c.poll;
    if (c.contactCard) f.contactCard = c.contactCard;
    if (c.liveLocationExpiresAt) f.liveLocationExpiresAt = c.liveLocationExpiresAt;
    if (c.liveLocationStoppedAt) f.liveLocationStoppedAt = c.liveLocationStoppedAt;
    if (c.editedAt) f.editedAt = c.editedAt;
    if (c.deletedAt) f.deletedAt = c.deletedAt;
    if (c.localStatus) f.localStatus = *c.localStatus;
    return ChatMessage(std::move(f));
}

// The size test must precede first(), which needs a non-empty list.
bool ChatMessage::isSticker() const {
    return !isTombstone() && _f.content == message_texts::sticker && _f.attachments.size() == 1
        && _f.attachments.first().isStickerFile();
}

// A given text replaces only the content; the conditions still look at this message. A reply or a
// forwarded message can be a map point.
std::optional<ChatMapPoint> ChatMessage::mapPoint(const std::optional<QString>& text) const {
    if (isTombstone() || !_f.attachments.isEmpty() || _f.statusReply || _f.poll || _f.liveLocationExpiresAt
        || _f.contactCard) {
        return std::nullopt;
    }
    return ChatMapPoint::fromMessage(text.value_or(_f.content));
}

// Parses the content on each call; ordinary texts stop early at the missing "geo:" prefix.
QString ChatMessage::displayPreview() const {
    return mapPoint() ? message_texts::location : _f.content;
}

// Collapsing comes before trimming and cutting, so the limit applies to visible text: " a \n b "
// becomes " a b " and then "a b". The fallback text is returned whole, whatever the limit.
QString messageReplyPreview(const QString& text, qsizetype maxLength) {
    QString collapsed;
    collapsed.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (isJsWhiteSpace(c.unicode())) {
            if (!inSpace) collapsed += u' ';
            inSpace = true;
        } else {
            collapsed += c;
            inSpace = false;
        }
    }
    collapsed = formatting::trimText(collapsed);
    if (collapsed.isEmpty()) return message_texts::emptyReplyPreview;
    if (collapsed.size() <= maxLength) return collapsed;
    // A negative limit gives an empty text. at(cut) below is in range because the text is longer
    // than the limit. With a limit of 3, "ab" plus an emoji has 4 units, the cut would fall inside
    // the pair, and only "ab" remains.
    qsizetype cut = std::max<qsizetype>(maxLength, 0);
    // A cut between the two halves of a surrogate pair would leave a lone half, which shows as a
    // broken glyph and is not valid text to store: the whole character goes instead.
    if (cut > 0 && collapsed.at(cut - 1).isHighSurrogate() && collapsed.at(cut).isLowSurrogate()) --cut;
    return collapsed.left(cut);
}

}  // namespace trivalo::conversations
