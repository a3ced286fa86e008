/*
 * Opens the two contact editors and answers with their results. An opener takes the open session,
 * wraps the directory, network and cache calls in a set of steps, gives these to a new page model
 * and waits until the page has left the stack. The model reports success through its `close` step,
 * which stores the result and takes the page away; leaving in another way keeps the initial
 * result. The contact editor reaches the personal editor through a step as well, so that page
 * opens above it and its answer returns to the first model.
 */
#include "features/contacts/presentation/contact_pages.h"

#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/presentation/contact_editor_page_model.h"
#include "features/contacts/presentation/contact_page_route.h"
#include "features/contacts/presentation/contact_personal_editor_model.h"

#include <QLocale>
#include <QQmlEngine>

namespace trivalo::contacts {
namespace {

// Answers a reference, so the same slot can be read, set and cleared; it is null until `setShared`
// fills it.
ContactPages*& sharedPages() {
    static ContactPages* pages = nullptr;
    return pages;
}

// The open session as a page found it; every later use checks it is still that one.
struct OpenSession {
    std::shared_ptr<auth::SessionScope> scope;
    state::ProviderContainer* container = nullptr;
    auth::SessionGuard guard;

    // `container` is a bare pointer that the scope may have replaced meanwhile, so it is only
    // compared here. `forgetDetails` and `freshDetails` dereference it after a true answer.
    bool live() const { return guard.isCurrent() && scope && scope->container() == container; }
};

std::optional<OpenSession> openSession(state::ProviderContainer& process) {
    OpenSession session;
    session.scope = process.read(auth::sessionScopeProvider);
    session.container = session.scope ? session.scope->container() : nullptr;
    // Must come before the guard, which is read from the container. A session that is returned
    // therefore has a scope, a container and a guard that was current at that moment.
    if (!session.container) return std::nullopt;
    session.guard = session.container->read(auth::sessionGuardProvider);
    if (!session.guard.isCurrent()) return std::nullopt;
    return session;
}

// Does nothing once the session is over, whereas `freshDetails` throws in that case because its
// caller waits for an answer.
void forgetDetails(const OpenSession& session, const QString& contactId) {
    if (session.live()) session.container->invalidate(contactPersonalDetailsProvider(contactId));
}

// What the server holds now, not what an earlier reader left in the cache.
QCoro::Task<std::optional<ContactPersonalDetails>> freshDetails(OpenSession session, QString contactId) {
    // Thrown inside the coroutine, so the caller meets it when awaiting the task, not when making
    // the call.
    if (!session.live()) throw ContactStateError(contact_texts::sessionEnded);
    session.container->invalidate(contactPersonalDetailsProvider(contactId));
    const async::Future<std::optional<ContactPersonalDetails>> reading =
        session.container->read(contactPersonalDetailsProvider(contactId));
    co_return co_await reading;
}

// Lets the `openPersonalEditor` step return a task on both of its paths without being a coroutine
// itself, which would depend on the lambda's captures outliving each wait.
QCoro::Task<bool> noEdit() { co_return false; }

// A system locale of pt_BR gives "BR"; one without a territory gives an empty code and so no
// region.
std::optional<QString> systemRegion() {
    const QString code = QLocale::territoryToCode(QLocale::system().territory());
    if (code.isEmpty()) return std::nullopt;
    return code;
}

template <class Model>
state::Subscription followIdentity(state::ProviderContainer& process, Model* model) {
    // The callback keeps a bare `model` pointer, so the subscription must not deliver anything
    // once the model is destroyed. Both openers hold it as a local that ends with their coroutine.
    return process.listen(
        auth::sessionAuthStateProvider,
        [model](const std::optional<auth::AuthState>&, const auth::AuthState& state) {
            model->setSessionIdentity(state.sessionIdentity());
        },
        true);
}

}  // namespace

ContactPages::ContactPages(state::ProviderContainer& container, navigation::Navigator& navigator, QObject* parent)
    : QObject(parent), _container(container), _navigator(&navigator) {}

ContactPages::~ContactPages() {
    // If another object has been made the shared one meanwhile, it stays; only this object's own
    // entry is cleared.
    if (sharedPages() == this) sharedPages() = nullptr;
}

void ContactPages::setShared(ContactPages* pages) { sharedPages() = pages; }

ContactPages* ContactPages::shared() { return sharedPages(); }

ContactPages* ContactPages::create(QQmlEngine*, QJSEngine*) {
    ContactPages* pages = sharedPages();
    // The QML engine would otherwise take the object as its own and delete it, though C++ code
    // owns it.
    if (pages) QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    return pages;
}

// The dropped task runs on: a QCoro task starts at once and does not need its handle to finish.
// The added contact is not used here.
void ContactPages::openNewContact() { openContactEditor(std::nullopt); }

void ContactPages::back() {
    if (_navigator) _navigator->maybePop();
}

QCoro::Task<std::optional<Contact>> ContactPages::openContactEditor(std::optional<DirectoryMatch> initialMatch) {
    const std::optional<OpenSession> session = openSession(_container);
    // Copied out of the members because the page may stay open longer than this object lives;
    // nothing after the await reads a member.
    const QPointer<navigation::Navigator> navigator = _navigator;
    if (!session || !navigator) co_return std::nullopt;
    state::ProviderContainer& process = _container;

    // Held, not only read, so the directory stays while the page may still call it.
    const state::Subscription holdDirectory =
        session->container->listen(contactDirectoryProvider, [](const auto&, const auto&) {});
    const std::shared_ptr<ContactDirectory> directory = session->container->read(contactDirectoryProvider);
    const std::shared_ptr<network::ApiClient> client = session->container->read(auth::authApiClientProvider);

    // The close step needs the route, the route needs the model and the model needs the steps. A
    // shared route, empty for now and filled once the model exists, breaks that circle.
    auto route = std::make_shared<navigation::Route>();
    auto result = std::make_shared<std::optional<Contact>>();
    const QPointer<ContactPages> self(this);
    ContactEditorSteps steps;
    steps.resolve = [directory](ContactLookup lookup) { return directory->resolve(std::move(lookup)); };
    steps.add = [directory](ContactLookup lookup, QString id) { return directory->add(std::move(lookup), std::move(id)); };
    steps.readDetails = [session = *session](QString id) { return freshDetails(session, std::move(id)); };
    steps.writeDetails = [client](QString id, ContactPersonalDetails details, network::IsCurrent isCurrent) {
        return updateContactDetails(client, std::move(id), std::move(details), std::move(isCurrent));
    };
    steps.invalidateDetails = [session = *session](QString id) { forgetDetails(session, id); };
    steps.openPersonalEditor = [self](QString id, QString name, ContactPersonalDetails details) {
        // The page can outlive this object; its request for the personal editor then counts as
        // closed without a change.
        if (!self) return noEdit();
        return self->openPersonalEditor(std::move(id), std::move(name), std::move(details));
    };
    steps.close = [navigator, route, result](Contact contact) {
        // An add that finishes after the person has already left the page stores nothing, so the
        // opener still answers with none.
        if (!navigator || !navigator->contains(*route)) return;
        *result = std::move(contact);
        // Comes after the result is stored, because the route's leaving ends the await below, and
        // the result is read right after it.
        takeAway(*navigator, *route);
    };
    steps.linkOrigin = process.read(contactLinkOriginProvider);
    steps.region = systemRegion();

    auto model = std::make_unique<ContactEditorPageModel>(session->guard, std::move(steps), std::move(initialMatch));
    const state::Subscription identity = followIdentity(process, model.get());
    *route = contactPageRoute(QStringLiteral("contact-editor"), "ContactEditorPage.qml", model.get());
    // Moving empties `model`, so the identity watch and the route had to take its pointer
    // beforehand.
    QCoro::Task<void> shown = showContactPage(navigator, *route, std::move(model));
    co_await std::move(shown);
    // Still none when the page was left by going back or was never shown.
    co_return *result;
}

QCoro::Task<bool> ContactPages::openPersonalEditor(QString contactId, QString contactName,
                                                   ContactPersonalDetails details) {
    // Looks up the session anew instead of taking the contact editor's, so a session that ended in
    // between opens no page and answers false.
    const std::optional<OpenSession> session = openSession(_container);
    const QPointer<navigation::Navigator> navigator = _navigator;
    if (!session || !navigator) co_return false;
    state::ProviderContainer& process = _container;
    const std::shared_ptr<network::ApiClient> client = session->container->read(auth::authApiClientProvider);

    auto route = std::make_shared<navigation::Route>();
    // Starts as false and turns true only in the close step, so going back counts as no change.
    auto result = std::make_shared<bool>(false);
    ContactPersonalEditorSteps steps;
    steps.write = [client](QString id, ContactPersonalDetails next, network::IsCurrent isCurrent) {
        return updateContactDetails(client, std::move(id), std::move(next), std::move(isCurrent));
    };
    steps.remove = [client](QString id, network::IsCurrent isCurrent) {
        return removePersonalContact(client, std::move(id), std::move(isCurrent));
    };
    steps.invalidateDetails = [session = *session](QString id) { forgetDetails(session, id); };
    steps.close = [navigator, route, result] {
        // As in the contact editor, a late close on a page that has left the stack must not turn
        // the answer to true.
        if (!navigator || !navigator->contains(*route)) return;
        *result = true;
        takeAway(*navigator, *route);
    };

    auto model = std::make_unique<ContactPersonalEditorModel>(session->guard, std::move(contactId),
                                                              std::move(contactName), std::move(details),
                                                              std::move(steps), *process.read(platform::clockProvider));
    const state::Subscription identity = followIdentity(process, model.get());
    *route = contactPageRoute(QStringLiteral("contact-personal-editor"), "ContactPersonalEditor.qml", model.get());
    QCoro::Task<void> shown = showContactPage(navigator, *route, std::move(model));
    co_await std::move(shown);
    co_return *result;
}

}  // namespace trivalo::contacts
