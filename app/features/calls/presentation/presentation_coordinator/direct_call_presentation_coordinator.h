#pragma once

#include "core/navigation/messenger.h"
#include "core/navigation/route.h"
#include "core/theme/trivalo_ui_palette.h"
#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace trivalo::async {
class Clock;
class Timer;
}
namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::calls {

class DirectCallController;
struct DirectCallSession;
class DirectCallPresentationCoordinator;

// What a call page is handed to leave its place: the route's page may minimize the call into
// the floating window, the floating page may restore it. Each action asks the coordinator, which
// decides; an action the page was not given does nothing. Made by the coordinator, one per page.
class CallPresentationActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the call presentation coordinator")
    Q_PROPERTY(bool canMinimize READ canMinimize CONSTANT)
    Q_PROPERTY(bool canRestore READ canRestore CONSTANT)

public:
    CallPresentationActions(DirectCallPresentationCoordinator* coordinator, bool canMinimize, bool canRestore,
                            QObject* parent = nullptr);

    bool canMinimize() const { return _canMinimize; }
    bool canRestore() const { return _canRestore; }
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void restore();

private:
    QPointer<DirectCallPresentationCoordinator> _coordinator;
    bool _canMinimize;
    bool _canRestore;
};

// Which form of the call page is wanted: the route's page (as the desktop pane on Windows) or
// the floating window's page, and the actions it gets (never null).
struct DirectCallPageRequest {
    bool desktopPane = false;
    bool floating = false;
    CallPresentationActions* actions = nullptr;
};

// One call page as the coordinator shows it: its QML file, its initial properties and the object
// it binds to (kept while the page is shown; may be null).
struct DirectCallPageSetup {
    QUrl component;
    QVariantMap arguments;
    std::shared_ptr<QObject> model;
    // What a back request (Escape, the back button) on the route does. The route itself never
    // leaves that way: the call page goes only by minimizing or with the call.
    std::function<void()> back;
};

using DirectCallPageFactory = std::function<DirectCallPageSetup(const DirectCallPageRequest&)>;

// The app's call page: DirectCallPage.qml over a DirectCallPageModel of its own, reading the
// current call from `process` and showing its snack bars through `messenger` (may be null). The
// page's minimize and restore are the request's actions; a back request goes to the model.
// `process` must outlive every page made.
DirectCallPageFactory directCallPageFactory(state::ProviderContainer& process,
                                            QPointer<navigation::Messenger> messenger);

// The key of a terminal close: the call id, a colon and the call revision.
QString directCallTerminalKey(const DirectCallSession& call);

// Puts the signed-in session's one-to-one call on screen wherever the user is: while the call
// controller has a call or a call start, the call page is pushed as the route "direct-call"
// onto the navigator; when the call is over the route stays 800 ms (the page shows how it ended)
// and then closes; an accepted call can be minimized into the floating window and restored from
// it. A route someone else pops while the call goes on is pushed again at the next frame: the
// call page leaves only by minimizing or when the call does.
//
// On Windows the route is non-opaque: the home stays visible beneath, behind a black barrier at
// 26 % that a click does not dismiss and that leaves the conversation pane (desktopCallPaneStart)
// undimmed. Elsewhere it is an ordinary opaque route.
//
// A call page that cannot be made (its file, or a module it imports, fails to load) would leave
// a call nobody can see or end: the coordinator then cancels, declines or ends the call (a start
// in progress is abandoned), says so through `messenger`, and pushes no page again while that
// call lasts.
//
// Changes of the call never navigate at once: they schedule one sync after the frame (any number
// of changes in a frame give one). The terminal close re-reads the call when it fires.
//
// A coordinator lying below another one, or disabled, only shows its child. One without the
// app's navigator (`navigator`) pushes onto `nearestNavigator` and cannot minimize. Calls that do
// not belong to the signed-in user are never put on screen: their page would be empty and could
// not be dismissed.
class DirectCallPresentationCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root view")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // Enabled and not below another coordinator.
    Q_PROPERTY(bool acting READ isActing NOTIFY enabledChanged)
    // Has the app's navigator: may minimize, and shows the floating window.
    Q_PROPERTY(bool canMinimize READ canMinimize CONSTANT)
    // The floating window is shown (the call is minimized and still the current accepted one).
    Q_PROPERTY(bool floatingShown READ floatingShown NOTIFY floatingChanged)
    // Changes with the (controller, call id) of the minimized call: a new one builds a new window.
    Q_PROPERTY(QString floatingKey READ floatingKey NOTIFY floatingChanged)
    // The floating page to load into the window while floatingShown.
    Q_PROPERTY(QUrl floatingPageComponent READ floatingPageComponent NOTIFY floatingChanged)
    Q_PROPERTY(QVariantMap floatingPageArguments READ floatingPageArguments NOTIFY floatingChanged)

