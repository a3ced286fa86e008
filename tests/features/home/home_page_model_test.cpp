/*
 * Checks what the home shows and which conversation it publishes as active, first through free
 * functions for tab order, captions, widths and badges, then through HomePageModel over recorded
 * services. A model test usually builds its home with make(), drives it with setters and
 * selections, then reads the model, the shared active id, the notices and the number of chats
 * made. Opening, closing and selecting a tab change the active id at once, while a changed input
 * or the home's disposal changes it only when async::flushFrameCallbacks() runs, so a test must
 * flush before it expects the later value.
 */
#include "features/home/presentation/home_page_model.h"

#include "core/async/scheduler.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"


#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trivalo::home {
namespace {

using conversations::ActiveConversationId;
using conversations::ConversationSummary;
using conversations::LocalHistoryViewState;
using theme::TrivaloUiLayout;

// An empty title falls back to the id, so a test that cares only about identity passes one
// argument. A test of a renamed conversation passes the same id with another title.
ConversationSummary summary(const QString& id, const QString& title = QString()) {
    ConversationSummary::Fields f;
    f.id = id;
    f.title = title.isEmpty() ? id : title;
    return ConversationSummary(std::move(f));
}

// The owner is what tells one history from another: two views with the same owner count as the
// same history, a different owner as a new one. With `reading` true the list may still be
// incomplete, so a conversation it lacks is not yet taken as gone.
LocalHistoryViewState view(QList<ConversationSummary> conversations, const QString& owner = QStringLiteral("me"),
                           bool reading = false) {
    LocalHistoryViewState v;
    v.identity = auth::StoredAuthenticatedSession{owner, 1};
    v.conversations = std::move(conversations);
    v.reading = reading;
    return v;
}

// Turns tabs into their key words in the order given, so one joined string checks both which tabs
// are present and how they are ordered.
QStringList keys(const std::vector<TrivaloHomeTab>& tabs) {
    QStringList out;
    for (TrivaloHomeTab tab : tabs) out << keyWord(tab);
    return out;
}

// A home over a real active-conversation controller, a notice recorder and chats that are plain
// objects named after their conversation.
class HomeModelTest : public ::testing::Test {
protected:
    // The services capture the fixture, so a home must not be used after the fixture is gone. The
    // default width of 1000 is above the limit of 840 and gives the wide arrangement; tests of the
    // narrow one pass 600 or set it later.
    std::unique_ptr<HomePageModel> make(bool signedOut = false, double width = 1000) {
        HomePageModel::Services services;
        // The pointer is read when the service is called, not when the home is made, so after a
        // test resets the controller a later call gets null.
        services.activeConversationId = [this] { return active.get(); };
        services.showNotice = [this](const QString& text) { notices << text; };
        services.makeChat = [this](const conversations::Conversation& conversation, bool) {
            auto chat = std::make_unique<QObject>();
            // The name is the only link between a chat object and its conversation; together with
            // the counter it shows whether a chat was reused or made anew.
            chat->setObjectName(conversation.id);
            ++chatsMade;
            return chat;
        };
        services.assistantName = [] { return QStringLiteral("Ondre AI"); };
        auto model = std::make_unique<HomePageModel>(std::move(services), signedOut);
        model->setWidth(width);
        return model;
    }

    // No published conversation is nullopt here, whereas the home's own openConversationId() and
    // listActiveConversationId() use an empty string for none.
    std::optional<QString> activeId() const { return active->state(); }

