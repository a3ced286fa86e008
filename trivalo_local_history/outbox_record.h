#pragma once

#include "trivalo_local_history/versioned_payload.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace trivalo::history {

enum class OutboxState { queued, dispatched, confirmed, failed };

QString toWire(OutboxState state);            // "queued", …
std::optional<OutboxState> outboxStateFromWire(const QString& text);
QString toText(OutboxState state);            // "OutboxState.queued", …

// One outgoing text message, kept from the moment the user sends it until the server's copy is in
// the history. The confirmation (the server's copy) is present exactly when the state is confirmed.
class OutboxRecord {
public:
    // Checks, in order: the client id is a lower-case UUID ("invalid_outbox_client_id"), the
    // conversation id ("invalid_id"), the time ("invalid_time"), state against confirmation
    // ("invalid_outbox_state").
    OutboxRecord(QString clientId, QString conversationId, std::int64_t createdAtMs, VersionedPayload payload,
                 OutboxState state = OutboxState::queued, std::optional<VersionedPayload> confirmation = std::nullopt);

    const QString& clientId() const noexcept { return _clientId; }
    const QString& conversationId() const noexcept { return _conversationId; }
    std::int64_t createdAtMs() const noexcept { return _createdAtMs; }
    const VersionedPayload& payload() const noexcept { return _payload; }
    OutboxState state() const noexcept { return _state; }
    const std::optional<VersionedPayload>& confirmation() const noexcept { return _confirmation; }

    // Covers what was sent (client id, conversation, time, payload), never the state: a repeated
    // send of the same message is recognised whatever became of the first one.
    QString fingerprint() const;

    friend bool operator==(const OutboxRecord&, const OutboxRecord&) = default;

private:
    QString _clientId;
    QString _conversationId;
    std::int64_t _createdAtMs;
    VersionedPayload _payload;
    OutboxState _state;
    std::optional<VersionedPayload> _confirmation;
};

bool isOutboxClientId(const QString& value);
void requireOutboxClientId(const QString& value);  // "invalid_outbox_client_id"

// The acknowledgement owed for one received envelope.
struct DeliveryAck {
    QString envelopeId;
    QString environmentId;
    QString userId;
    QString deviceId;
    QString fingerprint;

    friend bool operator==(const DeliveryAck&, const DeliveryAck&) = default;
};

}  // namespace trivalo::history
