#pragma once

#include "trivalo_local_history/history_records.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::history {

class LocalHistoryStore;

// One projection page of one conversation, ready to be applied to the history. The app builds it
// (HistoryProjectionImport::encode); it crosses the worker boundary as a copy. The constructor
// checks, in order: id, epoch, revision ("invalid_version"), observed change revision; staging
// without an observation ("staging_requires_reconciliation"); the direct peer (identifier, then
// "invalid_terminal_direct_membership"); conversation and stream ids, cursors; every record
// against the import ("projection_record_mismatch"); availability against the records
// ("projection_availability_mismatch"); at most 1,000 distinct messages ("batch_too_large",
// "duplicate_batch_id").
class ProjectionImport {
public:
    ProjectionImport(QString id, OwnerScope owner, QString serverEpoch, std::int64_t revision,
                     std::optional<std::int64_t> observedChangeRevision, ReconciliationPage page,
                     bool stageUntilTerminal, std::optional<QString> terminalDirectPeerId, QString conversationId,
                     QString streamId, std::optional<QString> previous, std::optional<QString> next,
                     ConversationVisibility visibility, std::optional<ConversationRecord> conversation,
                     std::vector<MessageRecord> messages);

    const QString& id() const noexcept { return _id; }
    const OwnerScope& owner() const noexcept { return _owner; }
    const QString& serverEpoch() const noexcept { return _serverEpoch; }
    std::int64_t revision() const noexcept { return _revision; }
    std::optional<std::int64_t> observedChangeRevision() const noexcept { return _observedChangeRevision; }
    const ReconciliationPage& page() const noexcept { return _page; }
    bool stageUntilTerminal() const noexcept { return _stageUntilTerminal; }
    const std::optional<QString>& terminalDirectPeerId() const noexcept { return _terminalDirectPeerId; }
    const QString& conversationId() const noexcept { return _conversationId; }
    const QString& streamId() const noexcept { return _streamId; }
    const std::optional<QString>& previous() const noexcept { return _previous; }
    const std::optional<QString>& next() const noexcept { return _next; }
    const ConversationVisibility& visibility() const noexcept { return _visibility; }
    const std::optional<ConversationRecord>& conversation() const noexcept { return _conversation; }
    const std::vector<MessageRecord>& messages() const noexcept { return _messages; }

    // What a replay is compared with: everything the import would write. Fails with
    // "batch_too_large" when the canonical text passes 2 MiB.
    QString fingerprint() const;
    // The same, from the messages' canonical texts in page order (each message's canonicalText()),
    // for a caller that needs those texts anyway.
    QString fingerprint(const std::vector<std::string>& messageTexts) const;

private:
    QString _id;
    OwnerScope _owner;
    QString _serverEpoch;
    std::int64_t _revision;
    std::optional<std::int64_t> _observedChangeRevision;
    ReconciliationPage _page;
    bool _stageUntilTerminal;
    std::optional<QString> _terminalDirectPeerId;
    QString _conversationId;
    QString _streamId;
    std::optional<QString> _previous;
    std::optional<QString> _next;
    ConversationVisibility _visibility;
    std::optional<ConversationRecord> _conversation;
    std::vector<MessageRecord> _messages;
};

struct ProjectionImportReceipt {
    // The page's contents are now visible in the history (an unstaged page, or the last page of a
    // staged scan). A replayed import answers the same.
    bool applied = false;
    // The projection cursor the store holds for the page's conversation and stream once the import
    // is through (what `cursorForProjection` would answer next): the previous cursor of the
    // conversation's next page, with no further visit to the store. Unset when the receipt does
    // not say.
    std::optional<std::optional<QString>> projectionCursor;

    friend bool operator==(const ProjectionImportReceipt&, const ProjectionImportReceipt&) = default;
};

// The reads a validator may make inside a running import. Copies share one lifetime: once the
// validator returns, every read fails with "expired_transaction_reader", so a kept reader can
// never observe a later transaction.
class HistoryTransactionReader {
public:
    explicit HistoryTransactionReader(LocalHistoryStore& store);

    std::optional<ConversationVisibility> visibility(const QString& conversationId) const;
    // None while the conversation is unavailable.
    std::optional<ConversationRecord> conversation(const QString& conversationId) const;
    // The newest readable message, deleted ones included.
    std::optional<MessageRecord> latestMessage(const QString& conversationId) const;

    void expire() noexcept;

private:
    LocalHistoryStore& store() const;

    std::shared_ptr<LocalHistoryStore*> _store;
};

// Checks the applied projection before its transaction commits; throws to roll the import back.
using ProjectionImportValidator = std::function<void(const HistoryTransactionReader&, const ProjectionImport&)>;

}  // namespace trivalo::history
