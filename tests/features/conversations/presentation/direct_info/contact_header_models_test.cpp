/*
 * Checks the two models behind a contact's header against hand-driven services: the profile photo,
 * whose tap may lead through a status read and a choice to a viewer route, and the about note,
 * which is read again on history signals and session changes. The harnesses create each model in
 * the order QML does, with classBegin(), the setters and then componentComplete(). Nothing moves
 * on by itself: the test answers the pending reads and pumps or advances the fake clock before it
 * looks at the result. The outcome is read from the models, the navigator and the lists of calls
 * that the fakes keep.
 */
#include "features/conversations/presentation/direct_info/header/contact_about_model.h"
#include "features/conversations/presentation/direct_info/header/contact_profile_photo_model.h"

#include "core/async/scheduler.h"
#include "direct_info_test_support.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;

const QString bruno = QStringLiteral("bruno");
const QString photoUrl = QStringLiteral("/api/v1/users/bruno/avatar");

// Test routes share one page address, so the name is what tells them apart.
navigation::Route pageRoute(const QString& name) {
    return navigation::Route(name, QUrl(QStringLiteral("qrc:/page.qml")));
}

// A photo on the info page, which is the navigator's current route when the photo is made.
struct PhotoHarness {
    FakeDirectInfoServices services;
    navigation::Route page = pageRoute(QStringLiteral("/conversations/c1/info"));
    std::unique_ptr<ContactProfilePhotoModel> photo;

    // Leaves two routes on the navigator, the root and the info page, so an open viewer makes the
    // depth 3. An empty statusUserId stands for a contact without status.
    explicit PhotoHarness(QString statusUserId = bruno) {
        services.navigator_.push(pageRoute(QStringLiteral("/")));
        services.navigator_.push(page);
        services.clock_.pump();
        photo = std::make_unique<ContactProfilePhotoModel>(&services);
        // The setters run between classBegin() and componentComplete(), as they do when the QML
        // engine builds the object, so the model starts with its inputs complete.
        photo->classBegin();
        photo->setName(QStringLiteral("Bruno"));
        photo->setAvatarUrl(photoUrl);
        photo->setStatusUserId(statusUserId);
        photo->componentComplete();
    }
    // The model goes first, while the services it points to still exist; then the clock and the
    // frame callbacks are run so that leftover work ends before the services are destroyed.
    ~PhotoHarness() {
        photo.reset();
        services.clock_.pump();
        async::flushFrameCallbacks();
    }
    QString current() const { return services.navigator_.currentName(); }
    // Gives the model of the topmost route, or null if that route is not a photo viewer, so a null
    // check also tells whether the viewer is on top.
    ContactPhotoViewerModel* viewer() const {
        const auto entries = services.navigator_.entries();
        return entries.empty() ? nullptr : qobject_cast<ContactPhotoViewerModel*>(entries.back().model.get());
    }
};

// The status session is unset here, so a tap reaches the viewer without waiting for a read. The
// first two taps come before any pump: the second arrives while the first is still being handled,
// and the depth goes from 2 to 3, not to 4.
TEST(ContactProfilePhoto, OneTapOpensOneViewerUntilItCloses) {
    PhotoHarness h;
    h.photo->open();
    h.photo->open();
    h.services.clock_.pump();
    EXPECT_EQ(h.services.navigator_.depth(), 3) << "the second tap is ignored";
    EXPECT_EQ(h.current(), contactPhotoViewerRouteName());
    EXPECT_TRUE(h.photo->opening());
    ASSERT_TRUE(h.viewer());
    EXPECT_EQ(h.viewer()->title(), QStringLiteral("Bruno"));
    EXPECT_EQ(h.viewer()->avatarUrl(), photoUrl);

    h.photo->open();  // still open: ignored
    h.services.clock_.pump();
    EXPECT_EQ(h.services.navigator_.depth(), 3);

    // Closing the viewer is what ends the tap; until then opening() stays true and further taps
    // are dropped.
    h.viewer()->close();
    h.services.clock_.pump();
    EXPECT_FALSE(h.photo->opening());
    EXPECT_FALSE(h.photo->viewerOpen());
    h.photo->open();
    h.services.clock_.pump();
    EXPECT_EQ(h.current(), contactPhotoViewerRouteName()) << "a new tap after closing opens again";
}

