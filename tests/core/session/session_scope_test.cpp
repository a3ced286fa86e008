/*
 * Checks that each session identity gets a container of its own, which is torn down when the
 * identity changes. Providers and signal handlers append to one shared log, so the order of
 * opening, creating, closing and disposing can be compared as a list of strings. A guard taken
 * from a session can still be asked after that session has ended, and the test service uses this
 * to report whether its session was current at disposal.
 */
#include "core/session/session_scope.h"

#include "core/state/provider_container.h"
#include "core/state/state_error.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::auth {
namespace {

// Gives ana#1 for user ana in generation 1, so two sessions of the same user stay distinct in the
// log.
QString nameOf(const AuthenticatedSessionIdentity& identity) {
    return identity.userId + u'#' + QString::number(identity.generation);
}

// Created on first use and shared by all tests of the process, which is why each test clears it
// first.
QStringList& log() {
    static QStringList entries;
    return entries;
}

// A session-bound service: logs its life, and whether its session was still current when it
// was disposed.
const state::Provider<QString> serviceProvider{
    [](state::Ref& ref) {
        const QString name = nameOf(ref.watch(sessionIdentityProvider));
        const SessionGuard guard = ref.watch(sessionGuardProvider);
        log() << "create " + name;
        // Captures copies, since the callback runs long after this function has returned. No
        // expected log contains the "(current!)" mark, so a guard that is invalidated too late
        // fails the comparison.
        ref.onDispose([name, guard] { log() << "dispose " + name + (guard.isCurrent() ? " (current!)" : ""); });
        return name;
    },
    {.name = QStringLiteral("service"), .scope = state::ScopeKind::Identity}};

const state::Provider<QString> greetingProvider{[](state::Ref&) { return QStringLiteral("hello"); },
                                                {.name = QStringLiteral("greeting"), .scope = state::ScopeKind::Identity}};

class SessionScopeTest : public ::testing::Test {
protected:
    void SetUp() override { log().clear(); }

    // Must be called before the first follow, or the first opening goes unlogged. The handler
    // reads the identity from the container, so that has to be usable when the signal arrives.
    void watch(SessionScope& scope) {
        QObject::connect(&scope, &SessionScope::opened, [](state::ProviderContainer* container) {
            log() << "open " + nameOf(container->read(sessionIdentityProvider));
        });
        QObject::connect(&scope, &SessionScope::closing, [&scope] {
            log() << QStringLiteral("closing, container %1").arg(scope.container() ? "still there" : "gone");
        });
    }

    // Follows `identity` and reads the service where it lives.
    void follow(SessionScope& scope, std::optional<AuthenticatedSessionIdentity> identity) {
        scope.follow(identity);
        // The read is what creates the service. Repeating it in the same session adds no second
        // "create" entry.
        if (scope.container() != nullptr) scope.container()->read(serviceProvider);
    }

    // Parent of the session containers. As a fixture member it outlives the scopes that the tests
    // create.
    state::ProviderContainer process;
};

TEST_F(SessionScopeTest, EachIdentityGetsAScopeOfItsOwnAndTheOldOneClosesFirst) {
    SessionScope scope(process);
    watch(scope);
    const AuthenticatedSessionIdentity ana{"ana", 1};
    const AuthenticatedSessionIdentity bia{"bia", 2};
    const AuthenticatedSessionIdentity anaAgain{"ana", 3};

    follow(scope, std::nullopt);
    EXPECT_EQ(scope.container(), nullptr);
    EXPECT_FALSE(scope.guard().isCurrent());
    EXPECT_THROW(process.read(serviceProvider), state::ScopeError);

    follow(scope, ana);
    state::ProviderContainer* first = scope.container();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind(), state::ScopeKind::Identity);
    EXPECT_EQ(first->parent(), &process);
    // Taken before the switch, so the test can ask the old session's guard afterwards.
    const SessionGuard anaGuard = scope.guard();
    EXPECT_EQ(anaGuard.identity(), ana);
    EXPECT_TRUE(anaGuard.isCurrent());
    // Session-bound providers are reached only through the session's container.
    EXPECT_THROW(process.read(serviceProvider), state::ScopeError);

    follow(scope, ana);  // the same session: nothing changes
    EXPECT_EQ(scope.container(), first);

    follow(scope, bia);  // straight to another identity
    EXPECT_FALSE(anaGuard.isCurrent());
    follow(scope, anaGuard.identity());  // an old identity comes back: a new scope, not the old one
    follow(scope, anaAgain);  // the same user in another session
    follow(scope, std::nullopt);
    EXPECT_EQ(scope.container(), nullptr);

    // At each switch the old service is disposed before the new container opens, and
    // scope.container() is already null when closing is signalled.
    EXPECT_EQ(log(), QStringList({"open ana#1", "create ana#1",
                                  "closing, container gone", "dispose ana#1", "open bia#2", "create bia#2",
                                  "closing, container gone", "dispose bia#2", "open ana#1", "create ana#1",
                                  "closing, container gone", "dispose ana#1", "open ana#3", "create ana#3",
                                  "closing, container gone", "dispose ana#3"}));
}

TEST_F(SessionScopeTest, EveryScopeGetsTheOverridesAndClosesWithTheProcess) {
    // Held by pointer so that the test can destroy it while the process container lives on.
    auto scope = std::make_unique<SessionScope>(
        process, std::vector<state::Override>{state::overrideWithValue(greetingProvider, QStringLiteral("olá"))});
    follow(*scope, AuthenticatedSessionIdentity{"ana", 1});
    EXPECT_EQ(scope->container()->read(greetingProvider), "olá");
    follow(*scope, AuthenticatedSessionIdentity{"bia", 2});
    EXPECT_EQ(scope->container()->read(greetingProvider), "olá");

    // Destroying the scope closes the open session.
    scope.reset();
    EXPECT_EQ(log().back(), "dispose bia#2");

    // The process's own scope closes with the process container.
    log().clear();
    {
        state::ProviderContainer owner;
        // The owner container holds this scope, so the reference is used before the owner is
        // disposed.
        SessionScope& own = *owner.read(sessionScopeProvider);
        follow(own, AuthenticatedSessionIdentity{"carla", 4});
        owner.dispose();
    }
    // No open or closing entries, because watch was not called for this scope.
    EXPECT_EQ(log(), QStringList({"create carla#4", "dispose carla#4"}));
}

}  // namespace
}  // namespace trivalo::auth
