/*
 * Drives a chat scroller frame by frame against a fake list whose row heights are known, so the
 * expected offsets can be computed. The fixture gives the scroller callbacks that read its own
 * fields, and tests change those fields to play a new conversation, an open search or a page that
 * is gone. A test usually asks for a scroll, calls frame() to run the deferred work, and settles
 * an animation with finishMove(), because the fake list records animations without advancing them.
 * Highlights expire on the fake clock, which tests advance by hand.
 */
#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;

// A lazily built list of rows with known heights: rows count as built while they touch the
// visible area. Like a plain list, it keeps its offset when rows are inserted above, so what is
// on screen moves unless someone corrects it.
class FakeListViewport final : public ChatListViewport {
public:
    struct Row {
        QString identity;
        double height;
    };
    // An animation that was asked for and has not ended. done gets true when the target is reached
    // and false when a jump cuts the move off.
    struct Move {
        double target;
        std::chrono::milliseconds duration;
        ChatScrollCurve curve;
        std::function<void(bool)> done;
    };

    std::vector<Row> rows;
    // Neither this field nor jumpTo clamps the offset, so a test can hand the scroller an
    // overscrolled or NaN value.
    double position = 0;
    double height = 600;
    bool attached = true;
    bool extents = true;
    bool userScrolling = false;
    std::optional<Move> move;
    // Counts jumpTo calls, including the one inside jumpToItem, so a jump by index raises both
    // counters.
    int jumps = 0;
    int itemJumps = 0;

    double contentHeight() const {
        double sum = 0;
        for (const Row& row : rows) sum += row.height;
        return sum;
    }
    // Adds up the rows above. Index -1, which indexOf returns for an unknown identity, adds
    // nothing and gives 0.
    double topOf(int index) const {
        double top = 0;
        for (int i = 0; i < index; ++i) top += rows[std::size_t(i)].height;
        return top;
    }
    // Where a row's top is on screen.
    double screenTop(const QString& identity) const { return topOf(indexOf(identity)) - position; }
    void insertTop(const std::vector<Row>& older) { rows.insert(rows.begin(), older.begin(), older.end()); }
    // Ends the running move where it was going.
    void finishMove() {
        ASSERT_TRUE(move);
        // The move is taken out and the offset set before done runs, because done may ask for
        // another scroll: it must find no move running and read the final offset.
        Move ended = std::move(*move);
        move.reset();
        position = ended.target;
        ended.done(true);
    }

    bool isAttached() const override { return attached; }
    bool hasContentExtents() const override { return extents; }
    double offset() const override { return position; }
    // Content shorter than the viewport cannot scroll, so the extent stops at 0 instead of going
    // negative.
    double maxExtent() const override { return std::max(0.0, contentHeight() - height); }
    double viewportHeight() const override { return height; }
    bool isUserScrolling() const override { return userScrolling; }
    void jumpTo(double offset) override {
        // A jump ends the running animation first. Its callback gets false while position still
        // holds the old offset, and whatever offset it leaves is then replaced by the jump.
        if (move) {
            Move interrupted = std::move(*move);
            move.reset();
            interrupted.done(false);
        }
        position = offset;
        ++jumps;
    }
    void jumpToItem(int index, double top) override {
        // top is where the row should sit on screen, so a row starting at 500 with top -30 needs
        // offset 530. Because of the clamp, a row near the end can land lower than asked.
        jumpTo(std::clamp(topOf(index) - top, 0.0, maxExtent()));
        ++itemJumps;
    }
    void animateTo(double offset, std::chrono::milliseconds duration, ChatScrollCurve curve,
                   std::function<void(bool)> done) override {
        // Only records the request; position stays put until finishMove or a jump, so a test can
        // look at the target, duration and curve first.
        move = Move{offset, duration, curve, std::move(done)};
    }
    std::optional<ChatListItemGeometry> builtItem(const QString& identity) const override {
        for (const ChatListItemGeometry& item : builtItems()) {
            if (item.identity == identity) return item;
        }
        return std::nullopt;
    }
    std::vector<ChatListItemGeometry> builtItems() const override {
        std::vector<ChatListItemGeometry> built;
        double top = 0;
        for (int i = 0; i < int(rows.size()); ++i) {
            const Row& row = rows[std::size_t(i)];
            // Both comparisons are strict: at offset 40 a first row of 40 px is out, and the
            // second is built with top 0. A NaN offset fails them and builds nothing.
            if (top + row.height > position && top < position + height)
                built.push_back({row.identity, i, top - position, row.height});
            top += row.height;
        }
        return built;
    }
    int indexOf(const QString& identity) const override {
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[std::size_t(i)].identity == identity) return i;
        }
        return -1;
    }
    int count() const override { return int(rows.size()); }
};

