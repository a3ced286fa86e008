/*
 * Shares the user's position live in conversations. A start takes one fix and posts it, the answer
 * becomes a share in the published map, and a periodic tick sends fresh fixes until the share is
 * stopped, expires or is ended by the server. Unfinished starts wait in _pendingStarts, and
 * cancelled ones that may have reached the server wait in _toReconcile. schedule() runs the timer
 * while shares or either of these remain. Coroutines carry a Self that tests false once the
 * controller is gone, and check it again after waiting, together with the record, message id or
 * epoch they began with.
 */
#include "features/conversations/application/live_location_controller.h"

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/ref.h"

#include <QStringList>

#include <vector>

namespace trivalo::conversations {

// The issue is overwritten even when the change names none, while the other fields keep their
// value unless named. An update with only paused = true therefore also clears an earlier issue
// text.
LiveLocationShare LiveLocationShare::update(const Changes& changes) const {
    LiveLocationShare next = *this;
    next.issue = changes.issue;
    if (changes.paused) next.paused = *changes.paused;
    if (changes.sequence) next.sequence = *changes.sequence;
    if (changes.stopping) next.stopping = *changes.stopping;
    if (changes.updatedAt) next.updatedAt = *changes.updatedAt;
    return next;
}

namespace {

using network::ApiException;
using network::ApiResponse;
using network::Json;
using platform::PlatformException;

// The user-facing texts have no English entry: they are shown as they are.
namespace texts {
const QString invalidArgument = QStringLiteral("Conversa, duração ou identificador inválido.");
const QString invalidAnswer = QStringLiteral("Resposta de localização inválida.");
const QString noPosition = QStringLiteral("Sem posição atual. A última atualização continua visível.");
const QString positionFailed = QStringLiteral("Não foi possível obter a posição agora.");
const QString updatePending = QStringLiteral("Atualização pendente. Verifique sua conexão.");
const QString confirmingEnd = QStringLiteral("Confirmando encerramento…");
const QString endPending = QStringLiteral("Envio pausado. Aguardando conexão para confirmar o encerramento.");
}  // namespace texts

// A share change naming only what changes (the issue is cleared unless named).
struct Change {
    std::optional<QString> issue = std::nullopt;
    std::optional<bool> paused = std::nullopt;
    std::optional<std::int64_t> sequence = std::nullopt;
    std::optional<bool> stopping = std::nullopt;
    std::optional<formatting::Instant> updatedAt = std::nullopt;

