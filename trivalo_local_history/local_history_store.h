#pragma once

#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/outbox_record.h"
#include "trivalo_local_history/projection_import.h"
#include "trivalo_local_history/reconciliation_plan.h"
#include "trivalo_local_history/sqlite_database.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace trivalo::history {

// One starred message: by server id, or by client id and sender while the server has not confirmed
// it. Empty texts stand for "not known".
struct StarReference {
    QString conversationId;
    QString messageId;
    QString clientId;
    QString senderId;
    std::int64_t createdAtMs = 0;

    friend bool operator==(const StarReference&, const StarReference&) = default;
};

// A check of the app's own on a message taken from outside the history (a restored copy); it throws
// to refuse the row. It runs on the worker thread and must only look at what it is given.
using ArchivedMessageCheck = std::function<void(const MessageRecord&)>;

// One page of a newest-first list and the token of the next page (none on the last page). A token
// only works for the same owner, list, conversation and deleted-rows choice, and only until a
// visibility change; after that the list must be read again from its first page.
template <typename Item>
struct HistoryPage {
    std::vector<Item> items;
    std::optional<QString> nextPageToken;
};

// The statement behind one page of a conversation's messages, newest first: ?1 and ?2 the time and
// id of the previous page's last row (only when `continued`), ?3 the row limit, ?4 the conversation.
// Its columns are the message's: id, conversation, sender, version, time, deleted, payload.
std::string messagePageStatement(bool includeDeleted, bool continued);

// The encrypted history of one owner scope. Created, used and closed on one thread only (the
// history worker); nothing else opens the file while it is open. Every operation reports failures as
// HistoryException.
class LocalHistoryStore {
public:
    // Opens (creating or migrating) the file with a raw 32-byte key. The caller keeps the key and
    // wipes it afterwards; the store wipes every copy it makes.
    static std::unique_ptr<LocalHistoryStore> open(const QString& path, const std::vector<int>& key,
                                                   const OwnerScope& owner);

    ~LocalHistoryStore();
    LocalHistoryStore(const LocalHistoryStore&) = delete;
    LocalHistoryStore& operator=(const LocalHistoryStore&) = delete;

    const OwnerScope& owner() const noexcept { return _owner; }
    bool isClosed() const noexcept { return _closed; }
    // A second call does nothing.
    void close();

    // Structure ("integrity_failure") and encryption ("cipher_integrity_failure") of the file.
    void verifyIntegrity();

    // Reads. Limits are 1 to 1,000 ("invalid_limit"); ids follow the identifier rule.
    // The conversation list leaves out conversations the user removed or can no longer see.
    HistoryPage<ConversationRecord> conversations(bool includeDeleted, int limit,
                                                  const std::optional<QString>& pageToken = std::nullopt);
    // One conversation's messages without hidden ones and without what a clear boundary covers.
    HistoryPage<MessageRecord> messages(const QString& conversationId, bool includeDeleted, int limit,
                                        const std::optional<QString>& pageToken = std::nullopt);
    // Also a removed conversation or a tombstone; never an unavailable one.
    std::optional<ConversationRecord> getConversation(const QString& conversationId);
    // One conversation as `conversations` lists it (not deleted, available, not removed), or none.
    std::optional<ConversationRecord> listedConversation(const QString& conversationId);
    std::optional<MessageRecord> getMessage(const QString& messageId);
    std::optional<MessageRecord> latestMessage(const QString& conversationId, bool includeDeleted = true);
    std::optional<ConversationVisibility> getVisibility(const QString& conversationId);
    std::optional<QString> cursorFor(const QString& streamId);
    // The stored rows without any visibility filter, for the store's own writers (no guard).
    std::optional<ConversationRecord> storedConversation(const QString& conversationId);
    std::optional<MessageRecord> storedMessage(const QString& messageId);

