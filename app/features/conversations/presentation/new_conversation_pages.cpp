/*
 * Opens the new-conversation page and turns its outcome into an awaitable result.
 * openNewConversation builds a set of callbacks around the process container, navigator and
 * messenger, gives them to a page model, shows that model's route and waits until the page has
 * closed. Server calls go through small coroutines that look up the open session on each call, so
 * nothing here holds on to a session's container. Meanwhile, subscriptions feed session, profile
 * and conversation changes into the model. The callbacks, the route and the result meet in shared
 * holders, because the callbacks have to exist before the route does.
 */
#include "features/conversations/presentation/new_conversation_pages.h"

#include "core/config/app_environment_providers.h"
#include "core/localization/assistant_brand.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_texts.h"
#include "features/contacts/presentation/contact_page_route.h"
#include "features/contacts/presentation/contact_pages.h"
#include "features/contacts/presentation/contact_sync_page.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/conversations/presentation/new_conversation_page_model.h"
#include "features/profile/application/current_profile_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QVariant>

#include <memory>

namespace trivalo::conversations {
namespace {

// Returned by reference so that setShared and the destructor can write the one process-wide slot.
// It is null until setShared has run.
NewConversationPages*& sharedPages() {
    static NewConversationPages* pages = nullptr;
    return pages;
}

// The name is appended unchanged, so "NewConversationPage.qml" becomes
// "qrc:/qt/qml/Trivalo/Conversations/NewConversationPage.qml".
QUrl conversationPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/") + QLatin1String(file));
}

// The container of the session open now; each request is made for that one and the page drops
// the answer once the session it started in has gone.
state::ProviderContainer& openSession(state::ProviderContainer* process) {
    // No scope and a scope without a container both end in the session-ended error. The callers
    // below are coroutines, so the throw is stored in their task and reaches whoever awaits it,
    // not the plain call.
    const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
    state::ProviderContainer* container = scope ? scope->container() : nullptr;
    if (!container) throw contacts::ContactStateError(contacts::contact_texts::sessionEnded);
    return *container;
}

// Coroutines of their own, so the repository or directory they use lives until the answer.
QCoro::Task<QList<Contact>> searchPeople(state::ProviderContainer* process, QString query) {
    const std::shared_ptr<ConversationRepository> repository = openSession(process).read(conversationRepositoryProvider);
    QCoro::Task<QList<Contact>> asked = repository->search(std::move(query));
    co_return co_await std::move(asked);
}

QCoro::Task<Conversation> createDirect(state::ProviderContainer* process, QString recipientId) {
    const std::shared_ptr<ConversationRepository> repository = openSession(process).read(conversationRepositoryProvider);
    QCoro::Task<Conversation> asked = repository->createDirect(std::move(recipientId));
    co_return co_await std::move(asked);
}

QCoro::Task<contacts::DirectoryPage> listDirectory(state::ProviderContainer* process, std::optional<QString> cursor) {
    const std::shared_ptr<contacts::ContactDirectory> directory =
        openSession(process).read(contacts::contactDirectoryProvider);
    QCoro::Task<contacts::DirectoryPage> asked = directory->list(std::move(cursor));
    co_return co_await std::move(asked);
}

QCoro::Task<QList<Contact>> frequentContacts(state::ProviderContainer* process, bool fresh) {
    state::ProviderContainer& session = openSession(process);
    // Must come before the read: the provider would otherwise answer with the list it already
    // holds, and a contact added meanwhile would be missing.
    if (fresh) session.invalidate(contacts::frequentContactsProvider);
    const async::Future<QList<Contact>> reading = session.read(contacts::frequentContactsProvider);
    co_return co_await reading;
}

QCoro::Task<void> openEditor() {
    // Without a shared ContactPages the task completes at once, as if the editor had been opened
    // and closed. The contact the editor yields is dropped, since the step only reports that the
    // page has closed.
    if (contacts::ContactPages* pages = contacts::ContactPages::shared()) {
        QCoro::Task<std::optional<Contact>> shown = pages->openContactEditor();
        co_await std::move(shown);
    }
}

QCoro::Task<void> openSync(state::ProviderContainer* process, QPointer<navigation::Navigator> navigator) {
    // The navigator may have been destroyed since the page was opened; the task then simply
    // completes.
    if (!navigator) co_return;
    QCoro::Task<void> shown = contacts::openContactSync(*process, *navigator);
    co_await std::move(shown);
}

QCoro::Task<void> showLink(QPointer<contacts::MyContactLinkDialogModel> dialog) {
    if (!dialog) co_return;
    QCoro::Task<void> shown = dialog->show();
    co_await std::move(shown);
}

// The retained chat page over the local history, until the home's chat takes its place.
void openRetainedChat(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger,
                      navigation::Navigator& navigator, const navigation::Route& page, const Conversation& conversation) {
    // Owned here until the replace below takes it over; the route and setRoute only get the plain
    // pointer.
    std::unique_ptr<HistoryConversationPageModel> model =
        makeHistoryConversationPage(
            process, conversation, false,
            [messenger](const QString& text) {
                if (messenger) messenger->showSnackBar(text);
            },
            nullptr, QPointer(&navigator));
    const navigation::Route chat(QStringLiteral("direct-chat"), conversationPage("NewConversationChatPage.qml"),
                                 {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    // The live chat there counts as shown only while its route is on top.
    model->setRoute(&navigator, chat);
    // Has to be last, because moving the model leaves this pointer null, and both the route's
    // property and setRoute need it before that.
    navigator.replace(page, chat, navigation::sharePageModel(std::move(model)));
}

// No loaded profile gives no self at all, while a profile that merely lacks a username or avatar
// still gives one, with empty strings in their place.
std::optional<NewConversationSelf> selfOf(const profile::CurrentProfileState& state) {
    if (!state.profile) return std::nullopt;
    return NewConversationSelf{state.profile->displayName, state.profile->username.value_or(QString()),
                               state.profile->avatarUrl.value_or(QString()), state.avatarRevision};
}

}  // namespace

// The container is kept by reference and must outlive this object. The navigator and messenger are
// guarded pointers, so either may go first.
NewConversationPages::NewConversationPages(state::ProviderContainer& process, navigation::Navigator& navigator,
                                           QPointer<navigation::Messenger> messenger, QObject* parent)
    : QObject(parent), _process(process), _navigator(&navigator), _messenger(std::move(messenger)) {}

NewConversationPages::~NewConversationPages() {
    // Clears the slot only while it still points here; if another instance has been registered
    // since, that one stays.
    if (sharedPages() == this) sharedPages() = nullptr;
}

// Takes no ownership: the caller keeps the object alive, and its destructor empties the slot.
void NewConversationPages::setShared(NewConversationPages* pages) { sharedPages() = pages; }

NewConversationPages* NewConversationPages::shared() { return sharedPages(); }

NewConversationPages* NewConversationPages::create(QQmlEngine*, QJSEngine*) {
    NewConversationPages* pages = sharedPages();
    // The object belongs to the C++ side, so the QML engine must not delete it. With nothing
    // registered, QML gets null.
    if (pages) QQmlEngine::setObjectOwnership(pages, QQmlEngine::CppOwnership);
    return pages;
}

void NewConversationPages::open() {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without its handle. No contact is expected, because this is not pick mode.
    openNewConversation(false, QString(),
                        localization::UiLanguage::instance().english() ? QStringLiteral("en") : QStringLiteral("pt"));
}

void NewConversationPages::back() {
    if (_navigator) _navigator->maybePop();
}

// Yields the chosen contact once the page has closed, and nothing if the navigator is gone or
// nobody was chosen. Members are read only before the single wait; what follows it uses locals of
// the coroutine.
QCoro::Task<std::optional<Contact>> NewConversationPages::openNewConversation(bool pickRecipient, QString initialQuery,
                                                                              QString languageCode) {
    const QPointer<navigation::Navigator> navigator = _navigator;
    if (!navigator) co_return std::nullopt;
    state::ProviderContainer* process = &_process;
    const QPointer<navigation::Messenger> messenger = _messenger;
    const bool useApi = process->read(config::useApiServicesProvider);

    // Three holders that start empty, captured now and filled later. The route needs the model,
    // the model needs the steps, and the steps need the route, so the steps look into the holder
    // when they run.
    auto route = std::make_shared<navigation::Route>();
    auto result = std::make_shared<std::optional<Contact>>();
    auto linkDialog = std::make_shared<QPointer<contacts::MyContactLinkDialogModel>>();

    NewConversationSteps steps;
    steps.useApiServices = useApi;
    // A plain lambda that calls a coroutine, not a coroutine itself: the pointer and query are
    // copied into the coroutine's own frame and do not depend on the lambda staying alive.
    steps.search = [process](QString query) { return searchPeople(process, std::move(query)); };
    steps.listDirectory = [process](std::optional<QString> cursor) { return listDirectory(process, std::move(cursor)); };
    steps.createDirect = [process](QString id) { return createDirect(process, std::move(id)); };
    steps.frequentContacts = [process](bool fresh) { return frequentContacts(process, fresh); };
    // The hook is copied when the page opens, so replacing it later affects only pages opened
    // afterwards.
    const ChatOpener chatOpener = _hooks.openChat
                                      ? _hooks.openChat
                                      : ChatOpener([process, messenger](navigation::Navigator& on, const navigation::Route& page,
                                                                        const Conversation& conversation) {
                                            openRetainedChat(*process, messenger, on, page, conversation);
                                        });
    // Asks whether the page is still in the stack, not whether it is on top: the answer can arrive
    // while something covers the page, and the chat still has to take the page's place. If the
    // user has left, no chat opens.
    steps.openChat = [navigator, route, chatOpener](const Conversation& conversation) {
        if (navigator && navigator->contains(*route)) chatOpener(*navigator, *route, conversation);
    };
    // The result is stored before the page is taken away, because closing the page is what lets
    // the wait at the end go on and read it.
    steps.returnContact = [navigator, route, result](const Contact& contact) {
        if (!navigator || !navigator->contains(*route)) return;
        *result = contact;
        contacts::takeAway(*navigator, *route);
    };
    // Stricter than the checks above, since maybePop acts on the topmost route: with another page
    // over this one, it would close that page instead.
    steps.leave = [navigator, route] {
        if (navigator && navigator->isCurrent(*route)) navigator->maybePop();
    };
    steps.openContactEditor = [] { return openEditor(); };
    steps.openContactSync = [process, navigator] { return openSync(process, navigator); };
    // The holder is read at the time of the call; the dialog is created only after the model that
    // receives these steps.
    steps.showContactLink = [linkDialog] { return showLink(*linkDialog); };
    steps.openGroupCreation = _hooks.openGroupCreation;
    steps.openAssistant = _hooks.openAssistant;
    steps.showNotice = [messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    const bool english = localization::UiLanguage::instance().english();
    const localization::AssistantBrand brand =
        localization::localizedAssistantBrand(process->read(localization::assistantBrandProvider), english);
    // The local mode names the product outside pick mode and the assistant's brand inside it.
    steps.appName = pickRecipient ? brand.appName : QStringLiteral("Trivalo");
    steps.assistantName = brand.assistantName;

    const std::optional<auth::AuthenticatedSessionIdentity> identity =
        process->read(auth::sessionAuthStateProvider).sessionIdentity();
    auto model = std::make_unique<NewConversationPageModel>(pickRecipient, std::move(initialQuery),
                                                            std::move(languageCode), identity, std::move(steps),
                                                            *process->read(platform::clockProvider));
    // Kept because the unique pointer is moved away when the page is shown, while the dialog, the
    // route and the watches still need the address.
    NewConversationPageModel* page = model.get();

    contacts::MyContactLinkSteps link;
    link.sessionIdentity = [process] { return process->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    // Unlike openSession, a missing session gives a null directory here and does not throw.
    link.directory = [process]() -> std::shared_ptr<contacts::ContactDirectory> {
        const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
        state::ProviderContainer* open = scope ? scope->container() : nullptr;
        return open ? open->read(contacts::contactDirectoryProvider) : nullptr;
    };
    link.linkOrigin = process->read(contacts::contactLinkOriginProvider);
    link.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    *linkDialog = new contacts::MyContactLinkDialogModel(std::move(link), messenger, page);
    page->setContactLinkDialog(*linkDialog);

    // The local mode's candidates come from the conversations of the session open now.
    auto conversationsWatch = std::make_shared<state::Subscription>();
    const auto followConversations = [process, page, conversationsWatch, useApi] {
        *conversationsWatch = {};
        if (useApi) return;
        const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
        state::ProviderContainer* open = scope ? scope->container() : nullptr;
        if (!open) {
            page->setConversations({});
            return;
        }
        try {
            *conversationsWatch = open->listen(
                conversationsProvider,
                [page](const auto&, const ConversationsState& next) { page->setConversations(next.conversations); },
                true);
        } catch (...) {
            // A session without its conversations yet offers nobody; the next change asks again.
            page->setConversations({});
        }
    };
    // The identity goes first: a changed one resets the page, and only then do the new session's
    // conversations arrive. Both watches are locals of this coroutine and so last until the page
    // has closed.
    const state::Subscription sessionWatch = process->listen(
        auth::sessionAuthStateProvider,
        [page, followConversations](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
            page->setSessionIdentity(next.sessionIdentity());
            followConversations();
        },
        true);
    const state::Subscription profileWatch = process->listen(
        profile::currentProfileControllerProvider,
        [page](const auto&, const profile::CurrentProfileState& next) { page->setSelf(selfOf(next)); }, true);

    *route = navigation::Route(QStringLiteral("new-conversation"), conversationPage("NewConversationPage.qml"),
                               {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page)}});
    QCoro::Task<void> shown = contacts::showContactPage(navigator, *route, std::move(model));
    co_await std::move(shown);
    *conversationsWatch = {};
    co_return *result;
}

}  // namespace trivalo::conversations
