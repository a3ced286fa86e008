/*
 * Drives the store's outbox through its public calls and checks each answer, which is a returned
 * value or the code that historyCode takes from an error; an empty code means that nothing was
 * thrown. A record is enqueued, marked dispatched, confirmed with the server's copy and then
 * removed, or it fails or is cancelled on the way. The client id ties these steps together, and
 * the store still knows it after the row is gone. The fixture opens the store before each test,
 * and raw SQL goes past it where a test needs a full table, an altered row or a row the outbox
 * calls would not write.
 */
#include "store_test_support.h"

namespace trivalo::history::testing {
namespace {

// Padding the number to twelve digits keeps the text order of the ids equal to their number order:
// 2 ends in 000000000002 and sorts before 10, which ends in 000000000010. The listing test relies
// on this for its ties.
QString clientId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

VersionedPayload text(const char* content) { return VersionedPayload(Json::object({{"content", content}})); }

// Two calls with the same arguments give equal records, so enqueueing the second counts as a
// repeat. Changing the content, the conversation or the time under the same number makes it a
// conflict.
OutboxRecord record(int n, const char* content = "hi", const QString& conversation = "c1", std::int64_t at = 100) {
    return OutboxRecord(clientId(n), conversation, at, text(content));
}

// The server's copy of an outbox record, as the confirmation carries it.
VersionedPayload serverCopy(int n, const char* id, const char* createdAt, const char* sender = "user-1",
                            const char* conversation = "c1") {
    // The default sender is the owner of the store under test, and the default conversation is the
    // one record() uses. A copy built without these arguments therefore matches its record.
    return VersionedPayload(Json::object({{"id", id},
                                          {"clientId", clientId(n).toStdString()},
                                          {"conversationId", conversation},
                                          {"senderId", sender},
                                          {"createdAt", createdAt}}));
}

// Ends in 0a, just below the id ending in 0b that the cleared-part test uses as its boundary.
constexpr const char* kServerId = "64b0c0ffee0000000000000a";

class OutboxTest : public StoreTest {
protected:
    void SetUp() override { _store = openStore(); }

    // Finds the record by listing c1 with the largest limit allowed. An empty answer means that c1
    // has no such row; a record of another conversation would look absent too.
    std::optional<OutboxState> stateOf(int n) {
        // Filler rows live in their own conversation and are never read as records.
        for (const auto& r : _store->outgoing(QString("c1"), 1000)) {
            if (r.clientId() == clientId(n)) return r.state();
        }
        return std::nullopt;
    }
    // Rows straight into the table, to reach the capacity without a thousand commits.
    void fillOutbox(int count, int payloadBytes) {
        // printf's "%012d" would read as a placeholder of QString::arg, so the text is joined by hand.
        const QString n = QString::number(count);
        const QString bytes = QString::number(payloadBytes);
        // The insert names no columns, so the values must follow the table's column order. hex()
        // writes two characters per byte, so the text is twice as long as wanted until substr cuts
        // it: for 10 bytes, 20 zeros become 20 x's and then 10. The seed SELECT 1 yields a row
        // even for a count of 0, and the ids start from 1 on each call, so a second call in one
        // test would repeat them.
        raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") "
            "INSERT INTO outgoing_messages SELECT printf('ffffffff-0000-4000-8000-%012d', i), 'c9', 1, "
            "substr(replace(hex(zeroblob(" + bytes + ")), '0', 'x'), 1, " + bytes + "), "
            "hex(zeroblob(32)), 'failed', NULL FROM n");
    }
};

TEST(OutboxRecord, ChecksItsFieldsInOrder) {
    // Some cases hold several faults, to fix which one is named first: the client id before the
    // conversation, and that before the time. An id of digits alone has no upper-case form, so
    // ABCD is put into its second group. A confirmed record must carry the server's copy and a
    // queued one must not; both breaches share one code.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* code;
    } cases[] = {
        {"valid", [] { record(1); }, ""},
        {"upper-case client id", [] { OutboxRecord(clientId(1).toUpper().replace("0000-4000", "ABCD-4000"), " c", -1, text("x")); },
         "invalid_outbox_client_id"},
        {"short client id", [] { OutboxRecord("0000", "c", 1, text("x")); }, "invalid_outbox_client_id"},
        {"bad conversation", [] { OutboxRecord(clientId(1), " c", -1, text("x")); }, "invalid_id"},
        {"bad time", [] { OutboxRecord(clientId(1), "c", -1, text("x")); }, "invalid_time"},
        {"confirmed without copy", [] { OutboxRecord(clientId(1), "c", 1, text("x"), OutboxState::confirmed); },
         "invalid_outbox_state"},
        {"queued with copy",
         [] { OutboxRecord(clientId(1), "c", 1, text("x"), OutboxState::queued, text("y")); }, "invalid_outbox_state"},
    };
    for (const auto& c : cases) EXPECT_EQ(historyCode(c.make), c.code) << c.what;
    EXPECT_EQ(toText(OutboxState::dispatched), "OutboxState.dispatched");
    // The fingerprint covers what was sent, never the state.
    EXPECT_EQ(record(1).fingerprint(),
              OutboxRecord(clientId(1), "c1", 100, text("hi"), OutboxState::confirmed, text("x")).fingerprint());
    // The content does count, which is what lets a changed message under a known client id be told
    // from a repeat.
    EXPECT_NE(record(1).fingerprint(), record(1, "other").fingerprint());
    EXPECT_EQ(record(1).fingerprint().size(), 64);
}

