/*
 * Exercises the helpers that decide what a chat's list shows: where a group block starts, which
 * message a reply points to, which local copies appear beside the server's, and which voice notes
 * play inline. It then covers two steps that are put off until after the frame, where the tests
 * change or destroy something between scheduling and flushing to see whether the step still runs.
 * Last come the day boundaries of a time zone.
 */
#include "features/conversations/presentation/chat/rows/chat_message_helpers.h"

#include "chat_row_fixtures.h"
#include "../../history_conversation_test_support.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/chat/rows/chat_day_label.h"
#include "support/fake_clock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using test::kMinute;
using test::message;
using test::Msg;

QString ids(const QList<ChatMessage>& messages) {
    QStringList parts;
    // A copy without a server id appears as "~" and its client id, so "~k1" in an expected text
    // means that the local copy is the one shown.
    for (const ChatMessage& m : messages) parts.append(m.id().isEmpty() ? QLatin1Char('~') + m.clientId() : m.id());
    return parts.join(QLatin1Char(' '));
}

TEST(ChatMessageHelpersTest, GroupBlockStarts) {
    const std::optional<QString> me = QStringLiteral("me");
    struct Case {
        const char* name;
        Msg previous;
        Msg current;
        bool starts;
    };
    // Each row is judged by its second message. The gap is measured in both directions, with the
    // limit itself included: 5 * kMinute continues the block and one microsecond more starts a new
    // one, whichever message is the earlier.
    const Case cases[] = {
        {"same member, 5 minutes apart", {.sender = "ana"}, {.sender = "ana", .micros = 5 * kMinute}, false},
        {"same member, 5 minutes and 1 µs apart", {.sender = "ana"}, {.sender = "ana", .micros = 5 * kMinute + 1}, true},
        // Out of order by up to five minutes still follows on.
        {"same member, 5 minutes earlier", {.sender = "ana", .micros = 5 * kMinute}, {.sender = "ana"}, false},
        {"same member, 5 minutes and 1 µs earlier", {.sender = "ana", .micros = 5 * kMinute + 1}, {.sender = "ana"}, true},
        {"another member", {.sender = "bia"}, {.sender = "ana", .micros = 1}, true},
        {"after an own message", {.sender = "me"}, {.sender = "ana", .micros = 1}, true},
        {"after a message without sender (own)", {.sender = ""}, {.sender = "ana", .micros = 1}, true},
        {"deleted before", {.sender = "ana", .deleted = true}, {.sender = "ana", .micros = 1}, true},
        {"deleted itself", {.sender = "ana"}, {.sender = "ana", .micros = 1, .deleted = true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startsGroupMessageBlock({message(c.previous), message(c.current)}, 1, me), c.starts) << c.name;
    }
    // The first message has none before it to continue, so it starts a block.
    EXPECT_TRUE(startsGroupMessageBlock({message({.sender = "ana"})}, 0, me));
}

TEST(ChatMessageHelpersTest, ReplyTargetsAreTheFirstMessageWithTheRepliedServerId) {
    // Positions matter here: 0 has no server id, 1 and 2 share "s1", and 3 is "s2".
    const QList<ChatMessage> list = {message({.id = "", .clientId = "local"}),
                                     message({.id = "s1", .content = "primeira"}),
                                     message({.id = "s1", .content = "segunda"}),
                                     message({.id = "s2"})};
    const ReplyTargets targets(list);
    struct Case {
        const char* repliedId;
        qsizetype index;
    };
    // An empty id never names a message, even though a local copy has none.
    const Case cases[] = {{"s1", 1}, {"s2", 3}, {"s3", -1}, {"", -1}};
    for (const Case& c : cases) {
        const MessageReply reply{QString::fromUtf8(c.repliedId), QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("x")};
        EXPECT_EQ(targets.indexOf(reply), c.index) << c.repliedId;
        // The same lookup without the prepared index; both must agree on what is found and what is
        // not.
        const std::optional<ChatMessage> found = messageForReply(reply, list);
        EXPECT_EQ(found.has_value(), c.index >= 0) << c.repliedId;
        if (found) {
            // The two "s1" messages differ only in their content, so comparing the content shows
            // that the first was taken.
            EXPECT_EQ(found->content(), list[c.index].content());
        }
    }
}

TEST(ChatMessageHelpersTest, ReplySenderNameAndGroupAuthor) {
    Conversation group;
    group.type = ConversationType::group;
    // Two members with the same id: the name of the first one is used. A sender who is not a
    // member, like "bia" below, is shown by the raw id.
    group.members = {Contact{QStringLiteral("ana"), QStringLiteral("Ana Lima"), {}, {}, {}},
                     Contact{QStringLiteral("ana"), QStringLiteral("Outra Ana"), {}, {}, {}}};
    EXPECT_EQ(replySenderName(group, message({.sender = "ana"})), QStringLiteral("Ana Lima"));
    EXPECT_EQ(replySenderName(group, message({.sender = "bia"})), QStringLiteral("bia"));

    GroupMember ana;
    ana.userId = QStringLiteral("ana");
    ana.displayName = QStringLiteral("Ana");
    const QHash<QString, GroupMember> members{{ana.userId, ana}};
    EXPECT_EQ(groupMessageAuthor(members, QStringLiteral("ana"))->displayName, QStringLiteral("Ana"));
    // Unlike the sender's name above, an unknown author gives an empty result and no fallback, so
    // callers have to check it before use.
    EXPECT_FALSE(groupMessageAuthor(members, QStringLiteral("bia")));
}

TEST(ChatMessageHelpersTest, DeletedAndContent) {
    EXPECT_TRUE(isDeletedChatMessage(message({.deleted = true})));
    EXPECT_FALSE(isDeletedChatMessage(message({})));
    EXPECT_EQ(chatMessageContent(message({.content = "original"})), QStringLiteral("original"));
    // An override takes the place of the stored content, while the message itself keeps its own.
    EXPECT_EQ(chatMessageContent(message({.content = "original"}), LocalMessageOverride{QStringLiteral("mudada")}),
              QStringLiteral("mudada"));
}

TEST(ChatMessageHelpersTest, WithoutHistoryUnconfirmedAttachmentMessagesShowUntilTheServerCopyArrives) {
    VisibleMessagesSources sources;
    sources.conversationId = QStringLiteral("c1");
    // Sent from this device and not yet confirmed: it has a client id but no server id. Its time,
    // minute 2, lies between the two server messages, so it has to be sorted in and not just
    // appended.
    const ChatMessage sentHere = message({.id = "", .clientId = "k1", .sender = "me", .micros = 2 * kMinute});
    sources.localAttachmentMessages = {sentHere};
    const QList<ChatMessage> server = {message({.id = "s1", .micros = 1 * kMinute}),
                                       message({.id = "s3", .micros = 3 * kMinute})};
    EXPECT_EQ(ids(visibleChatMessages(server, sources)), QStringLiteral("s1 ~k1 s3"));

    // The server copy carries the same sender and client id: only it shows.
    const QList<ChatMessage> confirmed = {server[0], message({.id = "s2", .clientId = "k1", .sender = "me", .micros = 2 * kMinute}),
                                          server[1]};
    EXPECT_EQ(ids(visibleChatMessages(confirmed, sources)), QStringLiteral("s1 s2 s3"));

    // Another sender's message with that client id confirms nothing.
    const QList<ChatMessage> otherSender = {message({.id = "s2", .clientId = "k1", .sender = "bia", .micros = 4 * kMinute})};
    // The local copy (minute 2) stays beside the other sender's message (minute 4), because a
    // match needs both the sender and the client id.
    EXPECT_EQ(ids(visibleChatMessages(otherSender, sources)), QStringLiteral("~k1 s2"));

    // One copy per search identity, the controller's winning in its first place.
    sources.localAttachmentMessages = {message({.id = "s1", .content = "local", .micros = 1 * kMinute})};
    const QList<ChatMessage> shown = visibleChatMessages(server, sources);
    // Two and not three: the local "s1" is folded into the server's. The assertion also guards the
    // index below.
    ASSERT_EQ(shown.size(), 2);
    // The content of the server's copy; "local" here would mean that the attachment copy had won.
    EXPECT_EQ(shown[0].content(), QStringLiteral("oi"));
}

TEST(ChatMessageHelpersTest, WithHistoryTheOutboxIsMergedOnlyWhenItIsThisSessions) {
    namespace hs = conversations::testing;
    const QList<ChatMessage> history = {hs::Msg{QStringLiteral("h1"), hs::peer, QStringLiteral("oi"), 0}.make()};
    VisibleMessagesSources sources;
    sources.conversationId = hs::chatId;
    sources.localHistoryInUse = true;
    // Attachment messages play no part with the history.
    sources.localAttachmentMessages = {hs::Msg{QString(), hs::me, QStringLiteral("x"), 2, hs::uuid(9)}.make()};
    // The attachment message above would appear as "~" and its client id if it were used. With the
    // local history in use, unconfirmed messages come from the outbox alone, and none is set yet.
    EXPECT_EQ(ids(visibleChatMessages(history, sources)), QStringLiteral("h1"));

    sources.outbox = LocalOutboxView{hs::identity, true, {hs::record(1, QStringLiteral("fila"), 1)}};
    // The record's time 1 puts it after h1 at time 0. It shows with a "local:" id and not with
    // "~", because the outbox copy has an id of its own.
    EXPECT_EQ(ids(visibleChatMessages(history, sources)), QStringLiteral("h1 local:") + hs::uuid(1));
}

TEST(ChatMessageHelpersTest, InlineVoiceNotes) {
    struct Case {
        const char* name;
        Attachment attachment;
        bool inline_;
    };
    // This copy and the two after it each change one field of a valid note, so a refusal can be
    // traced to that field.
    Attachment notFlagged = test::voiceNote();
    notFlagged.voiceNote = false;
    Attachment uploading = test::voiceNote();
    uploading.status = AttachmentStatus::uploading;
    Attachment longNote = test::voiceNote();
    longNote.duration = 300'001;
    // The size limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes pass and 10485761 do not.
    // Zero bytes are refused as well.
    const Case cases[] = {
        {"a voice note", test::voiceNote(), true},
        {"10 MiB", test::voiceNote(10 * 1024 * 1024), true},
        {"10 MiB and one byte", test::voiceNote(10 * 1024 * 1024 + 1), false},
        {"empty", test::voiceNote(0), false},
        {"not flagged", notFlagged, false},
        {"still uploading", uploading, false},
        {"too long", longNote, false},
    };
    for (const Case& c : cases) EXPECT_EQ(supportsInlineVoiceNote(c.attachment), c.inline_) << c.name;
}

// Shared base for steps that are queued for the end of a frame and tied to a page. The queue
// outlives a single test, so whatever a test leaves in it has to be emptied before the next one
// starts.
class FrameStepsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Nothing may be left for the next test's frame.
        page.reset();
        async::flushFrameCallbacks();
    }
    async::FakeClock clock;
    // A plain object is enough, since the steps only depend on whether their page still exists.
    std::unique_ptr<QObject> page = std::make_unique<QObject>();
};

