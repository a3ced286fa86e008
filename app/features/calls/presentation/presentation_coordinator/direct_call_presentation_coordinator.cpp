/*
 * Keeps the signed-in user's direct call on screen, as a route on a navigator or as a floating
 * page while it is minimized, and takes the page away after the call. Changes of the call state,
 * the controller or its start intent go to scheduleSync, and syncRoute then compares a fresh
 * reading of the providers with what is shown and pushes, keeps or removes the page. The owned
 * route and its navigator are set and cleared together, so a late callback can tell whether its
 * route still counts. A finished call keeps its route until a timer closes it, and a page that
 * fails to load makes the coordinator give up the call itself.
 */
#include "features/calls/presentation/presentation_coordinator/direct_call_presentation_coordinator.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_controller.h"
#include "features/calls/domain/direct_call_state.h"
#include "features/calls/presentation/page/direct_call_page_model.h"
#include "features/calls/presentation/page/direct_call_picture.h"

#include <QColor>
#include <QCoreApplication>
#include <QtDebug>

#include <exception>

namespace trivalo::calls {
namespace {

const QUrl directCallPageComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Calls/DirectCallPage.qml"));

// A call the signed-in user takes no part in would give an empty page under a barrier that
// cannot be dismissed: it is never put on screen.
bool belongsToUser(const DirectCallSession& call, const DirectCallController& controller) {
    return directCallBelongsToUser(call, controller.currentUserId());
}

QString pageFailedText() {
    return QCoreApplication::translate("DirectCallPresentation",
                                       "Não foi possível abrir a tela da chamada. A chamada foi encerrada.");
}

// An exception_ptr can only be read by rethrowing it, hence the local try. A null error logs
// nothing, because the try block then ends without throwing.
void logRefusal(const char* operation, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        qWarning().noquote() << "calls: the" << operation << "after the call page failed was refused:" << exception.what();
    } catch (...) {
        qWarning().noquote() << "calls: the" << operation << "after the call page failed was refused";
    }
}

}  // namespace

const QString DirectCallPresentationCoordinator::routeName = QStringLiteral("direct-call");

CallPresentationActions::CallPresentationActions(DirectCallPresentationCoordinator* coordinator, bool canMinimize,
                                                 bool canRestore, QObject* parent)
    : QObject(parent), _coordinator(coordinator), _canMinimize(canMinimize), _canRestore(canRestore) {}

void CallPresentationActions::minimize() {
    if (_canMinimize && _coordinator) _coordinator->minimize();
}

void CallPresentationActions::restore() {
    if (_canRestore && _coordinator) _coordinator->restore();
}

// The returned factory keeps a reference to the container, which must therefore outlive it. Each
// request gets a page model of its own.
DirectCallPageFactory directCallPageFactory(state::ProviderContainer& process,
                                            QPointer<navigation::Messenger> messenger) {
    return [&process, messenger](const DirectCallPageRequest& request) {
        DirectCallPageModel::Dependencies dependencies{makeDirectCallPageSources(process), messenger, {}};
        std::shared_ptr<DirectCallPageModel> model =
            navigation::sharePageModel(std::make_unique<DirectCallPageModel>(std::move(dependencies)));
        const QPointer<CallPresentationActions> actions = request.actions;
        // The action is set only when the request's actions allow it. The inner check is needed
        // too, since the actions object can be destroyed while the model still holds the callback.
        if (actions && actions->canMinimize()) {
            model->setMinimizeAction([actions] {
                if (actions) actions->minimize();
            });
        }
        if (actions && actions->canRestore()) {
            model->setRestoreAction([actions] {
                if (actions) actions->restore();
            });
        }
        // The arguments and the back callback do not own the model; the shared pointer in the
        // setup does. Whoever uses the setup must keep that pointer for as long as the page reads
        // the model, while a back call that comes later does nothing.
        const QPointer<DirectCallPageModel> page = model.get();
        return DirectCallPageSetup{directCallPageComponent,
                                   {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                    {QStringLiteral("desktopPane"), request.desktopPane},
                                    {QStringLiteral("floating"), request.floating}},
                                   model,
                                   [page] {
                                       if (page) page->requestBack();
                                   }};
    };
}

