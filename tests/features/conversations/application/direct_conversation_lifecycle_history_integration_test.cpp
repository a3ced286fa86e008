/*
 * Follows direct conversation changes from the lifecycle repository to the server and back through
 * the synchronised local history into the active and archived lists. Two containers take part: the
 * process container owns the history controller, and the session scope on top of it holds the
 * repository and a counting wrapper around the server's data source. The counter tells a change
 * that was sent to the server from one that was only read back. The tests cover local changes, a
 * change from another device, a block, and a pin whose re-read fails. Tear-down releases the scope
 * first and lets the history settle before the process container goes.
 */
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/conversations_remote_data_source.h"
#include "features/conversations/data/conversations_rest_fixture.h"
#include "features/conversations/data/direct_conversation_lifecycle_remote_data_source.h"
#include "features/conversations/data/keyring_history_folder.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "features/conversations/data/messages_remote_data_source.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::waitForTask;
using Owner = auth::StoredAuthenticatedSession;
using Scope = ConversationListScope;

using trivalo::testing::waitUntil;

// The storage is passed by value into a free function, so the coroutine frame owns a reference to
// it. In a coroutine lambda the captures would belong to the lambda object, which may be gone when
// the body resumes.
QCoro::Task<std::optional<Owner>> readBinding(std::shared_ptr<std::optional<Owner>> stored) { co_return *stored; }
// The new owner replaces whatever was stored, and the save always reports success.
QCoro::Task<bool> saveBinding(std::shared_ptr<std::optional<Owner>> stored, Owner owner) {
    *stored = std::move(owner);
    co_return true;
}

// The server's own data source, counting the calls that reach it.
class CountingDataSource final : public DirectConversationLifecycleDataSource {
public:
    explicit CountingDataSource(std::shared_ptr<DirectConversationLifecycleDataSource> server)
        : _server(std::move(server)) {}

    // Each method counts before it forwards, so calls that the server rejects are included, and so
    // is the read of a block status.
    int calls = 0;

    QCoro::Task<void> archive(QString id) override {
        ++calls;
        return _server->archive(std::move(id));
    }
    QCoro::Task<void> unarchive(QString id) override {
        ++calls;
        return _server->unarchive(std::move(id));
    }
    QCoro::Task<void> mute(QString id, DirectConversationMuteDuration duration) override {
        ++calls;
        return _server->mute(std::move(id), duration);
    }
    QCoro::Task<void> unmute(QString id) override {
        ++calls;
        return _server->unmute(std::move(id));
    }
    QCoro::Task<void> pin(QString id) override {
        ++calls;
        return _server->pin(std::move(id));
    }
    QCoro::Task<void> unpin(QString id) override {
        ++calls;
        return _server->unpin(std::move(id));
    }
    QCoro::Task<void> removeFromList(QString id) override {
        ++calls;
        return _server->removeFromList(std::move(id));
    }
    QCoro::Task<void> clearHistory(QString id) override {
        ++calls;
        return _server->clearHistory(std::move(id));
    }
    QCoro::Task<void> blockUser(QString id) override {
        ++calls;
        return _server->blockUser(std::move(id));
    }
    QCoro::Task<void> unblockUser(QString id) override {
        ++calls;
        return _server->unblockUser(std::move(id));
    }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString id) override {
        ++calls;
        return _server->getBlockStatus(std::move(id));
    }

private:
    std::shared_ptr<DirectConversationLifecycleDataSource> _server;
};