// Prefix m gives server:m0, server:m1 and so on. Older pages use another prefix, so that no
// identity occurs twice in the list.
std::vector<FakeListViewport::Row> rowsOf(const char* prefix, std::vector<double> heights) {
    std::vector<FakeListViewport::Row> rows;
    for (std::size_t i = 0; i < heights.size(); ++i)
        rows.push_back({QStringLiteral("server:%1%2").arg(QLatin1String(prefix)).arg(i), heights[i]});
    return rows;
}

// Rows of 40 to 130 px, a repeating mix so that no two neighbours are alike.
std::vector<double> variedHeights(int count) {
    std::vector<double> heights;
    // The first four heights are 40, 77, 114 and 60. 37 and 91 share no factor, so a height comes
    // back only after 91 rows.
    for (int i = 0; i < count; ++i) heights.push_back(40 + (i * 37) % 91);
    return heights;
}

// The future is a parameter taken by value, so it lives in the coroutine frame for as long as the
// load is suspended.
QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

// The members are public because the case tables reach them through a ChatMessageScrollerTest
// reference, which a derived test class may not do with protected members.
class ChatMessageScrollerTest : public ::testing::Test {
public:
    // Some tests call this again for each case. It renews the rows and the scroller but keeps the
    // offset, flags and counters, so those tests set the ones they depend on.
    void SetUp() override {
        list.rows = rowsOf("m", variedHeights(60));
        scroller = std::make_unique<ChatMessageScroller>(sources());
        scroller->setViewport(&list);
    }
    // A test may end with an older page still loading: answer it once the scroller is gone, so its
    // load does not stay suspended past the test.
    void TearDown() override {
        scroller.reset();
        if (!pendingOlder.isCompleted()) pendingOlder.complete();
        clock.pump();
    }

    // The callbacks read the fixture when they are called, so a field changed after the scroller
    // is built still reaches it.
    ChatMessageScroller::Sources sources() {
        ChatMessageScroller::Sources s;
        s.clock = &clock;
        s.searchActive = [this] { return searching; };
        s.conversationId = [this] { return conversation; };
        s.mounted = [this] { return mounted; };
        s.loadOlder = [this] {
            ++olderCalls;
            // Raised before the task is handed back and lowered only by the test, since completing
            // the completer does not touch it. The new completer lets each page be answered on its
            // own.
            loadingOlder = true;
            pendingOlder = async::Completer<void>();
            return waitFor(pendingOlder.future());
        };
        s.isLoadingOlder = [this] { return loadingOlder; };
        s.hasMoreOlder = [this] { return moreOlder; };
        s.unseenCount = [this] { return unseen; };
        s.clearUnseen = [this] {
            unseen = 0;
            ++unseenClears;
        };
        // Turns m3 into server:m3, the form rowsOf gives its rows. A name starting with missing
        // plays a message that cannot be resolved.
        s.searchIdentityFor = [](const QString& chatIdentity) -> std::optional<QString> {
            if (chatIdentity.startsWith(QLatin1String("missing"))) return std::nullopt;
            return QStringLiteral("server:") + chatIdentity;
        };
        return s;
    }