// Call "abc" at revision 7 gives "abc:7". The same call at revision 8 has another key, so it
// counts as a new ending to show.
QString directCallTerminalKey(const DirectCallSession& call) {
    return call.callId + QLatin1Char(':') + QString::number(call.revision);
}

// One reading of the providers, so that a decision rests on values taken together. It goes stale
// as soon as control returns to the event loop, which is why each decision reads anew.
struct DirectCallPresentationCoordinator::Inputs {
    QPointer<DirectCallController> controller;
    std::optional<DirectCallState> state;
    bool hasStartIntent = false;

    bool present() const { return !controller.isNull() && state.has_value(); }
    // The current call, when it is one the user takes part in.
    std::optional<DirectCallSession> ownCall() const {
        // The order matters: present() must come first, because the rest dereferences both the
        // state and the controller.
        if (!present() || !state->call || !belongsToUser(*state->call, *controller)) return std::nullopt;
        return state->call;
    }
};

DirectCallPresentationCoordinator::DirectCallPresentationCoordinator(state::ProviderContainer& scope,
                                                                     async::Clock& clock, Options options,
                                                                     QObject* parent)
    : QObject(parent),
      _scope(scope),
      _clock(clock),
      _options(std::move(options)),
      _hasNavigatorKey(!_options.navigator.isNull()),
      _enabled(_options.enabled),
      _belowAnother(_options.belowAnotherCoordinator) {
    if (!_options.page) _options.page = directCallPageFactory(_scope, nullptr);
    // The two pages get opposite abilities: the route's page may minimize, provided a navigator
    // was given, and the floating page may only restore.
    _routeActions = std::make_unique<CallPresentationActions>(this, _hasNavigatorKey, false);
    _floatingActions = std::make_unique<CallPresentationActions>(this, false, true);
    // One below another never presents anything, so it does not even follow the call.
    if (_belowAnother) return;
    follow();
    // Covers a call that already exists when the coordinator is made, without waiting for its next
    // change.
    scheduleSync();
}

DirectCallPresentationCoordinator::~DirectCallPresentationCoordinator() { dispose(); }

void DirectCallPresentationCoordinator::follow() {
    _stateSubscription = _scope.listen(currentDirectCallStateProvider,
                                       [this](const std::optional<std::optional<DirectCallState>>&,
                                              const std::optional<DirectCallState>&) {
                                           // floatingShown is computed from the providers on each
                                           // read, so its answer can change here although the
                                           // minimized call itself did not.
                                           if (_minimizedCall) emit floatingChanged();
                                           scheduleSync();
                                       });
    _controllerSubscription = _scope.listen(
        currentDirectCallControllerProvider,
        [this](const std::optional<QPointer<DirectCallController>>&, const QPointer<DirectCallController>& next) {
            followController(next);
            if (_minimizedCall) emit floatingChanged();
            scheduleSync();
        },
        true);
}

// At most one controller is connected at a time. The old connection is cut first, so a replaced
// controller can no longer cause syncs; a null controller leaves nothing connected.
void DirectCallPresentationCoordinator::followController(DirectCallController* controller) {
    if (controller == _followedController) return;
    QObject::disconnect(_startIntentConnection);
    _followedController = controller;
    if (controller != nullptr) {
        _startIntentConnection = connect(controller, &DirectCallController::startIntentChanged, this,
                                         &DirectCallPresentationCoordinator::scheduleSync);
    }
}

DirectCallPresentationCoordinator::Inputs DirectCallPresentationCoordinator::read() const {
    Inputs inputs;
    inputs.controller = _scope.read(currentDirectCallControllerProvider);
    inputs.state = _scope.read(currentDirectCallStateProvider);
    inputs.hasStartIntent = inputs.controller && inputs.controller->startIntent().has_value();
    return inputs;
}

