#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "features/conversations/application/group_event_window.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/data/group_conversation_repository.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation.h"
#include "features/conversations/domain/group_conversation.h"
#include "features/conversations/domain/group_conversation_event.h"
#include "features/conversations/domain/remote_presence.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The app-wide list of the signed-in user's conversations. Every publication notifies, even
// with the same conversations: presence labels recompute on it.
struct ConversationsState {
    enum class Phase { loading, data, error };
    Phase phase = Phase::loading;
    QList<Conversation> conversations;
    std::exception_ptr error;

    bool hasData() const { return phase == Phase::data; }
};

// The list of conversations, the presence of the people in them and the group caches, for the
// whole signed-in session. With the local history the list is the history's inbox and every
// change of a message or a group only asks for a synchronisation; without it (the local mode)
// the list comes from the conversation repository and is moved by the messages handed in.
class ConversationsController final : public state::Controller<ConversationsState> {
    Q_OBJECT
public:
    static constexpr int memberPageSize = 30;
    static constexpr int rememberedGroupEvents = 256;

    // What the controller needs of the local history.
    struct History {
        std::function<void()> requestSynchronization;
        std::function<QCoro::Task<void>()> retry;
        std::function<QCoro::Task<std::optional<bool>>(QString conversationId)> conversationAvailable;
    };
    // The server's list for the local mode; the first read is given a currency test.
    struct Listing {
        std::function<QCoro::Task<QList<Conversation>>(std::function<bool()> isCurrent)> initial;
        std::function<QCoro::Task<QList<Conversation>>()> later;
    };
    struct Presence {
        async::Stream<PresenceSnapshot> snapshots;
        async::Stream<RemotePresence> updates;
        QList<RemotePresence> cache;
        // Replaces the realtime subscription with exactly these users.
        std::function<void(const QStringList& userIds)> updateSubscription;
    };
    struct Collaborators {
        Listing listing;
        std::optional<History> history;
        std::shared_ptr<GroupConversationRepository> groups;
        std::optional<QString> currentUserId;
        std::optional<Presence> presence;
        std::optional<async::Stream<GroupConversationEvent>> groupEvents;
        bool authenticated = false;
        std::function<void(const QString& conversationId)> restoreMessageKey;
        // Forgets what the app holds for a group the user lost; runs once per removal.
        std::function<void(const QString& conversationId, const std::optional<Conversation>& conversation)>
            groupRemovalCleanup;
    };

    explicit ConversationsController(Collaborators collaborators);
    ~ConversationsController() override;

    QCoro::Task<void> load();
    void upsert(const ChatMessage& message);
    void replaceFromHistory(const LocalHistoryViewState& view);
    // Keeps the peer's presence subscribed until the returned function is called.
    std::function<void()> observeDirectPeer(const Contact& peer);
    std::optional<Contact> unlistedDirectPeer(const QString& userId) const;
    const QHash<QString, RemotePresence>& presenceByUserId() const { return _presence; }
    QStringList presenceSubscription() const;
    void clear();
    void dispose();
    bool isActive() const { return !_disposed && _active; }

    // Groups. Without a group repository each of these fails with the "unavailable" kind.
    const QHash<QString, GroupConversationDetails>& groupDetailsById() const { return _groupDetails; }
    const QHash<QString, GroupMemberPage>& memberPagesByGroupId() const { return _memberPages; }
    QCoro::Task<GroupConversationDetails> getGroupDetails(QString conversationId);
    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest request);
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString conversationId, UpdateGroupMetadataRequest request);
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString conversationId,
                                                                 TransferGroupOwnershipRequest request);
    QCoro::Task<GroupMember> updateGroupMemberRole(QString conversationId, QString memberUserId,
                                                   UpdateGroupMemberRoleRequest request);
    QCoro::Task<AddGroupMembersResult> addGroupMembers(QString conversationId, AddGroupMembersRequest request);
    QCoro::Task<void> removeGroupMember(QString conversationId, QString memberUserId);
    QCoro::Task<void> deleteEmptyGroup(QString conversationId);
    QCoro::Task<std::optional<GroupMemberPage>> getGroupMembers(QString conversationId,
                                                                std::optional<QString> cursor = std::nullopt);
    bool isGroupRemoved(const QString& conversationId) const { return _removedGroups.contains(conversationId); }
    // The user the list was made for.
    const std::optional<QString>& currentUserId() const { return _c.currentUserId; }

