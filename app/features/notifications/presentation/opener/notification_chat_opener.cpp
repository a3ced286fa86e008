/*
 * Turns a notice into a chat route on the root navigator. A request passes the access check, is
 * tested again after each wait, and then pushes a route, replaces the opener's own route on top,
 * or does nothing because the chat is already shown. Showing a chat also makes its conversation
 * the active one and records what was active before, under which session. When the route
 * completes, that record decides which conversation becomes active again.
 */
#include "features/notifications/presentation/opener/notification_chat_opener.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "features/notifications/application/notice_chat_opener.h"

#include <QVariant>

namespace trivalo::notifications {
namespace {

// Completes after the frame being produced now.
async::Future<void> afterFrame() {
    // The callback keeps its own copy of the completer, so the future can still complete after
    // this function has returned.
    async::Completer<void> frame;
    async::scheduleFrameCallback([frame]() mutable { frame.complete(); });
    return frame.future();
}

// A route without the argument gives an empty string.
QString conversationOf(const navigation::Route& route) {
    return route.arguments().value(notificationChatConversationArgument).toString();
}

// Builds the page before its route exists, so whatever needs the route asks for it through
// `place.route` later. Only `place.close` is moved out; the navigator and the route function are
// still read further down.
NotificationChatPage appChatPage(state::ProviderContainer& process, QPointer<navigation::Messenger> messenger,
                                 const conversations::Conversation& conversation, NotificationChatPlace place) {
    conversations::ChatPageParameters parameters;
    parameters.conversation = conversation;
    parameters.suggestedText = QString();
    parameters.suggestPhotoReview = false;
    parameters.assistantLanguageCode = QStringLiteral("pt");
    // A route of its own: the header's back button leaves it.
    parameters.onClose = std::move(place.close);
    conversations::ChatPageHost host;
    // The page may outlive the messenger; the text is then dropped.
    host.showNotice = [messenger](const QString& text) {
        if (messenger) messenger->showSnackBar(text);
    };
    host.navigator = place.navigator;
    // Counts as current while the route is not made yet or once the navigator is gone. Only a
    // route that exists and is not the navigator's current one gives false.
    host.routeIsCurrent = [navigator = place.navigator, route = place.route] {
        const std::optional<navigation::Route> own = route ? route() : std::nullopt;
        return !navigator || !own || navigator->isCurrent(*own);
    };
    host.route = place.route;
    return {QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Notifications/NotificationChatPage.qml")),
            navigation::sharePageModel(conversations::makeChatPage(process, std::move(parameters), std::move(host)))};
}

}  // namespace

NotificationChatOpener::NotificationChatOpener(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {}

NotificationChatOpener::~NotificationChatOpener() = default;

NotificationChatOpener::Services NotificationChatOpener::appServices(state::ProviderContainer& process,
                                                                     std::function<navigation::Navigator*()> navigator,
                                                                     QPointer<navigation::Messenger> messenger) {
    // The functions below run long after this call, so they capture a pointer to the container and
    // read it at each use. They see the session and holder of that moment, not those of the start.
    state::ProviderContainer* p = &process;
    Services services;
    services.navigator = std::move(navigator);
    services.activeConversation = [p]() -> conversations::ActiveConversationId* {
        return &p->read(conversations::activeConversationIdProvider.controller);
    };
    services.sessionIdentity = [p] { return p->read(auth::sessionAuthStateProvider).sessionIdentity(); };
    services.authorize = authorizedNoticeConversation;
    services.makePage = [p, messenger](const conversations::Conversation& conversation, NotificationChatPlace place) {
        return appChatPage(*p, messenger, conversation, std::move(place));
    };
    services.routeMarks = &navigation::chatOnRoute();
    return services;
}

NoticeChatOpenerFunction NotificationChatOpener::function() {
    return [self = QPointer(this)](NoticeSession session, ChatNotice notice, std::function<bool()> isCurrent) {
        return run(self, std::move(session), std::move(notice), std::move(isCurrent));
    };
}

// Hands over to the static `run`, whose coroutine frame holds a QPointer instead of `this`: the
// opener may be deleted during a wait.
QCoro::Task<void> NotificationChatOpener::open(NoticeSession session, ChatNotice notice,
                                               std::function<bool()> isCurrent) {
    return run(QPointer(this), std::move(session), std::move(notice), std::move(isCurrent));
}

QCoro::Task<void> NotificationChatOpener::run(QPointer<NotificationChatOpener> self, NoticeSession session,
                                              ChatNotice notice, std::function<bool()> isCurrent) {
    if (!self || !self->_services.authorize) co_return;
    // `isCurrent` is copied here, not moved, because it is asked again after the waits below.
    QCoro::Task<std::optional<conversations::Conversation>> checking =
        self->_services.authorize(std::move(session), std::move(notice), isCurrent);
    const std::optional<conversations::Conversation> conversation = co_await std::move(checking);
    if (!self || !conversation || !noticeCheckHolds(isCurrent)) co_return;

    // There is no wait between the last check and `show`, so the navigator and the answer of
    // `isCurrent` are still fresh when the chat is opened.
    navigation::Navigator* navigator = self->_services.navigator ? self->_services.navigator() : nullptr;
    if (!navigator) {
        // The root view may attach its navigator with the frame being made now; only once.
        co_await afterFrame();
        if (!self || !noticeCheckHolds(isCurrent)) co_return;
        navigator = self->_services.navigator ? self->_services.navigator() : nullptr;
        if (!navigator) co_return;
    }
    self->show(*navigator, *conversation);
}

// Runs without a wait. The returns before the fields are set leave the stack, the active
// conversation and the record for `closed` as they were.
void NotificationChatOpener::show(navigation::Navigator& navigator, const conversations::Conversation& conversation) {
    const QString& id = conversation.id;
    const std::optional<navigation::Route> top = navigator.current();
    if (!top) return;
    // False also when the last notice chat is covered by another route; the new chat is then
    // pushed above that one.
    const bool ownOnTop = _last && *_last == *top;
    if (ownOnTop && conversationOf(*top) == id) return;

    conversations::ActiveConversationId* holder =
        _services.activeConversation ? _services.activeConversation() : nullptr;
    const std::optional<QString> shown = _services.routeMarks ? _services.routeMarks->conversationOn(*top) : std::nullopt;
    // A marked chat above the bottom route needs no second opening. On the bottom route the active
    // id must match too: if the mark says A but the active id is B or empty, A gets a route of its
    // own.
    if (shown == id) {
        // Over the home, the chat is on screen only while the home's pane shows it.
        if (!(navigator.routes().front() == *top)) return;
        if (holder && holder->state() == id) return;
    }

    // The page needs its route and the route needs the page's component and model. This shared
    // slot breaks the circle: it is empty while the page is built and filled right after the route
    // is made.
    auto placed = std::make_shared<std::optional<navigation::Route>>();
    NotificationChatPlace place;
    place.navigator = &navigator;
    place.route = [placed] { return *placed; };
    // Does nothing once the route has left, so a repeated close is harmless. A covered route is
    // removed by itself, since a pop would act on the route above it.
    place.close = [navigator = QPointer(&navigator), placed] {
        if (!navigator || !*placed || !navigator->contains(**placed)) return;
        if (navigator->isCurrent(**placed)) {
            navigator->maybePop();
        } else {
            navigator->removeRoute(**placed);
        }
    };
    NotificationChatPage page = _services.makePage ? _services.makePage(conversation, std::move(place))
                                                   : NotificationChatPage{};
    if (page.component.isEmpty()) return;
    // The argument is a plain pointer. The model is kept alive by `page.model`, which goes to the
    // navigator below.
    const navigation::Route route(notificationChatRouteName, page.component,
                                  {{notificationChatConversationArgument, id},
                                   {QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}});
    *placed = route;

    // A row of notice chats keeps the conversation that was active before its first one.
    if (!ownOnTop) _restore = holder ? holder->state() : std::nullopt;
    // With A active, a notice for B records A; a notice for C that replaces B leaves A recorded,
    // so closing C brings back A. The identity, in contrast, is taken anew at each opening.
    _identity = _services.sessionIdentity ? _services.sessionIdentity() : std::nullopt;
    // Set before the replace below: when the old route completes, `closed` must find a different
    // last route and leave the record alone.
    _last = route;
    _holder = holder;
    if (holder) holder->set(id);
    const async::Future<QVariant> leaving =
        ownOnTop ? navigator.replace(route, std::move(page.model)) : navigator.push(route, std::move(page.model));
    // A failed future ends the chat just as a normal one does. The route may outlive the opener,
    // hence the QPointer.
    leaving.then(
        [self = QPointer(this), route](const QVariant&) {
            if (self) self->closed(route);
        },
        [self = QPointer(this), route](std::exception_ptr) {
            if (self) self->closed(route);
        });
}

void NotificationChatOpener::closed(const navigation::Route& route) {
    // A replaced notice chat leaves as its successor arrives: the row is not over yet.
    if (!_last || !(*_last == route)) return;
    // The record is emptied before the holder changes, so it is used once.
    _last.reset();
    const std::optional<QString> restore = std::exchange(_restore, std::nullopt);
    const std::optional<auth::AuthenticatedSessionIdentity> identity = std::exchange(_identity, std::nullopt);
    conversations::ActiveConversationId* holder = _holder.data();
    _holder.clear();
    // If something else has become active since, it stays: when B's route closes while D is
    // active, nothing is restored.
    if (!holder || holder->state() != std::optional(conversationOf(route))) return;
    // Two absent identities compare equal, so the earlier conversation also returns when there was
    // no session identity both times.
    const std::optional<auth::AuthenticatedSessionIdentity> now =
        _services.sessionIdentity ? _services.sessionIdentity() : std::nullopt;
    // Another account's conversation must not come back on screen after a sign-in.
    holder->set(now == identity ? restore : std::nullopt);
}

}  // namespace trivalo::notifications