    async::FakeClock clock;
    // Held by pointer so that a test can destroy the controller while a frame callback is still
    // waiting.
    std::unique_ptr<ActiveConversationId> active = std::make_unique<ActiveConversationId>();
    QStringList notices;
    int chatsMade = 0;
};

// Graphite copper has the classic order, midnight emerald its own, and the other layouts listed
// share the panorama order. The assistant is appended at the end and only with a session, so
// signing in or out does not move the other tabs.
TEST(HomeNavigationTest, TabOrderFollowsTheLayoutFamilyAndTheSession) {
    const QString panorama = "conversations updates calls communities settings";
    const QString classic = "conversations calls updates communities settings";
    const QString emerald = "conversations updates communities calls settings";
    struct Row {
        TrivaloUiLayout layout;
        bool signedIn;
        QString expected;
    } rows[] = {
        {TrivaloUiLayout::graphiteCopper, true, classic + " assistant"},
        {TrivaloUiLayout::graphiteCopper, false, classic},
        {TrivaloUiLayout::midnightEmerald, true, emerald + " assistant"},
        {TrivaloUiLayout::panoramaDark, true, panorama + " assistant"},
        {TrivaloUiLayout::solarYellow, true, panorama + " assistant"},
        {TrivaloUiLayout::violetBloom, false, panorama},
        {TrivaloUiLayout::neon, true, panorama + " assistant"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(keys(homeTabOrder(row.layout, row.signedIn)).join(u' '), row.expected)
            << theme::toWire(row.layout).toStdString() << " signed in " << row.signedIn;
    }
    // Phones never get the assistant and always use the panorama order.
    EXPECT_EQ(keys(homeTabOrder(TrivaloUiLayout::graphiteCopper, true, true)).join(u' '), panorama);
}

// The assistant's caption is the name passed in, unchanged by language or compactness. Compact
// captions differ from the full ones in calls and updates for Portuguese, but only in updates for
// English, where "Calls" stays as it is.
TEST(HomeNavigationTest, LabelsAreCompactForThePanoramaFamilyInBothLanguages) {
    struct Row {
        bool english;
        bool compact;
        QString expected;
    } rows[] = {
        {false, false, "Conversas|Ligações|Atualizações|Comunidades|Configurações|Ondre AI"},
        {false, true, "Conversas|Chamadas|Status|Comunidades|Configurações|Ondre AI"},
        {true, false, "Chats|Calls|Updates|Communities|Settings|Ondre AI"},
        {true, true, "Chats|Calls|Status|Communities|Settings|Ondre AI"},
    };
    for (const Row& row : rows) {
        // labelFor() takes no language argument, so the language object has to exist before the
        // captions are made. Inside trivalo, `testing` means trivalo::testing, which is why the
        // fixture writes ::testing::Test for the gtest class.
        testing::InterfaceLanguage language(row.english);
        QStringList labels;
        for (TrivaloHomeTab tab : {TrivaloHomeTab::conversations, TrivaloHomeTab::calls, TrivaloHomeTab::updates,
                                   TrivaloHomeTab::communities, TrivaloHomeTab::settings, TrivaloHomeTab::assistant}) {
            labels << labelFor(tab, QStringLiteral("Ondre AI"), row.compact);
        }
        EXPECT_EQ(labels.join(u'|'), row.expected) << "english " << row.english << " compact " << row.compact;
    }
}

TEST(HomeNavigationTest, WidthRules) {
    // The limit itself counts as wide. NaN fails the comparison and gives the narrow arrangement,
    // so a width that is not a number never opens the split view.
    EXPECT_TRUE(isWideHome(840));
    EXPECT_FALSE(isWideHome(839.9));
    EXPECT_FALSE(isWideHome(std::numeric_limits<double>::quiet_NaN()));
    struct Pane {
        double available;
        double expected;
    } panes[] = {{600, 270}, {1000, 340}, {2000, 420}, {935, 317.9}, {780, 270}};
    // The pane takes 34 percent of the available width, kept between 270 and 420. So 935 gives
    // 317.9, 780 would give 265.2 and is raised to 270, and 2000 would give 680 and is cut to 420.
    for (const Pane& pane : panes) EXPECT_NEAR(conversationPaneWidth(pane.available), pane.expected, 1e-9) << pane.available;

    // Sizes step up at exactly 400, so 399 and 400 are tested on either side of the limit.
    EXPECT_EQ(navigationMetrics(399).labelFontSize, 12);
    EXPECT_EQ(navigationMetrics(399).panoramaIconSize, 27);
    EXPECT_EQ(navigationMetrics(400).labelFontSize, 13);
    EXPECT_EQ(navigationMetrics(400).panoramaIconSize, 29);
    // 48 is the floor for an item: captions of 20 and 22.2 are far narrower and still get it. A
    // wider caption decides the width itself, which comes out as a whole number.
    EXPECT_EQ(naturalItemWidth(20, 22.2), 48);
    EXPECT_EQ(naturalItemWidth(60.2, 63.5), 71);
}

TEST(HomeNavigationTest, PanoramaBarSharesTheRowByItsRules) {
    using Mode = BarLayout::Mode;
    // Six tabs whose natural widths sum to 390.
    const std::vector<double> six{80, 60, 70, 60, 70, 50};
    // 360 is at least 0.89 × 390: every item is squeezed, each keeping its 48.
    const BarLayout squeezed = panoramaBarLayout(360, six, true, true, true);
    ASSERT_EQ(squeezed.mode, Mode::squeezed);
    EXPECT_TRUE(squeezed.compactCaptions);
    double total = 0;
    for (std::size_t i = 0; i < six.size(); ++i) {
        // Each item keeps 48 and the room left over is shared in proportion to what its natural
        // width has above 48. Six times 48 is 288, so 72 of the 102 wanted can be given: the first
        // item gets 48 + 32 × 72 / 102, about 70.6, and the six add up to 360 again.
        EXPECT_NEAR(squeezed.widths[i], 48 + (six[i] - 48) * (360 - 288) / (390 - 288), 1e-9);
        total += squeezed.widths[i];
    }
    EXPECT_NEAR(total, 360, 1e-9);

    // Each row lands in another branch for the same six captions, from the roomiest bar to the
    // tightest. Equal shares need room for six of the widest item; failing that, spare room is
    // split evenly over the natural widths, so 420 − 390 = 30 adds 5 to each. The first item is
    // the widest at 80, which makes its width enough to tell the branches apart.
    struct Row {
        double available;
        bool signedIn;
        bool unscaled;
        Mode mode;
        double firstWidth;
        bool compact;
    } rows[] = {
        {600, true, true, Mode::equal, 100, false},                    // 600 ≥ 6 × 80
        {420, true, true, Mode::grown, 80 + 30.0 / 6, false},          // enough room, not for equal shares
        {360, true, false, Mode::scrollable, 80, false},               // scaled captions keep their width
        {340, true, true, Mode::scrollable, 80, false},                // under 348: natural widths
        {150, false, true, Mode::grid, 150, false},                    // signed out, 150 < 2 × 80: one column
    };
    for (const Row& row : rows) {
        const BarLayout layout = panoramaBarLayout(row.available, six, row.signedIn, row.signedIn, row.unscaled);
        EXPECT_EQ(layout.mode, row.mode) << row.available;
        EXPECT_NEAR(layout.widths.front(), row.firstWidth, 1e-9) << row.available;
        EXPECT_EQ(layout.compactCaptions, row.compact) << row.available;
    }
    // A scrolling row that fits its captions to five slots (the sixth is scrolled to).
    const std::vector<double> wide{120, 120, 120, 120, 120, 120};
    // The captions want 720 and 0.89 of that is 640.8, so 400 is too little to squeeze them. Each
    // slot becomes (400 − 12) / 5 = 77.6 instead of 120, which puts five on screen at once.
    const BarLayout fitted = panoramaBarLayout(400, wide, true, true, true);
    EXPECT_EQ(fitted.mode, Mode::scrollable);
    EXPECT_TRUE(fitted.compactCaptions);
    EXPECT_NEAR(fitted.widths.front(), (400 - 12) / 5.0, 1e-9);
    // The widest of these five captions is 100, and two of them fit in 300, hence two columns.
    // Items are laid inline only in the single column that 150 leaves room for.
    const BarLayout twoColumns = panoramaBarLayout(300, {100, 90, 80, 100, 90}, false, false, true);
    EXPECT_EQ(twoColumns.columns, 2);
    EXPECT_FALSE(twoColumns.inlineItems);
    EXPECT_TRUE(panoramaBarLayout(150, six, false, false, true).inlineItems);

    // The classic bar has no squeezed or scrolling case here: it is either natural or equal. At
    // 359 the third argument alone changes the mode, and 500 stays natural when the fourth is
    // false.
    EXPECT_EQ(classicBarLayout(359, six, true, true).mode, Mode::natural);
    EXPECT_EQ(classicBarLayout(500, six, true, false).mode, Mode::natural);
    EXPECT_EQ(classicBarLayout(359, six, false, true).mode, Mode::equal);
    EXPECT_NEAR(classicBarLayout(600, six, true, true).widths.front(), 100, 1e-9);
}

// The first member says whether the count is exact. An inexact count gets a plus sign, so 7 reads
// "7+", and anything above 99 becomes "99+" whether exact or not, never with a second plus.
TEST(HomeNavigationTest, UnreadBadgeText) {
    struct Row {
        UnreadTotal total;
        const char* text;
    } rows[] = {{{false, 7}, "7+"}, {{true, 99}, "99"}, {{true, 100}, "99+"}, {{false, 250}, "99+"}, {{true, 1}, "1"}};
    for (const Row& row : rows) EXPECT_EQ(unreadBadgeText(row.total), row.text) << row.text;
}

// The list pane is measured on what is left once 65 is taken from the window: 1000 leaves 935, and
// 34 percent of that is 317.9. At 840 the remaining 775 would give 263.5, so the minimum of 270
// applies. Below the limit the list has the whole width.
TEST_F(HomeModelTest, ArrangementFollowsTheWidth) {
    struct Row {
        double width;
        bool wide;
        double pane;
    } rows[] = {{1000, true, 317.9}, {845, true, 270}, {2000, true, 420}, {840, true, 270}, {839.9, false, 839.9}};
    auto home = make();
    for (const Row& row : rows) {
        home->setWidth(row.width);
        EXPECT_EQ(home->wide(), row.wide) << row.width;
        EXPECT_NEAR(home->listPaneWidth(), row.pane, 1e-9) << row.width;
    }
    home->setWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(home->wide());
}

TEST_F(HomeModelTest, WhatTheConversationsPaneShowsByWidthAndSelection) {
    auto home = make();
    struct Row {
        double width;
        const char* step;
        bool offstage, bar, placeholder, strip;
    } rows[] = {
        {1000, "nothing", false, false, true, true},
        {1000, "chat", false, false, false, true},
        {1000, "assistant", false, false, false, true},
        {600, "nothing", false, true, false, true},
        {600, "chat", true, false, false, false},
        {600, "assistant", true, true, false, false},
        {600, "calls", false, true, false, false},
    };
    for (const Row& row : rows) {
        // One home serves all rows, so each row first closes the chat and returns to the
        // conversations. Without that, the chat of an earlier row would still be open and change
        // what the next one shows.
        home->close();
        home->selectTab(TrivaloHomeTab::conversations);
        home->setWidth(row.width);
        const QString step = QString::fromLatin1(row.step);
        if (step == u"chat") home->open(summary(QStringLiteral("c1")));
        if (step == u"assistant") home->selectTab(TrivaloHomeTab::assistant);
        if (step == u"calls") home->selectTab(TrivaloHomeTab::calls);
        // On a narrow window both a chat and the assistant push the list offstage, but only the
        // chat hides the bottom bar; from the assistant the user can still change tabs. On a wide
        // window the list stays in either case and only the placeholder gives way.
        EXPECT_EQ(home->listOffstage(), row.offstage) << row.width << row.step;
        EXPECT_EQ(home->showBottomBar(), row.bar) << row.width << row.step;
        EXPECT_EQ(home->showPlaceholder(), row.placeholder) << row.width << row.step;
        EXPECT_EQ(home->showStatusStrip(), row.strip) << row.width << row.step;
    }
    // The assistant sits in the conversations pane; the list is told only on wide windows.
    home->selectTab(TrivaloHomeTab::assistant);
    home->setWidth(1000);
    EXPECT_EQ(home->shownTab(), TrivaloHomeTab::conversations);
    EXPECT_TRUE(home->listAssistantSelected());
    home->setWidth(600);
    EXPECT_FALSE(home->listAssistantSelected());
}

// A refused tab leaves the selection alone and gives exactly one notice. Calls and settings are
// still listed while signed out, so the refusal has to come from selectTab() and not from the tab
// being absent; the assistant is not listed but can still be asked for.
TEST_F(HomeModelTest, SignedOutRefusesCallsSettingsAndTheAssistant) {
    auto home = make(true);
    EXPECT_EQ(keys([&] {
                  std::vector<TrivaloHomeTab> tabs;
                  for (const HomeTabItem& item : home->tabItems()) tabs.push_back(item.tab);
                  return tabs;
              }())
                  .join(u' '),
              "conversations updates calls communities settings");
    for (TrivaloHomeTab refused : {TrivaloHomeTab::calls, TrivaloHomeTab::settings, TrivaloHomeTab::assistant}) {
        notices.clear();
        home->selectTab(refused);
        EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::conversations) << keyWord(refused).toStdString();
        EXPECT_EQ(notices, QStringList{"Conecte-se para abrir esta área."});
    }
    {
        // The notice is worded when the tab is refused, so a home made under one language answers
        // in the one now in force. This call also goes through the overload that takes the tab's
        // key word.
        testing::InterfaceLanguage english;
        notices.clear();
        home->selectTab(QStringLiteral("settings"));
        EXPECT_EQ(notices, QStringList{"Sign in to open this area."});
    }
    EXPECT_FALSE(home->callsPageActive());
    EXPECT_FALSE(home->settingsPageActive());
    notices.clear();
    home->selectTab(TrivaloHomeTab::updates);
    EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::updates);
    home->selectTab(TrivaloHomeTab::communities);
    EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::communities);
    EXPECT_TRUE(notices.isEmpty());
    // Selecting the tab already selected says nothing either.
    home->selectTab(TrivaloHomeTab::communities);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(HomeModelTest, HoldsTheLiveReceivedMediaFeedOnlyWhileShownSignedIn) {
    int held = 0;
    int holds = 0;
    HomePageModel::Services services;
    // The handle holds a null pointer but still owns a deleter, which runs when the last copy is
    // released. `held` therefore counts the handles alive now and `holds` those ever taken.
    services.holdLiveReceivedMedia = [&]() -> std::shared_ptr<void> {
        ++held;
        ++holds;
        return std::shared_ptr<void>(nullptr, [&held](void*) { --held; });
    };
    auto home = std::make_unique<HomePageModel>(std::move(services), false);
    EXPECT_EQ(held, 1);
    const struct {
        const char* name;
        bool signedOut;
        bool hidden;
        int held;
    } steps[] = {
        {"hidden", false, true, 0},   {"shown again", false, false, 1}, {"signed out", true, false, 0},
        {"signed out, hidden", true, true, 0}, {"signed in, hidden", false, true, 0}, {"signed in, shown", false, false, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The session is set before the visibility, which matters when both have changed since the
        // last visible state: signing in while still hidden must not take the feed, and only
        // showing the home does.
        home->setSignedOut(step.signedOut);
        home->setHidden(step.hidden);
        EXPECT_EQ(held, step.held);
    }
    home->setWidth(400);
    // One hold comes from construction, one from being shown again and one from the last step. The
    // change of width in between adds none.
    EXPECT_EQ(holds, 3) << "only a change of what is shown takes the feed again";
    home.reset();
    EXPECT_EQ(held, 0);
}

// The first visit is remembered separately from the session, and a page is active only when both
// hold. This is why calls comes back after signing in again without being selected.
TEST_F(HomeModelTest, CallsAndSettingsAreBuiltAtTheirFirstVisitAndKept) {
    auto home = make();
    EXPECT_FALSE(home->callsPageActive());
    home->selectTab(TrivaloHomeTab::calls);
    home->selectTab(TrivaloHomeTab::settings);
    home->selectTab(TrivaloHomeTab::conversations);
    EXPECT_TRUE(home->callsPageActive());
    EXPECT_TRUE(home->settingsPageActive());
    // Signed out they are empty; signed in again they come back.
    home->setSignedOut(true);
    EXPECT_FALSE(home->callsPageActive());
    EXPECT_FALSE(home->settingsPageActive());
    home->setSignedOut(false);
    EXPECT_TRUE(home->callsPageActive());
}

// Only the settings are remembered as a place to return to. Opened from any other tab tried here,
// the assistant goes back to the conversations, as the row for calls shows.
TEST_F(HomeModelTest, TheAssistantReturnsWhereItWasOpenedFrom) {
    struct Row {
        TrivaloHomeTab from;
        TrivaloHomeTab back;
    } rows[] = {{TrivaloHomeTab::settings, TrivaloHomeTab::settings},
                {TrivaloHomeTab::calls, TrivaloHomeTab::conversations},
                {TrivaloHomeTab::conversations, TrivaloHomeTab::conversations}};
    for (const Row& row : rows) {
        auto home = make();
        home->selectTab(row.from);
        home->selectTab(TrivaloHomeTab::assistant);
        EXPECT_TRUE(home->assistantOpen());
        home->leaveAssistant();
        EXPECT_EQ(home->selectedTab(), row.back) << keyWord(row.from).toStdString();
    }
    auto home = make();
    home->selectTab(TrivaloHomeTab::assistant);
    home->openSettingsFromAssistant();
    EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::settings);
    // Losing the session while the assistant is shown moves back to the conversations.
    home->selectTab(TrivaloHomeTab::assistant);
    home->setSignedOut(true);
    EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::conversations);
}

