#pragma once

#include "features/conversations/presentation/chat/header/direct_conversation_info.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>
#include <optional>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}  // namespace trivalo::navigation
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The app's messenger, for the notices of the info page that carry an action (the status
// refresh); set by the root and cleared by that same owner only. Without one the page's notices
// go through the opener's plain notice.
void setDirectInfoSharedMessenger(const void* owner, QPointer<navigation::Messenger> messenger);
void clearDirectInfoSharedMessenger(const void* owner);

// Pushes the live info page of a direct conversation over the app's providers and completes
// with what it closed with. `process` and `navigator` must outlive the page.
QCoro::Task<std::optional<DirectConversationInfoResult>> openDirectConversationInfoPage(
    state::ProviderContainer& process, QPointer<navigation::Navigator> navigator,
    std::function<void(const QString& text)> notice, DirectConversationInfoRouteArgs args);

}  // namespace trivalo::conversations
