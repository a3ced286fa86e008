/*
 * Converts outbox states to and from their wire text and enforces what a record may hold. The
 * state conversions share one table, the switch in toWire, which the reverse lookup searches. A
 * record validates itself once, on construction, and the first failed check throws, so the
 * fingerprint is computed from fields that already passed.
 */
#include "trivalo_local_history/outbox_record.h"

#include "trivalo_local_history/canonical_json.h"
#include "trivalo_local_history/history_exception.h"
#include "trivalo_local_history/value_rules.h"

namespace trivalo::history {

QString toWire(OutboxState state) {
    switch (state) {
    case OutboxState::queued: return QStringLiteral("queued");
    case OutboxState::dispatched: return QStringLiteral("dispatched");
    case OutboxState::confirmed: return QStringLiteral("confirmed");
    case OutboxState::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return QString();
}

std::optional<OutboxState> outboxStateFromWire(const QString& text) {
    // A new state must be added to this list too, or its own wire text reads back as none. The
    // match is exact, so "Queued" gives none.
    for (const OutboxState state :
         {OutboxState::queued, OutboxState::dispatched, OutboxState::confirmed, OutboxState::failed}) {
        if (toWire(state) == text) return state;
    }
    return std::nullopt;
}

QString toText(OutboxState state) { return QStringLiteral("OutboxState.") + toWire(state); }

bool isOutboxClientId(const QString& value) {
    // 32 hex digits plus 4 hyphens, in groups of 8-4-4-4-12.
    if (value.size() != 36) return false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

void requireOutboxClientId(const QString& value) {
    if (!isOutboxClientId(value)) throw HistoryException(QStringLiteral("invalid_outbox_client_id"));
}

OutboxRecord::OutboxRecord(QString clientId, QString conversationId, std::int64_t createdAtMs,
                           VersionedPayload payload, OutboxState state, std::optional<VersionedPayload> confirmation)
    : _clientId(std::move(clientId)), _conversationId(std::move(conversationId)), _createdAtMs(createdAtMs),
      _payload(std::move(payload)), _state(state), _confirmation(std::move(confirmation)) {
    // The checks read the members because the parameters have been moved from.
    requireOutboxClientId(_clientId);
    requireIdentifier(_conversationId);
    requireTime(_createdAtMs);
    // Rejects both mismatches: confirmed without a copy, and for instance queued with one.
    if ((_state == OutboxState::confirmed) != _confirmation.has_value()) {
        throw HistoryException(QStringLiteral("invalid_outbox_state"));
    }
}

QString OutboxRecord::fingerprint() const {
    // Element order is part of the fingerprint. JSON quoting keeps neighbours apart, so "a","bc"
    // and "ab","c" differ.
    Json parts = Json::array();
    parts.push_back("trivalo-outbox-v1");
    parts.push_back(_clientId.toStdString());
    parts.push_back(_conversationId.toStdString());
    parts.push_back(_createdAtMs);
    // The payload text is canonical, so parsing and writing it again gives the same bytes.
    parts.push_back(Json::parse(_payload.text()));
    // Strict handling throws on invalid UTF-8 instead of substituting characters, which could give
    // different texts one fingerprint.
    return fingerprintOf(parts.dump(-1, ' ', false, Json::error_handler_t::strict));
}

}  // namespace trivalo::history
