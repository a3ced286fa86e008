/*
 * Holds the conversation list with its presence, and the group calls and caches beside it. The
 * list comes from `load` or, when a history is given, from the views passed to
 * `replaceFromHistory`; `load` and `upsert` then merely prompt the history. Loads and member reads
 * carry a token, so an answer overtaken by a newer request is dropped. Group answers and events
 * update the caches and ask the history to synchronize. A view with a new revision then starts
 * `reconcileHistoryGroups`, which settles which groups are gone.
 */
#include "features/conversations/application/conversations_controller.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace trivalo::conversations {

namespace {

void ignoreError(std::exception_ptr) {}

// Takes both outcomes of a task nobody waits for. A failure is dropped here, so a task started
// this way has to report its own, as `performLoad` does through the state.
void runDetached(QCoro::Task<void> task) { async::toFuture(std::move(task)).then([] {}, ignoreError); }

}  // namespace

// Cached presence is taken over before the streams are listened to, so a newer event overwrites
// the cached value and not the reverse. The first load starts here only for an authenticated user.
ConversationsController::ConversationsController(Collaborators collaborators) : _c(std::move(collaborators)) {
    if (_c.presence) {
        for (const RemotePresence& presence : _c.presence->cache) _presence.insert(presence.userId, presence);
        _snapshotSubscription = _c.presence->snapshots.listen(
            [this](const PresenceSnapshot& snapshot) { applyPresenceSnapshot(snapshot); }, ignoreError);
        _updateSubscription = _c.presence->updates.listen(
            [this](const RemotePresence& presence) { applyPresenceUpdate(presence); }, ignoreError);
    }
    if (_c.groupEvents) {
        _groupEventSubscription = _c.groupEvents->listen(
            [this](const GroupConversationEvent& event) { applyGroupEvent(event); }, ignoreError);
    }
    if (_c.authenticated) runDetached(load());
}

ConversationsController::~ConversationsController() { dispose(); }

// ---- the list -----------------------------------------------------------------------------------

QCoro::Task<void> ConversationsController::load() {
    if (!isActive()) co_return;
    if (_c.history) {
        // The list then comes only from the history's view; its failures are the history's.
        QCoro::Task<void> retry = _c.history->retry();
        co_await retry;
        co_return;
    }
    // Until the first list has arrived, callers share one load; after that each call runs its own
    // and the newest wins.
    if (_sharedLoad) {
        // A copy, because `release` may reset the member while this call waits.
        const async::Future<void> joined = *_sharedLoad;
        co_await joined;
        co_return;
    }
    if (_initialLoadCompleted) {
        QCoro::Task<void> reload = performLoad();
        co_await reload;
        co_return;
    }
    const async::Future<void> shared = async::toFuture(performLoad());
    _sharedLoad = shared;
    const std::int64_t serial = ++_sharedLoadSerial;
    QPointer<ConversationsController> self(this);
    // Clears itself when it ends, unless a newer shared load replaced it meanwhile.
    const auto release = [self, serial] {
        if (self && self->_sharedLoadSerial == serial) self->_sharedLoad.reset();
    };
    shared.then(release, [release](std::exception_ptr) { release(); });
    co_await shared;
}

// A load goes stale when a newer one starts, or on `clear` and `dispose`: all raise the generation
// and replace or reset the token. If load 5 starts while load 4 waits, the answer to 4 is dropped
// even when it comes last.
bool ConversationsController::loadIsCurrent(std::int64_t generation, const std::shared_ptr<LoadToken>& token) const {
    return isActive() && generation == _loadGeneration && token == _loadToken;
}

