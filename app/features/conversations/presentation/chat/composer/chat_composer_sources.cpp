#include "features/conversations/presentation/chat/composer/chat_composer_sources.h"

#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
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

// Holds the composer's subscriptions; a child of the composer, so they end with it.
class Following final : public QObject {
public:
    using QObject::QObject;
    state::Subscription subscription;
    state::Subscription messages;
    QMetaObject::Connection drafts;
    std::shared_ptr<ConversationDrafts> heard;
    QPointer<MessagesController> controller;
    QMetaObject::Connection details;
};

QCoro::Task<ChatMessage> enqueueOn(LocalOutboxController* outbox, QString conversationId, QString text,
                                   std::optional<MessageReply> replyTo) {
    auto task = outbox->enqueue(std::move(conversationId), std::move(text), std::move(replyTo));
    ChatMessage stored = co_await std::move(task);
    co_return stored;
}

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
    ProviderContainer* c = &container;
    const auto controller = [c, conversation]() -> MessagesController* {
        try {
            return &c->read(messagesProvider(conversation).controller);
        } catch (const std::exception&) {
            // The session scope closed: there is no controller to drive.
            return nullptr;
        }
    };
    ChatComposerModel::Sources s;
    s.localHistoryEnabled = [c] { return c->read(auth::localHistoryEnabledProvider); };
    s.auth = [c] { return c->read(auth::sessionAuthStateProvider); };
    s.historyIdentity = [c]() -> std::optional<auth::StoredAuthenticatedSession> {
        if (!c->read(auth::localHistoryEnabledProvider)) return std::nullopt;
        return c->read(localHistoryControllerProvider).identity;
    };
    s.environment = [c] { return c->read(config::appEnvironmentProvider); };
    s.draftKeyFor = [c](const auth::StoredAuthenticatedSession& owner, const QString& conversationId) {
        return localConversationDraftKey(c->read(config::appEnvironmentProvider), owner, conversationId);
    };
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
    s.enqueue = [c](QString conversationId, QString text, std::optional<MessageReply> replyTo) {
        return enqueueOn(&c->read(localOutboxProvider.controller), std::move(conversationId), std::move(text),
                         std::move(replyTo));
    };
    s.senderName = std::move(hooks.senderName);
    s.scrollToLatest = std::move(hooks.scrollToLatest);
    s.showNotice = std::move(hooks.showNotice);
    s.newClientId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); };
    return s;
}

ChatComposerModel::Setup chatComposerSetup(ProviderContainer& container, const Conversation& conversation) {
    ChatComposerModel::Setup setup;
    setup.conversationId = conversation.id;
    if (container.read(auth::localHistoryEnabledProvider)) {
        if (std::optional<auth::AuthenticatedSessionIdentity> identity =
                container.read(auth::sessionAuthStateProvider).sessionIdentity()) {
            setup.draftOwner = auth::StoredAuthenticatedSession{identity->userId, identity->generation};
        } else {
            setup.draftOwner = container.read(localHistoryControllerProvider).identity;
        }
    }
    setup.draftKey = setup.draftOwner ? localConversationDraftKey(container.read(config::appEnvironmentProvider),
                                                                  *setup.draftOwner, conversation.id)
                                      : conversation.id;
    return setup;
}

std::unique_ptr<ChatComposerModel> makeChatComposer(ProviderContainer& container, const Conversation& conversation,
                                                    ChatComposerHooks hooks, QObject* parent) {
    auto composer = std::make_unique<ChatComposerModel>(chatComposerSetup(container, conversation),
                                                        makeChatComposerSources(container, conversation,
                                                                                std::move(hooks)),
                                                        parent);
    auto* following = new Following(composer.get());
    QPointer<ChatComposerModel> self(composer.get());
    QPointer<Following> follow(following);
    const auto hearDrafts = [self, follow](const std::shared_ptr<ConversationDrafts>& drafts) {
        if (!self || !follow || follow->heard == drafts) return;
        QObject::disconnect(follow->drafts);
        follow->heard = drafts;
        if (drafts) {
            follow->drafts = QObject::connect(drafts.get(), &ConversationDrafts::changed, self.data(),
                                              [self](const QString&) {
                                                  if (self) self->onDraftsChanged();
                                              });
        }
    };
    following->subscription = container.listen(
        composerInputsProvider,
        [self, hearDrafts](const std::optional<ComposerInputs>& previous, const ComposerInputs& next) {
            if (!self) return;
            hearDrafts(next.drafts);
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
    const auto hearController = [self, follow, c = &container, conversation] {
        if (!self || !follow) return;
        MessagesController* now = nullptr;
        try {
            now = &c->read(messagesProvider(conversation).controller);
        } catch (const std::exception& e) {
            qWarning() << "chat composer: the conversation's controller is out of reach:" << e.what();
        }
        if (now == follow->controller) return;
        QObject::disconnect(follow->details);
        follow->controller = now;
        if (now) {
            follow->details = QObject::connect(now, &MessagesController::detailsChanged, self.data(), [self] {
                if (self) self->refresh();
            });
        }
    };
    hearController();
    try {
        following->messages = container.listen(
            messagesProvider(conversation),
            [self, hearController](const std::optional<MessagesState>&, const MessagesState&) {
                hearController();
                if (self) self->refresh();
            });
    } catch (const std::exception& e) {
        qWarning() << "chat composer: the conversation's messages are out of reach:" << e.what();
    }
    return composer;
}

}  // namespace trivalo::conversations
