#pragma once

#include "base/exception.h"
#include "core/session/stored_authenticated_session.h"
#include "trivalo_local_history/outbox_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace trivalo::conversations {

// The outbox as the chat screens see it: whose it is, whether a full read stands behind it, and
// its records in the store's order (creation time, then client id). Records only when ready.
struct LocalOutboxView {
    std::optional<auth::StoredAuthenticatedSession> owner;
    bool ready = false;
    std::vector<history::OutboxRecord> records;

    friend bool operator==(const LocalOutboxView&, const LocalOutboxView&) = default;
};

// A refusal of the outbox. Text form: "LocalOutboxException(" + code + ")".
class LocalOutboxException : public Exception {
public:
    explicit LocalOutboxException(QString code)
        : Exception(QStringLiteral("LocalOutboxException(") + code + QLatin1Char(')')), _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

namespace local_outbox_codes {
inline const QString notReady = QStringLiteral("outbox_not_ready");
inline const QString conversationUnavailable = QStringLiteral("conversation_unavailable");
inline const QString sessionChanged = QStringLiteral("session_changed");
inline const QString invalidPayload = QStringLiteral("invalid_outbox_payload");
inline const QString confirmationMismatch = QStringLiteral("outbox_confirmation_mismatch");
}  // namespace local_outbox_codes

}  // namespace trivalo::conversations