// Ana signed in as the app runs her: the session scope over the development backend, her history
// in a temporary folder with its key in the real key store, the realtime connection, and the
// lifecycle repository as its providers build it (lists read from the history).
class DirectLifecycleHistoryTest : public RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        // The conversation is made before the session starts, so it is already on the server when
        // the history is first synchronised.
        conversationId = waitForTask(RemoteConversationsDataSource(client).createDirect(ruiId)).id;

        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.apiBaseUrl = server->baseUrl();
        environment.wsUrl = server->socketUrl();
        // The same user and number are used for the scope's identity further down; the two have to
        // describe one session.
        const auth::AuthState signedIn = auth::AuthState::signedIn(anaId, 1);
        // The history controller is overridden here, in the container that outlives the scope, so
        // ending the session does not destroy it.
        process = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(config::appEnvironmentProvider, environment),
            state::overrideWithValue(platform::clockProvider, &async::systemClock()),
            state::overrideWithValue(config::apiTokenStoreProvider,
                                     std::shared_ptr<auth::TokenStore>(std::make_shared<auth::InMemoryTokenStore>(
                                         QStringLiteral("token-ana"), std::nullopt))),
            state::overrideWithValue(auth::sessionSecureStoreProvider, std::shared_ptr<platform::SecureStore>(
                                                                           std::make_shared<platform::FakeSecureStore>())),
            state::overrideWithValue(auth::sessionAuthStateProvider, signedIn),
            state::overrideWith(localHistoryControllerProvider,
                                [this, environment, signedIn](state::Ref&) {
                                    LocalHistoryController::Dependencies d;
                                    d.environmentId = historyEnvironmentId(environment);
                                    // The factory comes from the fixture's own folder, which ties
                                    // the stored history to this one test.
                                    d.factory = std::make_shared<LocalHistoryFactory>(folder.factory());
                                    // Read and save share one optional, so an owner saved by the
                                    // controller is what a later read returns.
                                    d.bindings.read = [stored = binding](QString) { return readBinding(stored); };
                                    d.bindings.save = [stored = binding](QString, Owner owner, std::function<bool()>) {
                                        return saveBinding(stored, std::move(owner));
                                    };
                                    d.readAuthState = [signedIn] { return signedIn; };
                                    // The client is looked up through the fixture when it is asked
                                    // for, so the fixture has to outlive the controller.
                                    d.makeSource = LocalHistoryController::restSource([this] { return client; });
                                    d.clock = &async::systemClock();
                                    auto controller = std::make_unique<LocalHistoryController>(std::move(d));
                                    // The controller is told of the sign-in before it is handed
                                    // out, so whoever reads the provider first already finds it
                                    // working for Ana.
                                    controller->authChanged(signedIn);
                                    return controller;
                                }),
        });
        scope = std::make_unique<auth::SessionScope>(
            *process, std::vector<state::Override>{state::overrideWith(
                          directConversationLifecycleDataSourceProvider,
                          [this](state::Ref& ref) -> std::shared_ptr<DirectConversationLifecycleDataSource> {
                              // The wrapper is kept in the fixture as well, since the tests read
                              // its counter while the repository uses it. It is set only once the
                              // provider has been built.
                              counting = std::make_shared<CountingDataSource>(
                                  std::make_shared<RemoteDirectConversationLifecycleDataSource>(
                                      ref.watch(auth::authApiClientProvider)));
                              return counting;
                          })});
        // The scope is given its identity before its container is used below.
        scope->follow(auth::AuthenticatedSessionIdentity{anaId, 1});
        // Nothing is done with the values; holding the subscription keeps the bootstrap provider
        // in use until tear-down closes it.
        bootstrap = scope->container()->listen(authenticatedConversationLifecycleBootstrapProvider,
                                               [](const auto&, const auto&) {});
        // Both lists are loaded before the test body, so a conversation missing from one of them
        // is a finding and not a list that was never read.
        waitForTask(repository().fetchActive());
        waitForTask(repository().fetchArchived());
    }

    // The order matters: the subscription and the scope go first because they depend on the
    // process container. The history is then disposed and awaited while that container still owns
    // it, and the reference to it must not be used after the last reset.
    void TearDown() override {
        bootstrap.close();
        scope.reset();
        LocalHistoryController& history = controller();
        history.dispose();
        waitForTask(history.settled());
        process.reset();
    }

    DirectConversationLifecycleRepository& repository() {
        return scope->container()->read(directConversationLifecycleRepositoryProvider.controller);
    }
    // This reads from the process container, not the scope's, so it still works in tear-down after
    // the scope is gone.
    LocalHistoryController& controller() { return process->read(localHistoryControllerProvider.controller); }
    // An operation with no recorded mutation gives nullopt, which also fails a comparison with
    // success.
    std::optional<DirectConversationMutationStatus> statusOf(DirectConversationOperation operation) {
        const auto state = repository().mutationState(conversationId, operation);
        return state ? std::optional(state->status) : std::nullopt;
    }
    // Gives nullptr when that list does not hold the conversation. The tests look it up again
    // after each change, because a change can move it to the other list.
    const ConversationSummary* shown(Scope which) { return repository().state().scope(which).find(conversationId); }

    QString conversationId;
    // Members are destroyed in reverse order, so the folder, declared before the containers, is
    // still there if they are released by the fixture's destructor.
    KeyringHistoryFolder folder;
    std::shared_ptr<std::optional<Owner>> binding = std::make_shared<std::optional<Owner>>();
    std::shared_ptr<CountingDataSource> counting;
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
    state::Subscription bootstrap;
};

