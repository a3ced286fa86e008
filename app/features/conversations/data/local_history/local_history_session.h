#pragma once

#include "base/exception.h"
#include "features/conversations/data/history_sync/history_sync_projection.h"
#include "features/conversations/data/history_sync/history_sync_session_port.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation_summary.h"
#include "trivalo_local_history/history_worker.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The failure of the session layer (also of the factory and the controller).
class LocalHistorySessionException : public Exception {
public:
    explicit LocalHistorySessionException(QString code)
        : Exception(QStringLiteral("LocalHistorySessionException(%1)").arg(code)), _code(std::move(code)) {}
    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

// The scope and sign-in generation a history was opened under.
class LocalHistoryAccess {
public:
    // A generation below 1 raises "invalid_session_generation".
    LocalHistoryAccess(HistoryKeyScope scope, std::int64_t generation);

    const HistoryKeyScope& scope() const noexcept { return _scope; }
    std::int64_t generation() const noexcept { return _generation; }

private:
    HistoryKeyScope _scope;
    std::int64_t _generation;
};

template <typename Item>
struct LocalHistoryPage {
    std::vector<Item> items;
    std::optional<QString> nextPageToken;
};

// Builds the import record of one projection page for the worker. The session supplies its own
// owner scope.
using ProjectionImportEncoder = std::function<history::ProjectionImport(
    const HistorySyncProjection& projection, const std::optional<QString>& projectionCursor,
    const history::ReconciliationPage& page, const QString& streamId, const history::OwnerScope& owner)>;

// How the session turns the records it reads into the app's values: the codec's own by default.
// Neither runs on the caller's thread (conversations decode on the pool, messages on the history's
// worker thread right after the read), so they must only read their record.
struct HistoryRecordDecoders {
    std::function<ConversationSummary(const history::ConversationRecord&)> conversation;
    std::function<ChatMessage(const history::MessageRecord&)> message;
};

// The app-side handle of one open history. Every operation checks that the history still belongs
// to the current sign-in before its command is sent and again when the answer arrives, so a result
// computed for a sign-in that ended meanwhile is never handed on ("session_changed"). Import
// operations also need the can-import check, which a retained session does not have.
//
// Operations keep what they need alive themselves: the session may be dropped while they wait.
class LocalHistorySession final : public HistorySyncSessionPort {
public:
    // `canImport` empty: a retained session, which reads but never imports.
    LocalHistorySession(std::shared_ptr<history::HistoryWorker> worker, LocalHistoryAccess access,
                        std::function<bool()> isCurrent, std::function<bool()> canImport,
                        ProjectionImportEncoder encodeImport = {}, HistoryRecordDecoders decoders = {});
    ~LocalHistorySession() override;
    LocalHistorySession(const LocalHistorySession&) = delete;
    LocalHistorySession& operator=(const LocalHistorySession&) = delete;

    const LocalHistoryAccess& access() const noexcept;
    bool isClosed() const noexcept;
    bool isRetained() const noexcept;
    QString userId() const override;
    // Also knows the session's own failure type.
    std::optional<QString> failureCode(std::exception_ptr failure) const override;

    QCoro::Task<LocalHistoryPage<ConversationSummary>> conversations(std::int64_t limit,
                                                                    std::optional<QString> pageToken);
    QCoro::Task<LocalHistoryPage<ChatMessage>> messages(QString conversationId, std::int64_t limit,
                                                        std::optional<QString> pageToken);
    // One conversation as `conversations` lists it, or none when the list would leave it out.
    QCoro::Task<std::optional<ConversationSummary>> listedConversation(QString conversationId);
    // None for an unknown conversation; true exactly when it is available and not removed.
    QCoro::Task<std::optional<bool>> conversationAvailable(QString conversationId);

