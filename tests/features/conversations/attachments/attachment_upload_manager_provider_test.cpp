/*
 * Seeds stored upload queues for two users through the same preferences object the session will
 * read, then signs one of them in and checks which queue the manager picked up. The process
 * container is built from overrides for the clock, the secure store, the preferences and the file
 * folder; the session scope adds its own container on top, and the manager is read from there.
 * Pumping the fake clock after storing and after signing in lets the queued work finish before the
 * checks. Closing the scope must leave the manager inactive and disposed, with the preferences
 * untouched by later calls.
 */
#include "features/conversations/application/attachments/attachment_upload_manager_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_test_support.h"
#include "features/conversations/data/local_history/history_key_records.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

// Failed on purpose: a restored failed batch stays in the list and starts no upload, so the list
// can be checked as it was stored.
AttachmentUploadBatch failedBatch(const QString& id) {
    AttachmentUploadItem item;
    item.id = id + QStringLiteral("-item");
    item.file = {QStringLiteral("/home/ana/foto.jpg"), QStringLiteral("foto.jpg"), QStringLiteral("image/jpeg"),
                 AttachmentKind::image, 1024, false, std::nullopt};
    item.status = AttachmentUploadItemStatus::failed;
    AttachmentUploadBatch batch;
    batch.id = id;
    batch.conversationId = QStringLiteral("c1");
    batch.clientId = QStringLiteral("client-") + id;
    batch.items = {item};
    batch.status = AttachmentBatchStatus::failed;
    batch.error = QStringLiteral("Falha no envio do ficheiro.");
    return batch;
}

// The manager as the signed-in session builds it: over the stored queue of that environment and
// user only, and no longer active once the session's scope closes.
class AttachmentUploadManagerProviderTest : public ::testing::Test {
protected:
    AttachmentUploadManagerProviderTest() {
        environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        // The cast makes the override carry the Clock interface pointer rather than a FakeClock
        // pointer.
        overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        overrides.push_back(
            state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)));
        overrides.push_back(state::overrideWithValue(
            platform::fileLocationsProvider, std::make_shared<platform::FileLocations>(dir.path())));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
    }

    // Closes the scope while the container, clock and preferences still exist. A test may have
    // closed it already, so close() can be called twice here.
    ~AttachmentUploadManagerProviderTest() override {
        if (scope) scope->close();
    }

    // The key is built from the fixture's environment and the owner, so two owners get separate
    // queues in one preferences object. The pump comes before the local queue object goes out of
    // scope.
    void store(const QString& owner, const QList<AttachmentUploadBatch>& batches) {
        SharedPreferencesAttachmentUploadQueue queue(preferences, historyEnvironmentId(environment), owner);
        auto writing = queue.write({batches, false});
        clock.pump();
    }

    // The scope has no session container to read from until it follows an identity. The pump then
    // lets the manager restore its stored queue, so callers see the loaded list.
    std::shared_ptr<AttachmentUploadManager> signIn(const QString& userId) {
        scope = std::make_unique<auth::SessionScope>(*process, std::vector<state::Override>{});
        scope->follow(auth::AuthenticatedSessionIdentity{userId, 1});
        auto manager = scope->container()->read(attachmentUploadManagerProvider);
        clock.pump();
        return manager;
    }

    QTemporaryDir dir;
    async::FakeClock clock;
    config::AppEnvironment environment;
    std::shared_ptr<auth::testing::ScriptedSecureStore> secure = std::make_shared<auth::testing::ScriptedSecureStore>();
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::unique_ptr<state::ProviderContainer> process;
    // Built over *process and therefore declared after it, so that it is destroyed first.
    std::unique_ptr<auth::SessionScope> scope;
};

TEST_F(AttachmentUploadManagerProviderTest, TheSessionRestoresItsOwnQueueAndEndsWithItsScope) {
    // Both queues are stored before the sign-in; a manager that mixed up owners would list b-rui
    // or two batches.
    store(QStringLiteral("ana"), {failedBatch(QStringLiteral("b-ana"))});
    store(QStringLiteral("rui"), {failedBatch(QStringLiteral("b-rui"))});

    const std::shared_ptr<AttachmentUploadManager> manager = signIn(QStringLiteral("ana"));
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isActive());
    ASSERT_EQ(manager->batches().size(), 1);
    EXPECT_EQ(manager->batches().front().id, QStringLiteral("b-ana"));
    EXPECT_EQ(scope->container()->read(attachmentUploadManagerProvider), manager);  // one per identity

    scope->close();
    EXPECT_FALSE(manager->isActive());
    EXPECT_TRUE(manager->isDisposed());
    // Counted after the close, so the comparison below covers just what the cancel does.
    const int writes = preferences->writeCount();
    auto cancelling = manager->cancel(QStringLiteral("b-ana"));
    clock.pump();
    EXPECT_EQ(preferences->writeCount(), writes);  // the stored queue waits for the next start
}

}  // namespace
}  // namespace trivalo::conversations
