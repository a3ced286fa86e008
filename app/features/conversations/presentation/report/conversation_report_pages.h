#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// Pushes the page that reports a conversation ("Denunciar grupo" for a group, "Denunciar
// contato" for a person) over the open session and completes once it left. `process` and
// `navigator` must outlive the page.
QCoro::Task<void> openConversationReportPage(state::ProviderContainer& process, navigation::Navigator& navigator,
                                             QString conversationId, bool group);

}  // namespace trivalo::conversations