    // The durable outbox: at most 1,000 records and 16 MiB of text. Every step is idempotent, so a
    // command repeated after a lost answer does no harm.
    // With `sentDraft`, the conversation's draft goes in the same transaction when it still holds
    // exactly that text: the text leaves the composer's draft as it enters the outbox, so no
    // moment on disk holds it twice (a restart would offer it again and it would go out twice).
    OutboxRecord enqueueOutgoing(const OutboxRecord& record, const std::optional<QString>& sentDraft = std::nullopt);
    // Oldest first (creation time, then client id).
    std::vector<OutboxRecord> outgoing(const std::optional<QString>& conversationId, int limit);
    std::optional<OutboxRecord> markOutgoingDispatched(const QString& clientId);
    // Stores the server's copy, or retires the record at once when a clear boundary covers it.
    std::optional<OutboxRecord> confirmOutgoing(const QString& clientId, const VersionedPayload& confirmation);
    bool failOutgoing(const QString& clientId);
    // Discards a record that was never handed to the network, or one the server refused for good.
    bool cancelOutgoing(const QString& clientId);
    bool outgoingCanonicalObserved(const QString& clientId);
    bool removeConfirmedOutgoing(const QString& clientId);
    std::vector<DeliveryAck> pendingDeliveryAcks(int limit);
    void markDeliveryAckConfirmed(const DeliveryAck& ack);

    // Server epoch and change-feed position.
    std::optional<QString> serverEpoch();
    std::optional<HistoryFeedCheckpoint> feedCheckpoint();
    // The conversations among `requiredProjections` whose newest import already proves the given
    // change revision under `epoch`, by the same rule a feed commit checks: the feed may move past
    // their changes without reading them again.
    std::vector<QString> provenProjections(const std::map<QString, std::int64_t>& requiredProjections,
                                           const QString& epoch);
    // Moves the checkpoint without a reconciliation plan, once every conversation the skipped feed
    // touched (conversation id → change revision) is proven imported at least that far. A repeated
    // identical step returns the stored checkpoint.
    HistoryFeedCheckpoint commitFeedCheckpoint(const std::optional<HistoryFeedCheckpoint>& previous,
                                               const HistoryFeedCheckpoint& next,
                                               const std::map<QString, std::int64_t>& requiredProjections);

    // Projection import. Applies one page in one transaction, checked against the reconciliation
    // plan; the validator (when given) sees the result before it commits. An import id is applied
    // once: a replay with the same content answers the same receipt and writes nothing.
    ProjectionImportReceipt importProjection(const ProjectionImport& projection,
                                             const ProjectionImportValidator& validator = {});
    // The cursor of the next projection page of a conversation, or none (never read, or read to
    // its end).
    std::optional<QString> cursorForProjection(const QString& conversationId, const QString& streamId);

    // Reconciliation plan. At most one plan exists; it survives reopening the store and only
    // completeReconciliation (or the schema migration) removes it.
    std::optional<HistoryReconciliationPlan> reconciliationPlan();
    // Repeating a begin with the same inputs resumes the stored plan; other inputs while a plan
    // exists fail with "reconciliation_active".
    HistoryReconciliationPlan beginReconciliation(const QString& planId, const QString& streamId,
                                                  const std::optional<HistoryFeedCheckpoint>& previous,
                                                  const HistoryFeedCheckpoint& next, bool feedHasMore,
                                                  std::optional<std::int64_t> broadRevision,
                                                  const std::map<QString, std::int64_t>& requiredProjections,
                                                  std::int64_t maxConversations);
    HistoryReconciliationPlan appendReconciliationCatalog(const QString& planId, std::int64_t expectedStep,
                                                          const std::optional<QString>& requestCursor,
                                                          const std::optional<QString>& nextCursor, bool hasMore,
                                                          const std::vector<QString>& conversationIds);
    // The incomplete work with the smallest conversation id, or none when all are proven.
    std::optional<HistoryReconciliationWork> nextReconciliationWork(const QString& planId);
    // Up to `limit` (1 to 1000) incomplete works after conversation `after` (from the first when
    // none), in ascending conversation id order, each with its stored cursor for `streamId`.
    std::vector<ReconciliationWorkItem> reconciliationWorks(const QString& planId, const QString& streamId,
                                                            const std::optional<QString>& after, int limit);
    // Sends one conversation back to its first page with empty staging.
    void restartReconciliationConversation(const QString& planId, const QString& conversationId, std::int64_t step,
                                           const std::optional<QString>& nextCursor, bool upgradeToStaging);
    // Commits the plan's next feed position once every conversation is proven, and drops the plan.
    HistoryFeedCheckpoint completeReconciliation(const QString& planId);
    // Drops a plan that can never complete (the server no longer serves its epoch) with its work and
    // staged rows. A store left holding nothing from the server is unbound again, as a new store
    // would be, so the next pass can bind it to the server's current epoch. Without a plan this does
    // nothing; a plan of another id fails with "reconciliation_conflict".
    void abandonReconciliation(const QString& planId);
    // Takes one incomplete conversation out of the plan, with its staged rows, so that the plan can
    // complete without it: a conversation whose scan cannot fit the staging budget must not keep
    // every other one from being committed.
    void skipReconciliationConversation(const QString& planId, const QString& conversationId);
    // Every conversation id the store knows (listed or only with a visibility), ascending.
    HistoryPage<QString> knownConversationIds(int limit, const std::optional<QString>& pageToken = std::nullopt);