QCoro::Task<void> ConversationsController::performLoad() {
    if (!isActive()) co_return;
    const std::int64_t generation = ++_loadGeneration;
    const auto token = std::make_shared<LoadToken>();
    _loadToken = token;
    // The former list gives way to the default state while the load runs.
    setState(ConversationsState{});
    QPointer<ConversationsController> self(this);
    // Still true after a failed first load, so the next one uses the initial listing again.
    const bool initial = !_initialLoadCompleted;
    try {
        QList<Conversation> list;
        if (initial) {
            auto isCurrent = [self, generation, token] { return self && self->loadIsCurrent(generation, token); };
            QCoro::Task<QList<Conversation>> read = _c.listing.initial(isCurrent);
            list = co_await read;
        } else {
            QCoro::Task<QList<Conversation>> read = _c.listing.later();
            list = co_await read;
        }
        // Overtaken: the state now belongs to the newer load or to `clear`, so nothing is
        // published.
        if (!self || !self->loadIsCurrent(generation, token)) co_return;
        _initialLoadCompleted = true;
        publishData(std::move(list));
    } catch (...) {
        if (!self || !self->loadIsCurrent(generation, token)) co_return;
        // The failure ends up in the state and is not rethrown, so awaiting `load` does not throw
        // when the listing fails.
        setState(ConversationsState{ConversationsState::Phase::error, {}, std::current_exception()});
    }
    // Asked once more, in case setting the state led to another load or to the end of the
    // controller.
    if (self && self->loadIsCurrent(generation, token)) _loadToken.reset();
}

void ConversationsController::publishData(QList<Conversation> conversations) {
    setState(ConversationsState{ConversationsState::Phase::data, std::move(conversations), nullptr});
}

// Without a history the conversation moves to the front with its new last message, whatever the
// message's time: for a message in c, [a, b, c] becomes [c, a, b]. With a history the list is left
// alone and a synchronization is requested.
void ConversationsController::upsert(const ChatMessage& message) {
    if (!isActive()) return;
    if (_c.history) {
        requestSynchronization();
        return;
    }
    emit conversationConfirmed(message.conversationId());
    if (!state().hasData()) return;
    QList<Conversation> list = state().conversations;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Conversation& c) { return c.id == message.conversationId(); });
    // The message alone does not give the row of an unlisted conversation, so the whole list is
    // read anew.
    if (found == list.end()) {
        runDetached(load());
        return;
    }
    // Copied out before the erase, which invalidates `found`.
    Conversation moved = *found;
    list.erase(found);
    moved.lastMessage = std::make_shared<const ChatMessage>(message);
    moved.updatedAt = message.createdAt();
    list.prepend(std::move(moved));
    publishData(std::move(list));
}

void ConversationsController::replaceFromHistory(const LocalHistoryViewState& view) {
    if (!isActive() || !_c.history) return;
    // Most publications of the history move only its flags and hand the same conversations: the
    // list made from them last stands as long as nothing else has replaced it meanwhile.
    const bool sameConversations = _fromHistory && _fromHistory->view.isSharedWith(view.conversations) &&
                                   _fromHistory->identity == view.identity &&
                                   state().hasData() && state().conversations.isSharedWith(_fromHistory->published);
    // A view takes the cheapest way that holds: nothing to do, just the changed rows, or the whole
    // list. Presence changes republish the same shared list and so keep the first way open; a
    // group removal publishes another list and closes it.
    if (!sameConversations && !applyHistoryChange(view)) applyHistoryConversations(view);
    if (view.localRevision != _reconciledRevision) {
        // Noted before the pass starts, as the pass compares it with its own revision after each
        // answer and gives up once they differ.
        _reconciledRevision = view.localRevision;
        runDetached(reconcileHistoryGroups(view.localRevision));
    }
}

// Builds the inbox from the whole view and keeps both lists with the hidden positions, the basis
// `applyHistoryChange` needs for the next view. `hidden` comes out ascending, which
// `inboxPosition` relies on.
void ConversationsController::applyHistoryConversations(const LocalHistoryViewState& view) {
    // Done before the publication, so that whoever reacts to the new list finds the peers that go
    // with it.
    rememberUnlistedPeers(view);
    QList<Conversation> list;
    std::vector<int> hidden;
    for (qsizetype at = 0; at < view.conversations.size(); ++at) {
        const ConversationSummary& summary = view.conversations.at(at);
        if (summary.inboxEligible()) {
            list.append(summary.toConversation());
        } else {
            hidden.push_back(int(at));
        }
    }
    publishData(list);
    _fromHistory = FromHistory{view.conversations, view.identity, list, std::move(hidden)};
    subscribeToParticipants(list);
    for (const Conversation& conversation : list) {
        // Entries are added or renewed, and stay when a group leaves the list:
        // `reconcileHistoryGroups` must still be able to ask about it.
        if (conversation.type == ConversationType::group) _historyGroups[conversation.id] = conversation;
    }
}