TEST_F(FrameStepsTest, RemainingGroupMembersLoadAfterTheFrameWhileMoreRemain) {
    struct Case {
        const char* name;
        GroupMembersProgress state;
        bool loads;
    };
    const Case cases[] = {
        {"more remain", {.hasMore = true}, true},
        {"all loaded", {.hasMore = false}, false},
        {"loading", {.hasMore = true, .loading = true}, false},
        {"loading more", {.hasMore = true, .loadingMore = true}, false},
        {"failed", {.hasMore = true, .failed = true}, false},
    };
    for (const Case& c : cases) {
        // Captured by reference, so the queue must be flushed before this round ends; the flush
        // below does that.
        int loads = 0;
        loadRemainingGroupMembers(page.get(), c.state, [&] { ++loads; });
        // Holds for the loading case too: the call only schedules and must not load at once.
        EXPECT_EQ(loads, 0) << c.name;
        async::flushFrameCallbacks();
        EXPECT_EQ(loads, c.loads ? 1 : 0) << c.name;
    }
    int loads = 0;
    loadRemainingGroupMembers(page.get(), {.hasMore = true}, [&] { ++loads; });
    // Destroyed between scheduling and flushing, which is the moment when a real page could close.
    page.reset();
    async::flushFrameCallbacks();
    EXPECT_EQ(loads, 0) << "a closed page asks for nothing";
}

