/*
 * Drives a MessagesController against a fake clock, a fake history and hand-fed event streams,
 * then checks what it shows and what it sends. In the first fixture the list is read page by page
 * from the history, and socket events lead to synchronisation, receipts or typing marks. The
 * second fixture turns useRemoteApi off, so received messages and poll updates are merged straight
 * into the list. A test prepares the history and the options, calls build, acts on the controller,
 * and pumps or advances the clock before checking. Closing a gate holds a read midway, so that
 * something else can overtake it.
 */
#include "messages_test_support.h"

#include "core/async/stream.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;
using S = LocalMessageStatus;

class MessagesControllerTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    FakeHistory history;
    Emissions emissions;
    int syncs = 0;
    async::StreamController<std::monostate> connected;
    async::StreamController<ChatMessage> incoming;
    async::StreamController<RemoteTypingEvent> typing;
    // Declared last so that it is destroyed first: the options hold lambdas and streams tied to
    // the members above, which must still exist while the controller goes away.
    std::unique_ptr<MessagesController> controller;

    // Counts the pass and changes nothing in the history. A test that wants the history to move
    // must refill it and call refreshLocal(true) itself.
    QCoro::Task<void> synchronize() {
        ++syncs;
        co_return;
    }

    MessagesController::Options apiOptions() {
        MessagesController::Options options;
        options.conversation = directChat();
        options.session = life.guard();
        options.clock = &clock;
        options.operations.readLocal = [this](std::optional<QString> token) { return history.read(token); };
        options.operations.synchronizeHistory = [this] { return synchronize(); };
        bindEmissions(options.operations, emissions);
        options.events.connected = connected.stream();
        options.events.messages = incoming.stream();
        options.events.typing = typing.stream();
        return options;
    }

    // The pump lets the first load finish, so tests start from a loaded window. If the gate was
    // closed beforehand, that first read is still waiting when build returns.
    void build(MessagesController::Options options) {
        controller = std::make_unique<MessagesController>(std::move(options));
        clock.pump();
    }

    // An unset list and an empty one both come out as no ids here. Tests that must tell them apart
    // look at messages() directly.
    QStringList shownIds() const { return idsOf(controller->messages().value_or(QList<ChatMessage>{})); }
    qsizetype shownCount() const { return controller->messages().value_or(QList<ChatMessage>{}).size(); }
};

TEST_F(MessagesControllerTest, TheWindowGrowsByPagesOfFiftyAndAnInvalidatedRefreshKeepsItsLength) {
    history.fill(130);
    build(apiOptions());
    EXPECT_EQ(shownCount(), 50);
    EXPECT_EQ(shownIds().first(), QStringLiteral("m80"));  // oldest first, newest fifty
    EXPECT_TRUE(controller->hasMore());
    EXPECT_EQ(syncs, 1);  // the first load asks for one background pass

    startVoid(controller->older());
    clock.pump();
    EXPECT_EQ(shownCount(), 100);

    // The history moved: the list empties at once, then at least the shown hundred come back.
    history.fill(131);
    // With the gate shut the new read cannot finish, which leaves the emptied list visible to the
    // checks below. With it open, the pump would go straight on to the refilled window.
    history.gate.closed = true;
    const std::int64_t generation = controller->viewGeneration();
    controller->refreshLocal(true);
    EXPECT_EQ(controller->viewGeneration(), generation + 1);
    // The list must be present but empty, not unset; the assertion also protects the dereference
    // on the next line.
    ASSERT_TRUE(controller->messages());
    EXPECT_TRUE(controller->messages()->isEmpty());
    history.gate.open();
    clock.pump();
    EXPECT_EQ(shownCount(), 100);
    EXPECT_EQ(shownIds().last(), QStringLiteral("m130"));
}

