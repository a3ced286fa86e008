/*
 * Runs the location bubble and the details page against a running development server, so that
 * requests, answers and failures cross a real connection. Each test first posts map settings to
 * the server's control route, then drives a model and waits for its loading flag to drop. Two
 * sources of configuration are in play: the bubble takes the scripted one put into the session,
 * while the details page reads the provider from the server. The tile log kept by the server shows
 * whether map tiles were asked for.
 */
#include "features/conversations/presentation/location/cards/chat_location_bubble_model.h"
#include "features/conversations/presentation/location/cards/chat_location_pages.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/navigation/navigator.h"
#include "location_cards_test_support.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Café Central of the development backend's seeded places.
const ChatMapPoint cafe = *ChatMapPoint::fromCoordinates(-23.56162, -46.65602);

// Ana signed in in API mode against the development backend; Rui shares a point with her. Her
// map configuration is the test's (the server's own read belongs to the map's configuration), so
// the card's requests and answers are the real ones.
class LocationCardsDevServerTest : public ApiModeSessionTest {
protected:
    // Google with static previews, which is what makes the bubble offer an image. It is read when
    // the override builds the controller, so a test that wants another value has to set it before
    // that.
    ChatMapConfigState config = configReady(true, true);

    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        // Joins the overrides before startSignedIn(), so that the list is complete when the
        // session starts.
        sessionOverrides.push_back(state::overrideWith(chatMapConfigProvider, [this](state::Ref&) {
            return std::unique_ptr<ChatMapConfigController>(std::make_unique<ScriptedMapConfig>(config));
        }));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    void TearDown() override {
        // Both models were built over the session's container, so they are released before the
        // base fixture takes it down.
        bubble.reset();
        page.reset();
        ApiModeSessionTest::TearDown();
    }

    void mapSettings(const Json& settings) {
        const auto answer = server.control("POST", QStringLiteral("/__dev/maps"), settings);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
    }
    // An answer without a "tiles" entry counts as no tiles.
    std::size_t tilesRequested() {
        const auto answer = server.control("GET", QStringLiteral("/__dev/maps"));
        return answer.body.value("tiles", Json::array()).size();
    }

    // Rui's point, as it reaches Ana: a message whose text is the point.
    QString sharePoint() {
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", conversation.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000002"},
                                              {"content", cafe.content().toStdString()}},
                                         rui.accessToken);
        EXPECT_EQ(sent.status, 201) << sent.body.dump();
        // The message may come wrapped in "data" or bare; both shapes are read. With neither a
        // wrapper nor a content the result is empty, and the caller's comparison with the point
        // fails.
        const Json& message = sent.body.contains("data") ? sent.body["data"] : sent.body;
        return QString::fromStdString(message.value("content", std::string()));
    }

    SeededUser rui;
    Conversation conversation;
    navigation::Navigator navigator;
    std::unique_ptr<ChatLocationBubbleModel> bubble;
    std::unique_ptr<LocationDetailsPageModel> page;
};

TEST_F(LocationCardsDevServerTest, ReceivedPointLoadsNothingBeforeTheTapsThenTheServersImage) {
    // Clearing the tile log first lets the later counts of 0 speak for this test alone.
    mapSettings(Json{{"provider", "google"}, {"staticPreviews", true}, {"clearTileLog", true}});
    const QString content = sharePoint();
    ASSERT_EQ(content, cafe.content());

    bubble = std::make_unique<ChatLocationBubbleModel>(container.get());
    bubble->setPointContent(content);
    bubble->setOpenable(true);
    // Holding a point is not enough to read the configuration; that waits for the first tap.
    EXPECT_FALSE(bubble->watchesConfig());
    EXPECT_EQ(tilesRequested(), 0u);

    bubble->tapCover();
    EXPECT_EQ(bubble->coverLabel(), "Carregar Google Maps");
    EXPECT_FALSE(bubble->loading()) << "the first tap only reveals";
    bubble->tapCover();
    ASSERT_TRUE(waitUntil([&] { return !bubble->loading(); })) << server.stderrTail().toStdString();
    EXPECT_FALSE(bubble->previewFailed());
    EXPECT_TRUE(bubble->showImage());
    EXPECT_EQ(bubble->heldImage().size(), QSize(96, 96));

    // A server that renders no previews refuses the next one.
    mapSettings(Json{{"staticPreviews", false}});
    // One tap has to send the request this time, where the first point needed two: the bubble
    // stays revealed when its point changes, and the failure is expected right after this tap.
    bubble->setPointContent(ChatMapPoint::fromCoordinates(-23.5625, -46.65475)->content());
    bubble->tapCover();
    ASSERT_TRUE(waitUntil([&] { return !bubble->loading(); }));
    EXPECT_TRUE(bubble->previewFailed());
    EXPECT_EQ(bubble->coverLabel(), "Tentar novamente");
    EXPECT_EQ(tilesRequested(), 0u);
}

TEST_F(LocationCardsDevServerTest, TheDetailsPageReadsTheProviderAndLooksTheAddressUp) {
    ChatLocationPages pages(*container, &navigator);
    // Posted before makeDetails(), because a page asks for the provider as soon as it is built.
    // The same order holds for each page below.
    mapSettings(Json{{"provider", "google"}});
    page = pages.makeDetails(cafe, false);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); })) << server.stderrTail().toStdString();
    EXPECT_TRUE(page->google());
    // With Google the page offers the address lookup and no map of its own; the open map further
    // down is the reverse.
    EXPECT_FALSE(page->mapOffered());
    page->lookup();
    ASSERT_TRUE(waitUntil([&] { return !page->lookingUp(); }));
    EXPECT_EQ(page->address(), "Avenida Central, 1578 - Bela Vista, São Paulo - SP");

    // Away from every seeded place the answer is blank: no address.
    page = pages.makeDetails(*ChatMapPoint::fromCoordinates(10, 10), false);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    page->lookup();
    ASSERT_TRUE(waitUntil([&] { return !page->lookingUp(); }));
    EXPECT_EQ(page->address(), "");
    EXPECT_EQ(page->notice(), "Nenhum endereço disponível para este ponto.");

    mapSettings(Json{{"provider", "openstreetmap"}});
    page = pages.makeDetails(cafe, false);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_FALSE(page->google());
    EXPECT_TRUE(page->mapOffered());

    // The configuration read itself now answers 503. The page still finishes loading and falls
    // back to OpenStreetMap with a notice.
    mapSettings(Json{{"fail", Json{{"config", 503}}}});
    page = pages.makeDetails(cafe, false);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_EQ(page->notice(), "Provedor indisponível. Você pode abrir o ponto no OpenStreetMap.");
}

}  // namespace
}  // namespace trivalo::conversations::testing
