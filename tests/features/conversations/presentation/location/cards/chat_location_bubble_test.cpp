/*
 * Drives the model behind a chat location card and checks when it reads the map configuration,
 * asks for a preview image, opens the map or stays idle. Taps and setters go in; labels, flags,
 * the held image and the requests recorded by a fake session's API come out. Cards are built
 * against the session's process, so the session has to be signed in first and must outlive them.
 * Since the recorded requests accumulate over a test, looped cases work from the latest index or a
 * count difference.
 */
#include "features/conversations/presentation/location/cards/chat_location_bubble_model.h"

#include "features/conversations/application/chat_map_lookups.h"
#include "location_cards_test_support.h"

#include "base/json_reading.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

const QString previewPath = QStringLiteral("/api/v1/maps/preview");
const QString here = pointAt(-23.561414, -46.655881);
const QString elsewhere = pointAt(-22.9, -43.2);

enum class Config { tiles, googleStatic, googleOpen, failed };

// For a ready configuration, the first flag selects Google over the tile map and the second says
// whether static previews are offered.
ChatMapConfigState stateOf(Config config) {
    switch (config) {
    case Config::tiles: return configReady(false, false);
    case Config::googleStatic: return configReady(true, true);
    case Config::googleOpen: return configReady(true, false);
    case Config::failed: return configFailed();
    }
    return {};
}

class ChatLocationBubbleTest : public ::testing::Test {
protected:
    // Declared before the card so that it is destroyed after it; the card is built with a pointer
    // into the session.
    LocationSession session;
    std::unique_ptr<ChatLocationBubbleModel> bubble;

    void SetUp() override { session.signIn(QStringLiteral("u-ana")); }
    void TearDown() override {
        // Open requests are failed while the card still exists, so none is left waiting when it
        // goes.
        session.api->failOpen();
        bubble.reset();
    }

    // The configuration is chosen before the card exists, because setting up an own point can
    // already start the read. The returned reference is valid until the next make() or a reset of
    // bubble.
    ChatLocationBubbleModel& make(Config config, bool mine, bool retained = false, bool openable = true) {
        session.nextConfig = stateOf(config);
        bubble = std::make_unique<ChatLocationBubbleModel>(session.process.get());
        bubble->setPointContent(here);
        bubble->setMine(mine);
        bubble->setRetained(retained);
        bubble->setOpenable(openable);
        return *bubble;
    }

    // Two taps as far as a Google server with static previews: reveal, then the image.
    void askForImage() {
        bubble->tapCover();
        bubble->tapCover();
    }
    // The index counts requests in the order sent since the session was created, not since the
    // current card was made.
    void answerImage(std::size_t at, const std::string& base64 = pngBase64()) {
        session.api->answer(at, Json{{"provider", "google"}, {"image", base64}});
    }
};

// What a card watches, asks and says, for each owner, server configuration, retained flag and
// number of taps on the cover.
TEST_F(ChatLocationBubbleTest, LoadsOnlyWhatTheGatesAllow) {
    // An own point starts out revealed, so it watches the configuration with no tap. Someone
    // else's point needs one tap for that: with static previews, no tap gives no read, one tap
    // gives the read, and the second gives one preview request. Retained cards stay on the plain
    // cover whatever the taps.
    const struct {
        const char* why;
        bool mine;
        Config config;
        bool retained;
        int taps;
        bool watches;
        std::size_t previews;
        bool tiles;
        const char* label;
    } cases[] = {
        {"own point, tile map: shown without a tap", true, Config::tiles, false, 0, true, 0, true, "Mostrar mapa"},
        {"own point, static previews: offered", true, Config::googleStatic, false, 0, true, 0, false, "Carregar Google Maps"},
        {"own point, Google without previews", true, Config::googleOpen, false, 0, true, 0, false, "Abrir mapa"},
        {"own point, failed read", true, Config::failed, false, 0, true, 0, false, "Tentar novamente"},
        {"someone else's point, untouched", false, Config::tiles, false, 0, false, 0, false, "Mostrar mapa"},
        {"someone else's point, untouched, Google", false, Config::googleStatic, false, 0, false, 0, false, "Mostrar mapa"},
        {"first tap reveals the tile map", false, Config::tiles, false, 1, true, 0, true, "Mostrar mapa"},
        {"first tap only reveals", false, Config::googleStatic, false, 1, true, 0, false, "Carregar Google Maps"},
        {"second tap asks for the image", false, Config::googleStatic, false, 2, true, 1, false, "Carregando mapa…"},
        {"second tap opens the page instead", false, Config::googleOpen, false, 2, true, 0, false, "Abrir mapa"},
        {"retained, own, tiles", true, Config::tiles, true, 2, false, 0, false, "Mostrar mapa"},
        {"retained, own, static previews", true, Config::googleStatic, true, 2, false, 0, false, "Mostrar mapa"},
        {"retained, someone else's, static previews", false, Config::googleStatic, true, 2, false, 0, false, "Mostrar mapa"},
    };
    for (const auto& c : cases) {
        // The API keeps its requests across cases, so what this card sent is the difference from
        // here.
        const std::size_t before = session.api->countTo(previewPath);
        ChatLocationBubbleModel& card = make(c.config, c.mine, c.retained);
        int opened = 0;
        QObject::connect(&card, &ChatLocationBubbleModel::openRequested, [&opened] { ++opened; });
        for (int tap = 0; tap < c.taps; ++tap) card.tapCover();
        EXPECT_EQ(card.watchesConfig(), c.watches) << c.why;
        // Ties the flag to its effect: a configuration is made exactly when the card says it
        // watches one.
        EXPECT_EQ(session.configsMade > 0, c.watches) << c.why;
        EXPECT_EQ(session.api->countTo(previewPath) - before, c.previews) << c.why;
        EXPECT_EQ(card.showTileMap(), c.tiles) << c.why;
        EXPECT_EQ(card.coverLabel(), QString::fromUtf8(c.label)) << c.why;
        // Expects one open request for the second tap on a Google server without previews, and
        // none in the other cases.
        EXPECT_EQ(opened, c.config == Config::googleOpen && c.taps == 2 ? 1 : 0) << c.why;
        // The next case must make its own configuration from its own nextConfig, so the card is
        // dropped, the count cleared and the event loop turned before it starts.
        bubble.reset();
        session.configsMade = 0;
        ::trivalo::testing::pumpTurns();
    }
}

