/*
 * Applies one insertion, replacement or removal of a message through a ChatMessageRowsFeed and
 * compares the model with what buildChatMessageRows gives for the same final list. Each case fills
 * the model from a fixed eight-message group chat, attaches signal spies, changes the list and
 * passes the feed the new input, the index and, unless it is an insertion, the old message. The
 * full build is the reference, so no expected rows are written by hand. For a change applied
 * locally the signals count as well: one structural change at the right row, and dataChanged just
 * for kept rows that differ.
 */
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "chat_row_fixtures.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>

namespace trivalo::conversations {
namespace {

using test::kMinute;

constexpr std::int64_t kHour = 60 * kMinute;

// A group message at `micros` after noon (UTC) of 1 March 2025, optionally answering `replyTo`.
ChatMessage msg(const char* id, const char* sender, std::int64_t micros, const char* replyTo = "",
                const char* clientId = "") {
    ChatMessage::Fields f = test::fields({.id = id, .clientId = clientId, .sender = sender, .micros = micros});
    // An empty `replyTo` leaves the message without a reply. The stored quote is the same for each
    // id: Ana saying "oi".
    if (*replyTo) {
        f.replyTo = MessageReply{QString::fromUtf8(replyTo), QStringLiteral("ana"), QStringLiteral("Ana"),
                                 QStringLiteral("oi")};
    }
    return ChatMessage(f);
}

ChatMessage edited(ChatMessage message, const std::function<void(ChatMessage::Fields&)>& change) {
    ChatMessage::Fields f = message.fields();
    change(f);
    return ChatMessage(f);
}

// Two blocks of Ana and Bia around one own message, then Caio and Ana the next day; Bia quotes
// Ana's first message and Caio one the list does not hold.
QList<ChatMessage> chat() {
    // Index 2 is the own message, the one with a client id; index 5, at 01:00 UTC on 2 March,
    // opens the second day. The cases below address messages by these positions.
    return {msg("a1", "ana", 0),
            msg("a2", "ana", kMinute),
            msg("m1", "me", 2 * kMinute, "", "k-m1"),
            msg("b1", "bia", 3 * kMinute, "a1"),
            msg("b2", "bia", 4 * kMinute),
            msg("c1", "caio", 13 * kHour),
            msg("c2", "caio", 13 * kHour + kMinute, "x9"),
            msg("a3", "ana", 13 * kHour + 2 * kMinute)};
}

enum class Op { insert, replace, remove };

struct Case {
    const char* name;
    Op op;
    // An index into the message list, not a row: a loader row above shifts the row by one. For an
    // insertion, 8 appends to the eight messages.
    qsizetype at;
    // The message inserted or put in place of the one at `at`.
    std::function<ChatMessage(const QList<ChatMessage>&)> make = {};
    // Both flags hold before and after the change, so a case tests one message changing, not the
    // loader or the sections coming or going.
    bool loadingOlder = false;
    bool searchOlderFirst = false;
    // Whether the change can be applied as one row change (else the feed builds every row).
    bool local = true;
};

// GoogleTest prints the parameter through this when a case fails; without it the struct would be
// shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ChatMessageRowsFeedTest : public ::testing::TestWithParam<Case> {
protected:
    ChatRowsInput input(QList<ChatMessage> messages) const {
        ChatRowsInput in;
        in.messages = std::move(messages);
        in.conversation.type = ConversationType::group;
        in.userId = QStringLiteral("me");
        in.dateLabels = &labels;
        in.zone = QTimeZone::utc();
        in.loadingOlder = GetParam().loadingOlder;
        in.searchOlderFirst = GetParam().searchOlderFirst;
        return in;
    }

    // Later members are built from earlier ones, so the order must stay: dateTime from the clock,
    // labels from dateTime, the feed from the model.
    async::FakeClock clock{QDateTime(QDate(2025, 3, 3), QTime(12, 0), QTimeZone::utc())};
    formatting::TrivaloDateTime dateTime{clock, QTimeZone::utc()};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
    std::unique_ptr<ChatMessageRows> model = makeChatMessageRows();
    ChatMessageRowsFeed feed{*model};
};

TEST_P(ChatMessageRowsFeedTest, OneMessageIsOneRowChangeAndTheRowsOfAFullBuild) {
    const Case& c = GetParam();
    QList<ChatMessage> messages = chat();
    feed.rebuild(input(messages));
    const std::vector<ChatMessageRow> before = model->items();

    // Attached after the first build, so the rows it puts in are not counted below.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    switch (c.op) {
    case Op::insert:
        messages.insert(c.at, c.make(messages));
        feed.inserted(input(messages), c.at);
        break;
    case Op::replace: {
        // Copied before the slot is overwritten, because the feed is given the message that was
        // there along with the new list.
        const ChatMessage old = messages[c.at];
        messages[c.at] = c.make(messages);
        feed.replaced(input(messages), c.at, old);
        break;
    }
    case Op::remove: {
        const ChatMessage old = messages.takeAt(c.at);
        feed.removed(input(messages), c.at, old);
        break;
    }
    }