TEST_F(DirectLifecycleHistoryTest, EachChangeShowsInTheListsReReadFromTheHistory) {
    ASSERT_NE(shown(Scope::active), nullptr) << "the new conversation is read from the history";
    struct Step {
        const char* what;
        std::function<QCoro::Task<void>()> change;
        // Unarchiving is recorded under the archive operation, so both of the first two steps look
        // up the same mutation.
        DirectConversationOperation operation;
        Scope listedIn;
        bool muted;
    };
    // The steps build on each other and cannot be reordered: the second undoes the first, and the
    // mute expects the conversation back in the active list.
    const Step steps[] = {
        {"archive", [this] { return repository().archive(conversationId); }, DirectConversationOperation::archive,
         Scope::archived, false},
        {"unarchive", [this] { return repository().unarchive(conversationId); }, DirectConversationOperation::archive,
         Scope::active, false},
        {"mute", [this] { return repository().mute(conversationId, DirectConversationMuteDuration::oneHour); },
         DirectConversationOperation::mute, Scope::active, true},
    };
    for (const Step& step : steps) {
        waitForTask(step.change());
        // The conversation must be in exactly one list: after "archive" it is found in the
        // archived one and must be absent from the active one.
        const Scope other = step.listedIn == Scope::active ? Scope::archived : Scope::active;
        const ConversationSummary* summary = shown(step.listedIn);
        // Fatal because the checks below dereference the summary.
        ASSERT_NE(summary, nullptr) << step.what;
        EXPECT_EQ(shown(other), nullptr) << step.what;
        EXPECT_EQ(summary->isArchived(), step.listedIn == Scope::archived) << step.what;
        EXPECT_EQ(summary->isMuted(), step.muted) << step.what;
        EXPECT_EQ(repository().isEffectivelyMuted(conversationId), step.muted) << step.what;
        // A list that was not re-read after the change would be stale; the pin test below shows
        // that case.
        EXPECT_FALSE(repository().state().scope(step.listedIn).isStale) << step.what;
        EXPECT_EQ(statusOf(step.operation), DirectConversationMutationStatus::success) << step.what;
        // What the lists show is what the synchronised history holds.
        const auto stored = std::find_if(controller().state().conversations.begin(),
                                         controller().state().conversations.end(),
                                         [this](const ConversationSummary& c) { return c.id() == conversationId; });
        // The history's own entry is searched for separately, so a list that was changed without
        // the history following it fails here.
        ASSERT_NE(stored, controller().state().conversations.end()) << step.what;
        EXPECT_EQ(stored->isArchived(), summary->isArchived()) << step.what;
        EXPECT_EQ(stored->isMuted(), summary->isMuted()) << step.what;
    }
}

