/*
 * Checks when the retained info page stays open, what it reveals of the contact and which answers
 * it gives, without any QML. The harness hands the page callbacks that read or record plain
 * fields, so a test changes the surroundings and calls refresh(), or moves the fake lifecycle, and
 * then looks at the page. Two conditions are kept apart throughout: a broken binding closes the
 * page for good, while a missing contact or a hidden app only withholds its content.
 */
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_model.h"

#include "base/instant.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using platform::AppLifecycleState;
using Result = std::optional<DirectConversationInfoResult>;

const QString me = QStringLiteral("me");
const QString peer = QStringLiteral("bruno");
// User and generation together form the identity: the same user with generation 2 or 4 counts as
// somebody else in the cases below.
const StoredAuthenticatedSession owner{me, 3};

ConversationSummary direct(const QString& id, QList<Contact> members, bool muted = false,
                           std::optional<formatting::Instant> muteExpiresAt = std::nullopt) {
    ConversationSummary::Fields f;
    f.id = id;
    f.title = QStringLiteral("Bruno");
    f.members = std::move(members);
    f.isMuted = muted;
    // An expiry passed with muted false is dropped, so the helper cannot build an unmuted
    // conversation that still has one.
    f.muteExpiresAt = muted ? muteExpiresAt : std::nullopt;
    return ConversationSummary(std::move(f));
}

const Contact meContact{me, QStringLiteral("Eu")};
// The spaces around the address are deliberate; a later test expects the page to return it
// trimmed.
const Contact peerContact{peer, QStringLiteral("Bruno Lima"), QStringLiteral("  bruno@example.org "), std::nullopt,
                          QStringLiteral("/api/v1/users/bruno/avatar")};

// Holds everything the page can ask about and everything it reports. The callbacks capture the
// harness by address, so it must stay in place while the page lives; the page is the last member
// and is destroyed first.
struct Harness {
    async::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    QObject controller;
    QObject otherController;
    bool enabled = true;
    AuthState auth = AuthState::signedIn(me, 3);
    LocalHistoryViewState history;
    const QObject* shownController = &controller;
    int offline = 0;
    QStringList wallpapers;
    // Holds one entry for each time the page finishes. An entry that is nullopt means finished
    // without a result, which is different from an empty list.
    std::vector<Result> finished;
    bool closable = true;
    std::unique_ptr<RetainedDirectConversationInfoPageModel> page;

    Harness() {
        history.identity = owner;
        history.conversations = {direct(QStringLiteral("c1"), {meContact, peerContact})};
    }

    // The binding is fixed to c1, the owner and the first controller, whatever the fields say at
    // that moment. Only the other user's id varies, so a mismatch is made by changing the harness
    // fields.
    RetainedDirectConversationInfoPageModel& open(QString otherUserId = peer) {
        RetainedDirectConversationInfoPageModel::Sources s;
        s.localHistoryEnabled = [this] { return enabled; };
        s.auth = [this] { return auth; };
        s.history = [this] { return history; };
        s.historyController = [this] { return shownController; };
        s.lifecycle = &lifecycle;
        s.clock = &clock;
        s.showOffline = [this] { ++offline; };
        s.openWallpaper = [this](const QString& userId) { wallpapers.push_back(userId); };
        s.finish = [this](Result result) { finished.push_back(result); };
        s.canClose = [this] { return closable; };
        page = std::make_unique<RetainedDirectConversationInfoPageModel>(
            RetainedDirectInfoBinding{QStringLiteral("c1"), otherUserId, owner, &controller}, std::move(s));
        return *page;
    }
};

