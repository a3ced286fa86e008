#pragma once

#include "base/json_reading.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// Why a conversation is reported.
enum class ConversationReportReason { spam, harassment, impersonation, inappropriate, other };

QString toWire(ConversationReportReason reason);

// One report of a conversation, as the support service takes it.
struct ConversationReport {
    QString conversationId;
    // "group" or "contact".
    bool group = false;
    // Made once per report page and sent again by every retry, so a retried report is one ticket.
    QString requestId;
    ConversationReportReason reason = ConversationReportReason::other;
    // Left out when empty.
    QString details;

    formatting::Json toJson() const;
};

// Files conversation reports with the support service.
class ConversationReportService {
public:
    virtual ~ConversationReportService() = default;
    // Done once the ticket exists; throws on any failure.
    virtual QCoro::Task<void> send(ConversationReport report) = 0;
};

// ---- session scope (state::ScopeKind::Identity) --------------------------------------------

// Over the open session's REST client; its requests end with the session.
extern const state::Provider<std::shared_ptr<ConversationReportService>> conversationReportServiceProvider;

}  // namespace trivalo::conversations
