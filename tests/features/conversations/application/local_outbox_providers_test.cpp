/*
 * Checks which session the outbox is bound to and when it counts as online, by driving a provider
 * container whose inputs are fixture members. The overrides for the history state and the session
 * state read those members on each rebuild, so a test changes a member, invalidates its provider,
 * pumps the fake clock and then reads the outbox. The first test walks the session through sign-in
 * and sign-out against an open history. The second starts a realtime source on a fake socket from
 * a child container and watches the online flag in the parent.
 */
#include "features/conversations/application/local_outbox_providers.h"

#include "../data/realtime_fake_socket.h"
#include "core/session/session_providers.h"
#include "core/auth/token_store.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;

// The number matters as much as the user: signedIn("user-a", 1) matches this owner, while
// signedIn("user-a", 2) is another session and leaves the outbox unbound.
const StoredAuthenticatedSession owner{QStringLiteral("user-a"), 1};

// Only what binding looks at; no record is ever read here beyond an empty outbox.
class EmptyOutboxHistory final : public LocalHistoryOutboxAccess {
public:
    // setHistory writes this together with historyState, so that the access object and the state
    // provider name the same owner.
    std::optional<StoredAuthenticatedSession> shown;
    std::optional<StoredAuthenticatedSession> shownIdentity() const override { return shown; }
    bool localStorageReady() const override { return true; }
    // The empty list lets a bound outbox become ready without records, hence the expected view
    // {owner, true, {}}.
    QCoro::Task<std::vector<history::OutboxRecord>> outgoing(StoredAuthenticatedSession) override { co_return {}; }
    QCoro::Task<history::OutboxRecord> enqueueOutgoing(StoredAuthenticatedSession, history::OutboxRecord r,
                                                       std::optional<QString>) override {
        co_return r;
    }
    QCoro::Task<std::optional<bool>> conversationAvailable(StoredAuthenticatedSession, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<history::OutboxRecord>> markOutgoingDispatched(StoredAuthenticatedSession, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<history::OutboxRecord>> confirmOutgoing(StoredAuthenticatedSession, QString,
                                                                      history::VersionedPayload) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> failOutgoing(StoredAuthenticatedSession, QString) override { co_return false; }
    QCoro::Task<bool> cancelOutgoing(StoredAuthenticatedSession, QString) override { co_return false; }
    QCoro::Task<void> requestSynchronization() override { co_return; }
};

class LocalOutboxProvidersTest : public ::testing::Test {
protected:
    // Both the access object and the state change before the invalidation, because the rebuild may
    // look at either. Without an identity the state becomes {nullopt, false, revision}, so a
    // missing owner is not paired with a ready history.
    void setHistory(std::optional<StoredAuthenticatedSession> identity, std::int64_t revision = 1) {
        history->shown = identity;
        historyState = LocalHistoryOutboxState{identity, identity.has_value(), revision};
        container.invalidate(localHistoryOutboxStateProvider);
        clock.pump();
    }
    void setAuth(AuthState next) {
        auth = std::move(next);
        container.invalidate(auth::sessionAuthStateProvider);
        clock.pump();
    }
    const LocalOutboxView& view() { return container.read(localOutboxProvider); }
    LocalOutboxController& controller() { return container.read(localOutboxProvider.controller); }

    // Declared before the container, which is given this address; members are destroyed in reverse
    // order, so the container goes first.
    async::FakeClock clock;
    std::shared_ptr<EmptyOutboxHistory> history = std::make_shared<EmptyOutboxHistory>();
    LocalHistoryOutboxState historyState;
    AuthState auth = AuthState::initial();
    // Values given with overrideWithValue stay fixed. The two lambdas return the members as they
    // are at the moment of the rebuild, so a changed member needs an invalidate to be noticed.
    state::ProviderContainer container{{
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWithValue(auth::localHistoryEnabledProvider, true),
        state::overrideWithValue(localHistoryOutboxAccessProvider, std::static_pointer_cast<LocalHistoryOutboxAccess>(history)),
        state::overrideWith(localHistoryOutboxStateProvider, [this](state::Ref&) { return historyState; }),
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
    }};
};

TEST_F(LocalOutboxProvidersTest, TheOutboxIsBoundOnlyWhileTheSessionStateMatchesTheOpenHistory) {
    EXPECT_EQ(view(), LocalOutboxView{});
    // A restore may use the history opened for the stored session.
    setHistory(owner);
    EXPECT_EQ(view(), (LocalOutboxView{owner, true, {}}));

    struct Step {
        const char* what;
        AuthState auth;
        std::optional<StoredAuthenticatedSession> owner;
    };
    // The rows run in order on one container, so each starts from the binding the former one left.
    // The numbers 1, 2, 1 show the owner being withdrawn and then bound again while the history
    // itself stays open.
    const Step steps[] = {
        {"signed in as the history's session", AuthState::signedIn(owner.userId, 1), owner},
        {"another session of the same user", AuthState::signedIn(owner.userId, 2), std::nullopt},
        {"back to the history's session", AuthState::signedIn(owner.userId, 1), owner},
        {"an explicit sign-out running", AuthState::explicitOperation(), std::nullopt},
        {"signed out", AuthState::signedOut(), std::nullopt},
        {"signed in again", AuthState::signedIn(owner.userId, 1), owner},
    };
    for (const Step& step : steps) {
        setAuth(step.auth);
        EXPECT_EQ(view().owner, step.owner) << step.what;
        EXPECT_EQ(view().ready, step.owner.has_value()) << step.what;
    }

    // New local data withdraws the records until they are read again.
    LocalOutboxController* before = &controller();
    // The view is already ready when listening starts, yet the expected list begins with false:
    // the listener hears changes, not the value it finds.
    std::vector<bool> published;
    state::Subscription watching = container.listen(
        localOutboxProvider, [&](const std::optional<LocalOutboxView>&, const LocalOutboxView& next) {
            published.push_back(next.ready);
        });
    // Written directly instead of through setHistory, so the owner stays and just the revision
    // moves, from 1 to 2.
    historyState.localRevision = 2;
    container.invalidate(localHistoryOutboxStateProvider);
    clock.pump();
    EXPECT_EQ(published, (std::vector<bool>{false, true}));
    EXPECT_EQ(&controller(), before) << "a change of the history's state rebinds, it does not replace the outbox";

    setHistory(std::nullopt);
    EXPECT_EQ(view(), LocalOutboxView{});
}

TEST_F(LocalOutboxProvidersTest, TheBootstrapFollowsTheRealtimeConnectionWhileSignedIn) {
    auto tokens = std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), QStringLiteral("refresh"));
    // Null until the factory below runs, then the record of the newest socket, through which the
    // test opens and drops the connection.
    std::shared_ptr<testing::SocketRecord> socket;
    RemoteRealtimeDataSource::Dependencies dependencies;
    dependencies.socketUrl = QStringLiteral("ws://realtime.test/");
    dependencies.tokens = tokens;
    dependencies.clock = &clock;
    dependencies.refresh = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    dependencies.socketFactory = [&socket](const QString&, const testing::Json&) {
        socket = std::make_shared<testing::SocketRecord>();
        return std::make_unique<testing::FakeSocket>(socket);
    };
    auto source = std::make_shared<RemoteRealtimeDataSource>(std::move(dependencies));
    source->connect(QStringLiteral("tok"));

