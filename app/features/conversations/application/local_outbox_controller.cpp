/*
 * Takes typed messages into a stored outbox and sends them one at a time, oldest first. enqueue
 * writes a record through the bound store, shows it and wakes the drain loop, which dispatches,
 * posts and then confirms or fails the records in turn, publishing the stored list through refresh
 * as it goes. bind must give an owner and a store before a message is accepted, and sending also
 * needs the online flag and the session test. The coroutines hold the controller weakly, and those
 * working on the store carry a Binding that they test again after waiting, so work begun for a
 * replaced owner is dropped.
 */
#include "features/conversations/application/local_outbox_controller.h"

#include "base/json_reading.h"

#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace trivalo::conversations {
namespace {

using history::OutboxRecord;
using history::OutboxState;
using history::VersionedPayload;
using network::Json;

const QString messagesPath = QStringLiteral("/api/v1/messages");

// A server object id as the server writes it, in either case.
bool isHexId(const QString& text) {
    if (text.size() != 24) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    });
}

[[noreturn]] void refuse(const QString& code) { throw LocalOutboxException(code); }

QString randomClientId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// The answer of the post, read as the server's message.
std::shared_ptr<const ChatMessage> readAnswer(const Json& data) {
    return std::make_shared<const ChatMessage>(ChatMessage::fromJson(formatting::requireObject(data)));
}

// The client id goes out with each attempt, so a repeat after a lost answer carries the same id as
// the first post. A reply is added only when the message has one.
Json requestBody(const OutboxRecord& record, const ChatMessage& message) {
    Json body = Json::object();
    body["conversationId"] = formatting::toUtf8(record.conversationId());
    body["clientId"] = formatting::toUtf8(record.clientId());
    body["content"] = formatting::toUtf8(message.content());
    if (const std::optional<MessageReply>& reply = message.replyTo()) {
        Json replyTo = Json::object();
        replyTo["messageId"] = formatting::toUtf8(reply->messageId);
        replyTo["senderId"] = formatting::toUtf8(reply->senderId);
        replyTo["senderName"] = formatting::toUtf8(reply->senderName);
        replyTo["previewText"] = formatting::toUtf8(reply->previewText);
        body["replyTo"] = std::move(replyTo);
    }
    return body;
}

// A refusal for good: the request itself is wrong and sending it again cannot help. Time-outs,
// rate limits and an unauthorised answer (after the client's own refresh) may pass.
bool refusedForGood(const network::ApiException& failure) {
    // A failure without a status, such as a lost connection, counts as passing. So 400, 404 and
    // 422 are final, while 401, 408, 429 and 500 lead to a retry.
    const std::optional<int>& status = failure.statusCode();
    return status && *status >= 400 && *status <= 499 && *status != 401 && *status != 408 && *status != 429;
}

// The client id breaks ties between records of the same millisecond, so the order does not depend
// on how the store returned them. The view and the drain pass both sort by it.
bool inStoreOrder(const OutboxRecord& a, const OutboxRecord& b) {
    if (a.createdAtMs() != b.createdAtMs()) return a.createdAtMs() < b.createdAtMs();
    return a.clientId() < b.clientId();
}

void logEscapedFailure(std::exception_ptr failure) {
    try {
        // Rethrown only to learn its type; the last handler takes whatever is left, so nothing
        // leaves this function.
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        qWarning().noquote() << "outbox drain ended:" << error.message();
    } catch (const std::exception& error) {
        qWarning().noquote() << "outbox drain ended:" << error.what();
    } catch (...) {
        qWarning() << "outbox drain ended by an unknown failure";
    }
}

}  // namespace

// Throws unless the answer belongs to this very record and sender. The id must be a server id of
// 24 hex digits, so a message still carrying its "local:" id is not taken as a confirmation. Used
// for a fresh answer and for a confirmation already stored.
void requireConfirmation(const ChatMessage& answer, const OutboxRecord& record,
                         const auth::StoredAuthenticatedSession& owner) {
    if (!isHexId(answer.id()) || answer.clientId() != record.clientId()
        || answer.conversationId() != record.conversationId() || answer.senderId() != owner.userId) {
        refuse(local_outbox_codes::confirmationMismatch);
    }
}