    // One frame: what waited for its end runs, with the microtasks it queues.
    void frame() {
        async::flushFrameCallbacks();
        clock.pump();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    // The controller's page arrives: rows above, then its loading state ends.
    void olderArrives(const std::vector<FakeListViewport::Row>& older) {
        // The completer comes last, because its completion lets the scroller's load go on, and
        // that must find the new rows already in the list.
        list.insertTop(older);
        loadingOlder = false;
        pendingOlder.complete();
        clock.pump();
    }
    // The extent is read at the moment of the call, so the rows must be set first.
    void atEndMinus(double distance) { list.position = list.maxExtent() - distance; }

    async::FakeClock clock;
    FakeListViewport list;
    std::unique_ptr<ChatMessageScroller> scroller;
    bool searching = false;
    QString conversation = QStringLiteral("c1");
    bool mounted = true;
    bool loadingOlder = false;
    bool moreOlder = true;
    int olderCalls = 0;
    async::Completer<void> pendingOlder;
    int unseen = 0;
    int unseenClears = 0;
};

// The first two cases put the offset 5000 px from the end and still expect true: without a list or
// its extents the distance must not count. A NaN offset counts as away from the end.
TEST_F(ChatMessageScrollerTest, NearTheEndIsWithin160PixelsAndTrueBeforeTheListIsLaidOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool attached;
        bool extents;
        double distance;  // from the end; NaN puts the offset itself out of numbers
        bool near;
    } cases[] = {
        {"no list", false, false, 5000, true},
        {"not laid out", true, false, 5000, true},
        {"at the end", true, true, 0, true},
        {"160 px up", true, true, 160, true},
        {"161 px up", true, true, 161, false},
        {"past the end (overscroll)", true, true, -40, true},
        {"offset not a number", true, true, nan, false},
    };
    for (const Case& c : cases) {
        list.attached = c.attached;
        list.extents = c.extents;
        list.position = std::isnan(c.distance) ? nan : list.maxExtent() - c.distance;
        EXPECT_EQ(scroller->isNearLatestMessage(), c.near) << c.name;
    }
}

// The pass jumps at the end of the first frame and checks again at the end of the next, so a 90 px
// row added in between is followed without a second request.
TEST_F(ChatMessageScrollerTest, FollowLatestWaitsForTheFrameThenLandsAtTheEndAndSettlesThere) {
    list.position = 0;
    unseen = 2;
    scroller->scheduleScrollToLatest(false);
    EXPECT_TRUE(scroller->latestScheduled());
    EXPECT_EQ(list.position, 0) << "nothing moves before the frame ends";

    frame();
    EXPECT_FALSE(scroller->latestScheduled());
    EXPECT_EQ(list.position, list.maxExtent());
    EXPECT_FALSE(list.move) << "opening lands without animation";
    EXPECT_EQ(unseen, 0);

    // Rows built on the way in lengthen the list: the frame after lands on the new end.
    list.rows.push_back({QStringLiteral("server:late"), 90});
    frame();
    EXPECT_EQ(list.position, list.maxExtent());
}

// However many requests come in while a pass waits or animates, they collapse into the one flag
// latestRerun. When the animation ends, the flag becomes one newly scheduled pass, which reads the
// extent afresh.
TEST_F(ChatMessageScrollerTest, RequestsWhileAPassWaitsOrAnimatesRunOneMorePassAfterIt) {
    list.position = 0;
    scroller->scheduleScrollToLatest(true);
    scroller->scheduleScrollToLatest(true);
    scroller->scheduleScrollToLatest(true);
    EXPECT_TRUE(scroller->latestRerun());

    frame();
    ASSERT_TRUE(list.move);
    EXPECT_EQ(list.move->target, list.maxExtent());
    EXPECT_EQ(list.move->duration, 220ms);
    EXPECT_EQ(list.move->curve, ChatScrollCurve::easeOutCubic);
    EXPECT_TRUE(scroller->animatingLatest());

    // A message arrives during the animation: its pass finds the animation running.
    list.rows.push_back({QStringLiteral("server:new"), 70});
    scroller->scheduleScrollToLatest(true);
    frame();
    EXPECT_TRUE(scroller->animatingLatest());
    EXPECT_TRUE(scroller->latestRerun());

    list.finishMove();
    EXPECT_FALSE(scroller->animatingLatest());
    EXPECT_FALSE(scroller->latestRerun());
    EXPECT_TRUE(scroller->latestScheduled()) << "the rerun is scheduled again";
    // The finished move stopped at its old target, 70 px short of the new end. By the end of this
    // frame the gap is closed without a second animation.
    frame();
    EXPECT_EQ(list.position, list.maxExtent()) << "at the end that grew meanwhile";
    EXPECT_FALSE(list.move);
    EXPECT_FALSE(scroller->latestScheduled());
    EXPECT_FALSE(scroller->latestRerun());
}