// Without an open action (selection mode) the card only shows its cover: no chip, no tap, no read.
TEST_F(ChatLocationBubbleTest, ACardThatCannotOpenLoadsNothing) {
    // An own point with static previews would normally read the configuration at once; here the
    // last argument alone, openable set to false, prevents it.
    ChatLocationBubbleModel& card = make(Config::googleStatic, true, false, false);
    card.tapCover();
    card.tapCover();
    EXPECT_FALSE(card.mayLoad());
    EXPECT_FALSE(card.coverTappable());
    EXPECT_FALSE(card.watchesConfig());
    EXPECT_EQ(session.configsMade, 0);
    EXPECT_EQ(session.api->count(), 0u);
}

TEST_F(ChatLocationBubbleTest, ShowsLoadingUntilTheConfigurationArrives) {
    // The configuration is held in its loading state so that the tap lands before any answer is
    // known.
    session.nextConfig = configLoading();
    bubble = std::make_unique<ChatLocationBubbleModel>(session.process.get());
    bubble->setPointContent(here);
    bubble->setOpenable(true);
    int revealed = 0;
    QObject::connect(bubble.get(), &ChatLocationBubbleModel::revealRequested, [&revealed] { ++revealed; });
    // With this set, the tap is also reported through revealRequested, letting an embedding card
    // remember it.
    bubble->setRevealable(true);
    bubble->tapCover();
    EXPECT_EQ(bubble->coverLabel(), "Carregando mapa…");
    EXPECT_EQ(revealed, 1);
    ASSERT_TRUE(session.config);
    // The late configuration reaches the card by itself; no second tap is needed for the tile map.
    session.config->set(configReady(false, false));
    EXPECT_TRUE(bubble->showTileMap());
    // Already revealed by the embedding card: it is not told again.
    bubble->setRevealed(true);
    bubble->tapCover();
    EXPECT_EQ(revealed, 1);
}

TEST_F(ChatLocationBubbleTest, ATapOnAFailedReadReadsTheConfigurationAgain) {
    ChatLocationBubbleModel& card = make(Config::failed, true);
    EXPECT_EQ(session.configsMade, 1);
    // Changes what the next read returns, not the failed one the card already holds, so the tap
    // has to trigger a second read.
    session.nextConfig = configReady(false, false);
    card.tapCover();
    EXPECT_EQ(session.configsMade, 2);
    EXPECT_TRUE(card.showTileMap());
}

