#include "features/conversations/application/group_chat_providers.h"

#include "core/session/session_scope.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/domain/group_conversation_exception.h"

#include <QPointer>

namespace trivalo::conversations {

namespace {

using List = QPointer<ConversationsController>;

QCoro::Task<GroupConversationDetails> readDetails(List list, QString groupId) {
    if (!list) throw GroupConversationException(GroupConversationErrorKind::unavailable, group_texts::kGroupsUnavailable);
    QCoro::Task<GroupConversationDetails> read = list->getGroupDetails(std::move(groupId));
    co_return co_await read;
}

QCoro::Task<std::optional<GroupMemberPage>> readMembers(List list, QString groupId, std::optional<QString> cursor) {
    if (!list) co_return std::nullopt;
    QCoro::Task<std::optional<GroupMemberPage>> read = list->getGroupMembers(std::move(groupId), std::move(cursor));
    co_return co_await read;
}

}  // namespace

const state::ControllerFamily<GroupChatHeaderController, Conversation> groupChatHeaderControllerProvider{
    [](state::Ref& ref, const Conversation& conversation) {
        ConversationsController& list = ref.watch(conversationsProvider.controller);
        const List weak(&list);
        GroupChatHeaderController::Sources sources;
        sources.cachedDetails = [weak](const QString& id) -> std::optional<GroupConversationDetails> {
            if (!weak) return std::nullopt;
            const auto found = weak->groupDetailsById().constFind(id);
            if (found == weak->groupDetailsById().cend()) return std::nullopt;
            return *found;
        };
        sources.loadDetails = [weak](QString id) { return readDetails(weak, std::move(id)); };
        sources.isRemoved = [weak](const QString& id) { return weak && weak->isGroupRemoved(id); };
        sources.session = ref.watch(auth::sessionGuardProvider);
        auto controller = std::make_unique<GroupChatHeaderController>(conversation, std::move(sources));
        // The list publishes after every change of its group cache (a realtime update, a removal).
        QObject::connect(&list, &state::ControllerBase::stateChanged, controller.get(),
                         &GroupChatHeaderController::sync);
        return controller;
    },
    {.name = QStringLiteral("groupChatHeaderController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerFamily<GroupMembersController, QString> groupMembersControllerProvider{
    [](state::Ref& ref, const QString& groupId) {
        ConversationsController& list = ref.watch(conversationsProvider.controller);
        const List weak(&list);
        GroupMembersController::Sources sources;
        sources.loadPage = [weak](QString id, std::optional<QString> cursor) {
            return readMembers(weak, std::move(id), std::move(cursor));
        };
        sources.session = ref.watch(auth::sessionGuardProvider);
        return std::make_unique<GroupMembersController>(groupId, std::move(sources));
    },
    {.name = QStringLiteral("groupMembersController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
