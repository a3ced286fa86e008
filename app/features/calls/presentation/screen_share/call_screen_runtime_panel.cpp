/*
 * Answers a call page's panel from the live session runtime. facts() copies the presented
 * controller's state into one plain value, and the operations forward to that controller, its
 * consent or the runtime. Nearly all of it starts at shown(), which looks the controller up anew
 * on each call, so a replaced or disposed controller is noticed without extra bookkeeping. With
 * nothing shown, reads fall back to default facts or a null renderer, while the coroutine
 * operations throw through shownOrRefuse().
 */
#include "features/calls/presentation/screen_share/call_screen_runtime_panel.h"

namespace trivalo::calls {

namespace {

// The invalidated case leaves the switch and shares the final return, so a value outside the
// enumerators reads as Invalidated too.
CallScreenPanelStatus panelStatusOf(CallScreenShareStatus status) {
    switch (status) {
    case CallScreenShareStatus::idle:
        return CallScreenPanelStatus::Idle;
    case CallScreenShareStatus::pending:
        return CallScreenPanelStatus::Pending;
    case CallScreenShareStatus::accepted:
        return CallScreenPanelStatus::Accepted;
    case CallScreenShareStatus::declined:
        return CallScreenPanelStatus::Declined;
    case CallScreenShareStatus::stopped:
        return CallScreenPanelStatus::Stopped;
    case CallScreenShareStatus::expired:
        return CallScreenPanelStatus::Expired;
    case CallScreenShareStatus::invalidated:
        break;
    }
    return CallScreenPanelStatus::Invalidated;
}

}  // namespace

CallScreenRuntimePanel::CallScreenRuntimePanel(std::weak_ptr<CallScreenRuntimeController> runtime, QString callId,
                                               QObject* parent)
    : CallScreenPanelRuntime(parent), _runtime(std::move(runtime)), _callId(std::move(callId)) {
    // Every change of the presented controller, its consent, the frame and the watchdog reaches
    // the runtime's one notification.
    if (const auto live = _runtime.lock())
        _runtimeChanges = connect(live.get(), &CallScreenRuntimeController::changed, this,
                                  &CallScreenPanelRuntime::changed);
}

// The connection is empty when the runtime was already gone at construction; disconnecting an
// empty one does nothing.
CallScreenRuntimePanel::~CallScreenRuntimePanel() { disconnect(_runtimeChanges); }

// The result is a bare pointer that stays good only while the runtime keeps the controller, so
// callers use it at once and never hold it across a wait. An empty call id matches nothing, not
// even a context whose own id is empty.
CallScreenSharingController* CallScreenRuntimePanel::shown() const {
    const auto live = _runtime.lock();
    if (!live || live->disposed() || _callId.isEmpty()) return nullptr;
    CallScreenSharingController* controller = live->presentedController();
    if (!controller || controller->disposed()) return nullptr;
    if (controller->consent().context().callId() != _callId) return nullptr;
    return controller;
}

CallScreenSharingController& CallScreenRuntimePanel::shownOrRefuse() const {
    CallScreenSharingController* controller = shown();
    if (!controller) throw CallScreenFailure(QString::fromLatin1(callScreenCodes::controlUnavailable));
    return *controller;
}

CallScreenPanelFacts CallScreenRuntimePanel::facts() const {
    CallScreenPanelFacts facts;
    CallScreenSharingController* controller = shown();
    if (!controller) return facts;
    const auto live = _runtime.lock();
    // The first controller gets 1 and keeps it on later reads; a second gets 2, and going back to
    // the first gives 3. A QPointer turns null when its object dies, so a new controller at the
    // same address still counts as different.
    if (_numbered.data() != controller) {
        _numbered = controller;
        ++_number;
    }
    facts.controller = _number;

    const CallScreenConsentController& consent = controller->consent();
    facts.consentActive = consent.active();
    // Consent without a state leaves the status, target and source facts at their defaults.
    if (const std::optional<CallScreenState>& state = consent.state()) {
        facts.status = panelStatusOf(state->status);
        facts.target = state->isTarget();
        if (state->share) {
            facts.sourceKind = state->share->sourceKind;
            facts.systemAudio = state->share->includeSystemAudio;
        }
    }
    facts.inviteExpired = consent.inviteExpired();
    facts.canRequest = controller->canRequest();
    facts.canStop = consent.canStop();
    facts.canRespond = controller->canRespond();
    facts.stopNeedsRetry = controller->stopNeedsRetry();
    facts.needsNewInvitation = controller->needsNewInvitation();
    facts.needsReconciliation = consent.needsReconciliation();
    facts.consentBusy = consent.busy();
    facts.failureCode = controller->failureCode();

    const CallScreenFrameController& frames = live->frameController();
    facts.frameFailed = frames.failed();
    facts.frameVisible = live->frameVisible();
    facts.firstFrameOverdue = live->firstFrameOverdue();
    facts.rendererCleanupFailed = frames.rendererCleanupFailed();
    facts.canInspectSources = live->catalog().canInspectSources();
    facts.expanded = live->expanded();
    return facts;
}

quorvel::RTCVideoRenderer* CallScreenRuntimePanel::renderer() const {
    if (!shown()) return nullptr;
    // This lock is used untested because shown() has just found the runtime alive; do not put a
    // wait between the two.
    const auto live = _runtime.lock();
    return live->frameVisible() ? live->frameController().viewHandle() : nullptr;
}

// In a coroutine the refusal is kept in the returned task, so the caller meets it on awaiting the
// task, not at the call.
QCoro::Task<void> CallScreenRuntimePanel::request(CallScreenCaptureSelection selection) {
    shownOrRefuse();
    // Held in the coroutine's frame, this pointer keeps the runtime alive until the request
    // completes.
    const auto live = _runtime.lock();
    co_await live->request(std::move(selection));
}

QCoro::Task<void> CallScreenRuntimePanel::accept() {
    // The runtime keeps the controller until it retires it; the step's future outlives both.
    async::Future<void> step = shownOrRefuse().accept();
    co_await step;
}

QCoro::Task<void> CallScreenRuntimePanel::decline() {
    async::Future<void> step = shownOrRefuse().decline();
    co_await step;
}

QCoro::Task<void> CallScreenRuntimePanel::stop() {
    async::Future<void> step = shownOrRefuse().stop();
    co_await step;
}

QCoro::Task<void> CallScreenRuntimePanel::refresh() {
    async::Future<void> step = shownOrRefuse().consent().refresh();
    co_await step;
}

QCoro::Task<void> CallScreenRuntimePanel::synchronize() {
    async::Future<void> step = shownOrRefuse().consent().synchronize();
    co_await step;
}

// With nothing shown this quietly does nothing, unlike the coroutine operations, which throw.
void CallScreenRuntimePanel::showCall() {
    if (shown()) _runtime.lock()->showCall();
}

void CallScreenRuntimePanel::showScreen() {
    if (shown()) _runtime.lock()->showScreen();
}

QCoro::Task<std::vector<CallScreenCaptureSelection>> CallScreenRuntimePanel::listSources() {
    shownOrRefuse();
    // The catalogue may outlive the runtime while it lists.
    const std::shared_ptr<CallScreenCaptureCatalog> catalog = _runtime.lock()->catalog().shared_from_this();
    co_return co_await catalog->sources();
}

}  // namespace trivalo::calls
