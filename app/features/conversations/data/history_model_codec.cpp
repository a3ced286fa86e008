/*
 * Converts chat messages and conversation summaries to and from versioned history records,
 * accepting one canonical JSON form for each value. Encoding builds the model, wraps it in an
 * envelope with kind, revision and deleted flag, repeats the key fields on the record, and decodes
 * the result as a check. Decoding verifies the envelope, rebuilds the domain object, writes it out
 * again to compare with what was stored, and then matches it against the record's own fields. The
 * JSON helpers at the end carry that comparison: a quick structural test first, then key-sorted
 * text.
 */
#include "features/conversations/data/history_model_codec.h"

#include "trivalo_local_history/versioned_payload.h"

#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace trivalo::conversations {

using formatting::Instant;
using formatting::Json;
using history::ConversationRecord;
using history::MessageRecord;
using history::VersionedPayload;

namespace {

// Up to this bound a double holds each integer exactly; 2^53 + 1 would already round to 2^53, so a
// larger revision could change in a reader that keeps JSON numbers as doubles.
constexpr std::int64_t kMaxServerRevision = 9007199254740991;  // 2^53 - 1

// Being noreturn, it can end a branch of a function that must return a value, as in guarded below.
[[noreturn]] void fail(const char* code) { throw HistoryModelCodecException(QString::fromLatin1(code)); }

// Lets the codec's own failures through and turns everything else (a format error of the chat
// types, a JSON type mismatch, a record or envelope rule) into "invalid_model", so callers branch on
// one exception type only.
template <typename Body>
auto guarded(Body&& body) -> decltype(body()) {
    try {
        // Guards nest: encodeMessage calls decodeMessage, which has its own guard, and a code such
        // as "record_binding" raised inside passes both unchanged.
        return body();
    } catch (const HistoryModelCodecException&) {
        throw;
    } catch (...) {
        fail("invalid_model");
    }
}

// An absent text is written as null, not left out, so the key is present either way. A stored
// model that lacks the key differs from its rewritten form and is refused.
Json textOrNull(const std::optional<QString>& text) {
    return text ? formatting::textJson(*text) : Json(nullptr);
}

Json instantOrNull(const std::optional<Instant>& instant) {
    return instant ? formatting::instantJson(*instant) : Json(nullptr);
}

Json memberModel(const Contact& member) {
    Json json = Json::object();
    json["id"] = formatting::textJson(member.id);
    json["name"] = formatting::textJson(member.name);
    json["email"] = textOrNull(member.email);
    json["avatarUrl"] = textOrNull(member.avatarUrl);
    // Unlike email and avatarUrl, an absent number leaves the key out. A stored null here can
    // therefore never match the rewritten member.
    if (member.userNumber) json["userNumber"] = *member.userNumber;
    return json;
}

// storedModel checks for exactly these members, so one added here makes decoding fail until its
// size check and comparisons are changed as well.
Json envelopeData(const char* kind, std::int64_t serverRevision, bool deleted, Json model) {
    Json data = Json::object();
    data["schemaVersion"] = 1;
    data["kind"] = kind;
    data["serverRevision"] = serverRevision;
    data["deleted"] = deleted;
    data["model"] = std::move(model);
    return data;
}

VersionedPayload modelPayload(const char* kind, std::int64_t serverRevision, bool deleted, Json model) {
    // Revisions start at 1: 0 and negative values are refused, and so is 9007199254740992, one
    // above the bound.
    if (serverRevision < 1 || serverRevision > kMaxServerRevision) fail("invalid_server_revision");
    return VersionedPayload(envelopeData(kind, serverRevision, deleted, std::move(model)));
}

// A missing field arrives as a null pointer and counts as unequal, just like a value that
// integerValue does not accept, so callers need no separate presence check.
bool isIntegerEqualTo(const Json* value, std::int64_t expected) {
    const auto integer = value == nullptr ? std::nullopt : formatting::integerValue(*value);
    return integer && *integer == expected;
}

// The model inside a stored envelope's data, after checking that the envelope describes this very
// record. The model is handed back in place: it is the largest part of the data, and a copy of it
// per message was a good share of reading and writing a page.
const Json& storedModel(const Json& data, const char* kind, std::int64_t version, bool deleted) {
    // The order of the checks decides the code reported: a foreign schema or kind first, then a
    // mismatch with the record, then a missing model, and last any surplus member. The returned
    // reference points into `data`, so the caller must keep `data` alive while using the model.
    const Json* kindValue = formatting::findField(data, "kind");
    if (!isIntegerEqualTo(formatting::findField(data, "schemaVersion"), 1) || kindValue == nullptr
        || !kindValue->is_string() || kindValue->get_ref<const std::string&>() != kind) {
        fail("unsupported_payload");
    }
    // Revision and deleted flag are held both in the envelope and on the record, and the two must
    // agree: an envelope with revision 7 inside a record of version 8 fails with "record_binding".
    const Json* deletedValue = formatting::findField(data, "deleted");
    if (!isIntegerEqualTo(formatting::findField(data, "serverRevision"), version) || deletedValue == nullptr
        || !deletedValue->is_boolean() || deletedValue->get<bool>() != deleted) {
        fail("record_binding");
    }
    const Json* model = formatting::findField(data, "model");
    if (model == nullptr || !model->is_object()) fail("invalid_model");
    // The data must be exactly the five members an envelope is built from: compared member by
    // member, which is what comparing it with a rebuilt envelope amounts to, without copying the
    // model into one.
    const bool exact = data.is_object() && data.size() == 5 && sameJson(data.at("schemaVersion"), Json(1))
        && sameJson(*kindValue, Json(kind)) && sameJson(data.at("serverRevision"), Json(version))
        && sameJson(*deletedValue, Json(deleted));
    // The checks above have already found all five names, so a size of exactly five leaves no room
    // for an unknown sixth member.
    if (!exact) fail("noncanonical_model");
    return *model;
}

// Guards the round trip: a key that the reader ignores, or a value it accepts in another spelling,
// is absent or different in the rewritten model and is caught here.
void requireSameJson(const Json& stored, const Json& rewritten) {
    if (!sameJson(stored, rewritten)) fail("noncanonical_model");
}

// There is no default: a missing flag is an error, not false.
bool readListFlag(const Json& model, const char* key) {
    const Json* value = formatting::findField(model, key);
    if (value == nullptr || !value->is_boolean()) fail("invalid_model");
    return value->get<bool>();
}

ConversationSummary decodeConversationModel(const ConversationRecord& record) {
    // Held in a local because `model` below refers into it; dropping it early would leave that
    // reference dangling.
    const auto data = record.payload().parsedData();
    const Json& model =
        storedModel(*data, history_model_kinds::conversationSummary, record.version(), record.deleted());
    const Conversation conversation = Conversation::fromJson(model);

    // Zero is valid, while a missing, non-integer or negative count is refused.
    const auto unreadCount = [&] {
        const Json* value = formatting::findField(model, "unreadCount");
        const auto integer = value == nullptr ? std::nullopt : formatting::integerValue(*value);
        if (!integer || *integer < 0) fail("invalid_model");
        return *integer;
    }();
    // A missing key and a null both read as no expiry here, but the writer emits null, so a model
    // without the key still fails the comparison further down.
    std::optional<Instant> muteExpiresAt;
    if (const Json* value = formatting::findField(model, "muteExpiresAt"); value != nullptr && !value->is_null()) {
        if (!value->is_string()) fail("invalid_model");
        const auto parsed = Instant::parseIso8601(formatting::toQString(*value));
        if (!parsed) fail("invalid_model");
        muteExpiresAt = parsed->toUtc();
    }

    ConversationSummary::Fields f;
    f.id = conversation.id;
    f.title = conversation.title;
    f.members = conversation.members;
    f.lastMessage = conversation.lastMessage;
    // The summary's lastMessageAt and the model's "updatedAt" are one value under two names;
    // conversationSummaryModel writes it back under the latter.
    f.lastMessageAt = conversation.updatedAt.toUtc();
    f.type = conversation.type;
    // Stored nowhere: the personal conversation is recognised by its shape alone.
    f.isSelf = !conversation.isGroup() && conversation.memberCount == std::int64_t{1}
        && conversation.members.size() == 1 && conversation.createdByUserId
        && conversation.members.front().id == *conversation.createdByUserId;
    f.description = conversation.description;
    f.avatarUrl = conversation.avatarUrl;
    f.createdByUserId = conversation.createdByUserId;
    f.memberCount = conversation.memberCount;
    f.currentUserRole = conversation.currentUserRole;
    f.createdAt = conversation.createdAt;
    f.unreadCount = unreadCount;
    f.isPinned = readListFlag(model, "isPinned");
    f.isMuted = readListFlag(model, "isMuted");
    f.isArchived = readListFlag(model, "isArchived");
    f.isFavorite = readListFlag(model, "isFavorite");
    f.muteExpiresAt = muteExpiresAt;
    ConversationSummary summary(std::move(f));

    // Rewrites the summary just built and compares it with the stored model. isSelf takes no part,
    // since the model does not carry it.
    requireSameJson(model, HistoryModelCodec::conversationSummaryModel(summary));

    // A conversation may have no last message, but one that is present must belong to this
    // conversation and must not be hidden for the user. Because encoding also decodes, a summary
    // with a hidden last message cannot be encoded either. Times are compared in whole
    // milliseconds, the unit the record keeps.
    const auto& last = summary.lastMessage();
    const bool bound = (!last || (!last->hiddenForMeAt() && last->conversationId() == record.id()))
        && summary.id() == record.id() && summary.lastMessageAt().millisecondsSinceEpoch() == record.updatedAtMs();
    if (!bound) fail("record_binding");
    return summary;
}

ChatMessage decodeMessageModel(const MessageRecord& record) {
    const auto data = record.payload().parsedData();
    const Json& model = storedModel(*data, history_model_kinds::chatMessage, record.version(), record.deleted());
    ChatMessage message = ChatMessage::fromJson(model);
    requireSameJson(model, HistoryModelCodec::chatMessageModel(message));
    // The record repeats parts of the message, and each must agree with the model. For deletion
    // three places are tied together: storedModel has matched the envelope's flag with the
    // record's, and here the record's flag must match the presence of deletedAt. The hidden flag
    // is compared the same way with hiddenForMeAt.
    const bool bound = message.id() == record.id() && message.conversationId() == record.conversationId()
        && message.senderId() == record.senderId()
        && message.createdAt().millisecondsSinceEpoch() == record.createdAtMs()
        && message.deletedAt().has_value() == record.deleted()
        && message.hiddenForMeAt().has_value() == record.hiddenForMe();
    if (!bound) fail("record_binding");
    return message;
}

}  // namespace

