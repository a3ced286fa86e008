#pragma once

#include "base/json_reading.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/session/session_guard.h"
#include "core/state/controller.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "features/conversations/data/messages_data_source.h"
#include "features/conversations/data/offline_message_queue_repository.h"
#include "features/conversations/data/realtime_events.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/direct_conversation_lifecycle.h"
#include "features/conversations/domain/message_poll.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace trivalo::conversations {

namespace messages_texts {
inline const QString inactiveConversation = QStringLiteral("Inactive conversation.");
inline const QString pollUnavailable = QStringLiteral("Poll unavailable.");
inline const QString voteInProgress = QStringLiteral("Vote in progress.");
inline const QString conversationUnavailable = QStringLiteral("Conversa indisponível.");
}  // namespace messages_texts

// The published value of one open chat: loading, the list (oldest first), or the error of a load
// that had nothing to show. States have no equality on purpose: publishing the same list again
// still notifies (the typing mark rides on that).
struct MessagesState {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    std::shared_ptr<const QList<ChatMessage>> messages;
    std::exception_ptr error;

    static MessagesState loading() { return {}; }
    static MessagesState data(QList<ChatMessage> list) {
        return {Kind::data, std::make_shared<const QList<ChatMessage>>(std::move(list)), {}};
    }
};

// The collaborators of one controller, each optional: an absent one turns off what it serves.
// The provider binds them to the history controller, the realtime source and the repositories;
// tests give fakes.
struct MessagesOperations {
    template <class F>
    using Fn = std::function<F>;

    // The history reader and its synchronisation (API mode only).
    Fn<QCoro::Task<LocalHistoryPage<ChatMessage>>(std::optional<QString> pageToken)> readLocal;
    Fn<QCoro::Task<void>()> synchronizeHistory;
    // Realtime emissions.
    Fn<void(QString conversationId, QStringList messageIds)> confirmDelivered;
    Fn<void(QString conversationId, QStringList messageIds)> markReadRemotely;
    Fn<async::Future<void>(QString conversationId)> sendRemoteTypingStart;
    Fn<async::Future<void>(QString conversationId)> sendRemoteTypingStop;
    Fn<bool()> isRemoteRealtimeConnected;
    // Server changes of one message (API mode).
    Fn<QCoro::Task<ChatMessage>(QString emoji, QString messageId)> addRemoteReaction;
    Fn<QCoro::Task<ChatMessage>(QString messageId)> removeRemoteReaction;
    Fn<QCoro::Task<ChatMessage>(QString content, QString messageId)> editRemoteMessage;
    // `isCurrent`: the controller is still the live entry of the session it was built for.
    Fn<QCoro::Task<ChatMessage>(std::function<bool()> isCurrent, QString messageId)> deleteRemoteMessage;
    Fn<QCoro::Task<void>(QString messageId)> hideRemoteMessage;
    // The conversation list and the direct conversation's state.
    Fn<void(const ChatMessage&)> onRemoteMessageSent;
    Fn<void(DirectConnectionAvailability)> onConnectionAvailability;
    // The conversation repository (both modes).
    Fn<QCoro::Task<MessagePage>(QString conversationId, std::optional<QString> before)> messagesPage;
    Fn<QCoro::Task<ChatMessage>(QString clientId, QString content, QString conversationId, OutgoingMessageParts parts)>
        sendText;
    Fn<QCoro::Task<MessagePoll>(QString messageId)> readPoll;
    Fn<QCoro::Task<MessagePoll>(std::function<bool()> isCurrent, QString messageId, QString optionId)> votePoll;
    Fn<QCoro::Task<ChatMessage>(QString clientId, QString conversationId, std::function<bool()> isCurrent,
                                QStringList options, QString question)>
        createPoll;
    Fn<QCoro::Task<ChatMessage>(QString clientId, QString conversationId, std::function<bool()> isCurrent,
                                QString userId)>
        shareContact;
    // The local configuration: the offline text queue and the stand-by gateway's send.
    std::shared_ptr<OfflineMessageQueueRepository> offlineQueue;
    Fn<async::Future<std::optional<formatting::Json>>(formatting::Json payload)> gatewaySend;
};