void requireValidOutboxMessage(const OutboxRecord& record, const auth::StoredAuthenticatedSession& owner) {
    // A payload that cannot be read as a message may throw here, before the checks below; the
    // callers catch everything and treat both cases as an invalid record.
    const ChatMessage message = ChatMessage::fromJson(record.payload().data());
    // These conditions mirror what runEnqueue writes: the id is "local:" plus the client id, the
    // sender is the owner, and the record's time equals the message's. A field changed there must
    // be changed here as well, or newly queued records would be failed instead of sent.
    const bool valid = message.clientId() == record.clientId()
                       && message.id() == QStringLiteral("local:") + record.clientId()
                       && message.conversationId() == record.conversationId() && message.senderId() == owner.userId
                       && message.attachments().isEmpty() && !message.forwardedFrom() && !message.deletedAt()
                       && !message.hiddenForMeAt() && !formatting::isBlank(message.content())
                       && message.content().size() <= LocalOutboxController::maxContentLength
                       && message.createdAt().millisecondsSinceEpoch() == record.createdAtMs();
    if (!valid) refuse(local_outbox_codes::invalidPayload);
    if (const std::optional<VersionedPayload>& confirmation = record.confirmation()) {
        requireConfirmation(ChatMessage::fromJson(confirmation->data()), record, owner);
    }
}

LocalOutboxController::LocalOutboxController(Dependencies dependencies) : _deps(std::move(dependencies)) {
    if (!_deps.clock) _deps.clock = &async::systemClock();
    if (!_deps.newClientId) _deps.newClientId = randomClientId;
}

LocalOutboxController::~LocalOutboxController() { dispose(); }

// The binding copies the generation, store and owner, so a coroutine keeps its store alive through
// the shared pointer even if the controller is rebound or disposed while it waits.
std::optional<LocalOutboxController::Binding> LocalOutboxController::currentBinding() const {
    if (!_store || !state().owner) return std::nullopt;
    return Binding{_bindGeneration, _store, *state().owner};
}

// The generation catches what store and owner alone would miss: bound as 3, unbound as 4 and bound
// to the same pair again as 5, the work begun under 3 is no longer current.
bool LocalOutboxController::isCurrent(const Binding& binding) const {
    return !_disposed && _bindGeneration == binding.generation && _store == binding.store
           && state().owner == binding.owner;
}

// Stricter than isCurrent and asked around sending only: reading, queueing and cancelling also
// work offline. Without a session test nothing counts as live, so nothing is sent.
bool LocalOutboxController::isLive(const Binding& binding) const {
    return isCurrent(binding) && _online && _deps.sessionTest && _deps.sessionTest(binding.owner);
}

// Keeps the owner but empties the records. enqueue refuses while the view is not ready.
void LocalOutboxController::publishUnready() { setState(LocalOutboxView{state().owner, false, {}}); }

void LocalOutboxController::bind(std::optional<auth::StoredAuthenticatedSession> identity,
                                 std::shared_ptr<BoundOutboxStore> store) {
    if (_disposed) return;
    // Binding the same pair again changes nothing, so a waiting retry and its growing delay are
    // kept.
    if (state().owner == identity && _store == store) return;
    ++_bindGeneration;
    // Makes a refresh still reading the former store drop its result.
    ++_snapshotGeneration;
    _retryTimer.reset();
    _attempt = 0;
    _store = std::move(store);
    // The owner must be in the state before refresh and wake run, since currentBinding reads it
    // from there.
    setState(LocalOutboxView{std::move(identity), false, {}});
    if (_store) {
        refresh();
        // A loop still busy for the former binding is not replaced: it notices the change, ends
        // its pass and takes up the new binding in the next one.
        wake();
    }
}

