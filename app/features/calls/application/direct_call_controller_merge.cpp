/*
 * Folds call records and media states from realtime events and media reads into the one published
 * picture of the call. Call events pass through handleCallEvent, which sorts out calls living on
 * another device before merge compares revisions; media payloads end in mergeMedia, which takes
 * them for the held call alone. A newly applied call record or device claim raises authorityEpoch,
 * and the asynchronous media reads compare that counter with the value they started from, so an
 * answer requested under an older picture is dropped. subscribeOnce wires the streams to these
 * handlers through weak references.
 */
#include "features/calls/application/direct_call_controller_private.h"

#include <utility>

namespace trivalo::calls {

namespace {

const QString kConflictingRevision = QStringLiteral("Conflicting call revision.");

// The status is left out, so runPeerBootstrap tests it separately. The revision counts: a session
// bound at revision 4 stops matching once revision 5 is merged.
bool sameIdentity(const DirectCallSession& a, const DirectCallSession& b) {
    return a.callId == b.callId && a.revision == b.revision && a.kind == b.kind && a.callerUserId == b.callerUserId &&
           a.calleeUserId == b.calleeUserId;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------------

CallMergeResult DirectCallController::Private::merge(const DirectCallSession& record) {
    const auto& call = published.call;
    // While one call is held, a record of another cannot replace it; the held call has to be
    // cleared first.
    if ((call && call->callId != record.callId) || ignoredCallIds.contains(record.callId)) {
        return CallMergeResult::ignored;
    }

    CallMergeResult result = CallMergeResult::applied;
    // Take a call that ended at revision 7: records at 6 or 8 and an identical 7 are ignored. A
    // different record at 7 can count as a conflict, provided no operation or start is pending.
    if (const auto terminal = terminalCalls.constFind(record.callId); terminal != terminalCalls.constEnd()) {
        // A call that ended here is never revived, and its end is not applied twice.
        if (terminal->revision != record.revision || *terminal == record || operationFlight || startIntent) {
            return CallMergeResult::ignored;
        }
        if (published.lastTerminalCall && published.lastTerminalCall->callId != record.callId) {
            return CallMergeResult::ignored;
        }
        result = CallMergeResult::conflict;
    } else if (call && record.revision < call->revision) {
        return CallMergeResult::ignored;
    } else if (call && record.revision == call->revision) {
        // A repeat of the held record reports applied but publishes nothing and leaves the epoch
        // alone, so a running media read stays valid.
        if (*call == record) {
            return CallMergeResult::applied;
        }
        result = CallMergeResult::conflict;
    }

    // Neither version wins: the held record stays, the epoch does not move and just the error is
    // published.
    if (result == CallMergeResult::conflict) {
        DirectCallState::Changes changes;
        changes.error = DirectCallException(DirectCallErrorKind::invalidResponse, kConflictingRevision);
        publish(changes);
        return result;
    }

    hasAuthoritativeRead = true;
    if (!record.isTerminal()) {
        // A media read already running finds its epoch outdated after this, discards its answer
        // and reads again.
        ++authorityEpoch;
        DirectCallState::Changes changes;
        if (!call) {
            mediaAnomalyPending = false;
            changes.clearMedia = true;
        }
        changes.call = record;
        changes.clearError = true;
        publish(changes);
        // Has to follow the publish, because reconcileMedia returns at once when no call is held.
        // If a read is already running, this joins it and relies on its repeat.
        quiet(reconcileMedia());
        return CallMergeResult::applied;
    }

    if (deviceOwnedCallId == record.callId) {
        deviceOwnedCallId.reset();
    }
    if (otherDeviceClaim && otherDeviceClaim->callId == record.callId) {
        otherDeviceClaim.reset();
    }
    retireRecovery();
    ++authorityEpoch;
    retiredCallId = record.callId;
    // Stored before the publish below, so a later record of this call meets the terminal branch
    // above. A call that was never held here can also pass this way and still becomes
    // lastTerminalCall.
    terminalCalls.insert(record.callId, record);
    releaseSlotQuietly();
    setStartIntent(std::nullopt);
    mediaAnomalyPending = false;
    DirectCallState::Changes changes;
    changes.clearCall = true;
    changes.clearMedia = true;
    changes.clearOperation = true;
    changes.clearError = true;
    changes.lastTerminalCall = record;
    publish(changes);
    return CallMergeResult::applied;
}

void DirectCallController::Private::handleCallEvent(const Json& payload) {
    if (disposed) {
        return;
    }
    // Compared again after the merge, to tell whether this event moved the picture while the same
    // recovery request stayed in place.
    const std::shared_ptr<RecoveryRequest> requestBefore = recoveryRequest;
    const std::int64_t authorityBefore = authorityEpoch;

    std::optional<DirectCallSession> parsed;
    try {
        parsed = DirectCallEvent::fromJson(payload, deps.currentUserId).call;
    } catch (const DirectCallFormatException& error) {
        dropWaitingDiscoveryRetry();
        DirectCallState::Changes changes;
        changes.error = DirectCallException(DirectCallErrorKind::invalidResponse, error.message());
        publish(changes);
        return;
    }
    const DirectCallSession& call = *parsed;
    const QString& me = deps.currentUserId;

    // Live device-scoped calls that this device does not own are examined here. A terminal record
    // skips the branch and goes to merge, so an end is recorded even for a call claimed by another
    // device.
    if (call.deviceScoped && !call.isTerminal() && !ignoredCallIds.contains(call.callId) &&
        !terminalCalls.contains(call.callId) && deviceOwnedCallId != call.callId) {
        // With a claim at revision 5, an event at 4 is dropped even if it says this user can
        // accept; 5 and above go on.
        if (otherDeviceClaim && otherDeviceClaim->callId == call.callId && otherDeviceClaim->revision > call.revision) {
            return;
        }
        if (!call.canAccept(me)) {
            // The call lives on another device of this user.
            const auto& held = published.call;
            if (held && held->callId != call.callId) {
                return;
            }
            // For a claim at revision 5, an event at 6 moves the claim forward and starts a
            // recovery. Another event at 5 is dropped while a recovery request exists and
            // otherwise starts one.
            if (otherDeviceClaim && otherDeviceClaim->callId == call.callId) {
                if (call.revision > otherDeviceClaim->revision) {
                    otherDeviceClaim->revision = call.revision;
                    ++authorityEpoch;
                } else if (recoveryRequest) {
                    return;
                }
            } else {
                otherDeviceClaim = DeviceClaim{call.callId, call.revision};
                ++authorityEpoch;
            }
            // In other cases, such as an operation in flight, the held call stays published and is
            // left to the recovery started below.
            if (held && held->callId == call.callId && held->status == DirectCallStatus::ringing &&
                call.status == DirectCallStatus::accepted && !operationFlight) {
                // Answered elsewhere: it simply leaves this device, without an error.
                DirectCallState::Changes changes;
                changes.clearCall = true;
                changes.clearMedia = true;
                changes.clearError = true;
                publish(changes);
            }
            quiet(recover(DirectCallRecoveryTrigger::deviceOwnership));
            return;
        }
    }

    merge(call);
    // An event that changed the picture replaces the waiting discovery retry, so its request is
    // retired. An ignored event leaves the epoch unchanged and the retry in place.
    if (requestBefore && authorityEpoch != authorityBefore && recoveryRequest == requestBefore &&
        requestBefore->scope == CallRecoveryScope::discovery && requestBefore->idleRetryPending) {
        retireRecovery();
    }
}

// ---- Media -----------------------------------------------------------------------------------------

DirectCallMediaMergeKind DirectCallController::Private::mergeMedia(const DirectCallMediaState& media) {
    const auto& call = published.call;
    if (!call || call->callId != media.callId) {
        return DirectCallMediaMergeKind::stale;
    }
    DirectCallMediaMergeKind result = DirectCallMediaMergeKind::applied;
    // The first media state of a call has nothing to be compared with and is applied as it is.
    if (published.media) {
        result = compareDirectCallMediaState(*published.media, media);
    }
    if (result == DirectCallMediaMergeKind::applied) {
        mediaAnomalyPending = false;
        DirectCallState::Changes changes;
        changes.media = media;
        changes.clearError = true;
        publish(changes);
    }
    return result;
}

void DirectCallController::Private::handleMediaStatePayload(const Json& payload) {
    if (disposed) {
        return;
    }
    std::optional<DirectCallMediaStateEvent> event;
    try {
        event = DirectCallMediaStateEvent::fromJson(payload);
    } catch (const DirectCallFormatException&) {
        requestAnomalyReconciliation();
        return;
    }
    mergeAuthoritativeMediaApplication(*event);
}

void DirectCallController::Private::mergeAuthoritativeMediaApplication(const DirectCallMediaStateEvent& event) {
    const auto& call = published.call;
    if (disposed || !call || call->isTerminal() || call->callId != event.media.callId ||
        terminalCalls.contains(call->callId)) {
        return;
    }
    // With the call held at revision 5, an event at 4 is dropped, one at 5 is merged, and one at 6
    // belongs to a call record not yet held here.
    if (event.callRevision < call->revision) {
        return;
    }
    if (event.callRevision > call->revision) {
        // The call moved on without us seeing it: confirm the record, then the media.
        quiet(restore(false, true, {}));
        // This read may start under the old record. If the restore then merges a newer one, the
        // epoch change makes runMediaReconcile read again.
        requestAnomalyReconciliation();
        return;
    }
    if (mergeMedia(event.media) == DirectCallMediaMergeKind::conflict) {
        requestAnomalyReconciliation();
    }
}

void DirectCallController::Private::requestAnomalyReconciliation() {
    // The flag lets a burst of conflicting events ask for one read instead of one per event.
    if (mediaAnomalyPending || disposed || !published.call) {
        return;
    }
    mediaAnomalyPending = true;
    quiet(reconcileMedia());
}

async::Future<void> DirectCallController::Private::reconcileMedia() {
    if (mediaReconcileFlight) {
        return mediaReconcileFlight->future;
    }
    // Having nothing to read is not a failure: the caller gets a completed future.
    if (!deps.mediaClient || disposed || !published.call || published.call->isTerminal()) {
        return async::Future<void>::ready();
    }
    async::Completer<void> done;
    const std::uint64_t token = ++nextToken;
    mediaReconcileFlight = MediaFlight{token, quiet(done.future())};
    // Copied before the run starts: a QCoro task runs at once up to its first suspension, so it
    // could finish and reset the flight before this function returns.
    const auto future = mediaReconcileFlight->future;
    runMediaReconcile(shared_from_this(), token, done);
    return future;
}

QCoro::Task<void> DirectCallController::Private::runMediaReconcile(std::shared_ptr<Private> self, std::uint64_t token,
                                                                 async::Completer<void> done) {
    const std::int64_t lifecycle = self->lifecycleEpoch;
    const std::int64_t authority = self->authorityEpoch;
    const QString callId = self->published.call->callId;
    const auto stillCurrent = [&] {
        return !self->disposed && self->lifecycleEpoch == lifecycle && self->authorityEpoch == authority &&
               self->published.call && self->published.call->callId == callId;
    };

    std::exception_ptr failure;
    try {
        const DirectCallMediaState media = co_await self->deps.mediaClient->getState(callId);
        // A stale answer also settles the anomaly, since the read did not contradict the held
        // media. A conflict leaves the flag set.
        if (stillCurrent() && self->mergeMedia(media) != DirectCallMediaMergeKind::conflict) {
            self->mediaAnomalyPending = false;
        }
    } catch (const CallMediaFailure& error) {
        // Other media failures are swallowed and the future still completes normally; exceptions
        // of other types are handed to the waiters below.
        if (error.kind() == CallMediaFailureKind::malformedAcknowledgement && stillCurrent()) {
            DirectCallState::Changes changes;
            changes.error = DirectCallException(DirectCallErrorKind::invalidResponse, error.message());
            self->publish(changes);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (self->mediaReconcileFlight && self->mediaReconcileFlight->token == token) {
        // Must be reset before reconcileMedia is called again, which would otherwise join this
        // finished run and start no new read.
        self->mediaReconcileFlight.reset();
        // The picture changed during the read: read once more for the call held now.
        if (!self->disposed && self->authorityEpoch != authority && self->published.call) {
            quiet(self->reconcileMedia());
        }
    }
    if (failure) {
        done.completeError(failure);
    } else {
        done.complete();
    }
}

QCoro::Task<std::optional<DirectCallMediaState>> DirectCallController::Private::runPeerBootstrap(
    std::shared_ptr<Private> self, DirectCallSession boundCall, std::function<bool()> leaseIsCurrent) {
    // Captured before waiting for a running read, so a call change during that wait also ends the
    // bootstrap. Merging media does not raise the epoch, so that read's own result does no harm.
    const std::int64_t lifecycle = self->lifecycleEpoch;
    const std::int64_t authority = self->authorityEpoch;
    if (self->mediaReconcileFlight) {
        const auto running = self->mediaReconcileFlight->future;
        try {
            co_await running;
        } catch (...) {
        }
    }
    // Evaluated afresh after each wait or merge. A missing or throwing lease check counts as a
    // lost lease.
    const auto stillCurrent = [&] {
        bool lease = false;
        try {
            lease = leaseIsCurrent && leaseIsCurrent();
        } catch (...) {
            lease = false;
        }
        const auto& call = self->published.call;
        return lease && !self->disposed && self->lifecycleEpoch == lifecycle && self->authorityEpoch == authority &&
               self->sessionIsCurrent() && call && call->status == DirectCallStatus::accepted &&
               sameIdentity(*call, boundCall);
    };
    if (!self->deps.mediaClient || !stillCurrent()) {
        co_return std::nullopt;
    }
    std::optional<DirectCallMediaState> media;
    try {
        media = co_await self->deps.mediaClient->getState(boundCall.callId);
    } catch (const CallMediaFailure&) {
        // Exceptions of other types are not caught and reach whoever awaits the task.
        co_return std::nullopt;
    }
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    if (media->callId == boundCall.callId && self->mergeMedia(*media) == DirectCallMediaMergeKind::conflict) {
        co_return std::nullopt;
    }
    // mergeMedia may have published a change, so the picture and the lease are tested once more
    // before the media is handed out.
    if (!stillCurrent()) {
        co_return std::nullopt;
    }
    // A copy: co_return of a member lvalue would move it out of the published state.
    co_return std::optional<DirectCallMediaState>(self->published.media);
}

// ---- Realtime subscription -----------------------------------------------------------------------

void DirectCallController::Private::subscribeOnce() {
    if (subscribed || disposed) {
        return;
    }
    subscribed = true;
    // The listeners hold no strong reference, so the subscriptions do not keep this object alive;
    // an event arriving after its destruction does nothing.
    std::weak_ptr<Private> weak = weak_from_this();
    const auto onCallEvent = [weak](const Json& payload) {
        if (auto self = weak.lock()) {
            self->handleCallEvent(payload);
        }
    };
    // Both streams share one handler, as the revision decides what a record is worth, not the
    // event that carried it.
    invitedSubscription = deps.callInvitedEvents.listen(onCallEvent, [](std::exception_ptr) {});
    updatedSubscription = deps.callUpdatedEvents.listen(onCallEvent, [](std::exception_ptr) {});
    if (!deps.mediaClient) {
        return;
    }
    mediaStateSubscription = deps.mediaClient->stateEvents().listen(
        [weak](const Json& payload) {
            if (auto self = weak.lock()) {
                self->handleMediaStatePayload(payload);
            }
        },
        [](std::exception_ptr) {});
    // If the recovery fails, the media read is skipped. The weak reference is locked again because
    // the object may be gone or disposed by the time the recovery answers.
    mediaConnectedSubscription = deps.mediaClient->connected().listen(
        [weak](const RealtimeSignal&) {
            auto self = weak.lock();
            if (!self || self->disposed) {
                return;
            }
            // Confirm the call first, then its media under the confirmed picture.
            self->recover(DirectCallRecoveryTrigger::namespaceAuthenticated)
                .then(
                    [weak](const DirectCallRevalidationResult&) {
                        if (auto again = weak.lock(); again && !again->disposed) {
                            quiet(again->reconcileMedia());
                        }
                    },
                    [](std::exception_ptr) {});
        },
        [](std::exception_ptr) {});
}

}  // namespace trivalo::calls