// back() returns true when nothing is left to undo and the route may go. Otherwise it undoes a
// single step, so with a chat open behind the calls the first press changes the tab and leaves the
// chat for a second one.
TEST_F(HomeModelTest, BackClosesTheChatOrMovesTabsBeforeLettingTheRouteGo) {
    struct Row {
        const char* setup;
        bool pops;
        TrivaloHomeTab after;
        bool chatAfter;
    } rows[] = {
        {"conversations", true, TrivaloHomeTab::conversations, false},
        {"chat", false, TrivaloHomeTab::conversations, false},
        {"calls", false, TrivaloHomeTab::conversations, false},
        {"chat then calls", false, TrivaloHomeTab::conversations, true},
        {"settings then assistant", false, TrivaloHomeTab::settings, false},
        {"updates then assistant", false, TrivaloHomeTab::conversations, false},
    };
    for (const Row& row : rows) {
        auto home = make(false, 600);
        const QString setup = QString::fromLatin1(row.setup);
        if (setup.startsWith(u"chat")) home->open(summary(QStringLiteral("c1")));
        if (setup.contains(u"calls")) home->selectTab(TrivaloHomeTab::calls);
        if (setup.startsWith(u"settings")) home->selectTab(TrivaloHomeTab::settings);
        if (setup.startsWith(u"updates")) home->selectTab(TrivaloHomeTab::updates);
        if (setup.endsWith(u"assistant")) home->selectTab(TrivaloHomeTab::assistant);
        EXPECT_EQ(home->back(), row.pops) << row.setup;
        EXPECT_EQ(home->selectedTab(), row.after) << row.setup;
        // A chat left open behind another tab survives: it shows again on return.
        EXPECT_EQ(home->chatOpen(), row.chatAfter) << row.setup;
    }
}

