/*
 * Holds the message list of one conversation and turns event streams, page reads and user actions
 * into published states. With a local history reader, message events mostly just start a
 * synchronisation and refreshLocal rebuilds the list; without one, they are merged straight into
 * it. Coroutines take a Self guard and test it after a wait, since the controller may be gone,
 * disposed or without its session by then. Generation counters let a newer read or a clear discard
 * the result of an older read. Sends, deletions, votes and reactions have their own marks for work
 * in flight.
 */
#include "features/conversations/application/messages_controller.h"

#include "base/json_reading.h"
#include "features/conversations/application/message_merge.h"
#include "features/conversations/domain/offline_queue_entry.h"
#include "core/async/async_errors.h"

#include <QLoggingCategory>

#include <algorithm>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(messagesLog, "trivalo.messages")

using message_merge::hasServerIdentity;

// sendLocal builds the id of an unsent message from this prefix, so client id abc becomes
// local:abc. markVisibleMessagesRead skips such ids, because the server does not know them.
const QString localIdPrefix = QStringLiteral("local:");
// 24 x 60 x 60 x 1,000,000 microseconds, the unit in which canDeleteMessageForEveryone compares
// ages.
constexpr std::int64_t dayInMicroseconds = 86'400'000'000LL;

// Wraps a code as an exception pointer so that it can be stored in _loadIssue without being
// thrown.
std::exception_ptr sessionError(const QString& code) {
    return std::make_exception_ptr(LocalHistorySessionException(code));
}

// Deletion and gateway receipts are refused for messages in either of these two states.
bool isPendingOrFailed(const ChatMessage& message) {
    return message.localStatus() == LocalMessageStatus::pending || message.localStatus() == LocalMessageStatus::failed;
}

std::optional<ChatMessage> findById(const QList<ChatMessage>& list, const QString& id) {
    for (const ChatMessage& message : list) {
        if (message.id() == id) return message;
    }
    return std::nullopt;
}

// The first message whose id, or whose client id, is `key`.
qsizetype indexByIdOrClientId(const QList<ChatMessage>& list, const QString& key) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Both ids are tried on one message before the next is looked at, so an earlier client id
        // match beats a later id match.
        if (list[i].id() == key || list[i].clientId() == key) return i;
    }
    return -1;
}

// The listed message an edit or tombstone of `incoming` is about: same id, else same non-empty
// client id.
qsizetype indexOfEdited(const QList<ChatMessage>& list, const ChatMessage& incoming) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id() == incoming.id()) return i;
        // An empty client id is not compared, otherwise an edit without one would hit the first
        // listed message that also lacks one.
        if (!incoming.clientId().isEmpty() && list[i].clientId() == incoming.clientId()) return i;
    }
    return -1;
}

// Tells whether a remote change hit the very message the user has chosen to edit or delete, in
// which case the caller drops that choice.
bool isSameTarget(const std::optional<ChatMessage>& target, const ChatMessage& message) {
    if (!target) return false;
    return target->id() == message.id() || (!message.clientId().isEmpty() && target->clientId() == message.clientId());
}

// A missing or null field gives nullopt and leaves the flag alone; a value of another type gives
// nullopt and sets it. The flag is not cleared here, so one flag can gather the outcome of several
// reads, as in onGatewayReceipt.
std::optional<QString> optionalText(const formatting::Json& object, const char* key, bool* wrongType) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        *wrongType = true;
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// The future is taken by value, so the coroutine frame keeps its own copy for the whole wait and
// callers can pass the temporary that refreshLocal returns.
template <class T>
QCoro::Task<void> awaitFuture(async::Future<T> future) {
    co_await future;
}

}  // namespace

// The rule for deleting for everyone: own message, known user, not yet deleted or hidden, already
// sent, and less than a day old. deletePendingMessage skips this check for a message whose
// deletion the server has confirmed before.
bool canDeleteMessageForEveryone(const ChatMessage& message, const std::optional<QString>& currentUserId,
                                 const QDateTime& now) {
    if (!currentUserId || message.senderId() != *currentUserId) return false;
    if (message.deletedAt() || message.hiddenForMeAt() || isPendingOrFailed(message)) return false;
    const std::int64_t age = formatting::Instant::fromDateTime(now.toUTC()).microsecondsSinceEpoch() -
                             message.createdAt().microsecondsSinceEpoch();
    // An age of 23 h 59 min passes. Exactly 86,400,000,000 microseconds does not, and neither does
    // a message dated after now, whose age is negative.
    return age >= 0 && age < dayInMicroseconds;
}

// Subscribes to the event sources that are present, then starts the first load. An inactive
// conversation publishes an empty list and subscribes to nothing. Without a session identity the
// subscriptions are still made, but an empty list is published in place of a load.
MessagesController::MessagesController(Options options, QObject* parent)
    : state::Controller<MessagesState>(MessagesState::loading(), parent),
      _conversation(std::move(options.conversation)),
      _session(std::move(options.session)),
      _conversationActive(options.conversationActive),
      _useRemoteApi(options.useRemoteApi),
      _clock(options.clock),
      _ops(std::move(options.operations)),
      _typingTimeout(options.typingTimeout),
      _localTypingTimeout(options.localTypingTimeout) {
    // bound() needs this flag as well as a current session. endSession() takes the flag back.
    if (auto identity = _session.identity()) {
        _sessionBound = true;
        _currentUserId = identity->userId;
    }
    if (!_conversationActive) {
        setState(MessagesState::data({}));
        return;
    }
    const MessagesEventSources& events = options.events;
    // The listeners capture a bare this, so their subscriptions are kept as a member of the
    // controller and dropped by dispose().
    auto add = [this](async::StreamSubscription subscription) { _subscriptions.emplace_back(std::move(subscription)); };
    if (events.pollUpdates) add(events.pollUpdates->listen([this](const PollUpdate& u) { onPollUpdate(u); }));
    if (events.messages) {
        add(events.messages->listen([this](const ChatMessage& m) {
            if (m.conversationId() == _conversation.id) received(m);
        }));
    }
    if (events.receipts) add(events.receipts->listen([this](const RealtimeReceipt& r) { onApiReceipt(r); }));
    if (events.connected) add(events.connected->listen([this](const std::monostate&) { onReceiptConnection(); }));
    if (events.reactions) {
        add(events.reactions->listen([this](const RemoteReactionUpdate& u) {
            if (!_disposed) applyRemoteReaction(u);
        }));
    }
    if (events.edits) {
        add(events.edits->listen([this](const RemoteMessageEdit& e) {
            if (!_disposed) applyRemoteEdit(e);
        }));
    }
    if (events.deletions) {
        add(events.deletions->listen([this](const RemoteMessageDeletion& d) {
            if (!_disposed) applyRemoteDeletion(d);
        }));
    }
    if (events.typing) add(events.typing->listen([this](const RemoteTypingEvent& e) { handleTyping(e); }));
    if (events.gatewayConnected) {
        add(events.gatewayConnected->listen([this](const std::monostate&) {
            onReceiptConnection();
            syncOfflineQueue();
        }));
    }
    if (events.gatewayDisconnected) {
        add(events.gatewayDisconnected->listen([this](const std::monostate&) {
            if (!_disposed) stopLocalTyping();
        }));
    }
    if (events.gatewayMessages) {
        add(events.gatewayMessages->listen([this](const formatting::Json& p) { onGatewayMessage(p); }));
    }
    if (events.gatewayReceipts) {
        add(events.gatewayReceipts->listen([this](const formatting::Json& p) { onGatewayReceipt(p); }));
    }
    if (_sessionBound) {
        // Nothing waits for the first load, and both handlers are empty: a failed read shows
        // through _loadIssue or the error state instead.
        async::toFuture(load()).then([] {}, [](std::exception_ptr) {});
    } else {
        setState(MessagesState::data({}));
    }
}

MessagesController::~MessagesController() = default;

// The usual test after a wait: the controller still exists, is not disposed and still has its
// session. The order matters, since nothing behind the guard may be touched once the controller is
// gone.
bool MessagesController::current(const Self& self) {
    return self && !self->_disposed && self->bound();
}

bool MessagesController::bound() const { return _sessionBound && _session.isCurrent(); }

// Loading and error states give nullopt, which lets a caller tell a missing list from an empty
// one. listOrEmpty() folds the two together.
std::optional<QList<ChatMessage>> MessagesController::messages() const {
    if (state().kind != MessagesState::Kind::data || !state().messages) return std::nullopt;
    return *state().messages;
}

QList<ChatMessage> MessagesController::listOrEmpty() const { return messages().value_or(QList<ChatMessage>{}); }

void MessagesController::publishList(QList<ChatMessage> list) { setState(MessagesState::data(std::move(list))); }

ChatMessage MessagesController::reconciled(const std::optional<ChatMessage>& existing,
                                           const ChatMessage& incoming) const {
    return message_merge::reconcile(existing, incoming, {_conversation, _currentUserId});
}

QList<ChatMessage> MessagesController::merged(const QList<ChatMessage>& first, const QList<ChatMessage>& second) const {
    return message_merge::mergeMessages(first, second, {_conversation, _currentUserId});
}

// Own messages and messages without a server identity are left out, and so is everything while the
// user is unknown or the session has ended. Only what passes here gets a delivery confirmation.
bool MessagesController::isIncomingServerMessage(const ChatMessage& message) const {
    return bound() && _currentUserId && message.senderId() != *_currentUserId && hasServerIdentity(message);
}

// Hiding needs the local history as well as the remote call, because runDeletion takes the hide as
// done only when a refreshed read no longer shows the message.
bool MessagesController::supportsDeleteForMe() const {
    return _useRemoteApi && _ops.hideRemoteMessage && hasReader();
}

