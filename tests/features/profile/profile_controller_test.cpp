/*
 * Checks how the profile editor's controller handles drafts, saves, photo changes, reloads and the
 * end of a session. Requests to the fake repositories stay open until a test answers them, so the
 * state can be examined while an operation is running. The controller and the shared current
 * profile use the same profile repository: a save is sent by one and must show in both, and a
 * reload of the current profile must reach the editor's drafts. Each test starts with user u1
 * signed in and the profile "Ana" / "Oi" loaded.
 */
#include "features/profile/application/profile_controller.h"

#include "features/profile/data/avatar_exception.h"

#include "profile_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

using testing::awaitFuture;
using testing::profileOf;
using testing::Started;

const QString u1 = QStringLiteral("u1");

// Uploads and removals wait until the test answers them.
class GatedAvatarRepository final : public AvatarRepository {
public:
    QCoro::Task<AvatarImageData> downloadAvatar(QString) override {
        throw AvatarException(avatar_texts::unavailable);
        // Never reached, but it makes the function a coroutine: the exception then travels in the
        // returned task instead of leaving the call itself.
        co_return AvatarImageData{};
    }
    QCoro::Task<Profile> uploadAvatar(QString path) override {
        // Recorded as soon as the call arrives, so an empty list proves that a refused upload
        // didn't get as far as the repository.
        paths.push_back(path);
        return awaitFuture(next());
    }
    QCoro::Task<Profile> deleteAvatar() override {
        // A removal leaves a null path, which keeps the list in step with the calls.
        paths.push_back(QString());
        return awaitFuture(next());
    }

    std::vector<QString> paths;
    // One completer for each call, in the order of the calls. Adding to the end of a deque leaves
    // the earlier elements where they are.
    std::deque<async::Completer<Profile>> answers;

private:
    async::Future<Profile> next() {
        answers.emplace_back();
        // The caller waits on this future until a test completes answers.back(), which is the
        // newest call.
        return answers.back().future();
    }
};

class ProfileControllerTest : public testing::CurrentProfileTest {
protected:
    void SetUp() override {
        current.setSession(u1, 1);
        // The load has to be under way before it can be answered, and its task is kept until the
        // end of SetUp.
        auto loading = load();
        answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana"), QStringLiteral("Oi")));
        ASSERT_TRUE(state().profile);
    }

    // Answers the newest profile request, whether that was a load or a save; a test with two open
    // requests must hold on to the older one itself.
    void answerProfile(const Profile& profile) { answerLast(profile); }
    void failProfile(std::exception_ptr error) { failLast(std::move(error)); }
    const ProfileState& state() const { return controller.state(); }

    std::shared_ptr<GatedAvatarRepository> avatars = std::make_shared<GatedAvatarRepository>();
    // Declared after avatars, which its initializer reads; profiles and current come from the base
    // class and exist by then.
    ProfileController controller{profiles, avatars, current};
};

TEST_F(ProfileControllerTest, DraftLimitsCountTrimmedUtf16Units) {
    // Four bytes in UTF-8 and a surrogate pair in UTF-16, so 40 of them fill the limit of 80 units
    // and one more letter exceeds it.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // The first name has 83 units, 80 once trimmed, and passes; three blanks trim to nothing, and
    // a name is required. The about text has the same rule with a limit of 300, where 302 units
    // ending in two blanks still pass.
    const struct {
        QString displayName;
        QString about;
        bool canSave;
    } cases[] = {
        {QStringLiteral("  ") + QString(80, u'a') + QStringLiteral(" "), QString(), true},
        {QString(81, u'a'), QString(), false},
        {smile.repeated(40), QString(), true},
        {smile.repeated(40) + u'a', QString(), false},
        {QStringLiteral("   "), QString(), false},
        {QStringLiteral("Ana"), QString(300, u'b') + QStringLiteral("  "), true},
        {QStringLiteral("Ana"), QString(301, u'b'), false},
        {QStringLiteral("Ana"), QStringLiteral("Oi "), true},  // a trailing blank is a change
        {QStringLiteral("Ana"), QStringLiteral("Oi"), false},  // nothing changed
    };
    for (const auto& c : cases) {
        // Both drafts are set in each round, so no case inherits a text from the one before.
        controller.editDisplayName(c.displayName);
        controller.editAbout(c.about);
        EXPECT_EQ(state().canSave(), c.canSave) << c.displayName.size() << " " << c.about.size();
    }
}

