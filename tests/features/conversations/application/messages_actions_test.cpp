/*
 * Drives a MessagesController through sends, replies, edits, reactions and polls against a fake
 * server whose answers can be held back. The fixture's options connect the controller's operations
 * to that server and to one source of messages, either a local history or a plain page. A test
 * builds the controller, starts an action, pumps the clock to let it run as far as the gates
 * allow, and compares what is shown. Holding and releasing answers is how the tests create
 * overlapping actions. The last test checks the time limit for deleting for everyone without a
 * controller.
 */
#include "messages_test_support.h"

#include "core/async/stream.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;
using S = LocalMessageStatus;

// The server side of the actions, each answer held behind its own gate.
class FakeServer {
public:
    // An untouched gate lets calls through. Setting closed holds those that come after, and open()
    // releases the ones waiting, so a test decides when each kind of answer arrives.
    Gate sendGate;
    Gate syncGate;
    Gate reactionGate;
    Gate voteGate;
    // The counters rise before the gate, so a call is counted as soon as it reaches the server,
    // even while its answer is held.
    int sends = 0;
    int syncs = 0;
    int votes = 0;
    // Read after the gate, so the value at the moment of release decides whether the call fails,
    // not the value when it was made.
    bool syncFails = false;
    bool reactionFails = false;
    std::optional<MessageReply> lastReply;

    // The parameters are taken by value because the coroutine pauses at the gate and still uses
    // the id and the text afterwards.
    QCoro::Task<ChatMessage> sendText(QString clientId, QString content, QString conversationId,
                                      OutgoingMessageParts parts) {
        ++sends;
        lastReply = parts.replyTo;
        co_await sendGate.pass();
        // The text chosen to make the server refuse; any other text is accepted.
        if (content == QStringLiteral("boom")) throw MessagesException(QStringLiteral("Falhou."));
        // The answer keeps the client id and gets a new server id, k1 becoming srv-k1, so it can
        // be matched with what was sent.
        co_return Msg{QStringLiteral("srv-") + clientId, clientId, me, 50, S::sent, {}, {}, content, conversationId}.make();
    }
    QCoro::Task<void> synchronize() {
        ++syncs;
        co_await syncGate.pass();
        if (syncFails) throw LocalHistorySessionException(QStringLiteral("history_reconciliation_unavailable"));
    }
    // Serves both adding and removing a reaction, so one gate and one failure flag cover the two.
    QCoro::Task<ChatMessage> react(QString messageId) {
        co_await reactionGate.pass();
        if (reactionFails) throw MessagesException(QStringLiteral("Falhou."));
        co_return Msg{messageId}.make();
    }
    MessagePoll voteAnswer;
    QCoro::Task<MessagePoll> vote(QString) {
        ++votes;
        co_await voteGate.pass();
        co_return voteAnswer;
    }
};

class MessagesActionsTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // Signed in as me, the sender that the tests use for own messages; the controller receives a
    // guard on this session.
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    FakeHistory history;
    FakeServer server;
    // Declared after the clock, the session, the history and the server, so it is destroyed before
    // the objects its options refer to.
    std::unique_ptr<MessagesController> controller;

    // Sets exactly one source of messages, readLocal or messagesPage. The remaining operations are
    // the same in both modes, and their lambdas drop arguments the fake server has no use for,
    // such as the emoji or the poll option.
    MessagesController::Options options(bool withHistory) {
        MessagesController::Options o;
        o.conversation = directChat();
        o.session = life.guard();
        o.clock = &clock;
        auto& ops = o.operations;
        if (withHistory) {
            ops.readLocal = [this](std::optional<QString> token) { return history.read(token); };
        } else {
            ops.messagesPage = [this](QString, std::optional<QString>) { return page(); };
        }
        ops.synchronizeHistory = [this] { return server.synchronize(); };
        ops.sendText = [this](QString c, QString t, QString id, OutgoingMessageParts p) {
            return server.sendText(c, t, id, std::move(p));
        };
        ops.addRemoteReaction = [this](QString, QString id) { return server.react(id); };
        ops.removeRemoteReaction = [this](QString id) { return server.react(id); };
        ops.votePoll = [this](std::function<bool()>, QString id, QString) { return server.vote(id); };
        return o;
    }

    // Reads pageItems when it runs, so a test has to fill them before build().
    QCoro::Task<MessagePage> page() {
        MessagePage result;
        result.items = pageItems;
        co_return result;
    }
    QList<ChatMessage> pageItems;

    // The pump lets the first load finish, so a test can use the shown messages right after this
    // call.
    void build(MessagesController::Options o) {
        controller = std::make_unique<MessagesController>(std::move(o));
        clock.pump();
    }

    // Throws when the id is not in the list or no list is loaded. GoogleTest reports the exception
    // as a failure, so a missing message does not pass for an empty one.
    ChatMessage shown(const QString& id) const {
        const QList<ChatMessage> list = controller->messages().value_or(QList<ChatMessage>{});
        for (const ChatMessage& m : list) {
            if (m.id() == id) return m;
        }
        throw std::runtime_error("not shown");
    }
};