TEST_F(ChatMessageScrollerTest, AnInterruptedAnimationLeavesFollowLatestUsable) {
    list.position = 0;
    scroller->scheduleScrollToLatest(true);
    frame();
    ASSERT_TRUE(list.move);
    // The list reports the cut-off move with done(false), and the scroller must then lower
    // animatingLatest. If it stayed up, later requests would only set the rerun flag.
    list.jumpTo(300);  // a jump to a message takes over
    EXPECT_FALSE(scroller->animatingLatest());
    // Two frames, because a pass that lands normally also corrects itself one frame later; such a
    // leftover step would show here.
    frames(2);
    EXPECT_EQ(list.position, 300) << "the interrupted pass must not pull the list back to the end";

    scroller->scheduleScrollToLatest(false);
    frame();
    EXPECT_EQ(list.position, list.maxExtent());
}

// The change comes after the request and before the frame, so the pass has to compare its context
// when it runs. A dropped pass must still lower latestScheduled, or the next request would take it
// for one that is waiting.
TEST_F(ChatMessageScrollerTest, APendingPassIsDroppedWhenItsContextGoes) {
    struct Case {
        const char* name;
        std::function<void(ChatMessageScrollerTest&)> change;
    } cases[] = {
        {"scroll state reset", [](auto& t) { t.scroller->resetMessageScrollState(); }},
        {"another conversation", [](auto& t) { t.conversation = QStringLiteral("c2"); }},
        {"search opened with text", [](auto& t) { t.searching = true; }},
        {"page gone", [](auto& t) { t.mounted = false; }},
    };
    for (const Case& c : cases) {
        SetUp();
        searching = false;
        conversation = QStringLiteral("c1");
        mounted = true;
        list.position = 0;
        scroller->scheduleScrollToLatest(false);
        c.change(*this);
        frame();
        EXPECT_EQ(list.position, 0) << c.name;
        EXPECT_FALSE(scroller->latestScheduled()) << c.name;
    }
}

TEST_F(ChatMessageScrollerTest, ResetRaisesTheGenerationClearsTheUnseenCountAndLetsTheNextPassRun) {
    unseen = 4;
    list.position = 0;
    scroller->scheduleScrollToLatest(false);
    // The second request finds a pass waiting and sets the rerun flag, so the reset has both flags
    // to clear.
    scroller->scheduleScrollToLatest(false);
    scroller->resetMessageScrollState();
    EXPECT_EQ(scroller->scrollGeneration(), 1);
    EXPECT_FALSE(scroller->latestScheduled());
    EXPECT_FALSE(scroller->latestRerun());
    EXPECT_EQ(unseen, 0);

    // The pass scheduled before the reset must not clear the flag of the one scheduled after it.
    scroller->scheduleScrollToLatest(false);
    frame();
    EXPECT_EQ(list.position, list.maxExtent());
    EXPECT_FALSE(scroller->latestScheduled());
}

TEST_F(ChatMessageScrollerTest, WhileSearchingWithTextNothingFollowsTheEnd) {
    // Set before the request, so the request itself is refused; search opened after a request
    // makes the waiting pass drop instead.
    searching = true;
    list.position = 0;
    scroller->scheduleScrollToLatest(true);
    EXPECT_FALSE(scroller->latestScheduled());
    frame();
    EXPECT_EQ(list.position, 0);
}

TEST_F(ChatMessageScrollerTest, ScrollingBackNearTheEndClearsTheUnseenCount) {
    struct Case {
        double distance;
        int clears;
    } cases[] = {{161, 0}, {160, 1}, {0, 1}};
    for (const Case& c : cases) {
        unseen = 3;
        unseenClears = 0;
        atEndMinus(c.distance);
        scroller->handleMessageScroll();
        EXPECT_EQ(unseenClears, c.clears) << c.distance;
        // The scroll notification also queued a check for older messages. Running it here keeps it
        // out of the next case.
        frame();
    }
}

