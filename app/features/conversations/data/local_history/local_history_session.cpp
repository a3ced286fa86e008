/*
 * Offers the stored history to the app as coroutines that send named commands to a history worker
 * and turn its replies into typed results. A call checks that the session is open and its sign-in
 * current, sends the command with its arguments in a fixed order, and checks again before a result
 * is handed over. List pages are then decoded on a background pool, followed by one more check,
 * while a chat's messages are decoded by the worker. Running calls share the session's state by
 * pointer, so they can outlast the session object; closing skips the checks and marks that state
 * closed for good.
 */
#include "features/conversations/data/local_history/local_history_session.h"

#include "core/async/background_work.h"
#include "core/async/completer.h"
#include "features/conversations/data/history_model_codec.h"
#include "features/conversations/data/history_sync/history_sync_visibility.h"
#include "trivalo_local_history/sqlite_database.h"

#include <any>
#include <exception>
#include <utility>
#include <variant>

namespace trivalo::conversations {

using history::HistoryArguments;
using history::HistoryException;
using history::HistoryValue;

// Shared by the session and by its running calls, so a coroutine that resumes after the session
// object is gone still has its worker, its callbacks and the closed mark.
struct LocalHistorySession::State {
    std::shared_ptr<history::HistoryWorker> worker;
    LocalHistoryAccess access;
    std::function<bool()> isCurrent;
    // Empty for a session that may not import; check then refuses importing calls.
    std::function<bool()> canImport;
    // May be empty, in which case runImport answers unsupported_operation.
    ProjectionImportEncoder encodeImport;
    // The constructor fills in whichever decoder is missing, so the reading code calls them
    // without a test.
    HistoryRecordDecoders decoders;
    bool closed = false;

