/*
 * Times how long one media change stays in the applying state and reports once per count. The free
 * function reduces a picture to a comparable key, or to nothing; observe() receives that key on
 * every refresh of the page and leaves a running timer alone while the key stays the same, so
 * frequent refreshes do not postpone the report.
 */
#include "features/calls/presentation/page/direct_call_media_change_stall.h"

#include "features/calls/presentation/page/direct_call_picture.h"

namespace trivalo::calls {

std::optional<DirectCallApplyingMediaChange> directCallApplyingMediaChange(const DirectCallPicture& picture) {
    if (!picture.active || !picture.hasMediaControls || !picture.media || !picture.mediaChangeApplying())
        return std::nullopt;
    if (picture.mediaControls.pending) return std::nullopt;
    const std::optional<DirectCallMediaTransition>& transition = picture.media->transition;
    if (transition && transition->status == DirectCallMediaTransitionStatus::pending) return std::nullopt;
    return DirectCallApplyingMediaChange{.callId = picture.media->callId, .mediaRevision = picture.media->mediaRevision};
}

DirectCallMediaChangeStall::DirectCallMediaChangeStall(async::Clock& clock, std::function<void()> onStalled)
    : _clock(clock), _onStalled(std::move(onStalled)) {}

void DirectCallMediaChangeStall::reset() {
    _timer.reset();
    _stalled = false;
}

void DirectCallMediaChangeStall::observe(const std::optional<DirectCallApplyingMediaChange>& applying,
                                         bool foreground) {
    // Any difference restarts the count: revision 4 becoming 5, another call id, or a change
    // appearing or going away.
    if (applying != _change) {
        reset();
        _change = applying;
    }
    if (!_change || !foreground) {
        reset();
        return;
    }
    if (_stalled || (_timer && _timer->isActive())) return;
    // The callback touches nothing after the notification, which may drop this very timer.
    _timer = _clock.createTimer(stallAfter, [this] {
        _stalled = true;
        if (_onStalled) _onStalled();
    });
}

}  // namespace trivalo::calls
