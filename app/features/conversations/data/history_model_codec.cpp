#include "features/conversations/data/history_model_codec.h"

#include "trivalo_local_history/versioned_payload.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace trivalo::conversations {

using formatting::Instant;
using formatting::Json;
using history::ConversationRecord;
using history::MessageRecord;
using history::VersionedPayload;

namespace {

constexpr std::int64_t kMaxServerRevision = 9007199254740991;  // 2^53 - 1

[[noreturn]] void fail(const char* code) { throw HistoryModelCodecException(QString::fromLatin1(code)); }

// Lets the codec's own failures through and turns everything else (a format error of the chat
// types, a JSON type mismatch, a record or envelope rule) into "invalid_model", so callers branch on
// one exception type only.
template <typename Body>
auto guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const HistoryModelCodecException&) {
        throw;
    } catch (...) {
        fail("invalid_model");
    }
}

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
    if (member.userNumber) json["userNumber"] = *member.userNumber;
    return json;
}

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
    if (serverRevision < 1 || serverRevision > kMaxServerRevision) fail("invalid_server_revision");
    return VersionedPayload(envelopeData(kind, serverRevision, deleted, std::move(model)));
}

bool isIntegerEqualTo(const Json* value, std::int64_t expected) {
    const auto integer = value == nullptr ? std::nullopt : formatting::integerValue(*value);
    return integer && *integer == expected;
}

// The model inside a stored envelope's data object, after checking that the envelope describes this
// very record.
const Json& storedModel(const Json& data, const char* kind, std::int64_t version, bool deleted) {
    const Json* kindValue = formatting::findField(data, "kind");
    if (!isIntegerEqualTo(formatting::findField(data, "schemaVersion"), 1) || kindValue == nullptr
        || !kindValue->is_string() || kindValue->get_ref<const std::string&>() != kind) {
        fail("unsupported_payload");
    }
    const Json* deletedValue = formatting::findField(data, "deleted");
    if (!isIntegerEqualTo(formatting::findField(data, "serverRevision"), version) || deletedValue == nullptr
        || !deletedValue->is_boolean() || deletedValue->get<bool>() != deleted) {
        fail("record_binding");
    }
    const Json* model = formatting::findField(data, "model");
    if (model == nullptr || !model->is_object()) fail("invalid_model");
    // With the five keys checked above, a sixth is all that could tell the data from the object
    // rebuilt out of them; only then is the rebuild worth its copy of the model.
    if (data.size() != 5 && !sameJson(data, envelopeData(kind, version, deleted, *model))) fail("noncanonical_model");
    return *model;
}

void requireSameJson(const Json& stored, const Json& rewritten) {
    if (!sameJson(stored, rewritten)) fail("noncanonical_model");
}

bool readListFlag(const Json& model, const char* key) {
    const Json* value = formatting::findField(model, key);
    if (value == nullptr || !value->is_boolean()) fail("invalid_model");
    return value->get<bool>();
}

ConversationSummary decodeConversationModel(const ConversationRecord& record) {
    const auto data = record.payload().parsedData();
    const Json& model =
        storedModel(*data, history_model_kinds::conversationSummary, record.version(), record.deleted());
    const Conversation conversation = Conversation::fromJson(model);

    const auto unreadCount = [&] {
        const Json* value = formatting::findField(model, "unreadCount");
        const auto integer = value == nullptr ? std::nullopt : formatting::integerValue(*value);
        if (!integer || *integer < 0) fail("invalid_model");
        return *integer;
    }();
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

    requireSameJson(model, HistoryModelCodec::conversationSummaryModel(summary));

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
    Json model = message.toJson();
    model["createdAt"] = formatting::instantJson(message.createdAt());
    if (message.editedAt()) model["editedAt"] = formatting::instantJson(*message.editedAt());
    if (message.deletedAt()) model["deletedAt"] = formatting::instantJson(*message.deletedAt());
    if (message.hiddenForMeAt()) model["hiddenForMeAt"] = formatting::instantJson(*message.hiddenForMeAt());
    return model;
}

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
        if (message.retryCount() < 0) fail("invalid_model");
        const bool deleted = message.deletedAt().has_value();
        VersionedPayload payload =
            modelPayload(history_model_kinds::chatMessage, serverRevision, deleted, chatMessageModel(message));
        MessageRecord record(message.id(), message.conversationId(), message.senderId(), serverRevision,
                             message.createdAt().millisecondsSinceEpoch(), std::move(payload), deleted,
                             message.hiddenForMeAt().has_value());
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
        VersionedPayload payload = modelPayload(history_model_kinds::conversationSummary, serverRevision, false,
                                                conversationSummaryModel(summary));
        ConversationRecord record(summary.id(), serverRevision, summary.lastMessageAt().millisecondsSinceEpoch(),
                                  std::move(payload), false);
        decodeConversation(record);
        return record;
    });
}

ConversationSummary HistoryModelCodec::decodeConversation(const ConversationRecord& record) {
    return guarded([&] { return decodeConversationModel(record); });
}

Json lenientCanonicalJson(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& element : value) out.push_back(lenientCanonicalJson(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::pair<QString, const std::string*>> keys;
    keys.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) keys.emplace_back(QString::fromStdString(it.key()), &it.key());
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
    });
    Json out = Json::object();
    for (const auto& [unused, key] : keys) out[*key] = lenientCanonicalJson(value.at(*key));
    return out;
}

namespace {

// The same members, in any order, with the same values of the same kinds (an integer is never equal
// to a float here, and 0.0 never to -0.0): whatever this accepts, the written-out comparison accepts
// too, without building and printing two rewritten copies.
bool identicalJson(const Json& a, const Json& b) {
    if (a.is_object() || b.is_object()) {
        if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !identicalJson(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array() || b.is_array()) {
        if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!identicalJson(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.is_number_float() || b.is_number_float()) {
        return a.is_number_float() && b.is_number_float() && a.get<double>() == b.get<double>()
            && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    }
    return a == b;
}

}  // namespace

bool sameJson(const Json& a, const Json& b) {
    if (identicalJson(a, b)) return true;
    // Replacing invalid UTF-8 keeps the comparison total; such a text never passes the envelope anyway.
    return lenientCanonicalJson(a).dump(-1, ' ', false, Json::error_handler_t::replace)
        == lenientCanonicalJson(b).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace trivalo::conversations
