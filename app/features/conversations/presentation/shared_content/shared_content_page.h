#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the shared-content page of a conversation over the open session (nothing when none is
// open) and completes once it left. `storageMode` opens it as "Liberar espaço". The conversation's
// list lives while the page shows. `routeName` names the route for the route observers (empty:
// "shared-content"). `process` and `navigator` must outlive the page.
QCoro::Task<void> openSharedContentPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                        QString conversationId, bool storageMode,
                                        std::function<void(const QString& text)> notice = {}, QString routeName = {});

}  // namespace trivalo::conversations
