/*
 * Opens the own profile page and connects its model to the rest of the app. openProfile() takes
 * the open session's controller, builds the steps that lead to the dialogs, the other screens, the
 * clipboard and the sign-out, and pushes a route that carries the model. An entry in _pages, keyed
 * by the route's id, holds the subscriptions that feed the model. They end in one of two ways: the
 * session's closing clears those on its container, and dropLeft() removes the whole entry once the
 * route is off the stack. The steps can run long after openProfile() has returned, so they hold
 * the navigator and the dialogs by QPointer, while the process container is a plain pointer that
 * has to outlive them.
 */
#include "features/profile/presentation/profile_pages.h"

#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_providers.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"
#include "features/conversations/presentation/camera/chat_camera_page.h"
#include "features/profile/application/profile_controller.h"
#include "features/profile/data/avatar_file_picker.h"
#include "features/profile/data/avatar_generator.h"
#include "features/profile/data/phone_verification.h"
#include "features/profile/presentation/avatar_generation_page.h"
#include "features/profile/presentation/phone_verification_page.h"
#include "features/profile/presentation/profile_page_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include <vector>

namespace trivalo::profile {
namespace {

// Returns a reference to the one static pointer, so the same function serves reading and setting.
// The pointer does not own the object.
ProfilePages*& sharedPages() {
    static ProfilePages* pages = nullptr;
    return pages;
}

QUrl page(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Profile/") + QLatin1String(file)); }

// A failure of the controller's logout passes through to the model's sign-out run, which shows the
// message and makes the page usable again.
QCoro::Task<void> logout(state::ProviderContainer* container) {
    auth::AuthController& controller = container->read(auth::authControllerProvider.controller);
    co_await controller.logout();
}

// With the page's dialogs already gone the question counts as cancelled.
QCoro::Task<std::optional<ProfilePhotoAction>> askSheet(QPointer<ProfilePageDialogs> dialogs,
                                                         ProfilePageDialogs::SheetRequest request) {
    if (!dialogs) co_return std::nullopt;
    // Named first: g++ 12 destroys a by-value argument of a co_await expression twice.
    QCoro::Task<std::optional<ProfilePhotoAction>> chosen = dialogs->choosePhotoAction(std::move(request));
    co_return co_await std::move(chosen);
}

// Missing dialogs answer no, so nothing is removed without a confirmation.
QCoro::Task<bool> askRemoval(QPointer<ProfilePageDialogs> dialogs) {
    if (!dialogs) co_return false;
    co_return co_await dialogs->confirmRemoval();
}

QCoro::Task<bool> askSignOut(QPointer<ProfilePageDialogs> dialogs) {
    if (!dialogs) co_return false;
    co_return co_await dialogs->confirmSignOut();
}

// A coroutine of its own so that the picker lives in the frame until the picking has ended.
QCoro::Task<std::optional<QString>> pickFile(std::shared_ptr<platform::FilePicker> files) {
    PlatformAvatarFilePicker picker(std::move(files));
    auto picking = picker.pickProfileAvatar();
    co_return co_await picking;
}

}  // namespace

// One pushed profile page: its model and what keeps the session's controllers it shows alive.
// The model is shared with the navigator's page, so a page on its way out (after a sign-out, in its
// exit transition) still reads it; the session's controllers are let go of all the same.
struct ProfilePages::Page {
    // Declared first and so destroyed last: the callbacks of the watches below use the plain model
    // pointer and must end before this share is released.
    std::shared_ptr<ProfilePageModel> model;
    // Subscriptions on the session's container, cleared as soon as that session closes.
    std::vector<state::Subscription> sessionWatches;
    // On the process container, so it goes on after the session closes and still tells the model
    // that the identity has changed.
    state::Subscription authWatch;
    // Its handler holds a plain pointer to this entry and its context object is the model, so it
    // has to be cut by hand when the entry goes first.
    QMetaObject::Connection sessionClosing;
    // The model may outlive this entry while its view lets go of it.
    ~Page() { QObject::disconnect(sessionClosing); }
};

ProfilePages::ProfilePages(state::ProviderContainer& container, navigation::Navigator& navigator,
                           navigation::Messenger& messenger, QObject* parent)
    : QObject(parent), _container(container), _navigator(&navigator), _messenger(&messenger) {
    // Watching the stack covers every way a page can leave, not only back().
    connect(&navigator, &navigation::Navigator::stackChanged, this, &ProfilePages::dropLeft);
}

ProfilePages::~ProfilePages() {
    // Another instance may have been set as shared meanwhile; that one stays.
    if (sharedPages() == this) sharedPages() = nullptr;
}

void ProfilePages::setShared(ProfilePages* pages) { sharedPages() = pages; }

ProfilePages* ProfilePages::shared() { return sharedPages(); }

// The QML engine would otherwise take ownership of the singleton it gets here and delete an object
// that the C++ side owns. Null when none has been set.
ProfilePages* ProfilePages::create(QQmlEngine*, QJSEngine*) {
    ProfilePages* pages = sharedPages();
    if (pages) QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    return pages;
}

// Does nothing without a navigator, an open session container and an identity. Each call builds a
// new model, route and entry.
void ProfilePages::openProfile(bool openPhotoEditor) {
    const std::shared_ptr<auth::SessionScope> scope = _container.read(auth::sessionScopeProvider);
    state::ProviderContainer* session = scope ? scope->container() : nullptr;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = scope ? scope->identity() : std::nullopt;
    if (!_navigator || session == nullptr || !identity) return;

    auto entry = std::make_unique<Page>();
    // The listener is empty on purpose: the subscription keeps the controller alive while the page
    // shows it, and is taken before the controller is read.
    entry->sessionWatches.push_back(session->listen(profileControllerProvider, [](const auto&, const auto&) {}));
    ProfileController& controller = session->read(profileControllerProvider.controller);

    // An empty route for now, shared with the isTopRoute step, which is built before the real
    // route can exist. The real one is assigned into it further down.
    auto route = std::make_shared<navigation::Route>();
    // Created without a parent; the model's constructor adopts it, so it is deleted with the
    // model.
    auto dialogs = new ProfilePageDialogs();
    const QPointer<ProfilePageDialogs> asked(dialogs);
    state::ProviderContainer* process = &_container;
    const QPointer<navigation::Navigator> navigator = _navigator;
    ProfilePageSteps steps;
    steps.choosePhotoAction = [asked, session, scope](ProfilePageDialogs::SheetRequest request) {
        // Taken out before the request is moved away, since the watch below needs it.
        const QString userId = request.userId;
        QCoro::Task<std::optional<ProfilePhotoAction>> answer = askSheet(asked, std::move(request));
        // The sheet's generation row follows the server's answer while it is open.
        if (asked && scope->container() == session) {
            // The scope still holds the same container here, so the plain session pointer may be
            // used. After a change of session the sheet opens without this watch.
            asked->watchGeneration(session->listen(
                avatarGenerationEnabledProvider(userId),
                [asked](const auto&, const AvatarGenerationAvailability& next) {
                    // Checked again because the answer may come after the dialogs are gone.
                    if (asked) asked->setGenerationAvailable(next.enabled);
                },
                true));
        }
        return answer;
    };
    steps.confirmRemoval = [asked] { return askRemoval(asked); };
    steps.pickFile = [process] { return pickFile(process->read(platform::filePickerProvider)); };
    steps.confirmSignOut = [asked] { return askSignOut(asked); };
    steps.takeCameraPhoto = [navigator, process]() -> QCoro::Task<std::optional<conversations::ChatCameraPhoto>> {
        // Without a navigator the camera answers as if it had been cancelled, through a task that
        // is already complete.
        if (!navigator) return []() -> QCoro::Task<std::optional<conversations::ChatCameraPhoto>> { co_return std::nullopt; }();
        conversations::ChatCameraPageOptions options = conversations::ChatCameraPageOptions::forProfilePhoto();
        options.lifecycle = process->read(platform::appLifecycleProvider);
        return conversations::openChatCameraPage(*navigator, options);
    };
    steps.generateImage = [navigator, process](auth::AuthenticatedSessionIdentity who) -> QCoro::Task<std::optional<QByteArray>> {
        if (!navigator) return []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }();
        return openAvatarGenerationPage(*process, *navigator, who);
    };
    steps.openPhoneVerification = [navigator, process] {
        if (navigator) openPhoneVerificationPage(*process, *navigator);
    };
    steps.signOut = [process] { return logout(process); };
    steps.leaveToFirstRoute = [navigator] {
        // The predicate accepts no route, so nothing above the first one stops the popping.
        if (navigator) navigator->popUntil([](const navigation::Route&) { return false; });
    };
    steps.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    steps.isTopRoute = [navigator, route] {
        // Reads the shared route at the time of the call, when it already holds the pushed one.
        return navigator && navigator->isCurrent(*route);
    };