void LocalOutboxController::invalidateSnapshot() {
    if (_disposed) return;
    // A read already under way would otherwise publish the old records as ready. The view stays
    // unready until a later refresh succeeds.
    ++_snapshotGeneration;
    publishUnready();
}

async::Future<void> LocalOutboxController::refresh() { return async::toFuture(runRefresh(QPointer(this))); }

QCoro::Task<void> LocalOutboxController::runRefresh(QPointer<LocalOutboxController> self) {
    if (!self || self->_disposed) co_return;
    // The latest refresh wins: if number 8 starts while number 7 is reading, 7 finds the counter
    // at 8 when it finishes and publishes nothing, not even a failure.
    const std::uint64_t snapshot = ++self->_snapshotGeneration;
    const std::optional<Binding> binding = self->currentBinding();
    if (!binding) co_return;
    std::vector<OutboxRecord> shown;
    bool read = true;
    try {
        const std::vector<OutboxRecord> records = co_await binding->store->outgoing();
        for (const OutboxRecord& record : records) {
            // One record that is not a message of this owner must not hide the others, nor stop
            // every later read: it stays out of the view, and the next pass fails it for good.
            try {
                requireValidOutboxMessage(record, binding->owner);
                shown.push_back(record);
            } catch (...) {
            }
        }
    } catch (...) {
        read = false;
    }
    if (!self || !self->isCurrent(*binding) || self->_snapshotGeneration != snapshot) co_return;
    if (!read) {
        // A failed read shows an unready view instead of the earlier records, so messages are
        // refused until a later read succeeds.
        self->setState(LocalOutboxView{binding->owner, false, {}});
        co_return;
    }
    std::stable_sort(shown.begin(), shown.end(), inStoreOrder);
    self->setState(LocalOutboxView{binding->owner, true, std::move(shown)});
}

QCoro::Task<ChatMessage> LocalOutboxController::enqueue(QString conversationId, QString text,
                                                        std::optional<MessageReply> replyTo,
                                                        std::optional<QString> sentDraft) {
    return runEnqueue(QPointer(this), std::move(conversationId), std::move(text), std::move(replyTo),
                      std::move(sentDraft));
}

// Adds one record to a view that is ready for the same owner; an unready view is left to the next
// refresh. A record with the same client id is taken out first, so a repeat replaces it instead of
// standing twice.
void LocalOutboxController::showStored(const Binding& binding, const OutboxRecord& stored) {
    const LocalOutboxView& view = state();
    if (!view.ready || view.owner != binding.owner) return;
    std::vector<OutboxRecord> records;
    records.reserve(view.records.size() + 1);
    for (const OutboxRecord& record : view.records) {
        if (record.clientId() != stored.clientId()) records.push_back(record);
    }
    // The view is already in store order, so one search finds the place: a record of time 200
    // lands between those of 100 and 300.
    records.insert(std::upper_bound(records.begin(), records.end(), stored, inStoreOrder), stored);
    setState(LocalOutboxView{binding.owner, true, std::move(records)});
}