namespace {

// The position among the rows a change leaves alone of the `rank`-th of them (from 0), in a list
// where the rows at `changed` (ascending) are the others.
int unchangedPosition(const std::vector<int>& changed, int rank) {
    // Starts as if nothing had changed and steps over each changed row at or before it. With
    // changed rows {1, 3} the rows left alone are 0, 2, 4 and so on; rank 1 starts at 1, steps
    // over row 1 and stops at 2.
    int at = rank;
    for (const int other : changed) {
        if (other > at) break;
        ++at;
    }
    return at;
}

// Where the row at `at` of the history's list stands in the inbox, which leaves out `hidden`.
int inboxPosition(const std::vector<int>& hidden, int at) {
    // Subtracts the hidden rows that stand before it: with {1, 4} hidden, row 5 of the history is
    // row 3 of the inbox. The binary search needs `hidden` sorted.
    return at - int(std::lower_bound(hidden.begin(), hidden.end(), at) - hidden.begin());
}

}  // namespace

// A pass publishes the history for every few conversations it imports. Making every row of the
// list again for each publication kept the GUI thread busy for most of a synchronisation; when the
// history names the few it changed, from the very list this one was made from, only their rows
// leave and come back, and the list is changed where it stands. The result is the one the whole
// build makes from the same publication.
bool ConversationsController::applyHistoryChange(const LocalHistoryViewState& view) {
    // The checks up to the size limit come before anything is modified, so returning false leaves
    // the state whole for the full build.
    if (!_fromHistory || !view.change || _fromHistory->identity != view.identity) return false;
    // The positions worked out below refer to the list published from the last view; in a list
    // that replaced it they would point at other rows.
    if (!state().hasData() || !state().conversations.isSharedWith(_fromHistory->published)) return false;
    const LocalHistoryViewState::ConversationsChange& change = *view.change;
    const FromHistory& made = *_fromHistory;
    // Shared storage proves that this is the very same list without comparing rows: `_fromHistory`
    // holds on to it, so a change made elsewhere would have gone to a separate copy.
    if (!change.from.isSharedWith(made.view) || !change.fits(view.conversations)) return false;
    // Beyond that many every row shifts several times: a new build costs less.
    const std::size_t most = std::size_t(std::max<qsizetype>(32, view.conversations.size() / 16));
    // For 320 rows the limit is 32, for 1600 rows it is 100, applied to leaving and arriving rows
    // separately.
    if (change.before.size() > most || change.after.size() > most) return false;

    const auto hiddenDirect = [](const ConversationSummary& s) {
        return !s.inboxEligible() && s.type() == ConversationType::direct;
    };
    // Hidden direct rows are the source of `_unlistedPeers`; unless one of them leaves or arrives,
    // that map need not be rebuilt.
    bool peersMoved = false;
    for (const int at : change.before) peersMoved = peersMoved || hiddenDirect(made.view.at(at));
    for (const int at : change.after) peersMoved = peersMoved || hiddenDirect(view.conversations.at(at));

    // The rows the inbox leaves out, where they stand in the new list.
    std::vector<int> hidden;
    // Counts the leaving rows before `at`, so `at - passed` is the row's rank among those left
    // alone. Both lists ascend, so one walk is enough. With row 2 leaving and row 0 arriving,
    // hidden row 5 has rank 4 and lands at 5 again.
    std::size_t passed = 0;
    for (const int at : made.hidden) {
        while (passed < change.before.size() && change.before[passed] < at) ++passed;
        // This row itself leaves; if it comes back hidden, the loop over `change.after` adds it at
        // its new position.
        if (passed < change.before.size() && change.before[passed] == at) continue;
        hidden.push_back(unchangedPosition(change.after, at - int(passed)));
    }
    for (const int at : change.after) {
        if (!view.conversations.at(at).inboxEligible()) hidden.push_back(at);
    }
    // Has to be complete and sorted before `inboxPosition` searches it for the arriving rows.
    std::sort(hidden.begin(), hidden.end());

    // Leaving rows are positions in the old inbox and go by the old hidden rows; the arriving ones
    // below go by the new.
    std::vector<int> leaving;
    for (const int at : change.before) {
        if (made.view.at(at).inboxEligible()) leaving.push_back(inboxPosition(made.hidden, at));
    }
    std::vector<std::pair<int, Conversation>> arriving;
    for (const int at : change.after) {
        const ConversationSummary& summary = view.conversations.at(at);
        if (summary.inboxEligible()) arriving.emplace_back(inboxPosition(hidden, at), summary.toConversation());
    }

    if (peersMoved) rememberUnlistedPeers(view);
    // Ours let go, the state's list is the only one left: it changes without a copy.
    _fromHistory.reset();
    // `made` referred into `_fromHistory`, which was just reset, and must not be read from here
    // on.
    QList<Conversation> left;
    QList<Conversation> list;
    updateState([&](ConversationsState& s) {
        // Taken from the highest position down, so a removal does not shift those still to come.
        // Arrivals then go in ascending, each at its final place: with 1 and 3 leaving, [a, b, c,
        // d] becomes [a, c], and inserting b at 0 and d at 3 gives [b, a, c, d].
        for (auto at = leaving.rbegin(); at != leaving.rend(); ++at) left.append(s.conversations.takeAt(*at));
        for (const auto& [at, conversation] : arriving) s.conversations.insert(at, conversation);
        list = s.conversations;
    });
    // Remembered after the change, so that `published` is the list as it now stands and the next
    // view can be matched against it.
    _fromHistory = FromHistory{view.conversations, view.identity, std::move(list), std::move(hidden)};
    if (_c.currentUserId && !_c.currentUserId->isEmpty()) {
        bool participantsMoved = false;
        // The call stands to the left of `||` because it must run for every row, even once a move
        // was found.
        for (const Conversation& conversation : left) participantsMoved = countParticipants(conversation, -1) || participantsMoved;
        for (const auto& [at, conversation] : arriving) {
            participantsMoved = countParticipants(conversation, 1) || participantsMoved;
        }
        if (participantsMoved) updatePeerSubscriptions();
    }
    for (const auto& [at, conversation] : arriving) {
        if (conversation.type == ConversationType::group) _historyGroups[conversation.id] = conversation;
    }
    return true;
}