TEST_F(ChatLocationBubbleTest, AsksForThePreviewOfThePointInTheThemesBrightness) {
    ChatLocationBubbleModel& card = make(Config::googleStatic, true);
    // Set before the tap, since the brightness travels in the request body.
    card.setDark(true);
    card.tapCover();
    ASSERT_EQ(session.api->count(), 1u);
    const network::ApiRequest& sent = session.api->request(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, previewPath);
    // Checks that the request carries a currency check at all; what it answers after a session
    // change is tested separately.
    ASSERT_TRUE(sent.isCurrent) << "a write bound to the session";
    // The whole body is compared, so an extra key would fail as well. The coordinates must come
    // back from the point's text without rounding.
    EXPECT_EQ(*sent.body, (Json{{"latitude", -23.561414}, {"longitude", -46.655881}, {"dark", true}}));
    // A tap while it runs is ignored.
    card.tapCover();
    EXPECT_EQ(session.api->count(), 1u);
    answerImage(0);
    EXPECT_TRUE(card.showImage());
    EXPECT_FALSE(card.loading());
    EXPECT_EQ(card.heldImage().size(), QSize(8, 4));
}

// Every answer that is not a Google image counts as a failed preview, and a tap asks again.
TEST_F(ChatLocationBubbleTest, RejectsAnswersThatAreNotAGoogleImage) {
    // The cases fail at different depths: the provider name, which is matched by case, then the
    // image field, its base64 form, the decoded picture and finally the request itself. All must
    // end in the same failed state.
    const struct {
        const char* why;
        Json answer;
        bool transportFails;
    } cases[] = {
        {"another provider, valid image", Json{{"provider", "openstreetmap"}, {"image", pngBase64()}}, false},
        {"the provider in capitals", Json{{"provider", "Google"}, {"image", pngBase64()}}, false},
        {"no image", Json{{"provider", "google"}}, false},
        {"image not a text", Json{{"provider", "google"}, {"image", 12}}, false},
        {"not base64", Json{{"provider", "google"}, {"image", "@@@@"}}, false},
        {"base64 of no image", Json{{"provider", "google"}, {"image", "aGVsbG8="}}, false},
        {"not an object", Json::array({"google"}), false},
        {"the request fails", Json(), true},
    };
    for (const auto& c : cases) {
        ChatLocationBubbleModel& card = make(Config::googleStatic, true);
        card.tapCover();
        // Index of the request just sent. The first case gets 0, and its retry takes 1, so the
        // second case starts at 2.
        const std::size_t at = session.api->count() - 1;
        if (c.transportFails) {
            session.api->fail(at);
        } else {
            session.api->answer(at, c.answer);
        }
        EXPECT_TRUE(card.previewFailed()) << c.why;
        EXPECT_FALSE(card.showImage()) << c.why;
        EXPECT_FALSE(card.loading()) << c.why;
        EXPECT_EQ(card.coverLabel(), "Tentar novamente") << c.why;
        card.tapCover();
        // There were at + 1 requests before this tap, so at + 2 means exactly one retry was sent.
        EXPECT_EQ(session.api->count(), at + 2) << c.why;
        // Starting the retry clears the failure at once, before any answer to it.
        EXPECT_FALSE(card.previewFailed()) << c.why;
        bubble.reset();
    }
}

TEST(ChatMapPreviewAnswerTest, BoundsTheImageTextBeforeDecoding) {
    // Repeating one base64 digit gives text that decodes without trouble, leaving its length as
    // the thing under test.
    const auto answerOf = [](qsizetype characters) {
        return Json{{"provider", "google"}, {"image", std::string(std::size_t(characters), 'A')}};
    };
    // The limit itself is accepted. Four characters decode to three bytes, so 8 characters would
    // give 6.
    EXPECT_EQ(readChatMapPreview(answerOf(chatMapPreviewMaxCharacters)).size(), chatMapPreviewMaxCharacters / 4 * 3);
    // Adding four keeps the text a whole number of base64 groups, so the rejection comes from the
    // bound and not from a broken group.
    EXPECT_THROW(readChatMapPreview(answerOf(chatMapPreviewMaxCharacters + 4)), formatting::FormatException);
    // A character beyond Latin-1 is no base64 digit.
    EXPECT_THROW(readChatMapPreview(Json{{"provider", "google"}, {"image", "QUJD\xE2\x82\xAC"}}), formatting::FormatException);
}