// The choice was fixed at construction. If the given navigator has since been destroyed, the
// result is null and the nearest one is not tried.
navigation::Navigator* DirectCallPresentationCoordinator::navigator() const {
    if (_hasNavigatorKey) return _options.navigator.data();
    return _options.nearestNavigator ? _options.nearestNavigator() : nullptr;
}

// Disabling takes both kinds of page away but leaves the call itself running. Enabling again only
// schedules a sync, which pushes the page if the call is still there; a call that was minimized
// comes back as a full route.
void DirectCallPresentationCoordinator::setEnabled(bool enabled) {
    if (enabled == _enabled || _disposed) return;
    _enabled = enabled;
    if (!enabled) {
        setMinimizedCall(std::nullopt);
        cancelTerminalClose();
        dismissOwnedRoute();
    }
    emit enabledChanged();
    if (enabled) scheduleSync();
}

// Stricter than having a minimized call: between the end of that call and the next sync the record
// still exists, but this already answers false.
bool DirectCallPresentationCoordinator::floatingShown() const {
    if (!_minimizedCall || !isActing() || !_hasNavigatorKey) return false;
    const Inputs inputs = read();
    if (inputs.controller.isNull() || inputs.controller != _minimizedCall->controller) return false;
    const std::optional<DirectCallSession> call = inputs.ownCall();
    return call && call->callId == _minimizedCall->callId && call->status == DirectCallStatus::accepted;
}

// The number grows with each minimizing, so the same call minimized twice gets, say,
// "floating-call-3" and then "floating-call-4", and the second window is not taken for the first.
QString DirectCallPresentationCoordinator::floatingKey() const {
    return _minimizedCall ? QStringLiteral("floating-call-%1").arg(_floatingGeneration) : QString();
}

QUrl DirectCallPresentationCoordinator::floatingPageComponent() const {
    return _minimizedCall ? _floatingPage.component : QUrl();
}

QVariantMap DirectCallPresentationCoordinator::floatingPageArguments() const {
    return _minimizedCall ? _floatingPage.arguments : QVariantMap();
}

std::optional<QString> DirectCallPresentationCoordinator::pendingTerminalClose() const {
    if (!_terminalTimer || !_terminalTimer->isActive()) return std::nullopt;
    return _terminalKey;
}

// Several changes before the callback runs lead to a single sync, which reads the latest values.
void DirectCallPresentationCoordinator::scheduleSync() {
    if (_syncScheduled || _disposed || !isActing()) return;
    _syncScheduled = true;
    // After the frame: navigating while the view is being built would rebuild it under itself.
    async::scheduleFrameCallback(this, [this] {
        // Cleared before the sync, so that a change caused by the sync itself can schedule another
        // one.
        _syncScheduled = false;
        // Checked again because the coordinator may have been disabled since the callback was
        // scheduled.
        if (isActing()) syncRoute();
    });
}