// An id is published only while the home is signed in, not hidden, and showing the conversation
// itself. The chat object outlives the moments when it is covered, so moving between tabs does not
// load the conversation again.
TEST_F(HomeModelTest, OpeningPublishesTheConversationOnlyWhileSignedInAndShown) {
    auto home = make();
    home->selectTab(TrivaloHomeTab::calls);
    home->open(summary(QStringLiteral("c1")));
    EXPECT_EQ(home->selectedTab(), TrivaloHomeTab::conversations);
    EXPECT_EQ(home->openConversationId(), "c1");
    EXPECT_EQ(activeId(), "c1");
    ASSERT_NE(home->chatPage(), nullptr);
    EXPECT_EQ(home->chatPage()->objectName(), "c1");
    EXPECT_EQ(home->listActiveConversationId(), "c1");

    // Leaving the conversations withdraws it; coming back shows it again, with the same chat.
    QObject* chat = home->chatPage();
    home->selectTab(TrivaloHomeTab::updates);
    EXPECT_EQ(activeId(), std::nullopt);
    home->selectTab(TrivaloHomeTab::conversations);
    EXPECT_EQ(activeId(), "c1");
    EXPECT_EQ(home->chatPage(), chat);
    // The assistant hides it from the list too.
    home->selectTab(TrivaloHomeTab::assistant);
    EXPECT_EQ(activeId(), std::nullopt);
    EXPECT_EQ(home->listActiveConversationId(), "");
    home->selectTab(TrivaloHomeTab::conversations);

    // Another conversation gets a fresh chat.
    home->open(summary(QStringLiteral("c2")));
    EXPECT_EQ(activeId(), "c2");
    EXPECT_EQ(home->chatPage()->objectName(), "c2");
    // c1 was shown several times but made once, and c2 accounts for the second chat.
    EXPECT_EQ(chatsMade, 2);

    // Signed out: shown, never published.
    auto signedOut = make(true);
    // The first home is still alive and has c2 published; clearing it lets the next check show
    // that the signed-out home adds nothing of its own.
    active->set(std::nullopt);
    signedOut->open(summary(QStringLiteral("c3")));
    EXPECT_EQ(signedOut->openConversationId(), "c3");
    EXPECT_EQ(activeId(), std::nullopt);

    // Hidden: nothing opens.
    auto hidden = make();
    hidden->setHidden(true);
    hidden->open(summary(QStringLiteral("c4")));
    EXPECT_EQ(hidden->openConversationId(), "");
    EXPECT_EQ(activeId(), std::nullopt);
}