// An answer for an older generation changes nothing: the point moved, or a newer request runs.
TEST_F(ChatLocationBubbleTest, DropsAStalePreview) {
    ChatLocationBubbleModel& card = make(Config::googleStatic, true);
    // Request 0 asks for the first point, and moving the point makes it stale while it is still
    // open.
    card.tapCover();
    card.setPointContent(elsewhere);
    EXPECT_FALSE(card.loading()) << "a new point ends the wait";
    EXPECT_EQ(card.coverLabel(), "Carregar Google Maps");
    // Request 1 belongs to the new point. Both requests are now open, so the failure of request 0
    // arrives while the card waits for the other.
    card.tapCover();
    ASSERT_EQ(session.api->count(), 2u);
    session.api->fail(0);
    EXPECT_FALSE(card.previewFailed()) << "the old request's failure is not this one's";
    EXPECT_TRUE(card.loading());
    answerImage(0 + 1);
    EXPECT_TRUE(card.showImage());
    // The answer to a request made before the point moved back is not shown either.
    card.setPointContent(here);
    // Request 2 is for the first point again, and the card moves away before it is answered. The
    // image from request 1 was made for the point now shown, yet it does not return either: it was
    // let go at the first move.
    card.tapCover();
    card.setPointContent(elsewhere);
    answerImage(2);
    EXPECT_TRUE(card.heldImage().isNull());
}

// The image holds only for the label it was made for.
TEST_F(ChatLocationBubbleTest, LetsTheImageGoOnceTheLabelChanges) {
    // A name changes the point's text but not its coordinates, and the image survives that. Moving
    // or losing the point drops it.
    const struct {
        const char* why;
        QString next;
        bool kept;
    } cases[] = {
        {"same coordinates, a name added", pointAt(-23.561414, -46.655881, QStringLiteral("Praça")), true},
        {"new coordinates", elsewhere, false},
        {"no point any more", QString(), false},
    };
    for (const auto& c : cases) {
        ChatLocationBubbleModel& card = make(Config::googleStatic, true);
        card.tapCover();
        answerImage(session.api->count() - 1);
        ASSERT_TRUE(card.showImage()) << c.why;
        card.setPointContent(c.next);
        EXPECT_EQ(card.showImage(), c.kept) << c.why;
        // Checks the held image as well as the flag, so an image that is hidden but still kept in
        // memory would fail.
        EXPECT_EQ(!card.heldImage().isNull(), c.kept) << c.why;
        bubble.reset();
    }
    // An ended share shows its cover again, without the image.
    ChatLocationBubbleModel& card = make(Config::googleStatic, true);
    card.tapCover();
    answerImage(session.api->count() - 1);
    // Ending the share must release an image that is already loaded and also bar further loading.
    card.setEnded(true);
    EXPECT_TRUE(card.heldImage().isNull());
    EXPECT_FALSE(card.mayLoad());
}

TEST_F(ChatLocationBubbleTest, ASessionChangeStopsAllLoading) {
    ChatLocationBubbleModel& card = make(Config::googleStatic, true);
    card.tapCover();
    ASSERT_EQ(session.api->count(), 1u);
    // Changes both the user and the generation while request 0 is still open.
    session.signIn(QStringLiteral("u-bia"), 2);
    EXPECT_FALSE(card.mayLoad());
    EXPECT_FALSE(card.watchesConfig());
    // The check is evaluated when called, so a request sent earlier can report that its session is
    // gone.
    EXPECT_FALSE(session.api->request(0).isCurrent()) << "the write is no longer current";
    // The late answer is valid, so it is the session change that keeps its image from being shown.
    answerImage(0);
    EXPECT_TRUE(card.heldImage().isNull());
    // Two taps would be enough to reveal a card and ask for an image, but the old card sends
    // nothing more.
    card.tapCover();
    card.tapCover();
    EXPECT_EQ(session.api->count(), 1u);
    // The same user signing in again is another session too.
    bubble.reset();
    // A card made after the change works under the new session, so the block applies to cards
    // created before it.
    ChatLocationBubbleModel& again = make(Config::tiles, true);
    EXPECT_TRUE(again.showTileMap());
    // Only the generation moves here, from 2 to 3, and that is enough to take the tile map away.
    session.signIn(QStringLiteral("u-bia"), 3);
    EXPECT_FALSE(again.showTileMap());
}

TEST_F(ChatLocationBubbleTest, PutsTheLiveStatusBesideTheTitleOnlyWhenItFits) {
    ChatLocationBubbleModel& card = make(Config::tiles, false);
    // At scale 1 a width of 265 still fits and 264.5 does not. At width 330 a text scale of 17/14,
    // about 1.21, fits while 1.25 does not, so larger text can push the status off a card that is
    // otherwise wide enough.
    const struct {
        double width;
        double scale;
        bool beside;
    } cases[] = {{330, 1, true}, {265, 1, true}, {264.5, 1, false}, {330, 17.0 / 14, true}, {330, 1.25, false}};
    for (const auto& c : cases) EXPECT_EQ(card.statusBesideTitle(c.width, c.scale), c.beside) << c.width << " " << c.scale;
}

}  // namespace
}  // namespace trivalo::conversations::testing
