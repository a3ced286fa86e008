#include "features/profile/application/current_profile_controller.h"

#include "profile_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

using testing::awaitFuture;
using testing::profileOf;
using testing::Started;

const QString u1 = QStringLiteral("u1");
const QString u2 = QStringLiteral("u2");

class CurrentProfileControllerTest : public testing::CurrentProfileTest {
protected:
    const CurrentProfileState& state() const { return current.state(); }
};

TEST_F(CurrentProfileControllerTest, ConcurrentAndForcedLoadsShareOneRequest) {
    current.setSession(u1, 1);
    auto first = load();
    auto second = load();
    auto forced = load(true);
    EXPECT_TRUE(state().loading);
    ASSERT_EQ(profiles->calls.size(), 1u);

    answer(0, profileOf(u1));
    for (const auto* started : {&first, &second, &forced}) {
        ASSERT_TRUE(started->done());
        EXPECT_EQ(started->value()->value().id, u1);
    }
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().profile, profileOf(u1));

    // A held profile answers without a request; force asks again.
    auto held = load();
    clock.flushMicrotasks();
    EXPECT_TRUE(held.done());
    EXPECT_EQ(profiles->calls.size(), 1u);
    auto again = load(true);
    EXPECT_EQ(profiles->calls.size(), 2u);
}

TEST_F(CurrentProfileControllerTest, AnswersOfAnEndedSessionAreDropped) {
    // Another account signs in while the first one's answer is still on its way.
    current.setSession(u1, 1);
    auto first = load();
    current.setSession(u2, 2);
    auto second = load();
    answer(1, profileOf(u2));
    answer(0, profileOf(u1));
    ASSERT_TRUE(first.done() && !first.failed());
    EXPECT_FALSE(first.value()->has_value());
    EXPECT_EQ(state().userId, u2);
    EXPECT_EQ(state().profile, profileOf(u2));

    // A sign-out while a request runs leaves the state empty.
    auto third = load(true);
    current.setSession(std::nullopt, 5);
    answer(2, profileOf(u2));
    EXPECT_EQ(state(), CurrentProfileState{});

    // The session's guard ends with its scope, before any new state arrives.
    current.setSession(u1, 3);
    auto fourth = load();
    life->end();
    answer(3, profileOf(u1));
    EXPECT_FALSE(state().profile);
}

TEST_F(CurrentProfileControllerTest, FollowsTheSessionState) {
    const auto signedIn = auth::AuthState::signedIn(u1, 1);
    current.follow(signedIn, true);
    EXPECT_TRUE(profiles->calls.empty());  // the session's scope opens in the same change
    clock.flushMicrotasks();
    ASSERT_EQ(profiles->calls.size(), 1u);
    fail(0, std::make_exception_ptr(ProfileException(profile_texts::cannotConnect)));
    EXPECT_EQ(state().error, profile_texts::cannotConnect);

    // The same session again keeps the state; without a profile it loads again.
    current.follow(signedIn, true);
    clock.flushMicrotasks();
    ASSERT_EQ(profiles->calls.size(), 2u);
    answer(1, profileOf(u1));
    current.follow(signedIn, true);
    clock.flushMicrotasks();
    EXPECT_EQ(profiles->calls.size(), 2u);
    EXPECT_EQ(state().profile, profileOf(u1));

    // The same user in a new session starts from nothing; the local mode loads nothing.
    current.follow(auth::AuthState::signedIn(u1, 2), false);
    clock.flushMicrotasks();
    EXPECT_EQ(profiles->calls.size(), 2u);
    EXPECT_EQ(state(), (CurrentProfileState{u1, 2, std::nullopt, false, std::nullopt, 0}));

    // Blanks are nobody.
    current.follow(auth::AuthState::signedIn(QStringLiteral("  "), 3), true);
    clock.flushMicrotasks();
    EXPECT_FALSE(state().hasSession());
    EXPECT_EQ(state().generation, 0);
    EXPECT_EQ(profiles->calls.size(), 2u);
}