// The id is set before the signal is connected, so the counter sees only what open() causes.
// Listeners would otherwise react again to a conversation already on screen.
TEST_F(HomeModelTest, PublishingTheValueAlreadyThereNotifiesNobody) {
    auto home = make();
    active->set(QStringLiteral("c1"));
    int changes = 0;
    QObject::connect(active.get(), &ActiveConversationId::stateChanged, [&changes] { ++changes; });
    home->open(summary(QStringLiteral("c1")));
    EXPECT_EQ(changes, 0);
}

// Before withdrawing, the home compares the published id with its own. The id is shared, so
// clearing it blindly would drop a conversation that something else had put there.
TEST_F(HomeModelTest, ClosingWithdrawsOnlyTheConversationItShowed) {
    auto home = make();
    // Nothing shown: the published id is not touched.
    active->set(QStringLiteral("elsewhere"));
    home->close();
    EXPECT_EQ(activeId(), "elsewhere");

    home->open(summary(QStringLiteral("c1")));
    home->close();
    EXPECT_EQ(activeId(), std::nullopt);
    EXPECT_EQ(home->chatPage(), nullptr);

    // A notice put another conversation on screen meanwhile: it stays.
    home->open(summary(QStringLiteral("c1")));
    active->set(QStringLiteral("c9"));
    home->close();
    EXPECT_EQ(activeId(), "c9");
}