bool MessagesController::supportsDeleteForEveryone() const { return _useRemoteApi && _ops.deleteRemoteMessage; }

// ---- loading ------------------------------------------------------------------------------------

QCoro::Task<void> MessagesController::load() {
    // _loading turns away a second call while a load without a reader is running.
    if (_disposed || !bound() || _loading) co_return;
    Self self(this);
    if (hasReader()) {
        // The local history is put on screen before the server is asked, and the synchronisation
        // that follows does not hold up the return.
        co_await awaitFuture(refreshLocal());
        if (current(self)) self->synchronizeInBackground();
        co_return;
    }
    co_await runLocalLoad(self);
}

// Builds the list from one repository page and, in local mode, the texts waiting in the offline
// queue. If the page fails, the previous list and the queue are shown instead, and the error state
// appears only when those give nothing either.
QCoro::Task<void> MessagesController::runLocalLoad(Self self) {
    const std::uint64_t generation = ++self->_loadGeneration;
    const std::optional<QList<ChatMessage>> previous = self->messages();
    self->_loading = true;
    self->setState(MessagesState::loading());
    const QString conversationId = self->_conversation.id;

    // Both reads start before either is awaited.
    std::optional<MessagePage> page;
    std::exception_ptr pageError;
    std::optional<QList<OfflineMessage>> queue;
    std::exception_ptr queueError;
    std::optional<QCoro::Task<MessagePage>> pageTask;
    std::optional<QCoro::Task<QList<OfflineMessage>>> queueTask;
    std::shared_ptr<OfflineMessageQueueRepository> offlineQueue = self->_ops.offlineQueue;
    try {
        // A missing operation takes the same route as a read that throws, so the code below has
        // one kind of page failure to handle.
        if (!self->_ops.messagesPage) throw LocalHistorySessionException(QStringLiteral("history_read_unavailable"));
        pageTask.emplace(self->_ops.messagesPage(conversationId, std::nullopt));
    } catch (...) {
        pageError = std::current_exception();
    }
    if (!self->_useRemoteApi && offlineQueue) {
        try {
            queueTask.emplace(offlineQueue->getAll());
        } catch (...) {
            queueError = std::current_exception();
        }
    }
    if (pageTask) {
        try {
            page = co_await std::move(*pageTask);
        } catch (...) {
            pageError = std::current_exception();
        }
    }
    if (queueTask) {
        try {
            queue = co_await std::move(*queueTask);
        } catch (...) {
            queueError = std::current_exception();
        }
    }
    if (!self) co_return;
    // A later load, refresh or clear() has raised the generation. Going on would overwrite its
    // newer result with this older one.
    if (self->_disposed || self->_loadGeneration != generation) {
        self->_loading = false;
        co_return;
    }
    QList<OfflineMessage> entries;
    QList<ChatMessage> queued;
    for (const OfflineMessage& entry : queue.value_or(QList<OfflineMessage>{})) {
        // The queue is read as a whole, so entries of other conversations have to be left out
        // here.
        if (entry.conversationId != conversationId) continue;
        entries.append(entry);
        queued.append(chatMessageFromOfflineMessage(entry));
    }
    // With a page, the page and the queue make up the list and the previous one is not used.
    // Without a page, the previous list is what keeps the known messages on screen.
    const QList<ChatMessage> list = page ? self->merged(queued, page->items)
                                         : self->merged(previous.value_or(QList<ChatMessage>{}), queued);
    self->_nextPageToken = page ? page->nextCursor : std::nullopt;
    self->_hasMore = page && page->hasMore;
    // The page error comes first. A queue error alone is still recorded, though the page is shown
    // as usual.
    self->_loadIssue = pageError ? pageError : queueError;
    emit self->detailsChanged();
    if (page || !list.isEmpty()) {
        self->publishList(list);
        if (self->_chatActive) self->markVisibleMessagesRead();
    } else {
        // Only a failed page leads here, so pageError is set.
        self->setState(MessagesState{MessagesState::Kind::error, {}, pageError});
    }
    if (!page) {
        self->_loading = false;
        co_return;
    }
    // The server already holds these texts.
    for (const OfflineMessage& entry : entries) {
        const bool confirmed = std::any_of(page->items.begin(), page->items.end(),
                                           [&](const ChatMessage& m) { return m.clientId() == entry.clientId; });
        // With c1 and c2 queued and c1 found on the page, c1 is taken out of the queue and c2
        // stays for a later confirmation.
        if (!confirmed) continue;
        co_await awaitFuture(self->removeConfirmedOfflineMessage(entry.clientId));
        if (!self) co_return;
        if (self->_disposed) break;
    }
    // Cleared only after the queue removals, so load() keeps returning early until they are
    // finished.
    self->_loading = false;
}

// Starts a read of the whole window or joins the one under way. Joining sets _refreshAgain, which
// makes the running read go round once more, and the shared future completes after that round. A
// caller that joins late therefore still gets a read begun after its call, as long as the
// controller stays current.
async::Future<void> MessagesController::refreshLocal(bool invalidated) {
    if (!hasReader() || _disposed || !bound()) return async::Future<void>::ready();
    // Empties the list ahead of the new read. The raised generations cut off page and search reads
    // still running. The target is taken before the list is emptied: with 120 messages shown and a
    // target of 50 it becomes 120, so the rebuilt window is no shorter than the old one.
    if (invalidated) {
        ++_viewGeneration;
        ++_loadGeneration;
        _windowTarget = std::max<int>(_windowTarget, static_cast<int>(listOrEmpty().size()));
        publishList({});
    }
    if (_refreshInFlight) {
        _refreshAgain = true;
        return *_refreshInFlight;
    }
    // The serial tells runRefresh whether the stored future is its own when it comes to forget it.
    const std::uint64_t serial = ++_refreshSerial;
    async::Future<void> running = async::toFuture(runRefresh(Self(this), serial));
    // A read that finished at once has already forgotten itself.
    if (!running.isCompleted()) _refreshInFlight = running;
    return running;
}

QCoro::Task<void> MessagesController::runRefresh(Self self, std::uint64_t serial) {
    do {
        // Reset before the read and not after it, so a request that arrives during the wait is
        // seen by the loop condition.
        self->_refreshAgain = false;
        co_await windowRead(self);
        if (!self) co_return;
    } while (self->_refreshAgain && current(self));
    // Without this reset, later calls would join a finished read and get nothing new.
    if (self->_refreshSerial == serial) self->_refreshInFlight.reset();
}

// Reads from the first page until the target is reached or no token is left, then replaces the
// list in one step. Nothing is published between pages, so the user does not see a half-read
// window.
QCoro::Task<void> MessagesController::windowRead(Self self) {
    if (!self->hasReader() || !current(self)) co_return;
    const std::uint64_t generation = ++self->_loadGeneration;
    const std::optional<QList<ChatMessage>> previous = self->messages();
    // The target is copied for this round. If older() raises it meanwhile, its joined refresh
    // brings another round that reads the larger value.
    const int target = self->_windowTarget;
    auto stillCurrent = [&self, generation] { return current(self) && self->_loadGeneration == generation; };
    QList<ChatMessage> collected;
    std::optional<QString> token;
    bool failed = false;
    try {
        do {
            LocalHistoryPage<ChatMessage> page = co_await self->_ops.readLocal(token);
            // The pages gathered so far are dropped without a word once a newer read, a clear or
            // the end of the session has made them stale.
            if (!stillCurrent()) co_return;
            for (ChatMessage& message : page.items) collected.append(std::move(message));
            token = page.nextPageToken;
        } while (collected.size() < target && token);
    } catch (...) {
        failed = true;
    }
    // A read that throws jumps past the check in the loop, so the check is repeated before a
    // failure is reported for a view that may be gone.
    if (!stillCurrent()) co_return;
    if (failed) {
        self->_loadIssue = sessionError(QStringLiteral("history_read_unavailable"));
        emit self->detailsChanged();
        // Pages read before the failure are not shown. The earlier list is published again, and if
        // there was none, an empty list takes the controller out of its loading state.
        self->publishList(previous.value_or(QList<ChatMessage>{}));
        co_return;
    }
    // An id read twice (a page boundary moved under the read) keeps its first place, later copy.
    QList<ChatMessage> distinct;
    QHash<QString, qsizetype> positions;
    // Reading a, b, then a newer b, then c gives a, newer b, c. The map holds the place of each id
    // in the distinct list.
    for (const ChatMessage& message : collected) {
        auto found = positions.constFind(message.id());
        if (found != positions.constEnd()) {
            distinct[*found] = message;
        } else {
            positions.insert(message.id(), distinct.size());
            distinct.append(message);
        }
    }
    distinct = self->shapedFromHistory(std::move(distinct));
    self->publishList(distinct);
    // Tested again because code that reacts to the published list may have let the controller go.
    if (!self) co_return;
    // A window that read more than asked raises the target to what it holds, and a short one still
    // leaves a full page as the target for the next read.
    self->_windowTarget = std::max<int>(static_cast<int>(distinct.size()), windowPageSize);
    self->_nextPageToken = token;
    self->_hasMore = token.has_value();
    self->_loadIssue = nullptr;
    emit self->detailsChanged();
    for (const ChatMessage& message : distinct) {
        // Running this on each refresh does not repeat reports, since _deliveryConfirmed remembers
        // the ids already handled.
        if (self->isIncomingServerMessage(message)) self->confirmMessageDelivered(message);
    }
    if (self->_chatActive) self->markVisibleMessagesRead();
}