// With 130 messages the window grows 50, 100, 130: the third page holds only the 30 oldest, m0 to
// m29, and so ends the paging. The tokens count the newest messages already passed, so o50 asks
// for what lies under the first fifty.
TEST_F(MessagesControllerTest, AnOlderPageReadsOnlyThePageUnderTheWindow) {
    history.fill(130);
    build(apiOptions());
    startVoid(controller->older());
    clock.pump();
    startVoid(controller->older());
    clock.pump();
    EXPECT_EQ(shownCount(), 130);
    EXPECT_EQ(shownIds().first(), QStringLiteral("m0"));
    EXPECT_FALSE(controller->hasMore());
    // Going back through a long chat costs one page each time, not the whole window again.
    EXPECT_EQ(history.tokens, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("o50"),
                                                                   QStringLiteral("o100")}));

    // A page that fails leaves the window and the way on as they were.
    history.fill(230);
    // The window had taken three pages to show 130 messages. Read again over 230 it shows 150,
    // which leaves 80 older ones, so hasMore has a reason to stay true after the failure.
    controller->refreshLocal(true);
    clock.pump();
    // Set only after the refresh has finished, so that the older page is the one read that fails.
    history.failing = true;
    startVoid(controller->older());
    clock.pump();
    EXPECT_EQ(shownCount(), 150);
    EXPECT_TRUE(controller->loadIssue());
    EXPECT_TRUE(controller->hasMore());
}

TEST_F(MessagesControllerTest, AnOlderPageOvertakenByAnInvalidationGivesWayToTheWholeWindow) {
    history.fill(130);
    build(apiOptions());
    // Closed after build, so the first window is already in place and only the older page is held.
    history.gate.closed = true;
    startVoid(controller->older());
    EXPECT_EQ(history.gate.waiting(), 1u);
    history.fill(131);
    controller->refreshLocal(true);
    history.gate.open();
    clock.pump();
    // The page read before the history moved is dropped; the window read again holds it too.
    EXPECT_EQ(shownCount(), 100);
    // 131 messages run from m0 to m130, and the newest hundred of them start at 131 - 100 = m31.
    // Keeping the stale page would have put m30 at the top.
    EXPECT_EQ(shownIds().first(), QStringLiteral("m31"));
    EXPECT_EQ(shownIds().last(), QStringLiteral("m130"));
    // Dropping the page must also end the loading state, although its own answer was never used.
    EXPECT_FALSE(controller->isLoadingOlder());
}

TEST_F(MessagesControllerTest, AReadOvertakenByAnInvalidationIsDropped) {
    history.fill(10);
    build(apiOptions());
    history.fill(12);
    history.gate.closed = true;
    controller->refreshLocal();  // a plain refresh, held at the gate
    controller->refreshLocal(true);  // joins it, and makes its answer stale
    controller->refreshLocal(true);
    // Three refreshes share a single waiting read. The total of three reads checked below is the
    // one from build, this held one, and the single repeat after it turned out stale.
    EXPECT_EQ(history.gate.waiting(), 1u);
    history.gate.open();
    clock.pump();
    // The stale answer was dropped and one more pass read the window again, however many asked.
    EXPECT_EQ(history.reads, 3);
    EXPECT_EQ(shownCount(), 12);
}

TEST_F(MessagesControllerTest, AFailedWindowReadKeepsThePreviousListUntilTheNextRead) {
    history.fill(3);
    build(apiOptions());
    history.failing = true;
    controller->refreshLocal();
    clock.pump();
    EXPECT_EQ(shownCount(), 3);
    // Rethrowing a null exception_ptr is undefined behaviour, so the test has to stop here if no
    // issue was kept.
    ASSERT_TRUE(controller->loadIssue());
    try {
        // An exception of another type is not caught below and fails the test as well.
        std::rethrow_exception(controller->loadIssue());
    } catch (const LocalHistorySessionException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("history_read_unavailable"));
    }
    history.failing = false;
    controller->refreshLocal();
    clock.pump();
    EXPECT_FALSE(controller->loadIssue());
}

TEST_F(MessagesControllerTest, AShortHistoryBringsTheTargetBackToOnePage) {
    history.fill(37);
    build(apiOptions());
    EXPECT_FALSE(controller->hasMore());
    history.fill(120);
    // 37 messages did not fill a page, yet the window does not stay open-ended: once the history
    // holds 120, the refresh shows one page of fifty and not all of them.
    controller->refreshLocal(true);
    clock.pump();
    EXPECT_EQ(shownCount(), 50);
}

