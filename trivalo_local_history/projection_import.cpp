/*
 * Holds one projection page as a checked value, reduces it to a fingerprint, and lends a validator
 * read access to the store that can be withdrawn. The constructor throws a HistoryException on the
 * first rule that fails, so the accessors and fingerprint() work only on values that passed.
 * fingerprint() writes those values into one canonical text and hands it to fingerprintOf().
 * HistoryTransactionReader stands apart from the import: it forwards reads to the store until
 * expire() clears the pointer that its copies share.
 */
#include "trivalo_local_history/projection_import.h"

#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/local_history_store.h"
#include "trivalo_local_history/value_rules.h"

#include <QSet>

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

constexpr std::size_t kMaxImportMessages = 1000;
// Compared with the size of the finished UTF-8 text, so it counts bytes, not characters; a text of
// exactly this size still passes.
constexpr std::size_t kMaxFingerprintBytes = 2097152;

}  // namespace

// The arguments are moved into the members first, so the checks must read the members; the
// parameters may already be empty by then. A throw from the body destroys the members and leaves
// the caller no import.
ProjectionImport::ProjectionImport(QString id, OwnerScope owner, QString serverEpoch, std::int64_t revision,
                                   std::optional<std::int64_t> observedChangeRevision, ReconciliationPage page,
                                   bool stageUntilTerminal, std::optional<QString> terminalDirectPeerId,
                                   QString conversationId, QString streamId, std::optional<QString> previous,
                                   std::optional<QString> next, ConversationVisibility visibility,
                                   std::optional<ConversationRecord> conversation, std::vector<MessageRecord> messages)
    : _id(std::move(id)), _owner(std::move(owner)), _serverEpoch(std::move(serverEpoch)), _revision(revision),
      _observedChangeRevision(observedChangeRevision), _page(std::move(page)), _stageUntilTerminal(stageUntilTerminal),
      _terminalDirectPeerId(std::move(terminalDirectPeerId)), _conversationId(std::move(conversationId)),
      _streamId(std::move(streamId)), _previous(std::move(previous)), _next(std::move(next)),
      _visibility(std::move(visibility)), _conversation(std::move(conversation)), _messages(std::move(messages)) {
    requireIdentifier(_id);
    requireServerEpoch(_serverEpoch);
    requireVersion(_revision);
    if (_observedChangeRevision) requireChangeRevision(*_observedChangeRevision);

    // Staged pages are only ever applied under a plan, and a plan proves every page by its
    // observation; a staged page without one could never be checked.
    if (_stageUntilTerminal && !_observedChangeRevision) fail("staging_requires_reconciliation");

    // A direct peer may be named only on the last page of a staged scan, for a conversation that
    // is available, and it may not be the owner's own user id.
    if (_terminalDirectPeerId) {
        requireIdentifier(*_terminalDirectPeerId);
        if (!_stageUntilTerminal || _page.hasMore() || !_visibility.available()
            || *_terminalDirectPeerId == _owner.userId()) {
            fail("invalid_terminal_direct_membership");
        }
    }

    requireIdentifier(_conversationId);
    requireIdentifier(_streamId);
    if (_previous) requireCursor(*_previous);
    if (_next) requireCursor(*_next);

    // Every record has to belong to this conversation and carry this revision: an import at
    // revision 7 with one message at version 6 is refused as a whole.
    if (_visibility.conversationId() != _conversationId || _visibility.revision() != _revision) {
        fail("projection_record_mismatch");
    }
    if (_conversation && (_conversation->id() != _conversationId || _conversation->version() != _revision)) {
        fail("projection_record_mismatch");
    }
    for (const MessageRecord& message : _messages) {
        if (message.conversationId() != _conversationId || message.version() != _revision) {
            fail("projection_record_mismatch");
        }
    }

    // An available conversation needs its record but may have no messages; an unavailable one must
    // bring neither record nor messages.
    if (_visibility.available() ? !_conversation : (_conversation || !_messages.empty())) {
        fail("projection_availability_mismatch");
    }

    // Tested before the id set is built, so the set never grows past 1,000 entries. Exactly 1,000
    // messages pass.
    if (_messages.size() > kMaxImportMessages) fail("batch_too_large");
    QSet<QString> ids;
    for (const MessageRecord& message : _messages) {
        if (ids.contains(message.id())) fail("duplicate_batch_id");
        ids.insert(message.id());
    }
}

