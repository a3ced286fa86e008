/*
 * Converts one page of a server projection into the record the history store imports, and later
 * reads the stored rows back to see that they agree. encode refuses a page of another user or plan
 * position, derives an id from the owner, the plan position and the response, then builds the
 * conversation, message and visibility records. validate decodes the written rows again through
 * the transaction's reader. Both halves depend on the same visibility envelope and staged schema
 * number, so a change to what encode writes needs a matching change in validateApplied.
 */
#include "features/conversations/data/local_history/history_projection_import.h"

#include "features/conversations/data/history_model_codec.h"
#include "trivalo_local_history/history_exception.h"

#include <utility>
#include <vector>

namespace trivalo::conversations {

namespace {

using history::HistoryException;
using Json = formatting::Json;

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// A projection of this schema version is staged: its id is marked as such, its last page can name
// a direct peer, and its envelope carries one extra key.
constexpr std::int64_t kStagedSchemaVersion = 3;

std::string utf8(const QString& text) { return text.toStdString(); }

// The summary the history stores for an available projection: the conversation with the user's
// own list state from the visibility.
ConversationSummary summaryOf(const HistorySyncProjection& projection) {
    // Conversation and visibility are dereferenced without a test here, because encode has already
    // failed on an available projection that lacks either.
    ConversationSummary::Fields fields = ConversationSummary::fromConversation(*projection.conversation).fields();
    const HistorySyncVisibility& visibility = *projection.visibility;
    fields.unreadCount = projection.unreadCount.value_or(0);
    fields.isArchived = visibility.archivedAt().has_value();
    fields.isPinned = visibility.pinnedAt().has_value();
    fields.isMuted = visibility.mutedAt().has_value();
    fields.muteExpiresAt = visibility.muteExpiresAt();
    fields.isFavorite = false;
    return ConversationSummary(std::move(fields));
}

// Names the other member of a direct conversation, and only for the last page of a staged
// projection. Any other page, a group, or a member count other than two gives none rather than a
// failure.
std::optional<QString> terminalPeerOf(const HistorySyncProjection& projection, bool staged,
                                      const history::OwnerScope& owner) {
    if (!staged || projection.hasMore || !projection.conversation || projection.conversation->isGroup()
        || projection.conversation->members.size() != 2) {
        return std::nullopt;
    }
    std::vector<QString> others;
    for (const Contact& member : projection.conversation->members) {
        if (member.id != owner.userId()) others.push_back(member.id);
    }
    // With two members, the owner and B leave exactly B. A and B without the owner leave two, and
    // the owner listed twice leaves none; both of these fail.
    if (others.size() != 1) fail("invalid_terminal_direct_membership");
    return others.front();
}

}  // namespace

history::ProjectionImport HistoryProjectionImport::encode(const HistorySyncProjection& projection,
                                                          const std::optional<QString>& previousCursor,
                                                          const history::ReconciliationPage& page,
                                                          const QString& streamId, const history::OwnerScope& owner) {
    // Comes first because the id and the import are built from owner, not from the user the
    // projection names.
    if (projection.userId != owner.userId()) fail("wrong_owner");
    if (page.hasMore() != projection.hasMore || page.requestCursor() != projection.cursor) {
        fail("reconciliation_page_mismatch");
    }
    const bool staged = projection.schemaVersion == kStagedSchemaVersion;
    const std::optional<QString> peer = terminalPeerOf(projection, staged, owner);
    const bool available = projection.isAvailable();
    if (available && (!projection.conversation || !projection.visibility)) fail("inconsistent_conversation_projection");

    // The id names the page by everything the server said and where in the plan it was asked, so
    // the same answer to the same question is recognised however often it arrives.
    Json identity = Json::object();
    identity["schemaVersion"] = 1;
    identity["environmentId"] = utf8(owner.environmentId());
    identity["userId"] = utf8(owner.userId());
    identity["deviceId"] = utf8(owner.deviceId());
    identity["streamId"] = utf8(streamId);
    // No cursor is written as null, which keeps it distinct from an empty one.
    identity["previousCursor"] = previousCursor ? Json(utf8(*previousCursor)) : Json(nullptr);
    // This key and the peer below are present only when they apply, so the id's text for a page
    // that is not staged has neither.
    if (staged) identity["stageUntilTerminal"] = true;
    if (peer) identity["terminalDirectPeerId"] = utf8(*peer);
    identity["reconciliation"] = page.toJson();
    // The response body is the bulk of the id's text: written from where it is, not copied in.
    std::vector<std::pair<std::string, const Json*>> members;
    // Holds pointers into identity, so identity must stay unchanged until the fingerprint is
    // taken.
    for (auto it = identity.begin(); it != identity.end(); ++it) members.emplace_back(it.key(), &it.value());
    const Json noBody(nullptr);
    // A missing response body counts as null. noBody is a named local because its address must
    // stay valid through the fingerprint call.
    members.emplace_back("projection", projection.payload ? &*projection.payload : &noBody);
    const QString id = history::fingerprintOf(lenientCanonicalText(members));

    std::optional<history::ConversationRecord> conversation;
    // The conversation, its messages and the visibility all take the page's revision;
    // validateApplied relies on the first and the last being equal.
    if (available) conversation = HistoryModelCodec::encodeConversation(summaryOf(projection), projection.revision);
    std::vector<history::MessageRecord> messages;
    messages.reserve(static_cast<std::size_t>(projection.messages.size()));
    for (const ChatMessage& message : projection.messages) {
        messages.push_back(HistoryModelCodec::encodeMessage(message, projection.revision));
    }

    // These defaults are what an unavailable conversation is imported with: not removed, no clear
    // boundary and no envelope.
    bool removed = false;
    std::optional<history::ClearBoundary> clearThrough;
    std::optional<history::VersionedPayload> payload;
    if (available) {
        const HistorySyncVisibility& visibility = *projection.visibility;
        removed = visibility.removedAt().has_value();
        if (const auto& cleared = visibility.clearedThrough()) {
            clearThrough.emplace(cleared->createdAt.millisecondsSinceEpoch(), cleared->messageId);
        }
        // Has exactly four keys, or five with projectionSchemaVersion. validateApplied counts
        // them, so a key added only here would make the import of an available conversation fail
        // its check.
        Json envelope = Json::object();
        envelope["schemaVersion"] = 1;
        envelope["kind"] = "history-visibility";
        envelope["conversationId"] = utf8(projection.conversationId);
        if (projection.schemaVersion == kStagedSchemaVersion) envelope["projectionSchemaVersion"] = kStagedSchemaVersion;
        envelope["visibility"] = visibility.payload();
        payload.emplace(envelope);
    }
    history::ConversationVisibility visibility(projection.conversationId, projection.revision, available, removed,
                                               std::move(clearThrough), std::move(payload));

    return history::ProjectionImport(id, owner, projection.epoch, projection.revision,
                                     projection.observedChangeRevision, page, staged, peer,
                                     projection.conversationId, streamId, previousCursor, projection.nextCursor,
                                     std::move(visibility), std::move(conversation), std::move(messages));
}

namespace {

void require(bool condition) {
    if (!condition) fail("inconsistent_conversation_projection");
}

// Takes the conversation id, the owner and the terminal peer from the import; the remaining checks
// hold the stored rows against each other. The order matters: presence is tested before a value is
// dereferenced, and the envelope's shape before its visibility is parsed.
void validateApplied(const history::HistoryTransactionReader& reader, const history::ProjectionImport& projection) {
    const QString& conversationId = projection.conversationId();
    const std::optional<history::ConversationVisibility> stored = reader.visibility(conversationId);
    require(stored.has_value());
    if (!stored->available()) {
        require(!reader.conversation(conversationId) && !reader.latestMessage(conversationId));
        return;
    }

    const std::optional<history::ConversationRecord> record = reader.conversation(conversationId);
    require(record && record->version() == stored->revision());
    const ConversationSummary summary = HistoryModelCodec::decodeConversation(*record);

    if (const std::optional<QString>& peer = projection.terminalDirectPeerId()) {
        require(!summary.isGroup() && summary.members().size() == 2);
        const QString& a = summary.members().at(0).id;
        const QString& b = summary.members().at(1).id;
        const QString& self = projection.owner().userId();
        require((a == self && b == *peer) || (a == *peer && b == self));
    }

    require(stored->payload().has_value());
    const Json data = stored->payload()->data();
    require(data.is_object());
    const auto schemaVersion = data.find("schemaVersion");
    const auto kind = data.find("kind");
    const auto envelopeConversation = data.find("conversationId");
    const auto rawVisibility = data.find("visibility");
    // The type is tested before the value is read, so 1.0 or a quoted 1 is refused instead of
    // being converted.
    require(schemaVersion != data.end() && schemaVersion->is_number_integer() && schemaVersion->get<std::int64_t>() == 1);
    require(kind != data.end() && kind->is_string() && kind->get<std::string>() == "history-visibility");
    require(envelopeConversation != data.end() && envelopeConversation->is_string()
            && envelopeConversation->get<std::string>() == utf8(conversationId));
    require(rawVisibility != data.end());
    const auto projectionSchema = data.find("projectionSchemaVersion");
    const bool hasProjectionSchema = projectionSchema != data.end();
    if (hasProjectionSchema) {
        require(projectionSchema->is_number_integer() && projectionSchema->get<std::int64_t>() == kStagedSchemaVersion);
    }
    // The four fixed keys were found by name above, so an exact size also shuts out unknown ones:
    // four keys, or five with the projection schema.
    require(data.size() == (hasProjectionSchema ? 5u : 4u));
    const HistorySyncVisibility visibility = HistorySyncVisibility::parse(*rawVisibility);

    require(stored->removed() == visibility.removedAt().has_value());
    const std::optional<history::ClearBoundary>& boundary = stored->clearThrough();
    const auto& cleared = visibility.clearedThrough();
    require(boundary.has_value() == cleared.has_value());
    if (boundary) {
        require(boundary->createdAtMs() == cleared->createdAt.millisecondsSinceEpoch()
                && boundary->messageId() == cleared->messageId);
    }
    require(summary.isArchived() == visibility.archivedAt().has_value());
    require(summary.isPinned() == visibility.pinnedAt().has_value());
    require(summary.isMuted() == visibility.mutedAt().has_value());
    require(summary.muteExpiresAt() == visibility.muteExpiresAt());
    require(!summary.isFavorite());

    // A group may carry none of the per-user list states. Without the projection schema key it
    // must also have visibility revision 0 and no clear boundary; with the key, neither is
    // demanded.
    if (summary.isGroup()) {
        require(!visibility.removedAt() && !visibility.archivedAt() && !visibility.pinnedAt() && !visibility.mutedAt()
                && !visibility.muteExpiresAt());
        if (!hasProjectionSchema) require(visibility.revision() == 0 && !cleared);
    }

    const std::shared_ptr<const ChatMessage>& last = summary.lastMessage();
    const std::optional<history::MessageRecord> latest = reader.latestMessage(conversationId);
    require(static_cast<bool>(last) == latest.has_value());
    if (last) {
        // Compares the full models, not just the ids, so a summary holding an older text of the
        // same message is caught. This stored hides the visibility of the same name.
        const ChatMessage stored = HistoryModelCodec::decodeMessage(*latest);
        require(last->id() == stored.id()
                && sameJson(HistoryModelCodec::chatMessageModel(*last), HistoryModelCodec::chatMessageModel(stored)));
    }
}

}  // namespace

void HistoryProjectionImport::validate(const history::HistoryTransactionReader& reader,
                                       const history::ProjectionImport& projection) {
    try {
        validateApplied(reader, projection);
    } catch (...) {
        // A parse or codec failure is as much a disagreement as a mismatched flag.
        fail("inconsistent_conversation_projection");
    }
}

}  // namespace trivalo::conversations
