#include "features/auth/presentation/gate/auth_gate_decision.h"
#include "features/auth/presentation/gate/auth_gate_model.h"

#include "core/navigation/navigator.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::auth {
namespace {

const AuthState signedInAna = AuthState::signedIn(QStringLiteral("ana"), 1);

TEST(AuthGateDecisionTest, ThePageFollowsTheSessionTheHistoryAndTheChild) {
    struct Case {
        AuthState state;
        bool history;
        bool child;
        GateView expected;
        const char* why;
    } cases[] = {
        {AuthState::initial(), true, false, {GatePage::retainedHistory, false}, "restoring over the history"},
        {signedInAna, true, false, {GatePage::retainedHistory, false}, "signed in over the history"},
        {AuthState::signedOut(), true, false, {GatePage::signIn, false}, "signed out, history on"},
        {AuthState::reconnecting(), true, true, {GatePage::empty, false}, "group route while restoring"},
        {signedInAna, true, true, {GatePage::signedIn, false}, "group route signed in"},
        {AuthState::signInFailed(QStringLiteral("x")), true, true, {GatePage::signIn, false}, "refused sign-in"},
        {AuthState::initial(), false, false, {GatePage::startupPreview, true}, "preview allowed"},
        {AuthState::explicitOperation(), false, false, {GatePage::startupPreview, false}, "explicit operation"},
        {AuthState::initial(), false, true, {GatePage::startupPreview, false}, "never under a child"},
        {signedInAna, false, false, {GatePage::signedIn, false}, "home"},
        {AuthState::signedOut(), false, true, {GatePage::signIn, false}, "signed out, no history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decideGateView(c.state, c.history, c.child), c.expected);
    }
}

TEST(AuthGateDecisionTest, PrivateScreensGoWhenTheIdentityGoesOrRetainedHistoryEnds) {
    struct Case {
        AuthState previous;
        AuthState next;
        bool removes;
        const char* why;
    } cases[] = {
        {AuthState::initial(), AuthState::reconnecting(), false, "between two loading states"},
        {signedInAna, AuthState::explicitOperation(), true, "sign-out begins"},
        {signedInAna, AuthState::signedOut(), true, "invalidation"},
        {signedInAna, AuthState::signedIn(QStringLiteral("ana"), 2), true, "new generation"},
        {signedInAna, signedInAna, false, "same session"},
        {AuthState::initial(), AuthState::explicitOperation(), true, "retained history no longer allowed"},
        {AuthState::signedOut(), signedInAna, false, "a sign-in shows nothing private yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(removesPrivateRoutes(c.previous, c.next), c.removes);
    }
}

class FakeHistory final : public LocalHistoryHandle {
public:
    std::optional<StoredAuthenticatedSession> identity() const override { return owner; }
    QCoro::Task<void> retry() override {
        ++retries;
        co_return;
    }
    void requestSynchronization() override { ++synchronizations; }

    void setOwner(std::optional<StoredAuthenticatedSession> next) {
        owner = std::move(next);
        emit identityChanged();
    }

    std::optional<StoredAuthenticatedSession> owner;
    int retries = 0;
    int synchronizations = 0;
};

class AuthGateModelTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    navigation::Navigator navigator;
    navigation::Route gateRoute{QStringLiteral("/"), QUrl(QStringLiteral("qrc:/gate.qml"))};
    std::unique_ptr<AuthGateModel> gate;

    void build(AuthState initial, bool history = false) {
        navigator.push(gateRoute);
        AuthGateSetup setup;
        setup.localHistoryEnabled = history;
        setup.navigator = &navigator;
        setup.gateRoute = gateRoute;
        setup.isRouterPage = [this](const navigation::Route& route) { return route == gateRoute; };
        gate = std::make_unique<AuthGateModel>(std::move(setup), std::move(initial));
    }

    std::vector<QString> stackNames() const {
        std::vector<QString> names;
        for (const auto& route : navigator.routes()) names.push_back(route.name());
        return names;
    }

    void pushPrivate(const QString& name) { navigator.push(navigation::Route(name, QUrl(QStringLiteral("qrc:/p.qml")))); }
};

TEST_F(AuthGateModelTest, SignOutTakesEveryPrivateScreenAwayRightAfterTheChange) {
    build(signedInAna);
    pushPrivate(QStringLiteral("chat"));
    pushPrivate(QStringLiteral("settings"));
    clock.flushMicrotasks();
    gate->setAuthState(AuthState::explicitOperation());
    EXPECT_EQ(navigator.depth(), 3) << "removal waits for the change to be delivered";
    clock.flushMicrotasks();
    EXPECT_EQ(stackNames(), std::vector<QString>{QStringLiteral("/")});
    gate->setAuthState(AuthState::signedOut());
    EXPECT_EQ(gate->page(), QStringLiteral("sign-in"));
}

TEST_F(AuthGateModelTest, AGateGoneBeforeTheRemovalRunsLeavesTheStackAlone) {
    build(signedInAna);
    pushPrivate(QStringLiteral("chat"));
    clock.flushMicrotasks();
    gate->setAuthState(AuthState::explicitOperation());
    ASSERT_EQ(clock.pendingMicrotaskCount(), 1u);
    gate.reset();
    clock.flushMicrotasks();
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(AuthGateModelTest, NothingIsScheduledWhenTheGateIsOnTopOrTheSessionIsTheSame) {
    build(signedInAna);
    clock.flushMicrotasks();
    gate->setAuthState(AuthState::signedOut());
    EXPECT_EQ(clock.pendingMicrotaskCount(), 0u);

    gate->setAuthState(signedInAna);
    pushPrivate(QStringLiteral("chat"));
    clock.flushMicrotasks();
    gate->setAuthState(signedInAna);
    clock.flushMicrotasks();
    EXPECT_EQ(navigator.depth(), 2);
}

TEST_F(AuthGateModelTest, ARouterPageAboveTheGateStopsTheRemoval) {
    build(signedInAna);
    const navigation::Route routerPage(QStringLiteral("router"), QUrl(QStringLiteral("qrc:/r.qml")));
    navigator.push(routerPage);
    pushPrivate(QStringLiteral("chat"));
    clock.flushMicrotasks();
    auto isRouter = [&](const navigation::Route& route) { return route == gateRoute || route == routerPage; };
    AuthGateSetup routed;
    routed.navigator = &navigator;
    routed.gateRoute = gateRoute;
    routed.isRouterPage = isRouter;
    AuthGateModel routedGate(std::move(routed), signedInAna);
    routedGate.setAuthState(AuthState::signedOut());
    clock.flushMicrotasks();
    EXPECT_EQ(stackNames(), (std::vector<QString>{QStringLiteral("/"), QStringLiteral("router")}));
}

TEST_F(AuthGateModelTest, AReplacedHistoryOrANewHistoryOwnerRemovesPrivateScreens) {
    build(signedInAna, true);
    auto first = std::make_shared<FakeHistory>();
    first->owner = StoredAuthenticatedSession{QStringLiteral("ana"), 1};
    gate->setLocalHistory(first);
    pushPrivate(QStringLiteral("chat"));
    clock.flushMicrotasks();

    first->setOwner(StoredAuthenticatedSession{QStringLiteral("ana"), 1});  // unchanged value
    clock.flushMicrotasks();
    EXPECT_EQ(navigator.depth(), 2);

    first->setOwner(StoredAuthenticatedSession{QStringLiteral("ana"), 2});
    clock.flushMicrotasks();
    EXPECT_EQ(navigator.depth(), 1);

    pushPrivate(QStringLiteral("settings"));
    clock.flushMicrotasks();
    gate->setLocalHistory(std::make_shared<FakeHistory>());
    clock.flushMicrotasks();
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(AuthGateModelTest, StartUpPagesExistOnlyWhileShownAndFollowTheirInput) {
    int made = 0;
    navigator.push(gateRoute);
    AuthGateSetup setup;
    setup.navigator = &navigator;
    setup.gateRoute = gateRoute;
    setup.makeStartupPreview = [&made](AuthGateModel&) {
        ++made;
        return std::make_unique<QObject>();
    };
    AuthGateModel model(std::move(setup), AuthState::initial());
    ASSERT_NE(model.startupPreview(), nullptr);
    model.setAuthState(AuthState::reconnecting());
    EXPECT_EQ(made, 1) << "same page, same input: kept";
    model.setAuthState(AuthState::explicitOperation());
    EXPECT_EQ(made, 2) << "the list is no longer allowed: a new page";
    EXPECT_FALSE(model.previewAllowed());
    model.setAuthState(signedInAna);
    EXPECT_EQ(model.startupPreview(), nullptr);
    EXPECT_EQ(model.page(), QStringLiteral("signed-in"));
}

TEST_F(AuthGateModelTest, TheRetainedHistoryPageIsRemadeOverEachNewHistoryController) {
    navigator.push(gateRoute);
    std::vector<LocalHistoryHandle*> madeOver;
    AuthGateSetup setup;
    setup.localHistoryEnabled = true;
    setup.navigator = &navigator;
    setup.gateRoute = gateRoute;
    setup.makeRetainedHistory = [&madeOver](AuthGateModel& model) {
        madeOver.push_back(model.localHistory());
        return std::make_unique<QObject>();
    };
    AuthGateModel model(std::move(setup), AuthState::initial());
    auto first = std::make_shared<FakeHistory>();
    model.setLocalHistory(first);
    auto second = std::make_shared<FakeHistory>();
    model.setLocalHistory(second);
    EXPECT_EQ(madeOver, (std::vector<LocalHistoryHandle*>{nullptr, first.get(), second.get()}));
}

}  // namespace
}  // namespace trivalo::auth