// Starts from nothing each time. The peer is found as the member who is not the current user, so a
// view of someone else, or an unknown user, leaves the map empty.
void ConversationsController::rememberUnlistedPeers(const LocalHistoryViewState& view) {
    _unlistedPeers.clear();
    const bool ownView = _c.currentUserId && view.identity && view.identity->userId == *_c.currentUserId;
    if (!ownView) return;
    for (const ConversationSummary& summary : view.conversations) {
        if (summary.inboxEligible() || summary.fields().type != ConversationType::direct) continue;
        for (const Contact& member : summary.fields().members) {
            if (member.id != *_c.currentUserId) _unlistedPeers.insert(member.id, member);
        }
    }
}

// Two observations of one user are two entries, so ending one keeps the user subscribed through
// the other. After `clear` has emptied the list, the returned function finds nothing and does
// nothing.
std::function<void()> ConversationsController::observeDirectPeer(const Contact& peer) {
    if (_disposed) return [] {};
    const std::uint64_t observation = ++_peerObservations;
    _observedPeers.append({observation, peer});
    updatePeerSubscriptions();
    QPointer<ConversationsController> self(this);
    return [self, observation] {
        if (!self) return;
        // Removing by observation keeps a second call, or another chat of the same peer, intact.
        const auto removed = std::remove_if(self->_observedPeers.begin(), self->_observedPeers.end(),
                                            [&](const ObservedPeer& p) { return p.observation == observation; });
        if (removed == self->_observedPeers.end()) return;
        self->_observedPeers.erase(removed, self->_observedPeers.end());
        self->updatePeerSubscriptions();
    };
}

// The history's hidden direct conversations are asked first, then the observations from the latest
// back, so the most recent contact of a user is the one returned.
std::optional<Contact> ConversationsController::unlistedDirectPeer(const QString& userId) const {
    if (const auto found = _unlistedPeers.constFind(userId); found != _unlistedPeers.cend()) return *found;
    for (auto peer = _observedPeers.crbegin(); peer != _observedPeers.crend(); ++peer) {
        if (peer->contact.id == userId) return peer->contact;
    }
    return std::nullopt;
}

