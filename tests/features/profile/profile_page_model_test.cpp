/*
 * Runs the profile page model against a profile repository, avatar repository and set of page
 * steps whose answers stay open until a test gives them, so that a test can look at the page
 * between two halves of one action. The fixture wires real controllers over these gated parts, and
 * a fake clock holds back continuations: a test acts, answers a pending question, flushes
 * microtasks and then checks. Texts that reach the messenger are gathered in one list, which tests
 * compare or clear between cases. Layout sums, field validators and the photo sheet's own dialogs
 * are tested without the fixture.
 */
#include "features/profile/presentation/profile_page_model.h"

#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/file_picker.h"
#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/avatar_photo.h"

#include "avatar_images.h"
#include "profile_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace trivalo::profile {
namespace {

using testing::awaitFuture;
using testing::GatedProfileRepository;
using testing::imageBytes;
using testing::profileOf;

const QString u1 = QStringLiteral("u1");
const QString photoUrl = QStringLiteral("https://api.test/avatars/a.png");

// Uploads and removals wait until the test answers them; the uploaded file is checked while the
// upload runs, as the server would read it.
class GatedAvatars final : public AvatarRepository {
public:
    // The co_return after the throw makes this function a coroutine, so the exception is stored in
    // the returned task and comes out at co_await instead of leaving the call itself.
    QCoro::Task<AvatarImageData> downloadAvatar(QString) override {
        throw AvatarException(avatar_texts::unavailable);
        co_return AvatarImageData{};
    }
    // Not a coroutine: the body runs in full during the call, so the path and the file check are
    // recorded before anyone awaits the result.
    QCoro::Task<Profile> uploadAvatar(QString path) override {
        calls.push_back(path);
        // The check has to happen now, because the flow deletes its own temporary file once the
        // upload has been answered.
        uploadedFileExisted = QFileInfo::exists(path);
        return awaitFuture(next());
    }
    QCoro::Task<Profile> deleteAvatar() override {
        calls.push_back(QStringLiteral("delete"));
        return awaitFuture(next());
    }

    void failUnanswered() {
        // Answered completers stay in the deque, since tests complete the last one in place
        // without removing it. Those have to be skipped here so that none is completed twice.
        for (async::Completer<Profile>& answer : answers)
            if (!answer.isCompleted()) answer.completeError(std::make_exception_ptr(std::runtime_error("test over")));
    }

    // Uploads appear as the file path and removals as the word "delete", in one list, so its size
    // tells how many requests of either kind were sent.
    std::vector<QString> calls;
    bool uploadedFileExisted = false;
    std::deque<async::Completer<Profile>> answers;

private:
    async::Future<Profile> next() {
        answers.emplace_back();
        return answers.back().future();
    }
};

// A step the test answers later.
template <typename T>
struct Pending {
    // Open questions, oldest first. Answering removes the entry, so the size is the number of
    // questions still waiting, which tests use to prove that a dialog did or did not open.
    std::deque<async::Completer<T>> asked;
    QCoro::Task<T> ask() {
        asked.emplace_back();
        return awaitFuture(asked.back().future());
    }
    // Takes the oldest question. There must be one: front() on an empty deque is undefined, so a
    // test has to be sure that the step was asked before answering it.
    void answer(T value) {
        // The completer is copied out and its entry removed before completing, so code resumed by
        // the answer finds this question gone and may ask a new one without disturbing the queue.
        async::Completer<T> completer = asked.front();
        asked.pop_front();
        completer.complete(std::move(value));
    }
    void failUnanswered() {
        for (async::Completer<T>& completer : asked)
            completer.completeError(std::make_exception_ptr(std::runtime_error("test over")));
        // Emptying the deque allows a second call later: a test may fail its questions midway and
        // TearDown then finds nothing left to complete.
        asked.clear();
    }
};

// Finishes when the step does, whatever it answered.
QCoro::Task<void> finished(QCoro::Task<bool> step) {
    // The bool is dropped, but an error is rethrown from here into the returned task. That is how
    // a test makes a sign-out or a contact link dialog fail.
    co_await step;
}

class ProfilePageModelTest : public ::testing::Test {
public:
    void SetUp() override {
        // The controller needs its session before a page opens, as the page's first load goes
        // through it. The user and number match the identity that open() gives to the page.
        current.setSession(u1, 1);
        // Hiding each message at once keeps one text from holding back the next. The visible()
        // check leaves out changes that merely clear the current message, so the list holds shown
        // texts alone.
        QObject::connect(&messenger, &navigation::Messenger::currentChanged, [this] {
            if (messenger.visible()) shown.push_back(messenger.text());
            messenger.hideCurrent();
        });
    }

    // What a test left unanswered fails here, so that no step or request stays suspended past it.
    void TearDown() override {
        profiles->failUnanswered();
        avatars->failUnanswered();
        sheet.failUnanswered();
        removal.failUnanswered();
        camera.failUnanswered();
        picker.failUnanswered();
        generator.failUnanswered();
        signOutConfirmation.failUnanswered();
        signOutRun.failUnanswered();
        contactLink.failUnanswered();
        // Failing a completer is not enough: the flush lets the waiting code run to its end while
        // the fixture still exists. The page, a local of the test body, is already destroyed by
        // now.
        clock.flushMicrotasks();
    }

