/*
 * Turns a conversation report into a JSON body and posts it for the open session. The provider at
 * the end builds the service from the session's API client and the session guard's predicate. Each
 * send serialises the report through toJson, which takes its reason text from toWire, and hands
 * the predicate along with the request.
 */
#include "features/conversations/data/reports/conversation_report_service.h"

#include "core/network/api_client.h"
#include "core/session/session_guard.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"

namespace trivalo::conversations {
namespace {

class RemoteConversationReportService final : public ConversationReportService {
public:
    RemoteConversationReportService(std::shared_ptr<network::ApiClient> client, network::IsCurrent isCurrent)
        : _client(std::move(client)), _isCurrent(std::move(isCurrent)) {}

    QCoro::Task<void> send(ConversationReport report) override {
        // The request gets the client by reference, so this local copy keeps it alive in the
        // coroutine even if the service is released while the post is in flight.
        const std::shared_ptr<network::ApiClient> client = _client;
        co_await network::postForCurrentSession(*client, QStringLiteral("/api/v1/support/tickets/reports"),
                                                _isCurrent, report.toJson());
    }

private:
    std::shared_ptr<network::ApiClient> _client;
    network::IsCurrent _isCurrent;
};

}  // namespace

QString toWire(ConversationReportReason reason) {
    switch (reason) {
    case ConversationReportReason::spam: return QStringLiteral("spam");
    case ConversationReportReason::harassment: return QStringLiteral("harassment");
    case ConversationReportReason::impersonation: return QStringLiteral("impersonation");
    case ConversationReportReason::inappropriate: return QStringLiteral("inappropriate");
    // Leaves the switch for the shared return below, which also gives a value outside the
    // enumeration a valid text.
    case ConversationReportReason::other: break;
    }
    return QStringLiteral("other");
}

formatting::Json ConversationReport::toJson() const {
    formatting::Json json = formatting::Json::object();
    json["conversationId"] = conversationId.toStdString();
    json["targetType"] = group ? "group" : "contact";
    json["requestId"] = requestId.toStdString();
    json["reason"] = toWire(reason).toStdString();
    // Trimming only decides whether the key is written: "  " is left out, while " hi " goes out
    // with its spaces.
    if (!details.trimmed().isEmpty()) json["details"] = details.toStdString();
    return json;
}

const state::Provider<std::shared_ptr<ConversationReportService>> conversationReportServiceProvider{
    [](state::Ref& ref) -> std::shared_ptr<ConversationReportService> {
        return std::make_shared<RemoteConversationReportService>(ref.watch(auth::authApiClientProvider),
                                                                 ref.watch(auth::sessionGuardProvider).predicate());
    },
    {.name = QStringLiteral("conversationReportService"), .scope = state::ScopeKind::Identity}};

}  // namespace trivalo::conversations
