#pragma once

#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::calls {

// The base a call's peer connection starts with: a voice or a video connection.
struct CallPeerMediaBootstrap {
    DirectCallKind kind = DirectCallKind::voice;

    // The base for an accepted call and its media state, or none when the two do not form a
    // consistent picture (another call's state, revisions out of order, a transition that does
    // not belong to this call's participants). An accepted switch to video that is not applied yet
    // starts as voice; an accepted switch to audio that is not applied yet gives none.
    static std::optional<CallPeerMediaBootstrap> resolve(const DirectCallSession& call,
                                                         const std::optional<DirectCallMediaState>& media);

    friend bool operator==(const CallPeerMediaBootstrap&, const CallPeerMediaBootstrap&) = default;
};

// The media base of one peer session, from the controller's picture of its bound call.
class CallPeerMediaBootstrapSource {
public:
    virtual ~CallPeerMediaBootstrapSource() = default;
    // None whenever the controller's picture does not match the bound call.
    virtual std::optional<CallPeerMediaBootstrap> currentBootstrap() const = 0;
    // Re-reads the media state under the endpoint lease (`leaseIsCurrent` is asked after each
    // wait), then answers currentBootstrap(); none when no media state came back.
    virtual QCoro::Task<std::optional<CallPeerMediaBootstrap>> refreshAfterLease(std::function<bool()> leaseIsCurrent) = 0;
};

}  // namespace trivalo::calls