    // The page over a loaded profile (answered to the page's own first load).
    std::unique_ptr<ProfilePageModel> openLoaded(const Profile& profile) {
        // Works for the first page of a test. Once the controller holds a profile, open() sends no
        // request, and the answer below would go to a call that was already completed.
        auto page = open();
        answerProfile(profile);
        return page;
    }
    // Gives the page its session before it is shown, then flushes, so that on return a first load
    // already stands in profiles->calls, ready to be answered.
    std::unique_ptr<ProfilePageModel> open(bool openPhotoEditor = false) {
        auto page = std::make_unique<ProfilePageModel>(controller, steps(), &messenger, openPhotoEditor);
        page->setSession(identity, true);
        page->shown();
        clock.flushMicrotasks();
        return page;
    }
    // Every step captures the fixture, so a page must not outlive it. Steps that would open a
    // dialog or wait for a person return a pending question; the others just count or record. The
    // isTopRoute step stays unset here, and a test that needs it adds it.
    ProfilePageSteps steps() {
        ProfilePageSteps made;
        made.choosePhotoAction = [this](ProfilePageDialogs::SheetRequest request) {
            // Kept so that a test can check which photo the page offered to remove.
            sheetRequests.push_back(request);
            return sheet.ask();
        };
        made.confirmRemoval = [this] { return removal.ask(); };
        made.takeCameraPhoto = [this] { return camera.ask(); };
        made.pickFile = [this] { return picker.ask(); };
        made.generateImage = [this](auth::AuthenticatedSessionIdentity) { return generator.ask(); };
        made.openPhoneVerification = [this] { ++phoneVerificationOpened; };
        made.confirmSignOut = [this] { return signOutConfirmation.ask(); };
        made.signOut = [this] { return finished(signOutRun.ask()); };
        made.leaveToFirstRoute = [this] { ++leftToFirstRoute; };
        made.showMyContactLink = [this] { return finished(contactLink.ask()); };
        made.copyText = [this](const QString& text) {
            // Copying returns no task, so a refusal is thrown straight out of the call, and the
            // page has to catch it there.
            if (clipboardRefuses) throw platform::PlatformException(QStringLiteral("clipboard"), QStringLiteral("busy"));
            copied.push_back(text);
        };
        return made;
    }
    void answerProfile(const Profile& profile) {
        // Answers the latest request, so with several in a row the order of a test matters: start
        // a load or save, then answer it. The flush lets the page take in the result before the
        // next check.
        profiles->calls.back().answer.complete(profile);
        clock.flushMicrotasks();
    }
    void answerAvatar(const Profile& profile) {
        // The completer stays in the deque after this, so a call without a new upload or removal
        // would complete the previous one again.
        avatars->answers.back().complete(profile);
        clock.flushMicrotasks();
    }
    // V is separate from T so that a test can pass std::nullopt, a bare enum value or plain bytes,
    // which are turned into the optional that the step answers with.
    template <typename T, typename V>
    void answer(Pending<T>& step, V value) {
        step.answer(T(std::move(value)));
        clock.flushMicrotasks();
    }

    // Later members are built from earlier ones: the controllers from the repositories and the
    // messenger from the clock. Members are destroyed in reverse order, so the clock, standing
    // first, goes last.
    async::FakeClock clock;
    std::shared_ptr<GatedProfileRepository> profiles = std::make_shared<GatedProfileRepository>();
    std::shared_ptr<GatedAvatars> avatars = std::make_shared<GatedAvatars>();
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{u1, 1}};
    // Hands out the same repository and guard whatever user or number is asked for. Session
    // changes in these tests are therefore seen by the page through setSession, not by swapping
    // the repository.
    CurrentProfileController current{[this](const QString&, int64_t) {
        return std::optional(CurrentProfileController::SessionAccess{profiles, life.guard()});
    }};
    ProfileController controller{profiles, avatars, current};
    navigation::Messenger messenger{clock};
    // What open() passes to the page. Tests also use it to return to the first session after
    // changing to another.
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{u1, 1};

    std::vector<ProfilePageDialogs::SheetRequest> sheetRequests;
    Pending<std::optional<ProfilePhotoAction>> sheet;
    Pending<bool> removal;
    Pending<std::optional<conversations::ChatCameraPhoto>> camera;
    Pending<std::optional<QString>> picker;
    Pending<std::optional<QByteArray>> generator;
    Pending<bool> signOutConfirmation;
    Pending<bool> signOutRun;
    Pending<bool> contactLink;
    int phoneVerificationOpened = 0;
    int leftToFirstRoute = 0;
    bool clipboardRefuses = false;
    std::vector<QString> copied;
    // Messages in the order they were shown. Nothing empties the list by itself, so a test that
    // loops over cases clears it for each one.
    std::vector<QString> shown;
};

Profile withUsername(Profile profile, const QString& username) {
    profile.username = username;
    return profile;
}