void DirectCallPresentationCoordinator::syncRoute() {
    const Inputs inputs = read();
    if (_minimizedCall) {
        const std::optional<DirectCallSession> call = inputs.ownCall();
        const bool stillMinimized = !inputs.controller.isNull() && inputs.controller == _minimizedCall->controller &&
                                    call && call->callId == _minimizedCall->callId &&
                                    call->status == DirectCallStatus::accepted;
        if (stillMinimized) return;
        // The same sync goes on from here: another call gets its route at once, while the ending
        // of the minimized call is not shown, as there is no owned route to keep for it.
        setMinimizedCall(std::nullopt);
    }

    const std::optional<DirectCallSession> call = inputs.ownCall();
    // A start intent shows its page only while the state holds no call: the page draws the
    // state's call when there is one, and someone else's call would leave it empty.
    const bool show = inputs.present() && (call || (inputs.hasStartIntent && !inputs.state->call));
    // The last ended call counts only when there is neither a current call nor a start intent, so
    // a new call always wins over the ending of the previous one.
    std::optional<DirectCallSession> terminal;
    if (inputs.present() && !inputs.state->call && !inputs.hasStartIntent && inputs.state->lastTerminalCall &&
        belongsToUser(*inputs.state->lastTerminalCall, *inputs.controller)) {
        terminal = inputs.state->lastTerminalCall;
    }

    // After a page failure no second page is pushed for the same call; the call is given up again
    // instead.
    if (show && _pageFailed) {
        // A start that was still in flight when the page failed may have become a call since.
        abandonCall(inputs);
        return;
    }
    // Reached with the mark still set only when there is nothing to show, so this clears it and
    // the next call gets a page again.
    _pageFailed = _pageFailed && show;
    if (show) {
        cancelTerminalClose();
        // An owned route is kept, so a start intent that turns into a call stays on the page it
        // already has.
        if (!_ownedRoute && navigator() != nullptr) pushRoute();
        return;
    }
    if (terminal && terminal->isTerminal() && _ownedRoute) {
        scheduleTerminalClose(*terminal);
        return;
    }
    // Without an ending to show, the page goes now and not after the delay.
    if (!terminal) {
        cancelTerminalClose();
        // Forgotten before it is removed: the removal completes the push, and routeLeft must then
        // find that the route is no longer owned. The route may also have left the navigator
        // already.
        const auto [owned, from] = forgetOwnedRoute();
        if (owned && from && from->contains(*owned)) from->removeRoute(*owned);
    }
}

void DirectCallPresentationCoordinator::pushRoute() {
    navigation::Navigator* target = navigator();
    if (target == nullptr) return;
    // The option decides first, then the shared theme bridge; without either, Windows is assumed.
    const theme::TargetPlatform platform =
        _options.platform ? _options.platform()
                          : (theme::ThemeBridge::shared() ? theme::ThemeBridge::shared()->platform()
                                                          : theme::TargetPlatform::windows);
    const bool windows = platform == theme::TargetPlatform::windows;
    const DirectCallPageSetup page = pageFor(windows, false);
    // An empty component also stands for a page that pageFor could not prepare. No route is owned
    // then, so a later sync tries again.
    if (page.component.isEmpty()) return;
    navigation::RoutePresentation presentation;
    // On Windows the call is a pane over the page below, which stays visible through black at 26
    // percent opacity. A click on the barrier does not close it.
    if (windows) {
        presentation.opaque = false;
        presentation.barrierColor = QColor::fromRgbF(0, 0, 0, 0.26f);
        presentation.barrierDismissible = false;
        presentation.barrierStartInset = desktopCallPaneStart;
    }
    const navigation::Route route(routeName, page.component, page.arguments, std::move(presentation));
    // Recorded before the push, so that a callback arriving during it already finds the route
    // owned.
    _ownedRoute = route;
    _routeNavigator = target;
    const QPointer<DirectCallPresentationCoordinator> self(this);
    auto leaving = target->push(route, page.model);
    // The guard answers false each time and hands the request to the page's model, which decides
    // what going back means for the call.
    target->setPopGuard(route, [back = page.back] {
        if (back) back();
        return false;
    });
    target->setPageFailureHandler(route, [self, route](const QString&) {
        if (self) self->routePageFailed(route);
    });
    // Success and failure are treated alike: either way the route has left.
    leaving
        .then([self, route](const QVariant&) {
                  if (self) self->routeLeft(route);
              },
              [self, route](std::exception_ptr) {
                  if (self) self->routeLeft(route);
              });
}

// A route removed by the coordinator was forgotten beforehand, so the comparison fails and only
// the sync remains. If something else removed it, it is forgotten here, and the sync can push a
// new page for a call that still goes on. The comparison also protects a newer route from the
// completion of an older one.
void DirectCallPresentationCoordinator::routeLeft(const navigation::Route& route) {
    if (_ownedRoute && *_ownedRoute == route) forgetOwnedRoute();
    scheduleSync();
}