QString ProjectionImport::fingerprint() const {
    std::vector<std::string> messageTexts;
    messageTexts.reserve(_messages.size());
    for (const MessageRecord& message : _messages) messageTexts.push_back(message.canonicalText());
    return fingerprint(messageTexts);
}

// The texts are taken as given and are not compared with _messages, so the same texts in another
// order give another canonical text.
QString ProjectionImport::fingerprint(const std::vector<std::string>& messageTexts) const {
    // Spliced from the records' own canonical texts: every payload is already canonical, and a page
    // of a thousand messages would otherwise be parsed, rewritten and printed once more here.
    CanonicalObjectText json;
    json.integer("v", 1)
        .text("id", _id)
        .text("environmentId", _owner.environmentId())
        .text("userId", _owner.userId())
        .text("deviceId", _owner.deviceId())
        .text("serverEpoch", _serverEpoch)
        .integer("revision", _revision);
    // Absent values are written in two ways. These three fields are left out entirely when unset
    // or false, while a missing conversation below is written as null. Changing either form
    // changes the text, and a replay would no longer match a fingerprint taken before.
    if (_observedChangeRevision) json.integer("observedChangeRevision", *_observedChangeRevision);
    json.raw("reconciliation", _page.canonicalText());
    if (_stageUntilTerminal) json.boolean("stageUntilTerminal", true);
    if (_terminalDirectPeerId) json.text("terminalDirectPeerId", *_terminalDirectPeerId);
    json.text("conversationId", _conversationId)
        .text("streamId", _streamId)
        .optionalText("previous", _previous)
        .optionalText("next", _next)
        .raw("visibility", _visibility.canonicalText())
        .raw("conversation", _conversation ? _conversation->canonicalText() : std::string("null"));
    // Room for the two brackets plus each text and one comma. Texts of 10 and 20 bytes reserve 2 +
    // 11 + 21 = 34, one more than the 33 used, because the first text has no comma.
    std::size_t size = 2;
    for (const std::string& text : messageTexts) size += text.size() + 1;
    std::string messages = "[";
    messages.reserve(size);
    for (const std::string& text : messageTexts) {
        // A size above 1 means that a text already follows the opening bracket, so a comma is due.
        // With no messages the result is "[]".
        if (messages.size() > 1) messages.push_back(',');
        messages += text;
    }
    messages.push_back(']');
    json.raw("messages", std::move(messages));
    const std::string text = json.finish();
    if (text.size() > kMaxFingerprintBytes) fail("batch_too_large");
    return fingerprintOf(text);
}

// The store's address sits in a shared cell instead of in the reader itself, so expiring one
// reader reaches every copy of it. The reader does not own the store.
HistoryTransactionReader::HistoryTransactionReader(LocalHistoryStore& store)
    : _store(std::make_shared<LocalHistoryStore*>(&store)) {}

void HistoryTransactionReader::expire() noexcept { *_store = nullptr; }

// Each read goes through here, which makes this the one place where expiry is enforced. The outer
// pointer leads to the shared cell, the inner one to the store.
LocalHistoryStore& HistoryTransactionReader::store() const {
    if (*_store == nullptr) fail("expired_transaction_reader");
    return **_store;
}

std::optional<ConversationVisibility> HistoryTransactionReader::visibility(const QString& conversationId) const {
    return store().getVisibility(conversationId);
}

std::optional<ConversationRecord> HistoryTransactionReader::conversation(const QString& conversationId) const {
    return store().getConversation(conversationId);
}

std::optional<MessageRecord> HistoryTransactionReader::latestMessage(const QString& conversationId) const {
    return store().latestMessage(conversationId, true);
}

}  // namespace trivalo::history
