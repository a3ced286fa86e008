#include "features/conversations/application/messages_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "features/conversations/data/conversation_repository_providers.h"

#include <tuple>

namespace trivalo::conversations {

namespace {

// Everything but the last message, whose identity (not its content) takes part in equality.
std::string comparableText(const Conversation& conversation) {
    Conversation copy = conversation;
    copy.lastMessage.reset();
    return copy.toJson().dump();
}

MessagesOperations repositoryOperations(const std::shared_ptr<ConversationRepository>& repository) {
    MessagesOperations ops;
    ops.messagesPage = [repository](QString conversationId, std::optional<QString> before) {
        return repository->messagesPage(std::move(conversationId), std::move(before));
    };
    ops.sendText = [repository](QString clientId, QString content, QString conversationId, OutgoingMessageParts parts) {
        return repository->sendText(std::move(clientId), std::move(content), std::move(conversationId),
                                    std::move(parts));
    };
    ops.readPoll = [repository](QString messageId) { return repository->readPoll(std::move(messageId)); };
    ops.votePoll = [repository](std::function<bool()> isCurrent, QString messageId, QString optionId) {
        return repository->votePoll(std::move(isCurrent), std::move(messageId), std::move(optionId));
    };
    ops.createPoll = [repository](QString clientId, QString conversationId, std::function<bool()> isCurrent,
                                  QStringList options, QString question) {
        return repository->createPoll(std::move(clientId), std::move(conversationId), std::move(isCurrent),
                                      std::move(options), std::move(question));
    };
    ops.shareContact = [repository](QString clientId, QString conversationId, std::function<bool()> isCurrent,
                                    QString userId) {
        return repository->shareContact(std::move(clientId), std::move(conversationId), std::move(isCurrent),
                                        std::move(userId));
    };
    return ops;
}

void bindRemoteChanges(MessagesOperations& ops, const std::shared_ptr<ConversationRepository>& repository) {
    ops.addRemoteReaction = [repository](QString emoji, QString messageId) {
        return repository->addReaction(std::move(emoji), std::move(messageId));
    };
    ops.removeRemoteReaction = [repository](QString messageId) {
        return repository->removeReaction(std::move(messageId));
    };
    ops.editRemoteMessage = [repository](QString content, QString messageId) {
        return repository->editText(std::move(content), std::move(messageId));
    };
    ops.deleteRemoteMessage = [repository](std::function<bool()> isCurrent, QString messageId) {
        return repository->deleteMessage(std::move(isCurrent), std::move(messageId));
    };
}

}  // namespace

bool operator<(const Conversation& a, const Conversation& b) {
    if (a.id != b.id) return a.id < b.id;
    const std::string left = comparableText(a);
    const std::string right = comparableText(b);
    if (left != right) return left < right;
    return std::less<const ChatMessage*>()(a.lastMessage.get(), b.lastMessage.get());
}

const state::Provider<std::shared_ptr<MessageProviderKeyRegistry>> messageProviderKeyRegistryProvider{
    [](state::Ref&) { return std::make_shared<MessageProviderKeyRegistry>(); },
    {.name = QStringLiteral("messageProviderKeyRegistry"), .scope = state::ScopeKind::Identity}};

const state::ControllerFamily<MessagesController, Conversation> messagesProvider{
    [](state::Ref& ref, const Conversation& conversation) {
        std::shared_ptr<MessageProviderKeyRegistry> registry = ref.read(messageProviderKeyRegistryProvider);
        const bool removed = registry->isRemoved(conversation.id);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        registry->registerKey(conversation);
        ref.onDispose([registry, conversation] { registry->unregisterKey(conversation); });

        const bool useApi = ref.watch(config::useApiServicesProvider);
        std::shared_ptr<ConversationRepository> repository = ref.watch(conversationRepositoryProvider);
        std::shared_ptr<SocketGateway> gateway = ref.watch(socketGatewayProvider);

        MessagesController::Options options;
        options.conversation = conversation;
        options.session = guard;
        options.conversationActive = !removed;
        options.useRemoteApi = useApi;
        options.clock = ref.watch(platform::clockProvider);
        options.operations = repositoryOperations(repository);
        if (useApi) {
            bindRemoteChanges(options.operations, repository);
        } else {
            options.operations.offlineQueue = ref.watch(offlineMessageQueueRepositoryProvider);
            options.operations.gatewaySend = [gateway](formatting::Json payload) { return gateway->send(payload); };
            options.events.gatewayMessages = gateway->messages();
            options.events.gatewayReceipts = gateway->receipts();
            options.events.gatewayConnected = gateway->connected();
            options.events.gatewayDisconnected = gateway->disconnected();
            options.events.pollUpdates = gateway->pollUpdates();
        }
        auto controller = std::make_unique<MessagesController>(std::move(options));
        MessagesController* raw = controller.get();
        ref.onDispose([raw] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("messages"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
