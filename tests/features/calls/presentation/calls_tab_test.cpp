/*
 * Drives the calls page model with hand-set inputs and checks both what it shows and what it asks
 * of its sources. A test passes its inputs to make(), then reads the model or the counters of the
 * fake. Work the model puts off to the next frame runs when the fake clock advances by zero, so a
 * test can look at the state on either side of that frame. Tests that call make() for each table
 * row start that row from a new model, so the filter and paging of one case don't reach the next.
 */
#include "calls_tab_fakes.h"

#include "core/localization/ui_language.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::calls {
namespace {

using testing::FakeCallsPageSources;
using testing::historyId;
using testing::historyItem;
using testing::loadedHistory;
using Direction = CallHistoryDirection;
using Status = CallHistoryTerminalStatus;
using Availability = conversations::DirectConnectionAvailability;

// Holds one model at a time with its fake sources. The model owns the sources and the fixture
// keeps a plain pointer to them, which is valid until the next make() or until the model is reset.
class CallsPageModelTest : public ::testing::Test {
protected:
    // Fixed at 18:00 UTC on 1 January 2024, the day on which historyItem dates its calls by
    // default, so relative day labels don't depend on when the test runs.
    async::FakeClock clock{QDateTime(QDate(2024, 1, 1), QTime(18, 0), Qt::UTC)};
    FakeCallsPageSources* sources = nullptr;
    std::unique_ptr<CallsPageModel> model;

    // Builds a new model over the given inputs. It doesn't call componentComplete(), so no first
    // page is scheduled unless a test does that itself.
    void make(CallsPageInputs in) {
        auto owned = std::make_unique<FakeCallsPageSources>();
        // Set before the model exists, so the model starts from these inputs and no change signal
        // is needed.
        owned->in = std::move(in);
        // Taken before the move below, after which the unique pointer here is empty.
        sources = owned.get();
        model = std::make_unique<CallsPageModel>(std::move(owned), clock);
    }
    // A zero advance fires the timers that are already due, which is how the model's next-frame
    // work runs.
    void nextFrame() { clock.advance(std::chrono::milliseconds(0)); }
    // The call ids in display order, so one comparison checks both which rows are shown and their
    // order.
    QStringList shownIds() const {
        QStringList ids;
        for (const CallHistoryRowView& row : model->rowViews()) ids << row.callId;
        return ids;
    }

