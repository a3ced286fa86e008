/*
 * Wires a composer model to the app's providers. Sources backed by a provider read it when they
 * are called, so a value is looked up at the moment of use instead of being kept. App-wide values
 * come from the root container; the conversation's controller comes through a BoundSession, which
 * gives null once the session it was made in is no longer the open one. makeChatComposer then adds
 * a Following child, whose subscriptions and connections turn provider changes into calls on the
 * model.
 */
#include "features/conversations/presentation/chat/composer/chat_composer_sources.h"

#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/local_outbox_providers.h"
#include "features/conversations/application/messages_providers.h"

#include <QPointer>
#include <QUuid>

namespace trivalo::conversations {

namespace {

using state::ProviderContainer;

// Everything whose change redraws the composer. The history and the outbox are only looked at
// while the local history is in use, so the local configuration makes neither.
struct ComposerInputs {
    bool enabled = false;
    auth::AuthState auth = auth::AuthState::initial();
    std::optional<auth::StoredAuthenticatedSession> historyIdentity;
    LocalOutboxView outbox;
    std::shared_ptr<ConversationDrafts> drafts;
};

const state::Provider<ComposerInputs> composerInputsProvider{
    [](state::Ref& ref) {
        ComposerInputs inputs;
        inputs.enabled = ref.watch(auth::localHistoryEnabledProvider);
        inputs.auth = ref.watch(auth::sessionAuthStateProvider);
        if (inputs.enabled) {
            inputs.historyIdentity = ref.watch(localHistoryControllerProvider).identity;
            inputs.outbox = ref.watch(localOutboxProvider);
        }
        inputs.drafts = ref.watch(conversationDraftsProvider);
        return inputs;
    },
    {.name = QStringLiteral("chatComposerInputs")}};


// The signed-in session the composer was made in. Its conversation controller is reached only
// while that session's scope is still the open one: a closed scope is never read, and a later
// sign-in's scope gets no controller made for this page.
struct BoundSession {
    std::shared_ptr<auth::SessionScope> scope;
    ProviderContainer* container = nullptr;
    std::optional<auth::AuthenticatedSessionIdentity> identity;

    // Climbs from `any` to the root container, reads the scope open now and keeps its container
    // and identity for later comparison. When there is no scope, or reading it throws, the result
    // is still an object, with empty fields and a live() that gives null.
    static std::shared_ptr<BoundSession> of(ProviderContainer& any) {
        ProviderContainer* process = &any;
        while (process->parent()) process = process->parent();
        auto bound = std::make_shared<BoundSession>();
        try {
            bound->scope = process->read(auth::sessionScopeProvider);
        } catch (const std::exception& e) {
            qWarning() << "chat composer: no session scope:" << e.what();
        }
        if (bound->scope) {
            bound->container = bound->scope->container();
            bound->identity = bound->scope->identity();
        }
        return bound;
    }

    // The shared pointer keeps the scope object alive, not its session open, so the container and
    // identity noted at the start are compared with what the scope reports now. A stale container
    // pointer is compared here but not dereferenced.
    ProviderContainer* live() const {
        if (!scope || !container || scope->container() != container || scope->identity() != identity) return nullptr;
        return container;
    }

    // Looked up afresh on each call, so the answer follows an invalidated entry. Null means no
    // live session or a provider that threw; callers have to test it, and need a QPointer to keep
    // it past the call.
    MessagesController* controller(const Conversation& conversation) const {
        ProviderContainer* session = live();
        if (!session) return nullptr;
        try {
            return &session->read(messagesProvider(conversation).controller);
        } catch (const std::exception& e) {
            qWarning() << "chat composer: the conversation's controller is out of reach:" << e.what();
            return nullptr;
        }
    }
};

// Holds the composer's subscriptions; a child of the composer, so they end with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    std::shared_ptr<BoundSession> session;
    state::Subscription subscription;
    state::Subscription messages;
    QMetaObject::Connection drafts;
    // The store that `drafts` is connected to. Owning it keeps its address from being reused, so
    // comparing pointers tells a new store from the same one.
    std::shared_ptr<ConversationDrafts> heard;
    // Clears itself when the controller is destroyed, so a successor does not compare equal to a
    // dead one, even at the same address.
    QPointer<MessagesController> controller;
    QMetaObject::Connection details;
};

ProviderContainer& processOf(ProviderContainer& any) {
    ProviderContainer* process = &any;
    while (process->parent()) process = process->parent();
    return *process;
}

// The arguments are taken by value because they must live in the coroutine frame across the
// co_await. `outbox` is a bare pointer and is used before that point, not after it.
QCoro::Task<ChatMessage> enqueueOn(LocalOutboxController* outbox, QString conversationId, QString text,
                                   std::optional<MessageReply> replyTo, std::optional<QString> sentDraft) {
    auto task = outbox->enqueue(std::move(conversationId), std::move(text), std::move(replyTo), std::move(sentDraft));
    ChatMessage stored = co_await std::move(task);
    co_return stored;
}

// The pointer is tested before the call, so a null controller, as when the session has ended,
// gives false and nothing is sent. After the co_await the controller is not touched again.
QCoro::Task<bool> sendOn(QPointer<MessagesController> controller, QString clientId, QString text, QString sender) {
    if (!controller) co_return false;
    auto task = controller->send(std::move(clientId), std::move(text), std::move(sender));
    const bool sent = co_await std::move(task);
    co_return sent;
}

QCoro::Task<bool> saveEditOn(QPointer<MessagesController> controller, QString text) {
    if (!controller) co_return false;
    auto task = controller->savePendingEdit(std::move(text));
    const bool saved = co_await std::move(task);
    co_return saved;
}

}  // namespace

