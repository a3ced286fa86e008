/*
 * Exercises how one owner's outbox records are combined with the messages of a chat, how a record
 * is found again from a message, and in which sessions the outbox takes part at all. The tests
 * build records and messages with small helpers, put the records in a LocalOutboxView, and mostly
 * compare the result as one text of ids and statuses, so a wrong order, a duplicate and a wrong
 * status all show up in the same comparison. Payloads that cannot be read are written as raw JSON,
 * and the warnings they cause are collected through Qt's process-wide message handler.
 */
#include "features/conversations/application/local_outbox_helpers.h"

#include "../../history_conversation_test_support.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace trivalo::conversations::testing {
namespace {

std::string u(const QString& text) { return text.toStdString(); }

// "id/status" of each message, in order.
std::string describe(const QList<ChatMessage>& messages) {
    QStringList parts;
    // A message with an empty id still leaves a part, "/sent" for example, so it cannot disappear
    // from the comparison unnoticed.
    for (const ChatMessage& m : messages) parts.append(m.id() + QLatin1Char('/') + toWire(m.localStatus()));
    return u(parts.join(QLatin1Char(' ')));
}

// The id expected for an outbox copy without a server id: the prefix followed by the record's
// client id. A confirmed record is expected under its server id instead.
std::string local(int n) { return "local:" + u(uuid(n)); }

// A record of `me` whose stored payload is `data` as given (the strict reader may refuse it).
OutboxRecord rawRecord(int n, formatting::Json data, OutboxState state = OutboxState::queued) {
    return OutboxRecord(uuid(n), chatId, 1704067200000, history::VersionedPayload(data), state);
}

// The outbox view's warnings, for as long as it lives.
class OutboxWarnings {
public:
    // The handler belongs to the whole process, so the one in place is kept for the destructor to
    // put back. Instances should nest, since each restores what it found.
    OutboxWarnings() { _previous = qInstallMessageHandler(&OutboxWarnings::record); }
    ~OutboxWarnings() {
        qInstallMessageHandler(_previous);
        // The lines outlive the object because they are static. Without this, a later instance
        // would start with the warnings of an earlier one.
        seen().clear();
    }
    // Static because Qt takes a plain function pointer as handler, which carries no object;
    // record() can only reach storage that needs no instance.
    static QStringList& seen() {
        static QStringList lines;
        return lines;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The category is compared by its text, not by its address. Messages of other types or
        // categories are dropped and not passed on to the previous handler, so they do not appear
        // in the output while this object lives.
        if (type == QtWarningMsg && QByteArrayView(context.category) == "trivalo.outbox.view") seen() << message;
    }
    QtMessageHandler _previous = nullptr;
};

TEST(LocalOutboxViewMerge, TableOfOutboxAndServerCopies) {
    const QString otherChat = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
    const QString confirmedId = QStringLiteral("cccccccccccccccccccccccc");
    struct Case {
        const char* name;
        // Without a value there is no owner, and the records of the case must then have no effect
        // on the result.
        std::optional<StoredAuthenticatedSession> owner;
        std::vector<OutboxRecord> records;
        QList<ChatMessage> messages;
        // The expected result in the form describe() gives; an empty text means that no message is
        // shown.
        std::string merged;
    };
    // Times decide the order. In the first case a (1) and b (2) come out as "a b", while h is
    // hidden and o belongs to another chat; the record at time 0 would come first if it were
    // merged. In the last case a (0) leads, and the three messages at time 1 follow as the empty
    // id, "B", "b", because a plain text comparison puts capitals before small letters.
    const Case cases[] = {
        {"no owner: the given messages of the chat, unhidden, sorted; no outbox copy",
         std::nullopt,
         {record(1, QStringLiteral("fila"), 0)},
         {Msg{QStringLiteral("b"), peer, QStringLiteral("x"), 2}.make(),
          Msg{QStringLiteral("a"), peer, QStringLiteral("x"), 1}.make(),
          Msg{QStringLiteral("h"), peer, QStringLiteral("x"), 0, {}, true}.make(),
          Msg{QStringLiteral("o"), peer, QStringLiteral("x"), 0, {}, false, otherChat}.make()},
         "a/sent b/sent"},
        {"queued, dispatched and failed records without server copies",
         identity,
         {record(1, QStringLiteral("q"), 1), record(2, QStringLiteral("d"), 2, OutboxState::dispatched),
          record(3, QStringLiteral("f"), 3, OutboxState::failed)},
         {},
         local(1) + "/pending " + local(2) + "/pending " + local(3) + "/failed"},
        {"confirmed, server copy not yet here: shown once as sent",
         identity,
         {record(1, QStringLiteral("c"), 1, OutboxState::confirmed, confirmedId)},
         {},
         u(confirmedId) + "/sent"},
        {"server copy with the client id replaces the outbox copy in its place",
         identity,
         {record(1, QStringLiteral("c"), 1, OutboxState::confirmed, confirmedId)},
         {Msg{QStringLiteral("srv"), me, QStringLiteral("c"), 1, uuid(1)}.make()},
         "srv/sent"},
        {"server copy without a client id replaces the confirmed copy by its server id",
         identity,
         {record(1, QStringLiteral("c"), 1, OutboxState::confirmed, confirmedId)},
         {Msg{confirmedId, me, QStringLiteral("c"), 1}.make()},
         u(confirmedId) + "/sent"},
        {"the confirmed server id from another sender replaces nothing",
         identity,
         {record(1, QStringLiteral("c"), 1, OutboxState::confirmed, confirmedId)},
         {Msg{confirmedId, peer, QStringLiteral("c"), 2}.make()},
         u(confirmedId) + "/sent " + u(confirmedId) + "/sent"},
        {"a queued record is not replaced through a server id it does not have",
         identity,
         {record(1, QStringLiteral("q"), 1)},
         {Msg{local(1).c_str(), me, QStringLiteral("q"), 1}.make()},
         local(1) + "/pending " + local(1) + "/sent"},
        {"a hidden server copy takes the outbox copy away with it",
         identity,
         {record(1, QStringLiteral("c"), 1, OutboxState::confirmed, confirmedId)},
         {Msg{QStringLiteral("srv"), me, QStringLiteral("c"), 1, uuid(1), true}.make()},
         ""},
        {"records of another chat or whose copy names another chat or sender are never shown",
         identity,
         {record(1, QStringLiteral("elsewhere"), 1, OutboxState::queued, std::nullopt, otherChat),
          OutboxRecord(uuid(2), chatId, 0,
                       history::VersionedPayload(
                           Msg{QStringLiteral("local:x"), me, QStringLiteral("m"), 0, uuid(2), false, otherChat}
                               .make()
                               .toJson())),
          OutboxRecord(uuid(3), chatId, 0,
                       history::VersionedPayload(Msg{QStringLiteral("local:y"), peer, QStringLiteral("m"), 0, uuid(3)}
                                                     .make()
                                                     .toJson()))},
         {},
         ""},
        {"one message given twice shows once",
         identity,
         {},
         {Msg{QStringLiteral("a"), peer, QStringLiteral("x"), 1}.make(),
          Msg{QStringLiteral("a"), peer, QStringLiteral("x"), 1}.make()},
         "a/sent"},
        {"equal times are ordered by server id as text, the empty id first",
         identity,
         {},
         {Msg{QStringLiteral("b"), peer, QStringLiteral("x"), 1}.make(),
          Msg{QStringLiteral("B"), peer, QStringLiteral("x"), 1}.make(),
          Msg{QString(), peer, QStringLiteral("x"), 1, uuid(7)}.make(),
          Msg{QStringLiteral("a"), peer, QStringLiteral("x"), 0}.make()},
         "a/sent /sent B/sent b/sent"},
    };
    for (const Case& c : cases) {
        const LocalOutboxView view{c.owner, true, c.records};
        EXPECT_EQ(describe(view.merge(chatId, c.messages)), c.merged) << c.name;
        // The free function must give the same result as the view's own method, so both are held
        // to one expected text.
        EXPECT_EQ(describe(mergeLocalOutbox(view, chatId, c.messages)), c.merged) << c.name;
    }
}

TEST(LocalOutboxViewMerge, ARecordTheReaderRefusesIsSkippedAndReportedOnce) {
    OutboxWarnings warnings;
    // A complete message in which only the time is spoiled, so the refusal can come from nothing
    // else. The other bad payload, below, has a sender and little more.
    formatting::Json broken = Msg{QStringLiteral("local:z"), me, QStringLiteral("z"), 1, uuid(2)}.make().toJson();
    broken["createdAt"] = "not a time";
    formatting::Json notAMessage = formatting::Json::object();
    notAMessage["senderId"] = u(me);
    // The two refused records stand between two good ones. The good ones have times 0 and 2,
    // around the server message at time 1, so the expected text also shows that a refusal does not
    // end the merge early.
    const LocalOutboxView view{identity,
                               true,
                               {record(1, QStringLiteral("antes"), 0), rawRecord(2, broken),
                                rawRecord(3, notAMessage, OutboxState::failed), record(4, QStringLiteral("depois"), 2)}};
    const QList<ChatMessage> messages = {Msg{QStringLiteral("srv"), peer, QStringLiteral("oi"), 1}.make()};

    // The same view is merged three times, as happens when a page is rebuilt. Two refused records
    // over three merges would give six warnings if each merge reported them again; two are
    // expected.
    for (int build = 0; build < 3; ++build) {
        EXPECT_EQ(describe(view.merge(chatId, messages)), local(1) + "/pending srv/sent " + local(4) + "/pending");
    }
    const QStringList& seen = OutboxWarnings::seen();
    // An assertion that ends the test, because the lines after it index into the list.
    ASSERT_EQ(seen.size(), 2) << u(seen.join('\n'));
    // The warnings follow the order of the records, and each contains the client id of its record.
    EXPECT_TRUE(seen[0].contains(uuid(2))) << u(seen[0]);
    EXPECT_TRUE(seen[1].contains(uuid(3))) << u(seen[1]);
    // The log names the record, never what the user wrote.
    EXPECT_FALSE(seen.join('\n').contains(QStringLiteral("not a time")));
}

TEST(LocalOutboxRecordForMessage, StoredCopiesMustNameTheOwnerChatAndClientId) {
    // Just the three fields that tie a payload to a message: sender, chat and client id. The rest
    // of a message is absent, so the strict reader refuses it.
    formatting::Json unreadable = formatting::Json::object();
    unreadable["senderId"] = u(me);
    unreadable["conversationId"] = u(chatId);
    unreadable["clientId"] = u(uuid(1));
    // A copy that differs in the sender alone, so the sender is what decides the case that uses
    // it.
    formatting::Json foreign = unreadable;
    foreign["senderId"] = u(peer);
    const ChatMessage confirmedElsewhere =
        Msg{QStringLiteral("srv"), me, QStringLiteral("c"), 1, uuid(9)}.make();  // another client id
    struct Case {
        const char* name;
        std::vector<OutboxRecord> records;
        bool found;
    };
    // In the confirmation case the record and its payload both name uuid(1), but the confirmation
    // names uuid(9), and that one mismatch is enough to reject it. In the last case the second
    // record would match by itself; the first has the same client id but lies in another chat, and
    // the search does not go on past it.
    const Case cases[] = {
        {"a payload the reader refuses but that names the message: still found, so it can be cancelled",
         {rawRecord(1, unreadable)},
         true},
        {"a payload of another sender", {rawRecord(1, foreign)}, false},
        {"a confirmation naming another client id",
         {OutboxRecord(uuid(1), chatId, 0, history::VersionedPayload(unreadable), OutboxState::confirmed,
                       history::VersionedPayload(confirmedElsewhere.toJson()))},
         false},
        {"the first record with the client id decides",
         {record(1, QStringLiteral("x"), 1, OutboxState::queued, std::nullopt, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb")),
          record(1, QStringLiteral("x"), 1)},
         false},
    };
    // Its id is "local:1", which is not the id of any record's copy, so a match has to come from
    // the client id.
    const ChatMessage message = Msg{QStringLiteral("local:1"), me, QStringLiteral("x"), 1, uuid(1)}.make();
    for (const Case& c : cases) {
        const LocalOutboxView view{identity, true, c.records};
        EXPECT_EQ(localOutboxRecordForMessage(view, message).has_value(), c.found) << c.name;
    }
}

TEST(LocalOutboxInChat, TheOutboxCountsOnlyWithTheLocalHistoryAndTheOwnersSession) {
    const LocalOutboxView view{identity, true, {record(1, QStringLiteral("na fila"), 5)}};
    // Carries the client id of the record in the view, so whether the record is found depends only
    // on the switch and the session.
    const ChatMessage queued = Msg{QStringLiteral("local:") + uuid(1), me, QStringLiteral("na fila"), 5, uuid(1)}.make();
    // Out of order and with a hidden one: untouched when the outbox does not count.
    const QList<ChatMessage> given = {Msg{QStringLiteral("b"), peer, QStringLiteral("x"), 2}.make(),
                                      Msg{QStringLiteral("h"), peer, QStringLiteral("x"), 1, {}, true}.make()};
    struct Case {
        const char* name;
        bool enabled;
        AuthState auth;
        bool counts;
    };
    // The same user with session number 3 counts and with 4 does not, so the user id alone is not
    // enough. While the session is still being restored the outbox already counts.
    const Case cases[] = {
        {"in use, the owner's session", true, AuthState::signedIn(me, 3), true},
        {"in use, restoring", true, AuthState::initial(), true},
        {"in use, another session", true, AuthState::signedIn(me, 4), false},
        {"in use, signed out", true, AuthState::signedOut(), false},
        {"not in use", false, AuthState::signedIn(me, 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localOutboxRecordInChat(c.enabled, view, c.auth, queued).has_value(), c.counts) << c.name;
        // When the outbox counts, the whole merge applies: h is hidden and goes away, b (2) stays
        // and the record (5) follows it. Otherwise the given list comes back as it was, b before h
        // and h included, without sorting or filtering.
        EXPECT_EQ(describe(chatMessagesWithLocalOutbox(c.enabled, view, c.auth, chatId, given)),
                  c.counts ? "b/sent " + local(1) + "/pending" : "b/sent h/sent")
            << c.name;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
