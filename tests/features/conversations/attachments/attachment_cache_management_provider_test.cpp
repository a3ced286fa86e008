/*
 * Checks the cache controller as the providers wire it, with real files in a temporary folder and
 * fakes for the clock, the secure store and the preferences. The fixture builds a process-wide
 * container, and signing in opens a session scope over it, from which the test reads the
 * controller and the download manager. Files must be written before the controller is first read,
 * because its creation starts the measurement. The test then follows one clear through the disk,
 * the controller's state and the download state, and ends by closing the session.
 */
#include "features/conversations/application/attachments/attachment_cache_management_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_test_support.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using Status = AttachmentCacheManagementStatus;

// The id matters most here, as the name of the cached file is made from it; `size` becomes the
// length of that file.
Attachment photo(const QString& id, std::int64_t size) {
    Attachment a;
    a.id = id;
    a.kind = AttachmentKind::image;
    a.status = AttachmentStatus::attached;
    a.fileName = QStringLiteral("foto.jpg");
    a.mimeType = QStringLiteral("image/jpeg");
    a.size = size;
    return a;
}

// The controller as the signed-in session builds it, over the session's cache folder and
// download manager.
class AttachmentCacheManagementProviderTest : public ::testing::Test {
protected:
    AttachmentCacheManagementProviderTest() {
        config::AppEnvironment environment = config::AppEnvironment::localDefaults();
        environment.mode = config::AppRuntimeMode::api;
        environment.useRemoteApi = true;
        environment.apiBaseUrl = QUrl(QStringLiteral("https://api.example.test/"));
        std::vector<state::Override> overrides;
        overrides.push_back(state::overrideWithValue(config::appEnvironmentProvider, environment));
        // Session and platform code share one fake clock, so a single pump drives both. They get a
        // bare pointer, and the clock is therefore declared before the containers that hold it.
        overrides.push_back(state::overrideWithValue(auth::sessionClockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)));
        overrides.push_back(state::overrideWithValue(auth::sessionSecureStoreProvider,
                                                     std::shared_ptr<platform::SecureStore>(secure)));
        overrides.push_back(
            state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)));
        overrides.push_back(state::overrideWithValue(
            platform::fileLocationsProvider, std::make_shared<platform::FileLocations>(dir.path())));
        process = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // The folder is worked out from the same provider the session reads, so the test writes
        // where the cache looks.
        cacheRoot = QDir(process->read(platform::fileLocationsProvider)->applicationSupport())
                        .filePath(QString::fromLatin1(attachment_cache::folderName));
        // Opening a file for writing does not create missing folders, so the folder has to exist
        // before `cached()` runs.
        QDir().mkpath(cacheRoot);
    }

    // The session was built over the process container and must end before it. The scope is null
    // in a test that never signs in.
    ~AttachmentCacheManagementProviderTest() override {
        if (scope) scope->close();
    }

    // Growing an empty file to `size` is enough, since the measurement counts bytes and the
    // content is not checked.
    void cached(const Attachment& a) {
        QFile file(cacheRoot + u'/' + attachment_cache::completeName(a.id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(a.size));
    }

    // The returned container belongs to the scope, so the reference must not be used once the
    // scope is closed.
    state::ProviderContainer& signIn() {
        scope = std::make_unique<auth::SessionScope>(*process, std::vector<state::Override>{});
        scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
        return *scope->container();
    }

    // Members are destroyed from the bottom up: first the scope, then the process container, then
    // the fakes and the clock, and the temporary folder last.
    QTemporaryDir dir;
    QString cacheRoot;
    async::FakeClock clock;
    std::shared_ptr<auth::testing::ScriptedSecureStore> secure = std::make_shared<auth::testing::ScriptedSecureStore>();
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
};

TEST_F(AttachmentCacheManagementProviderTest, MeasuresAtOnceAndAClearResetsTheDownloadStatesOfItsFiles) {
    const Attachment first = photo(QStringLiteral("a1"), 5);
    const Attachment second = photo(QStringLiteral("a2"), 7);
    // Both files are on disk before sign-in, so the automatic measurement finds them.
    cached(first);
    cached(second);
    state::ProviderContainer& session = signIn();

    // Nobody asked for a measurement: making the controller starts one.
    AttachmentCacheManagementController& controller = session.read(attachmentCacheManagementControllerProvider.controller);
    clock.pump();
    // 5 and 7 bytes make 12 bytes in 2 files, with no error message.
    EXPECT_EQ(controller.state(), (AttachmentCacheManagementState{Status::ready, 12, 2, std::nullopt}));

    AttachmentDownloadManager& downloads = session.read(attachmentDownloadManagerProvider.controller);
    // Restoring finds the file on disk and marks the photo available. Without this the later check
    // for idle would prove nothing, as there would be no state to reset.
    auto restoring = downloads.restoreCached(first);
    clock.pump();
    ASSERT_EQ(downloads.stateFor(first).status, AttachmentDownloadStatus::available);

    // Starts as false, so it turns true only if the clear has finished and reports that everything
    // was removed.
    bool answer = false;
    async::toFuture(controller.clear()).then([&answer](const bool& all) { answer = all; });
    clock.pump();
    EXPECT_TRUE(answer);
    EXPECT_EQ(controller.state(), (AttachmentCacheManagementState{Status::ready, 0, 0, std::nullopt}));
    EXPECT_FALSE(QFile::exists(cacheRoot + u'/' + attachment_cache::completeName(first.id)));
    // The tile no longer offers to open a file that is gone.
    EXPECT_EQ(downloads.stateFor(first).status, AttachmentDownloadStatus::idle);
    EXPECT_EQ(&session.read(attachmentCacheManagementControllerProvider.controller), &controller);  // one per session

    // A QPointer becomes null when its object is deleted, so it can be asked after the close, when
    // the references `controller` and `session` may no longer be used.
    const QPointer<AttachmentCacheManagementController> ended(&controller);
    scope->close();
    EXPECT_TRUE(ended.isNull()) << "the controller ends with its session";
}

}  // namespace
}  // namespace trivalo::conversations