// Observed peers come first in their order, then the participants, without repeats: observed u2,
// u5, u2 and participants u5, u7 give u2, u5, u7.
QStringList ConversationsController::presenceSubscription() const {
    QStringList ids;
    QSet<QString> seen;
    for (const ObservedPeer& peer : _observedPeers) {
        if (!seen.contains(peer.contact.id)) {
            seen.insert(peer.contact.id);
            ids.append(peer.contact.id);
        }
    }
    for (auto participant = _participants.cbegin(); participant != _participants.cend(); ++participant) {
        const QString& id = participant.key();
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

// Counts from zero, where `applyHistoryChange` adjusts the counts it finds. Without a current user
// the counts and the subscription stay as they are.
void ConversationsController::subscribeToParticipants(const QList<Conversation>& conversations) {
    if (!_c.currentUserId || _c.currentUserId->isEmpty()) return;
    _participants.clear();
    for (const Conversation& conversation : conversations) countParticipants(conversation, 1);
    updatePeerSubscriptions();
}

// `_participants` holds how often a user appears among the members of the listed conversations.
// The result tells whether someone entered or left that set: going from 0 to 1 or from 1 to 0
// does, from 2 to 1 does not. `_c.currentUserId` must be set, which both callers check.
bool ConversationsController::countParticipants(const Conversation& conversation, int by) {
    bool changed = false;
    for (const Contact& member : conversation.members) {
        if (member.id.isEmpty() || member.id == *_c.currentUserId) continue;
        const int before = _participants.value(member.id);
        const int after = std::max(0, before + by);
        if (after == 0) {
            _participants.remove(member.id);
        } else {
            _participants.insert(member.id, after);
        }
        changed = changed || (before == 0) != (after == 0);
    }
    return changed;
}

// Hands over the complete set of ids, not the difference from the last call.
void ConversationsController::updatePeerSubscriptions() {
    if (!isActive() || !_c.presence || !_c.presence->updateSubscription) return;
    _c.presence->updateSubscription(presenceSubscription());
}

// Replaces the whole map, so a user absent from the snapshot loses the presence known before;
// `applyPresenceUpdate` touches a single user.
void ConversationsController::applyPresenceSnapshot(const PresenceSnapshot& snapshot) {
    if (_disposed) return;
    QHash<QString, RemotePresence> next;
    for (const RemotePresence& presence : snapshot.presences) next.insert(presence.userId, presence);
    _presence = std::move(next);
    notifyPresenceChanged();
}

void ConversationsController::applyPresenceUpdate(const RemotePresence& presence) {
    if (_disposed) return;
    _presence.insert(presence.userId, presence);
    notifyPresenceChanged();
}

// Presence is kept outside the list, so the same shared list is published again to announce the
// change, and `replaceFromHistory` still recognises it as its own.
void ConversationsController::notifyPresenceChanged() {
    if (state().hasData()) publishData(state().conversations);
}

// Empties the controller but keeps its stream subscriptions, which `dispose` cancels. Raising the
// generation makes a running load stale, so it cannot bring the old list back.
void ConversationsController::clear() {
    if (_disposed) return;
    ++_loadGeneration;
    _active = false;
    _loadToken.reset();
    // Called directly, because `updatePeerSubscriptions` returns early once the controller is
    // inactive.
    if (_c.presence && _c.presence->updateSubscription) _c.presence->updateSubscription({});
    _observedPeers.clear();
    _unlistedPeers.clear();
    _participants.clear();
    _presence.clear();
    resetGroupCaches();
    _historyGroups.clear();
    publishData({});
}

// May be called ahead of the destructor, whose own call then has no effect. Unlike `clear` it
// publishes nothing.
void ConversationsController::dispose() {
    if (_disposed) return;
    _disposed = true;
    _loadToken.reset();
    ++_loadGeneration;
    _snapshotSubscription.cancel();
    _updateSubscription.cancel();
    _groupEventSubscription.cancel();
    resetGroupCaches();
}

// Dropping the member tokens also makes page reads that are still running end without a page.
void ConversationsController::resetGroupCaches() {
    _groupDetails.clear();
    _memberPages.clear();
    _memberTokens.clear();
    _groupEvents.clear();
    _removedGroups.clear();
}

// ---- groups -------------------------------------------------------------------------------------

GroupConversationRepository& ConversationsController::groups() const {
    // Thrown within the coroutines that ask for the repository, so it reaches whoever awaits them;
    // `refreshGroupDetails` swallows it.
    if (!_c.groups) {
        throw GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kGroupsUnavailable);
    }
    return *_c.groups;
}

void ConversationsController::requestSynchronization() {
    if (_c.history && _c.history->requestSynchronization) _c.history->requestSynchronization();
}

// Details older than the cached ones are dropped, those with the same time are taken: the adjusted
// member counts keep `updatedAt`, so they can replace their source and be replaced by the read
// that follows. A group marked as removed is refused, so a late answer cannot bring it back.
void ConversationsController::storeGroup(const GroupConversationDetails& details) {
    if (!isActive() || _removedGroups.contains(details.id)) return;
    if (const auto cached = _groupDetails.constFind(details.id);
        cached != _groupDetails.cend() && details.updatedAt < cached->updatedAt) {
        return;
    }
    _groupDetails.insert(details.id, details);
    requestSynchronization();
}

// Without its token a running read no longer counts, so it cannot put an outdated page back.
void ConversationsController::invalidateGroupMembers(const QString& conversationId) {
    _memberTokens.remove(conversationId);
    _memberPages.remove(conversationId);
}

// A running read may still carry the member's old data, so its token goes too. If the cached page
// does not hold the member, the page is dropped rather than kept without the change.
void ConversationsController::updateCachedMember(const QString& conversationId, const GroupMember& member) {
    if (!isActive()) return;
    _memberTokens.remove(conversationId);
    const auto page = _memberPages.find(conversationId);
    if (page == _memberPages.end()) return;
    GroupMemberPage next = *page;
    const auto found = std::find_if(next.members.begin(), next.members.end(),
                                    [&](const GroupMember& m) { return m.userId == member.userId; });
    if (found == next.members.end()) {
        _memberPages.erase(page);
        return;
    }
    *found = member;
    *page = std::move(next);
}

// The pattern of the group calls: the answer goes to the caller even if the controller ended
// during the wait, and is cached only while the controller lives.
QCoro::Task<GroupConversationDetails> ConversationsController::getGroupDetails(QString conversationId) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<GroupConversationDetails> call = groups().getGroupDetails(conversationId);
    GroupConversationDetails details = co_await call;
    if (self) self->storeGroup(details);
    co_return details;
}