// Both limits are inclusive: 250 wide and text scaled by 1.5 still fit side by side, 249 or 1.6 do
// not. The last case shows that extra width, even 620, does not make up for large text.
TEST(ProfilePageLayoutTest, IdentityCardSideBySideOnlyWithRoomAndModestText) {
    const struct {
        double width;
        double textScale;
        bool sideBySide;
    } cases[] = {{249, 1.0, false}, {250, 1.0, true}, {250, 1.5, true}, {250, 1.6, false}, {620, 1.6, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProfilePageModel::identityCardSideBySide(c.width, c.textScale), c.sideBySide)
            << c.width << " x" << c.textScale;
    }
}

// A 300 px viewport over content that scrolls from 0 to 700.
TEST(ProfilePageLayoutTest, RevealingARowScrollsAsLittleAsShowsItWhole) {
    // A row from 500 to 580 must end at the bottom of the viewport, so the offset becomes 580 -
    // 300 = 280. For the far extent the same sum gives 950 + 80 - 300 = 730, which is cut to 700.
    const struct {
        const char* what;
        double offset;
        double rowTop;
        double rowHeight;
        double minOffset;
        // May be below minOffset when the content is shorter than the viewport. With a range of 0
        // to -50 the result has to be 0, not -50.
        double maxOffset;
        double expected;
    } cases[] = {
        {"fully visible", 100, 150, 80, 0, 700, 100},
        {"just fits at the bottom", 100, 320, 80, 0, 700, 100},
        {"below: its bottom edge at the viewport's bottom", 100, 500, 80, 0, 700, 280},
        {"above: its top edge at the viewport's top", 400, 120, 80, 0, 700, 120},
        {"partly above", 400, 350, 80, 0, 700, 350},
        {"taller than the viewport stays", 100, 200, 400, 0, 700, 100},
        {"clamped to the far extent", 600, 950, 80, 0, 700, 700},
        {"clamped to the near extent", 400, -40, 80, 0, 700, 0},
        {"half a pixel below is not worth a move", 100, 320.5, 80, 0, 700, 100},
        {"more than half a pixel moves", 100, 320.6, 80, 0, 700, 100.6},
        {"content shorter than the viewport", 0, 100, 80, 0, -50, 0},
    };
    for (const auto& c : cases) {
        // Allows a few units in the last place, because 320.6 + 80 - 300 does not come out exactly
        // as 100.6 in binary. Half a pixel, by contrast, is exact, so that limit is tested
        // precisely.
        EXPECT_DOUBLE_EQ(ProfilePageModel::revealRowOffset(c.offset, c.rowTop, c.rowHeight, 300, c.minOffset, c.maxOffset),
                         c.expected)
            << c.what;
    }
}

// Limits apply after trimming: 80 letters with two spaces on both sides pass. A smile counts as
// two, so 79 letters and a smile make 81 and are refused although a reader sees 80 characters. An
// empty about text is fine, while an empty or blank name is not.
TEST(ProfilePageValidatorsTest, TrimmedLengthsInUtf16Units) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const struct {
        QString name;
        std::optional<QString> nameError;
    } names[] = {
        {QString(), QStringLiteral("Informe o nome.")},
        {QStringLiteral("   "), QStringLiteral("Informe o nome.")},
        {QString(80, u'a'), std::nullopt},
        {QStringLiteral("  ") + QString(80, u'a') + QStringLiteral("  "), std::nullopt},
        {QString(81, u'a'), QStringLiteral("Use no máximo 80 caracteres.")},
        {QString(79, u'a') + smile, QStringLiteral("Use no máximo 80 caracteres.")},
    };
    for (const auto& c : names) EXPECT_EQ(ProfilePageModel::validateDisplayName(c.name), c.nameError) << c.name.size();
    const struct {
        QString about;
        std::optional<QString> aboutError;
    } abouts[] = {
        {QString(), std::nullopt},
        {QString(300, u'a') + QStringLiteral("\n "), std::nullopt},
        {QString(301, u'a'), QStringLiteral("Use no máximo 300 caracteres.")},
        {QString(299, u'a') + smile, QStringLiteral("Use no máximo 300 caracteres.")},
    };
    for (const auto& c : abouts) EXPECT_EQ(ProfilePageModel::validateAbout(c.about), c.aboutError) << c.about.size();
}

TEST_F(ProfilePageModelTest, FacesInOrder) {
    auto page = open();
    // The page's own first load.
    ASSERT_EQ(profiles->calls.size(), 1u);
    EXPECT_EQ(page->face(), QStringLiteral("loading"));
    EXPECT_FALSE(page->showsSaveAction());

    // The load ends with an error, and the text carried by the exception is what the page must
    // show.
    profiles->calls.back().answer.completeError(std::make_exception_ptr(ProfileException(profile_texts::loadFailed)));
    clock.flushMicrotasks();
    EXPECT_EQ(page->face(), QStringLiteral("error"));
    EXPECT_EQ(page->loadErrorText(), profile_texts::loadFailed);
    EXPECT_FALSE(page->showsSaveAction());

    page->retry();
    clock.flushMicrotasks();
    // Retry sends a second request and goes back to the loading face at once, so the old error
    // does not stay up while the answer is awaited.
    ASSERT_EQ(profiles->calls.size(), 2u);
    EXPECT_EQ(page->face(), QStringLiteral("loading"));
    answerProfile(profileOf(u1));
    EXPECT_EQ(page->face(), QStringLiteral("form"));
    EXPECT_TRUE(page->showsSaveAction());

    // Signing out shows over everything else, the form included.
    page->signOut();
    // Only the confirmation is answered. The sign-out itself stays pending, which keeps the page
    // in the signing-out state for the checks below.
    answer(signOutConfirmation, true);
    EXPECT_EQ(page->face(), QStringLiteral("signingOut"));
    EXPECT_FALSE(page->canLeave());
}

