/*
 * Builds the live message controller for one conversation and ties its lifetime to the surrounding
 * session. The builder collects closures and streams into one options object: repository calls in
 * both modes, history reads when local history is enabled, then either the realtime source or the
 * gateway with its offline queue. An operation left empty tells the controller that the feature is
 * absent, so each binder sets only what its mode provides. Once the controller exists, history
 * changes trigger re-reads and a loss of authentication ends its session. Disposal first closes
 * the authentication subscription, then disposes the controller.
 */
#include "features/conversations/application/messages_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/message_deletion_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/conversation_repository_providers.h"

#include <QPointer>

#include <tuple>

namespace trivalo::conversations {

namespace {

// Everything but the last message, whose identity (not its content) takes part in equality.
std::string comparableText(const Conversation& conversation) {
    // Works on a copy, so dropping the last message leaves the caller's conversation untouched.
    // The result is the JSON text of all remaining serialized fields, which means a change in any
    // of them yields a different text.
    Conversation copy = conversation;
    copy.lastMessage.reset();
    return copy.toJson().dump();
}

// Each closure holds its own shared reference, so the repository stays alive as long as the
// operations do, even if the provider has since moved on to another instance. Arguments are taken
// by value and moved along because the calls return tasks that may outlast the caller's variables.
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

// Called for API mode only. In the local configuration these four operations stay empty, and the
// controller has to test them before calling.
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

using History = QPointer<LocalHistoryController>;

// All parameters are by value: a coroutine keeps them in its own frame, whereas references could
// dangle once the caller has returned. The history is checked before the call and not touched
// after the wait, so its destruction in between is not dereferenced here.
QCoro::Task<LocalHistoryPage<ChatMessage>> readWindowPage(History history, QString conversationId,
                                                          std::optional<QString> pageToken) {
    // Thrown inside the coroutine, so the error reaches whoever awaits the task and not the code
    // that merely calls the operation.
    if (!history) throw LocalHistorySessionException(QStringLiteral("history_read_unavailable"));
    auto page = history->messages(std::move(conversationId), std::move(pageToken));
    co_return co_await page;
}

// A pass counts for this chat only when it ran on the history of the session the chat was opened
// in and left no issue behind; anything else may have skipped the very change the chat waits for.
QCoro::Task<void> synchronizeForSession(History history, auth::SessionGuard guard) {
    // Captured before the wait, so the check afterwards compares against the identity that asked
    // for the pass. Without a history or an identity no pass runs, and the function goes straight
    // to the exception.
    const std::optional<auth::AuthenticatedSessionIdentity> captured = guard.identity();
    if (history && captured) {
        auto pass = history->requestSynchronization();
        co_await pass;
    }
    // Everything is tested again because the history may have been destroyed, the session replaced
    // or another identity shown during the wait. The null tests come first, since the later terms
    // dereference those values. User and generation must both match: if user u1 asked under
    // generation 4 and the history now shows u1 under generation 5, the pass is rejected.
    const bool valid = history && captured && guard.isCurrent() && history->state().identity &&
                       history->state().identity->userId == captured->userId &&
                       history->state().identity->generation == captured->generation &&
                       !history->state().issue;
    if (!valid) throw LocalHistorySessionException(QStringLiteral("history_reconciliation_unavailable"));
}

void bindHistory(MessagesOperations& ops, LocalHistoryController& controller, const QString& conversationId,
                 const auth::SessionGuard& guard) {
    const History history(&controller);
    // The lambda is an ordinary function that hands copies to a coroutine. Were it a coroutine
    // itself, its captures would live in the closure and could vanish while the task is suspended.
    ops.readLocal = [history, conversationId](std::optional<QString> pageToken) {
        return readWindowPage(history, conversationId, std::move(pageToken));
    };
    ops.synchronizeHistory = [history, guard] { return synchronizeForSession(history, guard); };
}

// The window is read again whenever the history may hold something new for it: another identity
// shown, or a moved local revision. Only another identity empties it first: while the same history
// changes under the chat (a pass importing thousands of conversations), the rows and the place the
// person scrolled to stay until the new read replaces them.
void followHistory(LocalHistoryController& history, MessagesController* controller) {
    // Holds the last state seen between signals, shared because the non-mutable lambda could not
    // change a copy captured by value. It starts from the current state, so the first signal
    // counts only if something differs from the moment of connecting.
    auto seen = std::make_shared<LocalHistoryViewState>(history.state());
    // The controller is the connection's context object, so Qt drops the connection when it is
    // destroyed and the raw pointer is not used afterwards.
    QObject::connect(&history, &state::ControllerBase::stateChanged, controller,
                     [history = QPointer<LocalHistoryController>(&history), controller, seen] {
                         if (!history) return;
                         const LocalHistoryViewState& next = history->state();
                         // Both comparisons must come before the stored state is overwritten, or
                         // nothing would ever differ.
                         const bool otherIdentity = next.identity != seen->identity;
                         // Tests for any difference, not for growth: a revision going from 8 back
                         // to 2 triggers a read just as 7 to 8 does.
                         const bool moved = next.localRevision != seen->localRevision;
                         *seen = next;
                         // With the same identity, a revision moving from 7 to 8 calls
                         // refreshLocal(false) and keeps the rows; a new identity calls
                         // refreshLocal(true). A signal that changed neither, such as one that
                         // only sets an issue, reads nothing.
                         if (otherIdentity || moved) controller->refreshLocal(otherIdentity);
                     });
}

void bindRealtime(MessagesOperations& ops, MessagesEventSources& events,
                  const std::shared_ptr<RemoteRealtimeDataSource>& source) {
    // Weak, unlike the repository closures: an open chat must not keep the realtime source alive.
    // Once the source is gone, emissions do nothing and the connection reports as down.
    const std::weak_ptr<RemoteRealtimeDataSource> weak = source;
    ops.confirmDelivered = [weak](QString conversationId, QStringList messageIds) {
        if (auto live = weak.lock()) live->confirmDelivered(conversationId, messageIds);
    };
    ops.markReadRemotely = [weak](QString conversationId, QStringList messageIds) {
        if (auto live = weak.lock()) live->markRead(conversationId, messageIds);
    };
    ops.sendRemoteTypingStart = [weak](QString conversationId) {
        auto live = weak.lock();
        // A finished future stands in for a missing source, so the caller can wait on the result
        // without a special case.
        return live ? live->sendTypingStart(conversationId) : async::Future<void>::ready();
    };
    ops.sendRemoteTypingStop = [weak](QString conversationId) {
        auto live = weak.lock();
        return live ? live->sendTypingStop(conversationId) : async::Future<void>::ready();
    };
    ops.isRemoteRealtimeConnected = [weak] {
        auto live = weak.lock();
        return live && live->isConnected();
    };
    // The streams are taken while the caller still holds the source, which therefore must not be
    // null here.
    events.messages = source->messages();
    events.receipts = source->receipts();
    events.connected = source->connected();
    events.reactions = source->reactions();
    events.edits = source->edits();
    events.deletions = source->deletions();
    events.typing = source->typingEvents();
    events.pollUpdates = source->pollUpdates();
}

// The direct conversation's state learns of a refused send through the session's lifecycle
// repository, when one is running; a group has no such state.
void bindConnectionAvailability(MessagesOperations& ops, state::ProviderContainer& session,
                                const Conversation& conversation, const auth::SessionGuard& guard) {
    if (conversation.isGroup()) return;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = guard.identity();
    if (!identity) return;
    std::optional<QString> peer;
    // Picks the first member who is not the session's user: for members u1 and u2 with u1 signed
    // in, the peer is u2. If nobody else is listed, the operation stays empty.
    for (const Contact& member : conversation.members) {
        if (member.id != identity->userId) {
            peer = member.id;
            break;
        }
    }
    if (!peer) return;
    // Holds the container by reference, so the container must outlive the operation. The guard is
    // checked at each call because the session may have ended since the chat was built.
    ops.onConnectionAvailability = [&session, guard, peer = *peer](DirectConnectionAvailability availability) {
        if (!guard.isCurrent() || !session.holds(directConversationLifecycleRepositoryProvider)) return;
        session.read(directConversationLifecycleRepositoryProvider.controller)
            .applyConnectionAvailability(peer, availability);
    };
}

}  // namespace

// Orders conversations by id, then by JSON text, then by the address of the last message. Two
// values with the same id and text but separate last-message objects are therefore different keys,
// even if those messages read alike. Comparing ids first avoids serializing both sides when they
// already differ.
bool operator<(const Conversation& a, const Conversation& b) {
    if (a.id != b.id) return a.id < b.id;
    const std::string left = comparableText(a);
    const std::string right = comparableText(b);
    if (left != right) return left < right;
    // std::less gives a consistent total order for unrelated pointers, which the built-in operator
    // does not guarantee.
    return std::less<const ChatMessage*>()(a.lastMessage.get(), b.lastMessage.get());
}

const state::Provider<std::shared_ptr<MessageProviderKeyRegistry>> messageProviderKeyRegistryProvider{
    [](state::Ref&) { return std::make_shared<MessageProviderKeyRegistry>(); },
    {.name = QStringLiteral("messageProviderKeyRegistry"), .scope = state::ScopeKind::Identity}};

// The order inside the builder matters: options are completed first, then moved into the
// controller, and only then are the listeners that need its pointer attached.
const state::ControllerFamily<MessagesController, Conversation> messagesProvider{
    [](state::Ref& ref, const Conversation& conversation) {
        std::shared_ptr<MessageProviderKeyRegistry> registry = ref.read(messageProviderKeyRegistryProvider);
        // Sampled once per build; the controller receives the inverse as conversationActive, so a
        // later removal does not arrive through this value.
        const bool removed = registry->isRemoved(conversation.id);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        registry->registerKey(conversation);
        // Captures the conversation by value so that exactly the key registered above is
        // unregistered, whatever becomes of the builder's reference.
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
        // Stays null when local history is disabled. The reader is then unset, which makes the
        // controller use repository pages, and no history signal is followed.
        LocalHistoryController* history = nullptr;
        if (ref.watch(auth::localHistoryEnabledProvider)) {
            history = &ref.watch(localHistoryControllerProvider.controller);
            bindHistory(options.operations, *history, conversation.id, guard);
        }
        bindConnectionAvailability(options.operations, ref.container(), conversation, guard);
        // The app-wide list follows what this chat sends (with the history: a synchronisation).
        options.operations.onRemoteMessageSent = [&session = ref.container()](const ChatMessage& message) {
            session.read(conversationsProvider.controller).upsert(message);
        };
        if (useApi) {
            bindRemoteChanges(options.operations, repository);
            // A null repository leaves hideRemoteMessage empty, so hiding is not offered as an
            // operation even in API mode.
            if (std::shared_ptr<HistoryMutationRepository> mutations = ref.watch(historyMutationRepositoryProvider)) {
                options.operations.hideRemoteMessage = [mutations](QString messageId) {
                    return mutations->hideMessage(std::move(messageId));
                };
            }
            bindRealtime(options.operations, options.events, ref.watch(remoteRealtimeDataSourceProvider));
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
        if (history) followHistory(*history, raw);
        // The subscription is shared with the dispose callback, which keeps it open until
        // teardown. Only a state that is not authenticated ends the session here; a change between
        // two authenticated states passes without effect.
        auto following = std::make_shared<state::Subscription>(ref.container().listen(
            auth::sessionAuthStateProvider, [raw](const std::optional<auth::AuthState>&, const auth::AuthState& next) {
                if (!next.isAuthenticated()) raw->endSession();
            }));
        ref.onDispose([raw, following] {
            // Closed before the controller is disposed, so no authentication change can call
            // endSession on a controller already torn down.
            following->close();
            raw->dispose();
        });
        return controller;
    },
    {.name = QStringLiteral("messages"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
