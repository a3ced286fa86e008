#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/async/single_flight.h"
#include "core/async/stream.h"
#include "core/state/controller.h"
#include "features/conversations/application/direct_conversation_lifecycle_state.h"
#include "features/conversations/data/direct_conversation_lifecycle_data_source.h"
#include "features/conversations/domain/direct_conversation_state.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <variant>

namespace trivalo::conversations {

// The signed-in user's direct-conversation lists (active and archived), the changes running on
// each conversation, the block status of each known peer, and the tick of timed mutes running
// out. Nothing is shown as changed before the server accepted it: a change marks its lists stale
// and re-reads them, and the re-read lists (or a realtime event that arrives first) show it.
//
// It serves one bound user at a time; every step that waits checks, once it resumes, that the
// repository still exists and that the session generation it captured is still the current one,
// and drops its result otherwise.
class DirectConversationLifecycleRepository final : public state::Controller<DirectConversationLifecycleState> {
public:
    using Scope = ConversationListScope;
    using Operation = DirectConversationOperation;
    using ScopeLoader = std::function<QCoro::Task<QList<ConversationSummary>>(Scope)>;
    using ConversationFinder = std::function<QCoro::Task<std::optional<ConversationSummary>>(QString, Scope)>;
    using MessageCacheClear = std::function<QCoro::Task<void>(QString)>;
    using TimerFactory =
        std::function<std::unique_ptr<async::Timer>(std::chrono::milliseconds, std::function<void()>)>;
    using Signal = std::monostate;

    struct Collaborators {
        std::shared_ptr<DirectConversationLifecycleDataSource> dataSource;
        // Reads one whole list scope.
        ScopeLoader scopeLoader;
        // Reads one conversation of a scope; empty when the local history serves the lists.
        ConversationFinder conversationFinder;
        // Drops what the app holds in memory of one conversation's messages; empty when nothing is held.
        MessageCacheClear messageCacheClear;
        async::Clock* clock = nullptr;
        // Starts the mute-expiry timer; empty: the clock's own timers.
        TimerFactory timerFactory;
        std::optional<async::Stream<DirectConversationUserStateEvent>> userStateEvents;
        std::optional<async::Stream<DirectUserBlockEvent>> blockEvents;
        // One element per realtime (re)connection.
        std::optional<async::Stream<Signal>> connectionSignals;
    };

    explicit DirectConversationLifecycleRepository(Collaborators collaborators);
    ~DirectConversationLifecycleRepository() override;

    // ---- session ----------------------------------------------------------------------------
    // Binds a signed-in user; another user first drops everything of the previous one.
    void startSession(const QString& userId);
    // Drops everything of the bound session; work still running drops its result when it resumes.
    void clearSession();
    // Ends the repository: clears the session and stops listening to the event streams.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Whether the conversation is muted now (a group never is, whatever its summary says).
    bool isEffectivelyMuted(const QString& conversationId) const;

    // ---- re-reads ---------------------------------------------------------------------------
    // Re-reads one list; a re-read of that list already running is joined.
    QCoro::Task<void> refresh(Scope scope);
    QCoro::Task<void> refreshBestEffort(Scope scope);
    QCoro::Task<void> fetchActive();
    // The archived list is re-read on reconnection and events only once it has been asked for.
    QCoro::Task<void> fetchArchived();
    void onReconnect();

    // ---- changes ----------------------------------------------------------------------------
    // Each completes when the change has ended: accepted by the server and the lists re-read.
    QCoro::Task<void> archive(QString conversationId);
    QCoro::Task<void> unarchive(QString conversationId);
    QCoro::Task<void> pin(QString conversationId);
    QCoro::Task<void> unpin(QString conversationId);
    QCoro::Task<void> mute(QString conversationId, DirectConversationMuteDuration duration);
    QCoro::Task<void> unmute(QString conversationId);
    QCoro::Task<void> removeFromList(QString conversationId);
    QCoro::Task<void> clearHistory(QString conversationId);
    QCoro::Task<void> block(QString conversationId, QString targetUserId);
    QCoro::Task<void> unblock(QString conversationId, QString targetUserId);

    std::optional<DirectConversationMutationState> mutationState(const QString& conversationId,
                                                                  Operation operation) const;
    // Re-runs what followed the server's acceptance of a change whose re-read failed; the server
    // is never called again. Fails with "No reconciliation is pending." when there is nothing to redo.
    QCoro::Task<void> retryMutationReconciliation(QString conversationId, Operation operation);

    // ---- blocking -----------------------------------------------------------------------------
    QCoro::Task<DirectConnectionAvailability> fetchBlockStatus(QString userId);
    void applyConnectionAvailability(const QString& userId, DirectConnectionAvailability availability);

    // ---- realtime -----------------------------------------------------------------------------
    void applyRealtimeEvent(const DirectConversationUserStateEvent& event);
    void applyBlockEvent(const DirectUserBlockEvent& event);