// What the controller listens to; absent streams are not listened to.
struct MessagesEventSources {
    // The realtime source (API mode).
    std::optional<async::Stream<ChatMessage>> messages;
    std::optional<async::Stream<RealtimeReceipt>> receipts;
    std::optional<async::Stream<std::monostate>> connected;
    std::optional<async::Stream<RemoteReactionUpdate>> reactions;
    std::optional<async::Stream<RemoteMessageEdit>> edits;
    std::optional<async::Stream<RemoteMessageDeletion>> deletions;
    std::optional<async::Stream<RemoteTypingEvent>> typing;
    // Both modes.
    std::optional<async::Stream<PollUpdate>> pollUpdates;
    // The stand-by gateway (local mode): raw payloads.
    std::optional<async::Stream<formatting::Json>> gatewayMessages;
    std::optional<async::Stream<formatting::Json>> gatewayReceipts;
    std::optional<async::Stream<std::monostate>> gatewayConnected;
    std::optional<async::Stream<std::monostate>> gatewayDisconnected;
};

// The delete-for-everyone rule the chat screen also uses to offer the choice: the user's own
// message, not deleted, hidden, pending or failed, created less than 24 hours before `now`.
bool canDeleteMessageForEveryone(const ChatMessage& message, const std::optional<QString>& currentUserId,
                                 const QDateTime& now);

// The message list of one open conversation. With the history reader (API mode) the list is a
// window read from the local history, newest pages first, and every outside change only asks for
// a history synchronisation: the window is read again when the history's revision moves. Without
// it (the local configuration) the list is REST pages merged with the offline text queue and
// events are merged into it directly.
//
// Stale work is dropped by counters, not locks: `loadGeneration` guards loads and window reads,
// `viewGeneration` guards search pages; every wait is followed by the one `current` check.
class MessagesController : public state::Controller<MessagesState> {
    Q_OBJECT

public:
    struct Options {
        Conversation conversation;
        // Taken when the entry was built: no identity means no session (an empty list).
        auth::SessionGuard session;
        bool conversationActive = true;
        bool useRemoteApi = true;
        async::Clock* clock = nullptr;
        MessagesOperations operations;
        MessagesEventSources events;
        std::chrono::milliseconds typingTimeout{3000};
        std::chrono::milliseconds localTypingTimeout{3000};
    };

    static constexpr int windowPageSize = 50;

    explicit MessagesController(Options options, QObject* parent = nullptr);
    ~MessagesController() override;

    const Conversation& conversation() const { return _conversation; }
    // The user the controller was made for (none without a session).
    const std::optional<QString>& currentUserId() const { return _currentUserId; }
    std::optional<QList<ChatMessage>> messages() const;

    bool hasMore() const { return _hasMore; }
    const std::optional<QString>& nextPageToken() const { return _nextPageToken; }
    std::int64_t viewGeneration() const { return _viewGeneration; }
    bool isLoadingOlder() const { return _isLoadingOlder; }
    std::exception_ptr loadIssue() const { return _loadIssue; }
    const std::optional<ChatMessage>& replyTarget() const { return _replyTarget; }
    const std::optional<ChatMessage>& editTarget() const { return _editTarget; }
    const std::optional<ChatMessage>& deleteTarget() const { return _deleteTarget; }
    bool remoteTyping() const { return _remoteTyping; }
    // Whether the chat is on screen in the foreground (setChatActive).
    bool chatActive() const { return _chatActive; }
    const std::optional<QString>& typingUserId() const { return _typingUser; }
    bool supportsDeleteForMe() const;
    bool supportsDeleteForEveryone() const;

    // ---- loading ----------------------------------------------------------------------------
    QCoro::Task<void> load();
    QCoro::Task<void> older();
    // Joins the refresh in flight; `invalidated` empties the list at once and re-reads at least
    // as many messages as it held.
    async::Future<void> refreshLocal(bool invalidated = false);
    // One page of older messages for in-chat search, read under `generation` (viewGeneration).
    QCoro::Task<LocalHistoryPage<ChatMessage>> readSearchPage(QString pageToken, std::int64_t generation);

