#include "features/conversations/application/chat_registry_providers.h"

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"
#include "features/conversations/application/local_history_providers.h"

#include <QDebug>
#include <QHash>

namespace trivalo::conversations {

namespace {

using Owner = auth::StoredAuthenticatedSession;

template <typename T, typename Made = T>
state::Provider<std::shared_ptr<T>> sessionRegistry(const char* name) {
    return state::Provider<std::shared_ptr<T>>{
        [](state::Ref&) -> std::shared_ptr<T> { return std::make_shared<Made>(); },
        {.name = QString::fromLatin1(name), .scope = state::ScopeKind::Identity}};
}

// Calls `onChange` now and after each change of the history's view that reaches a new value.
void followView(state::Ref& ref, const std::shared_ptr<ChatStoreHistory>& history,
                std::function<void(const ChatStoreHistory::View&)> onChange) {
    auto listening = std::make_shared<QObject>();
    ChatStoreHistory* raw = history.get();
    QObject::connect(raw, &ChatStoreHistory::viewChanged, listening.get(), [raw, onChange] { onChange(raw->view()); });
    ref.onDispose([listening]() mutable { listening.reset(); });
    onChange(raw->view());
}

// What the last drafts store left unwritten, and whose it was (form, owner, deployment). Read,
// never watched, by the drafts provider: it outlives every store.
struct DraftsCarry {
    QString key;
    std::optional<ConversationDrafts::Unwritten> unwritten;
};

const state::Provider<std::shared_ptr<DraftsCarry>> draftsCarryProvider{
    [](state::Ref&) { return std::make_shared<DraftsCarry>(); }, {.name = QStringLiteral("conversationDraftsCarry")}};

// The session state and the history move often while the owner stays the same (a restore
// settling, a sign-in's steps): a new store for the same owner in the same form and deployment
// carries on where the last one stopped. Anything else the last store held is dropped.
void takeOverCarried(DraftsCarry& carry, ConversationDrafts& drafts, const QString& key) {
    if (carry.unwritten && !key.isEmpty() && carry.key == key && drafts.isActive()) {
        drafts.adopt(std::move(*carry.unwritten));
    }
    carry.unwritten.reset();
    carry.key.clear();
}

std::shared_ptr<ConversationDrafts> durableDrafts(state::Ref& ref, DraftsCarry& carry, const QString& key,
                                                  const std::shared_ptr<ChatStoreHistory>& history, const Owner& owner,
                                                  const QString& prefix) {
    ConversationDrafts::Read read = [history, owner] { return history->readConversationDrafts(owner); };
    ConversationDrafts::Write write = [history, owner](QString id, QString text) {
        return history->writeConversationDraft(owner, std::move(id), std::move(text));
    };
    auto drafts = std::make_shared<ConversationDrafts>(prefix, std::move(read), std::move(write));
    // Before the first restore can start: a carried draft is the user's latest text.
    takeOverCarried(carry, *drafts, key);
    auto last = std::make_shared<std::optional<std::pair<std::optional<Owner>, std::int64_t>>>();
    const std::weak_ptr<ConversationDrafts> weak = drafts;
    followView(ref, history, [weak, owner, last](const ChatStoreHistory::View& view) {
        const std::pair<std::optional<Owner>, std::int64_t> pair{view.identity, view.localRevision};
        if (*last == pair) return;
        *last = pair;
        const std::shared_ptr<ConversationDrafts> store = weak.lock();
        if (!store || view.identity != owner || view.localRevision <= 0) return;
        store->restore();
        store->flush();
    });
    return drafts;
}

// The last stars store made. It is ended only when a build needs another one: a store held by
// someone after its owner left refuses nothing by itself, but its history then refuses every call
// of the old owner.
struct StarsSlot {
    QString key;
    std::shared_ptr<StarredMessages> store;
};

const state::Provider<std::shared_ptr<StarsSlot>> starsSlotProvider{
    [](state::Ref&) { return std::make_shared<StarsSlot>(); }, {.name = QStringLiteral("starredMessagesSlot")}};

struct PinBook {
    QHash<QString, std::shared_ptr<PinnedMessages>> stores;
};

const state::Provider<std::shared_ptr<PinBook>> pinBookProvider{
    [](state::Ref&) { return std::make_shared<PinBook>(); }, {.name = QStringLiteral("pinnedMessagesBook")}};

}  // namespace

const state::Provider<std::shared_ptr<ChatStoreHistory>> chatStoreHistoryProvider{
    [](state::Ref& ref) -> std::shared_ptr<ChatStoreHistory> {
        if (!ref.watch(auth::localHistoryEnabledProvider)) return nullptr;
        // The controller belongs to its provider; this one is rebuilt whenever it is replaced.
        return std::make_shared<ControllerChatStoreHistory>(ref.watch(localHistoryControllerProvider.controller));
    },
    {.name = QStringLiteral("chatStoreHistory")}};

const state::Provider<std::shared_ptr<ConversationDrafts>> conversationDraftsProvider{
    [](state::Ref& ref) -> std::shared_ptr<ConversationDrafts> {
        const std::shared_ptr<DraftsCarry> carry = ref.read(draftsCarryProvider);
        std::shared_ptr<ConversationDrafts> drafts;
        QString key;
        // Follows the owner rather than the session scope: the retained chat writes drafts while
        // a sign-in is restored, before any session scope exists. Even in memory each owner has
        // a store of its own, so nobody signing in next sees another person's drafts.
        const bool enabled = ref.watch(auth::localHistoryEnabledProvider);
        const std::optional<Owner> owner = ref.watch(localHistoryOwnerProvider);
        if (!enabled) {
            drafts = std::make_shared<ConversationDrafts>();
            key = QStringLiteral("memory|") + (owner ? owner->userId + u'|' + QString::number(owner->generation) : QString());
        } else if (!owner) {
            drafts = ConversationDrafts::locked();
        } else {
            const QString prefix = conversationDraftPrefix(ref.watch(config::appEnvironmentProvider), *owner);
            const std::shared_ptr<ChatStoreHistory> history = ref.watch(chatStoreHistoryProvider);
            key = QStringLiteral("durable|") + prefix;
            drafts = history ? durableDrafts(ref, *carry, key, history, *owner, prefix)
                             : std::make_shared<ConversationDrafts>(prefix);
        }
        takeOverCarried(*carry, *drafts, key);
        ref.onDispose([carry, key, weak = std::weak_ptr<ConversationDrafts>(drafts)] {
            const std::shared_ptr<ConversationDrafts> ended = weak.lock();
            if (!ended || !ended->isActive()) return;
            carry->key = key;
            carry->unwritten = ended->dispose();
        });
        return drafts;
    },
    {.name = QStringLiteral("conversationDrafts")}};

const state::Provider<std::shared_ptr<StarredMessages>> starredMessagesProvider{
    [](state::Ref& ref) -> std::shared_ptr<StarredMessages> {
        const std::shared_ptr<StarsSlot> slot = ref.read(starsSlotProvider);
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        const bool enabled = ref.watch(auth::localHistoryEnabledProvider);
        const std::optional<Owner> owner = ref.watch(localHistoryOwnerProvider);
        const std::shared_ptr<ChatStoreHistory> history = enabled ? ref.watch(chatStoreHistoryProvider) : nullptr;
        const bool durable = enabled && owner && history;
        // The form, the deployment, the owner and the history the store was made for.
        QString key = QString::number(enabled) + u'|' +
                      QString::number(reinterpret_cast<quintptr>(history.get())) + u'|' +
                      (owner ? conversationDraftPrefix(environment, *owner) : QString());

        std::shared_ptr<StarredMessages> stars;
        if (slot->store && slot->key == key && slot->store->isActive()) {
            // Rebuilt for the same owner and history (the session state moves often): the same
            // store carries on, with its queue and what the memory form holds.
            stars = slot->store;
        } else {
            if (slot->store) slot->store->dispose();
            if (!enabled) {
                stars = std::make_shared<StarredMessages>();
            } else if (!durable) {
                stars = StarredMessages::locked();
            } else {
                stars = StarredMessages::durable(
                    [history, owner = *owner] { return history->readStars(owner); },
                    [history, owner = *owner](StarredEntry entry, bool starred) {
                        return history->setStar(owner, std::move(entry), starred);
                    },
                    [history, owner = *owner](QString conversationId) {
                        return history->clearStars(owner, std::move(conversationId));
                    });
            }
            slot->key = key;
            slot->store = stars;
        }
        if (durable) {
            auto last = std::make_shared<std::optional<ChatStoreHistory::View>>();
            const std::weak_ptr<StarredMessages> weak = stars;
            followView(ref, history, [weak, owner = *owner, last](const ChatStoreHistory::View& view) {
                if (*last == view) return;
                *last = view;
                const std::shared_ptr<StarredMessages> store = weak.lock();
                if (!store || view.identity != owner || (view.localRevision <= 0 && !view.issue)) return;
                store->refresh();
            });
        }
        return stars;
    },
    {.name = QStringLiteral("starredMessages")}};

const state::Provider<std::shared_ptr<PinnedMessages>> pinnedMessagesProvider{
    [](state::Ref& ref) -> std::shared_ptr<PinnedMessages> {
        const std::shared_ptr<PinBook> book = ref.read(pinBookProvider);
        const config::AppEnvironment& environment = ref.watch(config::appEnvironmentProvider);
        const std::optional<auth::AuthenticatedSessionIdentity> identity =
            ref.watch(auth::sessionAuthStateProvider).sessionIdentity();
        QString key = environment.apiBaseUrl.toString() + u'|' + environment.wsUrl.toString() + u'|';
        if (identity) key += identity->userId + u'|' + QString::number(identity->generation);
        std::shared_ptr<PinnedMessages>& pins = book->stores[key];
        if (!pins) pins = std::make_shared<PinnedMessages>();
        return pins;
    },
    {.name = QStringLiteral("pinnedMessages")}};

const state::Provider<std::shared_ptr<MessageReactions>> messageReactionsProvider =
    sessionRegistry<MessageReactions>("messageReactions");
const state::Provider<std::shared_ptr<MessageReplies>> messageRepliesProvider =
    sessionRegistry<MessageReplies>("messageReplies");
const state::Provider<std::shared_ptr<LocalMessageAttachments>> localMessageAttachmentsProvider =
    sessionRegistry<LocalMessageAttachments>("localMessageAttachments");
// attachments
QList<AttachmentUploadBatchRef> AttachmentUploadManagerBatches::batches() const {
    QList<AttachmentUploadBatchRef> refs;
    if (!_manager) return refs;
    for (const AttachmentUploadBatch& batch : _manager->batches()) refs.append({batch.id, batch.conversationId});
    return refs;
}

void AttachmentUploadManagerBatches::cancel(const QString& batchId) {
    if (!_manager) return;
    async::toFuture(_manager->cancel(batchId)).then([] {}, [](std::exception_ptr error) {
        qWarning() << "uploads: a removed conversation's batch was not cancelled:" << exceptionText(error);
    });
}

// The batches of the session's upload manager, so that a removed conversation's uploads stop.
const state::Provider<std::shared_ptr<AttachmentUploadBatches>> attachmentUploadBatchesProvider{
    [](state::Ref& ref) -> std::shared_ptr<AttachmentUploadBatches> {
        return std::make_shared<AttachmentUploadManagerBatches>(ref.watch(attachmentUploadManagerProvider));
    },
    {.name = QStringLiteral("attachmentUploadBatches"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