QCoro::Task<ChatMessage> LocalOutboxController::runEnqueue(QPointer<LocalOutboxController> self,
                                                           QString conversationId, QString text,
                                                           std::optional<MessageReply> replyTo,
                                                           std::optional<QString> sentDraft) {
    if (!self || self->_disposed) refuse(local_outbox_codes::notReady);
    const std::optional<Binding> binding = self->currentBinding();
    const QString content = formatting::trimText(text);
    // Readiness is needed besides the binding, so a message is not accepted while the outbox could
    // not be read.
    if (!binding || !self->state().ready) refuse(local_outbox_codes::notReady);
    // A lone surrogate would be stored as typed but sent as something else (UTF-8 has no form
    // for it), so the two copies of the message would differ.
    if (content.isEmpty() || content.size() > maxContentLength || !content.isValidUtf16() || !isHexId(conversationId)) {
        // The length is counted in UTF-16 units after trimming, the same measure
        // requireValidOutboxMessage applies to the stored content.
        refuse(local_outbox_codes::notReady);
    }
    const std::optional<bool> available = co_await binding->store->available(conversationId);
    // Only a definite false refuses for the conversation's sake; no answer lets the message be
    // queued, and the drain pass asks again before sending. The binding is tested here because it
    // may have changed during the wait.
    if (available == false || !self || !self->isCurrent(*binding)) refuse(local_outbox_codes::conversationUnavailable);

    const QString clientId = self->_deps.newClientId();
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("local:") + clientId;
    fields.clientId = clientId;
    fields.conversationId = conversationId;
    fields.senderId = binding->owner.userId;
    fields.content = content;
    fields.createdAt = formatting::Instant::fromDateTime(self->_deps.clock->now().toUTC());
    fields.replyTo = std::move(replyTo);
    fields.retryCount = 0;
    fields.localStatus = LocalMessageStatus::pending;
    const ChatMessage message(std::move(fields));
    // The time is taken from the finished message and not from the clock again, because the
    // validity check demands that both agree to the millisecond.
    OutboxRecord record(clientId, conversationId, message.createdAt().millisecondsSinceEpoch(),
                        VersionedPayload(message.toJson()));
    const OutboxRecord stored = co_await binding->store->enqueue(std::move(record), std::move(sentDraft));

    if (!self || !self->isCurrent(*binding)) refuse(local_outbox_codes::sessionChanged);
    // Shown from the store's answer, not by reading the whole outbox back (up to a thousand
    // records): the caller clears its composer when this completes, and the drain pass that
    // follows reads the outbox anyway.
    self->showStored(*binding, stored);
    // The message is returned while still pending: sending goes on in the loop, and its progress
    // is seen through the published view.
    self->wake();
    co_return message;
}

QCoro::Task<bool> LocalOutboxController::cancel(QString clientId) { return runCancel(QPointer(this), std::move(clientId)); }

QCoro::Task<bool> LocalOutboxController::runCancel(QPointer<LocalOutboxController> self, QString clientId) {
    if (!self || self->_disposed) co_return false;
    const std::optional<Binding> binding = self->currentBinding();
    if (!binding) co_return false;
    // The store decides what can go: a queued record, or a failed one (which nothing else would
    // ever remove). A dispatched record may already be on the server and stays.
    const bool cancelled = co_await binding->store->cancel(std::move(clientId));
    // False here also means that the owner or store changed meanwhile, whatever the store
    // answered.
    if (!self || !self->isCurrent(*binding)) co_return false;
    // Waited for, so that the view has been read again before the caller learns the result.
    const async::Future<void> refreshed = self->refresh();
    co_await refreshed;
    if (!self || !self->isCurrent(*binding)) co_return false;
    co_return cancelled;
}

void LocalOutboxController::wake() {
    if (_disposed) return;
    // Set before looking at the loop, so a running loop sees it and takes one more pass. Any
    // number of wakes during one pass add up to a single further pass.
    _wakeRequested = true;
    if (_loop) return;
    startLoop();
}

void LocalOutboxController::startLoop() {
    const std::uint64_t serial = ++_loopSerial;
    // Recorded before anything can observe its end, so a loop that finished at once is still
    // forgotten through loopEnded and a wake in between is not lost.
    const async::Future<void> loop = async::toFuture(runLoop(QPointer(this)));
    _loop = loop;
    QPointer self(this);
    loop.then(
        [self, serial] {
            // The serial keeps the end of an earlier loop from clearing the record of a newer one.
            if (self && self->_loopSerial == serial) self->loopEnded();
        },
        [self, serial](std::exception_ptr failure) {
            logEscapedFailure(failure);
            if (self && self->_loopSerial == serial) self->loopEnded();
        });
}

void LocalOutboxController::loopEnded() {
    // Must come before wake, which starts nothing while a loop is recorded. A wake that arrived
    // after the loop's last test is picked up here.
    _loop.reset();
    if (!_disposed && _wakeRequested) wake();
}

