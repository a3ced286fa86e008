/*
 * Holds the active and archived conversation lists, the running changes and the block statuses in
 * one published state. A user's change goes to the server first, then the lists it touches are
 * marked stale and read again before it counts as done. Realtime events patch the lists at once
 * and raise an epoch, so that a read begun earlier is repeated instead of overwriting them.
 * Coroutines carry a guard from their session, and clearSession raises the generation so that late
 * results are dropped. A user must be bound with startSession before refreshes and changes have
 * any effect.
 */
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"

#include "base/instant.h"
#include "core/async/async_errors.h"

#include <algorithm>

namespace trivalo::conversations {

namespace {

using Repository = DirectConversationLifecycleRepository;
using Scope = ConversationListScope;
using Operation = DirectConversationOperation;

constexpr std::size_t rememberedEventIds = 256;
constexpr int readAttempts = 3;
const std::set<Scope> bothScopes{Scope::active, Scope::archived};

// Archive and unarchive share one operation, as do pin and unpin, mute and unmute, block and
// unblock. Each pair therefore shares one key, and the later change replaces or clears the re-read
// plan of the earlier one.
QString mutationKey(const QString& conversationId, Operation operation) {
    return conversationId + QLatin1Char(':') + toWire(operation);
}

// What the state records of a failure: the lifecycle's own error as it is, anything else as
// "unavailable", so the screens always have a text they can show.
DirectConversationException recordedError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DirectConversationException& error) {
        return error;
    } catch (...) {
        return lifecycle_errors::unavailable();
    }
}

// The realtime streams carry only parsed events; an error on them says nothing about the lists.
void ignoreError(std::exception_ptr) {}

formatting::Instant instantNow(const async::Clock& clock) {
    return formatting::Instant::fromDateTime(clock.now().toUTC());
}

// Leaves a summary unchanged when the patched values would break its own rules: an event never
// makes a list row unreadable.
ConversationSummary withPreferences(const ConversationSummary& summary, const DirectConversationPreferences& preferences,
                                    bool keepArchived) {
    ConversationSummary::Changes changes;
    // Pin events pass keepArchived, so the row keeps its own archived flag and an event about
    // pinning cannot contradict the list the row sits in.
    changes.isArchived = keepArchived ? summary.isArchived() : preferences.isArchived();
    changes.isPinned = preferences.isPinned();
    changes.isMuted = preferences.isMuted();
    changes.muteExpiresAt = preferences.muteExpiresAt();
    changes.clearMuteExpiresAt = !preferences.muteExpiresAt().has_value();
    try {
        return summary.copyWith(changes);
    } catch (const Exception&) {
        return summary;
    }
}

}  // namespace

// Remembers a bounded number of ids, oldest out first: adding the 257th distinct id drops the
// first. A repeated id returns early and keeps its old place, so _order and _set always hold the
// same ids.
void Repository::RecentIds::add(const QString& id) {
    if (!_set.insert(id).second) return;
    _order.push_back(id);
    if (_order.size() > rememberedEventIds) {
        _set.erase(_order.front());
        _order.pop_front();
    }
}

Repository::DirectConversationLifecycleRepository(Collaborators collaborators)
    : _c(std::move(collaborators)) {
    if (!_c.timerFactory) {
        // Copies the clock pointer so that the factory does not depend on the repository object.
        // The clock itself is not owned and must outlive the factory's use.
        async::Clock* clock = _c.clock;
        _c.timerFactory = [clock](std::chrono::milliseconds delay, std::function<void()> callback) {
            return clock->createTimer(delay, std::move(callback));
        };
    }
    if (_c.userStateEvents) {
        // The listeners capture the bare repository pointer, which is why dispose has to cancel
        // all three subscriptions before the object goes away.
        _userStateSubscription = _c.userStateEvents->listen(
            [this](const DirectConversationUserStateEvent& event) { applyRealtimeEvent(event); }, ignoreError);
    }
    if (_c.blockEvents) {
        _blockSubscription =
            _c.blockEvents->listen([this](const DirectUserBlockEvent& event) { applyBlockEvent(event); }, ignoreError);
    }
    if (_c.connectionSignals) {
        _connectionSubscription = _c.connectionSignals->listen([this](const Signal&) { onReconnect(); }, ignoreError);
    }
}

Repository::~DirectConversationLifecycleRepository() { dispose(); }

// ---- session ------------------------------------------------------------------------------------

bool Repository::isCurrent(const Token& token) const {
    // The user id alone is not enough: after clearSession the same user may be bound again, and
    // only the generation tells the two sessions apart.
    return !_disposed && !token.userId.isEmpty() && token.userId == _userId && token.generation == _generation;
}

void Repository::publish(DirectConversationLifecycleState next) {
    if (_disposed) return;
    setState(std::move(next));
}

void Repository::startSession(const QString& userId) {
    // Binding the same user again does nothing, so repeated calls keep the lists and pending
    // plans. A different user starts from an empty state.
    if (_disposed || userId.trimmed().isEmpty() || userId == _userId) return;
    clearSession();
    _userId = userId;
    publish(DirectConversationLifecycleState{});
}