TEST_F(ProfileControllerTest, ASaveSendsTrimmedTextsAndAllowsOneOperationAtATime) {
    controller.editDisplayName(QStringLiteral(" Ana Lima "));
    ASSERT_TRUE(state().hasUnsavedChanges());
    Started<bool> saving(controller.save());
    // The load from SetUp and this save. The request is already there without a flush, because the
    // save runs up to its first wait when it is called.
    ASSERT_EQ(profiles->calls.size(), 2u);
    EXPECT_EQ(profiles->calls.back().displayName, QStringLiteral("Ana Lima"));
    // The about text wasn't edited, yet it is sent as well: a save carries both texts.
    EXPECT_EQ(profiles->calls.back().about, QStringLiteral("Oi"));
    EXPECT_EQ(state().operation, ProfileOperation::saving);

    // Nothing else starts or changes while it runs.
    controller.editDisplayName(QStringLiteral("Outra"));
    // A second operation isn't queued behind the first: it ends at once with false, and the edit
    // before it is dropped.
    Started<bool> upload(controller.uploadAvatar(QStringLiteral("/tmp/a.png")));
    Started<bool> second(controller.save());
    clock.flushMicrotasks();
    EXPECT_EQ(upload.value(), false);
    EXPECT_EQ(second.value(), false);
    EXPECT_TRUE(avatars->paths.empty());
    // The draft keeps its blanks while the save runs. Only the request was trimmed, and the draft
    // takes the short form from the server's answer.
    EXPECT_EQ(state().displayName, QStringLiteral(" Ana Lima "));

    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana Lima"), QStringLiteral("Oi")));
    EXPECT_EQ(saving.value(), true);
    EXPECT_EQ(state().operation, ProfileOperation::idle);
    EXPECT_EQ(state().displayName, QStringLiteral("Ana Lima"));
    EXPECT_FALSE(state().hasUnsavedChanges());
    EXPECT_EQ(current.state().profile->displayName, QStringLiteral("Ana Lima"));
}

TEST_F(ProfileControllerTest, FailuresLeaveTheirMessageUntilTheNextEdit) {
    // Only a photo exception sets an issue beside its message. An exception of unknown type gets
    // the general text, so "boom" doesn't reach the user. The photo case comes first, so the empty
    // issue expected in the next ones also shows that an old issue doesn't linger.
    const struct {
        std::exception_ptr failure;
        QString message;
        std::optional<AvatarPhotoIssue> issue;
    } cases[] = {
        {std::make_exception_ptr(AvatarPhotoException(AvatarPhotoIssue::tooLarge)),
         message(AvatarPhotoIssue::tooLarge), AvatarPhotoIssue::tooLarge},
        {std::make_exception_ptr(AvatarException(avatar_texts::sessionExpired)), avatar_texts::sessionExpired,
         std::nullopt},
        {std::make_exception_ptr(ProfileException(profile_texts::cannotConnect)), profile_texts::cannotConnect,
         std::nullopt},
        {std::make_exception_ptr(std::runtime_error("boom")), profile_texts::updateFailed, std::nullopt},
    };
    // An unsaved text, put in before the failures to show that none of them discards it.
    controller.editAbout(QStringLiteral("Oi, tudo bem?"));
    for (const auto& c : cases) {
        Started<bool> upload(controller.uploadAvatar(QStringLiteral("/tmp/a.png")));
        avatars->answers.back().completeError(c.failure);
        clock.flushMicrotasks();
        EXPECT_EQ(upload.value(), false);
        EXPECT_EQ(state().operationError, c.message);
        EXPECT_EQ(state().avatarPhotoIssue, c.issue);
        EXPECT_EQ(state().about, QStringLiteral("Oi, tudo bem?"));
        EXPECT_EQ(state().operation, ProfileOperation::idle);
    }
    // One added blank is enough of an edit to clear both the message and the issue.
    controller.editDisplayName(QStringLiteral("Ana "));
    EXPECT_FALSE(state().operationError);
    EXPECT_FALSE(state().avatarPhotoIssue);
}

TEST_F(ProfileControllerTest, PhotoChangesKeepUnsavedTextsAndRaiseTheRevision) {
    controller.editDisplayName(QStringLiteral("Ana Lima"));
    Started<bool> upload(controller.uploadAvatar(QStringLiteral("/tmp/a.png")));
    // The answer still has the old name "Ana", which must not replace the unsaved "Ana Lima".
    avatars->answers.back().complete(profileOf(u1, QStringLiteral("/api/v1/profile/avatars/a.png"),
                                               QStringLiteral("Ana"), QStringLiteral("Oi")));
    clock.flushMicrotasks();
    EXPECT_EQ(upload.value(), true);
    EXPECT_EQ(state().displayName, QStringLiteral("Ana Lima"));
    EXPECT_EQ(state().avatarRevision, 1);

    Started<bool> removal(controller.removeAvatar());
    avatars->answers.back().complete(profileOf(u1, std::nullopt, QStringLiteral("Ana"), QStringLiteral("Oi")));
    clock.flushMicrotasks();
    EXPECT_EQ(removal.value(), true);
    // A removal counts like an upload: the revision goes from 0 to 1 and then to 2, although no
    // address is left at the end.
    EXPECT_EQ(state().avatarRevision, 2);
    EXPECT_FALSE(state().profile->avatarUrl);
    EXPECT_EQ(state().displayName, QStringLiteral("Ana Lima"));
}

