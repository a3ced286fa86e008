/*
 * Builds the running app's root over one container and takes it apart again in dispose(). The
 * constructor sets the themes, follows the account so that a session scope opens and closes with
 * it, hands pages and services to the features through static setters, then fills the router and
 * shows "/". Each page made by the router's entries is an AuthGateModel with a route, kept in
 * _gates by route id until that route has left the navigator's stack. go() replaces the whole
 * stack, while the group openers push above it. dispose() sets _disposed first, so late calls to
 * these do nothing.
 */
#include "root/trivalo_app_model.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/formatting/presence_display.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_text.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/theme/appearance_providers.h"
#include "core/theme/appearance_theme_controller.h"
#include "core/theme/interface_catalog_providers.h"
#include "core/theme/interface_catalog_session.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/font_choice.h"
#include "core/theme/trivalo_theme.h"
#include "features/auth/application/auth_providers.h"
#include "features/auth/presentation/gate/auth_gate_model.h"
#include "features/auth/presentation/gate/auth_gate_pages.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/presentation/calls_tab/calls_page_model.h"
#include "features/calls/presentation/presentation_coordinator/direct_call_presentation_coordinator.h"
#include "features/contacts/presentation/contact_pages.h"
#include "features/contacts/presentation/contact_link_host.h"
#include "core/network/api_client.h"
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"
#include "features/conversations/presentation/chat/linked/linked_chat_pages.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_pages.h"
#include "features/conversations/application/group_creation_controller.h"
#include "features/conversations/presentation/groups/details/group_details_page_model.h"
#include "features/conversations/presentation/groups/details/group_details_pages.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/conversations/presentation/list/conversation_list_page_model.h"
#include "features/conversations/presentation/location/map/chat_point_map_model.h"
#include "features/conversations/presentation/new_conversation_pages.h"
#include "features/conversations/presentation/location/cards/chat_location_bubble_model.h"
#include "features/conversations/presentation/location/cards/chat_location_pages.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"
#include "features/notifications/presentation/pages/notification_pages.h"
#include "features/settings/presentation/chat_wallpaper_gallery_sources.h"
#include "features/home/presentation/home_page_model.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/application/system_notice_controller.h"
#include "features/notifications/data/notification_registration.h"
#include "features/notifications/presentation/opener/notification_chat_opener.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/avatar_view/authenticated_avatar_model.h"
#include "features/profile/presentation/profile_pages.h"
#include "features/settings/presentation/settings_pages.h"
#include "shared/media/presentation/player/demo/video_demo_pages.h"
#include "features/support/legal_documents.h"
#include "core/navigation/chat_on_route.h"
#include "root/app_routes.h"
#include "root/inactivity_return_notice.h"
#include "root/root_hooks.h"
#include "root/sign_in_page_wiring.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace trivalo::root {
namespace {

const QUrl gateComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Auth/AuthGate.qml"));
const QUrl invalidGroupComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Root/InvalidGroupRoute.qml"));
const QUrl notFoundComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Root/NotFoundPage.qml"));
const QUrl pendingComponent(QStringLiteral("qrc:/qt/qml/Trivalo/Root/PagePending.qml"));

QUrl orPending(const QUrl& page) { return page.isEmpty() ? pendingComponent : page; }

// Shows a page over the current one and completes once it has left.
QCoro::Task<void> showUntilClosed(QPointer<navigation::Navigator> navigator, navigation::Route route) {
    // With no navigator the task finishes at once. Callers use this to get an already completed
    // task by passing empty arguments.
    if (!navigator) co_return;
    co_await navigator->push(route);
}

// Only light and dark return from the switch. The system preference leaves it and shares the last
// return, which also catches a value outside the enum.
theme::ThemeMode modeFor(theme::TrivaloThemePreference preference) {
    switch (preference) {
    case theme::TrivaloThemePreference::light: return theme::ThemeMode::light;
    case theme::TrivaloThemePreference::dark: return theme::ThemeMode::dark;
    case theme::TrivaloThemePreference::system: break;
    }
    return theme::ThemeMode::system;
}

// Without a QGuiApplication there is no palette to ask, so the answer is false. Lightness runs
// from 0 to 255: a window colour of 30 counts as dark, one of 128 already as light.
bool platformUsesDarkColors() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

// Members are initialized in the order of their declaration, and the messenger and the theme
// bridge are built from _clock, as the texts are from _scope. The class must therefore declare
// _clock and _scope ahead of them. The steps in the body depend on their order too: the session is
// followed before the pages are made, and the router is filled before the first go().
TrivaloAppModel::TrivaloAppModel(state::ProviderContainer& scope, platform::BinaryMessenger* host, QObject* parent)
    : QObject(parent),
      _scope(scope),
      _host(host),
      _clock(*scope.read(platform::clockProvider)),
      _lifecycle(scope.read(platform::appLifecycleProvider)),
      _filePicker(scope.read(platform::filePickerProvider)),
      _catalog(scope.read(theme::uiCatalogSessionProvider)),
      _title(scope.read(config::appEnvironmentProvider).appName),
      _navigator(std::make_unique<navigation::Navigator>()),
      _messenger(std::make_unique<navigation::Messenger>(_clock)),
      _theme(std::make_unique<theme::ThemeBridge>(_clock)),
      _uiText(std::make_unique<localization::UiText>(_scope.read(localization::appLanguageProvider.controller))) {
    const config::AppEnvironment& environment = scope.read(config::appEnvironmentProvider);
    _legalDocuments = std::make_unique<support::LegalDocuments>(environment.termsUrl, environment.privacyPolicyUrl);
    _theme->setPlatformDark(platformUsesDarkColors());
    // The theme listeners below react to changes, so the first themes are set by hand here.
    // Without this call the bridge would wait for a change before it got the stored appearance.
    updateThemes();
    // Watched for as long as the root lives: any change rebuilds both themes and the mode.
    _subscriptions.push_back(scope.listen(theme::activeUiLayoutProvider, [this](const auto&, const auto&) { updateThemes(); }));
    _subscriptions.push_back(
        scope.listen(theme::effectiveAppearanceProvider, [this](const auto&, const auto&) { updateThemes(); }));
    _subscriptions.push_back(scope.listen(theme::themeControllerProvider, [this](const auto&, const auto&) { updateThemes(); }));
    followSession(scope);
    // The gate's notices last as long as the app: the registration binds every signed-in session,
    // the controller raises its notices and, at a sign-out, tells the host there is no account.
    try {
        // Building either provider may throw. The failure is then only logged and the rest of the
        // root still starts, but a throw in the first listen also skips the second.
        _subscriptions.push_back(
            scope.listen(notifications::notificationRegistrationProvider, [](const auto&, const auto&) {}));
        _subscriptions.push_back(scope.listen(notifications::systemNoticeControllerProvider, [](const auto&, const auto&) {}));
    } catch (const std::exception& error) {
        qWarning() << "the system notices could not start:" << error.what();
    }

    _inactivityNotice = std::make_unique<InactivityReturnNotice>(*_lifecycle, _host, QPointer(_messenger.get()));

    connect(_lifecycle.get(), &platform::AppLifecycle::stateChanged, this, &TrivaloAppModel::onLifecycle);
    connect(_navigator.get(), &navigation::Navigator::stackChanged, this, &TrivaloAppModel::dropLeftGates);
    // The observer is not owned by the root, so dispose() has to take it off the navigator again.
    _navigator->addObserver(&appRouteObserver());

    // The first refresh waits for a frame, and dispose() may have run by then, hence the check.
    async::scheduleFrameCallback(this, [this] {
        if (!_disposed) refreshCatalog();
    });
    if (_catalog) {
        // The timer keeps ticking in the background, but a tick there asks for nothing.
        // onLifecycle makes up for the skipped ticks with one refresh when the app is resumed.
        _refreshTimer = _clock.createPeriodicTimer(catalogRefreshPeriod, [this] {
            if (_lifecycle->state() == platform::AppLifecycleState::resumed) refreshCatalog();
        });
    }

    // The shared pointer lies outside the root, and a root made later overwrites it. That is why
    // dispose() clears it only when it still points to this root's own bridge, and does the same
    // for the legal documents.
    theme::ThemeBridge::setShared(_theme.get());
    support::LegalDocuments::setShared(_legalDocuments.get());
    // The address of the container serves as the mark of ownership for these three models:
    // dispose() takes it back only if it is still this root's container that they share.
    profile::AuthenticatedAvatarModel::setSharedContainer(&_scope);
    calls::CallsPageModel::setSharedContainer(&_scope);
    conversations::ChatLocationBubbleModel::setSharedContainer(&_scope);
    _locationPages = std::make_unique<conversations::ChatLocationPages>(_scope, QPointer(_navigator.get()));
    conversations::ChatLocationPages::setShared(_locationPages.get());
    _settingsPages = std::make_unique<settings::SettingsPages>(_scope, *_navigator, *_messenger, platformUsesDarkColors());
    settings::SettingsPages::setShared(_settingsPages.get());
    // The info pages reach the wallpaper page through here: the conversation screens do not
    // know the settings screens.
    _directInfoServices = std::make_unique<conversations::AppDirectInfoServices>(
        _scope, QPointer(_navigator.get()), QPointer(_messenger.get()),
        [scope = &_scope, navigator = QPointer(_navigator.get()), messenger = QPointer(_messenger.get())](
            const QString& userId) {
            settings::openChatWallpaperPage(settings::ChatWallpaperGalleryHost{scope, navigator, messenger}, userId);
        });
    conversations::DirectInfoServices::setShared(_directInfoServices.get());
    _profilePages = std::make_unique<profile::ProfilePages>(_scope, *_navigator, *_messenger);
    profile::ProfilePages::setShared(_profilePages.get());
    _contactPages = std::make_unique<contacts::ContactPages>(_scope, *_navigator);
    contacts::ContactPages::setShared(_contactPages.get());
    _videoDemoPages = std::make_unique<media::VideoDemoPages>(_scope, *_navigator, _host);
    media::VideoDemoPages::setShared(_videoDemoPages.get());
    _notificationPages = std::make_unique<notifications::NotificationPages>(_scope, *_navigator, *_messenger);
    notifications::NotificationPages::setShared(_notificationPages.get());
    // Set only now because the notification pages did not exist when the info services were made.
    // The weak pointer goes null when dispose() resets the pages, and a later request for the
    // picker then does nothing.
    _directInfoServices->setCallTonePicker(
        [pages = QPointer<notifications::NotificationPages>(_notificationPages.get())] {
            if (pages) pages->openCallTonePicker();
        });
    _newConversationPages =
        std::make_unique<conversations::NewConversationPages>(_scope, *_navigator, QPointer(_messenger.get()));
    _newConversationPages->setHooks({.openGroupCreation = [this] { openGroupCreation(); }});
    conversations::NewConversationPages::setShared(_newConversationPages.get());
    // The first argument names the owner of the entry; dispose() passes the same pointer when it
    // clears the services. The lambda builds a fresh set of services on each call, so a page gets
    // what the container holds at that moment.
    home::HomePageModel::setSharedServices(this, [this] {
        return home::HomePageModel::appServices(_scope, QPointer(_messenger.get()), QPointer(_navigator.get()));
    });
    conversations::ConversationListPageModel::setSharedServices(this, [this] { return listPageServices(); });
    conversations::GroupCreationPageModel::setSharedServices(this, [this] { return groupCreationServices(); });
    conversations::GroupDetailsPageModel::setSharedHosts(this, [this](const QString& conversationId) {
        // The host that is returned may call back after the root has gone. The weak pointer then
        // makes leaving the group a no-op instead of a call on a destroyed object.
        const QPointer<TrivaloAppModel> self(this);
        return conversations::makeGroupDetailsPageHost(_scope, QPointer(_navigator.get()), QPointer(_messenger.get()),
                                                       conversationId, [self] {
                                                           if (self) self->go(QStringLiteral("/"));
                                                       });
    });
    conversations::setDirectInfoSharedMessenger(this, QPointer(_messenger.get()));
    // When the root has gone the opener still returns a finished task, so a caller that awaits it
    // simply goes on.
    conversations::setGroupDetailsOpener(this, [self = QPointer<TrivaloAppModel>(this)](conversations::Conversation group) {
        return self ? self->openGroupDetails(group) : showUntilClosed({}, {});
    });
    conversations::ChatPointMapModel::setSharedServices(this, [this] {
        return conversations::ChatPointMapModel::servicesOf(_scope, QPointer(_messenger.get()));
    });
    // After the session follower: a link drained after the frame finds the session's scope open.
    _contactLinkHost = std::make_unique<contacts::ContactLinkHost>(
        _scope, [navigator = _navigator.get()] { return navigator; }, QPointer(_messenger.get()),
        std::make_shared<conversations::LinkedChatPages>(_scope, QPointer(_messenger.get())));
    _noticeChatOpener = std::make_unique<notifications::NotificationChatOpener>(
        notifications::NotificationChatOpener::appServices(
            _scope, [navigator = QPointer(_navigator.get())]() -> navigation::Navigator* { return navigator.data(); },
            QPointer(_messenger.get())));
    // The stored function leads to _noticeChatOpener, so dispose() clears it from the provider
    // before it destroys the opener.
    _scope.read(notifications::notificationChatOpenerProvider)->set(_noticeChatOpener->function());
    _presenceDisplay = std::make_unique<formatting::PresenceDisplay>(_scope, _uiText.get());
    formatting::PresenceDisplay::setShared(_presenceDisplay.get());

    // The routes must be in place before go(): with an empty router "/" would find no match and
    // the not-found page would be shown.
    buildRouter();
    go(QStringLiteral("/"));
    // After the home's route: the call page is pushed above it, never below.
    calls::DirectCallPresentationCoordinator::Options presentation;
    presentation.navigator = _navigator.get();
    presentation.page = calls::directCallPageFactory(_scope, QPointer(_messenger.get()));
    presentation.messenger = _messenger.get();
    _callPresentation = std::make_unique<calls::DirectCallPresentationCoordinator>(_scope, _clock, std::move(presentation));
}

// The owner may have called dispose() already; its flag makes this second call return at once.
TrivaloAppModel::~TrivaloAppModel() { dispose(); }

// Returns null when the picker in use is of another kind, so QML has to allow for that. Otherwise
// QML gets an object that _filePicker owns, and the engine is told not to delete it.
platform::DialogFilePicker* TrivaloAppModel::filePickerObject() const {
    auto* picker = dynamic_cast<platform::DialogFilePicker*>(_filePicker.get());
    if (picker) QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
    return picker;
}

// Connects the slots for opened and closing first and listens to the account last. That listener
// is also called for the state that is already there, so a user who is signed in at the start
// opens the session while the slots are in place; the other way round, its first start would be
// missed.
void TrivaloAppModel::followSession(state::ProviderContainer& scope) {
    _session = scope.read(auth::sessionScopeProvider);
    // Kept alive by the root for as long as each session: it registers once per session.
    connect(_session.get(), &auth::SessionScope::opened, this, [this](state::ProviderContainer* session) {
        // Each on its own: a failure of one must neither leave this slot nor keep the other from starting.
        try {
            (void)session->read(deviceModelRegistrationProvider);
        } catch (const std::exception& error) {
            qWarning() << "the device registration could not start:" << error.what();
        }
        try {
            // The stored upload batches resume as the session starts, not when a chat first opens.
            if (_scope.read(config::useApiServicesProvider)) {
                (void)session->read(conversations::attachmentUploadManagerProvider);
            }
        } catch (const std::exception& error) {
            qWarning() << "the session's uploads could not start:" << error.what();
        }
        try {
            // Returning here leaves the whole slot, not just this block, so a step added below
            // would be skipped whenever the server's services are off.
            if (!_scope.read(config::useApiServicesProvider)) return;
            // The listener ignores the state; holding the subscription is what keeps the call
            // controller listened to during the session. The assignment also replaces a
            // subscription that was held before.
            _sessionCalls = session->listen(calls::directCallControllerProvider,
                                            [](const std::optional<calls::DirectCallState>&, const calls::DirectCallState&) {});
        } catch (const std::exception& error) {
            qWarning() << "the session's calls could not start:" << error.what();
        }
    });
    // The subscription belongs to the closing session's container, so it is given up while that
    // container still exists.
    connect(_session.get(), &auth::SessionScope::closing, this, [this] { _sessionCalls.close(); });
    // The old session closes before a new one opens, inside this listener, so nothing of it
    // outlives the change.
    _subscriptions.push_back(scope.listen(
        auth::authControllerProvider,
        [this](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
            // Only the identity is handed on. Which account states amount to a different session
            // is thus settled in SessionScope, not here.
            _session->follow(next.sessionIdentity());
        },
        true));
    // The own profile is bound to each session as it begins (and, with the server's services,
    // loaded then), not only once some screen first shows it.
    (void)scope.read(profile::currentProfileControllerProvider.controller);
}

// Takes the root apart once, whether it is called by hand or from the destructor. Timers and
// signals go first so that nothing calls back in, then the call route, the gates and the pages,
// then the session's scope, and last the pointers the features share. Something new that uses the
// session must be released before _session->close().
void TrivaloAppModel::dispose() {
    if (_disposed) return;
    // Set before anything is torn down, because go(), the group openers and the scheduled refresh
    // test it: a callback raised in the middle of the teardown then finds the root closed.
    _disposed = true;
    if (_refreshTimer) _refreshTimer->cancel();
    _refreshTimer.reset();
    disconnect(_lifecycle.get(), nullptr, this, nullptr);
    if (_catalog) _catalog->dispose();
    // From here on stack changes no longer reach dropLeftGates(), so the teardown below does not
    // touch _gates through that slot while the call route leaves.
    disconnect(_navigator.get(), nullptr, this, nullptr);
    _navigator->removeObserver(&appRouteObserver());
    // Dropped well before the session closes. The account listener is among them, so an account
    // change during the teardown can no longer open a new session.
    _subscriptions.clear();
    // The call route leaves with the root, before the session's controller goes.
    if (_callPresentation) _callPresentation->dispose();
    _inactivityNotice.reset();
    _gates.clear();
    // The settings pages' models read the process providers: they go with the root.
    _settingsPages.reset();
    // The profile pages hold the session's controllers: they go before its scope closes.
    _profilePages.reset();
    _contactPages.reset();
    _videoDemoPages.reset();
    _notificationPages.reset();
    _newConversationPages.reset();
    // So do the linked chats with their session's directory.
    _contactLinkHost.reset();
    // A notice after the root has gone opens nothing.
    _scope.read(notifications::notificationChatOpenerProvider)->clear();
    _noticeChatOpener.reset();
    // Nobody follows the session state any more: its scope closes with the root.
    disconnect(_session.get(), nullptr, this, nullptr);
    _session->close();
    // Only the root whose objects QML still holds lets go of them.
    if (theme::ThemeBridge::shared() == _theme.get()) theme::ThemeBridge::setShared(nullptr);
    if (support::LegalDocuments::shared() == _legalDocuments.get()) support::LegalDocuments::setShared(nullptr);
    if (formatting::PresenceDisplay::shared() == _presenceDisplay.get()) formatting::PresenceDisplay::setShared(nullptr);
    home::HomePageModel::clearSharedServices(this);
    conversations::ConversationListPageModel::clearSharedServices(this);
    conversations::GroupCreationPageModel::clearSharedServices(this);
    conversations::GroupDetailsPageModel::clearSharedHosts(this);
    conversations::clearDirectInfoSharedMessenger(this);
    conversations::clearGroupDetailsOpener(this);
    conversations::ChatPointMapModel::clearSharedServices(this);
    if (profile::AuthenticatedAvatarModel::sharedContainer() == &_scope)
        profile::AuthenticatedAvatarModel::setSharedContainer(nullptr);
    if (calls::CallsPageModel::sharedContainer() == &_scope) calls::CallsPageModel::setSharedContainer(nullptr);
    if (conversations::ChatLocationBubbleModel::sharedContainer() == &_scope)
        conversations::ChatLocationBubbleModel::setSharedContainer(nullptr);
    if (conversations::ChatLocationPages::shared() == _locationPages.get()) conversations::ChatLocationPages::setShared(nullptr);
    if (conversations::DirectInfoServices::shared() == _directInfoServices.get())
        conversations::DirectInfoServices::setShared(nullptr);
}

// Starts from the list page's default services and replaces the openings that need something of
// the root: its profile pages or its router.
conversations::ConversationListPageModel::Services TrivaloAppModel::listPageServices() {
    auto services = conversations::ConversationListPageModel::appServices(_scope, QPointer(_messenger.get()));
    // The pages outlive nothing of the root, but a page may still ask while the root goes.
    const QPointer<TrivaloAppModel> self(this);
    services.openProfile = [self] {
        // dispose() resets _profilePages while the root object itself is still alive, so a live
        // weak pointer is not enough: the flag and the pages are tested too.
        if (self && !self->_disposed && self->_profilePages) self->_profilePages->openProfile(false);
    };
    services.openGroupCreation = [self] {
        if (self) self->openGroupCreation();
    };
    // A plain lambda that returns a task made elsewhere, not a coroutine. A coroutine lambda would
    // reach its captured pointer through the lambda object, which would then have to live until
    // the page closes.
    services.openGroupDetails = [self](conversations::Conversation group) -> QCoro::Task<void> {
        if (!self) return showUntilClosed({}, {});
        return self->openGroupDetails(group);
    };
    return services;
}

// The returned task completes when the details page has left the navigator, or at once when the
// root is disposed or no route matches. As this is not a coroutine itself, the group is read only
// before it returns, and the reference need not stay valid while the page is open.
QCoro::Task<void> TrivaloAppModel::openGroupDetails(const conversations::Conversation& group) {
    if (_disposed) return showUntilClosed({}, {});
    std::optional<navigation::Route> route = _router.routeFor(QStringLiteral("/groups/") + network::pathSegment(group.id));
    if (!route) return showUntilClosed({}, {});
    return showUntilClosed(QPointer(_navigator.get()), *route);
}

// Pushes the page instead of calling go(), so whatever is open stays below it and is there again
// once the page closes.
void TrivaloAppModel::openGroupCreation() {
    if (_disposed) return;
    if (std::optional<navigation::Route> route = _router.routeFor(QStringLiteral("/groups/new"))) _navigator->push(*route);
}

// Gives the group creation page its services as lambdas that capture by value: weak pointers to
// the navigator, the messenger and this root, a shared pointer to the session scope, and a plain
// pointer to the process container, which has to outlive the page.
conversations::GroupCreationPageServices TrivaloAppModel::groupCreationServices() {
    using conversations::GroupCreationController;
    conversations::GroupCreationPageServices services;
    state::ProviderContainer* process = &_scope;
    const QPointer<navigation::Navigator> navigator(_navigator.get());
    const QPointer<navigation::Messenger> messenger(_messenger.get());
    const QPointer<TrivaloAppModel> self(this);
    // The page is made while its route is being shown: the newest creation route is its own.
    std::optional<navigation::Route> page;
    // Goes from the bottom of the stack to the top without stopping, so of two creation routes the
    // upper one is kept. If there is none, page stays empty: openChat then does nothing and leave
    // goes to "/".
    for (const navigation::Route& route : _navigator->routes()) {
        if (route.name() == QStringLiteral("/groups/new")) page = route;
    }
    const std::shared_ptr<auth::SessionScope> sessions = _session;
    // Tells the callback the creation controller of the open session, and null when there is no
    // session or the controller cannot start. The watch lasts as long as the returned handle is
    // held.
    services.followController = [sessions](std::function<void(GroupCreationController*)> callback) -> std::shared_ptr<void> {
        // The context is the receiver of both connections below. When the last handle goes, Qt
        // disconnects them as the context is destroyed, and the subscription ends with the same
        // object.
        struct Watch {
            QObject context;
            state::Subscription controller;
        };
        auto watch = std::make_shared<Watch>();
        // Captures a raw pointer because this lambda is stored in the connections. A shared
        // pointer there would keep the watch alive, the watch would keep the connections, and
        // dropping the handle would end nothing.
        const auto attach = [held = watch.get(), callback](state::ProviderContainer* session) {
            // The previous subscription is dropped before anything else, so the watch does not
            // listen to two sessions at once, and with no new session it listens to none.
            held->controller = {};
            if (session == nullptr) {
                callback(nullptr);
                return;
            }
            try {
                // The notified values are ignored: the callback needs the controller object, which
                // is read from the session. The final true asks for a first call at once, so the
                // page does not wait for a change to get its controller.
                held->controller = session->listen(
                    conversations::groupCreationControllerProvider,
                    [session, callback](const auto&, const auto&) {
                        callback(&session->read(conversations::groupCreationControllerProvider.controller));
                    },
                    true);
            } catch (const std::exception& error) {
                qWarning() << "the group creation could not start:" << error.what();
                // To the page a failed start looks the same as having no session.
                callback(nullptr);
            }
        };
        QObject::connect(sessions.get(), &auth::SessionScope::opened, &watch->context, attach);
        // Passing null makes the page let go of the controller while the session that owns it is
        // still there.
        QObject::connect(sessions.get(), &auth::SessionScope::closing, &watch->context, [attach] { attach(nullptr); });
        // The two signals tell only of later changes, so the session that is open now, or null, is
        // handed over directly.
        attach(sessions->container());
        return watch;
    };
    services.sessionIdentity = [process] { return process->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    // The subscription is returned as a shared pointer to void, which still remembers how to
    // destroy the real type. Dropping the handle therefore ends the listening, though the page
    // knows nothing of Subscription.
    services.followSignedIn = [process](std::function<void(bool)> callback) -> std::shared_ptr<void> {
        return std::make_shared<state::Subscription>(process->listen(
            auth::sessionAuthStateProvider,
            [callback](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                callback(next.isAuthenticated());
            },
            true));
    };
    // Puts the new group's chat in the place of the creation page, so going back from the chat
    // does not lead to the finished form. If that page has already left the stack, the user has
    // moved on and no chat is forced on them.
    services.openChat = [process, navigator, messenger, page](const conversations::Conversation& group) {
        if (!navigator || !page || !navigator->contains(*page)) return;
        std::unique_ptr<conversations::HistoryConversationPageModel> model = conversations::makeHistoryConversationPage(
            *process, group, false,
            [messenger](const QString& text) {
                if (messenger) messenger->showSnackBar(text);
            },
            nullptr, navigator);
        // The route carries the model only as a plain QObject pointer, which does not keep it
        // alive. Ownership stays in the local unique pointer until the replace below takes it
        // over.
        const navigation::Route chat(QStringLiteral("group-chat"),
                                     QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/NewConversationChatPage.qml")),
                                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
        // The live chat there counts as shown only while its route is on top.
        model->setRoute(navigator, chat);
        // The model is moved last, after the route has taken its address and setRoute has been
        // called on it.
        navigator->replace(*page, chat, navigation::sharePageModel(std::move(model)));
    };
    services.popToFirst = [navigator] {
        // The predicate holds for no route, so it never stops the popping early; how far it goes
        // is left to the navigator.
        if (navigator) navigator->popUntil([](const navigation::Route&) { return false; });
    };
    services.leave = [self, navigator, page] {
        // Pops only if the creation page is on top with something below it. For example, with "/"
        // under "/groups/new" the page is popped, but when "/groups/new" was reached through go()
        // it is the only route, nothing can be popped, and the root goes to "/" instead.
        if (navigator && page && navigator->isCurrent(*page) && navigator->canPop()) {
            navigator->maybePop();
        } else if (self) {
            self->go(QStringLiteral("/"));
        }
    };
    return services;
}

// Reads the layout, the appearance and the mode anew each time, so one function serves every
// listener whichever provider changed. The light and the dark theme are both built, so a change of
// mode only has to choose between them.
void TrivaloAppModel::updateThemes() {
    const theme::TrivaloUiLayout layout = _scope.read(theme::activeUiLayoutProvider);
    const theme::AppearancePreferences appearance = _scope.read(theme::effectiveAppearanceProvider);
    const QString family = theme::fontFamily(appearance.font);
    _theme->setThemes(layout, theme::TrivaloTheme::lightFor(layout, appearance.accent, family),
                      theme::TrivaloTheme::darkFor(layout, appearance.accent, family));
    _theme->setMode(modeFor(_scope.read(theme::themeControllerProvider)));
    _theme->setTextScale(theme::AppearanceTextScaler::forSize(appearance.size, 1.0).textScaleFactor());
}

// Acts only on a return to the foreground: the catalog is refreshed with or without a session, the
// device registration is looked at only when one is open.
void TrivaloAppModel::onLifecycle(platform::AppLifecycleState state) {
    if (_disposed || state != platform::AppLifecycleState::resumed) return;
    refreshCatalog();
    state::ProviderContainer* session = _session->container();
    if (session == nullptr) return;
    const std::shared_ptr<DeviceModelRegistration> registration = session->read(deviceModelRegistrationProvider);
    // An empty optional does not equal false, so a registration that is still running or ended in
    // an error is left alone. Only a run that finished with false is started again.
    if (registration && registration->lastResult() == false) registration->rerun();
}

void TrivaloAppModel::refreshCatalog() {
    if (_catalog) _catalog->refresh();
}

// Makes a gate and its route as a pair: the route carries the gate to QML as an argument, and the
// gate learns its route before it starts to follow the scope. _gates owns the gate from then on.
// Each call makes a new pair, even for the same name, which is why the map is keyed by route id.
navigation::Route TrivaloAppModel::gateRoute(const QString& name, const QUrl& child, const QVariantMap& childArguments) {
    const RootPages pages = _scope.read(rootPagesProvider);
    auth::AuthGateSetup setup;
    setup.localHistoryEnabled = _scope.read(auth::localHistoryEnabledProvider);
    setup.childComponent = child;
    setup.childArguments = childArguments;
    const auth::SignInPageHook signIn = _scope.read(auth::signInPageProvider);
    setup.signInPage = signIn.page;
    // A hook with its own factory comes first. A hook that names only a page gets the root's
    // default model for it, and with neither the gate is left without a model factory.
    if (signIn.makeModel) {
        setup.makeSignInPage = [this, make = signIn.makeModel](auth::AuthGateModel&) { return make(_scope); };
    } else if (!signIn.page.isEmpty()) {
        setup.makeSignInPage = [this](auth::AuthGateModel&) { return makeSignInPageModel(_scope, *_messenger); };
    }
    setup.homePage = pages.home;
    setup.navigator = _navigator.get();
    setup.isRouterPage = [this](const navigation::Route& route) { return isRouterPage(route); };
    auth::addStartupPages(setup, _scope);
    auto gate = std::make_unique<auth::AuthGateModel>(std::move(setup), _scope.read(auth::authControllerProvider));
    navigation::Route route(name, gateComponent, {{QStringLiteral("gate"), QVariant::fromValue<QObject*>(gate.get())}});
    gate->attachRoute(route);
    gate->follow(_scope);
    // Moving the unique pointer does not move the gate itself, so the raw pointer stored in the
    // route stays valid.
    _gates.emplace(route.id(), std::move(gate));
    return route;
}

void TrivaloAppModel::buildRouter() {
    _router.add(QStringLiteral("/"), [this](const navigation::RouteMatch&) {
        return gateRoute(QStringLiteral("/"), {}, {});
    });
    // The word "new" would fit the pattern with the conversation id as well, so this exact path is
    // added ahead of it.
    _router.add(QStringLiteral("/groups/new"), [this](const navigation::RouteMatch&) {
        return gateRoute(QStringLiteral("/groups/new"), orPending(_scope.read(rootPagesProvider).groupCreation), {});
    });
    _router.add(QStringLiteral("/groups/:conversationId"), [this](const navigation::RouteMatch& match) {
        // Blanks around the id are cut off, so " 42 " reaches the page as "42". If nothing is
        // left, the gate shows the invalid-group page and passes no id.
        const QString id = match.parameters.value(QStringLiteral("conversationId")).trimmed();
        if (id.isEmpty()) return gateRoute(QStringLiteral("/groups/:conversationId"), invalidGroupComponent, {});
        return gateRoute(QStringLiteral("/groups/:conversationId"), orPending(_scope.read(rootPagesProvider).groupDetails),
                         {{QStringLiteral("conversationId"), id}});
    });
}

// Makes the location the only page on the stack. With A at the bottom and B and C above it, C is
// removed first, then B, and finally A is replaced by the new route, so the stack is not empty in
// between. An unknown location shows the not-found page but is still recorded as the current
// location.
void TrivaloAppModel::go(const QString& location) {
    if (_disposed) return;
    std::optional<navigation::Route> route = _router.routeFor(location);
    if (!route) route = navigation::Route(QStringLiteral("not-found"), notFoundComponent);
    // The loop below works on this copy, because removeRoute changes the navigator's own list
    // while it runs.
    const std::vector<navigation::Route> stack = _navigator->routes();
    if (stack.empty()) {
        _navigator->push(*route);
    } else {
        // The router's page list is one page: the new one takes the bottom place and everything
        // pushed above the old one leaves with it.
        for (auto it = stack.rbegin(); it != stack.rend() - 1; ++it) _navigator->removeRoute(*it);
        _navigator->replace(stack.front(), *route);
    }
    // Set and announced only after the stack has changed, so whoever reacts to locationChanged and
    // asks for currentGate() gets the gate of the new location.
    _location = location;
    emit locationChanged();
}

// Looks at the bottom route, not the visible one, so pages pushed above do not change the answer.
// The result is null for an empty stack and for a bottom route without a gate, such as the
// not-found page.
auth::AuthGateModel* TrivaloAppModel::currentGate() const {
    const std::vector<navigation::Route> stack = _navigator->routes();
    if (stack.empty()) return nullptr;
    const auto found = _gates.find(stack.front().id());
    return found == _gates.end() ? nullptr : found->second.get();
}

// A route pushed by openGroupDetails or openGroupCreation has a gate as well, but it lies above
// the bottom and so does not count as the router's page.
bool TrivaloAppModel::isRouterPage(const navigation::Route& route) const {
    const std::vector<navigation::Route> stack = _navigator->routes();
    return !stack.empty() && stack.front() == route;
}

// Runs on stack changes and brings the kept chats and gates in line with the routes that remain. A
// replaced route counts as gone, since its id is no longer found on the stack.
void TrivaloAppModel::dropLeftGates() {
    navigation::chatOnRoute().forgetAllBut(_navigator->routes());
    for (auto it = _gates.begin(); it != _gates.end();) {
        bool onStack = false;
        for (const navigation::Route& route : _navigator->routes()) onStack = onStack || route.id() == it->first;
        // A gate whose route left is released after the change has been delivered, never while
        // the QML page that binds to it may still be reading it.
        if (!onStack) {
            // release() empties the unique pointer first, so the erase below destroys only an
            // empty entry and deleteLater remains the one deletion of the gate. erase returns the
            // next entry, which is why the loop header does not advance.
            it->second.release()->deleteLater();
            it = _gates.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace trivalo::root