TEST_F(ProfilePageModelTest, NoProfileWithoutErrorIsUnavailable) {
    // Without a session the controller has neither a profile nor an error to offer. The page is
    // built by hand because open() would give it an identity.
    current.setSession(std::nullopt, 0);
    auto page = std::make_unique<ProfilePageModel>(controller, steps(), &messenger, false);
    clock.flushMicrotasks();
    EXPECT_EQ(page->face(), QStringLiteral("unavailable"));
    EXPECT_EQ(page->loadErrorText(), QStringLiteral("Perfil indisponível."));
}

TEST_F(ProfilePageModelTest, AnAlreadyLoadedProfileShowsAtOnceWithoutARequest) {
    // The profile belongs to the controller, which outlives the page, so the second page finds it
    // there and the count of requests stays at one.
    auto first = openLoaded(profileOf(u1));
    first.reset();
    auto page = open();
    EXPECT_EQ(profiles->calls.size(), 1u);
    EXPECT_EQ(page->face(), QStringLiteral("form"));
}

TEST_F(ProfilePageModelTest, SaveIsEnabledOnlyForAValidChangeWhileIdle) {
    auto page = openLoaded(profileOf(u1, std::nullopt, QStringLiteral("Ana"), QStringLiteral("Oi")));
    // A change is judged on the raw text, validity on the trimmed one. So "Ana " counts as a
    // change and may be saved, while two spaces differ from "Ana" too but fail as a blank name.
    const struct {
        QString name;
        QString about;
        bool canSave;
    } cases[] = {
        {QStringLiteral("Ana"), QStringLiteral("Oi"), false},
        {QStringLiteral("Ana "), QStringLiteral("Oi"), true},
        {QStringLiteral("Bia"), QStringLiteral("Oi"), true},
        {QStringLiteral("  "), QStringLiteral("Oi"), false},
        {QString(81, u'a'), QStringLiteral("Oi"), false},
        {QStringLiteral("Ana"), QString(301, u'a'), false},
        {QStringLiteral("Ana"), QStringLiteral("Olá"), true},
    };
    for (const auto& c : cases) {
        page->editDisplayName(c.name);
        page->editAbout(c.about);
        EXPECT_EQ(page->canSave(), c.canSave) << c.name.toStdString() << " / " << c.about.toStdString();
    }
    // Saves the drafts of the last case, which are valid. The request is left unanswered, so the
    // page stays busy and a second save is not offered.
    page->save();
    clock.flushMicrotasks();
    EXPECT_TRUE(page->saving());
    EXPECT_FALSE(page->canSave());
    EXPECT_TRUE(page->busy());
}

