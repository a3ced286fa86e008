/*
 * Reads the active call from the server and decides when to read it again. restore runs one shared
 * read, checks that nothing moved while it waited, and then clears, merges or reports. recover
 * wraps such reads in a request that joins triggers, waits for a running operation or read, and
 * repeats passes where needed. While a call rings, a timer feeds further triggers into recover,
 * and a lost endpoint lease goes the same way before the call is judged inactive. A finished read
 * or recovery re-evaluates the ringing timer, so its slot must be empty by then.
 */
#include "features/calls/application/direct_call_controller_private.h"

#include "core/async/scheduler.h"

#include <algorithm>
#include <utility>

namespace trivalo::calls {

namespace {

using namespace std::chrono_literals;
using Result = DirectCallRevalidationResult;

// Applies to foreground and background polls separately. Foreground timers of five seconds use it
// up after at least 8 x 5 = 40 seconds.
constexpr int kRingingPollLimit = 8;
constexpr auto kRingingPollInterval = 5s;
constexpr auto kAfterRingingWindow = 1s;
constexpr auto kDiscoveryPassDelay = 1s;
constexpr auto kFirstIdleRetry = 1s;
constexpr auto kSecondIdleRetry = 3s;
constexpr int kIdleRetryLimit = 2;

const QString kActiveCallChanged = QStringLiteral("Authoritative active call changed unexpectedly.");
const QString kConflictingRevision = QStringLiteral("Conflicting call revision.");

async::Future<Result> readyResult(Result result) { return async::Future<Result>::ready(result); }

}  // namespace

// ---- The authoritative read ------------------------------------------------------------------------

async::Future<Result> DirectCallController::Private::restore(bool showRestoring, bool strict,
                                                            std::function<bool()> admission) {
    if (disposed || !sessionIsCurrent()) {
        return readyResult(Result::superseded);
    }
    // A second caller shares the running read, and its own display, strict and admission arguments
    // have no effect.
    if (restoreFlight) {
        return restoreFlight->future;
    }
    const std::int64_t lifecycle = lifecycleEpoch;
    subscribeOnce();
    const std::int64_t authority = authorityEpoch;
    const std::int64_t operation = operationEpoch;
    // A start in progress without a call yet: its answer is the picture; a read now would race it.
    const bool unboundCreate = operationFlight && !published.call;
    const bool showing = showRestoring && !published.call && !operationFlight;

    async::Completer<Result> done;
    const std::uint64_t token = ++nextToken;
    // The slot is filled before the coroutine starts, because a QCoro task runs at once up to its
    // first real wait and may already finish here. For the same reason the future is copied out:
    // finishRestore empties the slot.
    restoreFlight = Flight{token, quiet(done.future())};
    const auto future = restoreFlight->future;

    DirectCallState::Changes changes;
    if (showing) {
        changes.restoring = true;
        changes.operation = DirectCallOperation::restoring;
    }
    changes.clearError = true;
    publish(changes);

    std::weak_ptr<Private> weak = weak_from_this();
    auto isCurrent = [weak, lifecycle, authority, operation, unboundCreate, admission = std::move(admission)] {
        auto self = weak.lock();
        // An unbound start makes this false from the outset, so runRestore ends as superseded
        // without asking the repository.
        return self && !self->disposed && self->lifecycleEpoch == lifecycle && self->sessionIsCurrent() &&
               self->authorityEpoch == authority && self->operationEpoch == operation && !unboundCreate &&
               (!admission || admission());
    };
    runRestore(shared_from_this(), token, done, showing, strict, std::move(isCurrent));
    return future;
}

// A read that showed nothing has nothing to take back. The operation is cleared only while it
// still says restoring, as a real operation may have replaced it meanwhile.
void DirectCallController::Private::endRestoringDisplay(bool showing, std::int64_t lifecycle) {
    if (!showing || disposed || lifecycleEpoch != lifecycle) {
        return;
    }
    DirectCallState::Changes changes;
    changes.restoring = false;
    if (published.operation == DirectCallOperation::restoring) {
        changes.clearOperation = true;
    }
    publish(changes);
}

void DirectCallController::Private::finishRestore(std::uint64_t token, bool showing) {
    if (!restoreFlight || restoreFlight->token != token) {
        return;
    }
    // Emptied first: while a read is in the slot the ringing poll may not run, and the evaluation
    // below would cancel its timer.
    restoreFlight.reset();
    endRestoringDisplay(showing, lifecycleEpoch);
    evaluateRingingPoll();
}

QCoro::Task<void> DirectCallController::Private::runRestore(std::shared_ptr<Private> self, std::uint64_t token,
                                                          async::Completer<Result> done, bool showing, bool strict,
                                                          std::function<bool()> isCurrent) {
    const std::int64_t lifecycle = self->lifecycleEpoch;
    const std::int64_t operation = self->operationEpoch;
    const auto finish = [&](Result result) {
        // The slot is released before the result goes out, so a caller that reacts with a new
        // restore gets a new read instead of joining this finished one.
        self->finishRestore(token, showing);
        done.complete(result);
    };
    const auto fail = [&](std::exception_ptr error) {
        self->finishRestore(token, showing);
        done.completeError(error);
    };

    if (!isCurrent()) {
        finish(Result::superseded);
        co_return;
    }

    std::optional<DirectCallSession> answer;
    // Failures are kept until after the request, because a changed call or a conflicting revision
    // found in a good answer leaves through the same exit.
    std::optional<DirectCallException> readFailure;
    std::exception_ptr otherFailure;
    try {
        answer = co_await self->deps.repository->enqueueActiveCall(self->deps.currentUserId, isCurrent);
    } catch (const DirectCallReadSuperseded&) {
        finish(Result::superseded);
        co_return;
    } catch (const DirectCallException& error) {
        readFailure = error;
    } catch (...) {
        otherFailure = std::current_exception();
    }

    // The epoch this read may leave behind. If it starts at 4 and the read itself releases the
    // operation slot or merges a change that moves the epoch, 5 is expected at the end; any other
    // value means that something else intervened.
    std::int64_t expectedOperation = operation;
    if (!readFailure && !otherFailure) {
        if (!isCurrent()) {
            finish(Result::superseded);
            co_return;
        }
        auto& claim = self->otherDeviceClaim;
        if (answer && claim && claim->callId == answer->callId && claim->revision > answer->revision) {
            finish(Result::superseded);
            co_return;
        }
        // Kept for the empty answer below, where the claimed call is put on the ignored list.
        const auto oldClaim = claim;
        claim.reset();

        const QString& me = self->deps.currentUserId;
        // An answer that does not say where the media is stays in use if this user can still
        // accept the call; it is then neither owned nor ignored.
        if (answer && answer->deviceScoped && !answer->isTerminal()) {
            if (answer->mediaOnThisDevice == true) {
                self->deviceOwnedCallId = answer->callId;
            } else if (answer->mediaOnThisDevice == false || !answer->canAccept(me)) {
                // Held by another device of this user: this device does not follow it.
                self->ignoredCallIds.insert(answer->callId);
                // From here on the call counts as absent, so a displayed call is cleared as well.
                answer.reset();
            }
        }

        if (!answer) {
            if (oldClaim) {
                self->ignoredCallIds.insert(oldClaim->callId);
            }
            self->deviceOwnedCallId.reset();
            self->hasAuthoritativeRead = true;
            DirectCallState::Changes changes;
            if (const auto held = self->published.call) {
                // Recovery is retired before the picture changes, so its waiters get superseded;
                // the raised authority epoch then turns away other reads that were admitted under
                // the dropped call.
                self->retireRecovery();
                self->ignoredCallIds.insert(held->callId);
                self->retiredCallId = held->callId;
                ++self->authorityEpoch;
                if (self->releaseSlotQuietly()) {
                    ++expectedOperation;
                }
                self->setStartIntent(std::nullopt);
                self->mediaAnomalyPending = false;
                changes.clearOperation = true;
            }
            changes.clearCall = true;
            changes.clearMedia = true;
            changes.clearError = true;
            self->publish(changes);
        } else if (strict && self->published.call && self->published.call->callId != answer->callId) {
            // With a call on display, a strict read accepts that call or none. Another one is
            // reported instead of merged, so a recovery cannot swap the call on screen.
            readFailure = DirectCallException(DirectCallErrorKind::invalidResponse, kActiveCallChanged);
        } else {
            const std::int64_t before = self->operationEpoch;
            const CallMergeResult merged = self->merge(*answer);
            if (merged == CallMergeResult::ignored) {
                finish(Result::superseded);
                co_return;
            }
            if (merged == CallMergeResult::conflict) {
                readFailure = DirectCallException(DirectCallErrorKind::invalidResponse, kConflictingRevision);
            } else if (self->operationEpoch != before) {
                ++expectedOperation;
            }
        }
    }

    // A failure is shown only while the read is still current. A strict caller gets it thrown,
    // another gets failed, and both find it in the published error.
    if (readFailure) {
        if (isCurrent()) {
            DirectCallState::Changes changes;
            changes.error = *readFailure;
            self->publish(changes);
            if (strict) {
                fail(std::make_exception_ptr(*readFailure));
            } else {
                finish(Result::failed);
            }
        } else {
            finish(Result::superseded);
        }
        co_return;
    }
    // Unexpected errors reach the caller even without strict, and are not published.
    if (otherFailure) {
        if (isCurrent()) {
            fail(otherFailure);
        } else {
            finish(Result::superseded);
        }
        co_return;
    }

    self->endRestoringDisplay(showing, lifecycle);

    // A terminal answer counts as no call: applied is reported for it only if the published call
    // is gone.
    const std::optional<DirectCallSession> standing =
        answer && !answer->isTerminal() ? answer : std::optional<DirectCallSession>();
    // The epochs are compared by hand because isCurrent would refuse this read's own raise of the
    // authority or operation epoch.
    if (self->disposed || self->lifecycleEpoch != lifecycle || !self->sessionIsCurrent() ||
        self->operationEpoch != expectedOperation || self->published.call != standing) {
        finish(Result::superseded);
        co_return;
    }
    // Done before finish, which evaluates the ringing poll and would still find it stopped.
    if (answer && self->ringingBudget && self->ringingBudget->callId == answer->callId) {
        self->ringingBudget->stopped = false;
    }
    finish(Result::applied);
}

// ---- Recovery requests -----------------------------------------------------------------------------

async::Future<Result> DirectCallController::Private::recover(DirectCallRecoveryTrigger trigger) {
    if (disposed || !initialized || !sessionIsCurrent()) {
        return readyResult(Result::superseded);
    }
    CallRecoveryScope scope;
    std::optional<QString> callId;
    // A displayed call binds the recovery to its id whatever the trigger. With no call and a read
    // already on record, a trigger such as ringingQuiet has nothing to look for and no request is
    // made.
    if (published.call) {
        scope = CallRecoveryScope::call;
        callId = published.call->callId;
    } else if (trigger == DirectCallRecoveryTrigger::namespaceAuthenticated ||
               trigger == DirectCallRecoveryTrigger::deviceOwnership ||
               trigger == DirectCallRecoveryTrigger::foreground) {
        scope = CallRecoveryScope::discovery;
    } else if (!hasAuthoritativeRead) {
        scope = CallRecoveryScope::initial;
    } else {
        return readyResult(Result::superseded);
    }

    if (recoveryRequest && recoveryRequest->scope == scope && recoveryRequest->callId == callId) {
        ++recoveryRequest->coalescedCount;
        return recoveryRequest->result.future();
    }

    retireRecovery();
    auto request = std::make_shared<RecoveryRequest>();
    request->scope = scope;
    request->callId = callId;
    request->sessionEpoch = lifecycleEpoch;
    request->trigger = trigger;
    quiet(request->result.future());
    recoveryRequest = request;
    evaluateRingingPoll();
    // Started on a later turn, so every trigger raised in this turn joins the same request.
    async::postToNextTurn([self = shared_from_this(), request] { runRecovery(self, request); });
    return request->result.future();
}

bool DirectCallController::Private::ownsRecovery(const std::shared_ptr<RecoveryRequest>& request) const {
    if (disposed || request->sessionEpoch != lifecycleEpoch || recoveryRequest != request) {
        return false;
    }
    if (request->scope == CallRecoveryScope::call) {
        return published.call && published.call->callId == request->callId;
    }
    return true;
}

// Retrying while idle needs both the outside conditions and an unchanged picture: any operation or
// authority step after the failed read started rules it out.
bool DirectCallController::Private::idleRetryAllowed(const std::shared_ptr<RecoveryRequest>& request) const {
    return ownsRecovery(request) && sessionIsCurrent() && request->scope == CallRecoveryScope::discovery &&
           foreground && namespaceAuthenticated && networkAvailable && !published.call && !operationFlight &&
           !startIntent && operationEpoch == request->failureOperationEpoch &&
           authorityEpoch == request->failureAuthorityEpoch && !hasBlockingError();
}

void DirectCallController::Private::finishRecovery(const std::shared_ptr<RecoveryRequest>& request, Result result) {
    // Asked before the slot is emptied; afterwards the answer would always be false and a good
    // result would go out as superseded.
    const bool owned = ownsRecovery(request);
    request->waitTimer.reset();
    if (request->waitSignal && !request->waitSignal->isCompleted()) {
        request->waitSignal->complete();
    }
    if (recoveryRequest == request) {
        recoveryRequest.reset();
    }
    if (!request->result.isCompleted()) {
        request->result.complete(owned ? result : Result::superseded);
    }
    evaluateRingingPoll();
}

void DirectCallController::Private::retireRecovery() {
    // The slot is emptied first, so that work resumed by the completions below already sees the
    // request as retired. Evaluating the ringing poll is left to the callers.
    const auto request = std::exchange(recoveryRequest, nullptr);
    if (!request) {
        return;
    }
    request->waitTimer.reset();
    if (request->waitSignal && !request->waitSignal->isCompleted()) {
        request->waitSignal->complete();
    }
    if (!request->result.isCompleted()) {
        request->result.complete(Result::superseded);
    }
}

// Covers the wait before a retry and the retry read itself; a discovery without a pending retry
// goes on.
void DirectCallController::Private::dropWaitingDiscoveryRetry() {
    if (recoveryRequest && recoveryRequest->scope == CallRecoveryScope::discovery &&
        recoveryRequest->idleRetryPending) {
        retireRecovery();
        evaluateRingingPoll();
    }
}

QCoro::Task<void> DirectCallController::Private::waitFor(std::shared_ptr<Private> self,
                                                       std::shared_ptr<RecoveryRequest> request,
                                                       std::chrono::milliseconds delay) {
    if (!self->ownsRecovery(request)) {
        co_return;
    }
    async::Completer<void> signal;
    // The stored completer and the local one share a state, so retiring the request can wake this
    // coroutine. Destroying the timer alone would leave it suspended.
    request->waitSignal = signal;
    request->waitTimer = self->clock().createTimer(delay, [signal]() mutable {
        if (!signal.isCompleted()) {
            signal.complete();
        }
    });
    co_await signal.future();
    request->waitTimer.reset();
    request->waitSignal.reset();
}

// Runs passes until one gives an outcome that stands. A pass waits if a retry is due, lets running
// work end, reads, and then finishes or goes round again; a pass that could not start its read
// also counts.
QCoro::Task<void> DirectCallController::Private::runRecovery(std::shared_ptr<Private> self,
                                                           std::shared_ptr<RecoveryRequest> request) {
    const bool discovery = request->scope == CallRecoveryScope::discovery;
    const auto pictureTaken = [&] {
        return request->scope == CallRecoveryScope::initial && self->hasAuthoritativeRead;
    };
    const auto gone = [&] { return !self->ownsRecovery(request) || pictureTaken(); };

    Result last = Result::superseded;
    for (int pass = 0;; ++pass) {
        // Passes 0 and 1 are all that initial and call recoveries get. Discovery may go on, with a
        // wait before its later passes so that it does not spin.
        if (pass >= 2 && !discovery) {
            self->finishRecovery(request, Result::superseded);
            co_return;
        }
        if (gone()) {
            self->finishRecovery(request, last);
            co_return;
        }
        if (request->idleRetryPending) {
            co_await waitFor(self, request, request->idleRetryDelay);
            if (!self->idleRetryAllowed(request)) {
                self->finishRecovery(request, Result::superseded);
                co_return;
            }
        } else if (pass >= 2) {
            co_await waitFor(self, request, kDiscoveryPassDelay);
            if (gone()) {
                self->finishRecovery(request, last);
                co_return;
            }
        }

        // Never overlap the running operation or read: wait until they are done.
        if (self->operationFlight && self->operationDrained) {
            const auto drained = self->operationDrained->future();
            co_await drained;
            if (gone()) {
                self->finishRecovery(request, last);
                co_return;
            }
        }
        if (self->restoreFlight) {
            const auto reading = self->restoreFlight->future;
            try {
                co_await reading;
            } catch (...) {
            }
            if (gone()) {
                self->finishRecovery(request, last);
                co_return;
            }
        }
        if (self->operationFlight || self->restoreFlight) {
            continue;
        }

        const int coalesced = request->coalescedCount;
        const std::int64_t operation = self->operationEpoch;
        const std::int64_t authority = self->authorityEpoch;
        const std::int64_t conditions = self->recoveryConditionEpoch;
        std::function<bool()> admission;
        // A discovery read is admitted only in the foreground and with a network. Recoveries of
        // the other scopes pass no such condition and can read in the background.
        if (discovery) {
            std::weak_ptr<Private> weak = self;
            std::weak_ptr<RecoveryRequest> weakRequest = request;
            admission = [weak, weakRequest, conditions] {
                auto owner = weak.lock();
                auto held = weakRequest.lock();
                return owner && held && owner->ownsRecovery(held) && owner->foreground && owner->networkAvailable &&
                       owner->recoveryConditionEpoch == conditions &&
                       (!held->idleRetryPending || owner->idleRetryAllowed(held));
            };
        }
        bool networkFailure = false;
        try {
            // Not shown as restoring. Strict mode makes failures arrive as exceptions, which is
            // how a network failure can be told from the rest.
            last = co_await self->restore(false, true, std::move(admission));
        } catch (const DirectCallException& error) {
            last = Result::failed;
            networkFailure = error.kind() == DirectCallErrorKind::network;
        } catch (...) {
            last = Result::failed;
        }

        if (!self->ownsRecovery(request)) {
            self->finishRecovery(request, last);
            co_return;
        }
        if (discovery && networkFailure) {
            request->failureOperationEpoch = operation;
            request->failureAuthorityEpoch = authority;
            if (self->idleRetryAllowed(request)) {
                // With a limit of 2, the first failure sets the count to 1 and waits 1 s, the
                // second sets it to 2 and waits 3 s, and the third ends here.
                if (request->idleRetryCount >= kIdleRetryLimit) {
                    self->finishRecovery(request, Result::failed);
                    co_return;
                }
                request->idleRetryPending = true;
                ++request->idleRetryCount;
                request->idleRetryDelay = request->idleRetryCount == 1 ? kFirstIdleRetry : kSecondIdleRetry;
                continue;
            }
        }
        request->idleRetryPending = false;
        if (pictureTaken()) {
            self->finishRecovery(request, last);
            co_return;
        }
        // Read again if a trigger joined during the read. A superseded answer is worth a second
        // try for a call or initial request, while discovery takes it as final.
        if (request->coalescedCount != coalesced || (last == Result::superseded && !discovery)) {
            continue;
        }
        self->finishRecovery(request, last);
        co_return;
    }
}

// ---- Ringing poll ----------------------------------------------------------------------------------

bool DirectCallController::Private::ringingPollMayRun() const {
    if (!ringingBudget || !initialized || !sessionIsCurrent()) {
        return false;
    }
    const RingingBudget& budget = *ringingBudget;
    const auto& call = published.call;
    // In the background only the caller polls, and only where the dependency allows it; in the
    // foreground either side does.
    if (foreground) {
        if (budget.foregroundPolls >= kRingingPollLimit) {
            return false;
        }
    } else if (!deps.backgroundRingingPoll || !call || !call->isCaller(deps.currentUserId) ||
               budget.backgroundPolls >= kRingingPollLimit) {
        return false;
    }
    return networkAvailable && call && call->callId == budget.callId && call->status == DirectCallStatus::ringing &&
           !budget.stopped && !operationFlight && !restoreFlight && !recoveryRequest && !hasBlockingError();
}

void DirectCallController::Private::evaluateRingingPoll() {
    if (disposed) {
        return;
    }
    const auto& call = published.call;
    if (!call || call->status != DirectCallStatus::ringing) {
        ringingBudget.reset();
        return;
    }
    if (!ringingBudget || ringingBudget->callId != call->callId) {
        ringingBudget.reset();
        ringingBudget.emplace();
        ringingBudget->callId = call->callId;
        ringingBudget->token = ++nextToken;
    }
    if (hasBlockingError()) {
        ringingBudget->stopped = true;
    }
    if (!ringingPollMayRun()) {
        ringingBudget->timer.reset();
        return;
    }
    // A running timer is kept, so frequent evaluations do not push the poll further away.
    if (ringingBudget->timer) {
        return;
    }
    std::chrono::milliseconds delay = kRingingPollInterval;
    if (!foreground && ringingBudget->backgroundPolls == 0) {
        // The first background poll waits for the end of the ringing window, when the server
        // settles an unanswered call.
        const std::int64_t expiresMs = call->ringExpiresAt.millisecondsSinceEpoch();
        // Clamping guards against a device clock that is off. With 45 s of ringing and 30 s left
        // the delay is 31 s; a clock far behind gives at most 46 s, and a passed expiry gives 1 s.
        const std::int64_t window = std::max<std::int64_t>(0, expiresMs - call->ringingAt.millisecondsSinceEpoch());
        const std::int64_t left =
            std::clamp<std::int64_t>(expiresMs - clock().now().toMSecsSinceEpoch(), 0, window);
        delay = std::chrono::milliseconds(left) + kAfterRingingWindow;
    }
    const std::uint64_t token = ringingBudget->token;
    ringingBudget->timer = clock().createTimer(delay, [this, token] { ringingTimerFired(token); });
}

void DirectCallController::Private::ringingTimerFired(std::uint64_t token) {
    if (!ringingBudget || ringingBudget->token != token) {
        return;
    }
    // Cleared even if no poll follows; a spent timer left here would make the next evaluation
    // think one is still running.
    ringingBudget->timer.reset();
    if (disposed || !ringingPollMayRun()) {
        return;
    }
    if (foreground) {
        // Counted before the recovery starts, so a poll that fails or is superseded uses up the
        // budget too.
        ++ringingBudget->foregroundPolls;
    } else {
        ++ringingBudget->backgroundPolls;
    }
    quiet(recover(DirectCallRecoveryTrigger::ringingQuiet));
}

// ---- Lost endpoint lease ---------------------------------------------------------------------------

bool DirectCallController::Private::confirmedInactive(const DirectCallSession& boundCall,
                                                      std::int64_t lifecycle) const {
    if (disposed || lifecycleEpoch != lifecycle) {
        return false;
    }
    if (ignoredCallIds.contains(boundCall.callId)) {
        return true;
    }
    // A terminal record is proof only if it is newer than the bound one and names the same people
    // and kind: revision 6 ends a call bound at 5, while 5 does not.
    const auto terminal = terminalCalls.constFind(boundCall.callId);
    return terminal != terminalCalls.constEnd() && terminal->revision > boundCall.revision &&
           terminal->callerUserId == boundCall.callerUserId && terminal->calleeUserId == boundCall.calleeUserId &&
           terminal->kind == boundCall.kind;
}

QCoro::Task<bool> DirectCallController::Private::runLeaseLossReconcile(std::shared_ptr<Private> self,
                                                                     DirectCallSession boundCall) {
    const std::int64_t lifecycle = self->lifecycleEpoch;
    if (self->confirmedInactive(boundCall, lifecycle)) {
        co_return true;
    }
    const auto& call = self->published.call;
    const bool thisVeryCall = call && call->callId == boundCall.callId && call->revision == boundCall.revision &&
                              call->status == DirectCallStatus::accepted &&
                              call->callerUserId == boundCall.callerUserId &&
                              call->calleeUserId == boundCall.calleeUserId && call->kind == boundCall.kind;
    if (self->disposed || self->lifecycleEpoch != lifecycle || !self->initialized || !thisVeryCall) {
        co_return false;
    }
    const auto recovery = self->recover(DirectCallRecoveryTrigger::endpointLeaseLost);
    co_await recovery;
    // The recovery's own result is not used: a read that drops the call retires the request, which
    // then reports superseded although the call is gone.
    co_return self->confirmedInactive(boundCall, lifecycle);
}

}  // namespace trivalo::calls