TEST_F(MessagesControllerTest, SearchPagesRefuseTokensThatDoNotMoveAndReadsAcrossAClear) {
    history.fill(120);
    build(apiOptions());
    struct Case {
        const char* name;
        QString token;
        // The outer optional says whether to override the fake's token at all. Left unset, the
        // fake answers with its own, as in the last case, where o50 leads to o100.
        std::optional<std::optional<QString>> next;
        bool clearMeanwhile;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"empty token", "", std::nullopt, false, "invalid_page_token"},
        {"next token equals the requested one", "o50", QString("o50"), false, "invalid_page_token"},
        {"empty next token", "o50", QString(""), false, "invalid_page_token"},
        {"read across a clear", "o50", std::nullopt, true, "session_changed"},
        {"a good page", "o50", std::nullopt, false, ""},
    };
    // The cases share one controller, so each sets the forced token and the gate anew. The good
    // page comes after the clear on purpose or not, it shows that a clear does not block later
    // searches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history.forcedNextToken = c.next;
        history.gate.closed = c.clearMeanwhile;
        // The generation is taken afresh for each case; one kept from before the clear would
        // belong to an earlier view.
        auto page = start(controller->readSearchPage(c.token, controller->viewGeneration()));
        // The read has started and is held at the gate, so it begins before the clear and ends
        // after it.
        if (c.clearMeanwhile) controller->clear();
        history.gate.open();
        clock.pump();
        ASSERT_TRUE(page->done);
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(page->value);
            // Of m0 to m119, o50 passes over the newest fifty, m70 to m119. The page is therefore
            // m20 to m69, and the next one starts at o100.
            EXPECT_EQ(page->value->items.size(), 50u);
            EXPECT_EQ(page->value->items.front().id(), QStringLiteral("m20"));  // ascending
            EXPECT_EQ(page->value->nextPageToken, QStringLiteral("o100"));
        } else {
            EXPECT_EQ(page->errorText(), QStringLiteral("LocalHistorySessionException(%1)").arg(c.failure));
        }
    }
}

TEST_F(MessagesControllerTest, DeliveryIsConfirmedOncePerConnectionAndReadMarksGoInOneSignal) {
    // Listed newest first, as the history returns them. The two trailing lists name who has
    // received the message and who has read it.
    history.newestFirst = {
        Msg{"m4", "", peer, 4, S::sent, {me}, {me}}.make(),  // already read here: nothing to send
        Msg{"m3", "", me, 3}.make(),                          // my own: never confirmed
        Msg{"m2", "", peer, 2}.make(),
        Msg{"m1", "", peer, 1, S::sent, {me}}.make(),         // delivered already: only read
    };
    build(apiOptions());
    EXPECT_EQ(emissions.delivered, (std::vector<QStringList>{{"m2"}}));
    EXPECT_TRUE(emissions.read.empty());  // the chat is not shown

    controller->refreshLocal(true);
    clock.pump();
    EXPECT_EQ(emissions.delivered.size(), 1u);  // a re-read is the same connection

    controller->setChatActive(true);
    // One signal carries both ids, oldest first, although the history lists them the other way
    // round. m4 is left out because it is already read, m3 because it is my own.
    EXPECT_EQ(emissions.read, (std::vector<QStringList>{{"m1", "m2"}}));
    // Hiding and showing the chat again on the same connection must not repeat the marks.
    controller->setChatActive(false);
    controller->setChatActive(true);
    EXPECT_EQ(emissions.read.size(), 1u);

    // Marks sent while the connection was down were lost: a reconnection sends them again.
    connected.add({});
    clock.pump();
    EXPECT_EQ(emissions.delivered, (std::vector<QStringList>{{"m2"}, {"m2"}}));
    EXPECT_EQ(emissions.read, (std::vector<QStringList>{{"m1", "m2"}, {"m1", "m2"}}));

    // Hidden chats confirm delivery but mark nothing read.
    controller->setChatActive(false);
    connected.add({});
    clock.pump();
    EXPECT_EQ(emissions.delivered.size(), 3u);
    EXPECT_EQ(emissions.read.size(), 2u);
}