TEST_F(ProfilePageModelTest, AFailingValidatorKeepsTheSaveFromTheServer) {
    auto page = openLoaded(profileOf(u1));
    // save() is called directly, as if the button were not disabled, to show that it validates by
    // itself. The single request counted below is the first load.
    page->editDisplayName(QStringLiteral("   "));
    page->save();
    clock.flushMicrotasks();
    EXPECT_EQ(page->displayNameError(), QStringLiteral("Informe o nome."));
    EXPECT_EQ(profiles->calls.size(), 1u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProfilePageModelTest, AReloadKeepsDraftsAndASaveCopiesTheServersTexts) {
    auto page = openLoaded(profileOf(u1, std::nullopt, QStringLiteral("Ana"), QStringLiteral("Oi")));
    EXPECT_EQ(page->displayNameField(), QStringLiteral("Ana"));
    page->editDisplayName(QStringLiteral("  Bia  "));

    // Another copy of the record, with another about text, while the name is being typed.
    auto reload = awaitFuture(current.load(true));
    // The forced load asks the server again although a profile is already held, and this answers
    // that new request.
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana"), QStringLiteral("Novo")));
    // The typed name survives with its spaces, since that field was edited. The about field was
    // not touched and follows the controller.
    EXPECT_EQ(page->displayNameField(), QStringLiteral("  Bia  "));
    EXPECT_EQ(page->aboutField(), controller.state().about);

    page->save();
    clock.flushMicrotasks();
    ASSERT_EQ(profiles->calls.back().kind, QStringLiteral("update"));
    // Trimming happens on the way to the server. The field keeps the spaces until the answer
    // arrives and then takes the server's "Bia".
    EXPECT_EQ(profiles->calls.back().displayName, QStringLiteral("Bia"));
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Bia"), QStringLiteral("Novo")));
    EXPECT_EQ(page->displayNameField(), QStringLiteral("Bia"));
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Perfil atualizado.")});
}

TEST_F(ProfilePageModelTest, AFailedSaveShowsTheControllersText) {
    auto page = openLoaded(profileOf(u1));
    page->editDisplayName(QStringLiteral("Bia"));
    page->save();
    clock.flushMicrotasks();
    // The draft must survive this failure, so that the person can press save again without typing
    // the name once more.
    profiles->calls.back().answer.completeError(std::make_exception_ptr(ProfileException(profile_texts::updateFailed)));
    clock.flushMicrotasks();
    EXPECT_EQ(shown, std::vector<QString>{profile_texts::updateFailed});
    EXPECT_EQ(page->displayNameField(), QStringLiteral("Bia"));
}

TEST_F(ProfilePageModelTest, CopyIdPutsTheTrimmedUsernameWithoutTheAt) {
    // A blank or missing username leaves nothing to copy, so those rows expect neither clipboard
    // text nor message. A refusing clipboard yields a message alone.
    const struct {
        std::optional<QString> username;
        bool english;
        bool refuses;
        std::vector<QString> copied;
        std::vector<QString> shown;
    } cases[] = {
        {QStringLiteral(" ana "), false, false, {QStringLiteral("ana")}, {QStringLiteral("ID Trivalo copiado.")}},
        {QStringLiteral("ana"), true, false, {QStringLiteral("ana")}, {QStringLiteral("Copied ID Trivalo.")}},
        {QStringLiteral("ana"), false, true, {}, {QStringLiteral("Não foi possível copiar o ID.")}},
        {QStringLiteral("  "), false, false, {}, {}},
        {std::nullopt, false, false, {}, {}},
    };
    auto page = openLoaded(profileOf(u1));
    for (const auto& c : cases) {
        ::trivalo::testing::InterfaceLanguage language(c.english);
        Profile profile = profileOf(u1);
        profile.username = c.username;
        // One page serves all cases, so a forced reload brings in the username of the next row.
        auto reload = awaitFuture(current.load(true));
        answerProfile(profile);
        copied.clear();
        shown.clear();
        clipboardRefuses = c.refuses;
        page->copyId();
        clock.flushMicrotasks();
        // The page's username is empty in just the rows that expect no effect at all, which ties
        // what is displayed to what can be copied.
        EXPECT_EQ(page->username().isEmpty(), c.shown.empty() && c.copied.empty()) << c.username.value_or("none").toStdString();
        EXPECT_EQ(copied, c.copied) << c.username.value_or("none").toStdString();
        EXPECT_EQ(shown, c.shown) << c.username.value_or("none").toStdString();
    }
}

TEST_F(ProfilePageModelTest, OwnRemoteSessionGatesTheNumberAndPhoneVerification) {
    auto page = openLoaded(profileOf(u1));
    page->setPhoneNumber(QStringLiteral("+351 912 345 678"));
    // Three separate reasons close the gate on a profile of u1: no server services, a session of
    // another user, and no session. The number is hidden by the same condition that stops phone
    // verification from opening.
    const struct {
        std::optional<auth::AuthenticatedSessionIdentity> session;
        bool api;
        bool own;
    } cases[] = {
        {auth::AuthenticatedSessionIdentity{u1, 1}, true, true},
        {auth::AuthenticatedSessionIdentity{u1, 1}, false, false},
        {auth::AuthenticatedSessionIdentity{QStringLiteral("u2"), 1}, true, false},
        {std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        page->setSession(c.session, c.api);
        phoneVerificationOpened = 0;
        page->openPhoneVerification();
        EXPECT_EQ(page->ownRemoteSession(), c.own);
        EXPECT_EQ(phoneVerificationOpened, c.own ? 1 : 0);
        EXPECT_EQ(page->phoneNumber().isEmpty(), !c.own);
    }
}

// The row opens one dialog per identity and stays disabled until that dialog has closed, also
// when it closed with a failure; a mark of an earlier session never blocks the next one.
TEST_F(ProfilePageModelTest, ContactLinkRowOpensOneDialogPerIdentity) {
    auto page = openLoaded(profileOf(u1));
    EXPECT_TRUE(page->showsContactLink());
    page->shareContactLink();
    // The second press comes before any microtask has run, so the row must be marked as busy
    // during the first call, not later.
    page->shareContactLink();
    clock.flushMicrotasks();
    EXPECT_EQ(contactLink.asked.size(), 1u);
    EXPECT_FALSE(page->contactLinkEnabled());

    // Closes the dialog with an error. The row has to be freed on this path as well, or it would
    // stay disabled for the rest of the session.
    contactLink.failUnanswered();
    clock.flushMicrotasks();
    EXPECT_TRUE(page->contactLinkEnabled());

    page->shareContactLink();
    clock.flushMicrotasks();
    // Another session of the same user: its own dialog may open while the old one still closes.
    page->setSession(auth::AuthenticatedSessionIdentity{u1, 2}, true);
    EXPECT_TRUE(page->contactLinkEnabled());
    page->shareContactLink();
    clock.flushMicrotasks();
    EXPECT_EQ(contactLink.asked.size(), 2u);
    // Answers go to the oldest question, so this closes the dialog of session 1. The row of
    // session 2 must stay disabled until the next answer closes its own dialog.
    answer(contactLink, true);
    EXPECT_FALSE(page->contactLinkEnabled());
    answer(contactLink, true);
    EXPECT_TRUE(page->contactLinkEnabled());

    // Not for another person's profile, nor without the server's services.
    const struct {
        std::optional<auth::AuthenticatedSessionIdentity> session;
        bool api;
        bool shows;
        bool opens;
    } cases[] = {
        {auth::AuthenticatedSessionIdentity{QStringLiteral("u2"), 1}, true, false, false},
        {auth::AuthenticatedSessionIdentity{u1, 3}, false, false, true},
        {std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        page->setSession(c.session, c.api);
        EXPECT_EQ(page->showsContactLink(), c.shows);
        page->shareContactLink();
        clock.flushMicrotasks();
        EXPECT_EQ(contactLink.asked.size(), c.opens ? 1u : 0u);
        // Closes the dialog that a case may have opened, so that the next count starts from zero.
        contactLink.failUnanswered();
        clock.flushMicrotasks();
    }
}

TEST_F(ProfilePageModelTest, SignOutAsksFirstAndAFailureReturnsToTheForm) {
    auto page = openLoaded(profileOf(u1));
    page->signOut();
    // Refusing leaves the form in place and must not start the sign-out, which the empty queue
    // below proves.
    answer(signOutConfirmation, false);
    EXPECT_EQ(page->face(), QStringLiteral("form"));
    EXPECT_TRUE(signOutRun.asked.empty());

    page->signOut();
    answer(signOutConfirmation, true);
    EXPECT_FALSE(page->canLeave());
    // A second press while signing out asks nothing.
    page->signOut();
    clock.flushMicrotasks();
    EXPECT_TRUE(signOutConfirmation.asked.empty());

    // The answer helper can pass values only, so the error is set by hand. The entry must then be
    // removed too, or the answer to the next attempt would go to this completed one.
    signOutRun.asked.front().completeError(std::make_exception_ptr(std::runtime_error("offline")));
    signOutRun.asked.pop_front();
    clock.flushMicrotasks();
    EXPECT_EQ(page->face(), QStringLiteral("form"));
    EXPECT_TRUE(page->canLeave());
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Não foi possível sair da conta. Tente novamente.")});
    EXPECT_EQ(leftToFirstRoute, 0);

    page->signOut();
    // A failed attempt must not block a new one: the question is asked again, and the page leaves
    // once, after the sign-out has succeeded.
    answer(signOutConfirmation, true);
    answer(signOutRun, true);
    EXPECT_EQ(leftToFirstRoute, 1);
}

TEST_F(ProfilePageModelTest, RemovalOnlyWhileRevisionAndUrlAreUnchanged) {
    const struct {
        const char* name;
        std::optional<QString> urlMeanwhile;  // a reload while the question is open
        bool removes;
    } cases[] = {
        {"unchanged", photoUrl, true},
        {"another photo", QStringLiteral("https://api.test/avatars/b.png"), false},
        {"photo gone", std::nullopt, false},
    };
    auto page = openLoaded(profileOf(u1, photoUrl));
    for (const auto& c : cases) {
        // The previous case ended with the photo removed, replaced or gone. This reload puts the
        // same photo back, so that every case starts alike.
        auto again = awaitFuture(current.load(true));
        answerProfile(profileOf(u1, photoUrl));
        avatars->calls.clear();
        shown.clear();
        page->changePhoto();
        clock.flushMicrotasks();
        ASSERT_EQ(sheetRequests.back().avatarUrl, photoUrl);
        EXPECT_TRUE(page->changingPhoto());
        answer(sheet, ProfilePhotoAction::remove);
        // Arrives between choosing removal and confirming it. A reload that brings the same URL
        // does not stop the removal, while a different or missing URL does, because the person
        // agreed to remove the photo they saw.
        auto reload = awaitFuture(current.load(true));
        answerProfile(profileOf(u1, c.urlMeanwhile));
        answer(removal, true);
        EXPECT_EQ(avatars->calls.size(), c.removes ? 1u : 0u) << c.name;
        // Just the removing case sends a request, so the others have nothing to answer.
        if (c.removes) answerAvatar(profileOf(u1));
        EXPECT_EQ(shown, c.removes ? std::vector<QString>{QStringLiteral("Avatar removido.")} : std::vector<QString>{})
            << c.name;
        // The flow must end when the removal is dropped as well, otherwise the next case could not
        // open the sheet.
        EXPECT_FALSE(page->changingPhoto()) << c.name;
    }
}

TEST_F(ProfilePageModelTest, APhotoFromEachSourceIsUploadedAndItsTemporaryFileReleased) {
    // Holds the picked file and deletes it with the folder at the end of the test, as the flow
    // itself must leave that file alone.
    QTemporaryDir folder;
    const QString picked = folder.filePath(QStringLiteral("picked.png"));
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageBytes("png"));
    }
    // Camera and generator deliver bytes, which the flow has to write to a file before uploading.
    // The picker delivers a path, which is uploaded as it is.
    const struct {
        ProfilePhotoAction action;
        bool temporary;
    } cases[] = {{ProfilePhotoAction::camera, true}, {ProfilePhotoAction::generate, true}, {ProfilePhotoAction::library, false}};
    auto page = openLoaded(profileOf(u1));
    for (const auto& c : cases) {
        avatars->calls.clear();
        shown.clear();
        page->changePhoto();
        // Answered without a flush in between, because changePhoto asks the sheet during the call
        // itself.
        answer(sheet, c.action);
        switch (c.action) {
        case ProfilePhotoAction::camera: answer(camera, conversations::ChatCameraPhoto(imageBytes("jpeg"))); break;
        case ProfilePhotoAction::generate: answer(generator, imageBytes("png")); break;
        default: answer(picker, picked); break;
        }
        ASSERT_EQ(avatars->calls.size(), 1u) << int(c.action);
        EXPECT_TRUE(avatars->uploadedFileExisted);
        // Equal paths mean that the picked file was sent directly; a different path means that the
        // flow made a file of its own.
        EXPECT_EQ(avatars->calls[0] == picked, !c.temporary);
        answerAvatar(profileOf(u1, photoUrl));
        EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Avatar atualizado.")});
        // The picked file is the person's: only a file the flow wrote goes.
        EXPECT_EQ(QFileInfo::exists(avatars->calls[0]), !c.temporary) << int(c.action);
        EXPECT_FALSE(page->changingPhoto());
    }
}

TEST_F(ProfilePageModelTest, ASessionChangeMidFlowUploadsNothingShowsNothingAndReleasesTheFile) {
    auto page = openLoaded(profileOf(u1));
    // The camera still open when the session changes: nothing is written or sent.
    page->changePhoto();
    answer(sheet, ProfilePhotoAction::camera);
    // Same user, next number: a new session of one person is enough to end the flow, even before
    // the camera has answered.
    page->setSession(auth::AuthenticatedSessionIdentity{u1, 2}, true);
    answer(camera, conversations::ChatCameraPhoto(imageBytes("png")));
    EXPECT_TRUE(avatars->calls.empty());
    EXPECT_FALSE(page->changingPhoto());

    // The upload running when the session changes: its outcome is not shown, the file still goes.
    page->setSession(identity, true);
    page->changePhoto();
    answer(sheet, ProfilePhotoAction::camera);
    answer(camera, conversations::ChatCameraPhoto(imageBytes("png")));
    ASSERT_EQ(avatars->calls.size(), 1u);
    // Noted now because the file has to be looked up again after the upload, when it should be
    // gone.
    const QString written = avatars->calls[0];
    EXPECT_TRUE(QFileInfo::exists(written));
    page->setSession(std::nullopt, true);
    // The upload succeeds, but the session it was started in has ended. The success text is
    // withheld, while cleaning up the file does not depend on the session.
    answerAvatar(profileOf(u1, photoUrl));
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(page->changingPhoto());
}

TEST_F(ProfilePageModelTest, CancelsAndFailuresEndTheFlow) {
    auto page = openLoaded(profileOf(u1));
    const struct {
        ProfilePhotoAction action;
        // Gets the fixture so that a row can answer whichever step it concerns, with a value or
        // with an error.
        std::function<void(ProfilePageModelTest&)> reply;
        std::vector<QString> shown;
    } cases[] = {
        {ProfilePhotoAction::camera, [](ProfilePageModelTest& t) { t.answer(t.camera, std::nullopt); }, {}},
        {ProfilePhotoAction::library, [](ProfilePageModelTest& t) { t.answer(t.picker, std::nullopt); }, {}},
        {ProfilePhotoAction::library,
         [](ProfilePageModelTest& t) {
             // A known photo problem keeps its own text. The plain runtime error in the next row
             // gets the general one, and a picker that cannot open at all has a third.
             t.picker.asked.front().completeError(std::make_exception_ptr(AvatarPhotoException(AvatarPhotoIssue::tooLarge)));
             t.picker.asked.pop_front();
             t.clock.flushMicrotasks();
         },
         {QStringLiteral("A foto excede o limite de 5 MiB. Escolha uma imagem menor.")}},
        {ProfilePhotoAction::library,
         [](ProfilePageModelTest& t) {
             t.picker.asked.front().completeError(std::make_exception_ptr(std::runtime_error("dialog")));
             t.picker.asked.pop_front();
             t.clock.flushMicrotasks();
         },
         {QStringLiteral("Não foi possível abrir a foto. Tente novamente.")}},
        {ProfilePhotoAction::library,
         [](ProfilePageModelTest& t) {
             t.picker.asked.front().completeError(std::make_exception_ptr(platform::FilePickerUnavailable()));
             t.picker.asked.pop_front();
             t.clock.flushMicrotasks();
         },
         {QStringLiteral("Não foi possível abrir a escolha de ficheiros.")}},
        // Bytes that are no photo at all.
        {ProfilePhotoAction::generate, [](ProfilePageModelTest& t) { t.answer(t.generator, QByteArray("GIF89a")); },
         {QStringLiteral("Não foi possível abrir a foto. Tente novamente.")}},
    };
    for (const auto& c : cases) {
        shown.clear();
        page->changePhoto();
        answer(sheet, c.action);
        c.reply(*this);
        // The list is not cleared between cases, so this covers the earlier ones too: a cancelled
        // or failed flow sends nothing.
        EXPECT_TRUE(avatars->calls.empty());
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(page->changingPhoto());
    }
    // Closing the sheet.
    page->changePhoto();
    answer(sheet, std::nullopt);
    EXPECT_FALSE(page->changingPhoto());
}

TEST_F(ProfilePageModelTest, OneFlowAtATimeAndNoneWhileBusy) {
    auto page = openLoaded(profileOf(u1));
    page->changePhoto();
    page->changePhoto();
    clock.flushMicrotasks();
    EXPECT_EQ(sheet.asked.size(), 1u);
    // Ends the first flow, so that the empty queue at the end can be put down to the running save
    // and not to a photo flow still open.
    answer(sheet, std::nullopt);

    page->editDisplayName(QStringLiteral("Bia"));
    page->save();
    clock.flushMicrotasks();
    // The save has not been answered yet, and while it runs the sheet must not be asked.
    page->changePhoto();
    clock.flushMicrotasks();
    EXPECT_TRUE(sheet.asked.empty());
}

TEST_F(ProfilePageModelTest, ThePhotoEditorOpensOnceByItselfAfterTheFormShows) {
    auto page = open(true);
    // Runs the work waiting for the next frame. With no profile yet, the request to open the
    // editor must be kept for later and not used up here.
    async::flushFrameCallbacks();
    EXPECT_TRUE(sheet.asked.empty());  // nothing to edit before the profile arrives
    answerProfile(profileOf(u1));
    EXPECT_TRUE(sheet.asked.empty());  // after the frame
    // The profile's arrival merely schedules the editor for the next frame, so it takes this call
    // to open the sheet.
    async::flushFrameCallbacks();
    clock.flushMicrotasks();
    ASSERT_EQ(sheet.asked.size(), 1u);
    answer(sheet, std::nullopt);
    // A later change of the profile must not count as another first showing of the form. The new
    // photo and a further frame leave the sheet closed.
    auto reload = awaitFuture(current.load(true));
    answerProfile(profileOf(u1, photoUrl));
    async::flushFrameCallbacks();
    clock.flushMicrotasks();
    EXPECT_TRUE(sheet.asked.empty());
}

TEST_F(ProfilePageModelTest, ThePhotoEditorStaysClosedBelowAnotherRoute) {
    bool onTop = false;
    ProfilePageSteps made = steps();
    // Captured by reference, so the flag has to outlive the page; it is declared before it and
    // therefore destroyed after it.
    made.isTopRoute = [&onTop] { return onTop; };
    auto page = std::make_unique<ProfilePageModel>(controller, made, &messenger, true);
    page->shown();
    clock.flushMicrotasks();
    answerProfile(profileOf(u1));
    // The point at which the editor would open, as in the test above. The flag is still false
    // here, so the sheet is not asked.
    async::flushFrameCallbacks();
    clock.flushMicrotasks();
    EXPECT_TRUE(sheet.asked.empty());
}

TEST(ProfilePageDialogsTest, TheSheetAnswersOnlyRowsItShows) {
    async::FakeClock clock;
    // Shared by all cases, so each must leave the sheet closed before the next one opens it.
    ProfilePageDialogs dialogs;
    const struct {
        std::optional<QString> avatarUrl;
        bool generation;
        // Positions are fixed and do not move up when a row is hidden: 0 is camera, 1 library, 2
        // generate and 3 remove. Removal is thus still 3 when generation is unavailable.
        int tapped;
        std::optional<ProfilePhotoAction> answer;
    } cases[] = {
        {std::nullopt, false, 3, std::nullopt},
        {photoUrl, false, 3, ProfilePhotoAction::remove},
        {photoUrl, false, 2, std::nullopt},
        {photoUrl, true, 2, ProfilePhotoAction::generate},
        {std::nullopt, false, 0, ProfilePhotoAction::camera},
        {std::nullopt, false, 1, ProfilePhotoAction::library},
    };
    for (const auto& c : cases) {
        testing::Started<std::optional<ProfilePhotoAction>> asked(
            dialogs.choosePhotoAction({c.avatarUrl, 0, u1}));
        // Set after the sheet has opened, so the open sheet must pick up the change and accept or
        // refuse the generate row accordingly.
        dialogs.setGenerationAvailable(c.generation);
        EXPECT_EQ(dialogs.sheetShowsRemove(), c.avatarUrl.has_value());
        EXPECT_EQ(dialogs.sheetShowsGenerate(), c.generation);
        dialogs.choosePhotoAction(c.tapped);
        // A tap on a hidden row gives no answer and leaves the sheet open. Dismissing it then
        // completes the question with no action.
        if (!c.answer) dialogs.dismissPhotoSheet();
        clock.flushMicrotasks();
        ASSERT_TRUE(asked.done());
        EXPECT_EQ(*asked.value(), c.answer) << c.tapped;
        EXPECT_FALSE(dialogs.photoSheetOpen());
    }
}

}  // namespace
}  // namespace trivalo::profile