// Gets messages from the history ready for display: the local status is worked out afresh, the
// list is put in time order, and the user's own poll choice is laid over the stored copy. Both
// windowRead and readOlderPage pass their messages through here, so old and new pages look alike.
QList<ChatMessage> MessagesController::shapedFromHistory(QList<ChatMessage> read) {
    const message_merge::MergeContext context{_conversation, _currentUserId};
    for (ChatMessage& message : read) {
        const LocalMessageStatus status = message_merge::derivedStatus(message, context);
        // Only a message whose status really differs is copied.
        if (status != message.localStatus()) message = message.copyWith({.localStatus = status});
    }
    read = message_merge::sortChronologically(std::move(read));
    // polls: the user's choice kept over the history's copy, whose newer counts it takes.
    for (ChatMessage& message : read) {
        const auto personal = _personalPolls.find(message.id());
        if (personal == _personalPolls.end() || !message.poll()) continue;
        *personal = personal->merge(*message.poll());
        // The merged poll was stored back in _personalPolls, so the next read starts from the
        // newer counts. The message is copied only when its own poll differs from that result.
        if (*personal != *message.poll()) message = message.copyWith({.poll = *personal});
    }
    return read;
}

// Reads the one page behind _nextPageToken and joins it to the list already on screen. It takes a
// new generation like windowRead does, so the two kinds of read discard each other's stale
// results.
QCoro::Task<void> MessagesController::readOlderPage(Self self) {
    const std::uint64_t generation = ++self->_loadGeneration;
    const QList<ChatMessage> shown = self->listOrEmpty();
    const std::optional<QString> token = self->_nextPageToken;
    LocalHistoryPage<ChatMessage> page;
    bool failed = false;
    try {
        page = co_await self->_ops.readLocal(token);
    } catch (...) {
        failed = true;
    }
    // A read of the whole window started meanwhile owns the list, and reads the grown target.
    if (!current(self) || self->_loadGeneration != generation) co_return;
    // The list and the token stay as they were. The recorded issue makes the next older() call
    // read the whole window again instead of extending it.
    if (failed) {
        self->_loadIssue = sessionError(QStringLiteral("history_read_unavailable"));
        emit self->detailsChanged();
        co_return;
    }
    QSet<QString> shownIds;
    shownIds.reserve(shown.size());
    for (const ChatMessage& message : shown) shownIds.insert(message.id());
    QList<ChatMessage> older;
    for (ChatMessage& message : page.items) {
        // A message already on screen wins over its copy in the older page; such a copy turns up
        // when the page boundary has moved.
        if (!shownIds.contains(message.id())) older.append(std::move(message));
    }
    older = self->shapedFromHistory(std::move(older));
    // The joined list is sorted as a whole, so times that overlap between the page and the window
    // still end up in order.
    self->publishList(message_merge::sortChronologically(older + shown));
    if (!self) co_return;
    // The target grows with the list, so the next full refresh reads back as far as the user has
    // already gone.
    self->_windowTarget = std::max<int>(static_cast<int>(self->listOrEmpty().size()), windowPageSize);
    self->_nextPageToken = page.nextPageToken;
    self->_hasMore = page.nextPageToken.has_value();
    self->_loadIssue = nullptr;
    emit self->detailsChanged();
    for (const ChatMessage& message : older) {
        if (self->isIncomingServerMessage(message)) self->confirmMessageDelivered(message);
    }
    if (self->_chatActive) self->markVisibleMessagesRead();
}