    setAuth(AuthState::signedIn(owner.userId, 1));
    setHistory(owner);
    // The source is overridden in this child container, while controller() reads the parent, so
    // the bootstrap has to carry the connection state from the child to the parent's outbox.
    auto session = std::make_unique<state::ProviderContainer>(
        container, state::ScopeKind::Identity,
        std::vector<state::Override>{state::overrideWithValue(outboxRealtimeSourceProvider, source)});
    std::shared_ptr<void> lease = startOutboxBootstrap(*session);
    EXPECT_FALSE(controller().isOnline()) << "not connected yet";

    socket->open();
    clock.pump();
    EXPECT_TRUE(controller().isOnline());
    socket->drop();
    clock.pump();
    EXPECT_FALSE(controller().isOnline());
    socket->open();
    clock.pump();
    EXPECT_TRUE(controller().isOnline());

    // Any change of the session state rebuilds it: offline unless still signed in.
    setAuth(AuthState::signedOut());
    EXPECT_FALSE(controller().isOnline());
    setAuth(AuthState::signedIn(owner.userId, 1));
    // No socket event happens between the sign-out and this sign-in. The socket was last opened
    // and not dropped, so the flag has to come from the connection's present state rather than
    // from its next event.
    EXPECT_TRUE(controller().isOnline()) << "connected right now";

    // The session's end takes the bootstrap with it.
    lease.reset();
    // The source is disposed last, after the check, so the offline flag cannot be explained by a
    // connection that the test closed itself.
    session->dispose();
    EXPECT_FALSE(controller().isOnline());
    source->dispose();
}

}  // namespace
}  // namespace trivalo::conversations