    QCoro::Task<std::vector<history::OutboxRecord>> outgoing();
    // `sentDraft`: the draft text that leaves the conversation's draft with this commit, if it is
    // still the stored draft.
    QCoro::Task<history::OutboxRecord> enqueueOutgoing(history::OutboxRecord record,
                                                       std::optional<QString> sentDraft = std::nullopt);
    QCoro::Task<std::optional<history::OutboxRecord>> markOutgoingDispatched(QString clientId);
    QCoro::Task<std::optional<history::OutboxRecord>> confirmOutgoing(QString clientId,
                                                                      history::VersionedPayload confirmation);
    QCoro::Task<bool> failOutgoing(QString clientId);
    QCoro::Task<bool> cancelOutgoing(QString clientId);

    QCoro::Task<std::vector<history::StarReference>> readStars();
    QCoro::Task<void> setStar(history::StarReference star, bool selected);
    QCoro::Task<void> clearStars(QString conversationId);
    QCoro::Task<std::map<QString, QString>> readConversationDrafts();
    QCoro::Task<void> writeConversationDraft(QString conversationId, QString text);

    QCoro::Task<std::optional<QString>> serverEpoch() override;
    QCoro::Task<std::optional<history::HistoryFeedCheckpoint>> feedCheckpoint() override;
    QCoro::Task<std::optional<history::HistoryReconciliationPlan>> reconciliationPlan() override;
    QCoro::Task<std::optional<history::HistoryReconciliationWork>> nextReconciliationWork(QString planId) override;
    QCoro::Task<std::optional<QString>> cursorForProjection(QString conversationId, QString streamId) override;
    QCoro::Task<std::vector<history::ReconciliationWorkItem>> reconciliationWorks(QString planId, QString streamId,
                                                                                std::optional<QString> after,
                                                                                int limit) override;
    QCoro::Task<QStringList> provenProjections(std::map<QString, std::int64_t> requiredProjections,
                                               QString epoch) override;

    // Writes made by synchronisation: these need the can-import check too.
    QCoro::Task<history::HistoryReconciliationPlan> beginReconciliation(
        QString planId, std::optional<history::HistoryFeedCheckpoint> previous, history::HistoryFeedCheckpoint next,
        bool feedHasMore, std::optional<std::int64_t> broadRevision,
        std::map<QString, std::int64_t> requiredProjections) override;
    QCoro::Task<history::HistoryReconciliationPlan> appendReconciliationCatalog(
        QString planId, std::int64_t catalogStep, std::optional<QString> requestCursor,
        std::optional<QString> nextCursor, bool hasMore, QStringList conversationIds) override;
    QCoro::Task<history::ProjectionImportReceipt> importProjection(HistorySyncProjection projection,
                                                                   std::optional<QString> projectionCursor,
                                                                   history::ReconciliationPage page,
                                                                   QString streamId) override;
    QCoro::Task<void> restartReconciliationConversation(QString conversationId, std::optional<QString> nextCursor,
                                                        std::int64_t step, bool stagingUpgrade, QString planId) override;
    QCoro::Task<history::HistoryFeedCheckpoint> completeReconciliation(QString planId) override;
    QCoro::Task<void> abandonReconciliation(QString planId) override;
    QCoro::Task<void> skipReconciliationConversation(QString conversationId, QString planId) override;
    QCoro::Task<void> portableSnapshot(QString filePath, QString password, bool restore);

    // Marks the session closed at once (every later operation fails with "session_changed") and
    // closes the worker. A second call does nothing; a failed worker close reaches the caller.
    QCoro::Task<void> close();

    struct State;

private:
    std::shared_ptr<State> _state;
};

// Whether a stored conversation belongs in the inbox: the server's own flag in the stored visibility
// wins; without it, a group, a conversation with a last message or with local messages does.
bool localHistoryInboxEligible(const history::ConversationRecord& record, bool isGroup, bool hasLastMessage);

// The stream every reconciliation of this history runs on, and its size bound.
inline constexpr const char* kHistorySyncStreamId = "history-sync-v2";
inline constexpr std::int64_t kHistoryMaxReconciliationConversations = 10000;

}  // namespace trivalo::conversations