TEST_F(MessagesActionsTest, AnAcceptedSendWhoseSynchronisationFailedStillCountsAsSent) {
    history.newestFirst = {Msg{"m1", "", peer, 1}.make()};
    build(options(true));
    // Loading may synchronise as well, so later passes are counted from here.
    const int syncsAfterLoad = server.syncs;
    controller->startReply(shown("m1"));
    // Set after the load, so that the send is accepted and the failure hits the synchronisation
    // around it.
    server.syncFails = true;

    auto sent = start(controller->send("k1", "  hello  ", me));
    clock.pump();
    ASSERT_TRUE(sent->done);
    // True although the pass failed: reporting false would invite the user to send a message again
    // that the server already has.
    EXPECT_EQ(sent->value, true);
    ASSERT_TRUE(server.lastReply);
    EXPECT_EQ(server.lastReply->senderName, QStringLiteral("Pat"));
    // No reply target left to send again under a new client id.
    EXPECT_FALSE(controller->replyTarget());
    ASSERT_TRUE(controller->loadIssue());
    // The confirmation's own pass, the follow-up that failed, and the pass that tries again.
    EXPECT_EQ(server.syncs, syncsAfterLoad + 3);

    // The next send is not refused as one still in flight.
    server.syncFails = false;
    auto next = start(controller->send("k2", "again", me));
    clock.pump();
    EXPECT_EQ(next->value, true);
    EXPECT_EQ(server.sends, 2);
}

TEST_F(MessagesActionsTest, OneRestSendAtATimeAndFailuresKeepTheReplyTarget) {
    history.newestFirst = {Msg{"m1", "", peer, 1}.make()};
    build(options(true));
    controller->startReply(shown("m1"));
    // Keeps the first send in flight while the second is tried. The second is refused at once and
    // never reaches the server, hence one counted send for two calls.
    server.sendGate.closed = true;
    auto first = start(controller->send("k1", "one", me));
    auto second = start(controller->send("k2", "two", me));
    clock.pump();
    EXPECT_EQ(second->value, false);
    EXPECT_EQ(server.sends, 1);
    server.sendGate.open();
    clock.pump();
    EXPECT_EQ(first->value, true);

    // A refused send leaves the choice for the next try.
    controller->startReply(shown("m1"));
    // A blank text and one the server rejects both give false, and in neither case is the reply
    // target dropped.
    auto empty = start(controller->send("k3", "   ", me));
    auto refused = start(controller->send("k4", "boom", me));
    clock.pump();
    EXPECT_EQ(empty->value, false);
    EXPECT_EQ(refused->value, false);
    EXPECT_TRUE(controller->replyTarget());
}

TEST_F(MessagesActionsTest, ReplyEditAndDeleteChoicesExcludeEachOther) {
    pageItems = {Msg{"m1", "", peer, 1}.make(), Msg{"m2", "k2", me, 2}.make(),
                 Msg{"local:k3", "k3", me, 3, S::pending}.make()};
    auto o = options(false);
    // Without the remote API the edit at the end is applied to the shown message directly, with no
    // server answer to wait for.
    o.useRemoteApi = false;
    build(std::move(o));
    const ChatMessage mine = shown("m2");

    controller->startEdit(mine, false);
    controller->startReply(shown("m1"));
    EXPECT_TRUE(controller->replyTarget() && !controller->editTarget() && !controller->deleteTarget());
    // The message m2 is found through its client id k2, so a choice may name either id.
    controller->startDelete("k2");  // by client id
    EXPECT_TRUE(!controller->replyTarget() && !controller->editTarget() && controller->deleteTarget());
    controller->startEdit(mine, false);
    EXPECT_TRUE(!controller->replyTarget() && controller->editTarget() && !controller->deleteTarget());

    // Choices that are not allowed change nothing.
    controller->startEdit(shown("m1"), false);           // not mine
    controller->startEdit(mine, true);                   // shown as deleted
    controller->startEdit(shown("local:k3"), false);     // still pending
    controller->startDelete("local:k3");                 // pending
    controller->startDelete("");
    controller->startReply(Msg{"x", "", peer, 1, S::sent, {}, {}, "hi", "c2"}.make());  // another chat
    // The edit of m2 chosen before the six refused calls is still in place, so a refused choice
    // neither replaces nor clears the current one.
    EXPECT_EQ(controller->editTarget()->id(), QStringLiteral("m2"));
    EXPECT_FALSE(controller->replyTarget());
    EXPECT_FALSE(controller->deleteTarget());

    EXPECT_TRUE(controller->applyPendingEdit("  new text "));
    // The blanks around the text are trimmed, "  new text " becoming "new text", and applying the
    // edit ends it.
    EXPECT_EQ(shown("m2").content(), QStringLiteral("new text"));
    EXPECT_FALSE(controller->editTarget());
}