    const std::vector<ChatMessageRow> expected = buildChatMessageRows(input(messages));
    EXPECT_TRUE(model->items() == expected) << c.name;
    EXPECT_EQ(feed.lastChangeWasLocal(), c.local) << c.name;
    EXPECT_EQ(resets.count(), 0) << c.name;
    // A build of every row may signal in other ways, so from here on the checks hold for local
    // changes alone. Content and the absence of a reset were checked for both.
    if (!c.local) return;
    EXPECT_EQ(moves.count(), 0) << c.name;

    const int loader = c.loadingOlder ? 1 : 0;
    const int row = int(c.at) + loader;
    ASSERT_EQ(inserts.count(), c.op == Op::insert ? 1 : 0) << c.name;
    ASSERT_EQ(removals.count(), c.op == Op::remove ? 1 : 0) << c.name;
    for (const QSignalSpy* spy : {&inserts, &removals}) {
        if (spy->isEmpty()) continue;
        // Arguments 1 and 2 of both signals are the first and last row; both equal to `row` means
        // a single row.
        EXPECT_EQ(spy->front().at(1).toInt(), row) << c.name;
        EXPECT_EQ(spy->front().at(2).toInt(), row) << c.name;
    }

    // Exactly the kept rows that look different hear of it, once each.
    std::set<int> changedRows;
    for (const QList<QVariant>& signal : changes) {
        const int first = signal.at(0).toModelIndex().row();
        // A range over several rows would fail here, even if it covered the right ones.
        EXPECT_EQ(signal.at(1).toModelIndex().row(), first) << c.name;
        EXPECT_TRUE(changedRows.insert(first).second) << c.name << ": row " << first << " twice";
    }
    std::set<int> differing;
    for (int r = 0; r < int(expected.size()); ++r) {
        if (c.op == Op::insert && r == row) continue;
        // Finds where a kept row stood before. After an insertion at 1, row 3 was row 2; after a
        // removal at 5, row 5 was row 6 and row 4 stays 4.
        const int was = c.op == Op::insert && r > row ? r - 1 : c.op == Op::remove && r >= row ? r + 1 : r;
        if (!(before[std::size_t(was)] == expected[std::size_t(r)])) differing.insert(r);
    }
    EXPECT_EQ(changedRows, differing) << c.name;
}

ChatMessage at(const QList<ChatMessage>& messages, qsizetype index) { return messages[index]; }

// A message at 11:59 put in front of a1, for instance, opens the day and the block that a1 opened.
// GoogleTest allows no spaces in a parameter name, so cases are named by index: case8 is the one
// with a repeated server id, which needs a full build.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChatMessageRowsFeedTest,
    ::testing::Values(
        Case{"a new message continues the last block", Op::insert, 8,
             [](auto&) { return msg("a4", "ana", 13 * kHour + 3 * kMinute); }},
        Case{"a new message on a new day at the end", Op::insert, 8,
             [](auto&) { return msg("a4", "ana", 40 * kHour); }},
        Case{"a new first row takes the day and the block from the old one", Op::insert, 0,
             [](auto&) { return msg("a0", "ana", -kMinute); }},
        Case{"a new message splits a block", Op::insert, 1, [](auto&) { return msg("b0", "bia", kMinute / 2); }},
        Case{"a new message at a day boundary opens the day", Op::insert, 5,
             [](auto&) { return msg("c0", "caio", 13 * kHour - kMinute); }},
        Case{"the quoted message arrives", Op::insert, 8,
             [](auto&) { return msg("x9", "dora", 13 * kHour + 5 * kMinute); }},
        Case{"a new message under a loader row", Op::insert, 8,
             [](auto&) { return msg("a4", "ana", 13 * kHour + 3 * kMinute); }, true},
        Case{"a new first row under an older search result", Op::insert, 0,
             [](auto&) { return msg("a0", "ana", -kMinute); }, false, true},
        Case{"a second message under a server id the list holds", Op::insert, 8,
             [](auto&) { return msg("b2", "bia", 13 * kHour + 3 * kMinute, "", "k-other"); }, false, false, false},
        Case{"the last message's text is edited", Op::replace, 7,
             [](auto& m) { return edited(at(m, 7), [](auto& f) { f.content = QStringLiteral("editado"); }); }},
        Case{"a deleted message ends its block", Op::replace, 0,
             [](auto& m) { return edited(at(m, 0), [](auto& f) { f.deletedAt = f.createdAt.addMicroseconds(5); }); }},
        Case{"the quoted message becomes a live location", Op::replace, 0,
             [](auto& m) {
                 // One hour, as kHour is in microseconds. b1 in row 3 quotes this message, so the
                 // change may reach a row that is not its neighbour.
                 return edited(at(m, 0), [](auto& f) { f.liveLocationExpiresAt = f.createdAt.addMicroseconds(kHour); });
             }},
        Case{"an own message gets its server id", Op::replace, 2,
             [](auto& m) { return edited(at(m, 2), [](auto& f) { f.id = QStringLiteral("m1-server"); }); }},
        Case{"a message is sent again under another client id", Op::replace, 2,
             [](auto& m) { return edited(at(m, 2), [](auto& f) { f.clientId = QStringLiteral("k-m1b"); }); }},
        Case{"the first row leaves", Op::remove, 0},
        Case{"the last row leaves", Op::remove, 7},
        Case{"the first message of a day leaves", Op::remove, 5},
        Case{"the first row leaves under a loader row", Op::remove, 0, {}, true},
        Case{"the first row leaves under an older search result", Op::remove, 0, {}, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace trivalo::conversations