TEST(ContactProfilePhoto, AViewerOfAnotherAvatarSessionDropsThePhoto) {
    PhotoHarness h;
    h.photo->open();
    h.services.clock_.pump();
    ASSERT_TRUE(h.viewer());
    // The harness starts with scope number 1, so number 2 is another session for the same user.
    // There is no pump before the checks: title and address have to change at once, so that no
    // photo of the earlier scope stays on screen.
    h.services.setScope(profile::AvatarSessionScope{QStringLiteral("me"), 2, true});
    EXPECT_EQ(h.viewer()->title(), QStringLiteral("Foto do perfil"));
    EXPECT_EQ(h.viewer()->avatarUrl(), QString());
    // Back to the scope of the tap: the same viewer shows the photo again.
    h.services.setScope(profile::AvatarSessionScope{QStringLiteral("me"), 1, true});
    EXPECT_EQ(h.viewer()->avatarUrl(), photoUrl);
    // Without a session at the tap there is no photo at all.
    h.viewer()->close();
    h.services.clock_.pump();
    // The viewer still opens without a scope, but with the general title and an empty address.
    h.services.setScope(std::nullopt);
    h.photo->open();
    h.services.clock_.pump();
    ASSERT_TRUE(h.viewer());
    EXPECT_EQ(h.viewer()->title(), QStringLiteral("Foto do perfil"));
    EXPECT_EQ(h.viewer()->avatarUrl(), QString());
}

// Another address, contact or download flag while the viewer is open closes it after the frame.
TEST(ContactProfilePhoto, ChangedInputsCloseTheViewerAfterTheFrame) {
    // One change per input, each applied to a fresh harness, so that each is shown to close the
    // viewer by itself.
    const std::function<void(ContactProfilePhotoModel&)> changes[] = {
        [](ContactProfilePhotoModel& p) { p.setAvatarUrl(QStringLiteral("/api/v1/users/bruno/avatar2")); },
        [](ContactProfilePhotoModel& p) { p.setStatusUserId(QStringLiteral("carla")); },
        [](ContactProfilePhotoModel& p) { p.setMayDownload(false); },
    };
    for (const auto& change : changes) {
        PhotoHarness h;
        h.photo->open();
        h.services.clock_.pump();
        ASSERT_EQ(h.current(), contactPhotoViewerRouteName());
        change(*h.photo);
        EXPECT_EQ(h.current(), contactPhotoViewerRouteName()) << "not inside the change";
        // The change leaves the route alone; the info page is back once the frame callbacks and
        // the clock have run, and the tap has ended as well.
        async::flushFrameCallbacks();
        h.services.clock_.pump();
        EXPECT_EQ(h.current(), QStringLiteral("/conversations/c1/info"));
        EXPECT_FALSE(h.photo->opening());
    }
}

// A tap first reads the status posts afresh. One unseen post is enough to ask: {false, true} opens
// the choice, while {false} goes straight to the viewer. A failed read also goes to the viewer, so
// being offline does not block the photo.
TEST(ContactProfilePhoto, UnseenStatusAsksFirst) {
    struct Case {
        const char* name;
        // One flag per post, true for a post not seen yet.
        std::optional<QList<bool>> fresh;  // none: the read fails
        // In a row that asks, no value means the sheet is dismissed; in the other rows it is not
        // used.
        std::optional<ContactProfilePhotoModel::Choice> choice;
        bool asked;
        bool statusOpened;
        bool viewer;
    };
    using Choice = ContactProfilePhotoModel::Choice;
    const Case cases[] = {
        {"unread, status chosen", QList<bool>{false, true}, Choice::status, true, true, false},
        {"unread, photo chosen", QList<bool>{true}, Choice::photo, true, false, true},
        {"unread, sheet dismissed", QList<bool>{true}, std::nullopt, true, false, false},
        {"all seen", QList<bool>{false}, std::nullopt, false, false, true},
        {"failed read counts as seen", std::nullopt, std::nullopt, false, false, true},
    };
    for (const Case& c : cases) {
        PhotoHarness h;
        // With a session present the tap waits for a fresh read, which the test then answers.
        h.services.status_.session = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
        h.photo->open();
        h.services.clock_.pump();
        // One tap makes one read; the ASSERT also guards the index used below.
        ASSERT_EQ(h.services.status_.reads.size(), 1u) << c.name;
        if (c.fresh) h.services.status_.reads[0].complete(*c.fresh);
        else h.services.status_.reads[0].completeError(std::make_exception_ptr(std::runtime_error("offline")));
        h.services.clock_.pump();
        EXPECT_EQ(h.photo->choosing(), c.asked) << c.name;
        if (c.asked) {
            if (c.choice) h.photo->choose(*c.choice);
            else h.photo->dismissChoice();
            h.services.clock_.pump();
        }
        EXPECT_EQ(h.services.status_.opened, c.statusOpened ? QStringList{bruno} : QStringList{}) << c.name;
        EXPECT_EQ(h.current() == contactPhotoViewerRouteName(), c.viewer) << c.name;
        EXPECT_EQ(h.photo->opening(), c.viewer) << c.name << ": the tap ends unless the viewer is open";
    }
}