// A late failure of a route that is no longer owned is ignored.
void DirectCallPresentationCoordinator::routePageFailed(const navigation::Route& route) {
    if (_disposed || !_ownedRoute || *_ownedRoute != route) return;
    forgetOwnedRoute();
    cancelTerminalClose();
    // Set before the call is given up, so that each later sync already knows not to push the page
    // again.
    _pageFailed = true;
    const Inputs inputs = read();
    abandonCall(inputs);
    if (_options.messenger) _options.messenger->showSnackBar(pageFailedText());
    scheduleSync();
}

// Picks the operation that fits the call: an accepted one is ended, a ringing one is cancelled by
// its caller or declined by the other side, and a start without a call is abandoned. In other
// cases nothing is run. A refusal is only logged, whether it is thrown at once or arrives through
// the future.
void DirectCallPresentationCoordinator::abandonCall(const Inputs& inputs) {
    DirectCallController* controller = inputs.controller.data();
    if (controller == nullptr || controller->isDisposed()) return;
    const std::optional<DirectCallSession> call = inputs.ownCall();
    // Points only to string literals, so the callback below can still use it after this method has
    // returned.
    const char* operation = "abandon";
    try {
        async::Future<void> done = async::Future<void>::ready();
        if (call && call->status == DirectCallStatus::accepted) {
            operation = "end";
            done = controller->end();
        } else if (call && call->status == DirectCallStatus::ringing) {
            const bool outgoing = call->isCaller(controller->currentUserId());
            operation = outgoing ? "cancel" : "decline";
            done = outgoing ? controller->cancel() : controller->decline();
        } else if (!call && inputs.hasStartIntent) {
            controller->abandonStartCall();
        }
        done.then([] {}, [operation](std::exception_ptr error) { logRefusal(operation, error); });
    } catch (...) {
        // A start still being sent cannot be abandoned: the call it makes is ended at the next sync.
        logRefusal(operation, std::current_exception());
    }
}

void DirectCallPresentationCoordinator::scheduleTerminalClose(const DirectCallSession& call) {
    const QString key = directCallTerminalKey(call);
    // Repeated syncs for the same ending leave the running timer alone; restarting it each time
    // would keep putting off the close. A new revision does restart the full delay.
    if (_terminalKey == key && _terminalTimer && _terminalTimer->isActive()) return;
    cancelTerminalClose();
    _terminalKey = key;
    // Remembered so that the timer can close only the page that was showing this ending.
    _terminalRoute = _ownedRoute;
    _terminalTimer = _clock.createTimer(terminalCloseDelay, [this] { fireTerminalClose(); });
}

void DirectCallPresentationCoordinator::fireTerminalClose() {
    // Both are taken out before the checks, so no early return leaves a pending close behind.
    const std::optional<QString> key = std::exchange(_terminalKey, std::nullopt);
    const std::optional<navigation::Route> route = std::exchange(_terminalRoute, std::nullopt);
    _terminalTimer.reset();
    if (_disposed || !route || !_ownedRoute || *route != *_ownedRoute) return;
    // What was true when the close was planned may no longer be: read the call again.
    const Inputs inputs = read();
    if (inputs.controller.isNull() || !inputs.state || inputs.state->call || inputs.hasStartIntent) return;
    // A different key means that another ending, or a newer revision of this one, has taken its
    // place; that one gets its own delay.
    if (!inputs.state->lastTerminalCall || directCallTerminalKey(*inputs.state->lastTerminalCall) != key) return;
    const auto [owned, from] = forgetOwnedRoute();
    if (from && owned && from->contains(*owned)) from->removeRoute(*owned);
}

void DirectCallPresentationCoordinator::cancelTerminalClose() {
    if (_terminalTimer) _terminalTimer->cancel();
    _terminalTimer.reset();
    _terminalKey.reset();
    _terminalRoute.reset();
}