    // ---- lookups (the info page of one conversation) -----------------------------------------
    DirectConversationLookupState conversationLookup(const QString& conversationId) const;
    // Keeps the conversation looked for by re-reads until the returned function is called.
    std::function<void()> observeLookup(const QString& conversationId);
    QCoro::Task<void> refreshConversationLookup(QString conversationId);

private:
    struct Token {
        QString userId;
        std::int64_t generation = 0;
    };
    // The one "is it still current?" of the repository's waits: the repository still exists,
    // is not disposed, and is bound under the generation captured before the wait.
    class Guard {
    public:
        Guard(DirectConversationLifecycleRepository* repository, Token token)
            : _repository(repository), _token(std::move(token)) {}
        bool isCurrent() const { return _repository && _repository->isCurrent(_token); }
        DirectConversationLifecycleRepository* operator->() const { return _repository.data(); }
        const Token& token() const { return _token; }

    private:
        QPointer<DirectConversationLifecycleRepository> _repository;
        Token _token;
    };
    using ServerCall = std::function<QCoro::Task<void>(Guard)>;
    using ReconcileStep = std::function<QCoro::Task<void>(Guard)>;
    struct Plan {
        std::set<Scope> scopes;
        ReconcileStep reconcile;
    };
    struct Change {
        Change(QString conversationId, Operation operation, ServerCall serverCall, std::set<Scope> scopes,
               ReconcileStep reconcile = {}, bool serverAlreadyCommitted = false)
            : conversationId(std::move(conversationId)), operation(operation), serverCall(std::move(serverCall)),
              scopes(std::move(scopes)), reconcile(std::move(reconcile)),
              serverAlreadyCommitted(serverAlreadyCommitted) {}
        QString conversationId;
        Operation operation;
        ServerCall serverCall;
        std::set<Scope> scopes;
        ReconcileStep reconcile;
        bool serverAlreadyCommitted = false;
    };
    struct Chain {
        std::uint64_t serial = 0;
        async::Future<void> end;
    };
    // First in, first out: the 257th id forgets the oldest.
    class RecentIds {
    public:
        bool contains(const QString& id) const { return _set.contains(id); }
        void add(const QString& id);
        void clear() { _set.clear(), _order.clear(); }

    private:
        std::unordered_set<QString> _set;
        std::deque<QString> _order;
    };

    bool isBound() const { return !_disposed && !_userId.isEmpty(); }
    bool isCurrent(const Token& token) const;
    Guard guard() { return Guard(this, Token{_userId, _generation}); }
    void publish(DirectConversationLifecycleState next);
    template <class Edit>
    void editScope(Scope scope, Edit edit);
    void markStale(const std::set<Scope>& scopes);
    const ConversationSummary* listed(const QString& conversationId) const;
    bool isListedAsGroup(const QString& conversationId) const;
    void setMutation(const QString& conversationId, Operation operation, DirectConversationMutationState mutation);
    void scheduleMuteExpiry();
    void patchSummaries(Scope scope, const QString& conversationId,
                        const std::function<ConversationSummary(const ConversationSummary&)>& patch);

    QCoro::Task<void> runRefresh(Scope scope);
    QCoro::Task<void> refreshAll(std::set<Scope> scopes);
    QCoro::Task<void> runChange(Change change);
    QCoro::Task<DirectConnectionAvailability> readBlockStatus(QString userId, Guard guard);
    QCoro::Task<DirectConnectionAvailability> runBlockStatusRead(QString userId, Guard guard);
    QCoro::Task<void> clearCachedMessages(QString conversationId, Guard guard);
    static QCoro::Task<void> reconcileBlock(Guard self, QString targetUserId);
    Change blockChange(QString conversationId, QString targetUserId, bool blocking);
    void forgetLookup(const QString& conversationId);

    Collaborators _c;
    async::ScopedSubscription _userStateSubscription;
    async::ScopedSubscription _blockSubscription;
    async::ScopedSubscription _connectionSubscription;

    QString _userId;
    std::int64_t _generation = 0;
    bool _disposed = false;
    bool _archivedRequested = false;
    std::int64_t _changeEpoch = 0;
    std::map<Scope, async::SingleFlight<void>> _reReads;
    std::map<QString, async::SingleFlight<DirectConnectionAvailability>> _blockReads;
    std::map<QString, Chain> _chains;
    std::uint64_t _nextChainSerial = 0;
    std::map<QString, Plan> _plans;
    std::map<QString, std::int64_t> _stateRevisions;
    std::map<QString, std::int64_t> _blockRevisions;
    std::map<QString, std::int64_t> _blockChangeCounts;
    RecentIds _seenStateEvents;
    RecentIds _seenBlockEvents;
    std::set<QString> _removedIds;
    std::vector<QString> _observedOrder;
    std::map<QString, int> _observers;
    std::set<std::pair<QString, Scope>> _confirmedLookups;
    std::unique_ptr<async::Timer> _muteTimer;
};

}  // namespace trivalo::conversations