// The read was started for bruno, and by the time it answers the contact is carla. The answer
// {true} would normally open the choice, but it belongs to the earlier contact, so the tap ends
// with the depth still 2.
TEST(ContactProfilePhoto, ATapWhoseContactChangedMeanwhileOpensNothing) {
    PhotoHarness h;
    h.services.status_.session = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
    h.photo->open();
    h.services.clock_.pump();
    h.photo->setStatusUserId(QStringLiteral("carla"));
    h.services.status_.reads[0].complete(QList<bool>{true});
    h.services.clock_.pump();
    EXPECT_FALSE(h.photo->choosing());
    EXPECT_EQ(h.services.navigator_.depth(), 2);
    EXPECT_FALSE(h.photo->opening());
}

TEST(ContactProfilePhoto, AnEmptyStatusListIsReadAgainAfterAMinuteInFront) {
    PhotoHarness h;
    EXPECT_TRUE(h.photo->statusTimerPending()) << "no posts while the page is current";
    // The wait is 60 seconds: after 59 nothing has been asked for, and one more second invalidates
    // the list once. The fake then announces the same empty list again, which starts the second
    // wait.
    h.services.clock_.advance(59s);
    EXPECT_TRUE(h.services.status_.invalidated.isEmpty());
    h.services.clock_.advance(1s);
    EXPECT_EQ(h.services.status_.invalidated, QStringList{bruno});
    EXPECT_TRUE(h.photo->statusTimerPending()) << "the fresh, still empty list starts the next wait";

    // Fired while the app is in the background: nothing is read and no new wait starts.
    h.services.lifecycle_.setState(AppLifecycleState::inactive);
    // This reaches the end of the second wait with the app inactive, so the count stays at 1. The
    // further 120 seconds show that no later wait was left running.
    h.services.clock_.advance(60s);
    EXPECT_EQ(h.services.status_.invalidated.size(), 1);
    EXPECT_FALSE(h.photo->statusTimerPending());
    h.services.clock_.advance(120s);
    EXPECT_EQ(h.services.status_.invalidated.size(), 1);
}

// The wait needs a status user, the info page on top, and a list that is empty, absent or failed,
// but not loading. Each of the last four rows breaks one of these conditions.
TEST(ContactProfilePhoto, TheStatusWaitRunsOnlyWhenItCan) {
    struct Case {
        const char* name;
        QString statusUserId;
        // The braces in the rows give loading, failed and then the list; an absent list is
        // distinct from an empty one.
        ContactStatusPosts posts;
        bool coveredByAnotherPage;
        bool pending;
    };
    const Case cases[] = {
        {"no list yet", bruno, {}, false, true},
        {"an empty list", bruno, {false, false, QList<bool>{}}, false, true},
        {"a failed read", bruno, {false, true, std::nullopt}, false, true},
        {"posts to show", bruno, {false, false, QList<bool>{false}}, false, false},
        {"still loading", bruno, {true, false, std::nullopt}, false, false},
        {"no status user", QString(), {}, false, false},
        {"another page on top", bruno, {}, true, false},
    };
    for (const Case& c : cases) {
        PhotoHarness h(c.statusUserId);
        h.services.status_.set(bruno, c.posts);
        // The page is pushed after the model was made, so a wait that could already be running has
        // to stop when its page is covered.
        if (c.coveredByAnotherPage) {
            h.services.navigator_.push(pageRoute(QStringLiteral("/other")));
            h.services.clock_.pump();
        }
        EXPECT_EQ(h.photo->statusTimerPending(), c.pending) << c.name;
    }
}

// {false, true} shows that one unread post is enough. The later two lists hold an unread post as
// well, so only the loading and error flags can be what hides the ring.
TEST(ContactProfilePhoto, TheRingShowsOnlyForUnreadPostsReadWithoutError) {
    PhotoHarness h;
    EXPECT_FALSE(h.photo->unread());
    EXPECT_EQ(h.photo->accessibleName(), QStringLiteral("Ver foto do perfil"));
    h.services.status_.set(bruno, {false, false, QList<bool>{false, true}});
    EXPECT_TRUE(h.photo->unread());
    EXPECT_EQ(h.photo->accessibleName(), QStringLiteral("Foto do perfil, status novo"));
    h.services.status_.set(bruno, {true, false, QList<bool>{true}});
    EXPECT_FALSE(h.photo->unread()) << "while loading";
    h.services.status_.set(bruno, {false, true, QList<bool>{true}});
    EXPECT_FALSE(h.photo->unread()) << "with an error";
}

// ---- about note ------------------------------------------------------------------------------