QCoro::Task<void> LocalOutboxController::runLoop(QPointer<LocalOutboxController> self) {
    while (self && !self->_disposed && self->_wakeRequested) {
        // Cleared before the pass, not after it, or a wake arriving during the pass would be wiped
        // out.
        self->_wakeRequested = false;
        co_await drainPass(self);
    }
}

QCoro::Task<void> LocalOutboxController::drainPass(QPointer<LocalOutboxController> self) {
    if (!self) co_return;
    const std::optional<Binding> found = self->currentBinding();
    // The wake is used up even when nothing can be sent; going online or binding a store wakes the
    // loop again.
    if (!found || !self->isLive(*found)) co_return;
    const Binding binding = *found;
    // The references point into this coroutine's own frame, which lives until the pass ends, so
    // the test stays valid across waits.
    auto live = [&self, &binding] { return self && self->isLive(binding); };

    std::vector<OutboxRecord> records = co_await binding.store->outgoing();
    if (!live()) co_return;
    std::stable_sort(records.begin(), records.end(), inStoreOrder);
    for (const OutboxRecord& record : records) {
        if (!live()) co_return;
        // Queued and dispatched records both go on. A dispatched one is left from an attempt
        // without a stored confirmation and is posted again.
        if (record.state() == OutboxState::failed || record.state() == OutboxState::confirmed) continue;
        bool valid = true;
        try {
            requireValidOutboxMessage(record, binding.owner);
        } catch (...) {
            valid = false;
        }
        if (!valid) {
            // Never sent: failed in the store, where it stays out of every pass and the user may
            // discard it.
            co_await binding.store->fail(record.clientId());
            continue;
        }
        const std::optional<bool> available = co_await binding.store->available(record.conversationId());
        if (available == false) {
            if (!live()) co_return;
            co_await binding.store->fail(record.clientId());
            continue;
        }
        if (!live()) co_return;
        // Marked in the store before the post, so a record that may have reached the server can no
        // longer be cancelled as merely queued. No answer skips this record without ending the
        // pass.
        const std::optional<OutboxRecord> dispatched = co_await binding.store->dispatch(record.clientId());
        if (!live()) co_return;
        if (!dispatched) continue;
        const async::Future<void> refreshed = self->refresh();
        co_await refreshed;
        if (!live()) co_return;
        const bool next = co_await sendRecord(self, binding, *dispatched);
        // Ends the whole pass, so later messages do not overtake one that waits for its retry.
        if (!next) co_return;
    }
    if (live()) {
        // Records failed above without a send have not reached the view yet; this last read shows
        // them.
        const async::Future<void> refreshed = self->refresh();
        co_await refreshed;
    }
}