TEST_F(OutboxTest, FollowsItsStateMachine) {
    EXPECT_EQ(_store->enqueueOutgoing(record(1)), record(1));
    // A confirmation is taken only after dispatch. For a queued record the answer is empty rather
    // than an error, and the state does not move.
    EXPECT_EQ(_store->confirmOutgoing(clientId(1), serverCopy(1, kServerId, "2024-01-01T00:00:00.000Z")), std::nullopt);
    EXPECT_EQ(stateOf(1), OutboxState::queued);

    EXPECT_EQ(_store->markOutgoingDispatched(clientId(1))->state(), OutboxState::dispatched);
    // Marking is repeatable: the second call finds the record dispatched already and answers the
    // same.
    EXPECT_EQ(_store->markOutgoingDispatched(clientId(1))->state(), OutboxState::dispatched);
    // Enqueueing the same message again answers with what became of it.
    EXPECT_EQ(_store->enqueueOutgoing(record(1)).state(), OutboxState::dispatched);

    const VersionedPayload copy = serverCopy(1, kServerId, "2024-01-01T00:00:00.000Z");
    const auto confirmed = _store->confirmOutgoing(clientId(1), copy);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->state(), OutboxState::confirmed);
    EXPECT_EQ(confirmed->confirmation(), copy);
    // The same copy again returns the stored record, while a different one is a conflict and does
    // not replace the first.
    EXPECT_EQ(_store->confirmOutgoing(clientId(1), copy), confirmed);
    EXPECT_EQ(historyCode([&] { _store->confirmOutgoing(clientId(1), text("other")); }), "outbox_confirmation_conflict");
    // A confirmed record can no longer fail, be cancelled or go back to dispatched. These calls
    // refuse through their return value and throw nothing, so a caller has to look at the answer.
    EXPECT_FALSE(_store->failOutgoing(clientId(1)));
    EXPECT_FALSE(_store->cancelOutgoing(clientId(1)));
    EXPECT_EQ(_store->markOutgoingDispatched(clientId(1)), std::nullopt);

    EXPECT_TRUE(_store->removeConfirmedOutgoing(clientId(1)));
    EXPECT_FALSE(_store->removeConfirmedOutgoing(clientId(1)));
    // The id outlives its row, and so does what it stood for: the same message is answered as
    // retired, changed content under that id as a conflict. Without this a late repeat would queue
    // a finished message again.
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(1)); }), "outbox_retired");
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(1, "changed")); }), "outbox_client_id_conflict");
    EXPECT_TRUE(_store->outgoing(std::nullopt, 1000).empty());
}

