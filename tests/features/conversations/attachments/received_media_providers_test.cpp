/*
 * Runs the received-media providers in a process container with a session scope, with fakes for
 * downloads, gallery export, preferences and the clock. Each test follows a user, reads providers
 * from the session's container and pumps the fake clock so that pending work completes. The
 * scripted exporter's copy count and the stored preferences then show what was saved. The cases
 * cover how long the handler stays active, how the per-user key and switch-on time reach it, and
 * how the save buttons behave when the user changes.
 */
#include "attachment_saving_fakes.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/media_export_providers.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using testing::FakeDownloads;
using testing::photo;
using testing::ScriptedExporter;

// Two distinct users, so that following one after the other makes the scope switch sessions.
const auth::AuthenticatedSessionIdentity bia{QStringLiteral("bia"), 1};
const auth::AuthenticatedSessionIdentity caio{QStringLiteral("caio"), 2};

// The sender is neither bia nor caio, so both sessions see a message from someone else. The
// message id comes from the attachment id (p1 gives m-p1), which keeps messages with different
// attachments distinct.
ChatMessage fromPeer(const Attachment& attachment, const QDateTime& createdAt) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m-") + attachment.id;
    fields.conversationId = QStringLiteral("c1");
    fields.senderId = QStringLiteral("ana");
    fields.createdAt = formatting::Instant::fromDateTime(createdAt);
    fields.attachments = {attachment};
    return ChatMessage(std::move(fields));
}

// The switch-on time the provider reads, once its reading completed.
std::optional<std::int64_t> readTime(const async::Future<std::optional<std::int64_t>>& reading, async::FakeClock& clock) {
    // The start value -1 is neither "nothing stored" nor a real time, so a reading that does not
    // complete in the pump cannot pass for one that found no value.
    std::optional<std::int64_t> seen = -1;
    reading.then([&seen](const std::optional<std::int64_t>& since) { seen = since; });
    clock.pump();
    return seen;
}

// A process with its session scope; the session's downloads and copies are the test's.
struct Fixture {
    // Declared ahead of the process container and so destroyed after it: the container is given a
    // plain pointer to this clock.
    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<FakeDownloads> downloads = std::make_shared<FakeDownloads>();
    std::shared_ptr<ScriptedExporter<ImageGalleryExportResult>> images =
        std::make_shared<ScriptedExporter<ImageGalleryExportResult>>();
    std::unique_ptr<state::ProviderContainer> process;

    Fixture() {
        // These overrides belong to the session, not the process. The test keeps the same shared
        // pointers for downloads and images, so what it scripts or counts is what the session
        // uses.
        std::vector<state::Override> perSession{
            state::overrideWithValue(receivedMediaDownloadsProvider, std::shared_ptr<ReceivedMediaDownloads>(downloads)),
            state::overrideWithValue(imageGalleryExportServiceProvider, std::shared_ptr<ImageGalleryExporter>(images)),
            state::overrideWithValue(videoGalleryExportServiceProvider,
                                     std::shared_ptr<VideoGalleryExporter>(
                                         std::make_shared<ScriptedExporter<VideoGalleryExportResult>>())),
        };
        process = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
            state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
            // No realtime connection: the live feed then holds the handler and feeds nothing.
            state::overrideWithValue(config::useApiServicesProvider, false),
            state::overrideWith(auth::sessionScopeProvider,
                                [perSession](state::Ref& ref) {
                                    // The list is captured by value because this runs when the
                                    // scope is first read, and the constructor's local vector is
                                    // gone by then.
                                    return std::make_shared<auth::SessionScope>(ref.container(), perSession);
                                }),
        });
    }

    auth::SessionScope& scope() { return *process->read(auth::sessionScopeProvider); }
    // Looked up again on each call, so after a change of user it gives the current session. Follow
    // a user before calling it, since the container is dereferenced unchecked.
    state::ProviderContainer& session() { return *scope().container(); }
    QString key() { return *session().read(receivedMediaKeyProvider); }
};

