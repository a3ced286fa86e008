// The durable outbox and the delivery acknowledgements.
#include "trivalo_local_history/local_history_store.h"

#include "trivalo_local_history/value_rules.h"

#include "base/instant.h"

#include <QStringList>

namespace trivalo::history {

namespace {

[[noreturn]] void fail(const char* code) { throw HistoryException(QString::fromLatin1(code)); }

// Both limits cover the whole outbox, not one conversation, and a total that exactly reaches a
// limit is still accepted.
constexpr std::int64_t kOutboxMaxRecords = 1000;
constexpr std::int64_t kOutboxMaxBytes = 16777216;

// outboxFrom reads these columns by position, so their order must match the indexes there. The
// text ends after the table name so that callers can append their own conditions.
constexpr const char* kOutboxColumns =
    "SELECT client_id, conversation_id, created_at, payload, fingerprint, state, confirmation FROM outgoing_messages";

// A limit outside 1 to 1000 is refused rather than adjusted, so a caller never gets fewer rows
// than asked for without knowing why.
void requireLimit(int limit) {
    if (limit < 1 || limit > 1000) fail("invalid_limit");
}

// Counts bytes, not characters, to agree with the stored sizes that checkOutboxCapacity adds up.
std::int64_t utf8Bytes(const VersionedPayload& payload) { return static_cast<std::int64_t>(payload.text().size()); }

// Rebuilds a record from its row and refuses one whose texts or fingerprint do not match what they
// decode to: an altered row is never handed out.
OutboxRecord outboxFrom(const SqliteStatement& row) {
    // The raw texts are kept beside the decoded values, because the check below compares them with
    // what the record writes out again.
    const std::string payloadText = row.utf8(3);
    const std::optional<std::string> confirmationText =
        row.isNull(6) ? std::nullopt : std::optional<std::string>(row.utf8(6));
    const std::optional<OutboxState> state = outboxStateFromWire(row.text(5));
    if (!state) fail("outbox_record_binding");
    std::optional<VersionedPayload> confirmation;
    if (confirmationText) confirmation = VersionedPayload::fromText(*confirmationText);
    OutboxRecord record(row.text(0), row.text(1), row.integer(2), VersionedPayload::fromText(payloadText), *state,
                        std::move(confirmation));
    // The fingerprint is computed anew from the decoded fields and both texts must come out byte
    // for byte. A payload with the same meaning but another spelling is refused too.
    if (record.fingerprint() != row.text(4) || record.payload().text() != payloadText
        || (record.confirmation() ? std::optional<std::string>(record.confirmation()->text()) : std::nullopt)
               != confirmationText) {
        fail("outbox_record_binding");
    }
    return record;
}

// Accepts both cases, which is why the id comparison in confirmationCleared lowers them first.
bool isHex24(const std::string& text) {
    if (text.size() != 24) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// The client id a stored chat-message envelope carries, if any.
std::optional<std::string> canonicalClientId(const VersionedPayload& payload) {
    const Json envelope = Json::parse(payload.text());
    const Json& data = envelope.at("data");
    const auto kind = data.find("kind");
    const auto model = data.find("model");
    // Another kind of envelope, a missing model or a client id that is not text all count as
    // having none. The type is tested before each value is read.
    if (kind == data.end() || !kind->is_string() || kind->get<std::string>() != "chat-message") return std::nullopt;
    if (model == data.end() || !model->is_object()) return std::nullopt;
    const auto clientId = model->find("clientId");
    if (clientId == model->end() || !clientId->is_string()) return std::nullopt;
    return clientId->get<std::string>();
}

}  // namespace

// Has no guard of its own, as it serves methods that already run inside one. A missing row gives
// nothing, while a row that does not match its fingerprint throws.
std::optional<OutboxRecord> LocalHistoryStore::readOutgoing(const QString& clientId) {
    SqliteStatement row = _database->prepare((std::string(kOutboxColumns) + " WHERE client_id = ?").c_str());
    row.bind(1, clientId);
    if (!row.step()) return std::nullopt;
    return outboxFrom(row);
}

// Moves a record out of the outbox but keeps its client id and fingerprint, so enqueueOutgoing can
// refuse the same id later. Both statements must share the caller's transaction. The reason is
// read back elsewhere: "cancelled" chooses the error on a new enqueue, and "canonical_observed"
// answers outgoingCanonicalObserved.
void LocalHistoryStore::retireOutgoing(const OutboxRecord& record, const char* reason) {
    _database->prepare("INSERT INTO outgoing_retired (client_id, fingerprint, reason) VALUES (?, ?, ?)")
        .bind(1, record.clientId())
        .bind(2, record.fingerprint())
        .bind(3, std::string(reason))
        .run();
    _database->prepare("DELETE FROM outgoing_messages WHERE client_id = ?").bind(1, record.clientId()).run();
}

// Tests the totals as they would be after the addition: with 999 records one more passes, with
// 1000 it fails. The cast to BLOB makes SQLite count bytes, and the outer coalesce turns the empty
// sum of an empty outbox into 0.
void LocalHistoryStore::checkOutboxCapacity(std::int64_t addedRecords, std::int64_t addedBytes) {
    SqliteStatement totals = _database->prepare(
        "SELECT count(*), coalesce(sum(length(CAST(payload AS BLOB)) + coalesce(length(CAST(confirmation AS BLOB)), "
        "0)), 0) FROM outgoing_messages");
    totals.step();
    if (totals.integer(0) + addedRecords > kOutboxMaxRecords || totals.integer(1) + addedBytes > kOutboxMaxBytes) {
        fail("outbox_capacity_exceeded");
    }
}

// Tells whether the message a confirmation describes lies at or before the user's clear boundary.
// Every doubt answers false, so the record is kept rather than dropped on weak evidence.
bool LocalHistoryStore::confirmationCleared(const OutboxRecord& record, const VersionedPayload& confirmation) {
    const std::optional<ConversationVisibility> visibility = readVisibility(record.conversationId());
    if (!visibility || !visibility->clearThrough()) return false;
    const ClearBoundary& boundary = *visibility->clearThrough();
    const Json message = confirmation.data();
    // A missing key and a value that is not text both give nothing, which is unequal to any
    // expected id and so fails the comparisons below.
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = message.find(key);
        if (it == message.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const std::optional<std::string> id = text("id");
    const std::optional<std::string> createdAt = text("createdAt");
    // The confirmation must name this very message: our user as sender, the same conversation and
    // the same client id. Otherwise its time says nothing about the record.
    if (!id || !isHex24(*id) || !createdAt || text("senderId") != _owner.userId().toStdString()
        || text("conversationId") != record.conversationId().toStdString()
        || text("clientId") != record.clientId().toStdString()) {
        return false;
    }
    // A time without a zone names no single instant, so it never counts as cleared.
    const std::optional<formatting::Instant> instant =
        formatting::Instant::parseIso8601(QString::fromStdString(*createdAt));
    if (!instant || !instant->isUtc()) return false;
    const std::int64_t ms = instant->millisecondsSinceEpoch();
    if (ms < 0) return false;
    // With a boundary at 2000, a message at 1999 is cleared and one at 2001 is not. Only at
    // exactly 2000 do the ids decide, and the boundary message itself counts as cleared.
    if (ms != boundary.createdAtMs()) return ms < boundary.createdAtMs();
    return QString::fromStdString(*id).toLower() <= boundary.messageId().toLower();
}

// Adds a message to the outbox, or returns the stored record when the same one is queued again.
// The sent draft is removed in the same transaction, so its text is not lost between the two.
OutboxRecord LocalHistoryStore::enqueueOutgoing(const OutboxRecord& record, const std::optional<QString>& sentDraft) {
    // Only a fresh record may enter; the later states are reached through the methods below.
    if (record.state() != OutboxState::queued || record.confirmation()) fail("invalid_outbox_state");
    const QString fingerprint = record.fingerprint();
    return guard([&] {
        return transaction([&]() -> OutboxRecord {
            {
                // Retired ids are looked up first, because their records are gone from the outbox
                // and would otherwise look new and be sent again.
                SqliteStatement retired =
                    _database->prepare("SELECT fingerprint, reason FROM outgoing_retired WHERE client_id = ?");
                retired.bind(1, record.clientId());
                if (retired.step()) {
                    if (retired.text(0) != fingerprint) fail("outbox_client_id_conflict");
                    fail(retired.text(1) == QStringLiteral("cancelled") ? "outbox_cancelled" : "outbox_retired");
                }
            }
            // A draft changed since the send began is the user's next message and stays.
            const auto dropSentDraft = [&] {
                if (!sentDraft || sentDraft->isEmpty()) return;
                _database->prepare("DELETE FROM conversation_drafts WHERE conversation_id = ? AND draft_text = ?")
                    .bind(1, record.conversationId())
                    .bind(2, *sentDraft)
                    .run();
            };
            // A retry gets the record in whatever state it has reached by now. It is answered
            // before the capacity check, so a full outbox does not turn a repeat into an error.
            if (const std::optional<OutboxRecord> stored = readOutgoing(record.clientId())) {
                if (stored->fingerprint() != fingerprint) fail("outbox_client_id_conflict");
                dropSentDraft();
                return *stored;
            }
            checkOutboxCapacity(1, utf8Bytes(record.payload()));
            _database
                ->prepare("INSERT INTO outgoing_messages (client_id, conversation_id, created_at, payload, fingerprint, "
                          "state, confirmation) VALUES (?, ?, ?, ?, ?, 'queued', NULL)")
                .bind(1, record.clientId())
                .bind(2, record.conversationId())
                .bind(3, record.createdAtMs())
                .bind(4, record.payload().text())
                .bind(5, fingerprint)
                .run();
            dropSentDraft();
            return record;
        });
    });
}

std::optional<QString> LocalHistoryStore::messageClientId(const VersionedPayload& payload) {
    const std::optional<std::string> clientId = canonicalClientId(payload);
    if (!clientId) return std::nullopt;
    return QString::fromStdString(*clientId);
}

// The server's copy of one of our own messages ends the record's life in the outbox, whatever its
// state: the message is in the history now and must not be sent or shown as pending again.
void LocalHistoryStore::retireObservedOutgoing(const MessageRecord& message, const std::optional<QString>& clientId) {
    if (!clientId) return;
    const std::optional<OutboxRecord> stored = readOutgoing(*clientId);
    // A record under the same client id but for another conversation is left alone.
    if (stored && stored->conversationId() == message.conversationId()) retireOutgoing(*stored, "canonical_observed");
}

// Retires confirmed records that the new boundary covers. The ids are gathered before anything is
// retired, since retiring deletes from the table being read.
void LocalHistoryStore::retireClearedOutgoing(const QString& conversationId) {
    QStringList clientIds;
    {
        SqliteStatement rows = _database->prepare(
            "SELECT client_id FROM outgoing_messages WHERE conversation_id = ? AND state = 'confirmed'");
        rows.bind(1, conversationId);
        while (rows.step()) clientIds << rows.text(0);
    }
    for (const QString& clientId : clientIds) {
        const std::optional<OutboxRecord> stored = readOutgoing(clientId);
        if (stored && stored->confirmation() && confirmationCleared(*stored, *stored->confirmation())) {
            retireOutgoing(*stored, "confirmed");
        }
    }
}

// Lists the oldest records first, with the client id settling equal times so that the order is
// stable. One altered row makes the whole call fail.
std::vector<OutboxRecord> LocalHistoryStore::outgoing(const std::optional<QString>& conversationId, int limit) {
    requireLimit(limit);
    if (conversationId) requireIdentifier(*conversationId);
    return guard([&] {
        std::string sql = kOutboxColumns;
        // The conversation takes number 2 although it comes first in the text, so the limit keeps
        // number 1 with or without the filter.
        if (conversationId) sql += " WHERE conversation_id = ?2";
        sql += " ORDER BY created_at, client_id LIMIT ?1";
        SqliteStatement rows = _database->prepare(sql.c_str());
        rows.bind(1, static_cast<std::int64_t>(limit));
        if (conversationId) rows.bind(2, *conversationId);
        std::vector<OutboxRecord> records;
        while (rows.step()) records.push_back(outboxFrom(rows));
        return records;
    });
}

// Gives the record to send, or nothing when it is missing, confirmed or failed and must not be
// sent. A record already dispatched is returned unchanged, so an interrupted send can be taken up
// again.
std::optional<OutboxRecord> LocalHistoryStore::markOutgoingDispatched(const QString& clientId) {
    requireOutboxClientId(clientId);
    return guard([&] {
        return transaction([&]() -> std::optional<OutboxRecord> {
            const std::optional<OutboxRecord> stored = readOutgoing(clientId);
            if (!stored || stored->state() == OutboxState::confirmed || stored->state() == OutboxState::failed) {
                return std::nullopt;
            }
            if (stored->state() == OutboxState::dispatched) return stored;
            _database->prepare("UPDATE outgoing_messages SET state = 'dispatched' WHERE client_id = ? AND state = 'queued'")
                .bind(1, clientId)
                .run();
            return readOutgoing(clientId);
        });
    });
}

// Stores the server's answer on a dispatched record. A queued or failed record is not confirmed,
// and repeating the same confirmation is harmless.
std::optional<OutboxRecord> LocalHistoryStore::confirmOutgoing(const QString& clientId,
                                                              const VersionedPayload& confirmation) {
    requireOutboxClientId(clientId);
    return guard([&] {
        return transaction([&]() -> std::optional<OutboxRecord> {
            const std::optional<OutboxRecord> stored = readOutgoing(clientId);
            if (!stored || stored->state() == OutboxState::queued || stored->state() == OutboxState::failed) {
                return std::nullopt;
            }
            if (stored->state() == OutboxState::confirmed && !(stored->confirmation() == confirmation)) {
                fail("outbox_confirmation_conflict");
            }
            // Stands before the repeat check so that a record already confirmed is retired as well
            // once its message is cleared. The caller gets nothing back, just as for a missing
            // record.
            if (confirmationCleared(*stored, confirmation)) {
                retireOutgoing(*stored, "confirmed");
                return std::nullopt;
            }
            if (stored->state() == OutboxState::confirmed) return stored;
            // The payload is already part of the totals, so only the confirmation's bytes are
            // added and no record. If they do not fit, the record stays dispatched.
            checkOutboxCapacity(0, utf8Bytes(confirmation));
            _database
                ->prepare("UPDATE outgoing_messages SET state = 'confirmed', confirmation = ? WHERE client_id = ? "
                          "AND state = 'dispatched'")
                .bind(1, confirmation.text())
                .bind(2, clientId)
                .run();
            return readOutgoing(clientId);
        });
    });
}

// True means the record is failed now, whether by this call or an earlier one. A missing or
// confirmed record gives false, so a late failure cannot undo a confirmation.
bool LocalHistoryStore::failOutgoing(const QString& clientId) {
    requireOutboxClientId(clientId);
    return guard([&] {
        return transaction([&] {
            const std::optional<OutboxRecord> stored = readOutgoing(clientId);
            if (!stored || stored->state() == OutboxState::confirmed) return false;
            if (stored->state() == OutboxState::failed) return true;
            _database
                ->prepare("UPDATE outgoing_messages SET state = 'failed' WHERE client_id = ? AND state IN "
                          "('queued','dispatched')")
                .bind(1, clientId)
                .run();
            return true;
        });
    });
}

// Cancels what is not on its way. A dispatched record is refused because the server may already
// have it, and the retired entry keeps a cancelled id from being queued again.
bool LocalHistoryStore::cancelOutgoing(const QString& clientId) {
    requireOutboxClientId(clientId);
    return guard([&] {
        return transaction([&] {
            const std::optional<OutboxRecord> stored = readOutgoing(clientId);
            // A failed record was refused by the server for good and no server copy will ever retire
            // it; without this it would hold its place in the capacity forever.
            if (!stored || (stored->state() != OutboxState::queued && stored->state() != OutboxState::failed)) {
                return false;
            }
            retireOutgoing(*stored, "cancelled");
            return true;
        });
    });
}

// Retires a record only once it is confirmed. A second call finds no row and gives false.
bool LocalHistoryStore::removeConfirmedOutgoing(const QString& clientId) {
    requireOutboxClientId(clientId);
    return guard([&] {
        return transaction([&] {
            const std::optional<OutboxRecord> stored = readOutgoing(clientId);
            if (!stored || stored->state() != OutboxState::confirmed) return false;
            retireOutgoing(*stored, "confirmed");
            return true;
        });
    });
}

// Answers whether the server's copy of one of our messages has been seen. The retired entry is the
// quick answer; without it the stored messages are searched.
bool LocalHistoryStore::outgoingCanonicalObserved(const QString& clientId) {
    requireOutboxClientId(clientId);
    return guard([&] {
        {
            SqliteStatement retired = _database->prepare(
                "SELECT 1 FROM outgoing_retired WHERE client_id = ? AND reason = 'canonical_observed'");
            retired.bind(1, clientId);
            if (retired.step()) return true;
        }
        const std::optional<OutboxRecord> stored = readOutgoing(clientId);
        std::string sql = "SELECT payload FROM messages WHERE sender_id = ?1 AND payload LIKE ?2";
        // While the record is still in the outbox its conversation is known and narrows the
        // search. Otherwise all conversations are searched.
        if (stored) sql += " AND conversation_id = ?3";
        SqliteStatement rows = _database->prepare(sql.c_str());
        // A lower-case UUID holds no LIKE wildcard, so the pattern matches only the member itself.
        rows.bind(1, _owner.userId()).bind(2, QStringLiteral("%\"clientId\":\"%1\"%").arg(clientId));
        if (stored) rows.bind(3, stored->conversationId());
        const std::string wanted = clientId.toStdString();
        while (rows.step()) {
            try {
                // The pattern only picks candidates, since the same text could stand elsewhere in
                // the payload. The decoded client id decides.
                if (canonicalClientId(VersionedPayload::fromText(rows.utf8(0))) == wanted) return true;
            } catch (const HistoryException&) {
                // An unreadable stored message proves nothing either way.
            }
        }
        return false;
    });
}

// Lists deliveries still waiting for acknowledgement in sequence order. The owner fields come from
// this store, not from the row, and are what markDeliveryAckConfirmed compares.
std::vector<DeliveryAck> LocalHistoryStore::pendingDeliveryAcks(int limit) {
    requireLimit(limit);
    return guard([&] {
        SqliteStatement rows = _database->prepare(
            "SELECT envelope_id, fingerprint FROM deliveries WHERE ack_pending = 1 ORDER BY sequence LIMIT ?");
        rows.bind(1, static_cast<std::int64_t>(limit));
        std::vector<DeliveryAck> acks;
        while (rows.step()) {
            acks.push_back({rows.text(0), _owner.environmentId(), _owner.userId(), _owner.deviceId(), rows.text(1)});
        }
        return acks;
    });
}

// Clears the pending mark only for an acknowledgement of this owner whose envelope and fingerprint
// match the stored delivery. Confirming the same one again passes and changes nothing.
void LocalHistoryStore::markDeliveryAckConfirmed(const DeliveryAck& ack) {
    guard([&] {
        if (ack.environmentId != _owner.environmentId() || ack.userId != _owner.userId()
            || ack.deviceId != _owner.deviceId()) {
            fail("owner_mismatch");
        }
        transaction([&] {
            {
                SqliteStatement row = _database->prepare("SELECT fingerprint FROM deliveries WHERE envelope_id = ?");
                row.bind(1, ack.envelopeId);
                if (!row.step()) fail("unknown_delivery");
                if (row.text(0) != ack.fingerprint) fail("ack_conflict");
            }
            _database->prepare("UPDATE deliveries SET ack_pending = 0 WHERE envelope_id = ?").bind(1, ack.envelopeId).run();
        });
    });
}

}  // namespace trivalo::history
