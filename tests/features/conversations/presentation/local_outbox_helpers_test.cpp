/*
 * Checks how the local outbox is combined with message history, when an outbox view may be used
 * under an authentication state, and how a message leads back to its outbox record. The inputs
 * come from the shared message and record builders, with the owner fixed at generation 3. Merge
 * results are flattened to one string, while the other two checks walk tables of named cases.
 */
#include "features/conversations/application/local_outbox_helpers.h"

#include "history_conversation_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

std::string u(const QString& text) { return text.toStdString(); }

// Joins id and status in list order, so a single comparison covers which messages are present,
// their order and their status.
QString describe(const QList<ChatMessage>& messages) {
    QStringList parts;
    for (const ChatMessage& m : messages) parts.append(m.id() + QLatin1Char('/') + toWire(m.localStatus()));
    return parts.join(QLatin1Char(' '));
}

TEST(LocalOutboxMerge, HistoryCopiesReplaceOutboxCopiesAndOrderIsChronological) {
    // Shared by record 5's confirmation and a history message, which is the only link between
    // those two.
    const QString confirmedId = QStringLiteral("cccccccccccccccccccccccc");
    // The records are deliberately not in time order: their minutes run 5, 1, 2, 3, 4, 0. A merge
    // that kept insertion order would fail.
    const LocalOutboxView view{identity, true,
                               {record(1, QStringLiteral("queued"), 5),
                                record(2, QStringLiteral("failed"), 1, OutboxState::failed),
                                record(3, QStringLiteral("arrived by client id"), 2, OutboxState::dispatched),
                                record(4, QStringLiteral("confirmed, not yet in history"), 3, OutboxState::confirmed,
                                       QStringLiteral("dddddddddddddddddddddddd")),
                                record(5, QStringLiteral("confirmed, in history"), 4, OutboxState::confirmed, confirmedId),
                                record(6, QStringLiteral("other chat"), 0, OutboxState::queued, std::nullopt,
                                       QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"))}};
    const QList<ChatMessage> fromHistory = {
        Msg{QStringLiteral("h-peer"), peer, QStringLiteral("oi"), 0}.make(),
        // The server copy of record 3 (same sender and client id).
        Msg{QStringLiteral("h-3"), me, QStringLiteral("arrived by client id"), 2, uuid(3)}.make(),
        // The server copy of record 5 without its client id: known by the confirmed server id.
        Msg{confirmedId, me, QStringLiteral("confirmed, in history"), 4}.make(),
        // Another user's message that happens to carry record 1's client id replaces nothing.
        Msg{QStringLiteral("h-peer-same-client"), peer, QStringLiteral("x"), 6, uuid(1)}.make(),
        Msg{QStringLiteral("h-hidden"), peer, QStringLiteral("escondida"), 7, {}, true}.make(),
        Msg{QStringLiteral("h-elsewhere"), peer, QStringLiteral("x"), 8, {}, false,
            QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb")}.make()};

    // By minute the result is h-peer (0), record 2 (1), h-3 (2), record 4 (3), record 5's server
    // copy (4), record 1 (5) and h-peer-same-client (6). Record 4 has no history copy yet, so it
    // appears under its confirmed server id as sent. Both messages of the other chat and the
    // hidden one are left out.
    EXPECT_EQ(u(describe(mergeLocalOutbox(view, chatId, fromHistory))),
              "h-peer/sent local:" + u(uuid(2)) + "/failed h-3/sent dddddddddddddddddddddddd/sent " + u(confirmedId)
                  + "/sent local:" + u(uuid(1)) + "/pending h-peer-same-client/sent");

    // Without an owner there is no outbox to merge.
    EXPECT_EQ(u(describe(mergeLocalOutbox(LocalOutboxView{std::nullopt, true, view.records}, chatId, {}))), "");
}

TEST(LocalOutboxMatchesAuth, OnlyTheOwnersSessionOrARestore) {
    // Owned by user-me at generation 3. A signed-in state has to agree on both parts, so
    // generation 4 is refused even for the same user.
    const LocalOutboxView owned{identity, true, {}};
    struct Case {
        const char* name;
        LocalOutboxView view;
        AuthState auth;
        bool matches;
    };
    // With no signed-in user to compare, the initial and reconnecting states still accept an owned
    // view, whereas an explicit operation or a sign-out does not. A view without an owner is
    // refused even in the initial state.
    const Case cases[] = {
        {"no owner", LocalOutboxView{}, AuthState::initial(), false},
        {"restoring", owned, AuthState::initial(), true},
        {"reconnecting", owned, AuthState::reconnecting(), true},
        {"explicit sign-in refuses retained history", owned, AuthState::explicitOperation(), false},
        {"signed out", owned, AuthState::signedOut(), false},
        {"same user and generation", owned, AuthState::signedIn(me, 3), true},
        {"same user, new generation", owned, AuthState::signedIn(me, 4), false},
        {"another user", owned, AuthState::signedIn(peer, 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(localOutboxMatchesAuth(c.view, c.auth), c.matches) << c.name;
}

TEST(LocalOutboxRecordForMessage, FindsTheRecordBehindAnOwnLiveMessage) {
    // Two records, so a hit has to pick the right one and not merely find that the outbox is
    // non-empty.
    const LocalOutboxView view{identity, true, {record(1, QStringLiteral("a"), 1), record(2, QStringLiteral("b"), 2)}};
    struct Case {
        const char* name;
        ChatMessage message;
        std::optional<QString> found;
    };
    // Msg cannot mark a deletion, so the fields are copied and changed. The client id still
    // belongs to record 1, which leaves the deletion as the reason for finding nothing.
    ChatMessage::Fields deleted = Msg{QStringLiteral("x"), me, QStringLiteral("a"), 1, uuid(1)}.make().fields();
    deleted.deletedAt = *formatting::Instant::utc(2024, 2, 1);
    // The message ids never equal a record's "local:" id, so the match rests on the client id. The
    // hidden, deleted, other-sender and other-conversation cases use client ids that do exist in
    // the outbox, which shows that a matching client id is not enough.
    const Case cases[] = {
        {"own message by client id", Msg{QStringLiteral("s"), me, QStringLiteral("a"), 1, uuid(1)}.make(), uuid(1)},
        {"another sender", Msg{QStringLiteral("s"), peer, QStringLiteral("a"), 1, uuid(1)}.make(), std::nullopt},
        {"no client id", Msg{QStringLiteral("s"), me, QStringLiteral("a"), 1}.make(), std::nullopt},
        {"hidden for me", Msg{QStringLiteral("s"), me, QStringLiteral("a"), 1, uuid(2), true}.make(), std::nullopt},
        {"deleted", ChatMessage(deleted), std::nullopt},
        {"another conversation",
         Msg{QStringLiteral("s"), me, QStringLiteral("a"), 1, uuid(1), false, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb")}.make(),
         std::nullopt},
        {"unknown client id", Msg{QStringLiteral("s"), me, QStringLiteral("a"), 1, uuid(9)}.make(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<OutboxRecord> found = localOutboxRecordForMessage(view, c.message);
        // Reducing the record to its client id lets a hit and a miss be compared as the same
        // optional type.
        EXPECT_EQ(found ? std::optional(found->clientId()) : std::nullopt, c.found) << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