TEST(ReceivedMediaProviders, TheHandlerLivesWhileSomethingHoldsItAndEndsWithItsSession) {
    Fixture f;
    f.scope().follow(bia);

    // The callback does nothing: the subscription is there only to hold the provider.
    auto held = f.session().listen(receivedMediaHandlerProvider, [](const auto&, const auto&) {});
    // The shared pointer does not count as a holder, as the handler turns inactive below while it
    // still exists. It does keep the object in memory, so the later comparison with the second
    // handler is between two distinct live objects.
    const std::shared_ptr<ReceivedMediaHandler> first = f.session().read(receivedMediaHandlerProvider);
    EXPECT_TRUE(first->isActive());
    held.close();
    EXPECT_FALSE(first->isActive()) << "released once nothing used it";

    std::shared_ptr<ReceivedMediaHandler> last;
    {
        // The home's feed holds it on its own, and follows the next session.
        LiveReceivedMediaFeed feed(*f.process);
        EXPECT_TRUE(feed.isFeeding());
        const std::shared_ptr<ReceivedMediaHandler> second = f.session().read(receivedMediaHandlerProvider);
        EXPECT_NE(second, first);
        EXPECT_TRUE(second->isActive());

        f.scope().follow(caio);
        EXPECT_FALSE(second->isActive()) << "a new session never saves through the old handler";
        EXPECT_TRUE(feed.isFeeding());
        EXPECT_TRUE(f.session().read(receivedMediaHandlerProvider)->isActive());

        // With no user followed there is nothing to feed, yet the same feed object picks up again
        // when a user returns, without being rebuilt.
        f.scope().follow(std::nullopt);
        EXPECT_FALSE(feed.isFeeding());
        f.scope().follow(bia);
        EXPECT_TRUE(feed.isFeeding());
        // Kept outside the block so that the handler can still be inspected once the feed is
        // destroyed.
        last = f.session().read(receivedMediaHandlerProvider);
        EXPECT_TRUE(last->isActive());
    }
    EXPECT_FALSE(last->isActive()) << "the home let go of it";
}

TEST(ReceivedMediaProviders, TheSwitchOnTimeAndTheKeyReachTheHandler) {
    Fixture f;
    f.scope().follow(bia);
    const QString key = f.key();
    EXPECT_TRUE(key.startsWith(QStringLiteral("received-media-v1:")));
    f.scope().follow(caio);
    EXPECT_NE(f.key(), key) << "one key per user";

    EXPECT_EQ(readTime(f.session().read(mediaEnabledSinceProvider), f.clock), std::nullopt);
    const QDateTime on = f.clock.now();
    ASSERT_TRUE(f.preferences->setInt(f.key(), on.toMSecsSinceEpoch()));
    // The provider has already completed with no value, so it is invalidated to make it read the
    // preference just stored.
    f.session().invalidate(mediaEnabledSinceProvider);
    EXPECT_EQ(readTime(f.session().read(mediaEnabledSinceProvider), f.clock),
              on.toMSecsSinceEpoch());

    LiveReceivedMediaFeed feed(*f.process);
    f.downloads->cached.insert(QStringLiteral("p1"));
    // The message is created at exactly the switch-on time, which covers the boundary: equal
    // counts as late enough to be saved.
    f.session().read(receivedMediaHandlerProvider)->handle(fromPeer(photo(QStringLiteral("p1")), on));
    f.clock.pump();
    EXPECT_EQ(f.images->copies, 1);
    EXPECT_EQ(f.preferences->getBool(f.key() + QStringLiteral(":saved:p1")), true);

    // A failed copy shows on the key's issue, which the settings switch reads.
    f.images->answer = std::make_exception_ptr(std::runtime_error("disk full"));
    // A second photo is needed, because p1 already carries its saved mark from the first half of
    // the test.
    f.downloads->cached.insert(QStringLiteral("p2"));
    f.session().read(receivedMediaHandlerProvider)->handle(fromPeer(photo(QStringLiteral("p2")), on));
    f.clock.pump();
    // The issue is read from the process container by the user's key, not from the session's
    // container.
    EXPECT_EQ(f.process->read(mediaGalleryIssueProvider(f.key()))->text(), ReceivedMediaHandler::failureText());
}

TEST(ReceivedMediaProviders, SaveButtonsSaveThroughTheSessionsControllers) {
    Fixture f;
    // Without a session the factory still returns a button, which stays hidden, so callers need no
    // null check on it.
    EXPECT_FALSE(SaveImageToGalleryButton::fromScope(photo(QStringLiteral("a")), nullptr)->shown());

    f.scope().follow(bia);
    f.downloads->cached.insert(QStringLiteral("a"));
    auto button = SaveImageToGalleryButton::fromScope(photo(QStringLiteral("a")), &f.session());
    ASSERT_TRUE(button->shown());
    button->press();
    f.clock.pump();
    EXPECT_EQ(f.images->copies, 1);
    EXPECT_TRUE(button->saved());

    f.scope().follow(caio);
    EXPECT_FALSE(button->shown()) << "the ended session's controller went with it";
    // Nothing was pressed in caio's session, so a new button there starts out unsaved.
    EXPECT_FALSE(SaveVideoToGalleryButton::fromScope(testing::video(QStringLiteral("v")), &f.session())->saved());
}

}  // namespace
}  // namespace trivalo::conversations