TEST_F(OutboxTest, FailureAndCancellation) {
    _store->enqueueOutgoing(record(1));
    _store->enqueueOutgoing(record(2));
    _store->enqueueOutgoing(record(3));
    _store->markOutgoingDispatched(clientId(2));

    // Failing twice answers true both times, since the record ends in the wanted state either way.
    // An unknown id, such as 9 below, answers false.
    EXPECT_TRUE(_store->failOutgoing(clientId(2)));
    EXPECT_TRUE(_store->failOutgoing(clientId(2)));
    EXPECT_EQ(stateOf(2), OutboxState::failed);
    // Failed is not a way back to dispatched: the call answers empty and the state stays.
    EXPECT_EQ(_store->markOutgoingDispatched(clientId(2)), std::nullopt);
    EXPECT_EQ(stateOf(2), OutboxState::failed);
    EXPECT_FALSE(_store->failOutgoing(clientId(9)));

    _store->markOutgoingDispatched(clientId(3));
    // A dispatched message may already be with the server, so it cannot be cancelled; a queued or
    // a failed one can.
    EXPECT_FALSE(_store->cancelOutgoing(clientId(3)));
    EXPECT_EQ(stateOf(3), OutboxState::dispatched);

    EXPECT_TRUE(_store->cancelOutgoing(clientId(1)));
    // The first call deleted the row, hence false here. The id is still remembered, with a code of
    // its own that differs from the one for a retired record.
    EXPECT_FALSE(_store->cancelOutgoing(clientId(1)));
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(1)); }), "outbox_cancelled");
    // A record the server refused for good can be discarded too.
    EXPECT_TRUE(_store->cancelOutgoing(clientId(2)));
    EXPECT_EQ(stateOf(2), std::nullopt);
}

TEST_F(OutboxTest, ConflictingEnqueueLeavesTheStoredRecord) {
    _store->enqueueOutgoing(record(1));
    // Each variant differs from record(1) in one field: the content, the conversation, or the time
    // (101 instead of 100). One difference is enough for a conflict.
    for (const OutboxRecord& other : {record(1, "other"), record(1, "hi", "c2"), record(1, "hi", "c1", 101)}) {
        EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(other); }), "outbox_client_id_conflict");
    }
    EXPECT_EQ(_store->outgoing(std::nullopt, 10), std::vector<OutboxRecord>{record(1)});
    // A record has to enter the outbox as queued; a later state is reached only through the
    // store's own calls.
    EXPECT_EQ(historyCode([&] {
                  _store->enqueueOutgoing(OutboxRecord(clientId(2), "c1", 1, text("x"), OutboxState::failed));
              }),
              "invalid_outbox_state");
}

TEST_F(OutboxTest, ListsOldestFirstWithTiesByClientId) {
    // Record 3 goes in before record 2 with the same time, so insertion order would list them the
    // wrong way round. By time and then id the result is 4 (time 1), 2 and 3 (time 5), 1 (time 9).
    _store->enqueueOutgoing(record(3, "a", "c1", 5));
    _store->enqueueOutgoing(record(2, "b", "c2", 5));
    _store->enqueueOutgoing(record(1, "c", "c1", 9));
    _store->enqueueOutgoing(record(4, "d", "c1", 1));
    QStringList all;
    for (const auto& r : _store->outgoing(std::nullopt, 1000)) all << r.clientId();
    EXPECT_EQ(all, QStringList({clientId(4), clientId(2), clientId(3), clientId(1)}));
    QStringList c1;
    // The conversation is filtered before the limit applies. c1 holds 4, 3 and 1, and the first
    // two are kept; limiting first would pick 4 and 2 and then lose 2.
    for (const auto& r : _store->outgoing(QString("c1"), 2)) c1 << r.clientId();
    EXPECT_EQ(c1, QStringList({clientId(4), clientId(3)}));
    // Limits run from 1 to 1000, and a value outside is an error, not cut to fit.
    EXPECT_EQ(historyCode([&] { _store->outgoing(std::nullopt, 0); }), "invalid_limit");
    EXPECT_EQ(historyCode([&] { _store->outgoing(std::nullopt, 1001); }), "invalid_limit");
}

