#include "features/conversations/presentation/report/conversation_report_pages.h"

namespace trivalo::conversations {

QCoro::Task<void> openConversationReportPage(state::ProviderContainer&, navigation::Navigator&, QString, bool) {
    co_return;
}

}  // namespace trivalo::conversations