signals:
    // Conversations a message was confirmed in; only in the local mode.
    void conversationConfirmed(const QString& conversationId);

private:
    struct LoadToken {};
    struct ObservedPeer {
        std::uint64_t observation;
        Contact contact;
    };

    QCoro::Task<void> performLoad();
    bool loadIsCurrent(std::int64_t generation, const std::shared_ptr<LoadToken>& token) const;
    void publishData(QList<Conversation> conversations);
    void subscribeToParticipants(const QList<Conversation>& conversations);
    void updatePeerSubscriptions();
    void applyPresenceSnapshot(const PresenceSnapshot& snapshot);
    void applyPresenceUpdate(const RemotePresence& presence);
    void notifyPresenceChanged();

    GroupConversationRepository& groups() const;
    void requestSynchronization();
    void storeGroup(const GroupConversationDetails& details);
    void invalidateGroupMembers(const QString& conversationId);
    void updateCachedMember(const QString& conversationId, const GroupMember& member);
    void applyGroupEvent(const GroupConversationEvent& event);
    void removeGroup(const QString& conversationId);
    void applyGroupRemoval(const QString& conversationId);
    void restoreGroup(const QString& conversationId);
    QCoro::Task<void> reconcileHistoryGroups(std::int64_t revision);
    void applyHistoryConversations(const LocalHistoryViewState& view);
    bool applyHistoryChange(const LocalHistoryViewState& view);
    void rememberUnlistedPeers(const LocalHistoryViewState& view);
    // Counts the members of `conversation` in (or out of) the participants; whether the set of
    // participants changed.
    bool countParticipants(const Conversation& conversation, int by);
    QCoro::Task<void> refreshGroupDetails(QString conversationId);
    void resetGroupCaches();

    Collaborators _c;
    QHash<QString, RemotePresence> _presence;
    QList<ObservedPeer> _observedPeers;
    std::uint64_t _peerObservations = 0;
    QHash<QString, Contact> _unlistedPeers;
    // The people of the listed conversations, each with the number of conversations naming them.
    QHash<QString, int> _participants;
    std::int64_t _loadGeneration = 0;
    std::shared_ptr<LoadToken> _loadToken;
    std::optional<async::Future<void>> _sharedLoad;
    std::int64_t _sharedLoadSerial = 0;
    bool _disposed = false;
    bool _active = true;
    bool _initialLoadCompleted = false;
    std::int64_t _reconciledRevision = -1;
    // The history's conversations the list was last made from, and the list made.
    struct FromHistory {
        QList<ConversationSummary> view;
        std::optional<auth::StoredAuthenticatedSession> identity;
        QList<Conversation> published;
        // Positions in `view` of the conversations the inbox leaves out, ascending: a position in
        // `view` less the ones of these before it is the position in `published`.
        std::vector<int> hidden;
    };
    std::optional<FromHistory> _fromHistory;

    QHash<QString, GroupConversationDetails> _groupDetails;
    QHash<QString, GroupMemberPage> _memberPages;
    QHash<QString, std::shared_ptr<LoadToken>> _memberTokens;
    GroupEventWindow _groupEvents{rememberedGroupEvents};
    QSet<QString> _removedGroups;
    std::map<QString, Conversation> _historyGroups;

    async::ScopedSubscription _snapshotSubscription;
    async::ScopedSubscription _updateSubscription;
    async::ScopedSubscription _groupEventSubscription;
};

}  // namespace trivalo::conversations