    // The one guard of every step: the session is open, its sign-in is current and, for a write
    // made by synchronisation, the sign-in may still import.
    void check(bool importing) const {
        // A closed session is refused before the callbacks are asked, and a missing isCurrent
        // counts as not current. canImport is asked only for importing calls, so losing the right
        // to import leaves reads and the user's own writes working.
        const bool current = !closed && isCurrent && isCurrent() && (!importing || (canImport && canImport()));
        if (!current) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    }
};

namespace {

using StatePtr = std::shared_ptr<LocalHistorySession::State>;

// The future holds the one outcome and its one awaiter moves it out, so a reply (a page of records or
// of messages) is handed over whole and never copied on the way.
using SharedOutcome = std::shared_ptr<history::HistoryOutcome>;

// Turns the worker's callback into something to await. The reply callback holds a copy of the
// completer, so completing it delivers the answer to the future awaited here. A shaping failure is
// left in the outcome for runShaped to judge.
QCoro::Task<history::HistoryOutcome> sendToWorker(std::shared_ptr<history::HistoryWorker> worker, QString command,
                                                  HistoryArguments arguments, history::ReplyShaper shape) {
    async::Completer<SharedOutcome> completer;
    worker->request(
        command, std::move(arguments),
        [completer](history::HistoryOutcome outcome) mutable {
            completer.complete(std::make_shared<history::HistoryOutcome>(std::move(outcome)));
        },
        std::move(shape));
    async::Future<SharedOutcome> answer = completer.future();
    const SharedOutcome outcome = co_await answer;
    if (!outcome->ok) throw HistoryException(outcome->errorCode);
    co_return std::move(*outcome);
}

// Check, command, check. The worker reference is taken before the first check so that a close
// racing with this call cannot leave it dangling.
QCoro::Task<HistoryValue> runChecked(StatePtr state, bool importing, QString command, HistoryArguments arguments) {
    state->check(importing);
    auto reply = sendToWorker(state->worker, std::move(command), std::move(arguments), {});
    // A refused command throws here, so its own code reaches the caller and the second check is
    // not made.
    history::HistoryOutcome outcome = co_await reply;
    // This check does not undo the command: a write may already be in the store when the caller
    // sees session_changed.
    state->check(importing);
    co_return std::move(outcome.value);
}

// Check, command and `shape` on the worker thread, check. A failure of the shaping is rethrown only
// after the second check, so a sign-in that ended meanwhile wins over it, as it wins over a failure
// of any step after the answer.
template <typename T>
QCoro::Task<T> runShaped(StatePtr state, QString command, HistoryArguments arguments,
                         std::function<T(HistoryValue)> shape) {
    state->check(false);
    // The outcome's type does not depend on T, so the shaped result travels in a std::any and is
    // cast back below.
    auto reply = sendToWorker(state->worker, std::move(command), std::move(arguments),
                              [shape = std::move(shape)](HistoryValue value) -> std::any {
                                  return shape(std::move(value));
                              });
    history::HistoryOutcome outcome = co_await reply;
    state->check(false);
    if (outcome.shapingFailure) std::rethrow_exception(outcome.shapingFailure);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type, and both are reported as worker_unavailable.
    T* shaped = std::any_cast<T>(&outcome.shaped);
    if (!shaped) throw HistoryException(QStringLiteral("worker_unavailable"));
    co_return std::move(*shaped);
}

// A reply of another type than the command answers is a broken protocol, as a malformed frame is.
template <typename T>
T valueAs(HistoryValue value) {
    if (T* typed = std::get_if<T>(&value)) return std::move(*typed);
    throw HistoryException(QStringLiteral("worker_unavailable"));
}

// Monostate is how the worker says there is nothing. A value of a wrong type is still a failure,
// not an empty result.
template <typename T>
std::optional<T> optionalValueAs(HistoryValue value) {
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    return valueAs<T>(std::move(value));
}

// Owns the running reply in its own frame, so the callers below can pass runChecked's temporary
// straight in and return this task.
template <typename T>
QCoro::Task<T> typed(QCoro::Task<HistoryValue> reply) {
    HistoryValue value = co_await reply;
    co_return valueAs<T>(std::move(value));
}

template <typename T>
QCoro::Task<std::optional<T>> typedOptional(QCoro::Task<HistoryValue> reply) {
    HistoryValue value = co_await reply;
    co_return optionalValueAs<T>(std::move(value));
}

QCoro::Task<void> untyped(QCoro::Task<HistoryValue> reply) { co_await reply; }

// The counterpart of optionalValueAs for the way out: no value is sent as monostate, which keeps
// the later arguments in their positions.
template <typename T>
HistoryValue optionalArgument(const std::optional<T>& value) {
    if (!value) return std::monostate{};
    return HistoryValue(*value);
}

// Decoding a page is the heavy half of a read (every record's envelope is parsed and checked): it
// never runs on the caller's thread, so the window keeps drawing while thousands are read. A list
// page runs on the pool with the page moved in; a chat's page on the worker thread (readMessages).
ConversationSummary decodeListedConversation(const HistoryRecordDecoders& decoders,
                                             const history::ConversationRecord& record) {
    ConversationSummary summary = decoders.conversation(record);
    ConversationSummary::Changes changes;
    changes.inboxEligible = localHistoryInboxEligible(record, summary.isGroup(), summary.lastMessage() != nullptr);
    return summary.copyWith(changes);
}

// One record whose decoding throws fails the whole page; no partial page is returned. The page
// token is handed on as the store gave it.
LocalHistoryPage<ConversationSummary> decodeConversationPage(const HistoryRecordDecoders& decoders,
                                                             const history::HistoryPage<history::ConversationRecord>& page) {
    LocalHistoryPage<ConversationSummary> result;
    result.items.reserve(page.items.size());
    for (const history::ConversationRecord& record : page.items) {
        result.items.push_back(decodeListedConversation(decoders, record));
    }
    result.nextPageToken = page.nextPageToken;
    return result;
}

// Takes just the message decoder, because it runs on the worker thread and must not reach into the
// session's state.
LocalHistoryPage<ChatMessage> decodeMessagePage(const std::function<ChatMessage(const history::MessageRecord&)>& decode,
                                                const history::HistoryPage<history::MessageRecord>& page) {
    LocalHistoryPage<ChatMessage> result;
    result.items.reserve(page.items.size());
    for (const history::MessageRecord& record : page.items) result.items.push_back(decode(record));
    result.nextPageToken = page.nextPageToken;
    return result;
}

QCoro::Task<LocalHistoryPage<ConversationSummary>> readConversations(StatePtr state, std::int64_t limit,
                                                                     std::optional<QString> pageToken) {
    // Each awaited call is its own statement, with no temporary list inside the co_await (g++ 12).
    HistoryArguments arguments{limit, optionalArgument(pageToken), false};
    auto reply = runChecked(state, false, QStringLiteral("conversations"), std::move(arguments));
    HistoryValue value = co_await reply;
    auto page = valueAs<history::HistoryPage<history::ConversationRecord>>(std::move(value));
    // The job owns copies of the decoders and the page itself, so it touches nothing that the
    // session could change meanwhile.
    auto decoding = async::runInBackground<LocalHistoryPage<ConversationSummary>>(
        [decoders = state->decoders, page = std::move(page)] { return decodeConversationPage(decoders, page); });
    LocalHistoryPage<ConversationSummary> result = co_await decoding;
    // Decoding takes time after runChecked's last check, so the sign-in is looked at again before
    // the page leaves.
    state->check(false);
    co_return result;
}

QCoro::Task<std::optional<ConversationSummary>> readListedConversation(StatePtr state, QString conversationId) {
    HistoryArguments arguments{conversationId};
    auto reply = runChecked(state, false, QStringLiteral("listed-conversation"), std::move(arguments));
    HistoryValue value = co_await reply;
    std::optional<history::ConversationRecord> record = optionalValueAs<history::ConversationRecord>(std::move(value));
    // An empty reply needs no third check, since no decoding has been awaited after runChecked
    // made its second.
    if (!record) co_return std::nullopt;
    auto decoding = async::runInBackground<ConversationSummary>(
        [decoders = state->decoders, record = std::move(*record)] { return decodeListedConversation(decoders, record); });
    ConversationSummary summary = co_await decoding;
    state->check(false);
    co_return summary;
}

// A chat's page is decoded on the worker thread as soon as the store has read it: the messages come
// back in one hop, instead of the records coming here and going out to the pool and back again,
// which cost more than reading and decoding them together.
QCoro::Task<LocalHistoryPage<ChatMessage>> readMessages(StatePtr state, QString conversationId, std::int64_t limit,
                                                        std::optional<QString> pageToken) {
    HistoryArguments arguments{conversationId, limit, optionalArgument(pageToken), true};
    // Captures a copy of the decoder, not the state. A reply of the wrong type throws inside this
    // function, and runShaped passes that on as a shaping failure after its check.
    std::function<LocalHistoryPage<ChatMessage>(HistoryValue)> decode = [decode = state->decoders.message](
                                                                            HistoryValue value) {
        return decodeMessagePage(decode, valueAs<history::HistoryPage<history::MessageRecord>>(std::move(value)));
    };
    // The state can be moved away here because the decoder was copied out of it first.
    auto reading = runShaped(std::move(state), QStringLiteral("messages"), std::move(arguments), std::move(decode));
    co_return co_await reading;
}

// Has three answers: none when no visibility is stored, true when it is available and not removed,
// false otherwise. A conversation that is available but removed therefore gives false.
QCoro::Task<std::optional<bool>> readAvailability(StatePtr state, QString conversationId) {
    HistoryArguments arguments{conversationId};
    auto reply = runChecked(state, false, QStringLiteral("visibility"), std::move(arguments));
    HistoryValue value = co_await reply;
    auto visibility = optionalValueAs<history::ConversationVisibility>(std::move(value));
    if (!visibility) co_return std::nullopt;
    co_return visibility->available() && !visibility->removed();
}

QCoro::Task<history::ProjectionImportReceipt> runImport(StatePtr state, HistorySyncProjection projection,
                                                        std::optional<QString> projectionCursor,
                                                        history::ReconciliationPage page, QString streamId) {
    state->check(true);
    if (!state->encodeImport) throw HistoryException(QStringLiteral("unsupported_operation"));
    const HistoryKeyScope& scope = state->access.scope();
    // The owner comes from the session's own scope, not from the projection, which lets the
    // encoder refuse a page that belongs to another user.
    const history::OwnerScope owner(scope.environmentId(), scope.userId(), scope.deviceId());
    // Encoding a page of a hundred messages (canonical texts, fingerprints) is pure work on copies:
    // it runs on the pool, as decoding does.
    auto encoding = async::runInBackground<history::ProjectionImport>(
        [encode = state->encodeImport, projection = std::move(projection), projectionCursor = std::move(projectionCursor),
         page = std::move(page), streamId = std::move(streamId), owner] {
            return encode(projection, projectionCursor, page, streamId, owner);
        });
    history::ProjectionImport record = co_await encoding;
    HistoryArguments arguments{std::move(record)};
    // runChecked checks once more before sending, so a right to import that was lost during
    // encoding stops the page before it reaches the worker.
    auto reply = runChecked(state, true, QStringLiteral("import-projection"), std::move(arguments));
    HistoryValue value = co_await reply;
    co_return valueAs<history::ProjectionImportReceipt>(std::move(value));
}

// The request carries a buffer of its own, which the worker wipes on its thread; the caller's text
// is wiped here on this thread once the worker has answered (or the request was refused).
QCoro::Task<void> runPortable(StatePtr state, QString command, QString filePath, QString password) {
    const history::TextWiper wipeCallers(password);
    // Building from pointer and length makes a deep copy. A plain QString copy would share the
    // buffer with password until one of them changed.
    QString secret(password.constData(), password.size());
    const history::TextWiper wipeSecret(secret);
    HistoryArguments arguments{std::move(filePath), secret};
    // Both directions count as importing, so a session without canImport can neither write nor
    // restore a portable file.
    auto reply = runChecked(std::move(state), true, std::move(command), std::move(arguments));
    co_await reply;
}

QCoro::Task<void> closeSession(StatePtr state) {
    // A repeated close returns at once, without waiting for the first one to finish.
    if (state->closed) co_return;
    // Set before the worker is asked, so calls that start or resume meanwhile fail their check. It
    // stays set even if the worker reports an error, so the worker is not asked to close twice.
    state->closed = true;
    async::Completer<void> completer;
    state->worker->close([completer](std::optional<QString> code) mutable {
        if (code) {
            completer.completeError(std::make_exception_ptr(HistoryException(*code)));
        } else {
            completer.complete();
        }
    });
    async::Future<void> closed = completer.future();
    co_await closed;
}

}  // namespace

// Prefers the answer in the stored visibility and falls back to local signs when there is no
// payload, no visibility object or no stated answer. A group is then eligible by itself; a direct
// conversation needs a last message or known local history.
bool localHistoryInboxEligible(const history::ConversationRecord& record, bool isGroup, bool hasLastMessage) {
    if (const auto& payload = record.visibilityPayload()) {
        const auto data = payload->parsedData();
        const auto found = data->find("visibility");
        if (found != data->end() && found->is_object()) {
            if (std::optional<bool> eligible = HistorySyncVisibility::parse(*found).inboxEligible()) return *eligible;
        }
    }
    return isGroup || hasLastMessage || record.hasLocalMessageHistory().value_or(false);
}

LocalHistoryAccess::LocalHistoryAccess(HistoryKeyScope scope, std::int64_t generation)
    : _scope(std::move(scope)), _generation(generation) {
    if (_generation < 1) throw LocalHistorySessionException(QStringLiteral("invalid_session_generation"));
}

LocalHistorySession::LocalHistorySession(std::shared_ptr<history::HistoryWorker> worker, LocalHistoryAccess access,
                                         std::function<bool()> isCurrent, std::function<bool()> canImport,
                                         ProjectionImportEncoder encodeImport, HistoryRecordDecoders decoders)
    : _state(std::make_shared<State>(State{std::move(worker), std::move(access), std::move(isCurrent),
                                           std::move(canImport), std::move(encodeImport), std::move(decoders),
                                           false})) {
    if (!_state->decoders.conversation) _state->decoders.conversation = &HistoryModelCodec::decodeConversation;
    if (!_state->decoders.message) _state->decoders.message = &HistoryModelCodec::decodeMessage;
}

// Does not ask the worker to close; that is left to close. Calls still running keep the state, and
// so the worker, alive.
LocalHistorySession::~LocalHistorySession() = default;

const LocalHistoryAccess& LocalHistorySession::access() const noexcept { return _state->access; }
bool LocalHistorySession::isClosed() const noexcept { return _state->closed; }
// Follows from the missing callback, fixed at construction: such a session can read and edit but
// fails each importing check.
bool LocalHistorySession::isRetained() const noexcept { return !_state->canImport; }
QString LocalHistorySession::userId() const { return _state->access.scope().userId(); }

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, as
// rethrowing a null one is undefined; failures of other types give none.
std::optional<QString> LocalHistorySession::failureCode(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const LocalHistorySessionException& error) {
        return error.code();
    } catch (const HistoryException& error) {
        return error.code();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<LocalHistoryPage<ConversationSummary>> LocalHistorySession::conversations(
    std::int64_t limit, std::optional<QString> pageToken) {
    return readConversations(_state, limit, std::move(pageToken));
}

QCoro::Task<std::optional<ConversationSummary>> LocalHistorySession::listedConversation(QString conversationId) {
    return readListedConversation(_state, std::move(conversationId));
}

QCoro::Task<LocalHistoryPage<ChatMessage>> LocalHistorySession::messages(QString conversationId, std::int64_t limit,
                                                                         std::optional<QString> pageToken) {
    return readMessages(_state, std::move(conversationId), limit, std::move(pageToken));
}

QCoro::Task<std::optional<bool>> LocalHistorySession::conversationAvailable(QString conversationId) {
    return readAvailability(_state, std::move(conversationId));
}

// The empty first argument still has to be sent, since arguments are told apart by position alone.
// The count is spelled as a 64-bit integer to match the type the other limits use.
QCoro::Task<std::vector<history::OutboxRecord>> LocalHistorySession::outgoing() {
    return typed<std::vector<history::OutboxRecord>>(
        runChecked(_state, false, QStringLiteral("outgoing"), {std::monostate{}, std::int64_t(1000)}));
}

// Outbox, star and draft commands pass false for importing: they need a current sign-in but not
// the right to import.
QCoro::Task<history::OutboxRecord> LocalHistorySession::enqueueOutgoing(history::OutboxRecord record,
                                                                       std::optional<QString> sentDraft) {
    return typed<history::OutboxRecord>(runChecked(_state, false, QStringLiteral("enqueue-outgoing"),
                                                   {std::move(record), optionalArgument(sentDraft)}));
}

// None means that the worker replied with nothing, which is passed on as an answer and not as a
// failure.
QCoro::Task<std::optional<history::OutboxRecord>> LocalHistorySession::markOutgoingDispatched(QString clientId) {
    return typedOptional<history::OutboxRecord>(
        runChecked(_state, false, QStringLiteral("dispatch-outgoing"), {std::move(clientId)}));
}

QCoro::Task<std::optional<history::OutboxRecord>> LocalHistorySession::confirmOutgoing(
    QString clientId, history::VersionedPayload confirmation) {
    return typedOptional<history::OutboxRecord>(runChecked(_state, false, QStringLiteral("confirm-outgoing"),
                                                           {std::move(clientId), std::move(confirmation)}));
}

QCoro::Task<bool> LocalHistorySession::failOutgoing(QString clientId) {
    return typed<bool>(runChecked(_state, false, QStringLiteral("fail-outgoing"), {std::move(clientId)}));
}

QCoro::Task<bool> LocalHistorySession::cancelOutgoing(QString clientId) {
    return typed<bool>(runChecked(_state, false, QStringLiteral("cancel-outgoing"), {std::move(clientId)}));
}

QCoro::Task<std::vector<history::StarReference>> LocalHistorySession::readStars() {
    return typed<std::vector<history::StarReference>>(runChecked(_state, false, QStringLiteral("read-stars"), {}));
}

QCoro::Task<void> LocalHistorySession::setStar(history::StarReference star, bool selected) {
    return untyped(runChecked(_state, false, QStringLiteral("set-star"), {std::move(star), selected}));
}

QCoro::Task<void> LocalHistorySession::clearStars(QString conversationId) {
    return untyped(runChecked(_state, false, QStringLiteral("clear-stars"), {std::move(conversationId)}));
}

QCoro::Task<std::map<QString, QString>> LocalHistorySession::readConversationDrafts() {
    return typed<std::map<QString, QString>>(
        runChecked(_state, false, QStringLiteral("read-conversation-drafts"), {}));
}

QCoro::Task<void> LocalHistorySession::writeConversationDraft(QString conversationId, QString text) {
    return untyped(runChecked(_state, false, QStringLiteral("write-conversation-draft"),
                              {std::move(conversationId), std::move(text)}));
}

// The synchronisation queries from here to provenProjections ask for no import right; the
// reconciliation and import commands after them do.
QCoro::Task<std::optional<QString>> LocalHistorySession::serverEpoch() {
    return typedOptional<QString>(runChecked(_state, false, QStringLiteral("server-epoch"), {}));
}

QCoro::Task<std::optional<history::HistoryFeedCheckpoint>> LocalHistorySession::feedCheckpoint() {
    return typedOptional<history::HistoryFeedCheckpoint>(
        runChecked(_state, false, QStringLiteral("feed-checkpoint"), {}));
}

QCoro::Task<std::optional<history::HistoryReconciliationPlan>> LocalHistorySession::reconciliationPlan() {
    return typedOptional<history::HistoryReconciliationPlan>(
        runChecked(_state, false, QStringLiteral("reconciliation-plan"), {}));
}

QCoro::Task<std::optional<history::HistoryReconciliationWork>> LocalHistorySession::nextReconciliationWork(
    QString planId) {
    return typedOptional<history::HistoryReconciliationWork>(
        runChecked(_state, false, QStringLiteral("next-reconciliation-work"), {std::move(planId)}));
}

QCoro::Task<std::optional<QString>> LocalHistorySession::cursorForProjection(QString conversationId,
                                                                             QString streamId) {
    return typedOptional<QString>(runChecked(_state, false, QStringLiteral("projection-cursor"),
                                             {std::move(conversationId), std::move(streamId)}));
}

QCoro::Task<std::vector<history::ReconciliationWorkItem>> LocalHistorySession::reconciliationWorks(
    QString planId, QString streamId, std::optional<QString> after, int limit) {
    return typed<std::vector<history::ReconciliationWorkItem>>(
        runChecked(_state, false, QStringLiteral("reconciliation-works"),
                   {std::move(planId), std::move(streamId), optionalArgument(after), std::int64_t{limit}}));
}

// A coroutine of its own, unlike its neighbours, because the reply has to be converted to a
// QStringList. It uses _state only before it first suspends, so the session object may be
// destroyed while it waits.
QCoro::Task<QStringList> LocalHistorySession::provenProjections(std::map<QString, std::int64_t> requiredProjections,
                                                                QString epoch) {
    auto reply = runChecked(_state, false, QStringLiteral("proven-projections"),
                            {std::move(requiredProjections), std::move(epoch)});
    const std::vector<QString> proven = co_await typed<std::vector<QString>>(std::move(reply));
    co_return QStringList(proven.begin(), proven.end());
}

// The stream id and the conversation limit are supplied here from constants, so each plan begun
// through this method has the same stream and the same limit.
QCoro::Task<history::HistoryReconciliationPlan> LocalHistorySession::beginReconciliation(
    QString planId, std::optional<history::HistoryFeedCheckpoint> previous, history::HistoryFeedCheckpoint next,
    bool feedHasMore, std::optional<std::int64_t> broadRevision, std::map<QString, std::int64_t> requiredProjections) {
    return typed<history::HistoryReconciliationPlan>(runChecked(
        _state, true, QStringLiteral("begin-reconciliation"),
        {std::move(planId), QString::fromLatin1(kHistorySyncStreamId), optionalArgument(previous), std::move(next),
         feedHasMore, optionalArgument(broadRevision), std::move(requiredProjections),
         kHistoryMaxReconciliationConversations}));
}

// The ids are copied into a std::vector because that is the list type the worker's values carry;
// provenProjections converts the other way.
QCoro::Task<history::HistoryReconciliationPlan> LocalHistorySession::appendReconciliationCatalog(
    QString planId, std::int64_t catalogStep, std::optional<QString> requestCursor, std::optional<QString> nextCursor,
    bool hasMore, QStringList conversationIds) {
    return typed<history::HistoryReconciliationPlan>(
        runChecked(_state, true, QStringLiteral("append-reconciliation-catalog"),
                   {std::move(planId), catalogStep, optionalArgument(requestCursor), optionalArgument(nextCursor),
                    hasMore, std::vector<QString>(conversationIds.begin(), conversationIds.end())}));
}

// Goes through runImport because the projection must first be encoded; the raw projection is never
// sent to the worker.
QCoro::Task<history::ProjectionImportReceipt> LocalHistorySession::importProjection(
    HistorySyncProjection projection, std::optional<QString> projectionCursor, history::ReconciliationPage page,
    QString streamId) {
    return runImport(_state, std::move(projection), std::move(projectionCursor), std::move(page), std::move(streamId));
}

// The parameter order differs from the command's, which takes the plan first and the step before
// the cursor. Both ids are plain strings, so swapping them would compile and name the wrong
// things.
QCoro::Task<void> LocalHistorySession::restartReconciliationConversation(QString conversationId,
                                                                         std::optional<QString> nextCursor,
                                                                         std::int64_t step, bool stagingUpgrade,
                                                                         QString planId) {
    return untyped(runChecked(_state, true, QStringLiteral("restart-reconciliation-conversation"),
                              {std::move(planId), std::move(conversationId), step, optionalArgument(nextCursor),
                               stagingUpgrade}));
}

QCoro::Task<history::HistoryFeedCheckpoint> LocalHistorySession::completeReconciliation(QString planId) {
    return typed<history::HistoryFeedCheckpoint>(
        runChecked(_state, true, QStringLiteral("complete-reconciliation"), {std::move(planId)}));
}

QCoro::Task<void> LocalHistorySession::abandonReconciliation(QString planId) {
    return untyped(runChecked(_state, true, QStringLiteral("abandon-reconciliation"), {std::move(planId)}));
}

// Here too the plan id goes first in the command although it comes last in the parameters.
QCoro::Task<void> LocalHistorySession::skipReconciliationConversation(QString conversationId, QString planId) {
    return untyped(runChecked(_state, true, QStringLiteral("skip-reconciliation-conversation"),
                              {std::move(planId), std::move(conversationId)}));
}

// The password is moved rather than copied, so this method keeps no second reference to the text
// that runPortable wipes.
QCoro::Task<void> LocalHistorySession::portableSnapshot(QString filePath, QString password, bool restore) {
    return runPortable(_state, restore ? QStringLiteral("restore-portable") : QStringLiteral("write-portable"),
                       std::move(filePath), std::move(password));
}

// Makes no sign-in check, so a session can still be closed after its sign-in has ended.
QCoro::Task<void> LocalHistorySession::close() { return closeSession(_state); }

}  // namespace trivalo::conversations