Json HistoryModelCodec::chatMessageModel(const ChatMessage& message) {
    // Starts from the message's general JSON and overwrites its times with instantJson, so stored
    // times share one spelling. Optional times are replaced only when present; otherwise whatever
    // toJson wrote, or left out, stays.
    Json model = message.toJson();
    model["createdAt"] = formatting::instantJson(message.createdAt());
    if (message.editedAt()) model["editedAt"] = formatting::instantJson(*message.editedAt());
    if (message.deletedAt()) model["deletedAt"] = formatting::instantJson(*message.deletedAt());
    if (message.hiddenForMeAt()) model["hiddenForMeAt"] = formatting::instantJson(*message.hiddenForMeAt());
    return model;
}

// Writes the same set of top-level keys for any summary, with null for absent values. Decoding
// compares stored models with this output, so adding, renaming or dropping a key here makes
// records stored earlier fail with "noncanonical_model".
Json HistoryModelCodec::conversationSummaryModel(const ConversationSummary& summary) {
    Json members = Json::array();
    for (const Contact& member : summary.members()) members.push_back(memberModel(member));
    Json model = Json::object();
    model["id"] = formatting::textJson(summary.id());
    model["title"] = formatting::textJson(summary.title());
    model["members"] = std::move(members);
    model["lastMessage"] = summary.lastMessage() ? chatMessageModel(*summary.lastMessage()) : Json(nullptr);
    model["updatedAt"] = formatting::instantJson(summary.lastMessageAt());
    model["type"] = formatting::textJson(toWire(summary.type()));
    model["description"] = textOrNull(summary.description());
    model["avatarUrl"] = textOrNull(summary.avatarUrl());
    model["createdByUserId"] = textOrNull(summary.createdByUserId());
    model["memberCount"] = summary.memberCount() ? Json(*summary.memberCount()) : Json(nullptr);
    model["currentUserRole"] =
        summary.currentUserRole() ? formatting::textJson(toWire(*summary.currentUserRole())) : Json(nullptr);
    model["createdAt"] = instantOrNull(summary.createdAt());
    model["unreadCount"] = summary.unreadCount();
    model["isPinned"] = summary.isPinned();
    model["isMuted"] = summary.isMuted();
    model["isArchived"] = summary.isArchived();
    model["isFavorite"] = summary.isFavorite();
    model["muteExpiresAt"] = instantOrNull(summary.muteExpiresAt());
    return model;
}