    contacts::MyContactLinkSteps linkSteps;
    linkSteps.sessionIdentity = [process] { return process->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    // Looks the session up on each call, because it may have closed or changed since the page was
    // opened; without one there is no directory.
    linkSteps.directory = [process]() -> std::shared_ptr<contacts::ContactDirectory> {
        const std::shared_ptr<auth::SessionScope> sessions = process->read(auth::sessionScopeProvider);
        state::ProviderContainer* open = sessions ? sessions->container() : nullptr;
        return open ? open->read(contacts::contactDirectoryProvider) : nullptr;
    };
    linkSteps.linkOrigin = _container.read(contacts::contactLinkOriginProvider);
    linkSteps.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    // A child of the dialogs object, which is itself a child of the model, so both go with the
    // model. The step below still checks its QPointer before showing it.
    auto linkDialog = new contacts::MyContactLinkDialogModel(std::move(linkSteps), _messenger, dialogs);
    const QPointer<contacts::MyContactLinkDialogModel> shownLink(linkDialog);
    steps.showMyContactLink = [shownLink]() -> QCoro::Task<void> {
        if (!shownLink) return []() -> QCoro::Task<void> { co_return; }();
        return shownLink->show();
    };

    entry->model = navigation::sharePageModel(
        std::make_unique<ProfilePageModel>(controller, std::move(steps), _messenger, openPhotoEditor, dialogs));
    ProfilePageModel* model = entry->model.get();
    model->setContactLinkDialog(linkDialog);
    // Hands over the identity and the services setting together, so the model does not publish one
    // without the other. The plain model pointer is good as long as the entry's watch is, since
    // the entry shares the model.
    const auto followSession = [this, model] {
        model->setSession(_container.read(auth::sessionAuthStateProvider).sessionIdentity(),
                          _container.read(config::useApiServicesProvider));
    };
    entry->authWatch = _container.listen(auth::sessionAuthStateProvider, [followSession](const auto&, const auto&) { followSession(); });
    // Called once by hand so that the model knows its session before the page is pushed.
    followSession();
    entry->sessionWatches.push_back(session->listen(
        profilePhoneProvider(identity->userId),
        [model](const auto&, const ProfilePhone& next) {
            // While the number is loading, the one already shown is left in place.
            if (!next.loading) model->setPhoneNumber(next.phone);
        },
        true));
    // The session's controllers go with it; the page then shows nothing of them.
    Page* raw = entry.get();
    // raw stays valid when the entry moves into _pages, because only the owning pointer moves and
    // not the object.
    raw->sessionClosing = connect(scope.get(), &auth::SessionScope::closing, model, [raw] { raw->sessionWatches.clear(); });

    *route = navigation::Route(QStringLiteral("profile"), page("ProfilePage.qml"),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
    // Taken before the entry is moved into the map; the navigator gets a share of its own.
    const navigation::Navigator::PageModel shared = entry->model;
    // Stored before the push, so modelOf() already finds the model if it is asked while the page
    // is being made.
    _pages.emplace(route->id(), std::move(entry));
    // The page has no result to give, so both the answer and a failure are dropped.
    _navigator->push(*route, shared).then([](const QVariant&) {}, [](std::exception_ptr) {});
    // Keeps the page in place while a sign-out runs. A model that is already gone does not hold
    // the route back.
    _navigator->setPopGuard(*route, [model = QPointer<ProfilePageModel>(model)] { return !model || model->canLeave(); });
}

void ProfilePages::back() {
    if (_navigator) _navigator->maybePop();
}

// The caller borrows the pointer. Null for a route that is not a profile page, and also once
// dropLeft() has removed the entry, even if the leaving page still shows the model.
QObject* ProfilePages::modelOf(const navigation::Route& route) const {
    const auto found = _pages.find(route.id());
    return found == _pages.end() ? nullptr : found->second->model.get();
}

// Runs on every stack change and compares by route id, so of several profile pages only those that
// have left are dropped.
void ProfilePages::dropLeft() {
    for (auto it = _pages.begin(); it != _pages.end();) {
        bool onStack = false;
        for (const navigation::Route& route : _navigator->routes()) onStack = onStack || route.id() == it->first;
        // The page that binds to the model may still be on its way out (an exit transition): it
        // holds its own share of the model until its item is deleted.
        if (!onStack) {
            // Ended explicitly before the erase: the model may live on with the leaving page, but
            // must not be fed or keep the session's controllers any longer.
            it->second->sessionWatches.clear();
            it->second->authWatch.close();
            // erase() gives the next entry, so the iterator advances only in the other branch.
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace trivalo::profile