TEST_F(MessagesControllerTest, WithTheHistoryEventsOnlyStartASynchronisation) {
    history.fill(2);
    build(apiOptions());
    // Taken after build, because the first load has already asked for one pass.
    const int before = syncs;
    const QStringList shown = shownIds();
    incoming.add(Msg{"m9", "", peer, 9}.make());
    incoming.add(Msg{"x1", "", peer, 9, S::sent, {}, {}, "other", "c2"}.make());  // another chat
    clock.pump();
    EXPECT_EQ(syncs, before + 1);
    EXPECT_EQ(shownIds(), shown);
    // Delivery is recorded one message per entry, so two entries stand for m0 and m1; m9 is not
    // confirmed until it comes through the history.
    EXPECT_EQ(emissions.delivered.size(), 2u);  // only the two read from the history
}

TEST_F(MessagesControllerTest, RemoteTypingLastsThreeSecondsAfterTheLastEvent) {
    build(apiOptions());
    controller->setChatActive(true);
    int published = 0;
    QObject watching;  // goes before `published`: the controller outlives this test body
    QObject::connect(controller.get(), &state::ControllerBase::stateChanged, &watching, [&] { ++published; });
    typing.add({chatId, peer, true, std::nullopt});
    clock.pump();
    EXPECT_TRUE(controller->remoteTyping());
    EXPECT_EQ(published, 1);  // the same list again, so watchers read the mark
    // The second event restarts the three seconds. The mark is still on at 2 + 2.999 = 4.999
    // seconds, well past the first event's limit, and goes off at exactly 5.
    clock.advance(std::chrono::seconds(2));
    typing.add({chatId, peer, true, std::nullopt});
    clock.pump();
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(controller->remoteTyping());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(controller->remoteTyping());

    typing.add({chatId, me, true, std::nullopt});  // my own typing on another device
    clock.pump();
    EXPECT_FALSE(controller->remoteTyping());
}