TEST(RetainedDirectInfoPage, TheBindingDecidesWhetherThePageCloses) {
    struct Case {
        const char* name;
        bool enabled = true;
        AuthState auth = AuthState::signedIn(me, 3);
        // Only the fields a case names differ from a matching binding, so each row tests one cause
        // of closing by itself.
        std::optional<StoredAuthenticatedSession> historyIdentity = owner;
        bool sameController = true;
        bool closed;
    };
    const Case cases[] = {
        {.name = "all the same", .closed = false},
        {.name = "restoring the session", .auth = AuthState::initial(), .closed = false},
        {.name = "reconnecting", .auth = AuthState::reconnecting(), .closed = false},
        {.name = "another generation", .auth = AuthState::signedIn(me, 4), .closed = true},
        {.name = "another user", .auth = AuthState::signedIn(peer, 3), .closed = true},
        {.name = "signed out", .auth = AuthState::signedOut(), .closed = true},
        {.name = "retained history refused", .auth = AuthState::explicitOperation(), .closed = true},
        {.name = "history of another identity", .historyIdentity = StoredAuthenticatedSession{me, 2}, .closed = true},
        {.name = "no history open", .historyIdentity = std::nullopt, .closed = true},
        {.name = "another controller", .sameController = false, .closed = true},
        {.name = "history off", .enabled = false, .closed = true},
    };
    for (const Case& c : cases) {
        // Each case needs a new page, because one that has closed does not open again. The page
        // also starts on matching sources, which shows that the change and not the setup closed
        // it.
        Harness h;
        auto& page = h.open();
        ASSERT_TRUE(page.available()) << c.name;
        h.enabled = c.enabled;
        h.auth = c.auth;
        h.history.identity = c.historyIdentity;
        h.shownController = c.sameController ? &h.controller : &h.otherController;
        // Changing the fields notifies nobody; the page compares its binding with the sources when
        // it is refreshed.
        page.refresh();
        EXPECT_EQ(page.closed(), c.closed) << c.name;
        EXPECT_EQ(page.available(), !c.closed) << c.name;
    }
}

TEST(RetainedDirectInfoPage, ClosedStaysClosedAfterSigningInAgain) {
    Harness h;
    auto& page = h.open();
    h.auth = AuthState::signedOut();
    page.refresh();
    ASSERT_TRUE(page.closed());
    // The session matches the binding again in user and generation, so only the remembered closing
    // keeps the page shut.
    h.auth = AuthState::signedIn(me, 3);
    page.refresh();
    EXPECT_TRUE(page.closed());
    EXPECT_FALSE(page.available());
    page.showConnectionUnavailable();
    page.search();
    page.openWallpaper();
    EXPECT_EQ(h.offline, 0) << "a closed page does nothing";
    EXPECT_TRUE(h.finished.empty());
    EXPECT_TRUE(h.wallpapers.isEmpty());
}

TEST(RetainedDirectInfoPage, TheContactComesOnlyFromAMatchingDirectConversation) {
    struct Case {
        const char* name;
        QString otherUserId;
        QList<ConversationSummary> conversations;
        bool available;
    };
    ConversationSummary::Fields group;
    group.id = QStringLiteral("c1");
    group.type = ConversationType::group;
    group.members = {meContact, peerContact};
    const Case cases[] = {
        {"listed with the person", peer, {direct(QStringLiteral("c1"), {meContact, peerContact})}, true},
        {"not in the history", peer, {direct(QStringLiteral("c2"), {meContact, peerContact})}, false},
        {"the person is not a member", peer, {direct(QStringLiteral("c1"), {meContact})}, false},
        {"a group under that id", peer, {ConversationSummary(group)}, false},
        {"an empty person id", QString(), {direct(QStringLiteral("c1"), {meContact, peerContact})}, false},
        {"the owner's own id", me, {direct(QStringLiteral("c1"), {meContact, peerContact})}, false},
    };
    for (const Case& c : cases) {
        Harness h;
        // Set before open(), so the page meets this history from the start and no refresh is
        // needed.
        h.history.conversations = c.conversations;
        auto& page = h.open(c.otherUserId);
        EXPECT_EQ(page.available(), c.available) << c.name;
        EXPECT_FALSE(page.closed()) << c.name << ": a missing contact is not a broken binding";
        // Asking for the sheet has no effect without a contact, so it ends up shown in just the
        // available case.
        page.showMoreActions();
        EXPECT_EQ(page.moreActionsShown(), c.available) << c.name;
    }
    Harness h;
    auto& page = h.open();
    EXPECT_EQ(page.name(), QStringLiteral("Bruno Lima"));
    EXPECT_EQ(page.avatarUrl(), QStringLiteral("/api/v1/users/bruno/avatar"));
    EXPECT_EQ(page.email(), QStringLiteral("bruno@example.org"));
}

