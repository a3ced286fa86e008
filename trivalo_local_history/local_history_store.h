#pragma once

#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/outbox_record.h"
#include "trivalo_local_history/sqlite_database.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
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

// One page of a newest-first list and the token of the next page (none on the last page). A token
// only works for the same owner, list, conversation and deleted-rows choice, and only until a
// visibility change; after that the list must be read again from its first page.
template <typename Item>
struct HistoryPage {
    std::vector<Item> items;
    std::optional<QString> nextPageToken;
};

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
    std::optional<MessageRecord> getMessage(const QString& messageId);
    std::optional<MessageRecord> latestMessage(const QString& conversationId, bool includeDeleted = true);
    std::optional<ConversationVisibility> getVisibility(const QString& conversationId);
    std::optional<QString> cursorFor(const QString& streamId);
    // The stored rows without any visibility filter, for the store's own writers (no guard).
    std::optional<ConversationRecord> storedConversation(const QString& conversationId);
    std::optional<MessageRecord> storedMessage(const QString& messageId);

    // The durable outbox: at most 1,000 records and 16 MiB of text. Every step is idempotent, so a
    // command repeated after a lost answer does no harm.
    OutboxRecord enqueueOutgoing(const OutboxRecord& record);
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
    // Moves the checkpoint without a reconciliation plan, once every conversation the skipped feed
    // touched (conversation id → change revision) is proven imported at least that far. A repeated
    // identical step returns the stored checkpoint.
    HistoryFeedCheckpoint commitFeedCheckpoint(const std::optional<HistoryFeedCheckpoint>& previous,
                                               const HistoryFeedCheckpoint& next,
                                               const std::map<QString, std::int64_t>& requiredProjections);

    // Stars and drafts, kept on this computer only.
    void setStar(const StarReference& star, bool starred);
    void clearStars(const QString& conversationId);
    // Ordered by conversation id, then message id (stars still without a server id first).
    std::vector<StarReference> readStars();
    // An empty text removes the draft.
    void writeConversationDraft(const QString& conversationId, const QString& text);
    std::map<QString, QString> readConversationDrafts();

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

    void applySchema(bool fileExisted);
    void createObjects(int fromExclusive, int toInclusive);
    void checkSchema(int version);
    void checkOwner();
    void rollbackQuietly() noexcept;
    std::optional<HistoryFeedCheckpoint> readCheckpoint();
    Json pageBinding(const char* table, const std::optional<QString>& conversationId, bool includeDeleted);
    std::optional<ConversationVisibility> readVisibility(const QString& conversationId);
    std::optional<OutboxRecord> readOutgoing(const QString& clientId);
    void retireOutgoing(const OutboxRecord& record, const char* reason);
    void checkOutboxCapacity(std::int64_t addedRecords, std::int64_t addedBytes);
    bool confirmationCleared(const OutboxRecord& record, const VersionedPayload& confirmation);

    std::unique_ptr<SqliteDatabase> _database;
    OwnerScope _owner;
    bool _closed = false;
};

}  // namespace trivalo::history
