#pragma once

#include "features/conversations/domain/conversation.h"
#include "features/conversations/presentation/groups/details/group_details_page_host.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The details page's host over the process's open session: the group's controllers (watched, so
// they live while the page does), the screens it opens on `navigator` and its notices on
// `messenger`. `home` shows the conversation list. `process` must outlive the host.
std::shared_ptr<GroupDetailsPageHost> makeGroupDetailsPageHost(state::ProviderContainer& process,
                                                               QPointer<navigation::Navigator> navigator,
                                                               QPointer<navigation::Messenger> messenger,
                                                               QString conversationId, std::function<void()> home);

// How the app shows a group's details page (through its router), completing once the page left;
// set by the app's root for as long as it lives. The chat header opens the page through it.
using GroupDetailsOpener = std::function<QCoro::Task<void>(Conversation group)>;
void setGroupDetailsOpener(const void* owner, GroupDetailsOpener opener);
void clearGroupDetailsOpener(const void* owner);
// Completes at once while no opener is set.
QCoro::Task<void> openGroupDetailsPage(Conversation group);

}  // namespace trivalo::conversations