QCoro::Task<GroupConversationDetails> ConversationsController::createGroup(CreateGroupRequest request) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<GroupConversationDetails> call = groups().createGroup(std::move(request));
    GroupConversationDetails details = co_await call;
    if (self) self->storeGroup(details);
    co_return details;
}

QCoro::Task<GroupConversationDetails> ConversationsController::updateGroupMetadata(QString conversationId,
                                                                                   UpdateGroupMetadataRequest request) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<GroupConversationDetails> call = groups().updateGroupMetadata(conversationId, std::move(request));
    GroupConversationDetails details = co_await call;
    if (self) self->storeGroup(details);
    co_return details;
}

QCoro::Task<GroupConversationDetails> ConversationsController::transferGroupOwnership(
    QString conversationId, TransferGroupOwnershipRequest request) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<GroupConversationDetails> call = groups().transferGroupOwnership(conversationId, std::move(request));
    GroupConversationDetails details = co_await call;
    // The cached member page may still show the former owner, so it is dropped along with storing
    // the new details.
    if (self && self->isActive()) {
        self->invalidateGroupMembers(conversationId);
        self->storeGroup(details);
    }
    co_return details;
}

QCoro::Task<GroupMember> ConversationsController::updateGroupMemberRole(QString conversationId, QString memberUserId,
                                                                        UpdateGroupMemberRoleRequest request) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<GroupMember> call = groups().updateGroupMemberRole(conversationId, memberUserId, std::move(request));
    GroupMember member = co_await call;
    if (self) self->updateCachedMember(conversationId, member);
    co_return member;
}

// Follows a change the repository has already made; letting a failure out would report that change
// as failed.
QCoro::Task<void> ConversationsController::refreshGroupDetails(QString conversationId) {
    QPointer<ConversationsController> self(this);
    try {
        QCoro::Task<GroupConversationDetails> call = groups().getGroupDetails(conversationId);
        const GroupConversationDetails details = co_await call;
        if (self) self->storeGroup(details);
    } catch (...) {
        // Best effort: the optimistic member count stays until the next read.
    }
}