public:
    static constexpr std::chrono::milliseconds terminalCloseDelay{800};
    static const QString routeName;  // "direct-call"

    struct Options {
        bool enabled = true;
        // Below another coordinator: inert whatever else is set.
        bool belowAnotherCoordinator = false;
        // The app's navigator (the root's). With it the coordinator can minimize.
        QPointer<navigation::Navigator> navigator;
        // Without `navigator`: the navigator the coordinator lies in, or none.
        std::function<navigation::Navigator*()> nearestNavigator;
        // The platform the route is built for; the theme's when empty.
        std::function<theme::TargetPlatform()> platform;
        // The call page; directCallPageFactory over the scope, without snack bars, when empty.
        DirectCallPageFactory page;
        // Where the person is told that the call page could not be opened; may be null.
        QPointer<navigation::Messenger> messenger;
    };

    // `scope` (the process scope holding the current call's providers) and `clock` must outlive
    // the coordinator.
    DirectCallPresentationCoordinator(state::ProviderContainer& scope, async::Clock& clock, Options options,
                                      QObject* parent = nullptr);
    ~DirectCallPresentationCoordinator() override;

    bool isEnabled() const { return _enabled; }
    // Disabling clears the minimized call, cancels the terminal close and dismisses the route.
    void setEnabled(bool enabled);
    bool isActing() const { return _enabled && !_belowAnother && !_disposed; }
    bool canMinimize() const { return _hasNavigatorKey; }
    bool floatingShown() const;
    QString floatingKey() const;
    QUrl floatingPageComponent() const;
    QVariantMap floatingPageArguments() const;

    // Only an accepted call whose route is the top-most of the app's navigator.
    Q_INVOKABLE void minimize();
    // Shows the minimized call's route again, in the same frame.
    Q_INVOKABLE void restore();

    // Dismisses the route and cancels the terminal close; nothing happens after it.
    void dispose();

    // ---- What tests look at --------------------------------------------------------------------
    struct MinimizedCall {
        QPointer<DirectCallController> controller;
        QString callId;
    };
    std::optional<navigation::Route> ownedRoute() const { return _ownedRoute; }
    std::optional<MinimizedCall> minimizedCall() const { return _minimizedCall; }
    // The key of the pending terminal close, if any.
    std::optional<QString> pendingTerminalClose() const;
    bool syncScheduled() const { return _syncScheduled; }
    // The call page failed to load and the call it was for has not ended yet.
    bool pageFailed() const { return _pageFailed; }

signals:
    void enabledChanged();
    void floatingChanged();

private:
    struct Inputs;

    Inputs read() const;
    navigation::Navigator* navigator() const;
    void follow();
    void followController(DirectCallController* controller);
    void scheduleSync();
    void syncRoute();
    void pushRoute();
    void scheduleTerminalClose(const DirectCallSession& call);
    void fireTerminalClose();
    void cancelTerminalClose();
    // Forgets the owned route and returns it with its navigator.
    std::pair<std::optional<navigation::Route>, QPointer<navigation::Navigator>> forgetOwnedRoute();
    void dismissOwnedRoute();
    void setMinimizedCall(std::optional<MinimizedCall> call);
    void routeLeft(const navigation::Route& route);
    void routePageFailed(const navigation::Route& route);
    // Cancels, declines or ends the current call, or abandons the start in progress.
    void abandonCall(const Inputs& inputs);
    DirectCallPageSetup pageFor(bool desktopPane, bool floating);

    state::ProviderContainer& _scope;
    async::Clock& _clock;
    Options _options;
    bool _hasNavigatorKey = false;
    bool _enabled = true;
    bool _belowAnother = false;
    bool _disposed = false;

    std::optional<navigation::Route> _ownedRoute;
    // The navigator the owned route was pushed onto.
    QPointer<navigation::Navigator> _routeNavigator;
    std::unique_ptr<async::Timer> _terminalTimer;
    std::optional<QString> _terminalKey;
    std::optional<navigation::Route> _terminalRoute;
    bool _syncScheduled = false;
    bool _pageFailed = false;
    std::optional<MinimizedCall> _minimizedCall;
    // Counts minimizations: each gives the floating window a fresh state.
    quint64 _floatingGeneration = 0;
    DirectCallPageSetup _floatingPage;
    std::unique_ptr<CallPresentationActions> _routeActions;
    std::unique_ptr<CallPresentationActions> _floatingActions;

    state::Subscription _stateSubscription;
    state::Subscription _controllerSubscription;
    QPointer<DirectCallController> _followedController;
    QMetaObject::Connection _startIntentConnection;
};

}  // namespace trivalo::calls