TEST(ContactAbout, TheAnswerGivesTextOnlyForAStringMember) {
    // An empty QString means the member was a string with nothing but blanks in it; nullopt means
    // there was no string member to read, or the answer was not an object. Blanks around a text
    // are cut: "  Na praia \n" becomes "Na praia".
    const struct {
        const char* answer;
        std::optional<QString> text;
    } cases[] = {
        {R"({"about":"  Na praia \n"})", QStringLiteral("Na praia")},
        {R"({"about":"   "})", QString()},
        {R"({"about":""})", QString()},
        {R"({"about":42})", std::nullopt},
        {R"({"about":null})", std::nullopt},
        {R"({"about":["Oi"]})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["about"])", std::nullopt},
        {R"("about")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aboutTextFromAnswer(network::Json::parse(c.answer)), c.text) << c.answer;
    }
}

// componentComplete() and the pump start the first read, so each test begins with aboutReads[0]
// waiting for conversation c1.
struct AboutHarness {
    FakeDirectInfoServices services;
    std::unique_ptr<ContactAboutModel> about;

    AboutHarness() {
        about = std::make_unique<ContactAboutModel>(&services);
        about->classBegin();
        about->setConversationId(QStringLiteral("c1"));
        about->componentComplete();
        services.clock_.pump();
    }
    // Reads the test left open are completed with an empty object so that the coroutines waiting
    // on them can finish while the services still exist. The model is already gone by then, so
    // these answers reach no one.
    ~AboutHarness() {
        about.reset();
        for (auto& [id, read] : services.aboutReads) {
            if (!read.isCompleted()) read.complete(network::Json::object());
        }
        services.clock_.pump();
    }
};

// Read 0 comes from the start and reads 1 to 4 from one history signal each, so the index in
// answerAbout() tells which signal is being answered.
TEST(ContactAbout, EveryHistorySignalReadsTheNoteAgain) {
    AboutHarness h;
    ASSERT_EQ(h.services.aboutReads.size(), 1u);
    EXPECT_EQ(h.services.aboutReads[0].first, QStringLiteral("c1"));
    EXPECT_FALSE(h.about->shown()) << "nothing while it loads";
    h.services.answerAbout(0, network::Json::parse(R"({"about":"Disponível"})"));
    EXPECT_TRUE(h.about->shown());
    EXPECT_EQ(h.about->text(), QStringLiteral("Disponível"));

    emit h.services.historyChanged();
    h.services.clock_.pump();
    ASSERT_EQ(h.services.aboutReads.size(), 2u);
    EXPECT_FALSE(h.about->shown()) << "nothing while it reloads";
    emit h.services.historyChanged();
    h.services.clock_.pump();
    ASSERT_EQ(h.services.aboutReads.size(), 3u);
    // The older read ends last: only the newest read counts.
    h.services.answerAbout(2, network::Json::parse(R"({"about":"No trabalho"})"));
    // If answers counted in order of arrival, this late one would put "Disponível" back over "No
    // trabalho".
    h.services.answerAbout(1, network::Json::parse(R"({"about":"Disponível"})"));
    EXPECT_EQ(h.about->text(), QStringLiteral("No trabalho"));

    emit h.services.historyChanged();
    h.services.clock_.pump();
    // The completer is used directly to make the read fail, so the pump that answerAbout()
    // includes has to be done by hand.
    h.services.aboutReads[3].second.completeError(std::make_exception_ptr(std::runtime_error("503")));
    h.services.clock_.pump();
    EXPECT_FALSE(h.about->shown()) << "a failed read shows nothing";
    emit h.services.historyChanged();
    h.services.clock_.pump();
    h.services.answerAbout(4, network::Json::parse(R"({"about":"De volta"})"));
    EXPECT_EQ(h.about->text(), QStringLiteral("De volta")) << "the next signal tries again";
}

// The harness starts in session 1. Moving to session 2 starts read 1 and makes the answer to read
// 0 worthless; signing out starts no read and makes the answer to read 1 worthless too.
TEST(ContactAbout, TheNoteBelongsToTheSessionThatReadIt) {
    AboutHarness h;
    h.services.setSession(auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 2});
    h.services.clock_.pump();
    ASSERT_EQ(h.services.aboutReads.size(), 2u) << "a new session reads again";
    h.services.answerAbout(0, network::Json::parse(R"({"about":"da sessão antiga"})"));
    EXPECT_FALSE(h.about->shown());
    h.services.setSession(std::nullopt);
    h.services.clock_.pump();
    EXPECT_EQ(h.services.aboutReads.size(), 2u) << "signed out: no read";
    h.services.answerAbout(1, network::Json::parse(R"({"about":"tarde demais"})"));
    EXPECT_FALSE(h.about->shown());
}

}  // namespace
}  // namespace trivalo::conversations::testing