    // Stars and drafts, kept on this computer only.
    void setStar(const StarReference& star, bool starred);
    void clearStars(const QString& conversationId);
    // Ordered by conversation id, then message id (stars still without a server id first).
    std::vector<StarReference> readStars();
    // An empty text removes the draft.
    void writeConversationDraft(const QString& conversationId, const QString& text);
    std::map<QString, QString> readConversationDrafts();

    // The password-protected copy of what the user can see, in a file of the user's choosing. The
    // copy is attached for the one operation and always detached again; either direction is one
    // transaction, so a failure leaves the history (and the copy's tables) as they were. Restoring
    // only adds messages, drafts and stars of conversations whose visibility is still the one the
    // copy was taken with, and never overwrites what is there. Every row of a copy is checked by the
    // value rules, the record codec and `checkMessage` (when given) before anything is merged.
    void writePortableSnapshot(const QString& path, const QString& password);
    void restorePortableSnapshot(const QString& path, const QString& password,
                                 const ArchivedMessageCheck& checkMessage = {});

    // Steps shared by the synchronisation writes; they run inside the caller's transaction.
    // Binds an empty, unbound store to the epoch, or checks the bound one.
    void bindEpoch(const QString& epoch);
    std::optional<QString> boundEpoch();
    // Refuses a next position behind the current one ("feed_checkpoint_regression").
    static void checkFeedProgress(const std::optional<HistoryFeedCheckpoint>& current,
                                  const HistoryFeedCheckpoint& next);