TEST_F(DirectLifecycleHistoryTest, AChangeMadeOnAnotherDeviceReachesTheListsThroughTheRealtimeConnection) {
    // The change is made only once the connection is up, since the test is about it arriving that
    // way.
    ASSERT_TRUE(waitUntil([this] { return process->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    // The request goes straight to the server with Ana's token and so passes by the counting
    // wrapper.
    const auto archived = server->control("PUT", QStringLiteral("/api/v1/conversations/%1/archive").arg(conversationId),
                                          nullptr, QStringLiteral("token-ana"));
    ASSERT_LT(archived.status, 300) << archived.body.dump();
    // The test asks for no fetch here; the wait ends only when the repository has moved the
    // conversation by itself.
    ASSERT_TRUE(waitUntil([this] { return shown(Scope::archived) != nullptr; }));
    EXPECT_EQ(shown(Scope::active), nullptr);
    // Zero calls show that the lists changed without this session sending a lifecycle request of
    // its own.
    EXPECT_EQ(counting->calls, 0);
}

TEST_F(DirectLifecycleHistoryTest, OnceAnaBlocksRuiHisSendFails) {
    waitForTask(repository().block(conversationId, ruiId));
    // The status is kept by the other user's id, not by the conversation's.
    EXPECT_EQ(repository().state().blockStatuses.at(ruiId), DirectConnectionAvailability::pausedByCurrentUser);

    // Rui sends through a client with his own token, outside Ana's session.
    RemoteMessagesDataSource ruisMessages(clientFor(QStringLiteral("token-rui")));
    try {
        waitForTask(ruisMessages.sendText(conversationId, QStringLiteral("k-1"), QStringLiteral("oi")));
        // Reached only when nothing was thrown; without it an accepted send would pass unnoticed.
        ADD_FAILURE() << "the send succeeded";
    } catch (const MessagesException& failure) {
        // The two sides see different states: Ana's says that she paused the connection, while Rui
        // is only told that it is unavailable.
        EXPECT_EQ(failure.availability(), DirectConnectionAvailability::unavailable);
    }
}

TEST_F(DirectLifecycleHistoryTest, AnAcceptedPinWhoseReReadFailedIsCompletedWithoutAskingTheServerAgain) {
    // Enough failed synchronisations for the pin's re-read, even when the realtime event's re-read
    // runs first on its own.
    const auto queued = server->control("POST", QStringLiteral("/__dev/history-sync/failures"),
                                        Json{{"userId", utf8(anaId)}, {"status", 500}, {"times", 2}});
    ASSERT_EQ(queued.status, 200) << queued.body.dump();
    // Later checks compare with this value, so calls made during set-up do not matter.
    const int before = counting->calls;
    // The pin throws although the server took it. The counter still rises by exactly one, which
    // places the failure in the re-read and not in the request.
    EXPECT_ANY_THROW(waitForTask(repository().pin(conversationId)));
    EXPECT_EQ(counting->calls, before + 1);
    const auto failed = repository().mutationState(conversationId, DirectConversationOperation::pin);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->status, DirectConversationMutationStatus::failure);
    // The phase and the committed flag together let a retry finish the re-read alone instead of
    // sending the pin again.
    EXPECT_EQ(failed->failurePhase, std::optional(DirectConversationMutationFailurePhase::refresh));
    EXPECT_TRUE(failed->remoteCommitted);
    // The active list is marked stale because the pin is on the server but has not been read back
    // into it.
    EXPECT_TRUE(repository().state().scope(Scope::active).isStale);

    // The history recovers once the queued failures are used up.
    for (int pass = 0; pass < 3 && (controller().state().issue || pass == 0); ++pass) {
        // The first pass always runs, and further ones only while an issue remains, up to three.
        // With two failures queued, even two failing passes leave a third that can succeed.
        waitForTask(controller().requestSynchronization());
    }
    // The message is built only when the check fails, and then the issue has a value to print.
    ASSERT_FALSE(controller().state().issue.has_value()) << controller().state().issue->toStdString();

    waitForTask(repository().retryMutationReconciliation(conversationId, DirectConversationOperation::pin));
    // The count is still one above the starting value, so the retry read the history and did not
    // pin a second time.
    EXPECT_EQ(counting->calls, before + 1) << "the server accepted the pin already";
    EXPECT_EQ(statusOf(DirectConversationOperation::pin), DirectConversationMutationStatus::success);
    ASSERT_NE(shown(Scope::active), nullptr);
    EXPECT_TRUE(shown(Scope::active)->isPinned());
    // Completing the retry used up the pending re-read, so a second attempt is refused with an
    // exception.
    EXPECT_ANY_THROW(waitForTask(repository().retryMutationReconciliation(conversationId, DirectConversationOperation::pin)))
        << "nothing is pending once it completed";
}

}  // namespace
}  // namespace trivalo::conversations::testing