// The 25 notifications share one frame callback. Its conditions are examined when it runs, which
// is why the cases that load nothing still show a check as scheduled.
TEST_F(ChatMessageScrollerTest, TheOlderCheckRunsOncePerFrameAndOnlyNearTheTop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double offset;
        bool searchOpen;
        bool alreadyLoading;
        bool more;
        int calls;
    } cases[] = {
        {"180 px from the top", 180, false, false, true, 1},
        {"at the top", 0, false, false, true, 1},
        {"offset not a number", nan, false, false, true, 1},
        {"181 px from the top", 181, false, false, true, 0},
        {"search open with text", 0, true, false, true, 0},
        {"a page is loading", 0, false, true, true, 0},
        {"no older messages", 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        olderCalls = 0;
        list.position = c.offset;
        searching = c.searchOpen;
        loadingOlder = c.alreadyLoading;
        moreOlder = c.more;
        for (int i = 0; i < 25; ++i) scroller->handleMessageScroll();
        EXPECT_TRUE(scroller->olderCheckScheduled()) << c.name;
        EXPECT_EQ(async::pendingFrameCallbackCount(), 1u) << c.name << ": one check waits, whatever the notifications";
        EXPECT_EQ(olderCalls, 0) << c.name << ": the check waits for the end of the frame";
        frame();
        EXPECT_EQ(olderCalls, c.calls) << c.name;
        EXPECT_FALSE(scroller->olderCheckScheduled()) << c.name;
        // An empty page answers the load, and two more frames run its follow-up steps. The next
        // case expects exactly one waiting callback, so nothing may be left in the queue.
        if (c.calls) olderArrives({});
        frames(2);
        loadingOlder = false;
    }
    searching = false;
}

TEST_F(ChatMessageScrollerTest, AnOlderPageKeepsTheTopmostRowOnScreenWhereItWas) {
    // The first rows are 40, 77 and 114 px high, so offset 150 falls inside the third, which spans
    // 117 to 231. It becomes the anchor, with its top at 117 - 150 = -33.
    list.position = 150;
    const auto shown = list.builtItems();
    ASSERT_FALSE(shown.empty());
    // The topmost row on screen, partly cut off at the top.
    const QString anchor = shown.front().identity;
    const double anchorTop = list.screenTop(anchor);
    ASSERT_LT(anchorTop, 0);

    scroller->handleMessageScroll();
    frame();
    ASSERT_EQ(olderCalls, 1);
    olderArrives(rowsOf("o", variedHeights(50)));
    // Fifty rows of at least 40 px push the anchor down by 2000 px or more. The correction waits
    // for the end of the frame, so the shift is still visible here.
    EXPECT_GT(std::abs(list.screenTop(anchor) - anchorTop), 1000) << "the page pushed the rows down";

    frame();
    EXPECT_NEAR(list.screenTop(anchor), anchorTop, 0.5);

    // A row of the page turns out taller once built: the next frame puts the anchor back.
    list.rows[40].height += 37;
    frame();
    EXPECT_NEAR(list.screenTop(anchor), anchorTop, 0.5);
    // Further frames must leave the anchor alone once it is in place, not apply the same
    // correction again.
    frames(3);
    EXPECT_NEAR(list.screenTop(anchor), anchorTop, 0.5);
}

TEST_F(ChatMessageScrollerTest, AnOlderPageOfTheSameDayTakesTheLabelOffWithoutMovingTheBubble) {
    list.position = 150;
    const QString anchor = list.builtItems().front().identity;
    const int anchorIndex = list.indexOf(anchor);
    // Measured at the bottom because the day label takes its height at the top of the row: when
    // the label goes, the row's top moves and the bubble should not.
    const auto bottomOf = [&] { return list.screenTop(anchor) + list.rows[list.indexOf(anchor)].height; };
    const double bottom = bottomOf();
    scroller->handleMessageScroll();
    frame();
    olderArrives(rowsOf("o", variedHeights(50)));
    // The page ends on the anchor's day: the day label moves from the anchor to the page's first row.
    list.rows[std::size_t(anchorIndex) + 50].height -= 28;
    list.rows.front().height += 28;
    // The anchor shrinks from 114 to 86 px while the rows above it grow by 28. Its bottom was at
    // 231 - 150 = 81 on screen; holding its top at -33 instead would lift the bottom to 53.
    frames(2);
    EXPECT_NEAR(bottomOf(), bottom, 0.5);
}

