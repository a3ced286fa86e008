/*
 * Wires the header and members controllers of a group chat to the session's services. Each builder
 * watches what it depends on, so a change there replaces the controller, and hands the pieces over
 * as collaborators. The members controller reads its pages through an adapter over the
 * conversation list, and the own profile reaches it through a listener that does not cause a
 * rebuild. Realtime events are passed to both, but only when the API services are in use.
 */
#include "features/conversations/application/group_chat_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/group_conversation_providers.h"
#include "features/profile/application/current_profile_controller.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

// The members pages of the conversation list. The list may go first (a rebuilt provider); it then
// answers nothing, as a closed list does.
class ListMemberPages final : public GroupMemberPages {
public:
    // Kept as a guarded pointer that turns null when the list is destroyed; the adapter does not
    // own the list.
    explicit ListMemberPages(ConversationsController& list) : _list(&list) {}

    std::optional<GroupMemberPage> cachedPage(const QString& groupId) const override {
        if (!_list) return std::nullopt;
        const auto found = _list->memberPagesByGroupId().constFind(groupId);
        if (found == _list->memberPagesByGroupId().cend()) return std::nullopt;
        // Returns a copy, so the caller's page is unaffected by later changes to the list's cache.
        return *found;
    }
    QCoro::Task<std::optional<GroupMemberPage>> fetchPage(QString groupId, std::optional<QString> cursor) override {
        // Forwards to a static coroutine that takes the guarded pointer by value. A fetch that is
        // waiting therefore never refers to this adapter, which may be gone by then.
        return read(_list, std::move(groupId), std::move(cursor));
    }
    std::optional<QString> currentUserId() const override {
        return _list ? _list->currentUserId() : std::nullopt;
    }

private:
    static QCoro::Task<std::optional<GroupMemberPage>> read(QPointer<ConversationsController> list, QString groupId,
                                                            std::optional<QString> cursor) {
        // The list is needed only to start the call; after the await nothing here touches it
        // again.
        if (!list) co_return std::nullopt;
        QCoro::Task<std::optional<GroupMemberPage>> call = list->getGroupMembers(std::move(groupId), std::move(cursor));
        co_return co_await call;
    }

    QPointer<ConversationsController> _list;
};

std::optional<async::Stream<GroupConversationEvent>> groupEventsFor(state::Ref& ref, bool useApi) {
    // Returns before the watch, so without the API the realtime source is neither asked for nor
    // made a dependency of the controller.
    if (!useApi) return std::nullopt;
    return ref.watch(remoteRealtimeDataSourceProvider)->groupEvents();
}

}  // namespace

// The conversation is both the key of the family and the header's first state, so the header has
// something to show before any read.
const state::ControllerFamily<GroupChatHeaderController, Conversation> groupChatHeaderControllerProvider{
    [](state::Ref& ref, const Conversation& conversation) {
        const bool useApi = ref.watch(config::useApiServicesProvider);
        GroupChatHeaderController::Collaborators c;
        c.repository = ref.watch(groupConversationRepositoryProvider);
        c.currentUserId = ref.watch(auth::sessionAuthStateProvider).userId();
        c.events = groupEventsFor(ref, useApi);
        c.session = ref.watch(auth::sessionGuardProvider);
        return std::make_unique<GroupChatHeaderController>(conversation, std::move(c));
    },
    {.name = QStringLiteral("groupChatHeaderController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerFamily<GroupMembersController, QString> groupMembersControllerProvider{
    [](state::Ref& ref, const QString& groupId) {
        const bool useApi = ref.watch(config::useApiServicesProvider);
        GroupMembersController::Collaborators c;
        // Watching the list's controller ties the adapter to one list: when the list is replaced,
        // the members controller is rebuilt with a new adapter.
        c.pages = std::make_shared<ListMemberPages>(ref.watch(conversationsProvider.controller));
        c.events = groupEventsFor(ref, useApi);
        c.session = ref.watch(auth::sessionGuardProvider);
        auto controller = std::make_unique<GroupMembersController>(groupId, std::move(c));
        // Ownership leaves this function with the returned unique_ptr, so the listener captures a
        // plain pointer. The listener must not outlive the controller, which is why the
        // subscription is closed on disposal.
        GroupMembersController* raw = controller.get();
        // Listened, not watched: a new profile re-applies the own entry instead of rebuilding the
        // controller (and dropping the pages read).
        auto following = std::make_shared<state::Subscription>(ref.container().listen(
            profile::currentProfileControllerProvider,
            [raw](const std::optional<profile::CurrentProfileState>&, const profile::CurrentProfileState& next) {
                raw->applyCurrentProfile(next);
            },
            true));
        // The callback holds the shared subscription, which keeps it open after this builder
        // returns and until the provider is disposed.
        ref.onDispose([following] { following->close(); });
        return controller;
    },
    {.name = QStringLiteral("groupMembersController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
