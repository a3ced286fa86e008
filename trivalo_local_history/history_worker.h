#pragma once

#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/history_records.h"
#include "trivalo_local_history/local_history_store.h"
#include "trivalo_local_history/outbox_record.h"
#include "trivalo_local_history/projection_import.h"
#include "trivalo_local_history/reconciliation_plan.h"

#include <QObject>
#include <QString>

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace trivalo::history {

// Everything that may travel inside a frame, in either direction. Each alternative is a plain value
// (Qt's implicitly shared texts are safe to hand between threads), so a frame is copied whole and
// the two threads never reach the same object. "None" is the monostate.
using HistoryValue = std::variant<std::monostate, bool, std::int64_t, QString, std::vector<QString>,
                                  std::map<QString, QString>, std::map<QString, std::int64_t>,
                                  ConversationRecord, MessageRecord, ConversationVisibility, VersionedPayload,
                                  OutboxRecord, DeliveryAck, HistoryFeedCheckpoint, StarReference,
                                  HistoryPage<ConversationRecord>, HistoryPage<MessageRecord>,
                                  HistoryPage<QString>, std::vector<OutboxRecord>, std::vector<DeliveryAck>,
                                  std::vector<StarReference>, HistoryReconciliationPlan,
                                  HistoryReconciliationWork, ProjectionImport, ProjectionImportReceipt,
                                  std::vector<ReconciliationWorkItem>>;
using HistoryArguments = std::vector<HistoryValue>;

// The caller's own work on a command's value, run on the worker thread as soon as the command has
// answered (a page of records decoded into the app's values). The value then crosses back once, in
// the form the caller uses, with no second thread and no copy of the records on the way. It gets the
// value alone and must touch nothing of the caller's thread; what it returns travels back opaque.
using ReplyShaper = std::function<std::any(HistoryValue)>;

// The answer to one request: the command's value, or the code of the failure. A request that asked
// for its value to be shaped carries the shaper's result in `shaped` instead of `value`, or, when the
// shaper threw, that very exception in `shapingFailure` (with `ok` still true: the store answered).
struct HistoryOutcome {
    bool ok = false;
    HistoryValue value;
    QString errorCode;
    std::any shaped;
    std::exception_ptr shapingFailure;

    static HistoryOutcome success(HistoryValue value) { return {true, std::move(value), QString(), {}, {}}; }
    static HistoryOutcome failure(QString code) { return {false, std::monostate{}, std::move(code), {}, {}}; }
};

// One request as the worker receives it.
struct HistoryRequestFrame {
    std::int64_t id = 0;
    QString command;
    HistoryArguments arguments;
    ReplyShaper shape;
};

// The worker's receiving end: a queue of frames the worker thread takes one at a time.
class HistoryCommandChannel;

// A message the worker posts to the app side. The exit and unhandled-error notices come from the
// thread itself, after every reply it posted before ending.
struct HistoryWorkerMessage {
    enum class Kind { ready, openError, result, exitNotice, unhandledError };
    Kind kind = Kind::exitNotice;
    std::shared_ptr<HistoryCommandChannel> commandChannel;  // ready
    QString text;                                           // open-error code, unhandled error text
    std::int64_t requestId = 0;                             // result
    HistoryOutcome outcome;                                 // result
};

// Overwrites a key held as a list of byte values.
void wipeKey(std::vector<int>& key) noexcept;

class HistoryWorkerThread;

// The app-side handle of the one thread that owns an open history store. Requests are posted as
// frames [id, command, arguments] and answered by id; the thread runs them strictly in arrival
// order. All callbacks run on the thread that created the handle, which must run an event loop.
//
// Once the handle has failed (open error, the thread ended or crashed, cleanup) every waiting
// request fails with "worker_unavailable" and every later one is refused with the same code.
class HistoryWorker final : public QObject, public std::enable_shared_from_this<HistoryWorker> {
    Q_OBJECT
public:
    using Callback = std::function<void(HistoryOutcome)>;
    // Called once: with no code when the store is open, else with the failure's code (the handle has
    // already cleaned up then).
    using ReadyCallback = std::function<void(std::optional<QString>)>;

    // Starts the worker thread with a copy of `key` (the copy is wiped on both sides as soon as it
    // has served). A thread that cannot start fails at once with "worker_start_failed" through
    // `ready`. `validateImport` runs on the worker thread inside every projection import, and
    // `checkArchivedMessage` on every message of a restored copy, so neither may touch anything of
    // the app's thread. The password of a copy is wiped in the thread's copy of the request once
    // the command has run.
    static std::shared_ptr<HistoryWorker> open(const std::vector<int>& key, const OwnerScope& owner,
                                               const QString& databasePath, ReadyCallback ready,
                                               ProjectionImportValidator validateImport = {},
                                               ArchivedMessageCheck checkArchivedMessage = {});

    ~HistoryWorker() override;
    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;

    // Sends one command. A refusal is reported before this returns. `shape`, when given, runs on the
    // worker thread on the command's value before the reply is posted (see ReplyShaper); a failed
    // command is answered without it.
    void request(const QString& command, HistoryArguments arguments, Callback done, ReplyShaper shape = {});

    // Closes the store and ends the thread. Idempotent: later calls wait for the first one's
    // outcome (a failure carries its code). The handle is cleaned up whatever the outcome.
    void close(std::function<void(std::optional<QString>)> done);

    // Ends the worker thread at its next frame without answering what is queued, as a crash would.
    // The handle learns it from the thread's exit notice.
    void stopThread();

    bool isReady() const noexcept { return _commandChannel != nullptr && !_failed; }
    bool hasFailed() const noexcept { return _failed; }
    std::int64_t lastRequestId() const noexcept { return _nextRequestId; }

private:
    HistoryWorker();

    void receive(HistoryWorkerMessage message);
    void fail(const QString& code);
    void cleanup();
    void finishClose(const HistoryOutcome& outcome);

    std::unique_ptr<HistoryWorkerThread> _thread;
    std::shared_ptr<HistoryCommandChannel> _commandChannel;
    ReadyCallback _ready;
    std::map<std::int64_t, Callback> _pending;
    std::int64_t _nextRequestId = 0;
    bool _failed = false;
    bool _closing = false;
    bool _listening = true;
    bool _closeStarted = false;
    std::optional<std::optional<QString>> _closeOutcome;
    std::vector<std::function<void(std::optional<QString>)>> _closeWaiters;

    friend class HistoryWorkerThread;
};

}  // namespace trivalo::history
