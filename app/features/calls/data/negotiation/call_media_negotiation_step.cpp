/*
 * Decides whether the server's call state still asks for one particular renegotiation, and tracks
 * the highest media revision of a call and peer generation. A step describes itself with forIntent
 * or forRemoteDescription, and the authority check compares that target with the state, user and
 * peer generation it is given. The overload with readers fetches them afresh at each call, so a
 * step has to ask again after it has been suspended. The revision guard adds what the server state
 * cannot tell: whether a newer revision has already been seen here.
 */
#include "features/calls/data/negotiation/call_media_negotiation_step.h"

#include <QRegularExpression>
#include <QUuid>

namespace trivalo::calls {

QString toName(CallMediaNegotiationRoleTest test) {
    switch (test) {
    case CallMediaNegotiationRoleTest::intentRole: return QStringLiteral("intentRole");
    case CallMediaNegotiationRoleTest::callerWithCallerInitiator: return QStringLiteral("callerWithCallerInitiator");
    case CallMediaNegotiationRoleTest::caller: return QStringLiteral("caller");
    case CallMediaNegotiationRoleTest::callee: return QStringLiteral("callee");
    }
    // Reached only by a value outside the enumerators, and gives a null QString.
    return {};
}

QString toName(CallMediaNegotiationAuthorityStatus status) {
    switch (status) {
    case CallMediaNegotiationAuthorityStatus::current: return QStringLiteral("current");
    case CallMediaNegotiationAuthorityStatus::roleRefused: return QStringLiteral("roleRefused");
    case CallMediaNegotiationAuthorityStatus::stale: return QStringLiteral("stale");
    }
    return {};
}

CallMediaNegotiationAuthorityTarget CallMediaNegotiationAuthorityTarget::forIntent(
    const CallMediaNegotiationIntent& intent, CallMediaNegotiationRoleTest roleTest) {
    // Positional initialisation: three neighbouring fields are std::int64_t, so values swapped
    // here, or fields reordered in the struct, would still compile.
    return {intent.identity.callId,   intent.identity.peerGeneration, intent.identity.mediaRevision,
            intent.callRevision,      intent.targetMode,              roleTest,
            intent.role};
}

CallMediaNegotiationAuthorityTarget CallMediaNegotiationAuthorityTarget::forRemoteDescription(
    const CallMediaRemoteDescriptionIdentity& identity, std::int64_t expectedCallRevision,
    DirectCallMediaMode targetMode, CallMediaNegotiationRoleTest roleTest) {
    // Without an intent role, a target built here can pass only the caller and callee tests.
    return {identity.callId, identity.peerGeneration, identity.mediaRevision, expectedCallRevision, targetMode,
            roleTest,        std::nullopt};
}

namespace {

// Relies on the participant check having run first: intentRole takes whoever is not the caller for
// the callee.
bool passesRoleTest(const DirectCallSession& call, const QString& userId,
                    const CallMediaNegotiationAuthorityTarget& target) {
    using Role = CallMediaNegotiationIntentRole;
    switch (target.roleTest) {
    case CallMediaNegotiationRoleTest::intentRole:
        if (!target.intentRole) return false;
        // A callee whose intent says callerInitiator is compared with calleeWaitingForRemoteOffer
        // and so refused.
        return *target.intentRole == (call.isCaller(userId) ? Role::callerInitiator : Role::calleeWaitingForRemoteOffer);
    case CallMediaNegotiationRoleTest::callerWithCallerInitiator:
        // An empty optional compares unequal to a value, so an absent role fails without a test of
        // its own.
        return call.isCaller(userId) && target.intentRole == Role::callerInitiator;
    case CallMediaNegotiationRoleTest::caller: return call.isCaller(userId);
    case CallMediaNegotiationRoleTest::callee: return call.isCallee(userId);
    }
    return false;
}

}  // namespace

// The order decides the answer. Call, peer generation and participation come first, then the role,
// then the media state, so a user of the wrong role gets roleRefused even when the media state
// would also be stale.
CallMediaNegotiationAuthorityStatus callMediaNegotiationAuthorityStatus(const DirectCallState& state,
                                                                        const QString& currentUserId,
                                                                        std::int64_t peerGeneration,
                                                                        const CallMediaNegotiationAuthorityTarget& target) {
    using Status = CallMediaNegotiationAuthorityStatus;
    if (!state.call || isTerminal(state.call->status)) return Status::stale;
    const DirectCallSession& call = *state.call;
    // Equality, not a minimum: a target taken at call revision 4 is stale as soon as the call is
    // at 5.
    if (call.callId != target.callId || call.revision != target.expectedCallRevision) return Status::stale;
    if (peerGeneration != target.peerGeneration) return Status::stale;
    // A terminal record of the same call outweighs a live status in `state.call`.
    if (state.lastTerminalCall && state.lastTerminalCall->callId == call.callId &&
        isTerminal(state.lastTerminalCall->status)) {
        return Status::stale;
    }
    if (!call.isParticipant(currentUserId)) return Status::stale;
    if (!passesRoleTest(call, currentUserId, target)) return Status::roleRefused;

    // From here on the role is known to fit, so each mismatch left means that the server no longer
    // asks for this renegotiation.
    if (call.status != DirectCallStatus::accepted || !state.media) return Status::stale;
    const DirectCallMediaState& media = *state.media;
    if (media.callId != call.callId) return Status::stale;
    if (media.mediaRevision != target.mediaRevision) return Status::stale;
    // There must be something left to apply. With media revision 3, an applied revision of 2
    // passes, 3 means the change is already done, and -1 is refused as out of range.
    if (media.appliedMediaRevision < 0 || media.appliedMediaRevision >= media.mediaRevision) return Status::stale;
    // The transition has to belong to this very revision; an accepted one left from an earlier
    // revision does not count.
    if (!media.transition || media.transition->revision != media.mediaRevision ||
        media.transition->status != DirectCallMediaTransitionStatus::accepted) {
        return Status::stale;
    }
    const DirectCallMediaTransition& transition = *media.transition;
    // Transition, target and media state must all name the same mode.
    if (transition.targetMode != target.targetMode || target.targetMode != media.mediaMode) return Status::stale;
    // Either participant may be the requester, but the two ids must be the call's two different
    // sides.
    if (!call.isParticipant(transition.requesterUserId) || !call.isParticipant(transition.targetUserId) ||
        transition.requesterUserId == transition.targetUserId) {
        return Status::stale;
    }
    return Status::current;
}

CallMediaNegotiationAuthorityStatus callMediaNegotiationAuthorityStatus(const CallMediaNegotiationContextReaders& readers,
                                                                        const CallMediaNegotiationAuthorityTarget& target) {
    // C++ leaves the order of these three reads open, so no reader may depend on another having
    // run.
    return callMediaNegotiationAuthorityStatus(readers.readState(), readers.readCurrentUserId(),
                                               readers.readPeerGeneration(), target);
}

bool isCallMediaNegotiationAuthorised(const CallMediaNegotiationContextReaders& readers,
                                      const CallMediaNegotiationAuthorityTarget& target) {
    return callMediaNegotiationAuthorityStatus(readers, target) == CallMediaNegotiationAuthorityStatus::current;
}

namespace detail {

QString toName(CallMediaNegotiationPreAnswerAuthorityStatus status) {
    switch (status) {
    case CallMediaNegotiationPreAnswerAuthorityStatus::current: return QStringLiteral("current");
    case CallMediaNegotiationPreAnswerAuthorityStatus::notCallee: return QStringLiteral("notCallee");
    case CallMediaNegotiationPreAnswerAuthorityStatus::stale: return QStringLiteral("stale");
    }
    return {};
}

CallMediaNegotiationPreAnswerAuthorityStatus callMediaNegotiationPreAnswerAuthorityStatus(
    const CallMediaNegotiationContextReaders& readers, const CallMediaNegotiationAuthorityTarget& target) {
    // Works on a copy, so the caller's target keeps its own role test.
    auto calleeTarget = target;
    calleeTarget.roleTest = CallMediaNegotiationRoleTest::callee;
    switch (callMediaNegotiationAuthorityStatus(readers, calleeTarget)) {
    case CallMediaNegotiationAuthorityStatus::current: return CallMediaNegotiationPreAnswerAuthorityStatus::current;
    case CallMediaNegotiationAuthorityStatus::roleRefused:
        return CallMediaNegotiationPreAnswerAuthorityStatus::notCallee;
    case CallMediaNegotiationAuthorityStatus::stale: break;
    }
    return CallMediaNegotiationPreAnswerAuthorityStatus::stale;
}

}  // namespace detail

// ---- Highest media revision ---------------------------------------------------------------------

namespace {

template<class Identity>
std::pair<QString, std::int64_t> pairOf(const Identity& identity) {
    // Call id first, then peer generation: the same key order that highest() looks up.
    return {identity.callId, identity.peerGeneration};
}

}  // namespace

// An empty result means nothing is recorded, which keeps it apart from a recorded revision of 0.
std::optional<std::int64_t> CallMediaHighestRevisionGuard::highest(const QString& callId,
                                                                   std::int64_t peerGeneration) const {
    const auto found = _highest.find({callId, peerGeneration});
    if (found == _highest.end()) return std::nullopt;
    return found->second;
}

bool CallMediaHighestRevisionGuard::isStale(const CallMediaNegotiationIntentIdentity& identity) const {
    const auto recorded = highest(identity.callId, identity.peerGeneration);
    // Strictly lower: with 5 recorded, 4 is stale while 5 and 6 are not. A pair without a record
    // makes nothing stale.
    return recorded && identity.mediaRevision < *recorded;
}

bool CallMediaHighestRevisionGuard::isStale(const CallMediaRemoteDescriptionIdentity& identity) const {
    // Both kinds of identity go through the intent form, so an intent and a remote description of
    // one pair share a single record.
    return isStale(identity.toIntentIdentity());
}

void CallMediaHighestRevisionGuard::record(const CallMediaNegotiationIntentIdentity& identity) {
    // try_emplace leaves an existing entry alone, so the next line alone decides on raising it:
    // with 5 recorded, 3 changes nothing and 7 replaces it.
    auto [entry, inserted] = _highest.try_emplace(pairOf(identity), identity.mediaRevision);
    if (!inserted && entry->second < identity.mediaRevision) entry->second = identity.mediaRevision;
}

void CallMediaHighestRevisionGuard::record(const CallMediaRemoteDescriptionIdentity& identity) {
    record(identity.toIntentIdentity());
}

bool CallMediaHighestRevisionGuard::isHighest(const CallMediaNegotiationIntentIdentity& identity) const {
    // False when nothing is recorded, so a step must call record() before it relies on this test.
    return highest(identity.callId, identity.peerGeneration) == identity.mediaRevision;
}

bool CallMediaHighestRevisionGuard::isHighest(const CallMediaRemoteDescriptionIdentity& identity) const {
    return isHighest(identity.toIntentIdentity());
}

// Afterwards isStale and isHighest are both false for every identity until something is recorded
// again.
void CallMediaHighestRevisionGuard::clear() { _highest.clear(); }

// ---- Media event ids ------------------------------------------------------------------------------

bool isValidMediaEventId(const QString& text) {
    // Built once, on the first call, and reused.
    static const QRegularExpression strict(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    // Needed beside the pattern: `$` also matches before a final line feed, so a valid id followed
    // by one, 37 characters long, would otherwise pass.
    if (text.size() != 36) return false;
    // The nil and all-f ids need their own tests, as the pattern refuses both: nil has the variant
    // digit 0, all-f the version digit f.
    if (text == QStringLiteral("00000000-0000-0000-0000-000000000000")) return true;
    if (text.compare(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"), Qt::CaseInsensitive) == 0) return true;
    return strict.match(text).hasMatch();
}

CallMediaEventIdGenerator defaultMediaEventIdGenerator() {
    // With braces the text would have 38 characters and fail isValidMediaEventId.
    return [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

}  // namespace trivalo::calls
