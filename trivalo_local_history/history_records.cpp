/*
 * Builds the validated value objects of the history store and renders them for printing and
 * fingerprinting. Each constructor moves its arguments into the members and then runs the value
 * rules on them, so a broken rule throws and no object comes into being. Records that carry a
 * payload have two renderings: toJson() parses the payload text into a tree, while canonicalText()
 * splices the same text in unparsed. The two must list the same members under the same conditions,
 * or a fingerprint taken from one would stop matching the other.
 */
#include "trivalo_local_history/history_records.h"

#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/value_rules.h"

#include <QHashFunctions>

#include <cstring>

namespace trivalo::history {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

OwnerScope::OwnerScope(QString environmentId, QString userId, QString deviceId)
    : _environmentId(std::move(environmentId)), _userId(std::move(userId)), _deviceId(std::move(deviceId)) {
    // The checks read the members because the parameters were already moved from in the
    // initializer list.
    requireIdentifier(_environmentId);
    requireIdentifier(_userId);
    requireIdentifier(_deviceId);
}

// The last two arguments are stored unchecked and appear in neither toJson() nor canonicalText(),
// so records that differ only in them have the same fingerprint.
ConversationRecord::ConversationRecord(QString id, std::int64_t version, std::int64_t updatedAtMs,
                                       VersionedPayload payload, bool deleted,
                                       std::optional<bool> hasLocalMessageHistory,
                                       std::optional<VersionedPayload> visibilityPayload)
    : _id(std::move(id)), _version(version), _updatedAtMs(updatedAtMs), _payload(std::move(payload)),
      _deleted(deleted), _hasLocalMessageHistory(hasLocalMessageHistory),
      _visibilityPayload(std::move(visibilityPayload)) {
    requireIdentifier(_id);
    requireVersion(_version);
    requireTime(_updatedAtMs);
}

Json ConversationRecord::toJson() const {
    // Json keeps insertion order, so this tree prints "id" first, while the canonical text has its
    // keys sorted and starts with "deleted".
    Json json = Json::object();
    json["id"] = utf8(_id);
    json["version"] = _version;
    json["updatedAtMs"] = _updatedAtMs;
    // Parsing nests the payload as a JSON value; assigning the text itself would store it as one
    // escaped string.
    json["payload"] = Json::parse(_payload.text());
    json["deleted"] = _deleted;
    return json;
}

// A payload text is canonical at depth limit 20 with its envelope at depth 0; placed as a member
// of a record (depth 1), of the import's message list (depth 3) or of its visibility (depth 2), it
// stays inside the limits those are fingerprinted with (22 and 24), so no depth check is lost.
std::string ConversationRecord::canonicalText() const {
    // The calls follow toJson() rather than key order, which is allowed because the finished text
    // is sorted: deleted, id, payload, updatedAtMs, version.
    return CanonicalObjectText()
        .text("id", _id)
        .integer("version", _version)
        .integer("updatedAtMs", _updatedAtMs)
        .raw("payload", _payload.text())
        .boolean("deleted", _deleted)
        .finish();
}

MessageRecord::MessageRecord(QString id, QString conversationId, QString senderId, std::int64_t version,
                             std::int64_t createdAtMs, VersionedPayload payload, bool deleted, bool hiddenForMe)
    : _id(std::move(id)), _conversationId(std::move(conversationId)), _senderId(std::move(senderId)),
      _version(version), _createdAtMs(createdAtMs), _payload(std::move(payload)), _deleted(deleted),
      _hiddenForMe(hiddenForMe) {
    requireIdentifier(_id);
    requireIdentifier(_conversationId);
    requireIdentifier(_senderId);
    requireVersion(_version);
    requireTime(_createdAtMs);
}

Json MessageRecord::toJson() const {
    Json json = Json::object();
    json["id"] = utf8(_id);
    json["conversationId"] = utf8(_conversationId);
    json["senderId"] = utf8(_senderId);
    json["version"] = _version;
    json["createdAtMs"] = _createdAtMs;
    json["payload"] = Json::parse(_payload.text());
    json["deleted"] = _deleted;
    if (_hiddenForMe) json["hiddenForMe"] = true;
    return json;
}

std::string MessageRecord::canonicalText() const {
    CanonicalObjectText text;
    text.text("id", _id)
        .text("conversationId", _conversationId)
        .text("senderId", _senderId)
        .integer("version", _version)
        .integer("createdAtMs", _createdAtMs)
        .raw("payload", _payload.text())
        .boolean("deleted", _deleted);
    // The condition must stay the same as in toJson(). Adding the member last is fine, as it still
    // lands between "deleted" and "id".
    if (_hiddenForMe) text.boolean("hiddenForMe", true);
    return text.finish();
}

ClearBoundary::ClearBoundary(std::int64_t createdAtMs, QString messageId)
    : _createdAtMs(createdAtMs), _messageId(std::move(messageId)) {
    requireTime(_createdAtMs);
    requireIdentifier(_messageId);
}

Json ClearBoundary::toJson() const {
    Json json = Json::object();
    json["createdAtMs"] = _createdAtMs;
    json["messageId"] = utf8(_messageId);
    return json;
}

std::string ClearBoundary::canonicalText() const {
    return CanonicalObjectText().integer("createdAtMs", _createdAtMs).text("messageId", _messageId).finish();
}

int ClearBoundary::compare(const ClearBoundary& a, const ClearBoundary& b) {
    // Comparing instead of subtracting keeps the 64-bit values intact: a difference of 4294967296
    // ms narrowed to int would become 0 and look like a tie.
    if (a._createdAtMs != b._createdAtMs) return a._createdAtMs < b._createdAtMs ? -1 : 1;
    // UTF-8 bytes and UTF-16 code units can disagree: U+FFFD sorts before U+10000 in UTF-8 (EF
    // before F0) but after it in UTF-16 (FFFD against D800). SQLite's default BINARY collation
    // orders UTF-8 text by bytes, as here.
    const QByteArray x = a._messageId.toUtf8();
    const QByteArray y = b._messageId.toUtf8();
    // Only the shared length is compared, so the shorter buffer is not overrun. For "ab" and "abc"
    // the two common bytes are equal, and the sizes 2 and 3 then give -1.
    const int common = std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
    if (common != 0) return common < 0 ? -1 : 1;
    if (x.size() == y.size()) return 0;
    return x.size() < y.size() ? -1 : 1;
}

ConversationVisibility::ConversationVisibility(QString conversationId, std::int64_t revision, bool available,
                                               bool removed, std::optional<ClearBoundary> clearThrough,
                                               std::optional<VersionedPayload> payload)
    : _conversationId(std::move(conversationId)), _revision(revision), _available(available), _removed(removed),
      _clearThrough(std::move(clearThrough)), _payload(std::move(payload)) {
    requireIdentifier(_conversationId);
    requireVersion(_revision);
    // Runs after the id and revision checks, so their failures are reported first. An unavailable
    // visibility may still carry a payload; the conversation_visibility table has the same rule as
    // a CHECK.
    if (_available && !_payload) throw HistoryException(QStringLiteral("incomplete_visibility"));
}

Json ConversationVisibility::toJson() const {
    Json json = Json::object();
    json["conversationId"] = utf8(_conversationId);
    json["revision"] = _revision;
    json["available"] = _available;
    json["removed"] = _removed;
    // A missing boundary or payload is written as null and its key stays, unlike "hiddenForMe",
    // which is left out when false.
    json["clearThrough"] = _clearThrough ? _clearThrough->toJson() : Json(nullptr);
    json["payload"] = _payload ? Json::parse(_payload->text()) : Json(nullptr);
    return json;
}

std::string ConversationVisibility::canonicalText() const {
    // The literal "null" goes through raw() unquoted, to match the null values that toJson()
    // writes.
    return CanonicalObjectText()
        .text("conversationId", _conversationId)
        .integer("revision", _revision)
        .boolean("available", _available)
        .boolean("removed", _removed)
        .raw("clearThrough", _clearThrough ? _clearThrough->canonicalText() : std::string("null"))
        .raw("payload", _payload ? _payload->text() : std::string("null"))
        .finish();
}

HistoryFeedCheckpoint::HistoryFeedCheckpoint(QString epoch, std::int64_t revision, QString cursor)
    : _epoch(std::move(epoch)), _revision(revision), _cursor(std::move(cursor)) {
    requireServerEpoch(_epoch);
    requireChangeRevision(_revision);
    requireFeedCursor(_cursor);
}

Json HistoryFeedCheckpoint::toJson() const {
    Json json = Json::object();
    json["epoch"] = utf8(_epoch);
    json["revision"] = _revision;
    json["cursor"] = utf8(_cursor);
    return json;
}

std::size_t qHash(const HistoryFeedCheckpoint& checkpoint, std::size_t seed) noexcept {
    // Hashes the same three fields that the defaulted == compares, so equal checkpoints hash
    // alike. Hashing a value that == ignores would break lookups in hashed containers.
    return qHashMulti(seed, checkpoint.epoch(), checkpoint.revision(), checkpoint.cursor());
}

ReconciliationPage::ReconciliationPage(QString planId, std::int64_t expectedStep,
                                       std::optional<QString> requestCursor, bool hasMore)
    : _planId(std::move(planId)), _expectedStep(expectedStep), _requestCursor(std::move(requestCursor)),
      _hasMore(hasMore) {
    requireIdentifier(_planId);
    requireChangeRevision(_expectedStep);
    // A missing request cursor is valid and skips the rule; toJson() then writes it as null.
    if (_requestCursor) requireCursor(*_requestCursor);
}

Json ReconciliationPage::toJson() const {
    Json json = Json::object();
    json["planId"] = utf8(_planId);
    json["expectedStep"] = _expectedStep;
    json["requestCursor"] = _requestCursor ? Json(utf8(*_requestCursor)) : Json(nullptr);
    json["hasMore"] = _hasMore;
    return json;
}

std::string ReconciliationPage::canonicalText() const {
    return CanonicalObjectText()
        .text("planId", _planId)
        .integer("expectedStep", _expectedStep)
        .optionalText("requestCursor", _requestCursor)
        .boolean("hasMore", _hasMore)
        .finish();
}

}  // namespace trivalo::history