// Shows messages further back. With a reader it either extends the window by one page or refreshes
// all of it with a larger target; without one it merges the next repository page into the list.
// _isLoadingOlder keeps a second call out until the first is done.
QCoro::Task<void> MessagesController::older() {
    Self self(this);
    if (hasReader()) {
        if (_disposed || !bound() || _isLoadingOlder || !_hasMore) co_return;
        _isLoadingOlder = true;
        // Raised before the choice below, because a refresh already under way picks up the new
        // target only if it is in place when that refresh goes round again.
        _windowTarget += windowPageSize;
        emit detailsChanged();
        std::exception_ptr failure;
        try {
            // Only the page under the window is read: the window on screen stays as read, so going
            // back through a long chat costs one page each time, not the whole window again. A
            // read of the whole window under way (or an empty or failed one) takes the grown
            // target instead.
            const bool extend = !_refreshInFlight && _nextPageToken && !listOrEmpty().isEmpty() && !_loadIssue;
            if (extend) {
                co_await readOlderPage(self);
            } else {
                co_await awaitFuture(refreshLocal());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        // Cleared before the failure is thrown on, so a failed attempt does not block the next
        // one.
        _isLoadingOlder = false;
        emit detailsChanged();
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    // Without a reader, paging works in local mode only; the remote API mode returns here.
    if (_useRemoteApi || _disposed || _isLoadingOlder || !_hasMore || !_nextPageToken || !_ops.messagesPage) co_return;
    _isLoadingOlder = true;
    emit detailsChanged();
    try {
        MessagePage page = co_await _ops.messagesPage(_conversation.id, _nextPageToken);
        if (self && !self->_disposed) {
            self->publishList(self->merged(self->listOrEmpty(), page.items));
            self->_nextPageToken = page.nextCursor;
            self->_hasMore = page.hasMore;
        }
    } catch (...) {
        // The token and _hasMore are unchanged after a failure, so the same page can be asked for
        // again.
        qCDebug(messagesLog) << "older page failed";
    }
    if (!self) co_return;
    _isLoadingOlder = false;
    emit detailsChanged();
}

// Hands back the page behind a token without touching the list, the window or its token. The
// caller passes the view generation it started from; if a clear or an invalidated refresh has
// raised it since, the page belongs to a view that is gone and session_changed is thrown.
QCoro::Task<LocalHistoryPage<ChatMessage>> MessagesController::readSearchPage(QString pageToken,
                                                                              std::int64_t generation) {
    Self self(this);
    auto stillShown = [&self, generation] {
        return current(self) && self->_conversationActive && self->_viewGeneration == generation;
    };
    if (!stillShown()) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    if (pageToken.isEmpty()) throw LocalHistorySessionException(QStringLiteral("invalid_page_token"));
    LocalHistoryPage<ChatMessage> page;
    if (!hasReader()) {
        if (_useRemoteApi || !_ops.messagesPage) {
            throw LocalHistorySessionException(QStringLiteral("history_read_unavailable"));
        }
        MessagePage rest = co_await _ops.messagesPage(_conversation.id, pageToken);
        if (!stillShown()) throw LocalHistorySessionException(QStringLiteral("session_changed"));
        // A page that promises more but has no cursor is refused, not taken for the last one,
        // since the caller would otherwise believe it had seen everything.
        if (rest.hasMore && !rest.nextCursor) throw LocalHistorySessionException(QStringLiteral("invalid_page_token"));
        page.items.assign(rest.items.begin(), rest.items.end());
        // The cursor is passed on only together with hasMore, so one left on the last page is not
        // followed.
        if (rest.hasMore) page.nextPageToken = rest.nextCursor;
    } else {
        page = co_await _ops.readLocal(pageToken);
    }
    if (!stillShown()) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    // A token that does not move would page forever.
    if (page.nextPageToken && (page.nextPageToken->isEmpty() || *page.nextPageToken == pageToken)) {
        // Asking with t5 and getting t5 back ends here, as does an empty token.
        throw LocalHistorySessionException(QStringLiteral("invalid_page_token"));
    }
    LocalHistoryPage<ChatMessage> result;
    result.nextPageToken = page.nextPageToken;
    for (ChatMessage& message : page.items) {
        // Dropping messages after the token check means that a page can come back empty and still
        // have a successor. Callers have to go by the token, not by the number of items.
        if (message.conversationId() != self->_conversation.id || message.isTombstone()) continue;
        result.items.push_back(std::move(message));
    }
    // Equal times are ordered by id, which gives repeated reads the same order. For example, b at
    // 10:00, a at 10:00 and c at 09:59 come out as c, a, b.
    std::stable_sort(result.items.begin(), result.items.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (a.createdAt() != b.createdAt()) return a.createdAt() < b.createdAt();
        return a.id() < b.id();
    });
    co_return result;
}

// Starts a synchronisation that nobody waits for. It does not read the window again itself, so a
// caller that must show the result at once uses syncAndRefresh or calls refreshLocal.
void MessagesController::synchronizeInBackground() {
    if (_disposed || !bound() || !_ops.synchronizeHistory) return;
    async::toFuture(backgroundSync(Self(this))).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> MessagesController::backgroundSync(Self self) {
    try {
        co_await self->_ops.synchronizeHistory();
    } catch (...) {
        // A pass cut short by the session's end (signing out, quitting) is no failure to report.
        if (current(self)) qCDebug(messagesLog) << "background history synchronisation failed";
    }
}

// Ends the session but leaves the object and its subscriptions in place, unlike dispose(). The
// session is unbound first, so work that checks bound() stays still while the empty list is
// published.
void MessagesController::endSession() {
    if (_disposed) return;
    _sessionBound = false;
    _chatActive = false;
    _deleteTarget.reset();
    _deletionConfirmations.clear();
    stopLocalTyping();
    clear();
}

// Raising both generations makes page and search reads under way throw their results away, where
// they would otherwise refill the emptied list. With the marks forgotten, messages listed later
// can be confirmed afresh.
void MessagesController::clear() {
    ++_viewGeneration;
    ++_loadGeneration;
    _deliveryConfirmed.clear();
    _readMarked.clear();
    emit detailsChanged();
    publishList({});
}

// Ends the controller's work while the object itself may live on. A second call returns at once.
// Coroutines still waiting find _disposed set when they resume, and a typing signal already sent
// is taken back first.
void MessagesController::dispose() {
    if (_disposed) return;
    stopLocalTyping();
    _disposed = true;
    ++_viewGeneration;
    _editTarget.reset();
    _deleteTarget.reset();
    _remoteTypingTimer.reset();
    _localTypingTimer.reset();
    _subscriptions.clear();
}

// ---- events -------------------------------------------------------------------------------------

void MessagesController::received(const ChatMessage& message) {
    if (_disposed || !bound() || message.conversationId() != _conversation.id) return;
    if (hasReader()) {
        synchronizeInBackground();
        return;
    }
    QList<ChatMessage> list = listOrEmpty();
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const ChatMessage& entry) { return message_merge::sameMessage(entry, message); });
    ChatMessage entry = message;
    if (found == list.end()) {
        entry = reconciled(std::nullopt, message);
        list.append(entry);
    } else {
        // A new local attempt replaces a failed one outright: the failure belongs to the old try.
        const bool replacesFailedAttempt =
            found->localStatus() == LocalMessageStatus::failed && !hasServerIdentity(*found) &&
            !hasServerIdentity(message) &&
            (message.localStatus() == LocalMessageStatus::pending || message.localStatus() == LocalMessageStatus::sent);
        // A failed c1 that meets a new pending c1 starts over as pending. If either of them has a
        // server identity, the two are reconciled instead.
        entry = replacesFailedAttempt ? reconciled(std::nullopt, message) : reconciled(*found, message);
        *found = entry;
    }
    publishList(message_merge::sortChronologically(std::move(list)));
    // A server copy that carries a client id proves that the text arrived, so its queue entry is
    // no longer needed. The removal runs on its own and does not delay the list.
    if (hasServerIdentity(message) && !message.clientId().isEmpty()) removeConfirmedOfflineMessage(message.clientId());
    if (isIncomingServerMessage(entry)) {
        confirmMessageDelivered(entry);
        if (_chatActive) markVisibleMessagesRead();
    }
}

// Reports delivery once for each id. If the server's copy already names the user as reader or
// receiver, the id is only remembered and nothing is sent; having read a message counts as having
// received it, so that case fills both sets.
void MessagesController::confirmMessageDelivered(const ChatMessage& message) {
    if (!isIncomingServerMessage(message) || !_currentUserId) return;
    const QString& me = *_currentUserId;
    if (message.readBy().contains(me)) {
        _readMarked.insert(message.id());
        _deliveryConfirmed.insert(message.id());
        return;
    }
    if (message.deliveredTo().contains(me)) {
        _deliveryConfirmed.insert(message.id());
        return;
    }
    // The id is remembered even when no report can be sent. onReceiptConnection() empties the set,
    // which gives such a message another chance.
    const bool fresh = !_deliveryConfirmed.contains(message.id());
    _deliveryConfirmed.insert(message.id());
    if (fresh && _useRemoteApi && _ops.confirmDelivered) _ops.confirmDelivered(_conversation.id, {message.id()});
}

// Gathers the unread messages of other senders and reports them in one call. It does nothing
// unless the chat is on screen, so receiving a message in the background does not mark it as read.
void MessagesController::markVisibleMessagesRead() {
    if (_disposed || !bound() || !_chatActive || !_currentUserId) return;
    QStringList ids;
    for (const ChatMessage& message : listOrEmpty()) {
        if (message.conversationId() != _conversation.id || message.senderId() == *_currentUserId) continue;
        // Of an own message, local:x, m3 already read by the user and a new m4, only m4 is
        // reported.
        if (message.id().startsWith(localIdPrefix) || message.readBy().contains(*_currentUserId)) continue;
        if (_readMarked.contains(message.id())) continue;
        ids.append(message.id());
    }
    if (ids.isEmpty()) return;
    for (const QString& id : ids) {
        _readMarked.insert(id);
        // A read mark makes a separate delivery report needless, so the id goes into both sets.
        // This happens before the call, so a repeated pass finds nothing left to send.
        _deliveryConfirmed.insert(id);
    }
    if (_useRemoteApi && _ops.markReadRemotely) _ops.markReadRemotely(_conversation.id, ids);
}

void MessagesController::onReceiptConnection() {
    if (_disposed || !bound()) return;
    // Marks sent while the connection was down were dropped: send them again.
    _deliveryConfirmed.clear();
    _readMarked.clear();
    // Messages that the server already shows as delivered or read go back into the sets without a
    // new report.
    for (const ChatMessage& message : listOrEmpty()) {
        if (isIncomingServerMessage(message)) confirmMessageDelivered(message);
    }
    if (_chatActive) markVisibleMessagesRead();
}

// A receipt matters only for the user's own messages that the server knows. It carries the whole
// message, so the new state reaches the list through received() like any other copy.
void MessagesController::onApiReceipt(const RealtimeReceipt& receipt) {
    if (_disposed || receipt.conversationId != _conversation.id || !_currentUserId) return;
    if (receipt.message.senderId() != *_currentUserId || !hasServerIdentity(receipt.message)) return;
    received(receipt.message);
}

void MessagesController::onGatewayMessage(const formatting::Json& payload) {
    if (_disposed) return;
    // A payload that does not parse is logged and dropped, so one bad message does not break off
    // the event stream.
    try {
        received(ChatMessage::fromJson(payload));
    } catch (const std::exception&) {
        qCDebug(messagesLog) << "ignored a gateway message that does not parse";
    }
}

// Takes two forms of receipt. One carries the full message, which is parsed and merged; the other
// only names a message and a type, from which a status is set on the listed copy.
void MessagesController::onGatewayReceipt(const formatting::Json& payload) {
    if (_disposed || !payload.is_object()) return;
    bool wrongType = false;
    const std::optional<QString> conversationId = optionalText(payload, "conversationId", &wrongType);
    // A missing conversation id compares as nullopt, which is unequal to the real id, so such a
    // receipt is dropped here too.
    if (conversationId != _conversation.id) return;
    const std::optional<QString> messageId = optionalText(payload, "messageId", &wrongType);
    const std::optional<QString> clientId = optionalText(payload, "clientId", &wrongType);
    // A field of the wrong type drops the whole receipt, even if the other id would have found a
    // message.
    if (wrongType || !_currentUserId) return;
    const QList<ChatMessage> list = listOrEmpty();
    auto found = std::find_if(list.begin(), list.end(), [&](const ChatMessage& m) {
        return (messageId && m.id() == *messageId) || (clientId && m.clientId() == *clientId);
    });
    if (found == list.end()) return;
    // Only messages of the user that the server has accepted can have been delivered or read. A
    // pending or failed one keeps its status.
    if (found->senderId() != *_currentUserId || !hasServerIdentity(*found) || isPendingOrFailed(*found)) return;
    auto message = payload.find("message");
    if (message == payload.end() || !message->is_object()) {
        auto type = payload.find("type");
        // Any type other than the string read, a missing one included, counts as delivered.
        const bool read = type != payload.end() && type->is_string() && type->get<std::string>() == "read";
        received(found->copyWith({.localStatus = read ? LocalMessageStatus::read : LocalMessageStatus::delivered}));
        return;
    }
    try {
        ChatMessage parsed = ChatMessage::fromJson(*message);
        if (parsed.senderId() == *_currentUserId && hasServerIdentity(parsed)) received(parsed);
    } catch (const std::exception&) {
        qCDebug(messagesLog) << "ignored a gateway receipt that does not parse";
    }
}

// Shows another member as typing while this chat is on screen. Events caused by the user's own
// typing are ignored, and a stop event clears the display whoever it names.
void MessagesController::handleTyping(const RemoteTypingEvent& event) {
    if (_disposed || !bound() || !_chatActive || event.conversationId != _conversation.id) return;
    if (_currentUserId && event.userId == *_currentUserId) return;
    if (!event.isTyping) {
        clearRemoteTyping();
        return;
    }
    // Each start event replaces the old timer, so the time limit counts from the latest event.
    _remoteTypingTimer.reset();
    _remoteTyping = true;
    _typingUser = event.userId;
    _typingTime = event.timestamp ? event.timestamp->toDateTime() : _clock->now();
    notifyTypingState();
    const QString user = event.userId;
    // If no stop event arrives, the display would stay on for good. The timer clears it after
    // _typingTimeout, provided that the same user is still shown.
    _remoteTypingTimer = _clock->createTimer(_typingTimeout, [this, user] {
        if (_typingUser == user) clearRemoteTyping();
    });
}

void MessagesController::clearRemoteTyping() {
    _remoteTypingTimer.reset();
    // Nothing was shown, so listeners are not woken.
    if (!_remoteTyping && !_typingUser && !_typingTime) return;
    _remoteTyping = false;
    _typingUser.reset();
    _typingTime.reset();
    notifyTypingState();
}

void MessagesController::notifyTypingState() {
    emit detailsChanged();
    if (state().kind == MessagesState::Kind::data) setState(state());
}

// Sends one typing start for a burst of changes and then only restarts the timer. Typing hello
// without a pause gives one start at h, and one stop once _localTypingTimeout has passed without a
// further change. A conversation with oneself sends nothing.
void MessagesController::onComposerChanged(const QString& text) {
    if (_disposed || !bound() || !_chatActive || _conversation.isSelfFor(_currentUserId)) return;
    const bool connected = _ops.isRemoteRealtimeConnected && _ops.isRemoteRealtimeConnected();
    // An emptied or blank field and a lost connection end the typing signal at once instead of
    // waiting for the timer.
    if (!_useRemoteApi || !connected || text.trimmed().isEmpty()) {
        stopLocalTyping();
        return;
    }
    if (!_localTypingSent) {
        _localTypingSent = true;
        // Remembered so that the stop goes to the conversation that got the start.
        _localTypingConversation = _conversation.id;
        if (_ops.sendRemoteTypingStart) {
            // A call that throws at once and a future that fails later are both ignored; a lost
            // typing signal must not disturb the writing of a message.
            try {
                _ops.sendRemoteTypingStart(_conversation.id).then([] {}, [](std::exception_ptr) {});
            } catch (...) {
            }
        }
    }
    _localTypingTimer.reset();
    _localTypingTimer = _clock->createTimer(_localTypingTimeout, [this] { stopLocalTyping(); });
}

// Takes back a typing start if one was sent. Callers need not check first: without a start it only
// drops the timer.
void MessagesController::stopLocalTyping() {
    _localTypingTimer.reset();
    if (!_localTypingSent || !_localTypingConversation) return;
    const QString conversationId = *_localTypingConversation;
    // The marks are reset before the call, so a second stop sends nothing even if this one fails.
    // The conversation id was copied for that reason.
    _localTypingSent = false;
    _localTypingConversation.reset();
    if (_ops.sendRemoteTypingStop) {
        try {
            _ops.sendRemoteTypingStop(conversationId).then([] {}, [](std::exception_ptr) {});
        } catch (...) {
        }
    }
}

void MessagesController::setChatActive(bool active) {
    if (_disposed) return;
    // Set before the calls below, as markVisibleMessagesRead() does nothing while the chat is not
    // active.
    _chatActive = active;
    if (!active) {
        stopLocalTyping();
        clearRemoteTyping();
    } else {
        markVisibleMessagesRead();
    }
}

// Takes edits from the event stream and also the server's answer to savePendingEdit, so both
// change the list in the same way. With a reader the new text comes through the history instead.
void MessagesController::applyRemoteEdit(const RemoteMessageEdit& edit) {
    if (edit.conversationId != _conversation.id) return;
    if (hasReader()) {
        _editTarget.reset();
        emit detailsChanged();
        synchronizeInBackground();
        return;
    }
    QList<ChatMessage> list = listOrEmpty();
    const qsizetype at = indexOfEdited(list, edit.message);
    if (at < 0 || !edit.message.editedAt()) return;
    // Only the text and the edit time are taken over. Reactions, poll, status and the rest stay as
    // listed.
    list[at] = list[at].copyWith({.content = edit.message.content(), .editedAt = edit.message.editedAt()});
    publishList(std::move(list));
    if (isSameTarget(_editTarget, edit.message)) {
        _editTarget.reset();
        emit detailsChanged();
    }
}

// Turns the listed message into a tombstone. Without a reader, runDeletion uses this for the
// user's own deletions as well.
void MessagesController::applyRemoteDeletion(const RemoteMessageDeletion& deletion) {
    if (deletion.conversationId != _conversation.id) return;
    if (hasReader()) {
        _deleteTarget.reset();
        emit detailsChanged();
        synchronizeInBackground();
        return;
    }
    QList<ChatMessage> list = listOrEmpty();
    const qsizetype at = indexOfEdited(list, deletion.message);
    // A message without a deletion time is not a tombstone and changes nothing. One that has it
    // stays in the list with its new content and deletion time; it is not taken out.
    if (at < 0 || !deletion.message.deletedAt()) return;
    list[at] = list[at].copyWith({.content = deletion.message.content(), .deletedAt = deletion.message.deletedAt()});
    publishList(std::move(list));
    if (isSameTarget(_deleteTarget, deletion.message)) {
        _deleteTarget.reset();
        emit detailsChanged();
    }
}

void MessagesController::applyRemoteReaction(const RemoteReactionUpdate& update) {
    if (update.conversationId != _conversation.id) return;
    if (hasReader()) {
        synchronizeInBackground();
        return;
    }
    // The server's list is newer than any optimistic change still waiting for its answer.
    _reactionOperations.remove(update.messageId);
    const QList<MessageReaction> reactions = update.reactions;
    // The old reactions are ignored, because the update carries the complete set.
    updateMessageReactions(update.messageId, [reactions](const QList<MessageReaction>&) { return reactions; });
}

// Returns whether the message is listed, not whether it was changed. With a reader it answers true
// and leaves the list alone, and changeReactions relies on that answer to go on and send the
// request.
bool MessagesController::updateMessageReactions(const QString& key, const ReactionChange& change) {
    if (state().kind != MessagesState::Kind::data) return false;
    QList<ChatMessage> list = listOrEmpty();
    const qsizetype at = indexByIdOrClientId(list, key);
    if (at < 0) return false;
    if (hasReader()) return true;
    list[at] = list[at].copyWith({.reactions = change(list[at].reactions())});
    publishList(std::move(list));
    return true;
}

void MessagesController::onPollUpdate(const PollUpdate& update) {
    if (_disposed || !bound() || !_conversationActive || update.conversationId != _conversation.id) return;
    if (hasReader()) {
        synchronizeInBackground();
        return;
    }
    const std::optional<ChatMessage> message = findById(listOrEmpty(), update.messageId);
    // An older revision than the listed one is stale. With revision 7 listed, an update with 6 is
    // ignored, while 7 or 8 goes on to the merge.
    if (!message || !message->poll() || update.poll.revision < message->poll()->revision) return;
    applyPollSnapshot(update.messageId, update.poll);
    // The update is shown at once, and the poll is then read back for the user's own choice.
    refreshPersonalVote(update.messageId);
}

// Merges a poll into the listed message with this id. Messages without a poll are passed over, and
// a merge that changes nothing publishes nothing.
void MessagesController::applyPollSnapshot(const QString& messageId, const MessagePoll& poll) {
    if (_disposed || !bound() || !_conversationActive) return;
    QList<ChatMessage> list = listOrEmpty();
    for (ChatMessage& message : list) {
        if (message.id() != messageId || !message.poll()) continue;
        const MessagePoll next = message.poll()->merge(poll);
        if (next == *message.poll()) return;
        message = message.copyWith({.poll = next});
        // The loop has to end after this, as the list it runs over has been moved away.
        publishList(std::move(list));
        return;
    }
}

// Runs one read per message at a time. Three updates that arrive during a read lead to one further
// read, not three, because they all set the same mark.
void MessagesController::refreshPersonalVote(const QString& messageId) {
    if (!_ops.readPoll) return;
    if (_pollRefreshRunning.contains(messageId)) {
        _pollRefreshAgain.insert(messageId);
        return;
    }
    _pollRefreshRunning.insert(messageId);
    async::toFuture(runPersonalVote(Self(this), messageId)).then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> MessagesController::runPersonalVote(Self self, QString messageId) {
    try {
        do {
            // Taken away before the read, so an update that arrives during the wait sets it again
            // and brings another round.
            self->_pollRefreshAgain.remove(messageId);
            MessagePoll poll = co_await self->_ops.readPoll(messageId);
            if (!current(self) || !self->_conversationActive) break;
            self->applyPollSnapshot(messageId, poll);
        } while (self->_pollRefreshAgain.contains(messageId));
    } catch (...) {
        qCDebug(messagesLog) << "personal poll choice read failed";
    }
    if (!self) co_return;
    // Reached after a failure as well. A mark left behind would stop later updates of this poll
    // from being read.
    self->_pollRefreshRunning.remove(messageId);
    self->_pollRefreshAgain.remove(messageId);
}

QCoro::Task<void> MessagesController::syncOfflineQueue() { co_return; }

// ---- sending ------------------------------------------------------------------------------------

QCoro::Task<bool> MessagesController::send(QString clientId, QString content, QString senderId) {
    const QString text = content.trimmed();
    // Blank text is refused before anything changes. After this point the remote mode hands the
    // text to sendRemoteText, and the local mode goes through the offline queue and the gateway;
    // the sender id is used by the local mode only.
    if (text.isEmpty() || _disposed || !bound()) co_return false;
    Self self(this);
    if (_useRemoteApi) {
        stopLocalTyping();
        OutgoingMessageParts parts;
        if (_replyTarget) parts.replyTo = messageReplyFor(*_replyTarget);
        const bool sent = co_await sendRemoteText(self, clientId, text, std::move(parts));
        // The reply target is dropped only once the server has accepted the text, so a failed send
        // keeps the user's choice.
        if (sent && self) {
            self->_replyTarget.reset();
            emit self->detailsChanged();
        }
        co_return sent;
    }
    co_return co_await sendLocal(self, clientId, text, senderId);
}

// Forwarding needs the remote API and a source message id that is not blank. Unlike in send(), the
// text is passed on as given, empty or not, and the reply target is neither used nor cleared.
QCoro::Task<bool> MessagesController::sendForwardedText(QStringList attachmentIds, QString clientId, QString content,
                                                        MessageForwardReference forwardedFrom) {
    if (_disposed || !bound() || !_useRemoteApi || forwardedFrom.messageId.trimmed().isEmpty()) co_return false;
    OutgoingMessageParts parts;
    parts.attachmentIds = std::move(attachmentIds);
    parts.forwardedFrom = std::move(forwardedFrom);
    co_return co_await sendRemoteText(Self(this), clientId, content, std::move(parts));
}

QCoro::Task<bool> MessagesController::sendRemoteText(Self self, QString clientId, QString content,
                                                     OutgoingMessageParts parts) {
    // One remote send at a time: a second call returns false at once and is not held back for
    // later.
    if (self->_remoteSendInFlight || !self->_ops.sendText) co_return false;
    // Stays set through the synchronisation and refresh that follow a send, and is cleared on
    // failure too, or no further text could be sent.
    self->_remoteSendInFlight = true;
    const QString conversationId = self->_conversation.id;
    std::optional<ChatMessage> accepted;
    std::exception_ptr failure;
    try {
        accepted = co_await self->_ops.sendText(clientId, content, conversationId, std::move(parts));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    // An answer for another conversation counts as a failed send and does not reach the list.
    if (failure || self->_disposed || !accepted || accepted->conversationId() != conversationId) {
        self->_remoteSendInFlight = false;
        // The failure may say that the connection to the other person is paused or unavailable;
        // applyConnectionError passes that on.
        if (failure) self->applyConnectionError(failure);
        co_return false;
    }
    self->receiveSendConfirmation(*accepted);
    // The server holds the message from here on: a failed follow-up must not invite a second send
    // under a new client id. The list catches up through the next synchronisation.
    if (self->hasReader() && self->_ops.synchronizeHistory) {
        std::exception_ptr syncFailure;
        try {
            co_await self->_ops.synchronizeHistory();
        } catch (...) {
            syncFailure = std::current_exception();
        }
        // Even with the controller gone the answer is true, because the server has the message.
        if (!self) co_return true;
        // A failed synchronisation is recorded as a load issue and tried again in the background,
        // while the send itself still counts as done.
        if (syncFailure) {
            self->_loadIssue = syncFailure;
            emit self->detailsChanged();
            self->synchronizeInBackground();
        } else {
            co_await awaitFuture(self->refreshLocal());
            if (!self) co_return true;
        }
    }
    self->_remoteSendInFlight = false;
    co_return true;
}

// Shows the text at once as pending, stores it in the offline queue and then hands it to the
// gateway. Only a confirmed message gives true. A refused connection or any other failure leaves
// the text listed as failed and gives false.
QCoro::Task<bool> MessagesController::sendLocal(Self self, QString clientId, QString content, QString senderId) {
    self->stopLocalTyping();
    std::optional<MessageReply> reply;
    if (self->_replyTarget) reply = self->messageReplyFor(*self->_replyTarget);
    ChatMessage::Fields fields;
    fields.id = localIdPrefix + clientId;
    fields.clientId = clientId;
    fields.conversationId = self->_conversation.id;
    fields.senderId = senderId;
    fields.content = content;
    fields.createdAt = formatting::Instant::fromDateTime(self->_clock->now()).toLocal();
    fields.replyTo = reply;
    fields.localStatus = LocalMessageStatus::pending;
    const ChatMessage local(fields);
    self->received(local);
    self->_replyTarget.reset();
    emit self->detailsChanged();
    const OfflineMessage entry = offlineMessageFromChatMessage(local);
    // The shared pointer is copied so that the queue outlives the waits even if the controller
    // does not.
    std::shared_ptr<OfflineMessageQueueRepository> queue = self->_ops.offlineQueue;
    bool queued = false;
    try {
        if (queue) {
            co_await queue->enqueue(entry);
            queued = true;
        }
    } catch (...) {
        queued = false;
    }
    if (!self) co_return false;
    // A text that could not be queued is not sent at all: it is shown as failed and the gateway is
    // not tried. A missing queue counts the same.
    if (!queued) {
        self->applyLocalFailure(local);
        co_return false;
    }
    bool failedSend = false;
    std::optional<formatting::Json> ack;
    try {
        // Thrown inside the try block, so a missing gateway ends in the same failure handling as a
        // broken one.
        if (!self->_ops.gatewaySend) throw std::runtime_error("no gateway");
        formatting::Json payload = formatting::Json::object();
        payload["conversationId"] = self->_conversation.id.toStdString();
        payload["clientId"] = clientId.toStdString();
        payload["content"] = content.toStdString();
        async::Future<std::optional<formatting::Json>> answer = self->_ops.gatewaySend(std::move(payload));
        ack = co_await answer;
    } catch (...) {
        failedSend = true;
    }
    if (!self) co_return false;
    if (!failedSend && ack && ack->is_object()) {
        auto ok = ack->find("ok");
        auto message = ack->find("message");
        // Only a real boolean true together with a message object counts as a confirmation. An
        // answer with ok set to 1, or without a message, falls through to the failure handling
        // below.
        if (ok != ack->end() && ok->is_boolean() && ok->get<bool>() && message != ack->end() && message->is_object()) {
            formatting::Json copy = *message;
            // An answer that leaves out the client id gets the one that was sent, so the
            // confirmation can still be tied to the pending message and its queue entry.
            if (!copy.contains("clientId") || copy["clientId"].is_null()) copy["clientId"] = clientId.toStdString();
            std::optional<ChatMessage> confirmed;
            try {
                confirmed = ChatMessage::fromJson(copy);
            } catch (...) {
                confirmed.reset();
            }
            // An answer that says ok but cannot be read gives no server message to show, so the
            // text is marked failed.
            if (!confirmed) {
                co_await markFailed(self, local, entry);
                co_return false;
            }
            self->receiveSendConfirmation(*confirmed);
            // If received() has already begun this removal, the same future is joined and the
            // queue is not gone through twice.
            co_await awaitFuture(self->removeConfirmedOfflineMessage(clientId));
            co_return true;
        }
        // A refusal by the connection is dealt with in full there, queue entry included, so
        // markFailed must not run after it.
        if (self->consumeBlockedAck(entry, *ack, local)) co_return false;
    }
    co_await markFailed(self, local, entry);
    co_return false;
}

// The list takes the message first, then the callback hears of it. Polls and shared contacts use
// the same path as texts, and a message without a server identity is not announced.
void MessagesController::receiveSendConfirmation(const ChatMessage& message) {
    if (_disposed || !bound() || message.conversationId() != _conversation.id) return;
    received(message);
    if (hasServerIdentity(message) && _ops.onRemoteMessageSent) _ops.onRemoteMessageSent(message);
}

void MessagesController::applyConnectionError(std::exception_ptr error) {
    if (_disposed || !bound() || !error) return;
    try {
        // Thrown again only to get at its type, which an exception pointer does not reveal. A
        // MessagesException that carries an availability has an effect; everything else is
        // swallowed.
        std::rethrow_exception(error);
    } catch (const MessagesException& exception) {
        if (exception.availability() && _ops.onConnectionAvailability) {
            _ops.onConnectionAvailability(*exception.availability());
        }
    } catch (...) {
    }
}

// Recognises the two codes by which the gateway refuses a text because of the connection. It then
// reports the availability, takes the text out of the queue, shows it as failed and returns true.
// Any other answer gives false and changes nothing.
bool MessagesController::consumeBlockedAck(const OfflineMessage& entry, const formatting::Json& ack,
                                           const ChatMessage& local) {
    std::string code;
    auto error = ack.find("error");
    // The code is looked for inside an error object first. The plain code at the top level is read
    // only when there is no such object.
    if (error != ack.end() && error->is_object()) {
        auto inner = error->find("code");
        if (inner != error->end() && inner->is_string()) code = inner->get<std::string>();
    } else if (auto plain = ack.find("code"); plain != ack.end() && plain->is_string()) {
        code = plain->get<std::string>();
    }
    DirectConnectionAvailability availability;
    if (code == "DIRECT_CONNECTION_PAUSED_BY_CURRENT_USER") {
        availability = DirectConnectionAvailability::pausedByCurrentUser;
    } else if (code == "DIRECT_CONNECTION_UNAVAILABLE") {
        availability = DirectConnectionAvailability::unavailable;
    } else {
        return false;
    }
    if (_ops.onConnectionAvailability) _ops.onConnectionAvailability(availability);
    if (_ops.offlineQueue) {
        // Taken out of the queue and not counted as another try, in contrast to markFailed. Nobody
        // waits for the removal.
        async::toFuture(_ops.offlineQueue->remove(entry.clientId)).then([] {}, [](std::exception_ptr) {});
    }
    applyLocalFailure(local);
    return true;
}

// Records a failed try in the list and in the queue, unless the text has turned out to be sent
// after all.
QCoro::Task<void> MessagesController::markFailed(Self self, ChatMessage local, OfflineMessage entry) {
    for (const ChatMessage& message : self->listOrEmpty()) {
        if (message.clientId() != local.clientId() || !hasServerIdentity(message)) continue;
        const LocalMessageStatus status = message.localStatus();
        // A confirmation may have come by another route, such as a gateway message, while the
        // direct answer was missing or bad. Showing a failure then would invite the user to send
        // the text twice.
        if (status == LocalMessageStatus::sent || status == LocalMessageStatus::delivered ||
            status == LocalMessageStatus::read) {
            co_return;
        }
    }
    self->applyLocalFailure(local);
    std::shared_ptr<OfflineMessageQueueRepository> queue = self->_ops.offlineQueue;
    if (!queue) co_return;
    try {
        // The entry stays in the queue as failed with its count raised by one, so a first failure
        // turns 0 into 1.
        co_await queue->update(entry.copyWith(OfflineMessageStatus::failed, entry.retryCount + 1));
    } catch (...) {
        qCDebug(messagesLog) << "could not mark a queued text failed";
    }
}

// Shows a local attempt as failed. An entry still listed as sent without a server identity is
// switched in place; every other case goes through received() and its merge rules.
void MessagesController::applyLocalFailure(const ChatMessage& local) {
    QList<ChatMessage> list = listOrEmpty();
    for (ChatMessage& message : list) {
        if (message.clientId() != local.clientId()) continue;
        if (!hasServerIdentity(message) && message.localStatus() == LocalMessageStatus::sent) {
            message = message.copyWith({.localStatus = LocalMessageStatus::failed});
            publishList(std::move(list));
            return;
        }
        // Only the first message with this client id is looked at.
        break;
    }
    received(local.copyWith({.localStatus = LocalMessageStatus::failed}));
}

// Takes a confirmed text out of the offline queue. A second call for the same client id joins the
// removal under way, so two confirmations of c1 lead to one pass. Without a queue the future is
// ready at once.
async::Future<void> MessagesController::removeConfirmedOfflineMessage(const QString& clientId) {
    auto found = _queueRemovals.find(clientId);
    if (found != _queueRemovals.end()) return found->second.second;
    if (!_ops.offlineQueue) return async::Future<void>::ready();
    const std::uint64_t serial = ++_queueRemovalSerial;
    async::Future<void> running = async::toFuture(runQueueRemoval(Self(this), _ops.offlineQueue, clientId, serial));
    // A removal that finished at once is past its own clean-up. Storing it would leave an entry
    // behind, and later calls for this id would get the old future back.
    if (!running.isCompleted()) _queueRemovals.insert_or_assign(clientId, std::make_pair(serial, running));
    return running;
}

QCoro::Task<void> MessagesController::runQueueRemoval(Self self, std::shared_ptr<OfflineMessageQueueRepository> queue,
                                                      QString clientId, std::uint64_t serial) {
    try {
        if (self && !self->_disposed) {
            // The queue came in as a shared pointer, so these two steps do not depend on the
            // controller still being there.
            const bool held = co_await queue->contains(clientId);
            if (held) co_await queue->remove(clientId);
        }
    } catch (...) {
        // The failure ends here: callers waiting for the future go on as after a removal, and the
        // entry may still be queued.
        qCDebug(messagesLog) << "could not remove a confirmed queued text";
    }
    if (!self) co_return;
    auto found = self->_queueRemovals.find(clientId);
    // The serial makes sure that a removal erases its own entry and not that of a later one for
    // the same client id.
    if (found != self->_queueRemovals.end() && found->second.first == serial) self->_queueRemovals.erase(found);
}

MessageReply MessagesController::messageReplyFor(const ChatMessage& message) const {
    // The sender id stands in for the name unless a member with that id has a name that is not
    // blank. For sender u7 with a name of two spaces, the reply shows u7.
    QString senderName = message.senderId();
    for (const Contact& member : _conversation.members) {
        if (member.id == message.senderId()) {
            if (!member.name.trimmed().isEmpty()) senderName = member.name;
            break;
        }
    }
    return MessageReply{message.id(), message.senderId(), senderName, messageReplyPreview(message.displayPreview())};
}

// ---- choices --------------------------------------------------------------------------------------

void MessagesController::startReply(const ChatMessage& message) {
    if (message.conversationId() != _conversation.id) return;
    // Reply, edit and delete exclude one another, so starting one clears the other two.
    _editTarget.reset();
    _deleteTarget.reset();
    _replyTarget = message;
    emit detailsChanged();
}

void MessagesController::cancelReply() {
    _replyTarget.reset();
    emit detailsChanged();
}

void MessagesController::startEdit(const ChatMessage& message, bool shownAsDeleted) {
    // Polls, contact cards, live locations and deleted messages have no text to edit. The caller
    // says whether the message is shown as deleted, which may differ from what its own fields
    // state.
    if (message.poll() || message.contactCard() || message.liveLocationExpiresAt() || shownAsDeleted) return;
    if (message.localStatus() == LocalMessageStatus::pending) return;
    if (!_currentUserId || message.senderId() != *_currentUserId) return;
    _replyTarget.reset();
    _deleteTarget.reset();
    _editTarget = message;
    emit detailsChanged();
}

void MessagesController::cancelEdit() {
    _editTarget.reset();
    emit detailsChanged();
}

// Accepts a server id or a client id and keeps a copy of the listed message as the target. The
// 24-hour limit is not tested here, as it matters only once the user has chosen the scope.
void MessagesController::startDelete(const QString& messageOrClientId) {
    if (messageOrClientId.isEmpty()) return;
    const QList<ChatMessage> list = listOrEmpty();
    const qsizetype at = indexByIdOrClientId(list, messageOrClientId);
    // Refused while a deletion runs, because runDeletion clears _deleteTarget at its end and would
    // drop the new choice with it.
    if (at < 0 || !bound() || _deletionInFlight || !_currentUserId || list[at].hiddenForMeAt()) return;
    if (isPendingOrFailed(list[at])) return;
    _replyTarget.reset();
    _editTarget.reset();
    _deleteTarget = list[at];
    emit detailsChanged();
}

void MessagesController::cancelDelete() {
    _deleteTarget.reset();
    emit detailsChanged();
}

// Saves the text for the chosen message, in the list alone in local mode and through the server
// otherwise. Blank text is refused, so an edit cannot empty a message.
QCoro::Task<bool> MessagesController::savePendingEdit(QString text) {
    const QString trimmed = text.trimmed();
    if (_disposed || !_editTarget || trimmed.isEmpty()) co_return false;
    if (!_useRemoteApi) co_return applyPendingEdit(trimmed);
    if (!_ops.editRemoteMessage) co_return false;
    Self self(this);
    try {
        ChatMessage edited = co_await _ops.editRemoteMessage(trimmed, _editTarget->id());
        if (!self || self->_disposed) co_return false;
        self->applyRemoteEdit(RemoteMessageEdit{self->_conversation.id, edited});
        co_return true;
    } catch (...) {
        // The edit target is left in place after a failed request, so the user can try again with
        // the same text.
        co_return false;
    }
}

bool MessagesController::applyPendingEdit(const QString& text) {
    const QString trimmed = text.trimmed();
    if (_disposed || !_editTarget || trimmed.isEmpty()) return false;
    QList<ChatMessage> list = listOrEmpty();
    qsizetype at = -1;
    // The whole list is searched by id before client ids are tried, so an id match wins wherever
    // it stands. For target m2 with client id c1, the list m1/c1, m2/c9 gives the second message.
    for (qsizetype i = 0; i < list.size() && at < 0; ++i) {
        if (list[i].id() == _editTarget->id()) at = i;
    }
    for (qsizetype i = 0; i < list.size() && at < 0 && !_editTarget->clientId().isEmpty(); ++i) {
        if (list[i].clientId() == _editTarget->clientId()) at = i;
    }
    if (at < 0) return false;
    list[at] = list[at].copyWith({.content = trimmed});
    publishList(std::move(list));
    _editTarget.reset();
    emit detailsChanged();
    return true;
}

// Checks whether the chosen message may still be deleted and then lets runDeletion do the work.
// False covers refusals and failures alike; the target stays set in most of these cases, so
// another attempt is possible.
QCoro::Task<bool> MessagesController::deletePendingMessage(MessageDeletionScope scope) {
    if (_disposed || !bound() || _deletionInFlight || !_deleteTarget) co_return false;
    // The message is looked up again, since the copy taken by startDelete may be out of date by
    // now.
    const std::optional<ChatMessage> message = findById(listOrEmpty(), _deleteTarget->id());
    if (!message || message->hiddenForMeAt() || isPendingOrFailed(*message)) co_return false;
    // A remembered confirmation lets an attempt go on after the 24 hours are over, because only
    // the local part is left to finish.
    if (scope == MessageDeletionScope::forEveryone && !_deletionConfirmations.contains(message->id()) &&
        !canDeleteMessageForEveryone(*message, _currentUserId, _clock->now())) {
        co_return false;
    }
    if (!_useRemoteApi) co_return false;
    Self self(this);
    _deletionInFlight = true;
    bool done = false;
    try {
        done = co_await runDeletion(self, scope);
    } catch (...) {
        done = false;
    }
    // Reset after a failure as well, since startDelete and this method refuse to work while it is
    // set.
    if (self) self->_deletionInFlight = false;
    co_return done;
}

// Carries out the deletion and answers true only when the list bears it out. Hiding for the user
// must make the message vanish from a fresh read; deleting for everyone must leave a tombstone in
// its place.
QCoro::Task<bool> MessagesController::runDeletion(Self self, MessageDeletionScope scope) {
    const QString id = self->_deleteTarget->id();
    if (scope == MessageDeletionScope::forMe) {
        if (!self->_ops.hideRemoteMessage || !self->hasReader()) co_return false;
        co_await self->_ops.hideRemoteMessage(id);
        if (!current(self)) co_return false;
        co_await awaitFuture(self->refreshLocal());
        // A message still listed, or a read that failed, does not count as success, and the target
        // is kept.
        if (!current(self) || self->_loadIssue || findById(self->listOrEmpty(), id)) co_return false;
        self->_deleteTarget.reset();
        emit self->detailsChanged();
        co_return true;
    }
    std::optional<ChatMessage> tombstone;
    // If the server deleted m5 but the synchronisation after it failed, the second attempt finds
    // the tombstone here and goes straight to bringing the list up to date.
    if (auto remembered = self->_deletionConfirmations.constFind(id); remembered != self->_deletionConfirmations.constEnd()) {
        tombstone = *remembered;
    } else {
        if (!self->_ops.deleteRemoteMessage) co_return false;
        // Copied before the wait, as the user may cancel or change the target while the server is
        // answering.
        const ChatMessage original = *self->_deleteTarget;
        // Named before the wait: g++ 12 destroys a temporary of a co_await expression twice, and
        // a lambda holding `self` there would release the controller's guard once too often.
        std::function<bool()> stillCurrent = [self] { return current(self); };
        auto deleting = self->_ops.deleteRemoteMessage(std::move(stillCurrent), id);
        tombstone = co_await deleting;
        if (!current(self)) co_return false;
        // The answer must be a tombstone of this very message, in this conversation and from the
        // same sender, before it is remembered as a confirmation.
        if (tombstone->id() != id || tombstone->conversationId() != self->_conversation.id ||
            tombstone->senderId() != original.senderId() || !tombstone->deletedAt()) {
            co_return false;
        }
        // A later attempt skips the server and the 24-hour limit: the server already deleted it.
        self->_deletionConfirmations.insert(id, *tombstone);
    }
    // Without a reader the tombstone is put into the list directly. With one it has to arrive
    // through the history, so the list is synchronised, read again and then checked.
    if (!self->hasReader()) {
        self->applyRemoteDeletion(RemoteMessageDeletion{self->_conversation.id, *tombstone});
    } else {
        if (!self->_ops.synchronizeHistory) co_return false;
        co_await self->_ops.synchronizeHistory();
        if (!current(self)) co_return false;
        co_await awaitFuture(self->refreshLocal());
        if (!current(self) || self->_loadIssue) co_return false;
        const std::optional<ChatMessage> shown = findById(self->listOrEmpty(), id);
        if (!shown || !shown->deletedAt()) co_return false;
    }
    // Forgotten only now that the list shows the result. The early returns above keep the
    // confirmation for the next attempt.
    self->_deletionConfirmations.remove(id);
    self->_deleteTarget.reset();
    emit self->detailsChanged();
    co_return true;
}

// ---- reactions ------------------------------------------------------------------------------------

bool MessagesController::addOrReplaceReaction(const QString& emoji, const QString& messageOrClientId) {
    if (emoji.isEmpty()) return false;
    return changeReactions(messageOrClientId, emoji);
}

bool MessagesController::removeCurrentUserReaction(const QString& messageOrClientId) {
    return changeReactions(messageOrClientId, std::nullopt);
}

// Gives the user at most one reaction on a message: an emoji sets or replaces it, nullopt takes it
// away. The list changes first, and the request to the server follows in the background.
bool MessagesController::changeReactions(const QString& key, const std::optional<QString>& emoji) {
    if (_disposed || !_currentUserId) return false;
    const QList<ChatMessage> list = listOrEmpty();
    const qsizetype at = indexByIdOrClientId(list, key);
    std::optional<QString> serverId;
    if (at >= 0 && hasServerIdentity(list[at])) serverId = list[at].id();
    // With the remote API, a message without a server identity cannot be named in a request, so
    // its reactions stay as they are.
    if (_useRemoteApi && !serverId) return false;
    // Kept from before the change, so that a failed request can put it back.
    const QList<MessageReaction> previous = at >= 0 ? list[at].reactions() : QList<MessageReaction>{};
    const QString me = *_currentUserId;
    const bool applied = updateMessageReactions(key, [me, emoji](const QList<MessageReaction>& reactions) {
        QList<MessageReaction> next;
        bool chosenPresent = false;
        for (const MessageReaction& reaction : reactions) {
            QStringList users = reaction.userIds();
            // The user is taken out of every reaction before being added to the chosen one. With a
            // thumb from me and ann and a heart from bob, choosing the heart gives a thumb from
            // ann and a heart from bob and me.
            users.removeAll(me);
            if (emoji && reaction.emoji() == *emoji) {
                users.append(me);
                chosenPresent = true;
            }
            MessageReaction kept = reaction.copyWith(users);
            // A reaction that has lost its last user is dropped.
            if (kept.count() > 0) next.append(kept);
        }
        // Nobody had used this emoji yet, so it is added at the end.
        if (emoji && !chosenPresent) next.append(MessageReaction(*emoji, {me}));
        return next;
    });
    if (applied && _useRemoteApi && serverId) sendOptimisticReaction(*serverId, previous, emoji);
    return applied;
}

void MessagesController::sendOptimisticReaction(const QString& serverId, QList<MessageReaction> previous,
                                                std::optional<QString> emoji) {
    const std::uint64_t operation = ++_reactionSerial;
    // Records the newest change of this message. If change 4 is followed by change 5, a late
    // failure of 4 finds 5 here and does not roll back; applyRemoteReaction removes the entry to
    // the same effect.
    _reactionOperations.insert(serverId, operation);
    async::toFuture(runOptimisticReaction(Self(this), serverId, std::move(previous), std::move(emoji), operation))
        .then([] {}, [](std::exception_ptr) {});
}

QCoro::Task<void> MessagesController::runOptimisticReaction(Self self, QString serverId,
                                                            QList<MessageReaction> previous,
                                                            std::optional<QString> emoji, std::uint64_t operation) {
    std::exception_ptr failure;
    try {
        if (emoji) {
            if (!self->_ops.addRemoteReaction) co_return;
            co_await self->_ops.addRemoteReaction(*emoji, serverId);
        } else {
            if (!self->_ops.removeRemoteReaction) co_return;
            co_await self->_ops.removeRemoteReaction(serverId);
        }
        // With a reader the list was not changed beforehand, so the new reaction has to come in
        // through the history.
        if (self && self->hasReader() && !self->_disposed && self->_ops.synchronizeHistory) {
            co_await self->_ops.synchronizeHistory();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) co_return;
    // Reported before the checks that follow, so the availability of the connection gets through
    // even when there is nothing to roll back.
    self->applyConnectionError(failure);
    if (self->_disposed) co_return;
    // Only the latest operation may roll back: a newer change or the server's event already
    // decided what the message shows.
    if (self->_reactionOperations.value(serverId) != operation) co_return;
    self->updateMessageReactions(serverId, [previous](const QList<MessageReaction>&) { return previous; });
}

// ---- polls and contact cards ------------------------------------------------------------------------

std::function<bool()> MessagesController::activeCheck() const {
    // The returned function holds a guard, not a bare pointer, so an operation can call it after
    // the controller is gone and gets false. The cast serves only to build that guard from a const
    // method.
    Self self(const_cast<MessagesController*>(this));
    return [self] { return current(self) && self->_conversationActive; };
}

QCoro::Task<void> MessagesController::syncAndRefresh(Self self) {
    // Without a reader there is nothing to fetch, as the callers have already put the result into
    // the list.
    if (!self->hasReader() || !self->_ops.synchronizeHistory) co_return;
    co_await self->_ops.synchronizeHistory();
    if (!current(self)) co_return;
    co_await awaitFuture(self->refreshLocal());
}

// Reports a conversation that is not usable by throwing, where send() returns false. The operation
// also gets activeCheck(), so it can find out during its work whether the conversation is still
// current.
QCoro::Task<void> MessagesController::createPoll(QString clientId, QStringList options, QString question) {
    if (_disposed || !bound() || !_conversationActive || !_ops.createPoll) {
        throw async::StateError(messages_texts::inactiveConversation);
    }
    Self self(this);
    ChatMessage created = co_await _ops.createPoll(clientId, _conversation.id, activeCheck(), options, question);
    // The poll exists on the server by now. If the user has left meanwhile, it is simply not shown
    // here, and that is no error.
    if (!current(self)) co_return;
    self->receiveSendConfirmation(created);
    co_await syncAndRefresh(self);
}

QCoro::Task<void> MessagesController::votePoll(QString messageId, QString optionId) {
    const std::optional<ChatMessage> message = findById(listOrEmpty(), messageId);
    // The option must belong to the listed poll, so a vote for an unknown message or option is
    // refused before anything is sent.
    const bool hasOption = message && message->poll() &&
                           std::any_of(message->poll()->options.begin(), message->poll()->options.end(),
                                       [&](const MessagePollOption& option) { return option.id == optionId; });
    if (_disposed || !bound() || !_conversationActive || !hasOption || !_ops.votePoll) {
        throw async::StateError(messages_texts::pollUnavailable);
    }
    // One vote per poll at a time. The mark is set only after all the checks, so a refused call
    // leaves none behind.
    if (_votesInFlight.contains(messageId)) throw async::StateError(messages_texts::voteInProgress);
    _votesInFlight.insert(messageId);
    Self self(this);
    std::exception_ptr failure;
    try {
        MessagePoll answer = co_await _ops.votePoll(activeCheck(), messageId, optionId);
        if (current(self)) {
            // Without a reader the answer goes into the list at once. With one it is first kept in
            // _personalPolls, because the refresh that follows lays that choice over the history's
            // copy.
            if (!self->hasReader()) {
                self->applyPollSnapshot(messageId, answer);
            } else {
                // polls: the answer states the user's choice, which the history's copy does not.
                if (answer.hasPersonalChoice) self->_personalPolls.insert(messageId, answer);
                co_await syncAndRefresh(self);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The mark is removed before the failure is thrown on, otherwise no further vote on this poll
    // would be possible.
    if (self) self->_votesInFlight.remove(messageId);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MessagesController::shareContact(QString clientId, std::function<bool()> isCurrent, QString userId) {
    Self self(this);
    // Combines the controller's own state with the caller's check. An empty isCurrent counts as
    // not current, so the call is then refused.
    auto stillShown = [self, isCurrent] {
        return current(self) && self->_conversationActive && isCurrent && isCurrent();
    };
    if (!stillShown() || !_ops.shareContact) throw async::StateError(messages_texts::conversationUnavailable);
    ChatMessage created = co_await _ops.shareContact(clientId, _conversation.id, stillShown, userId);
    // Tested again after the wait: once the view has moved on, the shared card is not added to the
    // list here.
    if (!stillShown()) co_return;
    self->receiveSendConfirmation(created);
    co_await syncAndRefresh(self);
}

QCoro::Task<bool> MessagesController::retryMessage(QString) { co_return false; }

}  // namespace trivalo::conversations