    // The values are handed over by position, so their order here must follow the order that
    // Changes expects.
    operator LiveLocationShare::Changes() const { return {issue, paused, sequence, stopping, updatedAt}; }
};

PlatformException cancelled() { return PlatformException(QStringLiteral("cancelled")); }
PlatformException busy() { return PlatformException(QStringLiteral("busy")); }

// Rethrowing is the only way to look inside an exception_ptr. A failure that is not an
// ApiException, such as a cancelled fix, gives no status.
std::optional<int> httpStatusOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return error.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}

// Statuses after which the server surely holds no share for the start, so a retry begins afresh.
bool isDefiniteStartFailure(const std::exception_ptr& failure) {
    // Without a status the outcome is unknown: the request may have reached the server and created
    // the share before the failure.
    const std::optional<int> status = httpStatusOf(failure);
    if (!status) return false;
    switch (*status) {
    case 400: case 401: case 403: case 404: case 409: case 422: case 429: return true;
    default: return false;
    }
}

// Statuses with which the server says a share is over.
bool isServerEnd(std::optional<int> status) { return status == 403 || status == 404 || status == 410; }

// A finished task for callers that must return one but have nothing to wait for.
QCoro::Task<void> nothing() { co_return; }

// Lets a task run on with nobody awaiting it. The empty failure handler takes the exception, so
// callers use this only where the outcome is already recorded in the state or tried again later.
void ignoreFailure(QCoro::Task<void> task) {
    async::toFuture(std::move(task)).then([] {}, [](std::exception_ptr) {});
}

QString createPath(const QString& conversationId) {
    return QStringLiteral("/api/v1/conversations/") + network::pathSegment(conversationId) +
           QStringLiteral("/live-locations");
}
// Names a share by the client id of its start, for the case where no answer came and the message
// id is unknown.
QString cleanUpPath(const QString& conversationId, const QString& clientId) {
    return createPath(conversationId) + QLatin1Char('/') + network::pathSegment(clientId);
}
QString sharePath(const QString& messageId) {
    return QStringLiteral("/api/v1/messages/") + network::pathSegment(messageId) + QStringLiteral("/live-location");
}

bool isDuration(int minutes) { return minutes == 15 || minutes == 60 || minutes == 480; }

// A missing key and a value that is not a string give the same empty result, so callers need only
// one test for both.
std::optional<QString> textField(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace

// Only resumed counts as foreground. No timer is made here; the first one comes from schedule()
// once there is something to follow.
LiveLocationController::LiveLocationController(Dependencies dependencies)
    : _d(std::move(dependencies)), _foreground(_d.lifecycle == platform::AppLifecycleState::resumed) {}

LiveLocationController::~LiveLocationController() { dispose(); }

// The condition for any request and for acting on its answer. It turns false for good after
// dispose(), and also when the session the controller was made for is no longer the current one.
bool LiveLocationController::isCurrent() const {
    return !_disposed && _d.api && !_d.userId.isEmpty() && _d.session.isCurrent();
}

// Deadlines and expiries are all compared with this clock, which also makes the timers, so both
// follow the same time.
formatting::Instant LiveLocationController::now() const { return formatting::Instant::fromDateTime(_d.clock->now()); }

// Compares the record itself and not just the conversation. If a start was cancelled and a new one
// made for the same conversation, the old coroutine finds another record here and gives up.
bool LiveLocationController::stillPending(const QString& conversationId, const StartRef& record) const {
    const auto found = _pendingStarts.find(conversationId);
    return found != _pendingStarts.end() && found->second == record;
}

// Tells whether a fix may still go out for exactly this share. The epoch changes whenever the app
// enters or leaves the foreground, so a cycle begun before a short trip to the background stays
// invalid after the return, even though _foreground is true again.
bool LiveLocationController::sendable(const QString& conversationId, const QString& messageId, int epoch) const {
    if (!isCurrent() || !_foreground || _epoch != epoch) return false;
    const auto found = state().constFind(conversationId);
    return found != state().cend() && found->messageId == messageId && !found->stopping && found->expiresAt > now();
}

// Works on a copy of the map and publishes it whole. The conversation id is the key, so a
// conversation holds at most one share and a newer one replaces it.
void LiveLocationController::publish(const LiveLocationShare& share) {
    LiveLocationShares next = state();
    next.insert(share.conversationId, share);
    setState(std::move(next));
}

// The owner pointer only identifies who asked for the fix: a start uses its record, the cycle uses
// _ownerToken. Cancelling one therefore leaves the other's fix running.
void LiveLocationController::cancelFix(const void* owner) {
    if (!_d.location.cancel) return;
    ignoreFailure(_d.location.cancel(owner));
}

// ---- start ----------------------------------------------------------------------------------

QCoro::Task<ChatMessage> LiveLocationController::start(QString clientId, QString conversationId, int durationMinutes) {
    // The controller may be destroyed while the start waits, so the coroutines below go through
    // this handle and not through this.
    const Self self(this);
    if (!isCurrent() || !_foreground) throw cancelled();
    // The ids become path segments: one that no encoding keeps inside its segment is refused too.
    if (!isDuration(durationMinutes) || !network::isPathSegmentId(conversationId) ||
        !network::isPathSegmentId(clientId)) {
        throw formatting::ArgumentError(texts::invalidArgument);
    }
    // A conversation with a live share must end it first. That includes a share still waiting for
    // its end to be confirmed.
    if (state().contains(conversationId)) throw busy();
    // Finds the unfinished start of this conversation or makes an empty slot. An earlier record is
    // reused, so a retry keeps its position and its first deadline: 15 minutes give now plus
    // 900,000 ms, and trying again does not extend it.
    StartRef& slot = _pendingStarts[conversationId];
    if (!slot) {
        slot = std::make_shared<PendingStart>();
        slot->clientId = clientId;
        slot->durationMinutes = durationMinutes;
        slot->deadline = now().addMilliseconds(std::int64_t(durationMinutes) * 60'000);
    }
    const StartRef record = slot;
    // A retry must repeat the client id and duration of the first attempt, because the server may
    // already hold a share under them. A second call while the first is running is refused as
    // well.
    if (record->clientId != clientId || record->durationMinutes != durationMinutes || record->running ||
        record->cancelled) {
        throw busy();
    }
    record->running = true;
    QCoro::Task<ChatMessage> running = runStart(self, record, conversationId);
    co_return co_await running;
}

// Wraps postStart so that the bookkeeping below runs on success and on failure alike, before the
// failure is passed on to the caller.
QCoro::Task<ChatMessage> LiveLocationController::runStart(Self self, StartRef record, QString conversationId) {
    std::optional<ChatMessage> message;
    std::exception_ptr failure;
    try {
        QCoro::Task<ChatMessage> posting = postStart(self, record, conversationId);
        message = co_await posting;
    } catch (...) {
        failure = std::current_exception();
    }
    record->running = false;
    if (self) {
        // A start that was never posted, or was refused with a definite status, is forgotten, so
        // the next one may use a new client id. Otherwise the outcome is open and the record
        // stays: after a 503 only the same client id and duration get past the busy check, while a
        // 422 clears the way.
        if (failure && self->stillPending(conversationId, record) &&
            (!record->posted || isDefiniteStartFailure(failure))) {
            self->_pendingStarts.erase(conversationId);
        }
        self->schedule();
        // cancelStart leaves the clean-up of a running start to this point. It must come after
        // running is cleared, since reconcile returns at once for a running record.
        if (record->cancelled && record->posted && self->isCurrent()) {
            ignoreFailure(reconcile(self, conversationId, record));
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*message);
}

QCoro::Task<ChatMessage> LiveLocationController::postStart(Self self, StartRef record, QString conversationId) {
    // Checked before the request and again after the answer. It leaves out the foreground, which
    // is required only until the request is sent.
    const auto valid = [self, record, conversationId] {
        return self && self->isCurrent() && !record->cancelled && self->stillPending(conversationId, record);
    };
    // A retry after an unclear failure posts the position of the first attempt and asks for no new
    // fix.
    if (!record->position) {
        QCoro::Task<platform::ChatPosition> fixing = self->_d.location.currentPosition(record.get(), true);
        record->position = co_await fixing;
    }
    if (!valid() || !self->_foreground) throw cancelled();

    // Set before the request leaves, so that any later failure counts as possibly created on the
    // server. Setting it after the answer would lose the clean-up for a request whose answer never
    // arrived.
    record->posted = true;
    const std::shared_ptr<network::ApiClient> api = self->_d.api;
    // Copied before the wait, because the controller may be gone when the answer is checked.
    const QString userId = self->_d.userId;
    Json body{{"clientId", record->clientId.toStdString()},
              {"durationMinutes", record->durationMinutes},
              {"latitude", record->position->latitude},
              {"longitude", record->position->longitude}};
    QCoro::Task<ApiResponse<Json>> posting =
        network::postForCurrentSession(*api, createPath(conversationId), valid, std::move(body));
    const ApiResponse<Json> answer = co_await posting;

    std::optional<ChatMessage> message;
    try {
        message = ChatMessage::fromJson(answer.data);
    } catch (const std::exception&) {
    }
    // The answer must be a live location by this user, in this conversation and for this client
    // id. Otherwise the start fails without a status, which is not definite, so the record stays
    // pending for a retry.
    if (!message || !message->liveLocationExpiresAt() || message->senderId() != userId ||
        message->conversationId() != conversationId || message->clientId() != record->clientId) {
        throw formatting::FormatException(texts::invalidAnswer);
    }

    if (!valid()) {
        if (self && self->isCurrent()) {
            // The share exists now: end it by its message. Only once that is confirmed does the
            // start stop counting as posted; otherwise its clean-up by client id still follows.
            bool ended = false;
            try {
                QCoro::Task<void> ending = sendEnd(self, message->id());
                co_await ending;
                ended = true;
            } catch (const ApiException& error) {
                // A 410 means the share is already over, which serves as well as a confirmed end.
                ended = error.statusCode() == 410;
            } catch (...) {
            }
            if (ended && self) {
                // With posted cleared, runStart starts no clean-up for this record, and dropping
                // it from _toReconcile keeps the tick from doing so.
                record->posted = false;
                self->_toReconcile.erase(record);
            }
        }
        throw cancelled();
    }

    // From here the conversation is represented by its share. The record itself lives on until the
    // coroutines holding it finish.
    self->_pendingStarts.erase(conversationId);
    const formatting::Instant expiresAt = *message->liveLocationExpiresAt();
    const formatting::Instant at = self->now();
    // An answer that arrives after the expiry still returns its message, but no share is published
    // and no timer is set.
    if (expiresAt > at) {
        const QString messageId = message->id();
        // The creation time stands as the last update, as the post already carried a position. The
        // sequence starts at 0, so the first fix sent by a cycle is number 1.
        self->publish(LiveLocationShare{messageId, conversationId, expiresAt, message->createdAt(), 0, false,
                                        !self->_foreground, std::nullopt});
        LiveLocationController* owner = self.data();
        const auto remaining = std::chrono::milliseconds(expiresAt.millisecondsSinceEpoch() - at.millisecondsSinceEpoch());
        // The timer belongs to the controller and dies with it.
        self->_expiryTimers[conversationId] = self->_d.clock->createTimer(remaining, [owner, conversationId, messageId] {
            // The message id is compared too, so a timer can never remove a later share of the
            // same conversation.
            const auto found = owner->state().constFind(conversationId);
            if (found != owner->state().cend() && found->messageId == messageId) owner->remove(conversationId);
        });
        self->schedule();
    }
    co_return std::move(*message);
}

// ---- fix cycle -------------------------------------------------------------------------------

void LiveLocationController::tick() {
    if (!isCurrent()) return;
    const formatting::Instant at = now();
    for (auto it = _pendingStarts.begin(); it != _pendingStarts.end();) {
        // A running start is kept even past its deadline, because runStart still has to settle its
        // outcome.
        if (!it->second->running && it->second->deadline <= at) {
            it = _pendingStarts.erase(it);
        } else {
            ++it;
        }
    }
    // Iterates over a copy, since erasing below and reconcile itself both change the map.
    const auto toReconcile = _toReconcile;
    for (const auto& [record, conversationId] : toReconcile) {
        if (!record->running && record->deadline <= at) {
            _toReconcile.erase(record);
        } else if (_foreground) {
            ignoreFailure(reconcile(Self(this), conversationId, record));
        }
    }
    // The removals above may have left nothing to follow, so the timer is reconsidered here,
    // before the background case returns.
    schedule();
    if (!_foreground) return;

    // Another copy, because remove and stop publish a new map while the loop runs.
    const LiveLocationShares shares = state();
    for (const LiveLocationShare& share : shares) {
        if (share.expiresAt <= at) {
            remove(share.conversationId);
        } else if (share.stopping) {
            // The end was not confirmed yet. If its request is still in flight, runStop joins it
            // and sends no second one.
            ignoreFailure(stop(share.conversationId));
        }
    }
    // Reads the state afresh, so the shares just removed are not in the list.
    QList<LiveLocationShare> sending;
    for (const LiveLocationShare& share : state()) {
        if (!share.stopping) sending.append(share);
    }
    // A slow fix can outlast the timer's interval. The flag makes later ticks skip their cycle
    // until the running one has finished.
    if (sending.isEmpty() || _ticking) return;
    _ticking = true;
    ignoreFailure(runCycle(Self(this), _epoch, std::move(sending)));
}

// Takes one position and hands it to the shares that were live when the cycle began. The flag
// _ticking must be cleared on every way out while the controller exists, or no further cycle would
// start.
QCoro::Task<void> LiveLocationController::runCycle(Self self, int epoch, QList<LiveLocationShare> shares) {
    std::optional<platform::ChatPosition> position;
    std::optional<QString> code;
    try {
        // One fix serves every share of the cycle, and never prompts.
        QCoro::Task<platform::ChatPosition> fixing = self->_d.location.currentPosition(&self->_ownerToken, false);
        position = co_await fixing;
    } catch (const PlatformException& error) {
        // The code separates the failures below: "denied" ends the shares, another platform code
        // shows that there is no position, and a failure without a code shows that the fix failed.
        code = error.code();
    } catch (...) {
    }
    if (!self) co_return;

    if (position) {
        std::vector<QCoro::Task<void>> sends;
        for (const LiveLocationShare& share : shares) {
            // Shares may have been stopped, replaced or expired during the fix. Those that pass
            // are read again from the state, so the sequence is the current one and not that of
            // the copy.
            if (self->sendable(share.conversationId, share.messageId, epoch)) {
                sends.push_back(sendFix(self, epoch, self->state().value(share.conversationId), *position));
            }
        }
        // The tasks were started in the loop above and run side by side, so one slow request does
        // not delay sending the others.
        for (QCoro::Task<void>& send : sends) co_await send;
    } else {
        for (const LiveLocationShare& share : shares) {
            if (!self || !self->sendable(share.conversationId, share.messageId, epoch)) continue;
            if (code == QStringLiteral("denied")) {
                // Without permission no later fix can succeed either, so the share is ended and
                // not merely shown as paused.
                ignoreFailure(self->stop(share.conversationId));
            } else {
                self->publish(self->state().value(share.conversationId).update(
                    Change{.issue = code ? texts::noPosition : texts::positionFailed, .paused = true}));
            }
        }
    }
    if (self) self->_ticking = false;
}

// Sends one numbered fix and settles the share by the answer: updated when the server confirms
// this very number, removed when the server says it is over, otherwise marked as pending. A lost
// fix is not sent again; the next cycle sends a newer position.
QCoro::Task<void> LiveLocationController::sendFix(Self self, int epoch, LiveLocationShare share,
                                                  platform::ChatPosition position) {
    const QString conversationId = share.conversationId;
    const QString messageId = share.messageId;
    // The number is used up even when the request fails: the server never sees one twice.
    const std::int64_t number = share.sequence + 1;
    // Published before the request, so the next cycle counts on from here. With sequence 3 this
    // fix is number 4, and if it fails the next one is 5.
    self->publish(share.update(Change{.sequence = number}));
    const auto valid = [self, conversationId, messageId, epoch] {
        return self && self->sendable(conversationId, messageId, epoch);
    };

    const std::shared_ptr<network::ApiClient> api = self->_d.api;
    std::optional<int> failedStatus;
    try {
        network::ApiSendOperation<Json> operation = api->putWithDrain(
            sharePath(messageId), valid,
            Json{{"latitude", position.latitude}, {"longitude", position.longitude}, {"sequence", number}});
        const async::Future<ApiResponse<Json>> response = operation.response;
        const ApiResponse<Json> answer = co_await response;
        // The share may have been stopped or replaced during the wait, or the app may have left
        // the foreground. The answer then no longer applies and must not touch the state.
        if (!valid()) co_return;
        const Json& data = answer.data;
        if (data.is_object()) {
            const std::optional<QString> status = textField(data, "status");
            // Any status other than "active" means the share is over, so it is removed without
            // sending an end.
            if (status && *status != QStringLiteral("active")) {
                self->remove(conversationId);
                co_return;
            }
            const auto sequence = data.find("sequence");
            // The answer must name the same message and number. For fix 4, an answer carrying
            // sequence 3 confirms nothing and falls through to the pending notice.
            const bool sameFix = status && textField(data, "messageId") == messageId && sequence != data.end() &&
                                 sequence->is_number_integer() && sequence->get<std::int64_t>() == number;
            const std::optional<QString> updatedText = textField(data, "updatedAt");
            const std::optional<formatting::Instant> updatedAt =
                updatedText ? formatting::Instant::parseIso8601(*updatedText) : std::nullopt;
            if (sameFix && updatedAt) {
                self->publish(self->state().value(conversationId).update(
                    Change{.paused = false, .sequence = number, .updatedAt = *updatedAt}));
                co_return;
            }
        }
    } catch (const ApiException& error) {
        failedStatus = error.statusCode();
    } catch (...) {
    }
    if (!valid()) co_return;
    // Only these statuses end the share. Others, such as a 500, and failures without a status
    // leave it in place for the next cycle to try again.
    if (isServerEnd(failedStatus)) {
        self->remove(conversationId);
        co_return;
    }
    self->publish(self->state().value(conversationId).update(
        Change{.issue = texts::updatePending, .paused = true, .sequence = number}));
}

// ---- stop ------------------------------------------------------------------------------------

QCoro::Task<void> LiveLocationController::stop(QString conversationId) {
    const auto found = state().constFind(conversationId);
    // Stopping a conversation without a share succeeds at once, so callers need not check first.
    if (found == state().cend()) return nothing();
    return runStop(Self(this), conversationId, found->messageId);
}

// Ends one share, with a single request per message however many callers ask. Later callers wait
// for the running attempt and get its result, including its failure.
QCoro::Task<void> LiveLocationController::runStop(Self self, QString conversationId, QString messageId) {
    if (const auto running = self->_stopsInFlight.find(messageId); running != self->_stopsInFlight.end()) {
        const async::Future<void> joined = running->second;
        co_await joined;
        co_return;
    }
    // Published before the request goes out, since sendable refuses a stopping share. No new fix
    // starts for it while the end is being confirmed.
    self->publish(self->state().value(conversationId).update(
        Change{.issue = texts::confirmingEnd, .paused = true, .stopping = true}));
    // The cycle's fix serves all shares together, so it is cancelled only when none needs it. With
    // two shares and one stopping, it goes on for the other.
    bool allStopping = true;
    for (const LiveLocationShare& share : self->state()) allStopping = allStopping && share.stopping;
    if (allStopping) self->cancelFix(&self->_ownerToken);

    const async::Future<void> operation = async::toFuture(confirmEnd(self, conversationId, messageId));
    self->_stopsInFlight.insert_or_assign(messageId, operation);
    std::exception_ptr failure;
    try {
        co_await operation;
    } catch (...) {
        failure = std::current_exception();
    }
    // Erased before the failure is passed on, so the next tick or a new call makes a fresh attempt
    // and does not join the finished one.
    if (self) self->_stopsInFlight.erase(messageId);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LiveLocationController::confirmEnd(Self self, QString conversationId, QString messageId) {
    std::exception_ptr failure;
    try {
        QCoro::Task<void> ending = sendEnd(self, messageId);
        co_await ending;
    } catch (const ApiException& error) {
        // Already over on the server (it ran out): as good as ended.
        if (error.statusCode() != 410) failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->isCurrent()) {
        const auto found = self->state().constFind(conversationId);
        // The share may have expired during the wait, and a new one may stand in its place. Only
        // the share this end was meant for is changed.
        if (found != self->state().cend() && found->messageId == messageId) {
            if (failure) {
                // The share stays marked as stopping, which is what makes tick() try the end again
                // in the foreground.
                self->publish(found->update(Change{.issue = texts::endPending}));
            } else {
                self->remove(conversationId);
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Sends the request and nothing more: it leaves the state alone and passes every failure on, so
// each caller decides what a 410 means.
QCoro::Task<void> LiveLocationController::sendEnd(Self self, QString messageId) {
    if (!self || !self->isCurrent()) throw cancelled();
    const std::shared_ptr<network::ApiClient> api = self->_d.api;
    QCoro::Task<ApiResponse<Json>> deleting =
        api->deleteForSession(sharePath(messageId), [self] { return self && self->isCurrent(); });
    co_await deleting;
}

QCoro::Task<void> LiveLocationController::stopMessage(QString messageId) {
    for (const LiveLocationShare& share : state()) {
        // A share held here goes through runStop, so its state shows the progress and a request
        // already in flight is joined.
        if (share.messageId == messageId) return runStop(Self(this), share.conversationId, messageId);
    }
    return endElsewhere(Self(this), messageId);
}

// A share this controller does not hold (one of another run of the app).
QCoro::Task<void> LiveLocationController::endElsewhere(Self self, QString messageId) {
    if (!network::isPathSegmentId(messageId)) throw formatting::ArgumentError(texts::invalidArgument);
    try {
        QCoro::Task<void> ending = sendEnd(self, messageId);
        co_await ending;
    } catch (const ApiException& error) {
        if (error.statusCode() != 410) throw;
    }
}

// ---- abandoned starts ------------------------------------------------------------------------

void LiveLocationController::cancelStart(QString conversationId) {
    const auto found = _pendingStarts.find(conversationId);
    if (found == _pendingStarts.end()) return;
    const StartRef record = found->second;
    // The flag and the removal both make the running start's check fail, so an answer arriving
    // later publishes no share. The record is copied out first because erasing invalidates the
    // iterator.
    record->cancelled = true;
    _pendingStarts.erase(found);
    // Kept for the tick, so the clean-up is repeated if the first attempt fails. A start that was
    // not posted left nothing on the server and needs no entry.
    if (record->posted) _toReconcile.insert_or_assign(record, conversationId);
    schedule();
    cancelFix(record.get());
    // A running start cleans itself up when it ends.
    if (!record->running) ignoreFailure(reconcile(Self(this), conversationId, record));
}

// Deletes by client id what a cancelled start may have created. The running and reconciling flags
// allow one clean-up at a time, and none while the start itself is still working.
QCoro::Task<void> LiveLocationController::reconcile(Self self, QString conversationId, StartRef record) {
    if (!self || !self->isCurrent() || record->running || record->reconciling) co_return;
    record->reconciling = true;
    bool cleaned = false;
    try {
        if (record->posted) {
            const std::shared_ptr<network::ApiClient> api = self->_d.api;
            QCoro::Task<ApiResponse<Json>> deleting = api->deleteForSession(
                cleanUpPath(conversationId, record->clientId), [self] { return self && self->isCurrent(); });
            co_await deleting;
        }
        // Also reached without a request when nothing was posted, as there is then nothing to
        // delete.
        cleaned = true;
    } catch (...) {
        // Tried again in the next foreground cycle, until the start's deadline.
    }
    record->reconciling = false;
    if (!self) co_return;
    if (cleaned) {
        if (self->stillPending(conversationId, record)) self->_pendingStarts.erase(conversationId);
        self->_toReconcile.erase(record);
    }
    self->schedule();
}

// ---- timers and lifecycle --------------------------------------------------------------------

void LiveLocationController::remove(const QString& conversationId) {
    _expiryTimers.erase(conversationId);
    if (state().contains(conversationId)) {
        LiveLocationShares next = state();
        next.remove(conversationId);
        setState(std::move(next));
    }
    if (state().isEmpty()) cancelFix(&_ownerToken);
    schedule();
}

// Must follow any change that may empty or fill the three collections. An existing timer is kept,
// so repeated calls do not push the next tick back.
void LiveLocationController::schedule() {
    if (_disposed) return;
    if (state().isEmpty() && _pendingStarts.empty() && _toReconcile.empty()) {
        _periodic.reset();
        return;
    }
    if (!_periodic) _periodic = _d.clock->createPeriodicTimer(_d.interval, [this] { tick(); });
}

void LiveLocationController::lifecycle(platform::AppLifecycleState next) {
    using platform::AppLifecycleState;
    if (_disposed) return;
    // Comes before the comparison with _foreground below: moving from one background state to
    // hidden leaves that flag unchanged, yet unfinished starts must still be cancelled.
    if (next == AppLifecycleState::hidden || next == AppLifecycleState::paused) {
        // The ids are collected first, because cancelStart erases from the map being read.
        QStringList pending;
        for (const auto& [conversationId, record] : _pendingStarts) pending.append(conversationId);
        for (const QString& conversationId : pending) cancelStart(conversationId);
    }
    const bool foreground = next == AppLifecycleState::resumed;
    if (foreground == _foreground) return;
    _foreground = foreground;
    // Makes the cycle under way invalid. Both this and _foreground must be set before tick(),
    // which tests the flag and passes the epoch on.
    ++_epoch;
    if (foreground) {
        tick();
        return;
    }
    cancelFix(&_ownerToken);
    LiveLocationShares shares = state();
    for (LiveLocationShare& share : shares) {
        // A stopping share keeps its text about the end, which update() would clear.
        if (!share.stopping) share = share.update(Change{.paused = true});
    }
    setState(std::move(shares));
}

// May run more than once, from the provider and from the destructor. It sends no request, so
// shares already on the server are not ended by it.
void LiveLocationController::dispose() {
    if (_disposed) return;
    _disposed = true;
    _periodic.reset();
    _expiryTimers.clear();
    for (const auto& [conversationId, record] : _pendingStarts) {
        // A start still waiting holds its own reference to the record and finds the mark when it
        // resumes.
        record->cancelled = true;
        cancelFix(record.get());
    }
    _pendingStarts.clear();
    _toReconcile.clear();
    cancelFix(&_ownerToken);
}

// ---- provider --------------------------------------------------------------------------------

const state::ControllerProvider<LiveLocationSharing> liveLocationControllerProvider{
    [](state::Ref& ref) -> std::unique_ptr<LiveLocationSharing> {
        // The scope's identity: a new one (sign-in, sign-out, another user or generation) opens a new
        // scope and so a new controller with an empty map.
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        // The guard is what isCurrent() asks later, so a controller left over from an earlier
        // session stops sending by itself.
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        const bool useApi = ref.watch(config::useApiServicesProvider);
        const std::shared_ptr<platform::AppLifecycle> lifecycle = ref.watch(platform::appLifecycleProvider);

        LiveLocationController::Dependencies d;
        // Without a session or the server API the controller is never current: every start fails
        // with "cancelled" and nothing is sent.
        if (useApi && guard.isCurrent()) d.api = ref.watch(auth::authApiClientProvider);
        d.userId = identity.userId;
        d.session = guard;
        d.location = platform::ChatLocationOperations::system();
        d.clock = ref.watch(platform::clockProvider);
        // Without a lifecycle service the app counts as being in the foreground for good, since no
        // change will ever be reported.
        d.lifecycle = lifecycle ? lifecycle->state() : platform::AppLifecycleState::resumed;
        auto controller = std::make_unique<LiveLocationController>(std::move(d));
        LiveLocationController* raw = controller.get();
        ref.onDispose([raw] { raw->dispose(); });
        if (lifecycle) {
            // Naming the controller as context ends the connection with it as well, so the raw
            // pointer is not used after its destruction.
            const QMetaObject::Connection following = QObject::connect(
                lifecycle.get(), &platform::AppLifecycle::stateChanged, raw,
                [raw](platform::AppLifecycleState next) { raw->lifecycle(next); });
            ref.onDispose([following] { QObject::disconnect(following); });
        }
        return controller;
    },
    // Kept for the whole session, watched or not: running shares must go on sending while no page
    // shows them.
    {.name = QStringLiteral("liveLocationController"), .scope = state::ScopeKind::Identity, .autoDispose = false}};

}  // namespace trivalo::conversations