MessageRecord HistoryModelCodec::encodeMessage(const ChatMessage& message, std::int64_t serverRevision) {
    return guarded([&] {
        // Zero retries are fine; a negative count is refused before any JSON is built.
        if (message.retryCount() < 0) fail("invalid_model");
        // One flag, derived from deletedAt, goes into both the envelope and the record, which is
        // what decoding requires of them.
        const bool deleted = message.deletedAt().has_value();
        VersionedPayload payload =
            modelPayload(history_model_kinds::chatMessage, serverRevision, deleted, chatMessageModel(message));
        MessageRecord record(message.id(), message.conversationId(), message.senderId(), serverRevision,
                             message.createdAt().millisecondsSinceEpoch(), std::move(payload), deleted,
                             message.hiddenForMeAt().has_value());
        // The decoded message is thrown away; the call matters because it throws when the new
        // record could not be read back. The price is a full decode for each encode.
        decodeMessage(record);
        return record;
    });
}

ChatMessage HistoryModelCodec::decodeMessage(const MessageRecord& record) {
    return guarded([&] { return decodeMessageModel(record); });
}

ConversationRecord HistoryModelCodec::encodeConversation(const ConversationSummary& summary,
                                                         std::int64_t serverRevision) {
    return guarded([&] {
        // Summaries are encoded as not deleted, and the same false is given to the record below so
        // that the two agree.
        VersionedPayload payload = modelPayload(history_model_kinds::conversationSummary, serverRevision, false,
                                                conversationSummaryModel(summary));
        ConversationRecord record(summary.id(), serverRevision, summary.lastMessageAt().millisecondsSinceEpoch(),
                                  std::move(payload), false);
        // As with messages, this proves that the record can be read back before it is handed out.
        decodeConversation(record);
        return record;
    });
}