// Unlike open() and close(), the setters here leave the active id as it was until the frame
// callbacks run, while the model's own state changes immediately. Each step therefore checks the
// old id first, then flushes and checks the new one.
TEST_F(HomeModelTest, InputChangesRepublishAfterTheFrame) {
    auto home = make();
    home->open(summary(QStringLiteral("c1")));
    ASSERT_EQ(activeId(), "c1");

    // Losing the session withdraws the conversation, once the frame is drawn.
    home->setSignedOut(true);
    EXPECT_EQ(activeId(), "c1");
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), std::nullopt);
    EXPECT_TRUE(home->chatOpen());
    // Signed in again, it is published again.
    home->setSignedOut(false);
    EXPECT_EQ(activeId(), std::nullopt);
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), "c1");

    // A fresher history keeps the chat with the newer summary.
    home->setLocalHistoryView(view({summary(QStringLiteral("c1"), QStringLiteral("Renamed"))}));
    EXPECT_EQ(home->openSummary()->title(), "Renamed");
    // While the history is still reading, a conversation it lacks stays open.
    home->setLocalHistoryView(view({}, QStringLiteral("me"), true));
    EXPECT_TRUE(home->chatOpen());
    // A history without it closes the chat, and the id goes after the frame.
    home->setLocalHistoryView(view({summary(QStringLiteral("c2"))}));
    EXPECT_FALSE(home->chatOpen());
    EXPECT_EQ(activeId(), "c1");
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), std::nullopt);
}

