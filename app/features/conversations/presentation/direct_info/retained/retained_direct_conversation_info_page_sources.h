#pragma once

#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_model.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The retained info page over the app's providers: the enabled flag, the session state, the
// history controller and its state, the app lifecycle and the clock, read from `process`, which
// must outlive the page. The page reads its inputs again whenever one of them changes. The
// offline notice and the wallpaper page go through the shared DirectInfoServices; without them
// the notice goes to `showNotice` and the wallpaper does not open.
std::unique_ptr<RetainedDirectConversationInfoPageModel> makeRetainedDirectConversationInfoPage(
    state::ProviderContainer& process, const DirectConversationInfoRouteArgs& args,
    auth::StoredAuthenticatedSession owner, std::function<void(const QString& text)> showNotice,
    RetainedDirectConversationInfoPageModel::Sources base = {});

// Pushes the page on `navigator` under "/conversations/<id>/local-info"; completes with its
// answer when it leaves (none for the back action).
QCoro::Task<std::optional<DirectConversationInfoResult>> openRetainedDirectConversationInfo(
    state::ProviderContainer* process, QPointer<navigation::Navigator> navigator,
    std::function<void(const QString& text)> showNotice, DirectConversationInfoRouteArgs args,
    auth::StoredAuthenticatedSession owner);

}  // namespace trivalo::conversations