ConversationSummary HistoryModelCodec::decodeConversation(const ConversationRecord& record) {
    return guarded([&] { return decodeConversationModel(record); });
}

namespace {

// Decides the common case of sameJson without building or writing anything: true only when the two
// values certainly write the same key-sorted text (the same keys, the same texts byte for byte,
// integers of the same value). Fractions, and any difference found, are left to the full
// comparison, which alone knows how two different values may still be written alike.
bool plainlyEqual(const Json& a, const Json& b) {
    using Type = Json::value_t;
    // In this JSON library the integer test is also true for unsigned values, and a parsed 5 is
    // unsigned while one built from an int64 is signed. Comparing types first would send such
    // pairs to the slow path.
    if (a.is_number_integer() && b.is_number_integer()) {
        if (a.is_number_unsigned() == b.is_number_unsigned()) {
            return a.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                          : a.get<std::int64_t>() == b.get<std::int64_t>();
        }
        const std::int64_t signedValue = a.is_number_unsigned() ? b.get<std::int64_t>() : a.get<std::int64_t>();
        const std::uint64_t unsignedValue = a.is_number_unsigned() ? a.get<std::uint64_t>() : b.get<std::uint64_t>();
        // The sign must be tested before the cast: -1 cast to 64 unsigned bits is
        // 18446744073709551615 and would equal that unsigned value.
        return signedValue >= 0 && static_cast<std::uint64_t>(signedValue) == unsignedValue;
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Type::null:
        return true;
    case Type::boolean:
        return a.get<bool>() == b.get<bool>();
    case Type::string:
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Type::array: {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!plainlyEqual(a[i], b[i])) return false;
        }
        return true;
    }
    case Type::object: {
        // Equal sizes keep `other` from running past the end of b. They also make the lookup
        // sufficient: keys are unique, so if each key of a is found in b, b has no further ones.
        if (a.size() != b.size()) return false;
        // Both sides are usually written in one order; a member elsewhere is looked up.
        auto other = b.begin();
        for (auto it = a.begin(); it != a.end(); ++it, ++other) {
            const Json* match = other.key() == it.key() ? &other.value() : formatting::findField(b, it.key());
            if (match == nullptr || !plainlyEqual(it.value(), *match)) return false;
        }
        return true;
    }
    default:
        // Reached for fractions, where false means undecided, not different; sameJson goes on to
        // compare the written texts.
        return false;
    }
}

