#include "features/conversations/presentation/groups/members/group_members_pages.h"

namespace trivalo::conversations {

QCoro::Task<void> openGroupMembersPage(state::ProviderContainer&, navigation::Navigator&, QString,
                                       std::function<void(GroupMember)>, bool) {
    co_return;
}

QCoro::Task<void> openGroupParticipantPicker(state::ProviderContainer&, navigation::Navigator&, QString,
                                             std::function<QCoro::Task<bool>(QStringList)>) {
    co_return;
}

}  // namespace trivalo::conversations