TEST_F(ProfileControllerTest, ReloadsKeepUnsavedDraftsOfTheSameUser) {
    controller.editAbout(QStringLiteral("Rascunho"));
    // The argument forces a new request even though a profile is already loaded.
    Started<std::optional<Profile>> reload(awaitFuture(current.load(true)));
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana Maria"), QStringLiteral("Oi")));
    EXPECT_EQ(state().about, QStringLiteral("Rascunho"));
    EXPECT_EQ(state().displayName, QStringLiteral("Ana"));  // drafts stay together

    // Without unsaved changes the drafts follow the server.
    controller.editAbout(QStringLiteral("Oi"));
    // Together with the line above this makes both drafts equal to what the first reload brought,
    // "Ana Maria" and "Oi", so nothing counts as unsaved any more.
    controller.editDisplayName(QStringLiteral("Ana Maria"));
    Started<std::optional<Profile>> again(awaitFuture(current.load(true)));
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana Paula"), QStringLiteral("Olá")));
    EXPECT_EQ(state().displayName, QStringLiteral("Ana Paula"));
    EXPECT_EQ(state().about, QStringLiteral("Olá"));
}

TEST_F(ProfileControllerTest, ASaveOvertakenInItsOwnSessionIsNoFailure) {
    controller.editDisplayName(QStringLiteral("Ana Lima "));
    Started<bool> saving(controller.save());
    // Taken before the reload starts, because calls.back() is then the reload's request and no
    // longer the save's.
    async::Completer<Profile> saved = profiles->calls.back().answer;
    // Phone verification forces a reload while the save is on its way.
    Started<std::optional<Profile>> reload(awaitFuture(current.load(true)));
    saved.complete(profileOf(u1, std::nullopt, QStringLiteral("Ana Lima"), QStringLiteral("Oi")));
    clock.flushMicrotasks();
    ASSERT_TRUE(saving.done());
    // The server did store the texts, so the save reports success although a newer request has
    // overtaken its answer.
    EXPECT_EQ(saving.value(), true);
    EXPECT_FALSE(state().operationError);
    EXPECT_EQ(state().operation, ProfileOperation::idle);
    // The draft ended in a blank; it takes the saved form here, before the reload has been
    // answered.
    EXPECT_EQ(state().displayName, QStringLiteral("Ana Lima"));

    // The reload publishes the server's state, and nothing is left unsaved.
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana Lima"), QStringLiteral("Oi")));
    EXPECT_EQ(state().profile->displayName, QStringLiteral("Ana Lima"));
    EXPECT_FALSE(state().hasUnsavedChanges());
}

TEST_F(ProfileControllerTest, ASaveOfAnEndedSessionIsDroppedSilently) {
    controller.editDisplayName(QStringLiteral("Ana Lima"));
    Started<bool> saving(controller.save());
    // The same user with a new session number: the number, not only the user, decides whether an
    // answer still belongs here.
    current.setSession(u1, 2);
    answerProfile(profileOf(u1, std::nullopt, QStringLiteral("Ana Lima"), QStringLiteral("Oi")));
    // False tells the caller that nothing was saved for this session, while the empty error below
    // keeps a message from the old session out of the new one.
    EXPECT_EQ(saving.value(), false);
    EXPECT_FALSE(state().profile);
    EXPECT_FALSE(state().operationError);
    EXPECT_EQ(state().operation, ProfileOperation::idle);
    EXPECT_EQ(state().displayName, QString());
}

TEST_F(ProfileControllerTest, LoadRetriesAfterAFailureAndNeverFails) {
    // A new session drops the profile loaded in SetUp, so the load below has something to fetch.
    current.setSession(u1, 2);
    EXPECT_TRUE(ProfileController(profiles, avatars, current).state().loading);  // a load is about to start
    Started<void> first(controller.load());
    failProfile(std::make_exception_ptr(ProfileException(profile_texts::cannotConnect)));
    // The task itself succeeds even when the request fails; the failure is found only in
    // loadError.
    EXPECT_TRUE(first.done() && !first.failed());
    EXPECT_EQ(state().loadError, profile_texts::cannotConnect);
    EXPECT_FALSE(state().loading);

    Started<void> retry(controller.load());
    // The retry shows as loading again while it waits, and its success clears the earlier error.
    EXPECT_TRUE(state().loading);
    answerProfile(profileOf(u1));
    EXPECT_TRUE(retry.done());
    EXPECT_EQ(state().profile, profileOf(u1));
    EXPECT_FALSE(state().loadError);
}

}  // namespace
}  // namespace trivalo::profile