// Both changes of session leave a republication waiting. If it still ran after the home was
// destroyed, it would put c1 over c7 or touch a dead object.
TEST_F(HomeModelTest, AFrameCallbackOutlivedByItsHomeDoesNothing) {
    auto home = make();
    home->open(summary(QStringLiteral("c1")));
    home->setSignedOut(true);
    home->setSignedOut(false);
    active->set(QStringLiteral("c7"));
    home.reset();
    // The home's own republication is gone with it; its disposal leaves a foreign id alone.
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), "c7");
}

// Destroying the home only schedules the withdrawal, so that callback has to work without the home
// and must also cope with the controller having gone first.
TEST_F(HomeModelTest, DisposalWithdrawsTheShownConversationAfterTheFrame) {
    auto home = make();
    home->open(summary(QStringLiteral("c1")));
    home.reset();
    EXPECT_EQ(activeId(), "c1");
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), std::nullopt);

    // A home that never published leaves the id as it is.
    auto quiet = make(true);
    // The id equals the one the quiet home has open, so comparing ids alone would clear it. The
    // home must also remember whether it published the id itself.
    active->set(QStringLiteral("c1"));
    quiet->open(summary(QStringLiteral("c1")));
    quiet.reset();
    async::flushFrameCallbacks();
    EXPECT_EQ(activeId(), "c1");

    // The controller gone before the frame: nothing runs.
    auto last = make();
    last->open(summary(QStringLiteral("c2")));
    last.reset();
    // There is no value left to check after this; the test passes if the waiting callback finishes
    // without using the destroyed controller.
    active.reset();
    async::flushFrameCallbacks();
}

TEST_F(HomeModelTest, UnreadTotalIsKeptAndResetWithTheHistory) {
    auto home = make();
    int changes = 0;
    QObject::connect(home.get(), &HomePageModel::unreadChanged, [&changes] { ++changes; });
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{false, 0}));
    // The history comes before the count because a change of owner resets the total. The total is
    // still zero at this point, so the reset itself signals nothing and the one change counted is
    // the first arrival of 4.
    home->setLocalHistoryView(view({}));
    home->receiveUnreadCount(true, 4);
    home->receiveUnreadCount(true, 4);
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{true, 4}));
    EXPECT_EQ(changes, 1);
    // The same history again keeps it; another owner's resets it.
    home->setLocalHistoryView(view({}));
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{true, 4}));
    home->setLocalHistoryView(view({}, QStringLiteral("other")));
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{false, 0}));
    home->receiveUnreadCount(false, 3);
    // Hiding the home drops the count as well, so 3 does not survive it.
    home->setHidden(true);
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{false, 0}));
}

