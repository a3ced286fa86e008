#include "core/session/auth_session_invalidation_signal.h"
#include "core/session/auth_state.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::auth {
namespace {

TEST(AuthStateTest, OnlyTheSignedInStateCarriesAnIdentity) {
    struct Case {
        AuthState state;
        AuthStatus status;
        bool retainedHistoryAllowed;
        bool hasIdentity;
    };
    const Case cases[] = {
        {AuthState::initial(), AuthStatus::loading, true, false},
        {AuthState::reconnecting(), AuthStatus::loading, true, false},
        {AuthState::explicitOperation(), AuthStatus::loading, false, false},
        {AuthState::signedIn("ana", 3), AuthStatus::authenticated, true, true},
        {AuthState::signedOut(), AuthStatus::unauthenticated, true, false},
        {AuthState::signInFailed("E-mail ou senha inválidos."), AuthStatus::unauthenticated, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.status(), c.status);
        EXPECT_EQ(c.state.retainedHistoryAllowed(), c.retainedHistoryAllowed);
        EXPECT_EQ(c.state.sessionIdentity().has_value(), c.hasIdentity);
        EXPECT_EQ(c.state.generation() > 0, c.hasIdentity);
    }
    EXPECT_EQ(AuthState::reconnecting().message(), QString("Reconectando à sua conta…"));
    EXPECT_EQ(AuthState::signedIn("ana", 3).sessionIdentity(), (AuthenticatedSessionIdentity{"ana", 3}));
    EXPECT_EQ(toString(AuthStatus::unauthenticated), "AuthStatus.unauthenticated");
}

TEST(AuthStateTest, TheSameUserInAnotherGenerationIsAnotherSession) {
    const AuthenticatedSessionIdentity first{"ana", 1};
    const AuthenticatedSessionIdentity second{"ana", 2};
    EXPECT_NE(first, second);
    EXPECT_EQ(first, (AuthenticatedSessionIdentity{"ana", 1}));
    EXPECT_EQ(qHash(first), qHash(AuthenticatedSessionIdentity{"ana", 1}));
}

TEST(AuthSessionInvalidationSignalTest, CallsTheListenersRegisteredWhenItStartsInOrder) {
    AuthSessionInvalidationSignal signal;
    signal.invalidate();  // nobody listening: nothing happens

    QStringList calls;
    int a = 0, b = 0, c = 0, late = 0;
    signal.addListener(&a, [&] {
        calls << "a";
        signal.removeListener(&b);
        signal.addListener(&late, [&] { calls << "late"; });
    });
    signal.addListener(&b, [&] { calls << "b"; });
    signal.addListener(&a, [&] { calls << "a again"; });
    signal.addListener(&c, [&] { calls << "c"; });

    signal.invalidate();
    EXPECT_EQ(calls, QStringList({"a", "b", "c"}));
    calls.clear();
    signal.invalidate();
    EXPECT_EQ(calls, QStringList({"a", "c", "late"}));
}

}  // namespace
}  // namespace trivalo::auth