void Repository::clearSession() {
    // Raised first, so guards handed out earlier are already out of date when the state published
    // at the end reaches its listeners.
    ++_generation;
    _userId.clear();
    _archivedRequested = false;
    // Starting again from zero cannot confuse an old read with a new one: the old read fails its
    // guard check before it compares epochs.
    _changeEpoch = 0;
    _reReads.clear();
    _blockReads.clear();
    _chains.clear();
    _plans.clear();
    _stateRevisions.clear();
    _blockRevisions.clear();
    _blockChangeCounts.clear();
    _seenStateEvents.clear();
    _seenBlockEvents.clear();
    _removedIds.clear();
    _observedOrder.clear();
    _observers.clear();
    _confirmedLookups.clear();
    _muteTimer.reset();
    publish(DirectConversationLifecycleState{});
}

void Repository::dispose() {
    if (_disposed) return;
    // Comes before the flag is set, because publish does nothing once _disposed is true and the
    // emptied state would never go out.
    clearSession();
    _disposed = true;
    _userStateSubscription.cancel();
    _blockSubscription.cancel();
    _connectionSubscription.cancel();
}

bool Repository::isEffectivelyMuted(const QString& conversationId) const {
    const ConversationSummary* summary = listed(conversationId);
    if (summary == nullptr) return false;
    const auto preferences = summary->directPreferences();
    // Compares the expiry with the clock at the time of the call, so the answer can change without
    // any change to the row. The timer in scheduleMuteExpiry publishes a new muteEpoch at that
    // moment so that watchers ask again.
    return preferences && preferences->isEffectivelyMuted(instantNow(*_c.clock));
}

// ---- state helpers ------------------------------------------------------------------------------

template <class Edit>
void Repository::editScope(Scope scope, Edit edit) {
    // Edits a copy and publishes it whole, so listeners never see a half-made change. Each call
    // publishes once, which means markStale on both scopes publishes twice.
    DirectConversationLifecycleState next = state();
    edit(next.scope(scope));
    publish(std::move(next));
}

void Repository::markStale(const std::set<Scope>& scopes) {
    for (const Scope scope : scopes) {
        editScope(scope, [](ConversationScopeState& s) { s.isStale = true; });
    }
}

const ConversationSummary* Repository::listed(const QString& conversationId) const {
    // The active list wins if an id is in both. The pointer leads into the current state, so it
    // must not be kept across a publish or a wait.
    if (const auto* found = state().active.find(conversationId)) return found;
    return state().archived.find(conversationId);
}

bool Repository::isListedAsGroup(const QString& conversationId) const {
    const ConversationSummary* summary = listed(conversationId);
    // An id in neither list counts as "not a group", so changes to conversations not yet loaded
    // still go to the server.
    return summary != nullptr && summary->isGroup();
}

void Repository::setMutation(const QString& conversationId, Operation operation,
                             DirectConversationMutationState mutation) {
    DirectConversationLifecycleState next = state();
    next.mutations[conversationId][operation] = std::move(mutation);
    publish(std::move(next));
}

std::optional<DirectConversationMutationState> Repository::mutationState(const QString& conversationId,
                                                                         Operation operation) const {
    const auto conversation = state().mutations.find(conversationId);
    // Empty means that no change of this kind has been recorded in this session, which differs
    // from one that succeeded.
    if (conversation == state().mutations.end()) return std::nullopt;
    const auto found = conversation->second.find(operation);
    if (found == conversation->second.end()) return std::nullopt;
    return found->second;
}

// ---- mute expiry --------------------------------------------------------------------------------

void Repository::scheduleMuteExpiry() {
    // Replaces any earlier timer, so at most one is pending. It waits for the earliest expiry
    // still ahead in either list and has to be called again whenever rows or their mutes change.
    _muteTimer.reset();
    if (!isBound()) return;
    const formatting::Instant now = instantNow(*_c.clock);
    std::optional<formatting::Instant> earliest;
    for (const ConversationScopeState* scope : {&state().active, &state().archived}) {
        for (const ConversationSummary& summary : scope->items) {
            if (summary.isGroup() || !summary.isMuted() || !summary.muteExpiresAt()) continue;
            const formatting::Instant& expiry = *summary.muteExpiresAt();
            // Expiries already reached are passed over; otherwise the earliest one would give a
            // delay of zero or less each time the timer was set again.
            if (expiry.microsecondsSinceEpoch() <= now.microsecondsSinceEpoch()) continue;
            if (!earliest || expiry.microsecondsSinceEpoch() < earliest->microsecondsSinceEpoch()) earliest = expiry;
        }
    }
    if (!earliest) return;
    // Rounded up: a timer that fired a fraction of a millisecond early would find the mute still
    // running and schedule itself again for no time at all.
    const std::int64_t micros = earliest->microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
    // 1500 µs left gives 2499 / 1000 = 2 ms, while exactly 2000 µs gives 2999 / 1000 = 2 ms, so
    // whole milliseconds are not lengthened.
    const std::chrono::milliseconds delay((micros + 999) / 1000);
    _muteTimer = _c.timerFactory(delay, [self = guard()] {
        if (!self.isCurrent()) return;
        DirectConversationLifecycleState next = self->state();
        // No row changes when a mute runs out, so the counter is what makes the new state differ.
        // The next call then picks the following expiry, if there is one.
        ++next.muteEpoch;
        self->publish(std::move(next));
        self->scheduleMuteExpiry();
    });
}