TEST_F(MessagesControllerTest, LocalTypingStartsOnceAndStopsThreeSecondsAfterTheLastChange) {
    auto options = apiOptions();
    options.operations.isRemoteRealtimeConnected = [] { return true; };
    options.operations.sendRemoteTypingStart = [this](QString) {
        ++emissions.typingStarts;
        return async::Future<void>::ready();
    };
    options.operations.sendRemoteTypingStop = [this](QString) {
        ++emissions.typingStops;
        return async::Future<void>::ready();
    };
    build(std::move(options));
    controller->onComposerChanged("a");  // hidden chat: nothing
    EXPECT_EQ(emissions.typingStarts, 0);
    controller->setChatActive(true);
    controller->onComposerChanged("a");
    // The change at two seconds sends no second start but moves the stop to five seconds: nothing
    // at 4.999, one stop at 5.
    clock.advance(std::chrono::seconds(2));
    controller->onComposerChanged("ab");
    EXPECT_EQ(emissions.typingStarts, 1);
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(emissions.typingStops, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(emissions.typingStops, 1);
    // Typing again after a stop counts as a new start. The blank text then stops it without the
    // clock moving.
    controller->onComposerChanged("abc");
    controller->onComposerChanged("  ");  // emptied: stops at once
    EXPECT_EQ(emissions.typingStarts, 2);
    EXPECT_EQ(emissions.typingStops, 2);
}

TEST_F(MessagesControllerTest, ARemovedConversationStaysEmptyAndDeaf) {
    history.fill(5);
    // The history holds five messages, so an empty list and zero reads show that it was never
    // asked, even after a connection event.
    auto options = apiOptions();
    options.conversationActive = false;
    build(std::move(options));
    connected.add({});
    clock.pump();
    EXPECT_TRUE(controller->messages() && controller->messages()->isEmpty());
    EXPECT_EQ(history.reads, 0);
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(emissions.delivered.empty());
}

TEST_F(MessagesControllerTest, AnEndedSessionDropsAReadInFlight) {
    history.fill(5);
    // Closed before build, so the very first load is still in flight when the session ends. Its
    // five messages must neither appear nor be confirmed as delivered.
    history.gate.closed = true;
    build(apiOptions());
    controller->endSession();
    history.gate.open();
    clock.pump();
    EXPECT_TRUE(controller->messages() && controller->messages()->isEmpty());
    EXPECT_TRUE(emissions.delivered.empty());
}

// ---- the local configuration: events merged into the list --------------------------------------

class LocalMessagesControllerTest : public MessagesControllerTest {
protected:
    async::StreamController<PollUpdate> polls;
    Gate pollGate;
    int pollReads = 0;

    // Returns an empty page, so the list holds only what a test passes in through received or the
    // poll stream.
    QCoro::Task<MessagePage> page(QString, std::optional<QString>) {
        MessagePage result;
        co_return result;
    }
    QCoro::Task<MessagePoll> readPoll(QString) {
        // Counted before the gate, so pollReads tells how many reads have started, not how many
        // have finished.
        ++pollReads;
        co_await pollGate.pass();
        MessagePoll poll;
        co_return poll;
    }

    MessagesController::Options localOptions() {
        MessagesController::Options options;
        options.conversation = directChat();
        options.session = life.guard();
        options.clock = &clock;
        options.useRemoteApi = false;
        options.operations.messagesPage = [this](QString id, std::optional<QString> before) {
            return page(id, before);
        };
        options.operations.readPoll = [this](QString id) { return readPoll(id); };
        options.events.pollUpdates = polls.stream();
        return options;
    }

    // The message is the same p1 each time and only the revision differs, so its poll can also
    // serve as the payload of an update event.
    static ChatMessage pollMessage(std::int64_t revision) {
        ChatMessage::Fields f = Msg{"p1", "", peer, 1}.make().fields();
        f.poll = MessagePoll{"Q?", {{"o1", "Yes", 0}, {"o2", "No", 0}}, 0, revision, std::nullopt, false};
        return ChatMessage(f);
    }
};

TEST_F(LocalMessagesControllerTest, ReceivedCopiesReplaceFailedAttemptsOrMergeWithThem) {
    build(localOptions());
    controller->received(Msg{"local:k1", "k1", me, 1, S::failed}.make());
    // The same client id, k1, ties this to the failed attempt, so it takes that entry's place and
    // the count stays at one.
    controller->received(Msg{"local:k1", "k1", me, 2, S::pending}.make());
    ASSERT_EQ(shownCount(), 1);
    EXPECT_EQ(controller->messages()->first().localStatus(), S::pending);  // the new attempt

    controller->received(Msg{"local:k2", "k2", me, 3, S::failed}.make());
    // The server's copy has a new id but the same client id, k2. It takes over the failed local
    // entry, which is then shown as m2 and sent.
    controller->received(Msg{"m2", "k2", me, 3, S::sent}.make());
    EXPECT_EQ(shownIds(), (QStringList{"local:k1", "m2"}));
    EXPECT_EQ(controller->messages()->last().localStatus(), S::sent);
}

TEST_F(LocalMessagesControllerTest, PollUpdatesReadThePersonalVoteOnceWithAtMostOneRerun) {
    build(localOptions());
    controller->received(pollMessage(5));
    pollGate.closed = true;

    polls.add({chatId, "p1", pollMessage(4).poll().value()});  // older than shown: ignored
    clock.pump();
    EXPECT_EQ(pollReads, 0);

    polls.add({chatId, "p1", pollMessage(6).poll().value()});
    clock.pump();
    EXPECT_EQ(pollReads, 1);
    // Revisions 7, 8 and 9 arrive while the read for 6 is held. They start nothing at once and
    // together cause one more read, not three.
    for (int i = 7; i < 10; ++i) polls.add({chatId, "p1", pollMessage(i).poll().value()});
    clock.pump();
    EXPECT_EQ(pollReads, 1);
    pollGate.open();
    clock.pump();
    EXPECT_EQ(pollReads, 2);
    // Opening again would let a third read through if one had been queued; the count stays at two.
    pollGate.open();
    clock.pump();
    EXPECT_EQ(pollReads, 2);
    // The list ends on the last event's revision, 9; the bare polls returned by readPoll do not
    // replace it.
    EXPECT_EQ(controller->messages()->first().poll()->revision, 9);
}

}  // namespace
}  // namespace trivalo::conversations