TEST_F(CurrentProfileControllerTest, FailedLoadsKeepTheHeldProfileBesideTheirMessage) {
    current.setSession(u1, 1);
    auto first = load();
    answer(0, profileOf(u1));
    const struct {
        std::exception_ptr failure;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(ProfileException(profile_texts::sessionExpired)), profile_texts::sessionExpired},
        {std::make_exception_ptr(std::runtime_error("boom")), profile_texts::loadFailed},
    };
    for (const auto& c : cases) {
        auto reload = load(true);
        failLast(c.failure);
        EXPECT_TRUE(reload.failed());
        EXPECT_EQ(state().error, c.message);
        EXPECT_EQ(state().profile, profileOf(u1));
        EXPECT_FALSE(state().loading);
    }
    // Somebody else's profile is refused.
    auto foreign = load(true);
    answerLast(profileOf(u2));
    EXPECT_TRUE(foreign.failed());
    EXPECT_EQ(state().error, profile_texts::invalidResponse);
    EXPECT_EQ(state().profile, profileOf(u1));
}

QCoro::Task<Profile> answerNow(Profile profile) { co_return profile; }

QCoro::Task<Profile> refuse() {
    throw ProfileException(profile_texts::updateFailed);
    co_return Profile{};
}

TEST_F(CurrentProfileControllerTest, TheAvatarRevisionRisesOnlyWhenThePhotoChanged) {
    const QString a = QStringLiteral("/api/v1/profile/avatars/a.png");
    const QString b = QStringLiteral("/api/v1/profile/avatars/b.png");
    current.setSession(u1, 1);
    const struct {
        std::optional<QString> avatarUrl;
        std::optional<bool> confirmedWithAvatarChange;  // none: a forced reload
        int64_t revision;
    } steps[] = {
        {a, std::nullopt, 0},  // the first load never counts
        {a, std::nullopt, 0},
        {b, std::nullopt, 1},
        {std::nullopt, std::nullopt, 2},
        {std::nullopt, std::nullopt, 2},
        {a, std::nullopt, 3},
        {a, true, 4},  // a confirmed upload counts even with the same address
        {a, false, 4},
    };
    for (const auto& step : steps) {
        const Profile next = profileOf(u1, step.avatarUrl);
        if (step.confirmedWithAvatarChange) {
            Started<Profile> confirming(current.confirm([next] { return answerNow(next); },
                                                           *step.confirmedWithAvatarChange));
            clock.flushMicrotasks();
            ASSERT_TRUE(confirming.done() && !confirming.failed());
        } else {
            auto reload = load(true);
            answerLast(next);
        }
        EXPECT_EQ(state().avatarRevision, step.revision) << step.avatarUrl.value_or("none").toStdString();
        EXPECT_EQ(state().profile, next);
    }
}

TEST_F(CurrentProfileControllerTest, AnOvertakenChangeIsSupersededAndAnEndedSessionIsNot) {
    current.setSession(u1, 1);
    auto first = load();
    answer(0, profileOf(u1));

    // A forced reload after the change started: the reload publishes the server's state.
    async::Completer<Profile> saved;
    Started<Profile> saving(current.confirm([future = saved.future()] { return awaitFuture(future); }));
    auto reload = load(true);
    answer(1, profileOf(u1, std::nullopt, QStringLiteral("Ana Lima")));
    saved.complete(profileOf(u1, std::nullopt, QStringLiteral("Ana Lima")));
    clock.flushMicrotasks();
    ASSERT_TRUE(saving.failed());
    try {
        std::rethrow_exception(saving.error());
    } catch (const CurrentProfileOperationInvalidated& invalidated) {
        EXPECT_TRUE(invalidated.superseded());
    }

    // The same user signing in again is another session.
    async::Completer<Profile> late;
    Started<Profile> stale(current.confirm([future = late.future()] { return awaitFuture(future); }));
    current.setSession(u1, 2);
    late.complete(profileOf(u1));
    clock.flushMicrotasks();
    ASSERT_TRUE(stale.failed());
    try {
        std::rethrow_exception(stale.error());
    } catch (const CurrentProfileOperationInvalidated& invalidated) {
        EXPECT_FALSE(invalidated.superseded());
    }
    EXPECT_FALSE(state().profile);

    // An operation's own failure passes unchanged and publishes nothing.
    const CurrentProfileState before = state();
    Started<Profile> refused(current.confirm([] { return refuse(); }));
    clock.flushMicrotasks();
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace trivalo::profile
