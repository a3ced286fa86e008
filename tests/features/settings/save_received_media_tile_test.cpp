/*
 * Checks the settings switch for saving received photos and videos, with fake preferences and a
 * clock that moves only when a test pumps or advances it. The Fixture signs in one user and hands
 * the tile that session's container. Toggles then go through the tile to the preferences, and the
 * tests compare both ends: what the tile shows and what is stored under the user's key.
 */
#include "features/settings/presentation/save_received_media_tile_model.h"

#include "core/platform/platform_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/received_media_handler.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace trivalo::settings {
namespace {

const auth::AuthenticatedSessionIdentity bia{QStringLiteral("bia"), 1};
const QString describes = QStringLiteral("Guardar as novas fotos e vídeos recebidos neste dispositivo após o download.");

// Each member is declared after what it uses: the override holds the preferences, the scope is
// built on the process container, and the tile's callback writes to the notices. Destruction runs
// the other way round, so the tile goes first.
struct Fixture {
    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    state::ProviderContainer process{std::vector<state::Override>{
        state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
    }};
    auth::SessionScope scope{process};
    QStringList notices;
    SaveReceivedMediaTileModel tile{true, clock, [this](const QString& text) { notices << text; }};

    Fixture() {
        scope.follow(bia);
        tile.setSession(scope.container());
        clock.pump();
    }
    // Reads from the scope's current container on each call, so after follow() with another user
    // it gives that user's key.
    QString key() { return *scope.container()->read(conversations::receivedMediaKeyProvider); }
    void toggle(bool on) {
        tile.toggle(on);
        clock.pump();
    }
};

TEST(SaveReceivedMediaTile, SwitchingOnStoresTheTimeAndOffRemovesIt) {
    Fixture f;
    EXPECT_TRUE(f.tile.shown());
    EXPECT_TRUE(f.tile.interactive());
    EXPECT_FALSE(f.tile.checked());
    EXPECT_EQ(f.tile.title(), QStringLiteral("Salvar na pasta Imagens"));
    EXPECT_EQ(f.tile.description(), describes);

    // Moves time on from where the fixture began, so the stored value has to be the moment of the
    // switch and not of the tile's creation.
    f.clock.advance(std::chrono::minutes(3));
    f.toggle(true);
    EXPECT_TRUE(f.tile.checked());
    EXPECT_EQ(f.preferences->getInt(f.key()), f.clock.now().toMSecsSinceEpoch());
    EXPECT_TRUE(f.tile.interactive());

    f.toggle(false);
    EXPECT_FALSE(f.tile.checked());
    // Off is stored as a missing key, not as zero.
    EXPECT_FALSE(f.preferences->contains(f.key()));
    EXPECT_TRUE(f.notices.isEmpty());

    // A time stored before the tile was made (by an earlier run) shows as on.
    ASSERT_TRUE(f.preferences->setInt(f.key(), 5));
    // The value was written past the provider, which may still hold the "off" it read earlier.
    f.scope.container()->invalidate(conversations::mediaEnabledSinceProvider);
    SaveReceivedMediaTileModel later(true, f.clock, {});
    later.setSession(f.scope.container());
    f.clock.pump();
    EXPECT_TRUE(later.checked());
}

TEST(SaveReceivedMediaTile, ARefusedWriteChangesNothingAndShowsANotice) {
    // storedBefore is both the start and the expected end. With true, the first toggle stores a
    // time, the second is refused, and the tile stays checked with its key in place.
    const struct {
        const char* name;
        bool storedBefore;
    } cases[] = {{"switching on", false}, {"switching off", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.storedBefore) f.toggle(true);
        // Armed after the preparing toggle, which would otherwise use up the failure.
        f.preferences->failNextWrite();
        f.toggle(!c.storedBefore);
        EXPECT_EQ(f.tile.checked(), c.storedBefore);
        EXPECT_EQ(f.preferences->contains(f.key()), c.storedBefore);
        EXPECT_EQ(f.notices, QStringList{QStringLiteral("Não foi possível salvar a preferência.")});
        EXPECT_TRUE(f.tile.interactive()) << "the next try is allowed";
    }
}

TEST(SaveReceivedMediaTile, ShowsTheLastFailedSaveUntilAChangeSucceeds) {
    Fixture f;
    const auto issue = f.process.read(conversations::mediaGalleryIssueProvider(f.key()));
    int changes = 0;
    QObject::connect(&f.tile, &SaveReceivedMediaTileModel::changed, [&changes] { ++changes; });
    issue->set(conversations::ReceivedMediaHandler::failureText());
    // The tile reports the change as soon as the issue is set, without a pump.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.tile.description(), conversations::ReceivedMediaHandler::failureText());

    // Only one write fails, so the second toggle(true) goes through and brings the usual
    // description back.
    f.preferences->failNextWrite();
    f.toggle(true);
    EXPECT_EQ(f.tile.description(), conversations::ReceivedMediaHandler::failureText()) << "a refused change keeps it";
    f.toggle(true);
    EXPECT_EQ(f.tile.description(), describes);
}

TEST(SaveReceivedMediaTile, CannotChangeWithoutASessionOrAGalleryAndFollowsTheSession) {
    Fixture f;
    f.tile.setSession(nullptr);
    EXPECT_FALSE(f.tile.interactive());
    f.toggle(true);
    EXPECT_EQ(f.preferences->writeCount(), 0);

    SaveReceivedMediaTileModel noGallery(false, f.clock, {});
    noGallery.setSession(f.scope.container());
    f.clock.pump();
    EXPECT_FALSE(noGallery.shown());
    EXPECT_FALSE(noGallery.interactive());

    // Another user's switch is their own.
    f.tile.setSession(f.scope.container());
    // Bia is switched on first, so the unchecked tile after the change of user cannot be her state
    // carried over.
    f.toggle(true);
    const QString biaKey = f.key();
    f.scope.follow(auth::AuthenticatedSessionIdentity{QStringLiteral("caio"), 2});
    f.tile.setSession(f.scope.container());
    f.clock.pump();
    EXPECT_FALSE(f.tile.checked());
    EXPECT_NE(f.key(), biaKey);
}

}  // namespace
}  // namespace trivalo::settings
