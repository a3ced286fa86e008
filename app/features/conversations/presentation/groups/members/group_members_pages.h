#pragma once

#include "features/conversations/domain/group_conversation.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the full member list of a group over the open session (nothing when none is open) and
// completes once it left. `memberActions` opens the actions of a member the user may manage (the
// details page's sheet); `focusSearch` puts the cursor in the search field at once. `process` and
// `navigator` must outlive the page.
QCoro::Task<void> openGroupMembersPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                       QString conversationId, std::function<void(GroupMember)> memberActions,
                                       bool focusSearch);

// Pushes the participant picker of a group and completes once it left. `submit` adds the chosen
// user ids, in the order they were chosen, and answers whether they were added.
QCoro::Task<void> openGroupParticipantPicker(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             QString conversationId,
                                             std::function<QCoro::Task<bool>(QStringList userIds)> submit);

}  // namespace trivalo::conversations
