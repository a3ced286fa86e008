#include "features/calls/presentation/page/direct_call_page_model.h"

#include "../application/call_source_fakes.h"
#include "core/config/app_environment_providers.h"
#include "core/navigation/messenger.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/direct_call_peer_identity.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/local_history/history_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace testing;

QCoro::Task<std::optional<auth::StoredAuthenticatedSession>> noBinding(QString) { co_return std::nullopt; }
QCoro::Task<bool> noSave(QString, auth::StoredAuthenticatedSession, std::function<bool()>) { co_return false; }

// What the peer lookups list of the session's conversations: the test changes it as it goes.
QCoro::Task<QList<conversations::ConversationSummary>> listing(QList<conversations::ConversationSummary> summaries) {
    co_return summaries;
}

conversations::ConversationSummary directWith(const QString& peerName) {
    conversations::Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    conversations::Contact theirs;
    theirs.id = peer;
    theirs.name = peerName;
    conversations::ConversationSummary::Fields f;
    f.id = QStringLiteral("d");
    f.title = QStringLiteral("d");
    f.members = {mine, theirs};
    f.type = conversations::ConversationType::direct;
    return conversations::ConversationSummary(std::move(f));
}

// The page over the app's own providers: a signed-in process scope in API mode whose session
// scope holds a scripted call repository, opened and closed as the root does it.
class DirectCallPageSourcesTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::shared_ptr<conversations::RemoteRealtimeDataSource> realtime = idleRealtime(clock);
    std::shared_ptr<ScriptedCallRepository> repository = std::make_shared<ScriptedCallRepository>();
    std::unique_ptr<state::ProviderContainer> process = std::make_unique<state::ProviderContainer>(std::vector{
        state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }),
        state::overrideWithValue(config::useApiServicesProvider, true),
        state::overrideWithValue(platform::clockProvider, &clock),
        state::overrideWith(conversations::remoteRealtimeDataSourceProvider, [this](state::Ref&) { return realtime; }),
        // A history that opens nothing: the page reads the conversations, not the store, and a real
        // store would still be opening on its worker when the test ends.
        state::overrideWith(conversations::localHistoryControllerProvider,
                            [this](state::Ref&) {
                                conversations::LocalHistoryController::Dependencies d;
                                d.factory = std::make_shared<conversations::LocalHistoryFactory>(
                                    conversations::LocalHistoryFactory::Dependencies{});
                                d.bindings.read = noBinding;
                                d.bindings.save = noSave;
                                d.readAuthState = [this] { return auth; };
                                d.clock = &clock;
                                return std::make_unique<conversations::LocalHistoryController>(std::move(d));
                            }),
        state::overrideWith(auth::sessionScopeProvider,
                            [this](state::Ref& ref) {
                                auto scope = std::make_shared<auth::SessionScope>(
                                    ref.container(),
                                    std::vector{state::overrideWithValue(directCallRepositoryProvider,
                                                                         std::shared_ptr<DirectCallRepository>(repository)),
                                                state::overrideWithValue(callMediaRealtimeClientProvider,
                                                                         std::shared_ptr<CallMediaRealtimeClient>()),
                                                state::overrideWith(directCallPeerConversationSourceProvider,
                                                                    [this](state::Ref&) {
                                                                        return DirectCallPeerConversationSource{
                                                                            {}, [this](conversations::ConversationListScope scope) {
                                                                                return listing(scope == conversations::ConversationListScope::active
                                                                                                   ? activeSummaries
                                                                                                   : QList<conversations::ConversationSummary>{});
                                                                            }};
                                                                    })});
                                ref.onDispose([scope] { scope->close(); });
                                return scope;
                            }),
    });
    QList<conversations::ConversationSummary> activeSummaries;
    std::unique_ptr<DirectCallPageModel> model;

    void SetUp() override {
        model = std::make_unique<DirectCallPageModel>(DirectCallPageModel::Dependencies{
            .sources = makeDirectCallPageSources(*process), .messenger = nullptr, .newClientId = {}});
    }

    void TearDown() override {
        model.reset();
        process->dispose();
        clock.pump();
    }

    void follow(auth::AuthState next) {
        auth = std::move(next);
        process->invalidate(auth::sessionAuthStateProvider);
        process->read(auth::sessionScopeProvider)->follow(auth.sessionIdentity());
        clock.pump();
    }

    DirectCallSession ringingFromPeer() const {
        DirectCallSession call;
        call.callId = QStringLiteral("0000000000000000000000a1");
        call.callerUserId = peer;
        call.calleeUserId = me;
        call.status = DirectCallStatus::ringing;
        call.revision = 1;
        const auto now = formatting::Instant::fromMillisecondsSinceEpoch(clock.now().toMSecsSinceEpoch());
        call.createdAt = now;
        call.ringingAt = now;
        call.ringExpiresAt = now.addMilliseconds(30'000);
        return call;
    }
};

TEST_F(DirectCallPageSourcesTest, ThePictureFollowsTheSignedInSessionsCall) {
    EXPECT_TRUE(model->picture().empty);

    repository->active = ringingFromPeer();
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_FALSE(model->picture().empty);
    EXPECT_TRUE(model->picture().incomingRinging);
    EXPECT_EQ(model->picture().statusText, QStringLiteral("Chamada de voz recebida"));
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
    EXPECT_EQ(model->picture().secondaryAction, DirectCallSecondaryAction::replyWithMessage);

    follow(auth::AuthState::signedOut());
    EXPECT_TRUE(model->picture().empty);
}

// The callee's own lookup is never remembered: once it no longer names the peer (here a lookup
// made again that finds nobody), the page is back to "Contacto".
TEST_F(DirectCallPageSourcesTest, TheCalleesLookupIsNotRememberedOnceItStopsNamingThePeer) {
    activeSummaries = {directWith(QStringLiteral("Ana"))};
    repository->active = ringingFromPeer();
    follow(auth::AuthState::signedIn(me, 3));
    ASSERT_TRUE(model->picture().lookupCallId.has_value());
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Ana"));

    activeSummaries.clear();
    state::ProviderContainer* session = auth::openSessionContainer(*process);
    ASSERT_NE(session, nullptr);
    session->invalidate(directCallPeerConversationSourceProvider);
    clock.pump();
    EXPECT_EQ(model->picture().peerName, QStringLiteral("Contacto"));
    EXPECT_FALSE(model->picture().hasName);
}

TEST_F(DirectCallPageSourcesTest, AStartAndItsFailureReachThePicture) {
    follow(auth::AuthState::signedIn(me, 3));
    const QPointer<DirectCallController> controller = process->read(currentDirectCallControllerProvider);
    ASSERT_FALSE(controller.isNull());
    controller->startVideoCall(peer);
    clock.pump();
    EXPECT_TRUE(model->picture().hasStartIntent());
    EXPECT_EQ(model->picture().peerUserId, peer);
    EXPECT_TRUE(model->picture().offersRetry);
    EXPECT_EQ(model->picture().errorLine, QStringLiteral("Sem ligação. Tente novamente."));
    EXPECT_EQ(model->picture().title, QStringLiteral("Chamada de vídeo"));

    model->abandonStartCall();
    clock.pump();
    EXPECT_FALSE(model->picture().hasStartIntent());
}

}  // namespace
}  // namespace trivalo::calls