ChatComposerModel::Sources makeChatComposerSources(ProviderContainer& container, const Conversation& conversation,
                                                   ChatComposerHooks hooks) {
    // Everything but the conversation's controller lives as long as the app: read it from the
    // process container, which outlives any page.
    ProviderContainer* c = &processOf(container);
    const std::shared_ptr<BoundSession> session = BoundSession::of(container);
    // Shared by the sources below. It copies the conversation and shares ownership of the bound
    // session, so it can still be called after this function returns and after the session closes,
    // when it gives null.
    const auto controller = [session, conversation]() { return session->controller(conversation); };
    ChatComposerModel::Sources s;
    s.localHistoryEnabled = [c] { return c->read(auth::localHistoryEnabledProvider); };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.historyIdentity = [c]() -> std::optional<auth::StoredAuthenticatedSession> {
        // The flag is read first: with the local history off its provider is not touched and the
        // identity is empty. `outbox` and `outboxController` below keep the same order.
        if (!c->read(auth::localHistoryEnabledProvider)) return std::nullopt;
        return c->read(localHistoryControllerProvider).identity;
    };
    s.environment = [c] { return c->read(config::appEnvironmentProvider); };
    s.isDirectConnectionAvailable = std::move(hooks.isDirectConnectionAvailable);
    s.draftText = [c](const QString& key) { return c->read(conversationDraftsProvider)->textFor(key); };
    s.updateDraft = [c](const QString& key, const QString& text) { c->read(conversationDraftsProvider)->update(key, text); };
    s.clearDraft = [c](const QString& key) { c->read(conversationDraftsProvider)->clear(key); };
    s.controller = [controller]() -> const QObject* { return controller(); };
    s.replyTarget = [controller]() -> std::optional<ChatMessage> {
        MessagesController* m = controller();
        return m ? m->replyTarget() : std::nullopt;
    };
    s.editTarget = [controller]() -> std::optional<ChatMessage> {
        MessagesController* m = controller();
        return m ? m->editTarget() : std::nullopt;
    };
    s.savePendingEdit = [controller](QString text) { return saveEditOn(QPointer(controller()), std::move(text)); };
    s.send = [controller](QString clientId, QString text, QString sender) {
        return sendOn(QPointer(controller()), std::move(clientId), std::move(text), std::move(sender));
    };
    s.onComposerChanged = [controller](const QString& text) {
        if (MessagesController* m = controller()) m->onComposerChanged(text);
    };
    s.cancelReply = [controller] {
        if (MessagesController* m = controller()) m->cancelReply();
    };
    s.cancelEdit = [controller] {
        if (MessagesController* m = controller()) m->cancelEdit();
    };
    s.outbox = [c]() -> LocalOutboxView {
        if (!c->read(auth::localHistoryEnabledProvider)) return {};
        return c->read(localOutboxProvider);
    };
    s.outboxController = [c]() -> const QObject* {
        if (!c->read(auth::localHistoryEnabledProvider)) return nullptr;
        return &c->read(localOutboxProvider.controller);
    };
    s.enqueue = [c](QString conversationId, QString text, std::optional<MessageReply> replyTo,
                    std::optional<QString> sentDraft) {
        return enqueueOn(&c->read(localOutboxProvider.controller), std::move(conversationId), std::move(text),
                         std::move(replyTo), std::move(sentDraft));
    };
    s.senderName = std::move(hooks.senderName);
    s.scrollToLatest = std::move(hooks.scrollToLatest);
    s.showNotice = std::move(hooks.showNotice);
    // Each id has 36 characters, 32 hexadecimal digits and 4 hyphens, and is drawn anew at each
    // call.
    s.newClientId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    return s;
}