// ---- re-reads -----------------------------------------------------------------------------------

QCoro::Task<void> Repository::refresh(Scope scope) {
    // Without a bound user this ends quietly instead of failing, so callers need not check for a
    // session first.
    if (!isBound()) co_return;
    const async::Future<void> running = _reReads[scope].run([this, scope] { return runRefresh(scope); });
    co_await running;
}

QCoro::Task<void> Repository::refreshAll(std::set<Scope> scopes) {
    std::vector<QCoro::Task<void>> reads;
    // QCoro tasks start when they are called, so the reads for both scopes are under way before
    // the first one is awaited. An empty set, as used by block changes, starts nothing and
    // succeeds at once.
    for (const Scope scope : scopes) reads.push_back(refresh(scope));
    // Every read runs; the first failure is the one reported.
    std::exception_ptr failure;
    for (auto& read : reads) {
        try {
            co_await std::move(read);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Reads one list and accepts it only if nothing changed meanwhile. Rows already held stay visible
// during the read and after a failure. A repeat happens only when the change epoch moved; an error
// from the reader ends the refresh straight away.
QCoro::Task<void> Repository::runRefresh(Scope scope) {
    const Guard self = guard();
    editScope(scope, [](ConversationScopeState& s) {
        // Loading means there is nothing to show yet, refreshing means old rows are on screen. An
        // empty list that was read successfully before therefore counts as loading again.
        s.isLoading = s.items.isEmpty();
        s.isRefreshing = !s.items.isEmpty();
        s.error.reset();
    });
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        if (!self.isCurrent()) co_return;
        // Has to be taken before the read starts. If it is 4 here and an event makes it 5 while
        // the list is on its way, that list is thrown away; after three such rounds the refresh
        // gives up as busy.
        const std::int64_t epoch = self->_changeEpoch;
        QList<ConversationSummary> items;
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<ConversationSummary>> load = self->_c.scopeLoader(scope);
            items = co_await std::move(load);
            if (!self.isCurrent()) co_return;
            if (self->_c.conversationFinder) {
                // A copy, because observers can come and go while a finder call is awaited, which
                // would invalidate a loop over the member itself.
                const std::vector<QString> observed = self->_observedOrder;
                for (const QString& id : observed) {
                    if (std::any_of(items.cbegin(), items.cend(), [&](const auto& item) { return item.id() == id; })) {
                        continue;
                    }
                    QCoro::Task<std::optional<ConversationSummary>> find = self->_c.conversationFinder(id, scope);
                    const std::optional<ConversationSummary> found = co_await std::move(find);
                    if (!self.isCurrent()) co_return;
                    // An answer with another id is ignored, so the finder can add no row except
                    // the one that was asked for.
                    if (found && found->id() == id) items.append(*found);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The error goes into the scope's state for the screens and is also thrown on for the
            // caller. After the session has ended only the throw remains, so a new session never
            // shows an old failure.
            if (self.isCurrent()) {
                self->editScope(scope, [&](ConversationScopeState& s) {
                    s.isLoading = false;
                    s.isRefreshing = false;
                    s.isStale = true;
                    s.error = recordedError(failure);
                });
            }
            std::rethrow_exception(failure);
        }
        if (self->_changeEpoch == epoch) {
            // Observed ids are confirmed for this scope even when they were not found. That is
            // what lets conversationLookup answer "absent" once both scopes have been read, rather
            // than "loading" for ever.
            for (const QString& id : self->_observedOrder) self->_confirmedLookups.insert({id, scope});
            if (scope == Scope::archived) {
                // The archived scope holds direct conversations only, while groups are left in the
                // active one. Code that reads the active list must therefore still check isGroup.
                items.removeIf([](const ConversationSummary& item) { return item.isGroup(); });
            }
            self->editScope(scope, [&](ConversationScopeState& s) {
                s.items = std::move(items);
                s.isLoading = false;
                s.isRefreshing = false;
                s.isStale = false;
                s.error.reset();
            });
            // The new rows may bring different expiries, so the timer set for the previous rows is
            // no longer valid.
            self->scheduleMuteExpiry();
            co_return;
        }
        // A realtime event or a lookup change arrived while the list was read: it may predate them.
        self->editScope(scope, [](ConversationScopeState& s) { s.isStale = true; });
    }
    // Every attempt was overtaken. The old rows stay, marked stale, and the busy error tells the
    // screen why they were not replaced.
    self->editScope(scope, [](ConversationScopeState& s) {
        s.isLoading = false;
        s.isRefreshing = false;
        s.isStale = true;
        s.error = lifecycle_errors::busy();
    });
    throw lifecycle_errors::busy();
}

// For callers that drop the task. Nothing is lost by swallowing the failure, since runRefresh has
// already put it in the scope's state.
QCoro::Task<void> Repository::refreshBestEffort(Scope scope) {
    try {
        co_await refresh(scope);
    } catch (...) {
    }
}

QCoro::Task<void> Repository::fetchActive() { return refresh(Scope::active); }

QCoro::Task<void> Repository::fetchArchived() {
    // From here on in this session, reconnections and realtime events read the archived list too.
    // Until then it is only marked stale, unless a conversation moves between the lists.
    if (isBound()) _archivedRequested = true;
    return refresh(Scope::archived);
}

void Repository::onReconnect() {
    if (!isBound()) return;
    // Both tasks are left running and neither waits for the other. The archived list is read only
    // if it was asked for earlier in the session.
    refreshBestEffort(Scope::active);
    if (_archivedRequested) refreshBestEffort(Scope::archived);
}

// ---- changes ------------------------------------------------------------------------------------

QCoro::Task<void> Repository::runChange(Change change) {
    // Checked before the change joins the queue, so a refused group neither waits nor shows up as
    // a running operation.
    if (isListedAsGroup(change.conversationId)) throw lifecycle_errors::directOnly();
    const Guard self = guard();
    const QString key = mutationKey(change.conversationId, change.operation);

    // One change at a time per conversation, whatever the operation: each waits for the end of
    // the one queued before it. clearSession forgets the queues, so a new session never waits
    // for the old one's changes, which end on their own without doing anything.
    async::Completer<void> ended;
    // Copied out before the entry is overwritten below; after that, the map leads only to this
    // change's own end.
    std::optional<async::Future<void>> previous;
    const std::uint64_t serial = ++_nextChainSerial;
    if (const auto chain = _chains.find(change.conversationId); chain != _chains.end()) previous = chain->second.end;
    _chains.insert_or_assign(change.conversationId, Chain{serial, ended.future()});
    if (previous) co_await *previous;

    std::exception_ptr failure;
    bool started = false;
    // Separates the two kinds of failure: false means the server did not take the change, true
    // means it did and only the follow-up failed. A retry starts with true, so failing again keeps
    // the plan.
    bool committed = change.serverAlreadyCommitted;
    // The session may have ended while this change waited in the queue. It then sends nothing and
    // finishes without an error.
    if (self.isCurrent()) {
        started = true;
        try {
            DirectConversationLifecycleState next = state();
            next.mutating[change.conversationId].insert(change.operation);
            publish(std::move(next));
            setMutation(change.conversationId, change.operation, DirectConversationMutationState::running());

            QCoro::Task<void> call = change.serverCall(self);
            co_await std::move(call);
            committed = true;
            if (self.isCurrent()) {
                // The server has moved on, so the rows held are out of date from this point.
                // Marking them first keeps that visible even if the re-read fails.
                self->markStale(change.scopes);
                self->setMutation(change.conversationId, change.operation,
                                  DirectConversationMutationState::refreshing());
                QCoro::Task<void> reRead = self->refreshAll(change.scopes);
                co_await std::move(reRead);
                if (change.reconcile) {
                    // A block change lists no scopes, so refreshAll returned at once and this step
                    // does all of its reading back.
                    QCoro::Task<void> reconcile = change.reconcile(self);
                    co_await std::move(reconcile);
                }
                if (self.isCurrent()) {
                    self->setMutation(change.conversationId, change.operation,
                                      DirectConversationMutationState::success());
                    self->_plans.erase(key);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self.isCurrent()) {
            if (committed) {
                // Keeps only what follows the server's answer, so retryMutationReconciliation can
                // repeat the reads without sending the change a second time.
                self->_plans[key] = Plan{change.scopes, change.reconcile};
            } else {
                self->_plans.erase(key);
            }
            self->setMutation(change.conversationId, change.operation,
                              DirectConversationMutationState::failure(recordedError(failure), committed));
        }
    }
    if (started && self.isCurrent()) {
        DirectConversationLifecycleState next = self->state();
        if (auto running = next.mutating.find(change.conversationId); running != next.mutating.end()) {
            running->second.erase(change.operation);
            // The empty set is removed as well, so a conversation has an entry in `mutating`
            // exactly while something runs for it.
            if (running->second.empty()) next.mutating.erase(running);
        }
        self->publish(std::move(next));
    }
    if (self.isCurrent()) {
        if (auto chain = self->_chains.find(change.conversationId);
            chain != self->_chains.end() && chain->second.serial == serial) {
            self->_chains.erase(chain);
        }
    }
    // Reached after success, failure and an ended session alike, and before the rethrow; otherwise
    // the next change in the queue would wait for ever. Waiters learn that this change ended, not
    // how.
    ended.complete();
    if (failure) std::rethrow_exception(failure);
}

namespace {

// The server calls hold the data source, never the repository, so a call in flight outlives it.
using Source = std::shared_ptr<DirectConversationLifecycleDataSource>;

// The server is cleared first, so a refused request leaves the cached messages alone. The
// arguments come by value because the coroutine needs its own copies while it is suspended. The
// session is checked between the two steps, so one that ended meanwhile does not start clearing
// the cache.
QCoro::Task<void> clearHistoryCall(Source source, QString conversationId,
                                   DirectConversationLifecycleRepository::MessageCacheClear clearCache,
                                   std::function<bool()> isCurrent) {
    co_await source->clearHistory(conversationId);
    if (clearCache && isCurrent()) co_await clearCache(conversationId);
}

}  // namespace

QCoro::Task<void> Repository::archive(QString conversationId) {
    // Both scopes are read again because the row leaves one list and appears in the other.
    return runChange({conversationId, Operation::archive,
                      [source = _c.dataSource, conversationId](Guard) { return source->archive(conversationId); },
                      bothScopes});
}

QCoro::Task<void> Repository::unarchive(QString conversationId) {
    return runChange({conversationId, Operation::archive,
                      [source = _c.dataSource, conversationId](Guard) { return source->unarchive(conversationId); },
                      bothScopes});
}

// As this is a coroutine, the refusal comes out when the task is awaited, not at the call. A
// conversation in neither list passes the check and is left to the server, and a listed group is
// refused by runChange.
QCoro::Task<void> Repository::pin(QString conversationId) {
    // Pinning is for the active list: the server would refuse it, so it is refused here first.
    if (const ConversationSummary* summary = listed(conversationId);
        summary && !summary->isGroup() && summary->isArchived()) {
        throw lifecycle_errors::archivedPin();
    }
    QCoro::Task<void> change =
        runChange({conversationId, Operation::pin,
                   [source = _c.dataSource, conversationId](Guard) { return source->pin(conversationId); },
                   {Scope::active}});
    co_await std::move(change);
}

QCoro::Task<void> Repository::unpin(QString conversationId) {
    return runChange({conversationId, Operation::pin,
                      [source = _c.dataSource, conversationId](Guard) { return source->unpin(conversationId); },
                      {Scope::active}});
}

QCoro::Task<void> Repository::mute(QString conversationId, DirectConversationMuteDuration duration) {
    // Reads both lists again, as the conversation may be in either one; the new expiry reaches the
    // timer when a read is accepted.
    return runChange({conversationId, Operation::mute,
                      [source = _c.dataSource, conversationId, duration](Guard) {
                          return source->mute(conversationId, duration);
                      },
                      bothScopes});
}

QCoro::Task<void> Repository::unmute(QString conversationId) {
    return runChange({conversationId, Operation::mute,
                      [source = _c.dataSource, conversationId](Guard) { return source->unmute(conversationId); },
                      bothScopes});
}

QCoro::Task<void> Repository::removeFromList(QString conversationId) {
    return runChange({conversationId, Operation::remove,
                      [source = _c.dataSource, conversationId](Guard) {
                          return source->removeFromList(conversationId);
                      },
                      bothScopes});
}

QCoro::Task<void> Repository::clearHistory(QString conversationId) {
    return runChange({conversationId, Operation::clearHistory,
                      [source = _c.dataSource, conversationId, clearCache = _c.messageCacheClear](Guard self) {
                          // The guard is wrapped as a plain callback, which lets the free
                          // coroutine check the session without knowing the repository.
                          return clearHistoryCall(source, conversationId, clearCache,
                                                  [self] { return self.isCurrent(); });
                      },
                      bothScopes});
}

Repository::Change Repository::blockChange(QString conversationId, QString targetUserId, bool blocking) {
    ServerCall call = [source = _c.dataSource, targetUserId, blocking](Guard) {
        return blocking ? source->blockUser(targetUserId) : source->unblockUser(targetUserId);
    };
    // The block status is read again rather than guessed: the server decides what a block means
    // for the peer, and a block by the peer is known only from events.
    ReconcileStep reconcile = [targetUserId](Guard self) { return reconcileBlock(self, targetUserId); };
    // The empty set of scopes means that no list is marked stale or read again: a block changes
    // the peer's status, which is kept apart from the rows.
    return {std::move(conversationId), Operation::block, std::move(call), {}, std::move(reconcile)};
}

QCoro::Task<void> Repository::reconcileBlock(Guard self, QString targetUserId) {
    // Turns a session that ended during the change into an error, so the caller does not take an
    // unread block status for success.
    if (!self.isCurrent()) throw lifecycle_errors::sessionChanged();
    QCoro::Task<DirectConnectionAvailability> read = self->readBlockStatus(targetUserId, self);
    co_await std::move(read);
}

QCoro::Task<void> Repository::block(QString conversationId, QString targetUserId) {
    return runChange(blockChange(std::move(conversationId), std::move(targetUserId), true));
}

QCoro::Task<void> Repository::unblock(QString conversationId, QString targetUserId) {
    return runChange(blockChange(std::move(conversationId), std::move(targetUserId), false));
}

QCoro::Task<void> Repository::retryMutationReconciliation(QString conversationId, Operation operation) {
    // A plan exists only after a change was accepted and its follow-up failed. In all other cases,
    // including after a successful retry, this throws, so callers should offer the retry only
    // while the mutation's state shows a committed failure.
    const auto plan = _plans.find(mutationKey(conversationId, operation));
    if (plan == _plans.end()) throw async::StateError(lifecycle_errors::noPendingReconciliation);
    // The server accepted the change already: only what followed its answer runs again.
    const ServerCall alreadyAccepted = [](Guard) -> QCoro::Task<void> { co_return; };
    QCoro::Task<void> change = runChange({conversationId, operation, alreadyAccepted, plan->second.scopes,
                                          plan->second.reconcile, true});
    co_await std::move(change);
}

// ---- blocking -----------------------------------------------------------------------------------

QCoro::Task<DirectConnectionAvailability> Repository::fetchBlockStatus(QString userId) {
    return readBlockStatus(std::move(userId), guard());
}

QCoro::Task<DirectConnectionAvailability> Repository::readBlockStatus(QString userId, Guard self) {
    if (!self.isCurrent()) throw lifecycle_errors::sessionChanged();
    // The guard comes from the caller rather than being taken here, so a reconcile step stays tied
    // to the session in which its change began.
    const async::Future<DirectConnectionAvailability> running =
        _blockReads[userId].run([this, userId, self] { return runBlockStatusRead(userId, self); });
    co_return co_await running;
}

QCoro::Task<DirectConnectionAvailability> Repository::runBlockStatusRead(QString userId, Guard self) {
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        if (!self.isCurrent()) throw lifecycle_errors::sessionChanged();
        // -1 stands for "no event yet", which keeps it apart from a real revision 0. The revision
        // and the count are both noted before the read, because applyConnectionAvailability moves
        // only the count.
        const std::int64_t revision = self->_blockRevisions.contains(userId) ? self->_blockRevisions.at(userId) : -1;
        const std::int64_t changes = self->_blockChangeCounts.contains(userId) ? self->_blockChangeCounts.at(userId) : 0;
        std::optional<DirectBlockStatus> answer;
        std::exception_ptr failure;
        try {
            QCoro::Task<DirectBlockStatus> read = self->_c.dataSource->getBlockStatus(userId);
            answer = co_await std::move(read);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure is rethrown: an error that arrives after the session ended is
        // reported as a changed session, not as a failed read.
        if (!self.isCurrent()) throw lifecycle_errors::sessionChanged();
        if (failure) std::rethrow_exception(failure);
        const std::int64_t revisionNow = self->_blockRevisions.contains(userId) ? self->_blockRevisions.at(userId) : -1;
        const std::int64_t changesNow =
            self->_blockChangeCounts.contains(userId) ? self->_blockChangeCounts.at(userId) : 0;
        // The answer may be older than what arrived during the read, so it is dropped and asked
        // for again. Failed reads are not repeated; after three overtaken ones the caller gets the
        // busy error.
        if (revisionNow != revision || changesNow != changes) continue;
        DirectConnectionAvailability availability = answer->availability;
        DirectConversationLifecycleState next = self->state();
        // The server only says whether this user blocked the peer; that the peer blocked this
        // user is known from events alone, so its "not blocked by me" must not erase it.
        if (const auto known = next.blockStatuses.find(userId);
            availability != DirectConnectionAvailability::pausedByCurrentUser && known != next.blockStatuses.end()
            && known->second == DirectConnectionAvailability::unavailable) {
            // For example, an event said the peer is unavailable and the server now reports no
            // block by this user: the status stays unavailable. A later event or connection report
            // can lift it.
            availability = DirectConnectionAvailability::unavailable;
        }
        next.blockStatuses[userId] = availability;
        self->publish(std::move(next));
        co_return availability;
    }
    throw lifecycle_errors::busy();
}

void Repository::applyConnectionAvailability(const QString& userId, DirectConnectionAvailability availability) {
    if (!isBound() || userId.isEmpty()) return;
    const auto known = state().blockStatuses.find(userId);
    const bool isKnown = known != state().blockStatuses.end();
    // This user's own block outlives the peer's: lifting the peer's must still show "paused".
    if (isKnown && known->second == DirectConnectionAvailability::pausedByCurrentUser
        && availability == DirectConnectionAvailability::unavailable) {
        availability = DirectConnectionAvailability::pausedByCurrentUser;
    }
    // Must come before the count is raised, or a report that changes nothing would force a running
    // status read to start over.
    if (isKnown && known->second == availability) return;
    ++_blockChangeCounts[userId];
    DirectConversationLifecycleState next = state();
    next.blockStatuses[userId] = availability;
    publish(std::move(next));
}

void Repository::applyBlockEvent(const DirectUserBlockEvent& event) {
    if (!isBound() || _seenBlockEvents.contains(event.eventId)) return;
    const auto last = _blockRevisions.find(event.targetUserId);
    // Only a higher revision passes: after 7, another 7 or a 5 is dropped and 8 is taken. For a
    // user without earlier events the bound is -1, so a first revision of 0 is accepted.
    if (last != _blockRevisions.end() ? last->second >= event.revision : -1 >= event.revision) return;
    _seenBlockEvents.add(event.eventId);
    _blockRevisions[event.targetUserId] = event.revision;
    // Makes a status read already on its way throw its answer away and ask again.
    ++_blockChangeCounts[event.targetUserId];
    DirectConversationLifecycleState next = state();
    next.blockStatuses[event.targetUserId] = event.availability;
    publish(std::move(next));
}

// ---- realtime state events ----------------------------------------------------------------------

void Repository::patchSummaries(Scope scope, const QString& conversationId,
                                const std::function<ConversationSummary(const ConversationSummary&)>& patch) {
    // Rows are replaced where they stand, so the order of the list holds until the next read. A
    // conversation that is not in this scope is not added.
    editScope(scope, [&](ConversationScopeState& s) {
        for (ConversationSummary& item : s.items) {
            if (item.id() == conversationId && !item.isGroup()) item = patch(item);
        }
    });
}

// Applies one event in three steps: refuse what is inconsistent, repeated or old, patch the rows
// held, then read the affected lists again. The patch shows the change at once, and the read
// brings what the event does not carry, such as the server's order.
void Repository::applyRealtimeEvent(const DirectConversationUserStateEvent& event) {
    using Action = DirectConversationUserStateAction;
    if (!isBound() || !event.isConsistent() || _seenStateEvents.contains(event.eventId)) return;
    const auto last = _stateRevisions.find(event.conversationId);
    // Without an earlier event the bound is 0, so the first accepted revision is at least 1,
    // unlike block events, which may start at 0.
    if ((last != _stateRevisions.end() ? last->second : 0) >= event.revision) return;
    if (isListedAsGroup(event.conversationId)) return;
    _seenStateEvents.add(event.eventId);
    _stateRevisions[event.conversationId] = event.revision;
    // Raised before any re-read begins, so a list requested before this event cannot replace the
    // patched rows.
    ++_changeEpoch;

    const QString& id = event.conversationId;
    const DirectConversationPreferences& preferences = event.preferences;
    const auto all = [&](const ConversationSummary& summary) { return withPreferences(summary, preferences, false); };
    const auto pinOnly = [&](const ConversationSummary& summary) {
        return withPreferences(summary, preferences, true);
    };
    // Taken before the switch, because the patches below can move or remove the row this asks
    // about.
    const bool inArchived = state().archived.find(id) != nullptr;
    switch (event.action) {
    case Action::removed: {
        // Makes conversationLookup answer "absent" at once, even if a later list still carries the
        // row. A restored event or the end of the session takes the id out again.
        _removedIds.insert(id);
        DirectConversationLifecycleState next = state();
        for (const Scope scope : bothScopes) {
            next.scope(scope).items.removeIf([&](const ConversationSummary& item) { return item.id() == id; });
        }
        publish(std::move(next));
        break;
    }
    case Action::restored:
        _removedIds.erase(id);
        [[fallthrough]];
    case Action::historyCleared:
    case Action::muted:
    case Action::unmuted:
        // Only changes rows that are already listed. A restored conversation that is in neither
        // list appears when the re-read below brings it.
        for (const Scope scope : bothScopes) patchSummaries(scope, id, all);
        break;
    case Action::pinned:
    case Action::unpinned: patchSummaries(Scope::active, id, pinOnly); break;
    case Action::archived:
    case Action::unarchived: {
        const ConversationSummary* found = listed(id);
        const std::optional<ConversationSummary> moving = found ? std::optional(*found) : std::nullopt;
        DirectConversationLifecycleState next = state();
        for (const Scope scope : bothScopes) {
            next.scope(scope).items.removeIf([&](const ConversationSummary& item) { return item.id() == id; });
        }
        if (moving && !moving->isGroup()) {
            const bool archiving = event.action == Action::archived;
            ConversationSummary::Changes changes;
            changes.isArchived = archiving;
            // Moving in either direction drops the pin. The row goes to the front of its new list
            // until the re-read puts it in the server's order.
            changes.isPinned = false;
            changes.isMuted = preferences.isMuted();
            changes.muteExpiresAt = preferences.muteExpiresAt();
            changes.clearMuteExpiresAt = !preferences.muteExpiresAt().has_value();
            next.scope(archiving ? Scope::archived : Scope::active).items.prepend(moving->copyWith(changes));
        }
        publish(std::move(next));
        break;
    }
    }
    if (event.action == Action::historyCleared && _c.messageCacheClear) clearCachedMessages(id, guard());

    std::set<Scope> scopes = bothScopes;
    // A pin event normally concerns the active list alone. If the row was held as archived, the
    // two sides disagree, so both lists are marked stale.
    if ((event.action == Action::pinned || event.action == Action::unpinned) && !inArchived) scopes = {Scope::active};
    const bool moved = event.action == Action::archived || event.action == Action::unarchived;
    for (const Scope scope : {Scope::active, Scope::archived}) {
        if (!scopes.contains(scope)) continue;
        markStale({scope});
        // The archived list is read only if it was asked for before or the conversation just
        // moved; otherwise its stale mark is enough.
        if (scope == Scope::active || _archivedRequested || moved) refreshBestEffort(scope);
    }
    // Covers the patched rows right away. Each re-read sets the timer again once its list is
    // accepted.
    scheduleMuteExpiry();
}

QCoro::Task<void> Repository::clearCachedMessages(QString conversationId, Guard self) {
    try {
        QCoro::Task<void> clear = _c.messageCacheClear(conversationId);
        co_await std::move(clear);
    } catch (...) {
        // No caller waits for this clean-up, so a failure is not reported. It shows only as stale
        // lists, and only if the session is still the same one.
        if (self.isCurrent()) self->markStale(bothScopes);
    }
}

// ---- lookups ------------------------------------------------------------------------------------

DirectConversationLookupState Repository::conversationLookup(const QString& conversationId) const {
    using Phase = DirectConversationLookupPhase;
    // The order of the checks is the rule: a removal beats a listed row, a listed row beats a read
    // error, and an error beats waiting. A row already held therefore stays available while a
    // refresh fails.
    if (_removedIds.contains(conversationId)) return {Phase::absent, std::nullopt, std::nullopt};
    if (const ConversationSummary* summary = listed(conversationId)) return {Phase::available, *summary, std::nullopt};
    if (state().active.error) return {Phase::failure, std::nullopt, state().active.error};
    if (state().archived.error) return {Phase::failure, std::nullopt, state().archived.error};
    // An observed id that is not listed stays "loading" until an accepted read has confirmed it in
    // both scopes; one confirmed scope does not prove that it is gone.
    if (_observers.contains(conversationId)
        && !(_confirmedLookups.contains({conversationId, Scope::active})
             && _confirmedLookups.contains({conversationId, Scope::archived}))) {
        return {Phase::loading, std::nullopt, std::nullopt};
    }
    for (const ConversationScopeState* scope : {&state().active, &state().archived}) {
        // A list that is stale or being read cannot prove absence, so "absent" is answered only
        // when both have settled.
        if (scope->isStale || scope->isLoading || scope->isRefreshing) return {Phase::loading, std::nullopt, std::nullopt};
    }
    return {Phase::absent, std::nullopt, std::nullopt};
}

// Counts the observers of an id and returns the function that releases one of them, to be called
// once per observation. It starts no read itself; the id is included in the next read or in a
// running one that repeats.
std::function<void()> Repository::observeLookup(const QString& conversationId) {
    if (!_c.conversationFinder) return [] {};
    const std::int64_t generation = _generation;
    if (!_observers.contains(conversationId)) {
        // Only the first observer raises the epoch: a read already running may have passed the
        // point where it copies the observed ids, so it must go round again.
        ++_changeEpoch;
        _observedOrder.push_back(conversationId);
    }
    ++_observers[conversationId];
    return [self = QPointer<Repository>(this), generation, conversationId] {
        // The pointer covers a destroyed repository and the generation covers a new session, whose
        // own count for the same id must not be lowered by an old release.
        if (!self || self->_generation != generation) return;
        const auto count = self->_observers.find(conversationId);
        if (count == self->_observers.end()) return;
        // With two observers the first release lowers the count from 2 to 1, and the second
        // forgets the id altogether.
        if (count->second >= 2) {
            --count->second;
        } else {
            self->forgetLookup(conversationId);
        }
    };
}

void Repository::forgetLookup(const QString& conversationId) {
    _observers.erase(conversationId);
    std::erase(_observedOrder, conversationId);
    // Dropping the confirmations makes a later observer start from "loading" again instead of
    // relying on an old answer.
    _confirmedLookups.erase({conversationId, Scope::active});
    _confirmedLookups.erase({conversationId, Scope::archived});
    ++_changeEpoch;
}

QCoro::Task<void> Repository::refreshConversationLookup(QString conversationId) {
    if (isListedAsGroup(conversationId)) throw lifecycle_errors::directOnly();
    QCoro::Task<void> active = refresh(Scope::active);
    // Both reads are already running before either is awaited. Going through fetchArchived also
    // marks the archived list as requested, so later events keep it up to date.
    QCoro::Task<void> archived = fetchArchived();
    std::exception_ptr failure;
    // The loop goes over pointers because the tasks can be moved but not copied, as a list of
    // values would require. Both are awaited even if the first fails, and the first failure is the
    // one reported.
    for (QCoro::Task<void>* read : {&active, &archived}) {
        try {
            co_await std::move(*read);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace trivalo::conversations