TEST_F(ChatMessageScrollerTest, AnAnchorCarriedOffTheBuiltRowsIsPlacedByIndex) {
    list.position = 150;
    const QString anchor = list.builtItems().front().identity;
    const double anchorTop = list.screenTop(anchor);
    scroller->handleMessageScroll();
    frame();
    olderArrives(rowsOf("o", variedHeights(50)));
    frame();
    // The page's rows measured far taller than estimated: the anchor is now out of the built rows.
    list.rows[10].height += 900;
    // The extra 900 px carry the anchor's top from -33 to 867, below the 600 px viewport, so there
    // is no geometry left to correct from.
    ASSERT_FALSE(list.builtItem(anchor));
    frame();
    // The scroller has to fall back on jumpToItem, which needs only the index and the remembered
    // top.
    EXPECT_EQ(list.itemJumps, 1);
    EXPECT_NEAR(list.screenTop(anchor), anchorTop, 0.5);
}

TEST_F(ChatMessageScrollerTest, AFailedOlderPageMovesNothingAndTheNextScrollTriesAgain) {
    list.position = 100;
    scroller->handleMessageScroll();
    frame();
    ASSERT_EQ(olderCalls, 1);
    // The rows go in although the load then fails, so that a correction made in spite of the
    // failure would show as a jump.
    list.insertTop(rowsOf("o", {80, 80}));
    // Lowered after a failure too, because a check that sees a page still loading does not call
    // loadOlder.
    loadingOlder = false;
    pendingOlder.completeError(std::make_exception_ptr(std::runtime_error("refresh failed")));
    clock.pump();
    const int jumps = list.jumps;
    frames(3);
    EXPECT_EQ(list.jumps, jumps);

    scroller->handleMessageScroll();
    frame();
    EXPECT_EQ(olderCalls, 2);
}

TEST_F(ChatMessageScrollerTest, OlderPageCorrectionsStopWhenTheConversationChanges) {
    list.position = 100;
    scroller->handleMessageScroll();
    frame();
    olderArrives(rowsOf("o", variedHeights(10)));
    // Changed after the page is in but before the frame that would correct the offset, so the
    // waiting correction must compare the conversation when it runs.
    conversation = QStringLiteral("c2");
    const double position = list.position;
    frames(3);
    EXPECT_EQ(list.position, position);
}

// Rows of two very different heights, so that estimating by index lands far off and the jump
// has to walk.
struct JumpCase {
    const char* name;
    std::vector<double> heights;
    int target;
    // The offset the jump starts from, far enough away that the target is not built yet.
    double start;
};

class ChatMessageJumpTest : public ChatMessageScrollerTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(ChatMessageJumpTest, AJumpToAnUnbuiltRowEstimatesWalksAndEndsWithItAtTheTopHighlighted) {
    const JumpCase& c = GetParam();
    list.rows = rowsOf("m", c.heights);
    list.position = c.start;
    const QString target = QStringLiteral("server:m%1").arg(c.target);
    ASSERT_FALSE(list.builtItem(target));

    scroller->scrollToMessage(QStringLiteral("m%1").arg(c.target), {.exact = false, .highlight = true});
    // The estimate spreads the scroll range evenly over the indices. Both layouts are 11000 px
    // long with a range of 10400, so row 25 is guessed at 10400 * 25 / 99 = 2626, while it really
    // starts at 500 or at 5000.
    const double estimate = list.maxExtent() * c.target / double(list.count() - 1);
    EXPECT_NEAR(list.position, estimate, 0.001) << "the first attempt estimates by index";

    int steps = 0;
    // The walk itself uses jumps, so a recorded move means the row was built and is being
    // revealed. The limit of 40 frames makes a walk that never arrives fail instead of looping for
    // ever.
    while (!list.move && steps < 40) {
        frame();
        ++steps;
    }
    ASSERT_TRUE(list.move) << "never reached the row";
    EXPECT_GT(steps, 1) << "the estimate was meant to miss";
    EXPECT_EQ(list.move->duration, 200ms);
    EXPECT_EQ(list.move->curve, ChatScrollCurve::easeOut);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty()) << "the highlight waits until the row is in view";
    list.finishMove();
    EXPECT_NEAR(list.screenTop(target), 0, 0.5);
    EXPECT_EQ(scroller->highlightedKey(), target);

    clock.advance(1999ms);
    EXPECT_EQ(scroller->highlightedKey(), target);
    clock.advance(1ms);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty());
}

// Fifty rows of one height and then fifty of another, so that a row's index says little about its
// offset.
std::vector<double> twoHeights(double first, double second) {
    std::vector<double> heights(50, first);
    heights.insert(heights.end(), 50, second);
    return heights;
}

