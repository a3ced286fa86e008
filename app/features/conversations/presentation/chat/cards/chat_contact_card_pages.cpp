/*
 * Builds the sources through which the contact cards reach the session's contact directory, its
 * frequent contacts and the navigator. The container is kept as a plain pointer and the open
 * session is looked up again inside each call, so sources made once keep working across a sign-out
 * and a new sign-in. Reads and chat openings run as coroutines that hold the directory, and a
 * pushed chat hands its page model to the navigator and then waits for the route to close.
 */
#include "features/conversations/presentation/chat/cards/chat_contact_card_pages.h"

#include "core/navigation/navigator.h"
#include "core/session/session_scope.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_texts.h"
#include "features/conversations/presentation/history_conversation_page_model.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"

#include <QUrl>
#include <QVariant>

#include <memory>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// The directory of the session open now; without one the call fails as an ended session.
std::shared_ptr<contacts::ContactDirectory> openDirectory(ProviderContainer* process) {
    const std::shared_ptr<auth::SessionScope> scope = process->read(auth::sessionScopeProvider);
    ProviderContainer* session = scope ? scope->container() : nullptr;
    // Both callers are coroutines, so this throw is kept in their task and reaches whoever awaits
    // it, like a failure of the request itself.
    if (!session) throw contacts::ContactStateError(contacts::contact_texts::sessionEnded);
    return session->read(contacts::contactDirectoryProvider);
}

// Coroutines of their own, so the directory lives until the answer.
QCoro::Task<contacts::SharedContactCard> readCard(ProviderContainer* process, QString messageId, QString userId,
                                                  bool save) {
    const std::shared_ptr<contacts::ContactDirectory> directory = openDirectory(process);
    QCoro::Task<contacts::SharedContactCard> asked = directory->sharedContact(std::move(messageId), std::move(userId), save);
    // Awaiting here, rather than returning the task, keeps this frame and its `directory` pointer
    // alive while the request is out.
    co_return co_await std::move(asked);
}

QCoro::Task<Conversation> openShared(ProviderContainer* process, QString messageId, QString userId) {
    const std::shared_ptr<contacts::ContactDirectory> directory = openDirectory(process);
    QCoro::Task<Conversation> asked = directory->openSharedChat(std::move(messageId), std::move(userId));
    co_return co_await std::move(asked);
}

QCoro::Task<void> pushChat(ProviderContainer* process, QPointer<navigation::Navigator> navigator,
                           std::function<void(const QString&)> notice, Conversation conversation) {
    // With the navigator gone there is nothing to push on: the task completes at once, as if the
    // page had already closed.
    if (!navigator) co_return;
    std::unique_ptr<HistoryConversationPageModel> model =
        makeHistoryConversationPage(*process, conversation, false, std::move(notice));
    // The route carries plain pointers, so it is built while `model` still owns the page model;
    // after the move below `model.get()` would be null.
    const navigation::Route chat(QStringLiteral("contact-card-chat"),
                                 QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ContactCardChatPage.qml")),
                                 {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())},
                                  {QStringLiteral("navigator"), QVariant::fromValue<QObject*>(navigator.data())}});
    // The live chat there counts as shown only while its route is on top.
    model->setRouteCheck([navigator, chat] { return !navigator || navigator->isCurrent(chat); });
    // Moving the unique_ptr does not move the object, so the pointer in the route's properties
    // stays valid. The route check has to be set before this line.
    const async::Future<QVariant> closed = navigator->push(chat, navigation::sharePageModel(std::move(model)));
    co_await closed;
}

}  // namespace

ChatContactCardSources makeChatContactCardSources(ProviderContainer& process, QPointer<navigation::Navigator> navigator,
                                                  std::function<void(const QString& text)> showNotice) {
    // The lambdas below outlive this call and copy this pointer, so the container must outlive
    // every copy of the sources.
    ProviderContainer* p = &process;
    ChatContactCardSources cards;
    cards.sharedContact = [p](QString messageId, QString userId, bool save) {
        return readCard(p, std::move(messageId), std::move(userId), save);
    };
    cards.openSharedChat = [p](QString messageId, QString userId) {
        return openShared(p, std::move(messageId), std::move(userId));
    };
    // Without an open session this does nothing, where the two directory calls throw: there is no
    // list to read again.
    cards.frequentContactsChanged = [p] {
        const std::shared_ptr<auth::SessionScope> scope = p->read(auth::sessionScopeProvider);
        if (ProviderContainer* session = scope ? scope->container() : nullptr) {
            session->invalidate(contacts::frequentContactsProvider);
        }
    };
    cards.openChat = [p, navigator, showNotice](Conversation conversation) {
        return pushChat(p, navigator, showNotice, std::move(conversation));
    };
    return cards;
}

}  // namespace trivalo::conversations