TEST_F(OutboxTest, CapacityCountsEveryStateAndFreesOnlyByRetiring) {
    // 999 failed rows and one queued record make 1000, the most the outbox takes, so the next is
    // refused. At 10 bytes a row the byte limit is far away.
    fillOutbox(999, 10);
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(1)); }), "");
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(2)); }), "outbox_capacity_exceeded");
    EXPECT_EQ(_store->database().queryInteger("SELECT count(*) FROM outgoing_messages"), 1000);
    // Dispatching and failing change the state but free no place. Cancelling deletes the row,
    // which leaves 999 and lets record 2 in.
    _store->markOutgoingDispatched(clientId(1));
    EXPECT_TRUE(_store->failOutgoing(clientId(1)));
    EXPECT_TRUE(_store->cancelOutgoing(clientId(1)));
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(2)); }), "");
}

// The composer's draft of the text leaves with the commit that queues it, and only that draft: one
// typed on since, another conversation's, or any draft of a commit that failed stays.
TEST_F(OutboxTest, TakesTheSentDraftWithItsCommitAndNoOther) {
    // Drafts are compared as whole texts, with blanks and line ends: " hi" is only the start of "
    // hi there", so that draft stays.
    const struct {
        const char* what;
        QString stored;
        std::optional<QString> sent;
        QString left;
    } cases[] = {
        {"the sent text", " hi\n", QStringLiteral(" hi\n"), ""},
        {"typed on since", " hi there", QStringLiteral(" hi"), " hi there"},
        {"no draft named", "hi", std::nullopt, "hi"},
        {"an empty one names none", "hi", QString(), "hi"},
    };
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        _store->writeConversationDraft("c1", c.stored);
        _store->writeConversationDraft("c2", c.stored);
        _store->enqueueOutgoing(record(n), c.sent);
        const std::map<QString, QString> drafts = _store->readConversationDrafts();
        // A draft that was taken has no entry in the map, and at() would throw for it, so absence
        // is read as an empty text to match the expected one.
        EXPECT_EQ(drafts.count("c1") ? drafts.at("c1") : QString(), c.left) << c.what;
        EXPECT_EQ(drafts.at("c2"), c.stored) << c.what;
    }

    // A repeated command (its answer was lost) still takes the draft; a refused one leaves it.
    _store->writeConversationDraft("c1", "again");
    // Record 1 is stored already with these same fields, so no row is added, yet the draft goes.
    _store->enqueueOutgoing(record(1), QStringLiteral("again"));
    EXPECT_EQ(_store->readConversationDrafts().count("c1"), 0U);
    // n is 4 here, so 996 filler rows and the four stored records make 1000, and record 99 finds
    // no place.
    fillOutbox(1000 - n, 10);
    _store->writeConversationDraft("c1", "full");
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(99), QStringLiteral("full")); }),
              "outbox_capacity_exceeded");
    EXPECT_EQ(_store->readConversationDrafts().at("c1"), "full");
}

TEST_F(OutboxTest, CapacityCountsPayloadAndConfirmationBytes) {
    // 255 rows of 65,536 bytes leave 65,536 bytes for everything else.
    fillOutbox(255, 65536);
    const VersionedPayload payload = text("hi");
    _store->enqueueOutgoing(record(1));
    _store->markOutgoingDispatched(clientId(1));
    Json big = Json::object();
    // The envelope {"data":{"s":""},"schemaVersion":1} is 35 bytes long without the x's, and the
    // payload of "hi" takes 43. With 65,536 bytes left, 65,458 x's fit exactly (65,458 + 35 + 43),
    // and one more is refused.
    big["s"] = std::string(65536 - 35 - payload.text().size() + 1, 'x');  // one byte over what is left
    EXPECT_EQ(historyCode([&] { _store->confirmOutgoing(clientId(1), VersionedPayload(big)); }),
              "outbox_capacity_exceeded");
    // The refused confirmation changed nothing, so the record can still take the smaller copy
    // below.
    EXPECT_EQ(stateOf(1), OutboxState::dispatched);
    big["s"] = std::string(65536 - 35 - payload.text().size(), 'x');
    EXPECT_EQ(historyCode([&] { _store->confirmOutgoing(clientId(1), VersionedPayload(big)); }), "");
    // Only 256 rows are stored, so it is the bytes, now used up to the last one, that refuse this
    // record.
    EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(2)); }), "outbox_capacity_exceeded");
}