// Case names come from the index, 0 for above and 1 for below, so they depend on the order of the
// values.
INSTANTIATE_TEST_SUITE_P(Layouts, ChatMessageJumpTest,
                         ::testing::Values(JumpCase{"target above the estimate", twoHeights(20, 200), 25, 10000},
                                           JumpCase{"target below the estimate", twoHeights(200, 20), 25, 0}),
                         [](const auto& info) { return std::string(info.index ? "below" : "above"); });

TEST_F(ChatMessageScrollerTest, AJumpToABuiltRowRevealsItAndNearTheEndGoesAsFarAsTheListScrolls) {
    list.position = list.maxExtent();
    const QString last = list.rows.back().identity;
    // The last row cannot rise to the top of the viewport, because the list already stands at its
    // greatest offset; the wanted offset equals the current one.
    scroller->scrollToMessage(last, {.exact = true, .highlight = false});
    // Already as far as it goes: no move, and no highlight without asking.
    EXPECT_FALSE(list.move);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty());

    // The two rows before the third built one are at most 130 px each, so it starts no more than
    // 260 px down. With 300 px left to scroll, it can reach the very top.
    list.position = list.maxExtent() - 300;
    const QString shown = list.builtItems()[2].identity;
    scroller->scrollToMessage(shown, {.exact = true, .highlight = true});
    ASSERT_TRUE(list.move);
    EXPECT_NEAR(list.move->target - list.position, list.screenTop(shown), 0.001);
    list.finishMove();
    EXPECT_EQ(scroller->highlightedKey(), shown);
}

TEST_F(ChatMessageScrollerTest, AJumpToAMessageNotInTheListDoesNothing) {
    list.position = 500;
    // This name fails in searchIdentityFor and takes no generation. The exact one after it skips
    // that lookup, takes a generation and is then found at no index.
    scroller->scrollToMessage(QStringLiteral("missing-1"), {.exact = false, .highlight = true});
    scroller->scrollToMessage(QStringLiteral("server:nowhere"), {.exact = true, .highlight = true});
    frames(3);
    EXPECT_EQ(list.position, 500);
    EXPECT_EQ(list.jumps, 0);
    EXPECT_EQ(scroller->searchGeneration(), 1) << "only a resolved target takes a generation";
}

TEST_F(ChatMessageScrollerTest, ARunningJumpStopsSilentlyWhenItLosesCurrency) {
    // In this layout the estimate for row 25 misses by more than 2000 px, so a walk is still under
    // way when a case interrupts it.
    list.rows = rowsOf("m", twoHeights(200, 20));
    bool current = true;
    struct Case {
        const char* name;
        std::function<void(ChatMessageScrollerTest&, bool&)> change;
    } cases[] = {
        {"a search step", [](auto& t, bool&) { t.scroller->bumpSearchGeneration(); }},
        {"a scroll reset", [](auto& t, bool&) { t.scroller->resetMessageScrollState(); }},
        {"its own test says no", [](auto&, bool& still) { still = false; }},
        {"the user scrolls", [](auto& t, bool&) { t.list.userScrolling = true; }},
        {"the page goes away", [](auto& t, bool&) { t.mounted = false; }},
        {"the list goes away", [](auto& t, bool&) { t.list.attached = false; }},
    };
    for (const Case& c : cases) {
        // One scroller serves the whole table, so what the previous case changed is put back
        // first. The generations it raised can stay, since a resolved jump takes a new one.
        current = true;
        mounted = true;
        list.attached = true;
        list.userScrolling = false;
        list.position = 0;
        scroller->scrollToMessage(QStringLiteral("server:m25"),
                                  {.exact = true, .highlight = true, .stillCurrent = [&current] { return current; }});
        // The estimate is applied inside scrollToMessage itself, so this is the last offset the
        // stopped jump may have set.
        const double afterEstimate = list.position;
        c.change(*this, current);
        frames(40);
        EXPECT_EQ(list.position, afterEstimate) << c.name;
        EXPECT_FALSE(list.move) << c.name;
        EXPECT_TRUE(scroller->highlightedKey().isEmpty()) << c.name;
    }
}

