/*
 * Keeps the shown presence of a watched set of users in step with the server. The set comes in
 * through PresenceObservation; users to ask about collect in _pending, go out one request at a
 * time through schedule and drive, and are settled by snapshot and finish. Pushes enter through
 * handleEvent and are checked against _accepted by epoch and revision; in doubt a user is shown as
 * unknown and asked about again. A token per user voids answers to outdated requests, and
 * emitIfChanged publishes the view when it differs from the last one. Requests go out only between
 * authenticated and disconnected.
 */
#include "features/conversations/data/presence_reconciler.h"

#include "core/async/scheduler.h"

#include <QRegularExpression>

#include <algorithm>

namespace trivalo::conversations {

using formatting::Json;

// --- PresenceObservation -----------------------------------------------------------------------

bool PresenceObservation::isCurrent() const {
    // The newest observation alone matches: observe and reset both raise the generation, which
    // cuts off earlier ones.
    return _owner && _owner->_observationGeneration == _generation;
}

void PresenceObservation::update(const QStringList& userIds) {
    if (!*_active || !isCurrent()) return;
    _owner->replaceIntent(userIds);
}

void PresenceObservation::cancel() {
    if (!*_active) return;
    *_active = false;
    // A stale observation must not empty the set that its successor now watches.
    if (isCurrent()) _owner->replaceIntent({});
}

bool PresenceObservation::isActive() const {
    return *_active && isCurrent();
}

// --- helpers -------------------------------------------------------------------------------------

namespace {

// Epoch and revision are needed to order states, and acceptAnswer and update read the revision
// without testing it again. A timestamp that is not in UTC is refused.
bool isUsable(const RemotePresence& presence) {
    return presence.status != RemotePresenceStatus::unknown && presence.epoch && presence.revision
        && presence.timestamp && presence.timestamp->isUtc();
}

bool hasInteger(const Json& json, const char* key, std::int64_t expected) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer()) return false;
    // The cast relies on expected not being negative; the callers pass 2.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
    return found->get<std::int64_t>() == expected;
}