    void endSession();
    void clear();
    void dispose();

    // ---- events -----------------------------------------------------------------------------
    void received(const ChatMessage& message);
    void setChatActive(bool active);
    void onComposerChanged(const QString& text);
    void stopLocalTyping();
    void applyRemoteEdit(const RemoteMessageEdit& edit);
    void applyRemoteDeletion(const RemoteMessageDeletion& deletion);
    void applyRemoteReaction(const RemoteReactionUpdate& update);
    QCoro::Task<void> syncOfflineQueue();

    // ---- sending and actions ----------------------------------------------------------------
    QCoro::Task<bool> send(QString clientId, QString content, QString senderId);
    QCoro::Task<bool> sendForwardedText(QStringList attachmentIds, QString clientId, QString content,
                                        MessageForwardReference forwardedFrom);
    void startReply(const ChatMessage& message);
    void cancelReply();
    void startEdit(const ChatMessage& message, bool shownAsDeleted);
    void cancelEdit();
    QCoro::Task<bool> savePendingEdit(QString text);
    bool applyPendingEdit(const QString& text);
    void startDelete(const QString& messageOrClientId);
    void cancelDelete();
    QCoro::Task<bool> deletePendingMessage(MessageDeletionScope scope);
    bool addOrReplaceReaction(const QString& emoji, const QString& messageOrClientId);
    bool removeCurrentUserReaction(const QString& messageOrClientId);
    QCoro::Task<void> createPoll(QString clientId, QStringList options, QString question);
    QCoro::Task<void> votePoll(QString messageId, QString optionId);
    QCoro::Task<void> shareContact(QString clientId, std::function<bool()> isCurrent, QString userId);
    QCoro::Task<bool> retryMessage(QString clientId);

signals:
    // Targets, typing marks, paging flags and the load issue: what is not in the published list.
    void detailsChanged();

private:
    using Self = QPointer<MessagesController>;
    using ReactionChange = std::function<QList<MessageReaction>(const QList<MessageReaction>&)>;

    // The one check after every wait: the object lives, is not disposed and its session is bound.
    static bool current(const Self& self);
    bool bound() const;
    bool hasReader() const { return static_cast<bool>(_ops.readLocal); }

    void publishList(QList<ChatMessage> list);
    QList<ChatMessage> listOrEmpty() const;
    ChatMessage reconciled(const std::optional<ChatMessage>& existing, const ChatMessage& incoming) const;
    QList<ChatMessage> merged(const QList<ChatMessage>& first, const QList<ChatMessage>& second) const;
    bool isIncomingServerMessage(const ChatMessage& message) const;

    static QCoro::Task<void> runLocalLoad(Self self);
    static QCoro::Task<void> runRefresh(Self self, std::uint64_t serial);
    static QCoro::Task<void> windowRead(Self self);
    static QCoro::Task<void> readOlderPage(Self self);
    // Messages read from the history as the window shows them: statuses the receipts prove,
    // oldest first, the user's own poll choices kept.
    QList<ChatMessage> shapedFromHistory(QList<ChatMessage> read);
    static QCoro::Task<void> runOlder(Self self);
    static QCoro::Task<void> backgroundSync(Self self);
    void synchronizeInBackground();

    // Events.
    void confirmMessageDelivered(const ChatMessage& message);
    void markVisibleMessagesRead();
    void onReceiptConnection();
    void onApiReceipt(const RealtimeReceipt& receipt);
    void onGatewayReceipt(const formatting::Json& payload);
    void onGatewayMessage(const formatting::Json& payload);
    void handleTyping(const RemoteTypingEvent& event);
    void clearRemoteTyping();
    void notifyTypingState();
    bool updateMessageReactions(const QString& key, const ReactionChange& change);
    void onPollUpdate(const PollUpdate& update);
    void applyPollSnapshot(const QString& messageId, const MessagePoll& poll);
    void refreshPersonalVote(const QString& messageId);
    static QCoro::Task<void> runPersonalVote(Self self, QString messageId);

