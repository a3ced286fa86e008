#include "core/session/auth_session_invalidation_signal.h"
#include "core/session/auth_state.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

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

TEST(AuthSessionInvalidationSignalTest, CallsTheListenersConnectedWhenItStartsInOrderWhileTheyLive) {
    AuthSessionInvalidationSignal signal;
    signal.invalidate();  // nobody listening: nothing happens

    QStringList calls;
    QObject a, c;
    auto b = std::make_unique<QObject>();
    QObject late;
    QObject::connect(&signal, &AuthSessionInvalidationSignal::invalidated, &a, [&] {
        calls << "a";
        QObject::connect(&signal, &AuthSessionInvalidationSignal::invalidated, &late, [&] { calls << "late"; });
    });
    QObject::connect(&signal, &AuthSessionInvalidationSignal::invalidated, b.get(), [&] { calls << "b"; });
    QObject::connect(&signal, &AuthSessionInvalidationSignal::invalidated, &c, [&] { calls << "c"; });

    signal.invalidate();
    EXPECT_EQ(calls, QStringList({"a", "b", "c"}));
    calls.clear();
    b.reset();  // a listener that is gone hears nothing more
    signal.invalidate();
    EXPECT_EQ(calls, QStringList({"a", "c", "late"}));
}

}  // namespace
}  // namespace trivalo::auth