    // The building blocks of every operation. transaction() runs the action inside one immediate
    // write transaction (never nested); guard() refuses a closed store and reports any failure that
    // is not a HistoryException as "storage_failure".
    template <typename Action>
    auto transaction(Action&& action) -> std::invoke_result_t<Action&> {
        _database->execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
                action();
                _database->execute("COMMIT");
            } else {
                auto result = action();
                _database->execute("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    template <typename Action>
    auto guard(Action&& action) -> std::invoke_result_t<Action&> {
        if (_closed) throw HistoryException(QStringLiteral("closed"));
        try {
            return action();
        } catch (const HistoryException&) {
            throw;
        } catch (...) {
            throw HistoryException(QStringLiteral("storage_failure"));
        }
    }

    SqliteDatabase& database() { return *_database; }

private:
    LocalHistoryStore(std::unique_ptr<SqliteDatabase> database, OwnerScope owner);

    // Opens one file with the key and runs the schema step in its transaction.
    static std::unique_ptr<LocalHistoryStore> openSchema(const QString& path, const std::vector<int>& key,
                                                         const OwnerScope& owner, bool fileExisted);
    void applySchema(bool fileExisted);
    void createObjects(int fromExclusive, int toInclusive);
    void checkSchema(int version);
    void checkOwner();
    void rollbackQuietly() noexcept;
    std::optional<HistoryFeedCheckpoint> readCheckpoint();
    // Attaches the copy for `body` and detaches it afterwards, whatever happened.
    template <typename Body>
    void withPortableCopy(const QString& path, const QString& password, Body&& body);
    void checkPortableFormat();
    void checkPortableOwner();
    void checkPortableIntegrity();
    void checkPortableRows(const ArchivedMessageCheck& checkMessage);
    void mergePortableMessages();
    Json pageBinding(const char* table, const std::optional<QString>& conversationId, bool includeDeleted);
    std::optional<ConversationVisibility> readVisibility(const QString& conversationId);
    std::optional<OutboxRecord> readOutgoing(const QString& clientId);
    void retireOutgoing(const OutboxRecord& record, const char* reason);
    void checkOutboxCapacity(std::int64_t addedRecords, std::int64_t addedBytes);
    bool confirmationCleared(const OutboxRecord& record, const VersionedPayload& confirmation);
    // Outbox upkeep run by the history writers inside their transaction.
    // For a message of the owner's; the client id is the one its payload carries.
    void retireObservedOutgoing(const MessageRecord& message, const std::optional<QString>& clientId);
    void retireClearedOutgoing(const QString& conversationId);
    // The client id a stored chat-message envelope carries, if any.
    static std::optional<QString> messageClientId(const VersionedPayload& payload);

    // Projection import and reconciliation steps; all run inside the caller's transaction.
    HistoryReconciliationPlan requireReconciliation(const QString& planId);
    std::optional<HistoryReconciliationPlan> readReconciliationPlan();
    HistoryReconciliationWork validateReconciliationPage(const ProjectionImport& projection);
    void advanceReconciliationPage(const ProjectionImport& projection);
    // The fingerprint is the message's own (of its canonical text).
    void stageMessage(const QString& planId, const MessageRecord& message, const QString& fingerprint);
    void checkStagingBudget(const QString& planId);
    void noteStaged(const QString& planId, const QString& conversationId, std::int64_t messages, std::int64_t bytes,
                    std::int64_t revisions);
    void promoteStagedMessages(const QString& planId, const QString& conversationId);
    std::optional<QString> storedProjectionCursor(const QString& conversationId, const QString& streamId);
    bool promoteStagedSetBased(const QString& planId, const QString& conversationId);
    // Whether the conversation holds at least half of the plan's staged messages.
    bool holdsMostOfStaging(const QString& planId, const QString& conversationId) const;
    void clearStaging(const QString& planId, const QString& conversationId);
    // Unbinds a store that holds nothing of its epoch but the records of staged pages never applied
    // (which go too): it is then as good as a new store.
    void releaseUnusedEpoch();
    void hideForeignMessages(const ProjectionImport& projection);
    // The record's canonical text is fingerprinted (see the records' canonicalText()).
    void recordRevision(const char* kind, const QString& id, std::int64_t version, const std::string& recordText);
    void recordRevisionFingerprint(const char* kind, const QString& id, std::int64_t version,
                                   const QString& fingerprint);
    void putConversation(const ConversationRecord& record);
    // The fingerprint, when given, is the record's own, already computed (a staged message carries
    // the one taken when it was staged).
    void putMessage(const MessageRecord& record, const std::optional<QString>& fingerprint = std::nullopt);
    void putVisibility(const ConversationVisibility& visibility);
    void observeProjection(const ProjectionImport& projection);

    // Running totals of one plan's staged rows, so the budget check after each staged page does
    // not re-read every staged payload (which made a large scan quadratic). Loaded from the file on
    // the first check, kept up to date by the staging writers, and dropped whenever a transaction
    // that may have changed staging fails, so it only ever reflects committed rows.
    struct StagingTotals {
        std::int64_t messages = 0;
        std::int64_t bytes = 0;
        std::int64_t revisions = 0;
    };
    struct StagingAccount {
        QString planId;
        StagingTotals total;
        std::map<QString, StagingTotals> byConversation;
    };

    // transaction() for the writers of staged rows: a failure also drops the account, whose updates
    // went back with the rolled-back rows.
    template <typename Action>
    auto stagingTransaction(Action&& action) -> std::invoke_result_t<Action&> {
        try {
            return transaction(std::forward<Action>(action));
        } catch (...) {
            _stagingAccount.reset();
            throw;
        }
    }

    std::unique_ptr<SqliteDatabase> _database;
    OwnerScope _owner;
    bool _closed = false;
    std::optional<StagingAccount> _stagingAccount;
};

}  // namespace trivalo::history