QCoro::Task<AddGroupMembersResult> ConversationsController::addGroupMembers(QString conversationId,
                                                                            AddGroupMembersRequest request) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<AddGroupMembersResult> call = groups().addGroupMembers(conversationId, std::move(request));
    AddGroupMembersResult result = co_await call;
    // The lines below use the members without asking `self`, so an ended controller must stop
    // here. The caller still gets the result.
    if (!self || !self->isActive()) co_return result;
    invalidateGroupMembers(conversationId);
    if (const auto cached = _groupDetails.constFind(conversationId);
        cached != _groupDetails.cend() && !result.members.isEmpty()) {
        // With 5 members cached and 2 in the answer, the count stands at 7 until the read below
        // brings the repository's own.
        GroupConversationDetails raised = *cached;
        raised.memberCount += result.members.size();
        storeGroup(raised);
    }
    QCoro::Task<void> refresh = refreshGroupDetails(conversationId);
    co_await refresh;
    co_return result;
}

QCoro::Task<void> ConversationsController::removeGroupMember(QString conversationId, QString memberUserId) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<void> call = groups().removeGroupMember(conversationId, memberUserId);
    co_await call;
    if (!self || !self->isActive()) co_return;
    // Removing oneself ends the group for this user, so no count is lowered and no details are
    // read again.
    if (_c.currentUserId && memberUserId == *_c.currentUserId) {
        removeGroup(conversationId);
        co_return;
    }
    invalidateGroupMembers(conversationId);
    if (const auto cached = _groupDetails.constFind(conversationId);
        cached != _groupDetails.cend() && cached->memberCount > 0) {
        GroupConversationDetails lowered = *cached;
        lowered.memberCount -= 1;
        storeGroup(lowered);
    }
    QCoro::Task<void> refresh = refreshGroupDetails(conversationId);
    co_await refresh;
}

QCoro::Task<void> ConversationsController::deleteEmptyGroup(QString conversationId) {
    QPointer<ConversationsController> self(this);
    QCoro::Task<void> call = groups().deleteEmptyGroup(conversationId);
    try {
        co_await call;
    } catch (const GroupConversationException& failure) {
        // A group the repository no longer finds is handled like one just deleted, yet the caller
        // still learns of the failure.
        if (failure.kind() == GroupConversationErrorKind::groupNotFound && self) self->removeGroup(conversationId);
        throw;
    }
    if (self) self->removeGroup(conversationId);
}

QCoro::Task<std::optional<GroupMemberPage>> ConversationsController::getGroupMembers(QString conversationId,
                                                                                     std::optional<QString> cursor) {
    // Asked for first: without a repository this throws even on an inactive controller.
    GroupConversationRepository& repository = groups();
    if (!isActive() || _removedGroups.contains(conversationId)) co_return std::nullopt;
    // The newest read of a group wins. If a second starts while the first waits, the first returns
    // none, even when it fails, and leaves the cache and the second's token alone.
    const auto token = std::make_shared<LoadToken>();
    _memberTokens.insert(conversationId, token);
    QPointer<ConversationsController> self(this);
    const auto stillOurs = [&] {
        return self && self->_memberTokens.value(conversationId) == token;
    };
    std::optional<GroupMemberPage> page;
    try {
        QCoro::Task<GroupMemberPage> call = repository.getGroupMembers(conversationId, cursor);
        GroupMemberPage answered = co_await call;
        if (stillOurs() && self->isActive()) {
            // One page is kept per group, that of the last read, whichever cursor it was asked
            // with.
            self->_memberPages.insert(conversationId, answered);
            page = std::move(answered);
        }
    } catch (...) {
        if (!stillOurs()) co_return std::nullopt;
        self->_memberTokens.remove(conversationId);
        throw;
    }
    if (stillOurs()) self->_memberTokens.remove(conversationId);
    co_return page;
}