TEST_F(FrameStepsTest, ReferencesOfVanishedMessagesGoOnlyOnceTheWholeHistoryIsLoaded) {
    // Only the addresses of these two are used, to stand for the identity of a message list; their
    // values are not read.
    int listA = 0;
    int listB = 0;
    QObject controller;
    // The state in which cleaning is allowed: no older pages remain and the last load did not
    // fail. The variants below each change one field of it.
    const ChatReferencesSnapshot complete{&controller, QStringLiteral("c1"), false, false, &listA};
    const QList<ChatMessage> displayed = {message({.id = "s1"})};
    struct Case {
        const char* name;
        // The state when the step is scheduled, and below it the state found when the frame has
        // passed. Both have to allow the cleaning and they have to describe the same list.
        ChatReferencesSnapshot seen;
        ChatReferencesSnapshot afterFrame;
        bool cleans;
    };
    ChatReferencesSnapshot moreOlder = complete;
    moreOlder.olderPagesRemain = true;
    ChatReferencesSnapshot failed = complete;
    failed.lastLoadFailed = true;
    ChatReferencesSnapshot newList = complete;
    newList.list = &listB;
    ChatReferencesSnapshot otherConversation = complete;
    otherConversation.conversationId = QStringLiteral("c2");
    QObject otherController;
    ChatReferencesSnapshot replaced = complete;
    replaced.controller = &otherController;
    // The second and third rows already fail when scheduled. The rows after them start complete
    // and change by the frame, which shows that the state is read again then. Otherwise a
    // reference could be removed because its message is missing from a list that is no longer the
    // current one.
    const Case cases[] = {
        {"complete and unchanged", complete, complete, true},
        {"older pages remain", moreOlder, moreOlder, false},
        {"last load failed", failed, failed, false},
        {"older pages appeared by the frame", complete, moreOlder, false},
        {"failed by the frame", complete, failed, false},
        {"the list changed by the frame", complete, newList, false},
        {"another conversation by the frame", complete, otherConversation, false},
        {"another controller by the frame", complete, replaced, false},
    };
    for (const Case& c : cases) {
        QStringList calls;
        // Each store notes its name when called, and pins and stars also note the messages they
        // were given, so one list shows which ran, in what order and with what.
        ChatMessageReferenceStores stores{
            [&](const QList<ChatMessage>& shown) { calls.append(QStringLiteral("pins:") + ids(shown)); },
            [&] { calls.append(QStringLiteral("overrides")); },
            [&](const QList<ChatMessage>& shown) { calls.append(QStringLiteral("stars:") + ids(shown)); }};
        ChatReferencesSnapshot now = c.seen;
        // The current state is passed as a function that reads now by reference. That is why the
        // assignment after this call reaches the step when the frame is flushed.
        cleanMessageReferences(page.get(), c.seen, [&] { return now; }, displayed, stores);
        now = c.afterFrame;
        EXPECT_TRUE(calls.isEmpty()) << c.name << ": nothing before the frame";
        // Flushed within the round, since the queued step refers to now, calls and stores, which
        // end with it.
        async::flushFrameCallbacks();
        // Pins first, then overrides, then stars. When cleaning is not allowed, none of the three
        // may be touched, so there is no partial result.
        const QStringList expected = c.cleans ? QStringList{QStringLiteral("pins:s1"), QStringLiteral("overrides"),
                                                            QStringLiteral("stars:s1")}
                                              : QStringList{};
        EXPECT_EQ(calls, expected) << c.name;
    }
}

TEST(ChatDayLabelTest, DaysAreTheZonesNotUtcs) {
    const QTimeZone saoPaulo("America/Sao_Paulo");  // UTC-3, no daylight saving in 2025
    // 02:59Z is still the evening before in São Paulo; 03:00Z is its midnight.
    const formatting::Instant evening = *formatting::Instant::utc(2025, 3, 2, 2, 59);
    const formatting::Instant midnight = *formatting::Instant::utc(2025, 3, 2, 3, 0);
    // 02:59 less three hours is 23:59 on 1 March, and one minute later it is 00:00 on 2 March.
    EXPECT_EQ(chatLocalDay(evening, saoPaulo), QDate(2025, 3, 1));
    EXPECT_EQ(chatLocalDay(midnight, saoPaulo), QDate(2025, 3, 2));
    // In UTC both instants fall on 2 March, so a label that used UTC days would miss the boundary
    // between them.
    EXPECT_EQ(chatLocalDay(evening, QTimeZone::utc()), chatLocalDay(midnight, QTimeZone::utc()));
}

}  // namespace
}  // namespace trivalo::conversations