    void TearDown() override {
        // The language is shared by the whole process; left in English it would change the texts
        // that later tests expect.
        localization::UiLanguage::instance().setEnglish(false);
        // The model goes before the last pump, so what its destruction leaves queued runs while
        // the clock still exists.
        model.reset();
        clock.pump();
    }
};

// Every status from both sides: the texts in both languages and how each row draws it.
TEST_F(CallsPageModelTest, EachStatusAndSideReadsAsTheTableSays) {
    // One row of the table: the inputs first, then the expected texts, icons and tones for both
    // languages.
    struct Case {
        Direction direction;
        Status status;
        DirectCallKind kind;
        const char* pt;
        const char* en;
        const char* directionIcon;
        bool missed;
        const char* plainTone;
        const char* statusIcon;
        const char* statusTone;
        const char* recallTone;
        const char* tooltipPt;
        const char* tooltipEn;
    };
    // Two statuses read differently from each side. Missed is "Chamada perdida" when incoming but
    // "Chamada não atendida" when outgoing, and ended is "Chamada recebida" or "Chamada efetuada".
    // Declined and cancelled read the same from both sides.
    const Case cases[] = {
        {Direction::incoming, Status::declined, DirectCallKind::voice, "Chamada recusada", "Call declined", "received",
         false, "normal", "missed", "error", "error", "Ligar para Contato", "Call Contact"},
        {Direction::outgoing, Status::declined, DirectCallKind::video, "Chamada recusada", "Call declined", "made",
         false, "normal", "missed", "error", "error", "Chamada de vídeo com Contato", "Video call with Contact"},
        {Direction::incoming, Status::cancelled, DirectCallKind::voice, "Chamada cancelada", "Call canceled",
         "received", false, "normal", "received", "muted", "primary", "Ligar para Contato", "Call Contact"},
        {Direction::outgoing, Status::cancelled, DirectCallKind::voice, "Chamada cancelada", "Call canceled", "made",
         false, "normal", "made", "muted", "primary", "Ligar para Contato", "Call Contact"},
        {Direction::incoming, Status::missed, DirectCallKind::video, "Chamada perdida", "Missed call", "received", true,
         "error", "missed", "error", "error", "Chamada de vídeo com Contato", "Video call with Contact"},
        {Direction::outgoing, Status::missed, DirectCallKind::voice, "Chamada não atendida", "Unanswered call", "made",
         true, "error", "missed", "error", "error", "Ligar para Contato", "Call Contact"},
        {Direction::incoming, Status::ended, DirectCallKind::voice, "Chamada recebida", "Incoming call", "received",
         false, "normal", "received", "success", "primary", "Ligar para Contato", "Call Contact"},
        {Direction::outgoing, Status::ended, DirectCallKind::video, "Chamada efetuada", "Outgoing call", "made", false,
         "normal", "made", "success", "primary", "Chamada de vídeo com Contato", "Video call with Contact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pt);
        for (const bool english : {false, true}) {
            // Set before the model is built, so its rows are worded in this language from the
            // start.
            localization::UiLanguage::instance().setEnglish(english);
            make(loadedHistory({historyItem(1, c.direction, c.status, c.kind)}));
            ASSERT_EQ(model->rowViews().size(), 1u);
            const CallHistoryRowView& row = model->rowViews().front();
            EXPECT_EQ(row.statusText, QString::fromUtf8(english ? c.en : c.pt));
            // The direction text depends on the side alone: a declined incoming call still has
            // "Chamada recebida" here, while its status text says "Chamada recusada".
            EXPECT_EQ(row.directionText,
                      c.direction == Direction::incoming ? (english ? "Incoming call" : "Chamada recebida")
                                                         : (english ? "Outgoing call" : "Chamada efetuada"));
            EXPECT_EQ(row.directionIcon, QString::fromUtf8(c.directionIcon));
            // True for an unanswered outgoing call too. This is wider than the missed filter,
            // which keeps incoming calls only.
            EXPECT_EQ(row.missed, c.missed);
            EXPECT_EQ(row.plainTone, QString::fromUtf8(c.plainTone));
            EXPECT_EQ(row.statusIcon, QString::fromUtf8(c.statusIcon));
            EXPECT_EQ(row.statusTone, QString::fromUtf8(c.statusTone));
            EXPECT_EQ(row.recallTone, QString::fromUtf8(c.recallTone));
            // The icon follows the kind of the recorded call, since calling back uses the same
            // kind.
            EXPECT_EQ(row.recallIcon, c.kind == DirectCallKind::video ? "video" : "phone");
            EXPECT_EQ(row.recallTooltip, QString::fromUtf8(english ? c.tooltipEn : c.tooltipPt));
            EXPECT_EQ(row.title, english ? "Contact" : "Contacto");
            // The panorama time opens with the status text and a separator; the part after it is a
            // date label, tested below.
            EXPECT_TRUE(row.panoramaTime.startsWith(row.statusText + QStringLiteral(" · "))) << row.panoramaTime.toStdString();
        }
    }
}

// The panorama row's time is the chat's timestamp label, read against the injected clock.
TEST_F(CallsPageModelTest, PanoramaTimeNamesTodayAndYesterdayOnTheClock) {
    // Six hours before the fixture's clock. The day is stepped back in local time, and the result
    // is turned back into UTC for the item.
    const QDateTime today = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).toLocalTime();
    const QDateTime yesterday = today.addDays(-1);
    make(loadedHistory({historyItem(1, Direction::incoming, Status::ended, DirectCallKind::voice, today.toUTC()),
                        historyItem(2, Direction::incoming, Status::ended, DirectCallKind::voice, yesterday.toUTC())}));
    ASSERT_EQ(model->rowViews().size(), 2u);
    // The label is matched by the day word alone, so the test doesn't depend on how the rest of it
    // is formatted.
    EXPECT_TRUE(model->rowViews()[0].panoramaTime.contains(QStringLiteral("Hoje"))) << model->rowViews()[0].panoramaTime.toStdString();
    EXPECT_TRUE(model->rowViews()[1].panoramaTime.contains(QStringLiteral("Ontem"))) << model->rowViews()[1].panoramaTime.toStdString();
    // The plain row: the short date, ", " and the time, never the relative day.
    EXPECT_FALSE(model->rowViews()[0].plainTime.contains(QStringLiteral("Hoje")));
    // The separator shows that the date and the time are both there, without fixing the format of
    // either.
    EXPECT_TRUE(model->rowViews()[0].plainTime.contains(QStringLiteral(", ")));
}

// The list mixes near misses with the wanted calls: item 2 is missed but outgoing, item 4 is
// incoming but declined. Items 3 and 5 are what the filter must leave, in their original order.
TEST_F(CallsPageModelTest, MissedFilterShowsOnlyIncomingMissedCalls) {
    make(loadedHistory({historyItem(1, Direction::incoming, Status::ended),
                        historyItem(2, Direction::outgoing, Status::missed),
                        historyItem(3, Direction::incoming, Status::missed),
                        historyItem(4, Direction::incoming, Status::declined),
                        historyItem(5, Direction::incoming, Status::missed)}));
    EXPECT_EQ(shownIds(), (QStringList{historyId(1), historyId(2), historyId(3), historyId(4), historyId(5)}));
    model->chooseFilter(true);
    EXPECT_EQ(shownIds(), (QStringList{historyId(3), historyId(5)}));
    // The text for no missed calls must stay away while the filter still has rows to show.
    EXPECT_FALSE(model->showsNoMissed());
    // Choosing the chosen chip keeps it.
    model->chooseFilter(true);
    EXPECT_TRUE(model->missedOnly());
    // Turning the filter off brings back all five, so filtering hides rows and doesn't drop them
    // from the history.
    model->chooseFilter(false);
    EXPECT_EQ(shownIds().size(), 5);
}

// Without a missed call among the loaded ones: the missed-empty text, and the button for the
// next page only while there is one and it is not being read.
TEST_F(CallsPageModelTest, NoMissedCallOffersTheNextPageOnlyWhileThereIsOne) {
    struct Case {
        const char* name;
        bool missedOnly;
        std::optional<QString> cursor;
        bool loadingMore;
        bool empty;
        bool noMissed;
        bool button;
    };
    // The filter leaves no row in the first three cases, and they differ in the button: a cursor
    // with nothing loading offers it, a missing cursor or a running page takes it away. Without
    // the filter the two rows show and neither text nor button appears, although a cursor exists.
    const Case cases[] = {
        {"filter with more pages", true, QStringLiteral("c2"), false, false, true, true},
        {"filter on the last page", true, std::nullopt, false, false, true, false},
        {"filter while the next page loads", true, QStringLiteral("c2"), true, false, true, false},
        {"no filter", false, QStringLiteral("c2"), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outgoing missed call is there on purpose: it must not count as a missed call for the
        // filter.
        CallsPageInputs in = loadedHistory({historyItem(1, Direction::outgoing, Status::missed),
                                            historyItem(2, Direction::incoming, Status::ended)},
                                           c.cursor);
        in.history.isLoadingMore = c.loadingMore;
        make(in);
        model->chooseFilter(c.missedOnly);
        EXPECT_EQ(model->showsEmpty(), c.empty);
        EXPECT_EQ(model->showsNoMissed(), c.noMissed);
        EXPECT_EQ(model->showsLoadMoreButton(), c.button);
    }
    // With no calls loaded at all the general empty text applies, not the one for the filter.
    make(loadedHistory({}));
    EXPECT_TRUE(model->showsEmpty());
    EXPECT_FALSE(model->showsNoMissed());
}

// Scrolling near the end asks for the next page when at most 240 remain, measured as the maximum
// extent minus the offset, and when the history is loaded, has a cursor and is neither refreshing
// nor loading more.
TEST_F(CallsPageModelTest, NearTheEndAsksForTheNextPageOnlyWhenItMay) {
    struct Case {
        const char* name;
        double maxExtent;
        double offset;
        CallHistoryLoadPhase phase;
        std::optional<QString> cursor;
        bool refreshing;
        bool loadingMore;
        int loadMores;
    };
    const auto loaded = CallHistoryLoadPhase::loaded;
    const std::optional<QString> cursor = QStringLiteral("c2");
    // Worked out: 1240 - 1000 = 240 asks, 1241 - 1000 = 241 doesn't. Pulled past the top, 0 -
    // (-80) = 80 is still near the end, and overscrolled, 500 - 560 = -60 counts as near too. The
    // remaining rows sit at distance 0, so the history's state alone decides them.
    const Case cases[] = {
        {"exactly 240 left", 1240, 1000, loaded, cursor, false, false, 1},
        {"241 left", 1241, 1000, loaded, cursor, false, false, 0},
        {"a short list pulled past its top", 0, -80, loaded, cursor, false, false, 1},
        {"overscrolled at the end", 500, 560, loaded, cursor, false, false, 1},
        {"last page", 100, 100, loaded, std::nullopt, false, false, 0},
        {"while refreshing", 100, 100, loaded, cursor, true, false, 0},
        {"while loading more", 100, 100, loaded, cursor, false, true, 0},
        {"first page loading", 100, 100, CallHistoryLoadPhase::loading, cursor, false, false, 0},
        {"first page failed", 100, 100, CallHistoryLoadPhase::failed, cursor, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallsPageInputs in = loadedHistory({historyItem(1, Direction::incoming, Status::ended)}, c.cursor);
        in.history.phase = c.phase;
        in.history.isRefreshing = c.refreshing;
        in.history.isLoadingMore = c.loadingMore;
        make(in);
        model->scrolled(c.maxExtent, c.offset);
        // Counts requests that reached the sources, so a zero means the model itself held back.
        EXPECT_EQ(sources->loadMores, c.loadMores);
    }
}

// A call back needs the API services, a call controller, no running call and a peer whose status
// is either unknown or available. The button's state and the action must agree, so both are
// checked.
TEST_F(CallsPageModelTest, CallBackOnlyWhenACallCanStartWithThatPeer) {
    struct Case {
        const char* name;
        bool api;
        bool controller;
        bool idle;
        std::optional<Availability> block;
        bool enabled;
    };
    const Case cases[] = {
        {"all clear, status unknown", true, true, true, std::nullopt, true},
        {"all clear, available", true, true, true, Availability::available, true},
        {"peer blocked by the user", true, true, true, Availability::pausedByCurrentUser, false},
        {"peer unavailable", true, true, true, Availability::unavailable, false},
        {"a call or operation runs", true, true, false, std::nullopt, false},
        {"no call controller", true, false, true, std::nullopt, false},
        {"local services only", false, true, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two peers with two kinds: 1001 by video and 1002 by voice. A mix-up of peer or kind
        // would show in the recorded starts.
        CallsPageInputs in = loadedHistory({historyItem(1, Direction::incoming, Status::missed, DirectCallKind::video),
                                            historyItem(2, Direction::outgoing, Status::ended, DirectCallKind::voice)});
        in.usesApiServices = c.api;
        in.hasCallController = c.controller;
        in.callIdle = c.idle;
        // Only the first peer gets a status, and an unset one leaves the map without an entry,
        // which is how an unknown status reaches the model.
        if (c.block) in.blockStatuses[historyId(1001)] = *c.block;
        make(in);
        EXPECT_EQ(model->rowViews()[0].recallEnabled, c.enabled);
        // The other peer's status is its own.
        EXPECT_EQ(model->rowViews()[1].recallEnabled, c.api && c.controller && c.idle);
        // Called even where the button is disabled: the model has to refuse by itself and not rely
        // on the button.
        model->callBack(historyId(1));
        model->callBack(historyId(2));
        std::vector<std::pair<QString, DirectCallKind>> expected;
        if (c.enabled) expected.emplace_back(historyId(1001), DirectCallKind::video);
        if (c.api && c.controller && c.idle) expected.emplace_back(historyId(1002), DirectCallKind::voice);
        // Compares order, peers and kinds at once. With the first peer blocked and the rest clear,
        // the list holds just the voice call to 1002.
        EXPECT_EQ(sources->starts, expected);
    }
}

// A peer's name and avatar come from a direct conversation that includes the user; failing that,
// from the unlisted peer; failing that, the row says "Contato".
TEST_F(CallsPageModelTest, ContactComesFromTheUsersDirectConversationsOverTheUnlistedPeer) {
    const QString me = historyId(7);
    const QString peer = historyId(1001);
    const auto contact = [](QString id, QString name, std::optional<QString> avatar = std::nullopt) {
        return conversations::Contact{.id = std::move(id), .name = std::move(name), .avatarUrl = std::move(avatar)};
    };
    const auto conversation = [](QList<conversations::Contact> members,
                                 conversations::ConversationType type = conversations::ConversationType::direct) {
        conversations::Conversation c;
        c.members = std::move(members);
        c.type = type;
        return c;
    };
    struct Case {
        const char* name;
        QList<conversations::Conversation> list;
        std::optional<conversations::Contact> unlisted;
        QString shown;
        QString avatar;
    };
    // The last matching conversation in the list wins, here "Aninha" over "Ana", and the order of
    // members inside it doesn't matter. A group, or a direct conversation between the peer and
    // someone else, gives no name even though the peer is a member.
    const Case cases[] = {
        {"nobody knows the peer", {}, std::nullopt, QStringLiteral("Contato"), {}},
        {"only the unlisted peer", {}, contact(peer, "Ana", "https://a/1"), QStringLiteral("Ana"), "https://a/1"},
        {"a conversation wins over the unlisted peer",
         {conversation({contact(me, "Eu"), contact(peer, "Ana Souza", "https://a/2")})},
         contact(peer, "Ana"),
         QStringLiteral("Ana Souza"),
         "https://a/2"},
        {"a later conversation wins",
         {conversation({contact(me, "Eu"), contact(peer, "Ana")}), conversation({contact(peer, "Aninha"), contact(me, "Eu")})},
         std::nullopt,
         QStringLiteral("Aninha"),
         {}},
        {"groups are skipped",
         {conversation({contact(me, "Eu"), contact(peer, "Ana do grupo")}, conversations::ConversationType::group)},
         std::nullopt,
         QStringLiteral("Contato"),
         {}},
        {"conversations without the user are skipped",
         {conversation({contact(historyId(8), "Outro"), contact(peer, "Ana de outro")})},
         std::nullopt,
         QStringLiteral("Contato"),
         {}},
        {"a contact without a name", {}, contact(peer, ""), QStringLiteral("Contato"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallsPageInputs in = loadedHistory({historyItem(1, Direction::incoming, Status::ended)});
        in.conversations = c.list;
        // Answers for this one peer and for nobody else, so a lookup with another id, such as the
        // user's own, would fall back to "Contato". It holds its own copies, because the inputs
        // keep the function after this statement.
        in.unlistedDirectPeer = [unlisted = c.unlisted, peer](const QString& id) -> std::optional<conversations::Contact> {
            return id == peer ? unlisted : std::nullopt;
        };
        make(in);
        EXPECT_EQ(model->rowViews()[0].name, c.shown);
        EXPECT_EQ(model->rowViews()[0].avatarUrl, c.avatar);
        // The tooltip must use the name the row shows, including the fallback.
        EXPECT_EQ(model->rowViews()[0].recallTooltip, QStringLiteral("Ligar para ") + c.shown);
    }
}

// The first page is asked for after the first frame; a new session, after the next one, starts
// from the top without the filter.
TEST_F(CallsPageModelTest, StartAndSessionChangeLoadTheFirstPageAfterAFrame) {
    CallsPageInputs in = loadedHistory({historyItem(1, Direction::incoming, Status::ended)});
    // Idle means that no first page has been asked for yet, the state in which a page opens.
    in.history.phase = CallHistoryLoadPhase::idle;
    make(in);
    // Connected before the page starts, so a jump to the top during the first load would be
    // counted as well.
    QSignalSpy jumps(model.get(), &CallsPageModel::jumpToTopRequested);
    model->componentComplete();
    // Completing the component only schedules the load; it must not run within the call.
    EXPECT_EQ(sources->loadInitials, 0);
    nextFrame();
    EXPECT_EQ(sources->loadInitials, 1);

    // Another state of the same session changes nothing.
    in.history = loadedHistory({historyItem(3, Direction::incoming, Status::missed)}).history;
    sources->set(in);
    // Switched on after the first load to show that a frame without a session change leaves things
    // as they are.
    model->chooseFilter(true);
    nextFrame();
    EXPECT_EQ(sources->loadInitials, 1);
    EXPECT_EQ(jumps.count(), 0);

    struct Step {
        const char* name;
        std::optional<auth::AuthenticatedSessionIdentity> session;
        bool signedIn;
        int loadInitialsAfter;  // signed out there is no controller to ask
    };
    // The session identity is user and generation together, so the same user with generation 2 is
    // a new session. Signing out also resets the page but loads nothing, which keeps the count at
    // 2; the next user brings it to 3.
    const Step steps[] = {
        {"signed in again (new generation)",
         auth::AuthenticatedSessionIdentity{.userId = historyId(7), .generation = 2}, true, 2},
        {"signed out", std::nullopt, false, 2},
        {"another user", auth::AuthenticatedSessionIdentity{.userId = historyId(9), .generation = 3}, true, 3},
    };
    int jumpsBefore = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The previous step cleared the filter, so it is switched on again to make this step's
        // reset visible.
        model->chooseFilter(true);
        in.session = step.session;
        in.signedIn = step.signedIn;
        sources->set(in);
        // The change has arrived but the frame hasn't, so no jump may have been asked for yet.
        EXPECT_EQ(jumps.count(), jumpsBefore);
        nextFrame();
        // Exactly one more jump per step, signing out included; the running count is raised here
        // for the next step.
        EXPECT_EQ(jumps.count(), ++jumpsBefore);
        EXPECT_FALSE(model->missedOnly());
        EXPECT_EQ(sources->loadInitials, step.loadInitialsAfter);
    }
}

// A page may close between scheduling its first load and the frame that runs it. The timer has to
// go with the model, or it would fire for a destroyed object.
TEST_F(CallsPageModelTest, SteppingOutOfThePageDropsTheScheduledFirstPage) {
    make(loadedHistory({}));
    model->componentComplete();
    // The fake sources go with the model, so from here on the fixture's pointer to them must not
    // be used.
    model.reset();
    nextFrame();
    // No timer may be left on the clock, neither the scheduled one nor another set by the frame.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

// The view is named by the session first and the phase second: signed out wins over the phase, and
// idle shows as loading because the first page is about to be asked for.
TEST_F(CallsPageModelTest, ViewFollowsTheSessionAndThePhase) {
    struct Case {
        bool signedIn;
        CallHistoryLoadPhase phase;
        const char* view;
    };
    const Case cases[] = {
        {false, CallHistoryLoadPhase::idle, "signed-out"},
        {true, CallHistoryLoadPhase::idle, "loading"},
        {true, CallHistoryLoadPhase::loading, "loading"},
        {true, CallHistoryLoadPhase::failed, "failed"},
        {true, CallHistoryLoadPhase::loaded, "loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        CallsPageInputs in = loadedHistory({});
        // The session identity and user id from loadedHistory stay set, so the signed-out case
        // rests on this flag alone.
        in.signedIn = c.signedIn;
        in.history.phase = c.phase;
        make(in);
        EXPECT_EQ(model->view(), QString::fromUtf8(c.view));
    }
    // Signed out, the actions have nobody to go to.
    CallsPageInputs out;
    make(out);
    model->loadInitial();
    model->refresh();
    model->loadMore();
    // One sum covers the three actions, since none of the counters can go below zero.
    EXPECT_EQ(sources->loadInitials + sources->refreshes + sources->loadMores, 0);
}

// The title depends on the layout in Portuguese, "Ligações" or "Chamadas", and on the language.
// The model is built once, so this also shows that a change of either reaches a living page.
TEST_F(CallsPageModelTest, TitleAndTextsFollowLayoutAndLanguage) {
    make(loadedHistory({}));
    EXPECT_EQ(model->title(), QStringLiteral("Ligações"));
    model->setPanorama(true);
    EXPECT_EQ(model->title(), QStringLiteral("Chamadas"));
    // No new model after this: title and texts must follow the language at once.
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(model->title(), QStringLiteral("Calls"));
    EXPECT_EQ(model->texts().retry, QStringLiteral("Try again"));
    EXPECT_EQ(model->texts().initialErrorHint, QStringLiteral("Try again."));
    // The expected text comes from the same translation table, so the two can't drift apart.
    EXPECT_EQ(model->texts().signedOut, localization::translate(QStringLiteral("Conecte-se para abrir esta área.")));
    // Rules out a translation that merely hands back the Portuguese text, which the comparison
    // above would accept.
    EXPECT_NE(model->texts().signedOut, QStringLiteral("Conecte-se para abrir esta área."));

    // The fixed texts in English, each as the tab words it.
    const CallsPageTexts en = model->texts();
    const std::pair<QString, const char*> english[] = {
        {en.all, "All"},
        {en.missed, "Missed"},
        {en.refreshError, "Couldn't refresh calls."},
        {en.loadMoreError, "Couldn't load more calls."},
        {en.noMissed, "No missed calls in this history."},
        {en.loadMoreCalls, "Load more calls"},
        {en.avatarPlaceholder, "Contact without an avatar"},
        {en.initialError, "Could not load the calls."},
        {en.emptyTitle, "No calls yet"},
        {en.emptyMessage, "Your completed calls will appear here."},
        {en.signedOut, "Sign in to open this area."},
    };
    for (const auto& [shown, expected] : english) EXPECT_EQ(shown, QString::fromUtf8(expected));
}

}  // namespace
}  // namespace trivalo::calls