TEST_F(MessagesActionsTest, AFailedReactionRollsBackOnlyWhileItIsTheLatestOperation) {
    pageItems = {Msg{"m1", "", peer, 1}.make()};
    build(options(false));  // the remote API without a history: changes show at once
    // Closed from the start, so both the reaction and whatever follows it are on screen before any
    // failure arrives.
    server.reactionGate.closed = true;
    server.reactionFails = true;
    using R = QList<MessageReaction>;

    struct Case {
        const char* name;
        std::function<void()> between;  // after the first reaction, before the failures arrive
        R expected;
    };
    // In the second row 👍 is replaced by ❤ and then both calls fail. The failure of 👍 is no longer
    // the latest and is ignored; the failure of ❤ restores what it had replaced, so 👍 by me
    // remains. In the third row the server's event came last, so the failure of 👍 changes nothing.
    const std::vector<Case> cases = {
        {"alone: the previous reactions come back", [] {}, R{}},
        {"overtaken by a newer reaction: only the newer one rolls back",
         [this] { controller->addOrReplaceReaction("❤", "m1"); }, R{MessageReaction("👍", {me})}},
        {"overtaken by the server's event: the event stands",
         [this] { controller->applyRemoteReaction({chatId, "m1", {MessageReaction("😂", {peer})}}); },
         R{MessageReaction("😂", {peer})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the reactions by way of a server event, so each row starts alike on the one
        // controller they share.
        controller->applyRemoteReaction({chatId, "m1", {}});
        ASSERT_TRUE(controller->addOrReplaceReaction("👍", "m1"));
        EXPECT_EQ(shown("m1").reactions(), R{MessageReaction("👍", {me})});
        c.between();
        server.reactionGate.open();
        // Closed again right away: the calls already waiting have been released, and those of the
        // next row will be held.
        server.reactionGate.closed = true;
        clock.pump();
        EXPECT_EQ(shown("m1").reactions(), c.expected);
    }
}

TEST_F(MessagesActionsTest, ReplacingAReactionMovesTheUserAndDropsEmptyEmojis) {
    pageItems = {Msg{"m1", "", peer, 1}.make()};
    build(options(false));
    controller->applyRemoteReaction({chatId, "m1", {MessageReaction("👍", {me}), MessageReaction("❤", {peer})}});
    EXPECT_TRUE(controller->addOrReplaceReaction("❤", "m1"));
    // A user has one reaction per message, so me leaves 👍 and joins ❤ behind peer. Nobody is left
    // on 👍, so it disappears instead of staying with an empty list.
    EXPECT_EQ(shown("m1").reactions(), QList<MessageReaction>{MessageReaction("❤", {peer, me})});
    EXPECT_TRUE(controller->removeCurrentUserReaction("m1"));
    EXPECT_EQ(shown("m1").reactions(), QList<MessageReaction>{MessageReaction("❤", {peer})});
    // An empty emoji and an unknown message id are refused with false rather than with an
    // exception.
    EXPECT_FALSE(controller->addOrReplaceReaction("", "m1"));
    EXPECT_FALSE(controller->addOrReplaceReaction("👍", "missing"));
}

TEST_F(MessagesActionsTest, PollsAndCardsFailWithTheirStateErrors) {
    ChatMessage::Fields poll = Msg{"p1", "", peer, 1}.make().fields();
    poll.poll = MessagePoll{"Q?", {{"o1", "Yes", 0}}, 0, 1, std::nullopt, false};
    pageItems = {ChatMessage(poll)};
    build(options(false));
    server.voteGate.closed = true;

    // The four votes start before the pump while the first is held. The second meets the first
    // one's marker. The third names an option that p1 does not have and is told so even though a
    // vote on p1 is running, so that check comes earlier.
    auto first = startVoid(controller->votePoll("p1", "o1"));
    auto second = startVoid(controller->votePoll("p1", "o1"));
    auto noOption = startVoid(controller->votePoll("p1", "o9"));
    auto noPoll = startVoid(controller->votePoll("m9", "o1"));
    clock.pump();
    EXPECT_EQ(second->errorText(), QStringLiteral("Vote in progress."));
    EXPECT_EQ(noOption->errorText(), QStringLiteral("Poll unavailable."));
    EXPECT_EQ(noPoll->errorText(), QStringLiteral("Poll unavailable."));
    // Just the first vote reached the server; the other three were turned away by the controller.
    EXPECT_EQ(server.votes, 1);
    server.voteGate.open();
    clock.pump();
    EXPECT_TRUE(first->done && !first->error);
    // The marker is released: another vote goes out.
    auto third = startVoid(controller->votePoll("p1", "o1"));
    clock.pump();
    EXPECT_EQ(server.votes, 2);

    auto card = startVoid(controller->shareContact("k", [] { return false; }, "u"));
    clock.pump();
    EXPECT_EQ(card->errorText(), QStringLiteral("Conversa indisponível."));

    auto retried = start(controller->retryMessage("k1"));
    clock.pump();
    EXPECT_EQ(retried->value, false);

    // An ended session makes a later action fail with its own message instead of sending anything.
    controller->endSession();
    auto created = startVoid(controller->createPoll("k", {"a", "b"}, "Q?"));
    clock.pump();
    EXPECT_EQ(created->errorText(), QStringLiteral("Inactive conversation."));
}

// The history holds every member's same copy of a poll, so only the vote's answer says what the
// user chose: a window read keeps that choice and takes the history's newer counts.
TEST_F(MessagesActionsTest, WithTheHistoryTheUsersVoteOutlivesTheSharedCopy) {
    ChatMessage::Fields fields = Msg{"p1", "", peer, 1}.make().fields();
    // Writes the history's copy of the poll. The own choice stays nullopt as the copy is common to
    // all members, the total is the sum of the two counts, and the revision tells which copy is
    // newer.
    const auto shared = [&](std::int64_t yes, std::int64_t no, std::int64_t revision) {
        fields.poll = MessagePoll{"Q?", {{"o1", "Yes", yes}, {"o2", "No", no}}, yes + no, revision, std::nullopt, false};
        history.newestFirst = {ChatMessage(fields)};
    };
    shared(0, 1, 1);
    build(options(true));
    // The answer has revision 2, the same as the shared copy set next, but it alone carries the
    // choice o1. The read that follows must therefore not replace it just because the revisions
    // are equal.
    server.voteAnswer = MessagePoll{"Q?", {{"o1", "Yes", 1}, {"o2", "No", 1}}, 2, 2, QStringLiteral("o1"), true};
    shared(1, 1, 2);  // the vote's synchronisation brings the shared copy of the same revision

    auto voted = startVoid(controller->votePoll("p1", "o1"));
    clock.pump();
    ASSERT_TRUE(voted->done && !voted->error);
    EXPECT_EQ(shown("p1").poll()->myOptionId, QStringLiteral("o1"));

    shared(1, 2, 3);  // someone else votes later
    controller->refreshLocal();
    clock.pump();
    EXPECT_EQ(shown("p1").poll()->myOptionId, QStringLiteral("o1"));
    // The total comes from revision 3, 1 + 2, while the choice still comes from the vote's answer:
    // the two are merged separately.
    EXPECT_EQ(shown("p1").poll()->totalVotes, 3);
}

TEST(MessagesDeletionRuleTest, DeleteForEveryoneOnlyWithinADay) {
    const QDateTime now = QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC);
    // Builds a message that is a given number of minutes old, mine and sent unless told otherwise,
    // so each row differs from an allowed one in a single respect. A negative age puts the
    // creation after now.
    auto at = [](qint64 minutesBefore, S status = S::sent, QString sender = me) {
        ChatMessage::Fields f = Msg{"m1", "", sender}.make().fields();
        f.createdAt = formatting::Instant::fromDateTime(QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC)
                                                            .addSecs(-minutesBefore * 60));
        f.localStatus = status;
        return ChatMessage(f);
    };
    // Five minutes old, mine and sent, so the deletion mark is the one thing that can make it
    // refused.
    ChatMessage::Fields deleted = at(5).fields();
    deleted.deletedAt = *formatting::Instant::utc(2024, 1, 1);
    struct Case {
        const char* name;
        ChatMessage message;
        bool allowed;
    };
    // The limit itself is excluded: 24 * 60 - 1 = 1439 minutes is allowed and 1440 is not. An age
    // below zero is refused too, so a message dated in the future does not count as recent.
    const std::vector<Case> cases = {
        {"23 h 59 min old", at(24 * 60 - 1), true},
        {"exactly 24 h old", at(24 * 60), false},
        {"created in the future", at(-1), false},
        {"someone else's", at(5, S::sent, peer), false},
        {"pending", at(5, S::pending), false},
        {"failed", at(5, S::failed), false},
        {"deleted", ChatMessage(deleted), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canDeleteMessageForEveryone(c.message, me, now), c.allowed);
    }
    // Without a known user nothing can be recognised as one's own, so even a recent message is
    // refused.
    EXPECT_FALSE(canDeleteMessageForEveryone(at(5), std::nullopt, now));
}

}  // namespace
}  // namespace trivalo::conversations