TEST_F(ChatMessageScrollerTest, ANewerJumpTakesOverFromTheRunningOne) {
    list.rows = rowsOf("m", twoHeights(200, 20));
    list.position = 0;
    scroller->scrollToMessage(QStringLiteral("server:m25"), {.exact = true, .highlight = true});
    scroller->scrollToMessage(QStringLiteral("server:m80"), {.exact = true, .highlight = true});
    // The second target sits near the end, so the walk ends where the list stops scrolling.
    frames(40);
    // When the walk already ends at the greatest offset, nothing is left to animate, so a move is
    // not required.
    if (list.move) list.finishMove();
    // Row 80 starts at 50 * 200 + 30 * 20 = 10600, past the range of 10400. It rests 200 px below
    // the top of the viewport and still counts as reached.
    EXPECT_EQ(list.position, list.maxExtent());
    EXPECT_EQ(scroller->highlightedKey(), QStringLiteral("server:m80"));
    EXPECT_TRUE(list.builtItem(QStringLiteral("server:m80")));
}

TEST_F(ChatMessageScrollerTest, ASecondHighlightReplacesTheFirstAndLastsItsFullTwoSeconds) {
    scroller->highlightMessage(QStringLiteral("server:a"));
    clock.advance(1500ms);
    // The first timer is due 500 ms from here, within the 1999 ms checked next, so one left
    // running would be noticed.
    scroller->highlightMessage(QStringLiteral("server:b"));
    EXPECT_EQ(scroller->highlightedKey(), QStringLiteral("server:b"));
    clock.advance(1999ms);
    EXPECT_EQ(scroller->highlightedKey(), QStringLiteral("server:b")) << "the first one's timer must not clear it";
    clock.advance(1ms);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty());

    // The same message twice in a row also gets its full time from the second.
    scroller->highlightMessage(QStringLiteral("server:a"));
    clock.advance(1500ms);
    // The key does not change here, so comparing keys could not tell the old timer from the
    // current one.
    scroller->highlightMessage(QStringLiteral("server:a"));
    clock.advance(1999ms);
    EXPECT_EQ(scroller->highlightedKey(), QStringLiteral("server:a"));
    clock.advance(1ms);
    EXPECT_TRUE(scroller->highlightedKey().isEmpty());
}

TEST_F(ChatMessageScrollerTest, ASearchResultFoundInOlderPagesIsReachedThroughTheRowThatShowsIt) {
    // The search shows its older match in a row of its own at the top of the list.
    list.rows.insert(list.rows.begin(), {QStringLiteral("search-first-row"), 90});
    list.position = list.maxExtent();
    // Built again because the sources are handed over at construction, and sources() leaves
    // olderMatchRow unset.
    scroller = std::make_unique<ChatMessageScroller>([this] {
        auto s = sources();
        s.olderMatchRow = [](const QString& identity) -> std::optional<QString> {
            if (identity == QLatin1String("server:old-match")) return QStringLiteral("search-first-row");
            return std::nullopt;
        };
        return s;
    }());
    scroller->setViewport(&list);

    scroller->scrollToMessage(QStringLiteral("server:old-match"), {.exact = true, .highlight = true});
    frames(3);
    if (list.move) list.finishMove();
    // The row that shows the match is at index 0, so reaching it means offset 0.
    EXPECT_EQ(list.position, 0);
    EXPECT_EQ(scroller->highlightedKey(), QStringLiteral("server:old-match")) << "the message is highlighted, not the row";
}

TEST_F(ChatMessageScrollerTest, WhatThePageThrowsStopsAtTheCallsQmlMakes) {
    scroller = std::make_unique<ChatMessageScroller>([this] {
        auto s = sources();
        // Between them, the two requests below meet a search test and an identity lookup that
        // throw. Neither exception may leave the call, since Qt does not support exceptions
        // passing through its own invocation code.
        s.searchActive = []() -> bool { throw std::runtime_error("search state gone"); };
        s.searchIdentityFor = [](const QString&) -> std::optional<QString> { throw std::runtime_error("list gone"); };
        return s;
    }());
    scroller->setViewport(&list);
    EXPECT_NO_THROW(scroller->requestScrollToLatest(true));
    EXPECT_NO_THROW(scroller->requestScrollToMessage(QStringLiteral("m3"), false, true));
}

}  // namespace
}  // namespace trivalo::conversations