void ConversationsController::applyGroupEvent(const GroupConversationEvent& event) {
    // Activity is asked first, so an event ignored for that reason is not recorded as delivered.
    if (!isActive() || !_groupEvents.firstDelivery(event.eventId)) return;
    const QString& id = event.conversationId;
    const auto storeSnapshot = [&] {
        if (event.group) storeGroup(*event.group);
    };
    const auto isMe = [&](const QString& userId) { return _c.currentUserId && userId == *_c.currentUserId; };
    switch (event.type) {
    case GroupConversationEventType::created:
    case GroupConversationEventType::updated:
        storeSnapshot();
        break;
    case GroupConversationEventType::membersAdded:
        if (std::any_of(event.members.cbegin(), event.members.cend(),
                        [&](const GroupMember& m) { return isMe(m.userId); })) {
            // Has to come before the snapshot, because `storeGroup` refuses a group still marked
            // as removed.
            restoreGroup(id);
        }
        invalidateGroupMembers(id);
        storeSnapshot();
        break;
    case GroupConversationEventType::memberRemoved:
        // An event whose `removed` flag is missing does not count as this user's removal and takes
        // the other path.
        if (event.removed.value_or(false) && event.removedUserId && isMe(*event.removedUserId)) {
            removeGroup(id);
        } else {
            invalidateGroupMembers(id);
            storeSnapshot();
        }
        break;
    case GroupConversationEventType::memberRoleUpdated:
        storeSnapshot();
        if (event.member) updateCachedMember(id, *event.member);
        break;
    case GroupConversationEventType::ownershipTransferred:
        invalidateGroupMembers(id);
        storeSnapshot();
        break;
    case GroupConversationEventType::deleted:
        removeGroup(id);
        break;
    }
}

void ConversationsController::restoreGroup(const QString& conversationId) {
    _removedGroups.remove(conversationId);
    if (_c.restoreMessageKey) _c.restoreMessageKey(conversationId);
}

// Neither marks the group as removed nor touches the list; `applyGroupRemoval` does both once the
// history answers that the group is gone.
void ConversationsController::removeGroup(const QString& conversationId) {
    if (!isActive()) return;
    // The history decides whether the group is gone; its reconciliation applies the removal.
    invalidateGroupMembers(conversationId);
    requestSynchronization();
}

// May run again for the same group when a later revision still reports it gone: a row that came
// back is taken out again, but the participants and the cleanup are dealt with the first time
// only.
void ConversationsController::applyGroupRemoval(const QString& conversationId) {
    if (!isActive()) return;
    const bool newlyRemoved = !_removedGroups.contains(conversationId);
    _removedGroups.insert(conversationId);
    std::optional<Conversation> conversation;
    QList<Conversation> remaining;
    for (const Conversation& listed : state().conversations) {
        if (listed.id == conversationId) {
            if (!conversation) conversation = listed;
        } else {
            remaining.append(listed);
        }
    }
    if (!conversation) {
        // A group already absent from the list may be known from an earlier view, which lets the
        // cleanup still receive its last row.
        if (const auto remembered = _historyGroups.find(conversationId); remembered != _historyGroups.end()) {
            conversation = remembered->second;
        }
    }
    _groupDetails.remove(conversationId);
    invalidateGroupMembers(conversationId);
    const bool hadData = state().hasData();
    if (hadData) publishData(remaining);
    if (!newlyRemoved) return;
    subscribeToParticipants(hadData ? remaining : QList<Conversation>{});
    if (_c.groupRemovalCleanup) _c.groupRemovalCleanup(conversationId, conversation);
}

QCoro::Task<void> ConversationsController::reconcileHistoryGroups(std::int64_t revision) {
    if (!_c.history || !_c.history->conversationAvailable) co_return;
    QStringList ids;
    // Copied, since views arriving during the waits may change `_historyGroups`.
    for (const auto& [id, conversation] : _historyGroups) ids.append(id);
    QPointer<ConversationsController> self(this);
    for (const QString& id : ids) {
        std::optional<bool> available;
        bool failed = false;
        try {
            QCoro::Task<std::optional<bool>> question = _c.history->conversationAvailable(id);
            available = co_await question;
        } catch (...) {
            failed = true;
        }
        // A newer revision has a pass of its own that asks about the groups again, so this one
        // stops instead of applying older answers.
        if (!self || !self->isActive() || self->_reconciledRevision != revision) co_return;
        // No answer is no evidence of removal: the group keeps its present standing until a later
        // pass.
        if (failed || !available) continue;
        if (*available) {
            restoreGroup(id);
        } else {
            applyGroupRemoval(id);
        }
    }
}

}  // namespace trivalo::conversations
