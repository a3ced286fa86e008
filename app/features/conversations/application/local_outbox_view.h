#pragma once

#include "base/exception.h"
#include "core/session/stored_authenticated_session.h"
#include "trivalo_local_history/outbox_record.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace trivalo::conversations {

class ChatMessage;

// The outbox as the chat screens see it: whose it is, whether a full read stands behind it, and
// its records in the store's order (creation time, then client id). Records only when ready.
struct LocalOutboxView {
    std::optional<auth::StoredAuthenticatedSession> owner;
    bool ready = false;
    std::vector<history::OutboxRecord> records;

    // The conversation as the user should see it while the server lags behind the outbox: the
    // given messages of `conversationId` plus the owner's outbox copies, oldest first (creation
    // time, then server id as text). A message is known by its sender and its client id (else its
    // server id), so a server copy that carries the record's client id replaces the outbox copy,
    // and one without a client id replaces a confirmed copy through the confirmed server id: a
    // message never shows twice once it has arrived. Messages hidden for the user are left out. A
    // record whose stored copy does not read is skipped (and reported once in the log): one broken
    // record must not take the whole conversation off the screen.
    QList<ChatMessage> merge(const QString& conversationId, const QList<ChatMessage>& messages) const;

    // The first record with this client id, if any.
    const history::OutboxRecord* recordFor(const QString& clientId) const;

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