TEST_F(OutboxTest, AConfirmationInsideTheClearedPartRetiresTheRecord) {
    // The boundary: 2024-01-01T00:00:00.000Z and the server id …0b.
    addVisibility("c1", true, false, 1704067200000, "64b0c0ffee0000000000000b");
    // The boundary message itself counts as cleared, and ids are compared without regard to case.
    // 00:59:59.999+01:00 is 23:59:59.999Z of the day before, one millisecond inside, so its higher
    // id does not matter. The last four copies carry an early date but lack a zone, a server id or
    // the right sender or conversation; they prove nothing about the cleared part, and the record
    // is kept as confirmed.
    const struct {
        const char* what;
        VersionedPayload copy;
        bool cleared;
    } cases[] = {
        {"same millisecond, id before", serverCopy(1, "64B0C0FFEE0000000000000A", "2024-01-01T00:00:00.000Z"), true},
        {"same millisecond, boundary id", serverCopy(1, "64b0c0ffee0000000000000b", "2024-01-01T00:00:00Z"), true},
        {"earlier, with an offset", serverCopy(1, "64b0c0ffee0000000000000f", "2024-01-01T00:59:59.999+01:00"), true},
        {"same millisecond, id after", serverCopy(1, "64b0c0ffee0000000000000c", "2024-01-01T00:00:00.000Z"), false},
        {"one millisecond after", serverCopy(1, kServerId, "2024-01-01T00:00:00.001Z"), false},
        {"no zone", serverCopy(1, kServerId, "2023-01-01T00:00:00.000"), false},
        {"another sender", serverCopy(1, kServerId, "2023-01-01T00:00:00.000Z", "user-2"), false},
        {"another conversation", serverCopy(1, kServerId, "2023-01-01T00:00:00.000Z", "user-1", "c2"), false},
        {"not a server id", serverCopy(1, "local:1", "2023-01-01T00:00:00.000Z"), false},
    };
    int n = 1;
    for (const auto& c : cases) {
        // Each case gets its own record; the copies name client id 1, so rewrite it.
        Json data = c.copy.data();
        data["clientId"] = clientId(n).toStdString();
        _store->enqueueOutgoing(record(n));
        _store->markOutgoingDispatched(clientId(n));
        const auto result = _store->confirmOutgoing(clientId(n), VersionedPayload(data));
        // An empty answer here means that the record was confirmed and retired in one step. A
        // queued record gives the same empty answer, so a caller cannot tell the two apart by it
        // alone.
        EXPECT_EQ(!result.has_value(), c.cleared) << c.what;
        EXPECT_EQ(stateOf(n), c.cleared ? std::nullopt : std::optional(OutboxState::confirmed)) << c.what;
        if (c.cleared) {
            EXPECT_EQ(historyCode([&] { _store->enqueueOutgoing(record(n)); }), "outbox_retired") << c.what;
        }
        ++n;
    }
}

TEST_F(OutboxTest, AlteredRowsAreRefused) {
    _store->enqueueOutgoing(record(1));
    // The CASE picks a letter other than the first character, so the text is sure to change while
    // its length stays the same.
    raw("UPDATE outgoing_messages SET fingerprint = replace(fingerprint, substr(fingerprint, 1, 1), "
        "CASE substr(fingerprint, 1, 1) WHEN 'a' THEN 'b' ELSE 'a' END)");
    EXPECT_EQ(historyCode([&] { _store->outgoing(std::nullopt, 10); }), "outbox_record_binding");
    raw("DELETE FROM outgoing_messages");
    _store->enqueueOutgoing(record(2));
    // The data is still "hi" and only the order of the keys differs. The record is refused all the
    // same, because the stored text is bound to it and not just its meaning. Marking reads the row
    // first and so finds this as listing does.
    raw("UPDATE outgoing_messages SET payload = '{\"schemaVersion\":1,\"data\":{\"content\":\"hi\"}}'");
    EXPECT_EQ(historyCode([&] { _store->markOutgoingDispatched(clientId(2)); }), "outbox_record_binding");
}

