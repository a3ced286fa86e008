/*
 * Derives what one slot of the call page shows from the runtime's facts, and turns button presses
 * into runtime operations. The getters cache nothing: they read the facts again on each call, and
 * drawn() gates what is visible. Setters and runtime changes are announced through
 * _changes.publish() instead of signals emitted by name. A request travels from select() through
 * the source dialog to chosen(), which checks that the call has not moved on. Like accept,
 * decline, stop and refresh, it then passes through run(), which turns an exception into a snack
 * bar or a notice.
 */
#include "features/calls/presentation/screen_share/call_screen_panel_model.h"

#include "core/navigation/messenger.h"
#include "features/calls/presentation/screen_share/call_screen_panel_texts.h"

#include <QDebug>

namespace trivalo::calls {

using Status = CallScreenPanelStatus;

CallScreenPanelModel::CallScreenPanelModel(QObject* parent) : QObject(parent) { _changes.start(); }

CallScreenPanelModel::~CallScreenPanelModel() = default;

// Static and fed with facts, so it can be asked without a panel. Being able to stop is enough on
// its own: with canStop set the answer is true even if canInspectSources is false. Offering a new
// share needs all three request conditions.
bool CallScreenPanelModel::hasToolbarAction(const CallScreenPanelFacts& facts) {
    if (!facts.presented() || !facts.consentActive) return false;
    return facts.canStop || (facts.canRequest && facts.canInspectSources && !facts.rendererCleanupFailed);
}

void CallScreenPanelModel::setRuntime(CallScreenPanelRuntime* runtime) {
    if (_runtime == runtime) return;
    // The old connection has to go before the pointer changes, or the previous runtime would keep
    // triggering publishes here. On the first call the handle is empty and disconnecting it does
    // nothing.
    disconnect(_runtimeChanges);
    _runtime = runtime;
    if (runtime)
        _runtimeChanges = connect(runtime, &CallScreenPanelRuntime::changed, this, [this] { _changes.publish(); });
    _changes.publish();
}

void CallScreenPanelModel::setSlot(int slot) {
    _slot = slot;
    _changes.publish();
}

void CallScreenPanelModel::setShowThumbnail(bool show) {
    _showThumbnail = show;
    _changes.publish();
}

navigation::Messenger* CallScreenPanelModel::messenger() const { return _messenger; }

void CallScreenPanelModel::setMessenger(navigation::Messenger* messenger) {
    _messenger = messenger;
    _changes.publish();
}

// Without a runtime the default facts apply: controller is 0, so presented() and drawn() are false
// and the panel shows no controls.
CallScreenPanelFacts CallScreenPanelModel::facts() const { return _runtime ? _runtime->facts() : CallScreenPanelFacts{}; }

Status CallScreenPanelModel::status() const {
    const CallScreenPanelFacts now = facts();
    // Expiry overrides the held status. A share still Pending with inviteExpired set reads as
    // Expired, so pending() turns false, the answer buttons disappear and refreshShown() can
    // become true.
    return now.inviteExpired ? Status::Expired : now.status;
}

bool CallScreenPanelModel::drawn() const {
    const CallScreenPanelFacts now = facts();
    return now.presented() && now.consentActive;
}

bool CallScreenPanelModel::canOffer() const {
    const CallScreenPanelFacts now = facts();
    return now.canRequest && !now.rendererCleanupFailed;
}

// True on the device that was invited to watch, while the invitation is open; the inviting side
// has target false.
bool CallScreenPanelModel::answering() const { return drawn() && pending() && facts().target; }

// The toolbar action.

QString CallScreenPanelModel::toolbarKey() const {
    if (!drawn() || _slot != CallScreenPanelSlot::Toolbar) return {};
    // Stop takes precedence: when both canStop and canRequest are set, the key is
    // "stop-screen-share".
    if (facts().canStop) return QStringLiteral("stop-screen-share");
    if (canOffer()) return QStringLiteral("request-screen-share");
    return {};
}

QString CallScreenPanelModel::toolbarLabel() const {
    return facts().canStop ? call_screen_texts::stopToolbarLabel() : call_screen_texts::toolbarLabel();
}

QString CallScreenPanelModel::toolbarTooltip() const {
    const CallScreenPanelFacts now = facts();
    // The tooltip follows the stop state while the label does not: with canStop and stopNeedsRetry
    // set it reads "Try stopping again".
    return now.canStop ? call_screen_texts::stopLabel(now.stopNeedsRetry, pending()) : call_screen_texts::toolbarTooltip();
}

int CallScreenPanelModel::toolbarGlyph() const {
    return facts().canStop ? CallGlyphKind::ScreenStop : CallGlyphKind::ScreenShare;
}

bool CallScreenPanelModel::toolbarHighlighted() const {
    // Highlighted for a share that can be stopped, but not for an invitation still waiting for an
    // answer.
    return toolbarKey() == QLatin1String("stop-screen-share") && !pending();
}

// An open source dialog blocks a second request, yet never blocks stopping.
bool CallScreenPanelModel::toolbarEnabled() const { return facts().canStop || !_selecting; }

// The details and full slots.

QString CallScreenPanelModel::notice() const {
    if (!drawn() || _slot == CallScreenPanelSlot::Toolbar) return {};
    // The status goes in separately because facts().status lacks the expiry override applied by
    // status().
    return call_screen_texts::notice(facts(), status(), _ownNotice);
}

quorvel::RTCVideoRenderer* CallScreenPanelModel::renderer() const { return _runtime ? _runtime->renderer() : nullptr; }

bool CallScreenPanelModel::thumbnailShown() const {
    if (!drawn() || _slot == CallScreenPanelSlot::Toolbar || !_showThumbnail) return false;
    const CallScreenPanelFacts now = facts();
    // While the screen is expanded the thumbnail is left out, and collapseShown() offers the way
    // back instead.
    return now.frameVisible && !now.expanded && renderer() != nullptr;
}

// Independent of stopShown(): unlike the single toolbar action, the full slot can show both
// buttons at once.
bool CallScreenPanelModel::shareShown() const { return drawn() && _slot == CallScreenPanelSlot::Full && canOffer(); }

bool CallScreenPanelModel::answerShown() const { return _slot != CallScreenPanelSlot::Toolbar && answering(); }

bool CallScreenPanelModel::declineEnabled() const { return answerShown() && facts().canRespond; }

// A failed renderer cleanup blocks accepting but leaves declining possible.
bool CallScreenPanelModel::acceptEnabled() const { return declineEnabled() && !facts().rendererCleanupFailed; }

bool CallScreenPanelModel::stopShown() const { return drawn() && _slot == CallScreenPanelSlot::Full && facts().canStop; }

QString CallScreenPanelModel::stopLabel() const { return call_screen_texts::stopLabel(facts().stopNeedsRetry, pending()); }

bool CallScreenPanelModel::stopProminent() const { return stopShown() && !pending() && facts().frameVisible; }

bool CallScreenPanelModel::collapseShown() const {
    return drawn() && _slot != CallScreenPanelSlot::Toolbar && facts().expanded;
}

bool CallScreenPanelModel::refreshShown() const {
    if (!drawn() || _slot == CallScreenPanelSlot::Toolbar) return false;
    const CallScreenPanelFacts now = facts();
    // Hidden while a consent operation is busy, even if one of the four reasons to refresh holds.
    return !now.consentBusy &&
           (now.needsReconciliation || now.firstFrameOverdue || now.needsNewInvitation || now.inviteExpired);
}

// Operations.

void CallScreenPanelModel::pressToolbar() {
    if (toolbarKey() == QLatin1String("stop-screen-share")) stop();
    else if (toolbarKey() == QLatin1String("request-screen-share")) select();
}

void CallScreenPanelModel::select() {
    const CallScreenPanelFacts now = facts();
    if (_selecting || !_runtime || !now.presented() || !now.canRequest) return;
    // Set before the dialog exists and cleared in chosen(), so a second press in between returns
    // at the guard above.
    _selecting = true;
    auto* dialog = new CallScreenSourceDialogModel(_runtime, this);
    _dialog = dialog;
    const QPointer<CallScreenPanelRuntime> runtime = _runtime;
    // Remembered to recognise a changed call: if the dialog opened under controller 3 and facts
    // report 4 when it finishes, chosen() requests nothing.
    const std::uint64_t controller = now.controller;
    connect(dialog, &CallScreenSourceDialogModel::finished, this,
            [this, dialog, runtime, controller](std::optional<CallScreenCaptureSelection> selection) {
                // Deferred because the dialog is still emitting finished at this point; deleting
                // it directly would destroy the sender in the middle of its own signal.
                dialog->deleteLater();
                chosen(std::move(selection), runtime, controller);
            });
    _changes.publish();
}

void CallScreenPanelModel::chosen(std::optional<CallScreenCaptureSelection> selection,
                                  QPointer<CallScreenPanelRuntime> runtime, std::uint64_t controller) {
    // Cleared whatever the outcome, so a cancelled or outdated choice still lets the next
    // selection start.
    _dialog = nullptr;
    _selecting = false;
    // A choice made while the call moved on (another runtime, another controller, a request no
    // longer allowed) asks for nothing.
    if (selection && runtime && runtime == _runtime) {
        const CallScreenPanelFacts now = runtime->facts();
        if (now.controller == controller && now.canRequest) {
            run(QPointer<CallScreenPanelModel>(this), runtime,
                [chosen = *selection](CallScreenPanelRuntime& on) { return on.request(chosen); });
        }
    }
    _changes.publish();
}

void CallScreenPanelModel::decline() {
    run(QPointer<CallScreenPanelModel>(this), _runtime, [](CallScreenPanelRuntime& on) { return on.decline(); });
}

void CallScreenPanelModel::accept() {
    run(QPointer<CallScreenPanelModel>(this), _runtime, [](CallScreenPanelRuntime& on) { return on.accept(); });
}

void CallScreenPanelModel::stop() {
    run(QPointer<CallScreenPanelModel>(this), _runtime, [](CallScreenPanelRuntime& on) { return on.stop(); });
}

void CallScreenPanelModel::refresh() {
    run(QPointer<CallScreenPanelModel>(this), _runtime, [](CallScreenPanelRuntime& on) { return on.refresh(); });
}

void CallScreenPanelModel::collapse() {
    if (_runtime) _runtime->showCall();
}

void CallScreenPanelModel::enlarge() {
    if (_runtime) _runtime->showScreen();
}

// Parameters are taken by value because they must live in the coroutine frame across the await:
// the operation may carry the chosen source, and self turns null if the panel is destroyed
// meanwhile. Callers drop the returned task, so failures have to be handled here.
QCoro::Task<void> CallScreenPanelModel::run(QPointer<CallScreenPanelModel> self, QPointer<CallScreenPanelRuntime> runtime,
                                            Operation operation) {
    if (!self || !runtime) co_return;
    // A new attempt removes the previous failure notice before its own outcome is known.
    if (!self->_ownNotice.isEmpty()) {
        self->_ownNotice.clear();
        self->_changes.publish();
    }
    bool failed = false;
    try {
        co_await operation(*runtime);
    } catch (...) {
        failed = true;
        qDebug().noquote() << "calls: a screen-sharing operation failed";
    }
    // The panel may have been destroyed during the await, so self is checked again before any
    // member is touched.
    if (!self || !failed) co_return;
    // The toolbar slot has no notice area, since notice() is empty there, so the failure goes to
    // the messenger if one is set. The slot is read after the await: the one in force at the time
    // of failure decides.
    if (self->_slot == CallScreenPanelSlot::Toolbar) {
        if (self->_messenger) self->_messenger->showSnackBar(call_screen_texts::failed());
        co_return;
    }
    self->_ownNotice = call_screen_texts::failed();
    self->_changes.publish();
}

}  // namespace trivalo::calls
