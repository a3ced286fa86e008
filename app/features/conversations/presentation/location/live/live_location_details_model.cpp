/*
 * Keeps the state of one live location's view: whether the share runs, its last position and a
 * request to stop it. `appear` starts the view and, after a frame, `resume` arms the expiry and,
 * where a position may be shown, reads at once and then polls. Reads and stops carry the
 * `_generation` they began with; hiding, going to the background, ending and restarting raise it,
 * so a late result fails `current` and is dropped. An ended share stays ended until `restart`.
 * Changes reach the views through `publish`, which also takes or returns the hold on the map
 * configuration.
 */
#include "features/conversations/presentation/location/live/live_location_details_model.h"

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "features/conversations/presentation/location/live/live_location_texts.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QUrl>

#include <exception>
#include <utility>

namespace trivalo::conversations {

namespace {

Q_LOGGING_CATEGORY(liveLocationLog, "trivalo.location.live")

namespace texts = live_location_texts;

// Gives UTC, or nothing for empty or unreadable text. Whether that is an error is the caller's
// choice: `applyAnswer` refuses the answer, the setters store no time.
std::optional<QDateTime> parseTime(const QString& iso) {
    if (iso.isEmpty()) return std::nullopt;
    const std::optional<formatting::Instant> instant = formatting::Instant::parseIso8601(iso);
    if (!instant) return std::nullopt;
    return instant->toDateTime().toUTC();
}

// Absent and invalid times both become the empty text, which `parseTime` reads back as no time.
QString isoOf(const std::optional<QDateTime>& at) {
    if (!at || !at->isValid()) return {};
    return formatting::Instant::fromDateTime(*at).toUtcIso8601();
}

[[noreturn]] void invalidAnswer() { throw formatting::FormatException(QStringLiteral("Invalid live location answer.")); }

// A member that is missing or not a text throws and so refuses the whole answer.
QString textAt(const network::Json& answer, const char* key) {
    const auto member = answer.find(key);
    if (member == answer.end() || !member->is_string()) invalidAnswer();
    return QString::fromStdString(member->get<std::string>());
}

// Unlike `textAt` it does not throw, so the caller can decide whether the number was needed.
std::optional<double> numberAt(const network::Json& answer, const char* key) {
    const auto member = answer.find(key);
    if (member == answer.end() || !member->is_number()) return std::nullopt;
    return member->get<double>();
}

// Goes along with the request as its decoder, so `applyAnswer` can look up members without testing
// the type first.
network::Json objectAnswer(const network::Json& data) {
    if (!data.is_object()) invalidAnswer();
    return data;
}

}  // namespace

LiveLocationDetailsModel::LiveLocationDetailsModel(QObject* parent) : QObject(parent) {
    _changes.start();
}

LiveLocationDetailsModel::~LiveLocationDetailsModel() {
    // Removal: nothing that still runs may change what is gone, and a question still open says no.
    _shown = false;
    ++_generation;
    _pollTimer.reset();
    _expiryTimer.reset();
    // The environment counts holds, so one not given back here would keep its subscription open
    // after the page is gone.
    if (_holdsConfig && _env) _env->releaseMapConfig();
    _holdsConfig = false;
    if (_stopAnswer) {
        // The member is cleared before the completion, so code that resumes at once finds no open
        // question. `self` in `runStop` may still be set at this point; the false answer is what
        // ends it.
        async::Completer<bool> answer = *_stopAnswer;
        _stopAnswer.reset();
        answer.complete(false);
    }
}

// ---- inputs ----------------------------------------------------------------------------------

void LiveLocationDetailsModel::setEnvironment(LiveLocationEnvironment* environment) {
    // A hold belongs to the environment it was taken from, so it is returned before `_env`
    // changes. The `publish` at the end takes one from the new environment if it is still wanted.
    if (_env == environment) return;
    if (_holdsConfig && _env) _env->releaseMapConfig();
    _holdsConfig = false;
    disconnect(_envConnection);
    _env = environment;
    if (_env) _envConnection = connect(_env, &LiveLocationEnvironment::changed, this, [this] { publish(); });
    publish();
}

void LiveLocationDetailsModel::setMessageId(const QString& id) {
    // The single-field setters go through `setMessage` with a full copy, so the equality test and
    // the restart rule live in one place.
    LiveLocationMessage next = _message;
    next.messageId = id;
    setMessage(next);
}

void LiveLocationDetailsModel::setConversationId(const QString& id) {
    LiveLocationMessage next = _message;
    next.conversationId = id;
    setMessage(next);
}

void LiveLocationDetailsModel::setSenderId(const QString& id) {
    LiveLocationMessage next = _message;
    next.senderId = id;
    setMessage(next);
}

QString LiveLocationDetailsModel::createdAt() const { return isoOf(_message.createdAt); }
void LiveLocationDetailsModel::setCreatedAt(const QString& iso) {
    LiveLocationMessage next = _message;
    next.createdAt = parseTime(iso).value_or(QDateTime());
    setMessage(next);
}

QString LiveLocationDetailsModel::expiresAt() const { return isoOf(_message.expiresAt); }
// Unreadable text becomes an invalid time, and a share without a valid expiry counts as ended.
void LiveLocationDetailsModel::setExpiresAt(const QString& iso) {
    LiveLocationMessage next = _message;
    next.expiresAt = parseTime(iso).value_or(QDateTime());
    setMessage(next);
}

QString LiveLocationDetailsModel::stoppedAt() const { return isoOf(_message.stoppedAt); }
// Empty or unreadable text clears the value, which reads as not stopped.
void LiveLocationDetailsModel::setStoppedAt(const QString& iso) {
    LiveLocationMessage next = _message;
    next.stoppedAt = parseTime(iso);
    setMessage(next);
}

// Only a created view restarts for another id; before `appear` there is nothing to start over.
// Other changes to the same message keep the position and the timers, unless they show that the
// share is over.
void LiveLocationDetailsModel::setMessage(const LiveLocationMessage& message) {
    if (message == _message) return;
    const bool another = _created && message.messageId != _message.messageId;
    _message = message;
    if (another) {
        restart();
        return;
    }
    // Passes the present settings as the former ones, so neither counts as switched.
    parametersChanged(_interactive, _retained);
}

// The view is keyed by its message: another message starts it afresh, as a new view would.
void LiveLocationDetailsModel::restart() {
    ++_generation;
    _pollTimer.reset();
    _expiryTimer.reset();
    // `appear` connects again; the old connection would otherwise stay beside the new one.
    disconnect(_lifecycleConnection);
    if (_holdsConfig && _env) _env->releaseMapConfig();
    _holdsConfig = false;
    if (_stopAnswer) {
        async::Completer<bool> answer = *_stopAnswer;
        _stopAnswer.reset();
        answer.complete(false);
    }
    // `appear` returns at once while `_created` is set, so it is cleared first. The interactive,
    // retained and inline settings do not belong to the message and stay.
    _created = false;
    _shown = false;
    _position.reset();
    _updatedAt.reset();
    _loading = false;
    _revealed = false;
    _stopping = false;
    _ended = false;
    _notice.reset();
    appear();
}

void LiveLocationDetailsModel::setInteractive(bool interactive) {
    if (interactive == _interactive) return;
    const bool was = _interactive;
    _interactive = interactive;
    parametersChanged(was, _retained);
}

void LiveLocationDetailsModel::setRetained(bool retained) {
    if (retained == _retained) return;
    const bool was = _retained;
    _retained = retained;
    parametersChanged(_interactive, was);
}

void LiveLocationDetailsModel::setInlineView(bool inlineView) {
    if (inlineView == _inline) return;
    _inline = inlineView;
    publish();
}

// Publishes nothing: the check is asked at each poll tick and is not shown.
void LiveLocationDetailsModel::setRouteCheck(std::function<bool()> routeIsCurrent) {
    _routeCheck = std::move(routeIsCurrent);
}

void LiveLocationDetailsModel::setTimeZone(const QTimeZone& zone) {
    _zone = zone;
    publish();
}

// Takes the values from before the change because the direction matters: turning retained on or
// interactive off hides the position, while the opposite switches start no read by themselves.
void LiveLocationDetailsModel::parametersChanged(bool wasInteractive, bool wasRetained) {
    if (!_created) {
        publish();
        return;
    }
    // The same three conditions as in `appear`: no share runs without a valid end time.
    const bool over = _message.stoppedAt || !_message.expiresAt.isValid() || _message.expiresAt <= now();
    if (over) {
        end();
    } else if ((_retained && !wasRetained) || (!_interactive && wasInteractive)) {
        // Selection mode or retained history: hidden again, nothing read until revealed anew.
        hide();
    }
    publish();
}

// Leaves the expiry timer running, so a hidden share still ends on time. `_loading` is cleared
// here because a read under way now fails `current` and returns before it would clear the flag.
void LiveLocationDetailsModel::hide() {
    ++_generation;
    _pollTimer.reset();
    _loading = false;
    _position.reset();
    _updatedAt.reset();
    _revealed = false;
}

// ---- what the views show ---------------------------------------------------------------------

QDateTime LiveLocationDetailsModel::now() const {
    // The clock that also drives the timers, so comparisons with the expiry and the expiry timer
    // agree.
    return _env ? _env->clock().now() : async::systemClock().now();
}

// Compares with the identity noted in `appear`. A view that started without a session therefore
// does not match after a sign-in either, until it is started again.
bool LiveLocationDetailsModel::sessionMatches() const {
    return _sessionAtStart && _env && _env->sessionIdentity() == _sessionAtStart;
}

// Gates what the user may do and see now, while `current` gates results that arrive later.
bool LiveLocationDetailsModel::active() const {
    return _created && sessionMatches() && _interactive && !_retained && !_ended;
}

// The generation alone is not enough: a session change does not raise it, so the identity is
// compared as well.
bool LiveLocationDetailsModel::current(std::uint64_t generation) const {
    return _shown && _foreground && generation == _generation && sessionMatches();
}

// A check that was set decides alone, as for a pushed page. Without one, an inline view asks about
// the chat's route and any other view counts as on top.
bool LiveLocationDetailsModel::routeOnTop() const {
    if (_routeCheck) return _routeCheck();
    return !_inline || !_env || _env->chatRouteIsCurrent();
}

// An empty user id counts as nobody, so it cannot match a message whose sender is empty.
bool LiveLocationDetailsModel::isSender() const {
    const std::optional<QString> user = _env ? _env->userId() : std::nullopt;
    return user && !user->isEmpty() && *user == _message.senderId;
}

QString LiveLocationDetailsModel::timeOfDay(const QDateTime& at) const {
    return at.toTimeZone(_zone).toString(QStringLiteral("HH:mm"));
}

QString LiveLocationDetailsModel::untilText() const {
    return localization::ptEn(QStringLiteral("Até "), QStringLiteral("Until ")) + timeOfDay(_expiry);
}

// Asks only under this model's own hold: a hold by another page on the same environment does not
// make the configuration visible here.
std::optional<ChatMapConfigState> LiveLocationDetailsModel::mapConfig() const {
    return _env && _holdsConfig ? _env->mapConfig() : std::nullopt;
}

QString LiveLocationDetailsModel::title() const { return tr(isSender() ? texts::myLocation : texts::location); }

// The first case that applies wins, so an ended share says so even when retained. After a failed
// read `_updatedAt` is empty and the end time shows again.
QString LiveLocationDetailsModel::subtitle() const {
    if (_ended) return tr(texts::sharingEnded);
    if (_retained) return tr(texts::signInToView);
    if (!_updatedAt) return untilText();
    return localization::ptEn(QStringLiteral("Atualizada às "), QStringLiteral("Updated at ")) + timeOfDay(*_updatedAt);
}

QString LiveLocationDetailsModel::status() const {
    // Whole minutes from the message to the end, half a minute or more counting as one more.
    const qint64 seconds = _message.createdAt.isValid() && _expiry.isValid() ? _message.createdAt.secsTo(_expiry) : 0;
    // 899 seconds give 14 + 1 = 15 minutes, 929 give 15 + 0 = 15, and 930 give 16, which has no
    // text of its own and falls through to the end time. An invalid start or end counts as 0
    // seconds and falls through too.
    const qint64 minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    if (minutes == 15) return tr(texts::fifteenMinutes);
    if (minutes == 60) return tr(texts::oneHour);
    if (minutes == 480) return tr(texts::eightHours);
    return untilText();
}

QString LiveLocationDetailsModel::openLabel() const { return QString::fromUtf8(texts::openLabel); }

// Empty as soon as `active` fails, for example on a session change, even though `_position` may
// still be set.
QString LiveLocationDetailsModel::pointContent() const {
    return active() && _position ? _position->content() : QString();
}

// The session is tested first, so a page whose session is gone says that and not that the share
// ended.
int LiveLocationDetailsModel::pageBody() const {
    if (!sessionMatches()) return SessionEnded;
    if (_ended) return ShareEnded;
    return Running;
}

QString LiveLocationDetailsModel::updatedLine() const {
    if (!_updatedAt) return {};
    const bool english = localization::UiLanguage::instance().english();
    return (english ? QStringLiteral("Updated at ") : QStringLiteral("Atualizada às ")) + timeOfDay(*_updatedAt) +
           (english ? QStringLiteral(" · Until ") : QStringLiteral(" · Até ")) + timeOfDay(_expiry);
}

// A configuration that is missing or not ready counts as not Google, so the notice shows then too.
bool LiveLocationDetailsModel::revealNoticeShown() const {
    if (!_position || _revealed) return false;
    const std::optional<ChatMapConfigState> config = mapConfig();
    return !(config && config->status == ChatMapConfigState::Status::ready && config->config.google);
}

QString LiveLocationDetailsModel::revealNotice() const { return tr(texts::mapNotice); }

bool LiveLocationDetailsModel::openInShown() const {
    const std::optional<ChatMapConfigState> config = mapConfig();
    return _position && config && config->status == ChatMapConfigState::Status::ready;
}

// Falls back to OpenStreetMap without a ready configuration; `openInShown` is false in that case.
QString LiveLocationDetailsModel::openInLabel() const {
    const std::optional<ChatMapConfigState> config = mapConfig();
    const bool google = config && config->status == ChatMapConfigState::Status::ready && config->config.google;
    return tr(google ? texts::openInGoogle : texts::openInOpenStreetMap);
}

bool LiveLocationDetailsModel::stopShown() const { return isSender(); }

QString LiveLocationDetailsModel::lastPositionHeading() const { return QString::fromUtf8(texts::lastPosition); }
QString LiveLocationDetailsModel::stopQuestion() const { return QString::fromUtf8(texts::stopQuestion); }
QString LiveLocationDetailsModel::stopExplanation() const { return QString::fromUtf8(texts::stopExplanation); }

// The hold is settled first, so the properties that depend on the configuration are published in
// their new state.
void LiveLocationDetailsModel::publish() {
    followConfig();
    _changes.publish();
}

// The page reads the map configuration while its session matches and the share runs.
void LiveLocationDetailsModel::followConfig() {
    const bool wanted = _env && _created && _shown && !_inline && !_ended && sessionMatches();
    if (wanted == _holdsConfig) return;
    // Set before the call: if the environment emits `changed` during it, the nested `publish`
    // finds the flag already right and does not hold or release twice.
    _holdsConfig = wanted;
    if (wanted) {
        _env->holdMapConfig();
    } else if (_env) {
        _env->releaseMapConfig();
    }
}

// ---- the life of the view ----------------------------------------------------------------------

void LiveLocationDetailsModel::appear() {
    // A second call has no effect; only `restart` clears `_created`.
    if (_created) return;
    _created = true;
    _shown = true;
    _sessionAtStart = _env ? _env->sessionIdentity() : std::nullopt;
    // A copy, because an answer from the server can move the end while the message keeps the time
    // it came with.
    _expiry = _message.expiresAt;
    _ended = _message.stoppedAt || !_expiry.isValid() || _expiry <= now();
    platform::AppLifecycle* lifecycle = _env ? _env->lifecycle() : nullptr;
    // Without a lifecycle the view counts as being in the foreground.
    _foreground = !lifecycle || lifecycle->state() == platform::AppLifecycleState::resumed;
    if (lifecycle) {
        _lifecycleConnection = connect(lifecycle, &platform::AppLifecycle::stateChanged, this,
                                       [this](platform::AppLifecycleState state) { lifecycleChanged(state); });
    }
    publish();
    async::scheduleFrameCallback(this, [this] { afterFirstFrame(); });
}

void LiveLocationDetailsModel::afterFirstFrame() {
    if (!_shown) return;
    // An inline view otherwise waits for `reveal`. A share that is already being stopped does not
    // reveal itself.
    if (_inline && !_retained && _interactive && !_ended && _env) {
        // The sender's own running share shows itself without a tap.
        if (LiveLocationSharing* sharing = _env->sharing()) {
            for (const LiveLocationShare& share : sharing->state()) {
                if (share.messageId == _message.messageId && !share.stopping) _revealed = true;
            }
        }
    }
    resume();
    publish();
}

// Reached after the first frame, from `reveal` and on the return to the foreground. The expiry is
// armed even for a view that reads nothing, so it still changes to ended on time.
void LiveLocationDetailsModel::resume() {
    if (!_foreground || _ended || !_env) return;
    armExpiry();
    // `armExpiry` ends the share at once if its time has passed, hence the second test.
    if (_ended) return;
    if (_retained || !_interactive || (_inline && !_revealed)) return;
    read();
    // The first tick comes one interval later, which is why `read` runs directly before. The
    // assignment replaces an earlier timer, so repeated calls do not leave several polls running.
    _pollTimer = _env->clock().createPeriodicTimer(pollInterval, [this] { tick(); });
}

// A covered view keeps its timer but skips the read, and reads again at the first tick after it is
// back on top.
void LiveLocationDetailsModel::tick() {
    if (_shown && !_ended && routeOnTop()) read();
}

// Runs again after each accepted position, as `_expiry` may have moved; the old timer goes first
// so that it cannot fire at the former end. An end 90 seconds away sets a timer of 90000 ms, while
// one that is past or invalid ends the share here.
void LiveLocationDetailsModel::armExpiry() {
    _expiryTimer.reset();
    const qint64 remaining = _expiry.isValid() ? now().msecsTo(_expiry) : 0;
    if (remaining > 0 && _env) {
        _expiryTimer = _env->clock().createTimer(std::chrono::milliseconds(remaining), [this] {
            end();
            publish();
        });
    } else {
        end();
    }
}

// Does nothing before `appear` or on a second call. The raised generation turns a read or stop
// under way into a late one. It does not publish: that is left to the code that led here.
void LiveLocationDetailsModel::end() {
    if (!_shown || _ended) return;
    ++_generation;
    _pollTimer.reset();
    _expiryTimer.reset();
    _ended = true;
    _position.reset();
    _updatedAt.reset();
    _loading = false;
    _notice.reset();
}

void LiveLocationDetailsModel::lifecycleChanged(platform::AppLifecycleState state) {
    // All states other than resumed count alike as background, so a move from one of them to
    // another returns at the next line.
    const bool resumed = state == platform::AppLifecycleState::resumed;
    if (resumed == _foreground) return;
    if (resumed) {
        _foreground = true;
        resume();
    } else {
        // The last position is not kept in the background; the expiry is checked on return.
        _foreground = false;
        ++_generation;
        _pollTimer.reset();
        _expiryTimer.reset();
        _position.reset();
        _updatedAt.reset();
        _loading = false;
    }
    publish();
}

// ---- the position read -----------------------------------------------------------------------

void LiveLocationDetailsModel::read() {
    // With the generation of this moment, `current` tests only that the view is shown, in the
    // foreground and in its session. A read under way blocks another, so the timer, `reveal` and
    // `refresh` may overlap.
    const std::uint64_t generation = _generation;
    if (_loading || _ended || !current(generation)) return;
    // An id that cannot name one resource (empty, a dot segment) is never asked for.
    if (!network::isPathSegmentId(_message.messageId)) return;
    // `_env` is set here: `current` passed, and `sessionMatches` requires it.
    std::shared_ptr<network::ApiClient> client = _env->apiClient();
    if (!client) return;
    _loading = true;
    publish();
    async::toFuture(runRead(Self(this), generation, std::move(client), _message.messageId))
        .then([] {}, [](std::exception_ptr) {});
}

// Static with a weak `self`, because the model can be destroyed during the wait; the other values
// are held by the coroutine itself. A failed request and a refused answer both end in
// `readFailed`.
QCoro::Task<void> LiveLocationDetailsModel::runRead(Self self, std::uint64_t generation,
                                                    std::shared_ptr<network::ApiClient> client, QString messageId) {
    std::optional<network::Json> answer;
    std::exception_ptr failure;
    try {
        network::IsCurrent isCurrent = [self, generation] { return self && self->current(generation); };
        const QString path = QStringLiteral("/api/v1/messages/") + network::pathSegment(messageId) +
                             QStringLiteral("/live-location");
        network::ApiReadOperation<network::Json> operation =
            client->getWithDrain(path, std::move(isCurrent), objectAnswer);
        const async::Future<network::ApiResponse<network::Json>> response = operation.response;
        const network::ApiResponse<network::Json> read = co_await response;
        answer = read.data;
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers a destroyed model as well as a view that has moved on: neither a position nor an
    // error is shown.
    if (!self || !self->current(generation)) co_return;
    if (answer) {
        try {
            self->applyAnswer(*answer);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) self->readFailed(failure);
    // `applyAnswer` and `readFailed` may have called `end`, which raises the generation and clears
    // `_loading` itself.
    if (self->current(generation)) self->_loading = false;
    self->publish();
}

void LiveLocationDetailsModel::applyAnswer(const network::Json& answer) {
    // The answer must name the message, conversation and sender this view shows; otherwise it is
    // refused like a malformed one.
    if (textAt(answer, "messageId") != _message.messageId || textAt(answer, "conversationId") != _message.conversationId ||
        textAt(answer, "senderId") != _message.senderId) {
        invalidAnswer();
    }
    const QString status = textAt(answer, "status");
    // Tested before the coordinates, so the answer for an ended share need not carry any.
    if (status == QStringLiteral("stopped") || status == QStringLiteral("expired")) {
        end();
        return;
    }
    const std::optional<double> latitude = numberAt(answer, "latitude");
    const std::optional<double> longitude = numberAt(answer, "longitude");
    if (status != QStringLiteral("active") || !latitude || !longitude) invalidAnswer();
    const std::optional<ChatMapPoint> point = ChatMapPoint::fromCoordinates(latitude, longitude);
    const std::optional<QDateTime> updatedAt = parseTime(textAt(answer, "updatedAt"));
    const std::optional<QDateTime> expiresAt = parseTime(textAt(answer, "expiresAt"));
    // Nothing is stored until every part has been read, so a refused answer cannot leave a new
    // position with an old time.
    if (!point || !updatedAt || !expiresAt) invalidAnswer();
    // An answer marked active whose end is already past by the local clock counts as ended.
    if (*expiresAt <= now()) {
        end();
        return;
    }
    // The server may have moved the end either way; the local end follows it.
    _position = point;
    _updatedAt = updatedAt;
    _expiry = *expiresAt;
    _notice.reset();
    armExpiry();
}

// Sorts failures in two: 403, 404 and 410 end the share. Any other failure, including one without
// a status code, clears the position and shows a notice while the poll goes on; the next accepted
// answer removes the notice.
void LiveLocationDetailsModel::readFailed(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const network::ApiException& failure) {
        const std::optional<int> code = failure.statusCode();
        if (code && (*code == 403 || *code == 404 || *code == 410)) {
            end();
            return;
        }
        qCDebug(liveLocationLog) << "position read failed:" << failure.what();
    } catch (const std::exception& failure) {
        qCDebug(liveLocationLog) << "position answer refused:" << failure.what();
    } catch (...) {
    }
    _position.reset();
    _updatedAt.reset();
    _notice = tr(texts::readFailed);
}

// ---- actions -----------------------------------------------------------------------------------

void LiveLocationDetailsModel::reveal() {
    // `resume` reads at once and starts the poll that an inline view has been waiting for.
    if (!active()) return;
    _revealed = true;
    resume();
    publish();
}

void LiveLocationDetailsModel::open() {
    if (!active() || !_env) return;
    _env->openPage(_message);
}

void LiveLocationDetailsModel::revealMap() {
    // Starts no read, unlike `reveal`: it only lifts the notice over a position already there.
    if (_revealed) return;
    _revealed = true;
    publish();
}

// Under the same conditions as a timed read; the poll timer keeps its rhythm.
void LiveLocationDetailsModel::refresh() { read(); }

void LiveLocationDetailsModel::openInMaps() {
    const std::optional<ChatMapConfigState> config = mapConfig();
    if (!_position || !config || config->status != ChatMapConfigState::Status::ready || !_env) return;
    // A false result and an exception both count as not opened and lead to the same notice.
    bool opened = false;
    try {
        opened = _env->openUrl(QUrl(_position->mapUrl(config->config.google)));
    } catch (const std::exception& error) {
        qCDebug(liveLocationLog) << "the outside map did not open:" << error.what();
    }
    if (!opened && _shown) {
        _notice = tr(texts::openFailed);
        publish();
    }
}

void LiveLocationDetailsModel::stop() {
    // One stop at a time: an open question, a stop under way or an ended share blocks another. The
    // coroutine runs up to its first wait before this method returns, so `_stopAnswer` is already
    // set for the next call.
    if (!isSender() || _stopping || _stopAnswer || _ended) return;
    async::toFuture(runStop(Self(this), _generation)).then([] {}, [](std::exception_ptr) {});
}

void LiveLocationDetailsModel::answerStop(bool stop) {
    if (!_stopAnswer) return;
    // Copied and cleared before the completion, so the resumed coroutine finds the question closed
    // and a second answer finds none.
    async::Completer<bool> answer = *_stopAnswer;
    _stopAnswer.reset();
    publish();
    answer.complete(stop);
}

QCoro::Task<void> LiveLocationDetailsModel::runStop(Self self, std::uint64_t generation) {
    self->_stopAnswer.emplace();
    const async::Future<bool> asked = self->_stopAnswer->future();
    self->publish();
    const bool yes = co_await asked;
    // The generation dates from before the question: a yes given after the share ended or the view
    // went to the background is ignored.
    if (!self || !yes || !self->current(generation) || self->_ended) co_return;
    // Held weakly, as the session and its sender can go away during the wait.
    QPointer<LiveLocationSharing> sharing = self->_env ? self->_env->sharing() : nullptr;
    self->_stopping = true;
    self->publish();
    bool stopped = false;
    try {
        // With no sender the stop takes the same path as a failed one and shows the notice.
        if (!sharing) throw Exception(QStringLiteral("No live sender."));
        QCoro::Task<void> ending = sharing->stopMessage(self->_message.messageId);
        co_await std::move(ending);
        stopped = true;
    } catch (const std::exception& error) {
        qCDebug(liveLocationLog) << "stop not confirmed:" << error.what();
    } catch (...) {
    }
    if (!self) co_return;
    // A view that moved on meanwhile gets neither the end nor the notice.
    if (self->current(generation)) {
        if (stopped) {
            self->end();
        } else {
            self->_notice = tr(texts::stopFailed);
        }
    }
    // Outside the generation test: going to the background during the stop raises the number, and
    // a flag left set would block every later stop of this view.
    if (self->_shown) self->_stopping = false;
    self->publish();
}

}  // namespace trivalo::conversations
