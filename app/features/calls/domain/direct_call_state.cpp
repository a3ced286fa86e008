/*
 * Derives the next call state from the current one plus a set of changes, and tells whether the
 * live call's end is still unconfirmed.
 */
#include "features/calls/domain/direct_call_state.h"

namespace trivalo::calls {

DirectCallState DirectCallState::copyWith(const Changes& changes) const {
    DirectCallState next;
    next.restoring = changes.restoring.value_or(restoring);
    // Here and for media, operation and error, the clear flag is tested first, then the given
    // value, then the old one.
    next.call = changes.clearCall ? std::nullopt : (changes.call ? changes.call : call);
    next.media = changes.clearMedia ? std::nullopt : (changes.media ? changes.media : media);
    next.lastTerminalCall = changes.lastTerminalCall ? changes.lastTerminalCall : lastTerminalCall;
    next.operation = changes.clearOperation ? std::nullopt : (changes.operation ? changes.operation : operation);
    next.error = changes.clearError ? std::nullopt : (changes.error ? changes.error : error);

    // An unconfirmed end belongs to one call: carrying it to another would offer to end a call
    // nobody asked to end.
    const bool callChanged = changes.call && (!call || changes.call->callId != call->callId);
    // A newer record with the same call id keeps the mark.
    if (changes.clearUnconfirmedEnd || changes.clearCall || callChanged) {
        next.unconfirmedEndCallId = std::nullopt;
    } else {
        next.unconfirmedEndCallId = changes.unconfirmedEndCallId ? changes.unconfirmedEndCallId : unconfirmedEndCallId;
    }
    return next;
}

// The status test matters because the mark outlives an update of the same call to another status.
bool DirectCallState::hasUnconfirmedEnd() const {
    return call && call->status == DirectCallStatus::accepted && unconfirmedEndCallId &&
           call->callId == *unconfirmedEndCallId;
}

}  // namespace trivalo::calls