// Posts one dispatched record and settles its outcome. True means that it was confirmed or refused
// for good and the pass may go on; false means that a retry was scheduled or the binding is no
// longer live.
QCoro::Task<bool> LocalOutboxController::sendRecord(QPointer<LocalOutboxController> self, Binding binding,
                                                    OutboxRecord record) {
    const ChatMessage message = ChatMessage::fromJson(record.payload().data());
    const network::IsCurrent live = [self, binding] { return self && self->isLive(binding); };
    // Copied into this frame, because the controller may be destroyed while the request is
    // awaited.
    const std::function<QCoro::Task<void>()> requestSynchronization = self->_deps.requestSynchronization;
    const std::shared_ptr<network::ApiClient> client = self->_deps.client ? self->_deps.client() : nullptr;

    std::optional<async::Future<void>> drained;
    bool dropped = false;
    bool failRecord = false;
    bool retry = false;
    try {
        if (!client) {
            // Takes the same road as a failed connection: it has no status, so the record is
            // retried while the binding is live.
            throw network::ApiException(network::ApiErrorKind::network,
                                        QString::fromLatin1(network::api_texts::sessionNotCurrent), std::nullopt,
                                        QString::fromLatin1(network::api_codes::mutationSuperseded));
        }
        auto operation = client->postWithDrain(messagesPath, live, requestBody(record, message), readAnswer);
        // Kept before the answer is awaited, so the wait for the drain below also happens when the
        // answer throws.
        drained = operation.drained;
        const network::ApiResponse<std::shared_ptr<const ChatMessage>> answer = co_await operation.response;
        if (!live()) {
            // An answer arriving after the binding went dead is not stored. The record stays
            // dispatched, and a later pass posts it again with the same client id.
            dropped = true;
        } else {
            requireConfirmation(*answer.data, record, binding.owner);
            co_await binding.store->confirm(record.clientId(), VersionedPayload(answer.data->toJson()));
            // The delay starts over only once a confirmation is stored, not merely when the server
            // has answered.
            if (self) self->_attempt = 0;
            if (live() && requestSynchronization) co_await requestSynchronization();
        }
    } catch (const network::ApiException& failure) {
        if (!live()) {
            dropped = true;
        } else if (refusedForGood(failure)) {
            failRecord = true;
        } else {
            retry = true;
        }
    } catch (...) {
        // An answer that does not read or does not confirm, or a store that refused the
        // confirmation: the record stays dispatched and goes again with the same client id.
        retry = true;
    }

    std::exception_ptr escaped;
    // C++ does not allow co_await inside a catch block, so the handlers above only set flags and
    // the store is called here.
    if (failRecord) {
        try {
            co_await binding.store->fail(record.clientId());
        } catch (...) {
            escaped = std::current_exception();
        }
    }
    // Nothing of this request may still arrive when the next one starts.
    if (drained) co_await *drained;
    // Held back until the request has drained; from here it ends the pass and the loop, where it
    // is logged.
    if (escaped) std::rethrow_exception(escaped);
    if (dropped || !live()) co_return false;

    const async::Future<void> refreshed = self->refresh();
    co_await refreshed;
    if (retry) {
        if (self) self->scheduleRetry(binding);
        co_return false;
    }
    co_return true;
}

// Waits one, two, four times retryBase and so on, doubling with each retry in a row. The exponent
// stops at maxRetryExponent, which bounds the shift, and the delay is kept between 1 ms and
// maxRetryDelay.
void LocalOutboxController::scheduleRetry(const Binding& binding) {
    _retryTimer.reset();
    int exponent = _attempt;
    if (exponent >= maxRetryExponent) {
        exponent = maxRetryExponent;
    } else {
        _attempt = exponent + 1;
    }
    const std::chrono::milliseconds delay =
        std::clamp(std::chrono::milliseconds(retryBase.count() << exponent), std::chrono::milliseconds(1), maxRetryDelay);
    QPointer self(this);
    _retryTimer = _deps.clock->createTimer(delay, [self, binding] {
        if (!self) return;
        // Copied out of the captures first: resetting the timer may destroy this very callback,
        // and self and binding with it.
        const QPointer<LocalOutboxController> owner = self;
        const Binding scheduled = binding;
        owner->_retryTimer.reset();
        // A timer set for a binding that has since been replaced or gone offline wakes nothing.
        if (owner && owner->isLive(scheduled)) owner->wake();
    });
}

void LocalOutboxController::setOnline(bool online) {
    _online = online;
    if (online) {
        // After a reconnection the first attempt is made at once, and a failure waits only
        // retryBase again.
        _attempt = 0;
        wake();
    } else {
        // The loop is not stopped here: a request under way finds the binding no longer live and
        // ends the pass by itself.
        _retryTimer.reset();
    }
}

void LocalOutboxController::dispose() {
    if (_disposed) return;
    _disposed = true;
    // With the flag and the new generation, coroutines still waiting find their binding stale and
    // stop at their next test. The destructor calls this as well, so a second call must do
    // nothing.
    ++_bindGeneration;
    _retryTimer.reset();
    _store.reset();
}

}  // namespace trivalo::conversations