bool isAscii(const std::string& text) {
    // The cast is needed where char is signed: there a byte such as 0xC3 is negative and would
    // pass as below 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Declared ahead because appendMembers and appendLenient call each other for nested values.
void appendLenient(std::string& out, const Json& value);

void appendText(std::string& out, const std::string& text) {
    // Plain text can be copied between quotes as it stands. A quote, a backslash, a control
    // character or any non-ASCII byte sends the whole text to the printer instead.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        // Escapes, and the refusal of a text that is not UTF-8, exactly as the printer does them.
        out += Json(text).dump();
        return;
    }
    out.push_back('"');
    out += text;
    out.push_back('"');
}

using Member = std::pair<const std::string*, const Json*>;

void appendMembers(std::string& out, std::vector<Member>& members) {
    // Keys are ordered by UTF-16 code units; for ASCII keys that is their byte order.
    const bool ascii = std::all_of(members.begin(), members.end(), [](const Member& m) { return isAscii(*m.first); });
    if (ascii) {
        std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) { return *x.first < *y.first; });
    } else {
        // Byte order and UTF-16 order differ above the basic plane: U+FF5E sorts before U+1F600 by
        // UTF-8 bytes (EF before F0), but after it by code units (D83D before FF5E). One non-ASCII
        // key moves the whole object to this slower comparison.
        std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) {
            return QString::fromStdString(*x.first).compare(QString::fromStdString(*y.first), Qt::CaseSensitive) < 0;
        });
    }
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendText(out, *members[i].first);
        out.push_back(':');
        appendLenient(out, *members[i].second);
    }
    out.push_back('}');
}

void appendLenient(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        // Signed and unsigned integers of the same value produce the same digits, so how a number
        // is held does not show in the text.
        out += std::to_string(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::string:
        appendText(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& element : value) {
            if (!first) out.push_back(',');
            first = false;
            appendLenient(out, element);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        // Collects pointers to keys and values, so sorting moves no JSON; the pointers stay valid
        // because `value` is not changed meanwhile.
        std::vector<Member> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
        appendMembers(out, members);
        return;
    }
    default:
        // Fractions use the library's own printing, where 1.0 keeps its point and so stays
        // distinct from the integer 1.
        out += value.dump();
        return;
    }
}

}  // namespace

// Writes an object straight from borrowed members, without copying their values into a Json first.
// The pointers must not be null, and a key listed twice is written twice, as nothing here merges
// duplicates.
std::string lenientCanonicalText(const std::vector<std::pair<std::string, const Json*>>& members) {
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    for (const auto& [key, value] : members) sorted.emplace_back(&key, value);
    std::string out;
    appendMembers(out, sorted);
    return out;
}

std::string lenientCanonicalText(const Json& value) {
    std::string out;
    appendLenient(out, value);
    return out;
}

Json lenientCanonicalJson(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) out.push_back(lenientCanonicalJson(element));
        return out;
    }
    if (!value.is_object()) return value;
    // Each key is converted to UTF-16 once, before sorting, and keeps a pointer to its original
    // bytes, which are what the result uses as the key.
    std::vector<std::pair<QString, const std::string*>> keys;
    keys.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) keys.emplace_back(QString::fromStdString(it.key()), &it.key());
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
    });
    Json out = Json::object();
    // Members are inserted in sorted order, and nested values are rebuilt the same way; array
    // elements above keep their order, since there the order is part of the value.
    for (const auto& [unused, key] : keys) out[*key] = lenientCanonicalJson(value.at(*key));
    return out;
}

bool sameJson(const Json& a, const Json& b) {
    // Only a true result is final. Two values of 1.5 come back undecided and match through their
    // texts, while 1.0 and 1 are written differently and stay unequal. A real mismatch therefore
    // costs two sorted copies and two dumps.
    if (plainlyEqual(a, b)) return true;
    // Replacing invalid UTF-8 keeps the comparison total; such a text never passes the envelope anyway.
    return lenientCanonicalJson(a).dump(-1, ' ', false, Json::error_handler_t::replace)
        == lenientCanonicalJson(b).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace trivalo::conversations