TEST(RetainedDirectInfoPage, MuteShowsOnlyAnUnexpiredMute) {
    // Each harness below starts its own clock and does not advance it, so this start time is also
    // the page's present. The expiry must lie strictly after it: 1000 microseconds later still
    // shows the mute, while the same instant does not.
    const formatting::Instant now = formatting::Instant::fromDateTime(async::FakeClock::defaultStart());
    const struct {
        const char* name;
        bool muted;
        std::optional<formatting::Instant> expiry;
        bool shown;
    } cases[] = {
        {"not muted", false, std::nullopt, false},
        {"muted for good", true, std::nullopt, true},
        {"until later", true, now.addMicroseconds(1000), true},
        {"expired", true, now.addMicroseconds(-1000), false},
        {"expiring now", true, now, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.history.conversations = {direct(QStringLiteral("c1"), {meContact, peerContact}, c.muted, c.expiry)};
        EXPECT_EQ(h.open().muted(), c.shown) << c.name;
    }
}

TEST(RetainedDirectInfoPage, EveryServerActionAnswersTheOfflineNotice) {
    Harness h;
    auto& page = h.open();
    page.showConnectionUnavailable();  // call, video, shared content, starred, the mute switch
    EXPECT_EQ(h.offline, 1);
    for (const char* id : {"pin", "archive", "clear", "remove", "block"}) {
        // The sheet is reopened for each action because choosing one closes it.
        page.showMoreActions();
        ASSERT_TRUE(page.moreActionsShown());
        page.chooseMoreAction(QString::fromUtf8(id));
        EXPECT_FALSE(page.moreActionsShown()) << id << ": the sheet closes with its answer";
    }
    // One notice from the direct call and one from each of the five sheet actions.
    EXPECT_EQ(h.offline, 6);
    page.chooseMoreAction(QStringLiteral("pin"));
    EXPECT_EQ(h.offline, 6) << "no sheet open, no answer";
    EXPECT_TRUE(h.finished.empty());
    EXPECT_FALSE(page.muted());
}

TEST(RetainedDirectInfoPage, TheHiddenAppBlanksThePageAndItsSheet) {
    Harness h;
    auto& page = h.open();
    page.showMoreActions();
    ASSERT_TRUE(page.moreActionsShown());
    // No refresh() follows: the page has to react to the lifecycle change by itself.
    h.lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_FALSE(page.visible());
    EXPECT_FALSE(page.moreActionsShown());
    EXPECT_FALSE(page.closed()) << "hiding is not a broken binding";
    page.showConnectionUnavailable();
    EXPECT_EQ(h.offline, 0);
    // Inactive counts as visible, unlike hidden. The request for the sheet outlived the blanking,
    // so the sheet returns without being asked for again.
    h.lifecycle.setState(AppLifecycleState::inactive);
    EXPECT_TRUE(page.visible());
    EXPECT_TRUE(page.moreActionsShown()) << "the sheet shows again";
}

TEST(RetainedDirectInfoPage, ThePageAnswersOnceAndOnlyWhatItMay) {
    Harness h;
    auto& page = h.open();
    page.search();
    page.search();
    page.back();
    // Three requests lead to one answer, and the first one decides it: neither the second search
    // nor back adds another.
    ASSERT_EQ(h.finished.size(), 1u);
    EXPECT_EQ(h.finished[0], DirectConversationInfoResult::search);

    Harness lone;
    lone.closable = false;
    lone.open().message();
    EXPECT_TRUE(lone.finished.empty()) << "Mensagem closes only a page that can close";
    Harness closable;
    closable.open().message();
    ASSERT_EQ(closable.finished.size(), 1u);
    // The page did finish, but with no result, so the caller can tell this from a search.
    EXPECT_EQ(closable.finished[0], std::nullopt);

    Harness wallpaper;
    wallpaper.open().openWallpaper();
    // The wallpaper opens under the signed-in user's id, not the peer's.
    EXPECT_EQ(wallpaper.wallpapers, QStringList{me});
}

TEST(RetainedDirectInfoPage, RouteName) {
    EXPECT_EQ(retainedDirectConversationInfoRouteName(QStringLiteral("c1")), QStringLiteral("/conversations/c1/local-info"));
}

}  // namespace
}  // namespace trivalo::conversations