// Hands the route over without removing it, which is left to the caller. The navigator in the
// result is null if it has been destroyed meanwhile.
std::pair<std::optional<navigation::Route>, QPointer<navigation::Navigator>>
DirectCallPresentationCoordinator::forgetOwnedRoute() {
    std::pair<std::optional<navigation::Route>, QPointer<navigation::Navigator>> owned{std::exchange(_ownedRoute, std::nullopt),
                                                                                      _routeNavigator};
    _routeNavigator.clear();
    return owned;
}

// Ownership ends at once although the page stays until the callback, so a sync in between may push
// a new route without affecting this one.
void DirectCallPresentationCoordinator::dismissOwnedRoute() {
    const auto [route, from] = forgetOwnedRoute();
    if (!route || !from) return;
    // After the frame, and tied to the navigator: the coordinator may be gone by then.
    async::scheduleFrameCallback(from.data(), [from, route = *route] {
        if (from && from->contains(route)) from->removeRoute(route);
    });
}

void DirectCallPresentationCoordinator::setMinimizedCall(std::optional<MinimizedCall> call) {
    if (!call && !_minimizedCall) return;
    // The old page's model goes only after the window has been told to go: its deletion then
    // comes after the page's, whose bindings read it to the end.
    DirectCallPageSetup retired = std::exchange(_floatingPage, {});
    _minimizedCall = std::move(call);
    if (_minimizedCall) {
        ++_floatingGeneration;
        _floatingPage = pageFor(false, true);
    }
    emit floatingChanged();
}

// Works only for an accepted call whose route is the navigator's current one; with another page on
// top of it nothing happens.
void DirectCallPresentationCoordinator::minimize() {
    if (!isActing() || !_hasNavigatorKey || !_ownedRoute) return;
    const Inputs inputs = read();
    const std::optional<DirectCallSession> call = inputs.ownCall();
    if (!call || call->status != DirectCallStatus::accepted) return;
    if (!_routeNavigator || !_routeNavigator->isCurrent(*_ownedRoute)) return;
    // The checks above guarantee that both values are present, so they are used below without
    // further tests.
    const auto [route, from] = forgetOwnedRoute();
    setMinimizedCall(MinimizedCall{inputs.controller, call->callId});
    // Its completion schedules a sync, which finds the call minimized and leaves it so.
    from->removeRoute(*route);
}

void DirectCallPresentationCoordinator::restore() {
    if (!isActing() || !_minimizedCall) return;
    setMinimizedCall(std::nullopt);
    // Run directly and not scheduled, so the route is pushed in the same step in which the
    // floating page goes.
    syncRoute();
}

// No exception of the factory gets past this method: it is logged, and the empty setup returned
// tells the caller that there is no page.
DirectCallPageSetup DirectCallPresentationCoordinator::pageFor(bool desktopPane, bool floating) {
    const DirectCallPageRequest request{desktopPane, floating, floating ? _floatingActions.get() : _routeActions.get()};
    try {
        return _options.page(request);
    } catch (const std::exception& error) {
        qWarning().noquote() << "the call page could not be prepared:" << error.what();
    } catch (...) {
        qWarning().noquote() << "the call page could not be prepared";
    }
    return {};
}

// May be called before the destructor, whose own call then returns at once.
void DirectCallPresentationCoordinator::dispose() {
    if (_disposed) return;
    // The navigator, not this object, carries the delayed removal, so the page still goes when the
    // coordinator is deleted right afterwards.
    dismissOwnedRoute();
    cancelTerminalClose();
    _disposed = true;
    _stateSubscription.close();
    _controllerSubscription.close();
    QObject::disconnect(_startIntentConnection);
    _followedController.clear();
    if (_minimizedCall) {
        // Held until the signal has been sent, so the model outlives the window's last reading of
        // it.
        DirectCallPageSetup retired = std::exchange(_floatingPage, {});
        _minimizedCall.reset();
        emit floatingChanged();
    }
}

}  // namespace trivalo::calls
