/*
 * Turns incoming links into pages on the root navigator. `receive` puts a recognised link into the
 * `_pending` slot and `drain` schedules one look at it after a frame; `drainAfterFrame` then
 * either leaves it waiting or takes it out and has `open` push a page. `_shown`, `_pushed` and
 * `_pushedOn` describe the page opened last, and the completion of its push clears the first two.
 * `followSession` runs beside this path: it passes the identity on to the open chats, drops what
 * belonged to the old session and wakes a link that waited for a sign-in.
 */
#include "features/contacts/presentation/contact_link_host.h"

#include "core/async/scheduler.h"
#include "core/config/app_environment_providers.h"
#include "core/localization/assistant_brand.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_language.h"
#include "core/navigation/navigator.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_links.h"
#include "features/contacts/presentation/contact_link_texts.h"
#include "features/contacts/presentation/contact_page_route.h"
#include "features/contacts/presentation/linked_chat_model.h"

namespace trivalo::contacts {
namespace {

const QString assistantLink = QStringLiteral("trivalo://assistant");

}  // namespace

ContactLinkHost::ContactLinkHost(state::ProviderContainer& process, NavigatorSource navigator,
                                 QPointer<navigation::Messenger> messenger, std::shared_ptr<LinkedChatScreens> screens,
                                 QObject* parent)
    : QObject(parent),
      _process(process),
      _navigator(std::move(navigator)),
      _messenger(std::move(messenger)),
      _screens(std::move(screens)) {
    // Errors of the link stream are not the person's concern: the next link still comes.
    _links = process.read(contactLinksProvider)
                 .listen([this](const QUrl& link) { receive(link); }, [](std::exception_ptr) {});
    _sessionWatch = process.listen(
        auth::sessionAuthStateProvider,
        [this](const std::optional<auth::AuthState>&, const auth::AuthState& next) { followSession(next.sessionIdentity()); },
        true);
}

// Both callbacks capture a bare `this`, so the subscriptions end before any member they touch is
// destroyed.
ContactLinkHost::~ContactLinkHost() {
    _links.cancel();
    _sessionWatch.close();
}

// Null for the assistant's route too, since `open` fills `_chats` only for a request with a token.
// The pointer is borrowed; the entry goes when the route's push completes.
LinkedChatModel* ContactLinkHost::linkedChatOf(const navigation::Route& route) const {
    const auto found = _chats.find(route.id());
    return found == _chats.end() ? nullptr : found->second.get();
}

void ContactLinkHost::back() {
    if (navigation::Navigator* navigator = _navigator ? _navigator() : nullptr) navigator->maybePop();
}

void ContactLinkHost::receive(const QUrl& link) {
    // Exactly the assistant's link: another path, a slash or a query is some other link.
    if (link.toString(QUrl::FullyEncoded) == assistantLink) {
        // A request without a token means the assistant, which is not the same as an empty slot.
        // It is accepted whether or not the API services are in use.
        _pending = Request{};
        drain();
        return;
    }
    if (!_process.read(config::useApiServicesProvider)) return;
    const std::optional<QString> token = contactLinkToken(link, _process.read(contactLinkOriginProvider));
    // A link that yields no token leaves an earlier waiting request in its slot.
    if (!token) return;
    _pending = Request{token};
    drain();
}

void ContactLinkHost::drain() {
    // Two links before the next frame share one callback, which opens the second because `receive`
    // has overwritten the first.
    if (_drainScheduled) return;
    _drainScheduled = true;
    async::scheduleFrameCallback(this, [this] { drainAfterFrame(); });
}

void ContactLinkHost::drainAfterFrame() {
    // Cleared before anything else, or the `drain` call below would return at once and the request
    // would never be tried again.
    _drainScheduled = false;
    if (!_pending) return;
    const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
    // Waits for a sign-in, which drains again.
    if (!scope || !scope->identity() || !_identity) return;
    navigation::Navigator* navigator = _navigator ? _navigator() : nullptr;
    // Without a navigator nothing else would wake the request, so it stays in the slot and is
    // tried again after another frame.
    if (navigator == nullptr) {
        drain();
        return;
    }
    // The slot is emptied before the page opens, so the completion in `open` drains only a link
    // that came later.
    const Request request = *std::exchange(_pending, std::nullopt);
    if (_pushed && _pushedOn && _pushedOn->contains(*_pushed)) {
        // The same link again changes nothing while its page is on top. If a later page covers it,
        // the old page is removed and a new one is pushed on top.
        if (request == _shown && _pushedOn->isCurrent(*_pushed)) return;
        _pushedOn->removeRoute(*_pushed);
    }
    open(request, *navigator);
}

// Needs an open scope with an identity, which `drainAfterFrame` has checked just before; both are
// dereferenced here without another look.
void ContactLinkHost::open(Request request, navigation::Navigator& navigator) {
    const std::shared_ptr<auth::SessionScope> scope = _process.read(auth::sessionScopeProvider);
    const auth::AuthenticatedSessionIdentity identity = *scope->identity();
    navigation::Route route;
    std::shared_ptr<LinkedChatModel> chat;
    if (!request.token) {
        const localization::AssistantBrand brand = localization::localizedAssistantBrand(
            _process.read(localization::assistantBrandProvider), localization::UiLanguage::instance().english());
        const QString title = brand.assistantName.trimmed().isEmpty() ? localization::translate(link_texts::assistant)
                                                                      : brand.assistantName;
        route = navigation::Route(QStringLiteral("assistant"), contactPage("AssistantStandInPage.qml"),
                                  {{QStringLiteral("host"), QVariant::fromValue<QObject*>(this)},
                                   {QStringLiteral("title"), title}});
    } else {
        // The directory and the guard come from the session, not the process, so the chat is tied
        // to the session that is open now.
        state::ProviderContainer* session = scope->container();
        chat = navigation::sharePageModel(std::make_unique<LinkedChatModel>(
            identity, *request.token, session->read(contactDirectoryProvider), scope->guard(), _messenger, _screens));
        route = navigation::Route(QStringLiteral("linked-chat"), contactPage("LinkedChatPage.qml"),
                                  {{QStringLiteral("host"), QVariant::fromValue<QObject*>(this)},
                                   {QStringLiteral("model"), QVariant::fromValue<QObject*>(chat.get())}});
        // The route carries the model's pointer and so can only be built after the model; the chat
        // therefore learns its place in a second step, before the page is pushed.
        chat->setPlace({&navigator, route});
        _chats.emplace(route.id(), chat);
    }
    // Set before the push, because its completion compares its own route with `_pushed` to tell
    // whether this page is still the latest.
    _shown = request;
    _pushed = route;
    _pushedOn = &navigator;
    const QPointer<ContactLinkHost> self(this);
    // `chat` is null for the assistant's page. For a linked chat `_chats` keeps its own share, so
    // moving this one away does not end the model.
    navigator.push(route, std::move(chat)).then(
        [self, route](const QVariant&) {
            if (!self) return;
            self->_chats.erase(route.id());
            // A page replaced by a newer link may finish after the newer one was recorded. It then
            // removes only its own chat and leaves the newer page's state alone.
            if (self->_pushed != route) return;
            self->_pushed.reset();
            self->_shown.reset();
            if (self->_pending) self->drain();
        },
        [](std::exception_ptr) {});
}

void ContactLinkHost::followSession(std::optional<auth::AuthenticatedSessionIdentity> next) {
    const std::optional<auth::AuthenticatedSessionIdentity> previous = std::exchange(_identity, next);
    for (const auto& [id, chat] : _chats) chat->setSessionIdentity(next);
    // A first sign-in has no previous identity, so a link that arrived before it is kept. Going
    // from one identity to another, or to none, drops the waiting link; the same identity reported
    // again changes nothing.
    if (previous && previous != next) {
        _pending.reset();
        // The page of the old session goes, not one a link of the new session opens meanwhile.
        if (_pushed && _pushedOn) {
            // Navigator and route are copied now, since `_pushed` may name another page once the
            // frame has passed. The page may also have left by then, hence the `contains` check.
            async::scheduleFrameCallback(this, [navigator = _pushedOn, route = *_pushed] {
                if (navigator && navigator->contains(route)) navigator->removeRoute(route);
            });
        }
    }
    if (next && _pending) drain();
}

}  // namespace trivalo::contacts