// Uses read, not watch: the owner and key are settled from the state at this moment, and a later
// session change does not move them.
ChatComposerModel::Setup chatComposerSetup(ProviderContainer& container, const Conversation& conversation) {
    const bool historyInUse = container.read(auth::localHistoryEnabledProvider);
    const std::optional<auth::StoredAuthenticatedSession> shown =
        historyInUse ? container.read(localHistoryControllerProvider).identity : std::nullopt;
    const ChatDraftScope scope = chatDraftScope(historyInUse, container.read(config::appEnvironmentProvider),
                                                container.read(auth::sessionAuthStateProvider), shown,
                                                conversation.id);
    return ChatComposerModel::Setup{conversation.id, scope.owner, scope.key};
}

// The order is the model with its sources, the Following child, the provider subscription, then
// the controller and, with a live session, its messages. The callbacks hold QPointers and test
// them, since one could run when the composer is already gone.
std::unique_ptr<ChatComposerModel> makeChatComposer(ProviderContainer& container, const Conversation& conversation,
                                                    ChatComposerHooks hooks, QObject* parent) {
    ProviderContainer& process = processOf(container);
    auto composer = std::make_unique<ChatComposerModel>(chatComposerSetup(process, conversation),
                                                        makeChatComposerSources(container, conversation,
                                                                                std::move(hooks)),
                                                        parent);
    auto* following = new Following(composer.get());
    following->session = BoundSession::of(container);
    QPointer<ChatComposerModel> self(composer.get());
    QPointer<Following> follow(following);
    const auto hearDrafts = [self, follow](const std::shared_ptr<ConversationDrafts>& drafts) {
        // The same store again changes nothing; without this test each change of the inputs would
        // reconnect. Disconnecting a connection that was never made does no harm, which covers the
        // first store.
        if (!self || !follow || follow->heard == drafts) return;
        QObject::disconnect(follow->drafts);
        follow->heard = drafts;
        if (drafts) {
            follow->drafts = QObject::connect(drafts.get(), &ConversationDrafts::changed, self.data(),
                                              [self](const QString&) {
                                                  // The signal's argument is not looked at, so the
                                                  // model is told of a change whichever draft it
                                                  // concerns.
                                                  if (self) self->onDraftsChanged();
                                              });
        }
    };
    following->subscription = process.listen(
        composerInputsProvider,
        [self, hearDrafts](const std::optional<ComposerInputs>& previous, const ComposerInputs& next) {
            if (!self) return;
            hearDrafts(next.drafts);
            // An empty `previous` means there is no change to report yet. Comparing identities,
            // not whole auth states, leaves other auth changes to the refresh at the end.
            if (previous && previous->auth.sessionIdentity() != next.auth.sessionIdentity()) {
                self->onSessionIdentityChanged();
            }
            // A new store (another owner) holds other drafts: the field shows this store's.
            if (previous && previous->drafts != next.drafts) self->onDraftsChanged();
            self->refresh();
        },
        true);

    // The controller's choices (reply, edit) redraw the composer; a controller made afresh for the
    // conversation (the entry was invalidated) is heard instead of the one it replaced.
    const auto hearController = [self, follow, conversation] {
        if (!self || !follow) return;
        MessagesController* now = follow->session->controller(conversation);
        if (now == follow->controller) return;
        QObject::disconnect(follow->details);
        follow->controller = now;
        if (now) {
            follow->details = QObject::connect(now, &MessagesController::detailsChanged, self.data(), [self] {
                if (self) self->refresh();
            });
        }
    };
    // Run once here so that an existing controller is heard without waiting for the messages to
    // change.
    hearController();
    // Without a live session the composer still exists: its controller sources answer null, empty
    // or false, and there is nothing to subscribe to. A live one also means the scope is set,
    // which the connection to its closing signal relies on.
    if (ProviderContainer* session = following->session->live()) {
        try {
            following->messages = session->listen(
                messagesProvider(conversation),
                [self, hearController](const std::optional<MessagesState>&, const MessagesState&) {
                    hearController();
                    if (self) self->refresh();
                });
        } catch (const std::exception& e) {
            qWarning() << "chat composer: the conversation's messages are out of reach:" << e.what();
        }
        // What lives in the session's container is let go before it closes; the composer itself
        // may stay (a direct chat stays open, its composer off, after a sign-out).
        QObject::connect(following->session->scope.get(), &auth::SessionScope::closing, following, [follow] {
            if (!follow) return;
            // The three ties to the session end here: the subscription, the signal connection and
            // the remembered pointer.
            follow->messages.close();
            QObject::disconnect(follow->details);
            follow->controller = nullptr;
        });
    }
    return composer;
}

}  // namespace trivalo::conversations
