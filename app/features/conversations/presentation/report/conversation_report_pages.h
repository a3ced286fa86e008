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

// Pushes the page that reports a conversation ("Denunciar grupo" for a group, "Denunciar
// contato" for a person) over the open session and completes once it left. Once the report is
// sent the page closes and `notice` tells so. `process` and `navigator` must outlive the page.
QCoro::Task<void> openConversationReportPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             QString conversationId, bool group,
                                             std::function<void(const QString& text)> notice = {});

}  // namespace trivalo::conversations