TEST_F(OutboxTest, CanonicalObservationLooksForTheOwnersCopy) {
    addConversation("c1");
    // Builds the stored form of a chat message, with the client id inside its model, where the
    // lookup has to find it.
    const auto message = [](const char* clientIdText) {
        return QString::fromStdString(
            VersionedPayload(Json::object({{"kind", "chat-message"}, {"model", Json::object({{"clientId", clientIdText}})}}))
                .text());
    };
    raw(QStringLiteral("INSERT INTO messages VALUES ('m1', 'c1', 'user-2', 1, 1, 0, '%1')").arg(message(clientId(1).toUtf8())));
    EXPECT_FALSE(_store->outgoingCanonicalObserved(clientId(1)));
    // The first message has the same client id but comes from user-2, so it proved nothing; only a
    // copy sent by the owner counts.
    raw(QStringLiteral("INSERT INTO messages VALUES ('m2', 'c1', 'user-1', 1, 1, 0, '%1')").arg(message(clientId(1).toUtf8())));
    EXPECT_TRUE(_store->outgoingCanonicalObserved(clientId(1)));
    EXPECT_FALSE(_store->outgoingCanonicalObserved(clientId(2)));
    // With a record stored, only its own conversation counts.
    _store->enqueueOutgoing(record(1, "hi", "c2"));
    // Both messages are in c1 and the record is in c2, so the copy that counted a moment ago no
    // longer does.
    EXPECT_FALSE(_store->outgoingCanonicalObserved(clientId(1)));
    EXPECT_EQ(historyCode([&] { _store->outgoingCanonicalObserved("x"); }), "invalid_outbox_client_id");
}

TEST_F(OutboxTest, DeliveryAcknowledgements) {
    raw("INSERT INTO deliveries (envelope_id, fingerprint, ack_pending) VALUES ('e1', 'f1', 1), ('e2', 'f2', 0), "
        "('e3', 'f3', 1)");
    const auto acks = _store->pendingDeliveryAcks(10);
    ASSERT_EQ(acks.size(), 2u);
    // The inserted rows name only the envelope and the fingerprint; environment, user and device
    // come from the store's own identity. e2 is not pending and is left out.
    EXPECT_EQ(acks[0], (DeliveryAck{"e1", "dev-env", "user-1", "device-1", "f1"}));
    EXPECT_EQ(acks[1].envelopeId, "e3");
    EXPECT_EQ(_store->pendingDeliveryAcks(1).size(), 1u);
    EXPECT_EQ(historyCode([&] { _store->pendingDeliveryAcks(0); }), "invalid_limit");

    EXPECT_EQ(historyCode([&] { _store->markDeliveryAckConfirmed(acks[0]); }), "");
    // Confirming again is accepted, so an acknowledgement may be repeated. Only e3 stays pending.
    EXPECT_EQ(historyCode([&] { _store->markDeliveryAckConfirmed(acks[0]); }), "");
    EXPECT_EQ(_store->pendingDeliveryAcks(10).size(), 1u);
    // The three refusals start from the valid acknowledgement of e3 and change one field each, so
    // each code can only come from that field.
    DeliveryAck unknown = acks[1];
    unknown.envelopeId = "e9";
    EXPECT_EQ(historyCode([&] { _store->markDeliveryAckConfirmed(unknown); }), "unknown_delivery");
    DeliveryAck conflict = acks[1];
    conflict.fingerprint = "other";
    EXPECT_EQ(historyCode([&] { _store->markDeliveryAckConfirmed(conflict); }), "ack_conflict");
    DeliveryAck foreign = acks[1];
    foreign.userId = "user-2";
    EXPECT_EQ(historyCode([&] { _store->markDeliveryAckConfirmed(foreign); }), "owner_mismatch");
}

}  // namespace
}  // namespace trivalo::history::testing