    // Sending.
    static QCoro::Task<bool> sendRemoteText(Self self, QString clientId, QString content, OutgoingMessageParts parts);
    static QCoro::Task<bool> sendLocal(Self self, QString clientId, QString content, QString senderId);
    void receiveSendConfirmation(const ChatMessage& message);
    void applyConnectionError(std::exception_ptr error);
    bool consumeBlockedAck(const OfflineMessage& entry, const formatting::Json& ack, const ChatMessage& local);
    static QCoro::Task<void> markFailed(Self self, ChatMessage local, OfflineMessage entry);
    void applyLocalFailure(const ChatMessage& local);
    async::Future<void> removeConfirmedOfflineMessage(const QString& clientId);
    static QCoro::Task<void> runQueueRemoval(Self self, std::shared_ptr<OfflineMessageQueueRepository> queue,
                                             QString clientId, std::uint64_t serial);
    MessageReply messageReplyFor(const ChatMessage& message) const;
    static QCoro::Task<bool> runDeletion(Self self, MessageDeletionScope scope);
    bool changeReactions(const QString& key, const std::optional<QString>& emoji);
    void sendOptimisticReaction(const QString& serverId, QList<MessageReaction> previous, std::optional<QString> emoji);
    static QCoro::Task<void> runOptimisticReaction(Self self, QString serverId, QList<MessageReaction> previous,
                                                   std::optional<QString> emoji, std::uint64_t operation);
    std::function<bool()> activeCheck() const;
    static QCoro::Task<void> syncAndRefresh(Self self);

    Conversation _conversation;
    auth::SessionGuard _session;
    std::optional<QString> _currentUserId;
    bool _sessionBound = false;
    bool _conversationActive = true;
    bool _useRemoteApi = true;
    async::Clock* _clock = nullptr;
    MessagesOperations _ops;
    std::chrono::milliseconds _typingTimeout;
    std::chrono::milliseconds _localTypingTimeout;
    std::vector<async::ScopedSubscription> _subscriptions;

    bool _hasMore = true;
    std::optional<QString> _nextPageToken;
    std::int64_t _viewGeneration = 0;
    bool _isLoadingOlder = false;
    std::exception_ptr _loadIssue;
    std::optional<ChatMessage> _replyTarget;
    std::optional<ChatMessage> _editTarget;
    std::optional<ChatMessage> _deleteTarget;

    int _windowTarget = windowPageSize;
    std::uint64_t _loadGeneration = 0;
    bool _loading = false;
    std::optional<async::Future<void>> _refreshInFlight;
    std::uint64_t _refreshSerial = 0;
    bool _refreshAgain = false;
    bool _disposed = false;
    bool _chatActive = false;

    QSet<QString> _deliveryConfirmed;
    QSet<QString> _readMarked;
    bool _remoteTyping = false;
    std::optional<QString> _typingUser;
    std::optional<QDateTime> _typingTime;
    std::unique_ptr<async::Timer> _remoteTypingTimer;
    bool _localTypingSent = false;
    std::optional<QString> _localTypingConversation;
    std::unique_ptr<async::Timer> _localTypingTimer;
    QSet<QString> _pollRefreshRunning;
    QSet<QString> _pollRefreshAgain;

    bool _remoteSendInFlight = false;
    std::map<QString, std::pair<std::uint64_t, async::Future<void>>> _queueRemovals;
    std::uint64_t _queueRemovalSerial = 0;
    QHash<QString, std::uint64_t> _reactionOperations;
    std::uint64_t _reactionSerial = 0;
    QSet<QString> _votesInFlight;
    // polls: the user's own choice as the vote's answer stated it, by message id. The history's
    // copies of a poll are the same for every member, so a window read would drop the choice.
    QHash<QString, MessagePoll> _personalPolls;
    bool _deletionInFlight = false;
    QHash<QString, ChatMessage> _deletionConfirmations;
};

}  // namespace trivalo::conversations