bool hasTrue(const Json& json, const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

void PresenceReconciler::OrderedIds::add(const QString& id) {
    if (_members.contains(id)) return;
    _members.insert(id);
    _order.append(id);
}

void PresenceReconciler::OrderedIds::remove(const QString& id) {
    if (_members.remove(id)) _order.removeOne(id);
}

void PresenceReconciler::OrderedIds::clear() {
    _order.clear();
    _members.clear();
}

// --- PresenceReconciler --------------------------------------------------------------------------

PresenceReconciler::PresenceReconciler(async::Clock& clock, Send send, Publish publish, QObject* parent)
    : QObject(parent), _clock(clock), _send(std::move(send)), _publish(std::move(publish)) {}

PresenceReconciler::~PresenceReconciler() = default;

// The earlier observation loses its hold at once, yet the watched set stays until the new one
// updates it.
PresenceObservation PresenceReconciler::observe() {
    return PresenceObservation(this, ++_observationGeneration);
}

QList<RemotePresence> PresenceReconciler::view() const {
    QList<RemotePresence> presences;
    presences.reserve(_visibleOrder.size());
    for (const QString& userId : _visibleOrder) presences.append(_visible.value(userId));
    return presences;
}

void PresenceReconciler::setVisible(const QString& userId, RemotePresence presence) {
    // An update keeps the user's place in the view; a new user goes to the end.
    if (!_visible.contains(userId)) _visibleOrder.append(userId);
    _visible.insert(userId, std::move(presence));
}

void PresenceReconciler::invalidate(const QString& userId) {
    // The new token voids the answer of a request already sent for this user, since finish
    // compares tokens. The accepted state stays, so later revisions can still be ordered against
    // it.
    _requestTokens.insert(userId, ++_tokenCounter);
    setVisible(userId, RemotePresence::unknown(userId));
}

// A retired epoch is one that an accepted answer replaced; late news from it must not bring the
// old state back.
bool PresenceReconciler::isRetired(const QString& userId, const std::optional<QString>& epoch) const {
    return epoch && _retiredEpochs.value(userId).contains(*epoch);
}

void PresenceReconciler::replaceIntent(const QStringList& userIds) {
    if (_disposed) return;
    // \z matches only at the very end, whereas $ would also let a trailing line break through.
    static const QRegularExpression idPattern(QStringLiteral("^[0-9a-fA-F]{24}\\z"));
    OrderedIds next;
    for (const QString& id : userIds) {
        // Spellings of an id that differ only in case become one user; ids that do not fit the
        // pattern are left out without an error.
        if (idPattern.match(id).hasMatch()) next.add(id.toLower());
    }
    const QSet<QString> nextSet(next.items().begin(), next.items().end());
    const QSet<QString> currentSet(_intent.items().begin(), _intent.items().end());
    // Compared as sets, so a mere change of order asks nothing and keeps the old order.
    if (nextSet == currentSet) return;

    const QStringList previous = _intent.items();
    _intent = next;
    for (const QString& userId : previous) {
        if (nextSet.contains(userId)) continue;
        // The hidden mark and privacy revision stay: a block outlives the list that showed the user.
        _accepted.remove(userId);
        _buffered.remove(userId);
        if (_visible.remove(userId)) _visibleOrder.removeOne(userId);
        _requestTokens.remove(userId);
        _settled.remove(userId);
        _retiredEpochs.remove(userId);
        _failures.remove(userId);
        _pending.remove(userId);
        _retrySet.remove(userId);
    }
    for (const QString& userId : next.items()) {
        // Users who stay keep their state and token, so a request under way still counts for them;
        // only the new ones start as unknown.
        if (currentSet.contains(userId)) continue;
        invalidate(userId);
        _pending.add(userId);
    }
    emitIfChanged();
    maintainPeriodic();
    schedule();
}

void PresenceReconciler::schedule() {
    // finish calls this again, so users who became pending during a request get their turn after
    // it.
    if (_driveScheduled || _disposed || !_authenticated || _inFlight || _pending.isEmpty()) return;
    // Planned for the next microtask, so that many changes in one task make one batch.
    _driveScheduled = true;
    async::scheduleMicrotask(this, [this] {
        _driveScheduled = false;
        drive();
    });
}

void PresenceReconciler::drive() {
    if (_disposed || !_authenticated || _inFlight) return;
    Request request;
    const QStringList pending = _pending.items();
    for (const QString& userId : pending) {
        // Users beyond the limit stay in _pending for the next batch.
        if (request.users.size() >= batchLimit) break;
        _pending.remove(userId);
        if (!_intent.contains(userId)) continue;
        request.users.append(userId);
        request.tokens.insert(userId, _requestTokens.value(userId));
        const auto accepted = _accepted.find(userId);
        // What was accepted at the time of asking lets acceptAnswer tell a server that went
        // backwards from an answer overtaken by a push.
        request.baseline.insert(userId, accepted == _accepted.end() ? std::nullopt
                                                                     : std::optional<RemotePresence>(*accepted));
    }
    if (request.users.isEmpty()) return;
    request.id = QStringLiteral("presence-%1").arg(++_requestCounter);
    const QString requestId = request.id;

    Json userIds = Json::array();
    for (const QString& userId : request.users) userIds.push_back(userId.toStdString());
    Json payload = Json::object();
    payload["userIds"] = std::move(userIds);
    payload["requestId"] = requestId.toStdString();

    // In place before the send, so that an answer given within the call is matched and an
    // exception can end the request.
    _inFlight = std::move(request);
    _requestTimer = _clock.createTimer(answerLimit, [this, requestId] { finish(requestId, {}); });
    // The answer may come after the reconciler is gone.
    const QPointer<PresenceReconciler> self(this);
    try {
        _send(payload, [self, requestId](std::optional<Json> answer) {
            // A missing answer is not yet a failure: the request goes on until its own timer ends
            // it, and a snapshot event may still answer it.
            if (!self || !answer || !self->isInFlight(requestId)) return;
            self->snapshot(*answer);
        });
    } catch (...) {
        finish(requestId, {});
    }
}

// Reached from the acknowledgement and from the snapshot event. The first match ends the request,
// so a second copy finds no request with its id.
void PresenceReconciler::snapshot(const Json& payload) {
    if (!_authenticated || _disposed || !_inFlight) return;
    if (!payload.is_object()) return;
    const auto requestId = payload.find("requestId");
    if (requestId == payload.end() || !requestId->is_string()
        || formatting::toQString(*requestId) != _inFlight->id || !hasInteger(payload, "protocolVersion", 2)) {
        return;  // the request ends by its timer
    }
    QHash<QString, RemotePresence> answers;
    const auto presences = payload.find("presences");
    // A reply that names this request but is not ok, lacks the list or is too long still ends it
    // now, with no answers, and so counts as a failure.
    if (hasTrue(payload, "ok") && presences != payload.end() && presences->is_array()
        && presences->size() <= static_cast<std::size_t>(batchLimit)) {
        bool repeated = false;
        for (const Json& entry : *presences) {
            if (!entry.is_object()) continue;
            const std::optional<RemotePresence> presence = RemotePresence::tryParse(entry);
            if (!presence || !_inFlight->tokens.contains(presence->userId)) continue;
            if (answers.contains(presence->userId)) repeated = true;
            answers.insert(presence->userId, *presence);
        }
        // An answer that names a user twice cannot be trusted for anybody in it.
        if (repeated) answers.clear();
    }
    finish(_inFlight->id, answers);
}

void PresenceReconciler::finish(const QString& requestId, const QHash<QString, RemotePresence>& answers) {
    if (!isInFlight(requestId)) return;
    _requestTimer.reset();
    const Request request = std::move(*_inFlight);
    // Cleared before schedule is called below, which would otherwise refuse to start the next
    // batch.
    _inFlight.reset();
    for (const QString& userId : request.users) {
        // A request sent with token 7 says nothing about a user whose token is now 9; that is
        // neither an answer nor a failure.
        if (!_intent.contains(userId) || _requestTokens.value(userId) != request.tokens.value(userId)) continue;
        const auto answered = answers.find(userId);
        if (answered != answers.end() && isUsable(*answered)
            && acceptAnswer(userId, *answered, request.baseline.value(userId))) {
            _failures.remove(userId);
            _retrySet.remove(userId);
            continue;
        }
        setVisible(userId, RemotePresence::unknown(userId));
        _settled.remove(userId);
        const int failures = _failures.value(userId) + 1;
        _failures.insert(userId, failures);
        // Past maxRetries the user stays unknown and waits for the periodic round or another
        // trigger.
        if (failures <= maxRetries) _retrySet.add(userId);
    }
    emitIfChanged();
    schedule();
    scheduleRetry();
}

// Merges an answer with what pushes brought meanwhile. False makes finish treat the user as
// unanswered; true leaves the user accepted, shown and settled.
bool PresenceReconciler::acceptAnswer(const QString& userId, const RemotePresence& answered,
                                      const std::optional<RemotePresence>& baseline) {
    if (isRetired(userId, answered.epoch)) return false;
    const auto current = _accepted.find(userId);
    RemotePresence chosen = answered;
    if (current == _accepted.end() || current->epoch != answered.epoch) {
        if (current != _accepted.end() && current->epoch) _retiredEpochs[userId].insert(*current->epoch);
    } else if (*answered.revision < *current->revision) {
        // An older answer is a failure only when nothing newer arrived since it was asked for:
        // then the server itself went backwards.
        const bool nothingNewer = baseline && baseline->epoch == current->epoch
            && !(*current->revision > *baseline->revision);
        // With 7 accepted when asked and still 7 now, an answer of 6 is refused. With 5 when asked
        // and 7 pushed since, 6 is merely late and 7 is kept.
        if (nothingNewer) return false;
        chosen = *current;
    } else if (*answered.revision == *current->revision && !answered.sameState(*current)) {
        // Two different states under one revision cannot be ordered, so neither is taken as right.
        return false;
    }
    const auto buffered = _buffered.find(userId);
    if (buffered != _buffered.end()) {
        const RemotePresence pushed = *buffered;
        _buffered.erase(buffered);
        // A push held back for this epoch wins when newer: an answer of revision 3 and a buffered
        // 4 show 4. The buffer is emptied either way.
        if (pushed.epoch == chosen.epoch && *pushed.revision > *chosen.revision) chosen = pushed;
    }
    _accepted.insert(userId, chosen);
    setVisible(userId, chosen);
    _settled.insert(userId);
    _hidden.remove(userId);
    return true;
}

void PresenceReconciler::scheduleRetry() {
    // A running timer is kept, so users who fail later join its wait.
    if (!_authenticated || _disposed || _retrySet.isEmpty() || _retryTimer) return;
    int highest = 1;
    for (const QString& userId : _retrySet.items()) highest = std::max(highest, _failures.value(userId, 1));
    // The user with the most failures sets the wait for all: 500, 1000, 2000 and 4000 ms for
    // counts of one to four, and 5000 above that.
    const std::int64_t delay = std::clamp<std::int64_t>(500LL << std::min(highest - 1, 10), 500, 5000);
    _retryTimer = _clock.createTimer(std::chrono::milliseconds(delay), [this] {
        const QStringList waiting = _retrySet.items();
        _retrySet.clear();
        for (const QString& userId : waiting) {
            if (_intent.contains(userId)) _pending.add(userId);
        }
        _retryTimer.reset();
        schedule();
    });
}

// With invalidateUsers, each watched user shows as unknown until news arrives, and a request under
// way no longer counts; without it, the shown states stay while they are checked. Failure counts
// start afresh either way.
void PresenceReconciler::reconcile(bool invalidateUsers) {
    if (_disposed) return;
    for (const QString& userId : _intent.items()) {
        if (invalidateUsers) invalidate(userId);
        _pending.add(userId);
        _failures.remove(userId);
    }
    _retrySet.clear();
    _retryTimer.reset();
    emitIfChanged();
    schedule();
}

void PresenceReconciler::maintainPeriodic() {
    if (_authenticated && !_disposed && !_intent.isEmpty()) {
        // A running timer is left as it is, so changes of the watched set do not put off the next
        // round.
        if (!_periodicTimer) {
            _periodicTimer = _clock.createPeriodicTimer(maintenancePeriod, [this] { reconcile(false); });
        }
    } else {
        _periodicTimer.reset();
    }
}

void PresenceReconciler::update(const Json& payload) {
    if (!_authenticated || _disposed || !payload.is_object()) return;
    const auto userIdField = payload.find("userId");
    if (userIdField == payload.end() || !userIdField->is_string()) return;
    const QString userId = formatting::toQString(*userIdField);
    if (!_intent.contains(userId)) return;

    const std::optional<RemotePresence> pushed = RemotePresence::tryParse(payload);
    // A push that cannot be ordered puts the known state in doubt, so it is asked for again.
    if (!pushed || !isUsable(*pushed)) {
        uncertain(userId);
        return;
    }
    // Pushes for a hidden user are ignored until privacyChanged or an accepted answer lifts the
    // mark.
    if (isRetired(userId, pushed->epoch) || _hidden.contains(userId)) return;

    const auto current = _accepted.find(userId);
    if (current == _accepted.end() || current->epoch != pushed->epoch) {
        // An epoch no answer has confirmed: keep the push until one does, and ask.
        const auto buffered = _buffered.find(userId);
        const bool hadSameEpoch = buffered != _buffered.end() && buffered->epoch == pushed->epoch;
        // With revision 4 held back, a push of 3 or 4 adds nothing, while 5 replaces it.
        if (hadSameEpoch && !(*buffered->revision < *pushed->revision)) return;
        _buffered.insert(userId, *pushed);
        // Only the first push of an epoch voids a request under way, whose answer may predate it.
        // Doing so at each push could void one answer after another.
        if (!hadSameEpoch) invalidate(userId);
        uncertain(userId);
        return;
    }
    if (*pushed->revision < *current->revision) return;
    const bool newer = *pushed->revision > *current->revision;
    if (newer || pushed->sameState(*current)) {
        if (newer) _accepted.insert(userId, *pushed);
        // Remembered above but not shown yet: the user first needs an accepted answer.
        if (!_settled.contains(userId)) return;
        // After reconcile(true) a settled user shows as unknown. A repeat of the known revision
        // must not lift that, but a newer one may.
        if (!newer && _visible.value(userId).status == RemotePresenceStatus::unknown) return;
        setVisible(userId, *pushed);
        emitIfChanged();
        return;
    }
    uncertain(userId);
}

// Shows the user as unknown and sees to it that a question is waiting or under way. Invalidating
// only on the change to unknown keeps the token of a request sent since, which then covers further
// doubts.
void PresenceReconciler::uncertain(const QString& userId) {
    const auto visible = _visible.find(userId);
    if (visible == _visible.end() || visible->status != RemotePresenceStatus::unknown) invalidate(userId);
    setVisible(userId, RemotePresence::unknown(userId));
    _settled.remove(userId);
    const bool covered = _inFlight && _inFlight->tokens.contains(userId)
        && _inFlight->tokens.value(userId) == _requestTokens.value(userId);
    // A user in the retry set waits for that timer, so a run of unusable pushes does not cut the
    // delay short.
    if (!covered && !_pending.contains(userId) && !_retrySet.contains(userId)) {
        _pending.add(userId);
        emitIfChanged();
        schedule();
    } else {
        emitIfChanged();
    }
}

void PresenceReconciler::privacyChanged(const QString& userId, std::int64_t revision, bool available) {
    if (_disposed) return;
    // The default of -1 lets revision 0 through as the first; a repeated or older revision changes
    // nothing.
    if (revision <= _privacyRevisions.value(userId, -1)) return;
    _privacyRevisions.insert(userId, revision);
    if (available) {
        _hidden.remove(userId);
    } else {
        _hidden.insert(userId);
    }
    _accepted.remove(userId);
    _buffered.remove(userId);
    _settled.remove(userId);
    // The mark and the revision are recorded for unwatched users too, and apply if they are
    // watched later.
    if (!_intent.contains(userId)) return;
    invalidate(userId);
    _pending.add(userId);
    _failures.remove(userId);
    emitIfChanged();
    schedule();
}

void PresenceReconciler::ready(const Json& payload) {
    if (!_authenticated || _disposed || _serverReady) return;
    if (!payload.is_object() || !hasInteger(payload, "protocolVersion", 2) || !hasTrue(payload, "handlerReady")) return;
    // Later ready events of this connection are ignored from here on, even when a request under
    // way ends this one early.
    _serverReady = true;
    if (_inFlight) return;
    for (const QString& userId : _intent.items()) {
        if (_visible.value(userId).status != RemotePresenceStatus::unknown) continue;
        _pending.add(userId);
        _failures.remove(userId);
    }
    for (const QString& userId : _retrySet.items()) _pending.add(userId);
    _retrySet.clear();
    _retryTimer.reset();
    schedule();
}

void PresenceReconciler::authenticated() {
    // A repeat while connected asks nothing; disconnected or reset must come first for a new
    // round.
    if (_disposed || _authenticated) return;
    _authenticated = true;
    _serverReady = false;
    reconcile(true);
    maintainPeriodic();
}

void PresenceReconciler::disconnected() {
    if (_disposed) return;
    _authenticated = false;
    _serverReady = false;
    _requestTimer.reset();
    _retryTimer.reset();
    _periodicTimer.reset();
    // A late answer then finds no request. The watched set, accepted states and retired epochs
    // stay, so the next connection can still order what it receives.
    _inFlight.reset();
    _pending.clear();
    _retrySet.clear();
    _settled.clear();
    _buffered.clear();
    for (const QString& userId : _intent.items()) invalidate(userId);
    emitIfChanged();
}

void PresenceReconciler::reset() {
    if (_disposed) return;
    // Cuts off the observations handed out so far, whose calls then leave the watched set alone.
    ++_observationGeneration;
    disconnected();
    _intent.clear();
    _accepted.clear();
    _visible.clear();
    _visibleOrder.clear();
    _requestTokens.clear();
    _retiredEpochs.clear();
    _failures.clear();
    _hidden.clear();
    _privacyRevisions.clear();
    emitIfChanged();
}

void PresenceReconciler::dispose() {
    if (_disposed) return;
    // Runs before the flag is set, because reset and its final publication do nothing afterwards.
    reset();
    _disposed = true;
}

void PresenceReconciler::handleEvent(const QString& event, const Json& payload) {
    try {
        if (event == u"presence:snapshot") {
            snapshot(payload);
        } else if (event == u"presence:update") {
            update(payload);
        } else if (event == u"presence:ready") {
            ready(payload);
        } else if (event == u"presence:privacy-changed") {
            // The payload is not read: all watched users are asked about again.
            reconcile(true);
        }
    } catch (...) {
        // A malformed push never reaches the socket's loop.
    }
}

void PresenceReconciler::emitIfChanged() {
    if (_disposed) return;
    bool same = _visible.size() == _lastView.size();
    // Equal sizes do not suffice, as one user may have replaced another; the lookup catches that.
    // Order is not compared.
    for (auto it = _visible.cbegin(); same && it != _visible.cend(); ++it) {
        const auto last = _lastView.find(it.key());
        same = last != _lastView.end() && it->sameState(*last);
    }
    if (same) return;
    // Stored before publishing, so a callback that leads back here compares with the view it was
    // just given.
    _lastView = _visible;
    if (_publish) _publish(PresenceSnapshot{view()});
}

}  // namespace trivalo::conversations