// The string holds a valid id but is not a summary, so the type decides and not the text.
TEST_F(HomeModelTest, AListOpensThroughAVariantAndAnythingElseIsIgnored) {
    auto home = make();
    home->openConversation(QVariant(QStringLiteral("c1")));
    EXPECT_FALSE(home->chatOpen());
    home->openConversation(QVariant::fromValue(summary(QStringLiteral("c1"))));
    EXPECT_EQ(home->openConversationId(), "c1");
}

// The bridge works both ways: the home writes its state into listHome(), and a request made on it
// reaches the home within the same call, which is why most checks need no pump.
TEST_F(HomeModelTest, TheListIsToldWhatTheHomeShowsAndItsRequestsReachTheHome) {
    auto home = make(false, 1000);
    conversations::ConversationListHome* list = home->listHome();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->splitView());
    EXPECT_FALSE(list->readOnly());
    EXPECT_TRUE(list->showStatusStrip());
    EXPECT_EQ(list->activeConversationId(), "");

    // A row opened by the list opens in the home and comes back as the active row.
    list->openConversation(summary(QStringLiteral("c1")));
    EXPECT_EQ(home->openConversationId(), "c1");
    EXPECT_EQ(list->activeConversationId(), "c1");
    EXPECT_EQ(list->activeConversation(), std::optional<QString>("c1"));
    clock.pump();
    EXPECT_EQ(activeId(), std::optional<QString>("c1"));

    list->openAssistant();
    EXPECT_TRUE(home->assistantOpen());
    EXPECT_TRUE(list->assistantSelected());
    EXPECT_EQ(list->activeConversationId(), "");
    // c1 is still open behind the assistant, so leaving it brings the chat back. The narrow case
    // that follows depends on that.
    home->leaveAssistant();

    // Narrow with the chat open: the list is offstage and shows no status strip.
    home->setWidth(600);
    EXPECT_FALSE(list->splitView());
    EXPECT_FALSE(list->showStatusStrip());
    home->close();
    EXPECT_TRUE(list->showStatusStrip());

    list->reportUnread(true, 7);
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{true, 7}));
    // A count beyond what the navigation holds is kept at its largest value, not wrapped.
    list->reportUnread(false, std::int64_t(1) << 40);
    EXPECT_EQ(home->unreadTotal(), (UnreadTotal{false, std::numeric_limits<int>::max()}));

    home->setSignedOut(true);
    EXPECT_TRUE(list->readOnly());
}

// The layout family decides the order and the captions together: going from graphite copper to
// neon moves calls to third place and turns "Ligações" into "Chamadas", while the selection stays
// on the same tab.
TEST_F(HomeModelTest, TabItemsFollowTheLayoutAndTheSelection) {
    auto home = make(false, 600);
    home->setLayoutId(QStringLiteral("graphite_copper"));
    home->selectTab(QStringLiteral("calls"));
    QStringList shown;
    for (const HomeTabItem& item : home->tabItems()) shown << item.label + (item.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(shown.join(u'|'), "Conversas|Ligações*|Atualizações|Comunidades|Configurações|Ondre AI");
    EXPECT_FALSE(home->panorama());
    home->setLayoutId(QStringLiteral("neon"));
    shown.clear();
    for (const HomeTabItem& item : home->tabItems()) shown << item.label + (item.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(shown.join(u'|'), "Conversas|Status|Chamadas*|Comunidades|Configurações|Ondre AI");
    // An unknown layout id falls back to the default layout.
    home->setLayoutId(QStringLiteral("Neon"));
    EXPECT_EQ(home->layoutId(), "panorama_dark");
    // The bar's items fill the bar.
    double total = 0;
    for (const HomeTabItem& item : home->tabItems()) total += item.barWidth;
    // A scrolling row may be wider or narrower than the bar, so its sum says nothing. In the other
    // modes the widths must add up to 588, the 600 of the window less 12.
    if (home->barMode() != u"scrollable") {
        EXPECT_NEAR(total, 588, 1e-6) << home->barMode().toStdString();
    }
    EXPECT_GT(home->barItemHeight(), 48);
}

}  // namespace
}  // namespace trivalo::home
