/*
 * Runs the history store on a thread of its own and lets the app side talk to it by messages. A
 * request is given an id and a pending callback, crosses to the thread through a locked queue, is
 * matched by command name to a store call, and comes back as a queued event that looks the
 * callback up by id. The queue is the one object both threads work on at the same time; the
 * handle's own fields belong to the app thread. Ending goes through closing the queue and then
 * waiting for the thread, and callbacks are taken out of their fields before they run, because
 * they may call back into the handle.
 */
#include "trivalo_local_history/history_worker.h"

#include "trivalo_local_history/sqlite_database.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace trivalo::history {

namespace {

const QString kWorkerUnavailable = QStringLiteral("worker_unavailable");

}  // namespace

void wipeKey(std::vector<int>& key) noexcept {
    // The count is in bytes, not entries: 32 entries of a 4-byte int make 128. The vector keeps
    // its length, so wiping it a second time does no harm.
    if (!key.empty()) wipeMemory(key.data(), key.size() * sizeof(int));
}

// Held by shared pointer from both sides, so the handle can still post after the thread object is
// gone and simply gets false back. One mutex guards the queue and the closed flag together; a
// frame is therefore either queued before closing or refused.
class HistoryCommandChannel {
public:
    // False once the channel is closed: the frame never reaches the worker.
    bool post(HistoryRequestFrame frame) {
        {
            std::lock_guard lock(_mutex);
            if (_closed) return false;
            _frames.push_back(std::move(frame));
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex. One wake-up is enough because the worker's loop is the only taker.
        _wake.notify_one();
        return true;
    }

    // The next frame, waiting for one; none once the channel is closed. Frames still queued at
    // closing are dropped: nobody will serve them.
    std::optional<HistoryRequestFrame> take() {
        std::unique_lock lock(_mutex);
        // The predicate is checked before sleeping as well, so a frame posted while the worker was
        // busy is not missed, and a wake-up without cause goes back to waiting.
        _wake.wait(lock, [this] { return _closed || !_frames.empty(); });
        // Closing wins over queued work, which is what makes the worker stop after the command it
        // is running instead of draining the queue first.
        if (_closed) return std::nullopt;
        HistoryRequestFrame frame = std::move(_frames.front());
        _frames.pop_front();
        return frame;
    }

    void close() {
        {
            std::lock_guard lock(_mutex);
            _closed = true;
            _frames.clear();
        }
        _wake.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<HistoryRequestFrame> _frames;
    bool _closed = false;
};

namespace {

// Reading the arguments of a frame. A frame whose arguments do not fit its command is a fault of
// the sender; it fails like any other non-store error ("storage_failure").
template <typename T>
const T& argument(const HistoryArguments& arguments, std::size_t index) {
    if (index >= arguments.size()) throw std::invalid_argument("missing argument");
    // The type must be the exact alternative held; a bool where a 64-bit integer is expected
    // throws and is not converted. The returned reference points into the frame, so it is valid
    // only while the frame's arguments are.
    const T* value = std::get_if<T>(&arguments[index]);
    if (!value) throw std::invalid_argument("argument of another type");
    return *value;
}

template <typename T>
std::optional<T> optionalArgument(const HistoryArguments& arguments, std::size_t index) {
    if (index >= arguments.size()) throw std::invalid_argument("missing argument");
    // "None" has to be sent as a monostate in its slot. A list that is too short throws, so an
    // absent optional argument is not mistaken for a deliberate none.
    if (std::holds_alternative<std::monostate>(arguments[index])) return std::nullopt;
    return argument<T>(arguments, index);
}

// A limit outside int is passed on as 0, which the store refuses as an invalid limit.
int limitArgument(const HistoryArguments& arguments, std::size_t index) {
    const std::int64_t limit = argument<std::int64_t>(arguments, index);
    // The range is checked before narrowing: 3000000000 becomes 0 here, where a plain cast would
    // typically wrap it to -1294967296.
    if (limit < std::numeric_limits<int>::min() || limit > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(limit);
}

template <typename T>
HistoryValue optionalValue(std::optional<T> value) {
    // Nothing found is still a successful answer, carried as a monostate. It must not be confused
    // with the empty optional of runCommand, which means that the command is unknown.
    if (!value) return std::monostate{};
    return HistoryValue(std::move(*value));
}

// The app's own checks the worker runs on its thread.
struct AppChecks {
    ProjectionImportValidator validateImport;
    ArchivedMessageCheck checkArchivedMessage;
};

// The commands whose second argument is a password: wiped once they have run.
bool carriesPassword(const QString& command) {
    // Must agree with the argument positions used in runCommand: serveAll wipes slot 1 and no
    // other, so a new command with a password needs the same slot and an entry here.
    return command == u"write-portable" || command == u"restore-portable";
}

// Runs one command against the store. Returns none for an unknown command (answered with
// "unsupported_operation" by the caller).
std::optional<HistoryValue> runCommand(LocalHistoryStore& store, const AppChecks& checks, const QString& command,
                                       const HistoryArguments& a) {
    using Text = QString;
    // Slot numbers are the contract with the senders, and they need not follow the store's
    // parameter order: here the frame is limit, optional text, flag, while the store takes the
    // flag first. Changing an index means changing the senders too.
    if (command == u"conversations") {
        return store.conversations(argument<bool>(a, 2), limitArgument(a, 0), optionalArgument<Text>(a, 1));
    }
    if (command == u"messages") {
        return store.messages(argument<Text>(a, 0), argument<bool>(a, 3), limitArgument(a, 1),
                              optionalArgument<Text>(a, 2));
    }
    if (command == u"conversation") return optionalValue(store.getConversation(argument<Text>(a, 0)));
    if (command == u"listed-conversation") return optionalValue(store.listedConversation(argument<Text>(a, 0)));
    if (command == u"message") return optionalValue(store.getMessage(argument<Text>(a, 0)));
    if (command == u"latest-message") {
        return optionalValue(store.latestMessage(argument<Text>(a, 0), argument<bool>(a, 1)));
    }
    if (command == u"cursor") return optionalValue(store.cursorFor(argument<Text>(a, 0)));
    if (command == u"visibility") return optionalValue(store.getVisibility(argument<Text>(a, 0)));
    if (command == u"acks") return store.pendingDeliveryAcks(limitArgument(a, 0));
    if (command == u"confirm-ack") {
        store.markDeliveryAckConfirmed(argument<DeliveryAck>(a, 0));
        // Commands without a result answer with a monostate. Returning an empty optional instead
        // would be reported as "unsupported_operation" although the command has run.
        return std::monostate{};
    }
    if (command == u"enqueue-outgoing") {
        // The draft argument is optional: a frame of one argument queues without touching drafts.
        return store.enqueueOutgoing(argument<OutboxRecord>(a, 0),
                                     a.size() > 1 ? optionalArgument<Text>(a, 1) : std::nullopt);
    }
    if (command == u"outgoing") return store.outgoing(optionalArgument<Text>(a, 0), limitArgument(a, 1));
    if (command == u"dispatch-outgoing") return optionalValue(store.markOutgoingDispatched(argument<Text>(a, 0)));
    if (command == u"confirm-outgoing") {
        return optionalValue(store.confirmOutgoing(argument<Text>(a, 0), argument<VersionedPayload>(a, 1)));
    }
    if (command == u"fail-outgoing") return store.failOutgoing(argument<Text>(a, 0));
    if (command == u"cancel-outgoing") return store.cancelOutgoing(argument<Text>(a, 0));
    if (command == u"outgoing-canonical-observed") return store.outgoingCanonicalObserved(argument<Text>(a, 0));
    if (command == u"remove-confirmed-outgoing") return store.removeConfirmedOutgoing(argument<Text>(a, 0));
    if (command == u"server-epoch") return optionalValue(store.serverEpoch());
    if (command == u"feed-checkpoint") return optionalValue(store.feedCheckpoint());
    if (command == u"commit-feed-checkpoint") {
        return store.commitFeedCheckpoint(optionalArgument<HistoryFeedCheckpoint>(a, 0),
                                          argument<HistoryFeedCheckpoint>(a, 1),
                                          argument<std::map<QString, std::int64_t>>(a, 2));
    }
    if (command == u"known-conversation-ids") {
        return store.knownConversationIds(limitArgument(a, 0), optionalArgument<Text>(a, 1));
    }
    if (command == u"reconciliation-plan") return optionalValue(store.reconciliationPlan());
    if (command == u"begin-reconciliation") {
        return store.beginReconciliation(argument<Text>(a, 0), argument<Text>(a, 1),
                                         optionalArgument<HistoryFeedCheckpoint>(a, 2),
                                         argument<HistoryFeedCheckpoint>(a, 3), argument<bool>(a, 4),
                                         optionalArgument<std::int64_t>(a, 5),
                                         argument<std::map<QString, std::int64_t>>(a, 6),
                                         argument<std::int64_t>(a, 7));
    }
    if (command == u"append-reconciliation-catalog") {
        return store.appendReconciliationCatalog(argument<Text>(a, 0), argument<std::int64_t>(a, 1),
                                                 optionalArgument<Text>(a, 2), optionalArgument<Text>(a, 3),
                                                 argument<bool>(a, 4), argument<std::vector<QString>>(a, 5));
    }
    if (command == u"next-reconciliation-work") {
        return optionalValue(store.nextReconciliationWork(argument<Text>(a, 0)));
    }
    if (command == u"reconciliation-works") {
        return store.reconciliationWorks(argument<Text>(a, 0), argument<Text>(a, 1), optionalArgument<Text>(a, 2),
                                         limitArgument(a, 3));
    }
    if (command == u"proven-projections") {
        return store.provenProjections(argument<std::map<QString, std::int64_t>>(a, 0), argument<Text>(a, 1));
    }
    if (command == u"projection-cursor") {
        return optionalValue(store.cursorForProjection(argument<Text>(a, 0), argument<Text>(a, 1)));
    }
    if (command == u"import-projection") {
        // The validator is called inside the import, on the worker thread, so a slow one holds up
        // every frame queued behind it.
        return store.importProjection(argument<ProjectionImport>(a, 0), checks.validateImport);
    }
    if (command == u"restart-reconciliation-conversation") {
        store.restartReconciliationConversation(argument<Text>(a, 0), argument<Text>(a, 1),
                                                argument<std::int64_t>(a, 2), optionalArgument<Text>(a, 3),
                                                argument<bool>(a, 4));
        return std::monostate{};
    }
    if (command == u"complete-reconciliation") return store.completeReconciliation(argument<Text>(a, 0));
    if (command == u"abandon-reconciliation") {
        store.abandonReconciliation(argument<Text>(a, 0));
        return std::monostate{};
    }
    if (command == u"skip-reconciliation-conversation") {
        store.skipReconciliationConversation(argument<Text>(a, 0), argument<Text>(a, 1));
        return std::monostate{};
    }
    if (command == u"read-stars") return store.readStars();
    if (command == u"set-star") {
        store.setStar(argument<StarReference>(a, 0), argument<bool>(a, 1));
        return std::monostate{};
    }
    if (command == u"clear-stars") {
        store.clearStars(argument<Text>(a, 0));
        return std::monostate{};
    }
    if (command == u"read-conversation-drafts") return store.readConversationDrafts();
    if (command == u"write-conversation-draft") {
        store.writeConversationDraft(argument<Text>(a, 0), argument<Text>(a, 1));
        return std::monostate{};
    }
    if (command == u"write-portable") {
        store.writePortableSnapshot(argument<Text>(a, 0), argument<Text>(a, 1));
        return std::monostate{};
    }
    if (command == u"restore-portable") {
        store.restorePortableSnapshot(argument<Text>(a, 0), argument<Text>(a, 1), checks.checkArchivedMessage);
        return std::monostate{};
    }
    if (command == u"integrity") {
        store.verifyIntegrity();
        return std::monostate{};
    }
    // Only the store is closed here. Ending the thread is the work of serveAll, which recognises
    // the same command name once the reply has been posted.
    if (command == u"close") {
        store.close();
        return std::monostate{};
    }
    return std::nullopt;
}

// Turns every way a command can end into one outcome, so that no exception from a command reaches
// the serving loop and one failed request does not end the thread.
HistoryOutcome serve(LocalHistoryStore& store, const AppChecks& checks, const HistoryRequestFrame& frame) {
    std::optional<HistoryValue> value;
    try {
        value = runCommand(store, checks, frame.command, frame.arguments);
        if (!value) return HistoryOutcome::failure(QStringLiteral("unsupported_operation"));
    } catch (const HistoryException& e) {
        // Caught ahead of the general handler, since only this type carries a code the caller can
        // act on; other exceptions, such as a badly formed argument, become "storage_failure".
        return HistoryOutcome::failure(e.code());
    } catch (...) {
        return HistoryOutcome::failure(QStringLiteral("storage_failure"));
    }
    // Reached only when the command succeeded, so a shaper never sees a failure. The value is
    // moved into the shaper, and the outcome's own value stays a monostate.
    if (!frame.shape) return HistoryOutcome::success(std::move(*value));
    // The shaper's failure is the caller's own: it travels back as it was thrown, not as a store code.
    HistoryOutcome outcome = HistoryOutcome::success(std::monostate{});
    try {
        outcome.shaped = frame.shape(std::move(*value));
    } catch (...) {
        outcome.shapingFailure = std::current_exception();
    }
    return outcome;
}

}  // namespace

// The worker thread: opens the store, then serves frames one at a time until "close" or until the
// handle ends it. Its start message is the set of fields given before start(); the app side never
// touches them afterwards.
class HistoryWorkerThread final : public QThread {
public:
    HistoryWorkerThread(HistoryWorker* replyTo, std::vector<int> key, OwnerScope owner, QString path,
                        AppChecks checks)
        : _replyTo(replyTo), _key(std::move(key)), _owner(std::move(owner)), _path(std::move(path)),
          _checks(std::move(checks)), _commands(std::make_shared<HistoryCommandChannel>()) {}

    // Covers the case where run() did not get as far as its own wipe. The handle destroys this
    // object only after waiting for the thread, so the two never touch the key together.
    ~HistoryWorkerThread() override { wipeKey(_key); }

    // For a thread that never started; a running thread wipes its own copy.
    void wipeUnusedKey() noexcept { wipeKey(_key); }
    // Callable from the app side while the thread runs, because the pointer is set in the
    // constructor and not changed afterwards; the channel does its own locking.
    HistoryCommandChannel& commands() { return *_commands; }

protected:
    // An exception leaving a thread's run() would terminate the process, so whatever escapes the
    // serving loop is turned into a message. The handle then fails its waiting requests, and the
    // exit notice that follows finds nothing left to fail.
    void run() override {
        try {
            serveAll();
        } catch (const std::exception& e) {
            post({HistoryWorkerMessage::Kind::unhandledError, nullptr, QString::fromUtf8(e.what()), 0, {}});
        } catch (...) {
            post({HistoryWorkerMessage::Kind::unhandledError, nullptr, QStringLiteral("unknown error"), 0, {}});
        }
    }

private:
    void serveAll() {
        // A local of the worker thread, so the store is opened, used and destroyed there. Once
        // wait() returns on the app side, the store object is gone as well.
        std::unique_ptr<LocalHistoryStore> store;
        try {
            store = LocalHistoryStore::open(_path, _key, _owner);
        } catch (const HistoryException& e) {
            // The wipe comes before the post on each path, so the key copy is already overwritten
            // when the app side hears how the open went.
            wipeKey(_key);
            post({HistoryWorkerMessage::Kind::openError, nullptr, e.code(), 0, {}});
            return;
        } catch (...) {
            wipeKey(_key);
            post({HistoryWorkerMessage::Kind::openError, nullptr, QStringLiteral("open_failed"), 0, {}});
            return;
        }
        wipeKey(_key);
        // This message is what gives the handle its channel. Until it has been received there,
        // requests are refused rather than queued.
        post({HistoryWorkerMessage::Kind::ready, _commands, QString(), 0, {}});

        while (std::optional<HistoryRequestFrame> frame = _commands->take()) {
            HistoryOutcome outcome = serve(*store, _checks, *frame);
            // Done whether the command succeeded or failed, and before the reply goes out. Size
            // and type are tested because a frame with missing or wrong arguments also gets this
            // far.
            if (carriesPassword(frame->command) && frame->arguments.size() > 1) {
                if (auto* password = std::get_if<QString>(&frame->arguments[1])) wipeText(*password);
            }
            post({HistoryWorkerMessage::Kind::result, nullptr, QString(), frame->id, std::move(outcome)});
            if (frame->command == u"close") {
                // Frames that arrived behind the close request are dropped here and later posts
                // are refused; their callbacks are failed by the handle when it cleans up.
                _commands->close();
                break;
            }
        }
    }

    // The handle outlives the thread (its destructor waits for it), so it is alive for every post.
    void post(HistoryWorkerMessage message) {
        // Copied into a local so that the lambda captures the handle and not this thread object,
        // which may already be destroyed when the event runs. Queued events reach the handle in
        // posting order, which keeps replies ahead of the exit notice.
        HistoryWorker* handle = _replyTo;
        QMetaObject::invokeMethod(
            handle, [handle, message = std::move(message)]() mutable { handle->receive(std::move(message)); },
            Qt::QueuedConnection);
    }

    // Not an owner. If the thread held a share, it could be the last to let go, and the handle's
    // destructor would then wait for the very thread it runs on.
    HistoryWorker* _replyTo;
    std::vector<int> _key;
    OwnerScope _owner;
    QString _path;
    AppChecks _checks;
    std::shared_ptr<HistoryCommandChannel> _commands;
};

HistoryWorker::HistoryWorker() = default;

std::shared_ptr<HistoryWorker> HistoryWorker::open(const std::vector<int>& key, const OwnerScope& owner,
                                                   const QString& databasePath, ReadyCallback ready,
                                                   ProjectionImportValidator validateImport,
                                                   ArchivedMessageCheck checkArchivedMessage) {
    // The constructor is private, which rules out make_shared. The handle must nevertheless be
    // owned by a shared pointer, because its methods keep themselves alive through
    // weak_from_this().
    std::shared_ptr<HistoryWorker> handle(new HistoryWorker());
    handle->_ready = std::move(ready);

    // The copy moves into the thread's start message whole: no second app-side copy is left behind.
    handle->_thread = std::make_unique<HistoryWorkerThread>(handle.get(), std::vector<int>(key), owner, databasePath,
                                                           AppChecks{std::move(validateImport),
                                                                     std::move(checkArchivedMessage)});
    HistoryWorker* raw = handle.get();
    // Connected before start(), so even a thread that ends at once is noticed. The queued
    // connection moves the notice to the handle's thread, behind the replies already posted.
    QObject::connect(
        handle->_thread.get(), &QThread::finished, raw,
        [raw] { raw->receive({HistoryWorkerMessage::Kind::exitNotice, nullptr, QString(), 0, {}}); },
        Qt::QueuedConnection);
    handle->_thread->start();
    // start() returns no error, so a failed launch shows only as a thread that neither runs nor
    // has finished. The second test keeps a thread that ended very quickly from being taken for
    // one.
    if (!handle->_thread->isRunning() && !handle->_thread->isFinished()) {
        handle->_thread->wipeUnusedKey();
        handle->_thread.reset();
        // Taken out before cleanup(), whose call to fail() would otherwise answer it with
        // "worker_unavailable". This callback runs before open() has returned, so the opener does
        // not have the handle yet.
        ReadyCallback callback = std::move(handle->_ready);
        handle->_ready = nullptr;
        handle->cleanup();
        if (callback) callback(QStringLiteral("worker_start_failed"));
    }
    return handle;
}

HistoryWorker::~HistoryWorker() {
    // Blocks until the command in progress is done; queued frames are dropped. The ready callback
    // is discarded uncalled, while pending requests are still answered. A close in flight is one
    // of them, so its waiters are told through finishClose.
    _listening = false;
    if (_thread) {
        _thread->commands().close();
        _thread->wait();
        _thread.reset();
    }
    _ready = nullptr;
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& [id, callback] : pending) callback(HistoryOutcome::failure(kWorkerUnavailable));
}

void HistoryWorker::request(const QString& command, HistoryArguments arguments, Callback done, ReplyShaper shape) {
    // A callback may drop the last reference to the handle; it stays alive until this returns.
    const std::shared_ptr<HistoryWorker> keepAlive = weak_from_this().lock();
    // The refusal calls back synchronously, so callers must be prepared for `done` to run inside
    // this call. A request made before the store is open ends here too.
    if (_closing || _failed || !_commandChannel) {
        done(HistoryOutcome::failure(kWorkerUnavailable));
        return;
    }
    // Ids start at 1 and are not reused, so a reply can match only its own request.
    const std::int64_t id = ++_nextRequestId;
    _pending.emplace(id, std::move(done));
    // A refused post means the thread is ending; its exit notice fails the request.
    _commandChannel->post({id, command, std::move(arguments), std::move(shape)});
}

void HistoryWorker::close(std::function<void(std::optional<QString>)> done) {
    // If the close request is refused, finishClose runs inside request() and a waiter may release
    // the handle; the write to _closing below still needs it alive.
    const std::shared_ptr<HistoryWorker> keepAlive = weak_from_this().lock();
    // The outer optional says whether closing has finished, the inner one holds the error code if
    // there was one. A clean close is therefore a set outer value with an empty inner one, and
    // late callers get it at once.
    if (_closeOutcome) {
        done(*_closeOutcome);
        return;
    }
    _closeWaiters.push_back(std::move(done));
    if (_closeStarted) return;
    _closeStarted = true;
    // The close request itself still goes out; the flag refuses everything after it.
    request(QStringLiteral("close"), {}, [this](HistoryOutcome outcome) { finishClose(outcome); });
    _closing = true;
}

void HistoryWorker::finishClose(const HistoryOutcome& outcome) {
    // Joins the thread first, so waiters run when the store is already released. Other requests
    // still pending are failed in here, before any waiter is told.
    cleanup();
    _closeOutcome = outcome.ok ? std::optional<QString>() : std::optional<QString>(outcome.errorCode);
    // A waiter may call close() again. The outcome is already set by then, so that call is
    // answered directly and this list does not change under the loop.
    auto waiters = std::move(_closeWaiters);
    _closeWaiters.clear();
    for (auto& waiter : waiters) waiter(*_closeOutcome);
}

void HistoryWorker::stopThread() {
    // The command being run still finishes and its reply is delivered. Queued requests stay in
    // _pending until the exit notice fails them.
    if (_thread) _thread->commands().close();
}

void HistoryWorker::receive(HistoryWorkerMessage message) {
    // Events posted before cleanup() can still arrive after it, typically the exit notice of a
    // thread that was closed in the normal way.
    if (!_listening) return;
    const std::shared_ptr<HistoryWorker> keepAlive = weak_from_this().lock();
    switch (message.kind) {
        case HistoryWorkerMessage::Kind::ready:
            _commandChannel = message.commandChannel;
            if (_ready) {
                ReadyCallback callback = std::move(_ready);
                _ready = nullptr;
                callback(std::nullopt);
            }
            return;
        case HistoryWorkerMessage::Kind::openError:
            fail(message.text);
            return;
        case HistoryWorkerMessage::Kind::exitNotice:
        case HistoryWorkerMessage::Kind::unhandledError:
            // The text of an unhandled error goes no further than this; waiting requests see the
            // same code as for a thread that simply ended.
            fail(kWorkerUnavailable);
            return;
        case HistoryWorkerMessage::Kind::result: {
            auto found = _pending.find(message.requestId);
            // The request has already been failed, so a late reply is dropped and its callback
            // does not run twice.
            if (found == _pending.end()) return;
            Callback callback = std::move(found->second);
            // Erased before the call, since the callback may send a new request or trigger a
            // cleanup, and either one changes the map.
            _pending.erase(found);
            // A page of records is handed on, not copied: the reply is this callback's alone.
            callback(std::move(message.outcome));
            return;
        }
    }
}

void HistoryWorker::fail(const QString& code) {
    // Set before any callback runs, so a request made from inside one is refused instead of
    // waiting for a thread that will not answer.
    _failed = true;
    if (_ready) {
        // The open did not succeed: the handle cleans up before its opener hears of it.
        ReadyCallback callback = std::move(_ready);
        _ready = nullptr;
        // Calls back into fail(), where _ready is now empty, so the nesting ends after one level.
        // With an open that fails as "invalid_key", the inner call uses "worker_unavailable" but
        // the opener still receives "invalid_key".
        cleanup();
        callback(code);
    }
    auto pending = std::move(_pending);
    _pending.clear();
    // The map is ordered by id, so requests are failed in the order they were sent.
    for (auto& [id, callback] : pending) callback(HistoryOutcome::failure(code));
}

// Blocks the app thread until the current command ends, and must not run on the worker thread,
// which would wait for itself. A second call finds no thread and nothing pending, so repeating it
// changes nothing.
void HistoryWorker::cleanup() {
    if (_thread) {
        _thread->commands().close();
        _thread->wait();
        _thread.reset();
    }
    fail(kWorkerUnavailable);
    // Turned off last, once everything waiting has been answered; from here on receive() ignores
    // whatever the thread had still posted.
    _listening = false;
}

}  // namespace trivalo::history
