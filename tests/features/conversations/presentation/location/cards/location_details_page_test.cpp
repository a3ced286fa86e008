/*
 * Drives the details page model without any QML, over callbacks that read the fixture's fields, so
 * a test can change the session, the history's owner or the URL launcher while a page is open.
 * Building a page in API mode for a live session sends the provider read; lookup() sends a second
 * request, for the address. Tests settle these by position and compare texts, offers and opened
 * links. The last test goes through a real navigator, to show that a card hands its point and its
 * retained flag on to the page.
 */
#include "features/conversations/presentation/location/cards/location_details_page_model.h"

#include "core/navigation/navigator.h"
#include "core/navigation/route.h"
#include "features/conversations/presentation/location/cards/chat_location_card_model.h"
#include "features/conversations/presentation/location/cards/chat_location_pages.h"
#include "location_cards_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

const QString configPath = QStringLiteral("/api/v1/maps/config");
const QString placePath = QStringLiteral("/api/v1/maps/place");
const ChatMapPoint praca = *ChatMapPoint::fromMessage(pointAt(-23.561414, -46.655881, QStringLiteral("Praça")));

// The page over sources the test moves: who is signed in, whose retained history shows, and
// what the URL launcher does.
class LocationDetailsPageTest : public ::testing::Test {
protected:
    // Shared by all pages of one test, so positions keep counting up from page to page.
    std::shared_ptr<GatedApiClient> api = std::make_shared<GatedApiClient>();
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{QStringLiteral("u-ana"), 1};
    // Whose retained history is on show; none by default, which leaves a retained page with
    // nothing to display.
    std::optional<auth::StoredAuthenticatedSession> owner;
    bool apiMode = true;
    std::vector<QUrl> opened;
    bool launcherOpens = true;
    bool launcherThrows = false;

    // The callbacks capture the fixture and not the values of the moment, so a change to a field
    // takes effect the next time the page asks.
    std::unique_ptr<LocationDetailsPageModel> open(bool retained = false) {
        LocationDetailsPageModel::Sources sources;
        sources.identity = [this] { return identity; };
        sources.useApiServices = [this] { return apiMode; };
        // Without an identity there is no client either, as after signing out.
        sources.api = [this]() -> std::shared_ptr<network::ApiClient> { return identity ? api : nullptr; };
        sources.historyOwner = [this] { return owner; };
        sources.openUrl = [this](const QUrl& url) {
            // Throws before recording, so a launcher that fails leaves no link in `opened`.
            if (launcherThrows) throw std::runtime_error("no browser");
            opened.push_back(url);
            return launcherOpens;
        };
        return std::make_unique<LocationDetailsPageModel>(praca, retained, std::move(sources));
    }
};

TEST_F(LocationDetailsPageTest, FollowsTheServersProvider) {
    const struct {
        const char* why;
        std::optional<Json> answer;  // none: the read fails
        bool google;
        bool mapOffered;
        const char* openText;
        const char* notice;
    } cases[] = {
        {"Google", Json{{"provider", "google"}, {"staticPreviews", true}}, true, false, "Abrir no Google Maps", ""},
        {"the open map", Json{{"provider", "openstreetmap"}}, false, true, "Abrir no OpenStreetMap", ""},
        {"not an object", Json::array(), false, true, "Abrir no OpenStreetMap",
         "Provedor indisponível. Você pode abrir o ponto no OpenStreetMap."},
        {"a failed read", std::nullopt, false, true, "Abrir no OpenStreetMap",
         "Provedor indisponível. Você pode abrir o ponto no OpenStreetMap."},
    };
    for (const auto& c : cases) {
        auto page = open();
        // The page just built has sent its read, so its request is the newest one.
        const std::size_t at = api->count() - 1;
        EXPECT_EQ(api->request(at).path, configPath) << c.why;
        EXPECT_TRUE(page->loading()) << c.why;
        // The provider is still unknown, so the map is held back until the answer settles which
        // one applies.
        EXPECT_FALSE(page->mapOffered()) << c.why;
        if (c.answer) {
            api->answer(at, *c.answer);
        } else {
            api->fail(at);
        }
        EXPECT_FALSE(page->loading()) << c.why;
        EXPECT_EQ(page->google(), c.google) << c.why;
        EXPECT_EQ(page->mapOffered(), c.mapOffered) << c.why;
        EXPECT_EQ(page->lookupOffered(), c.google) << c.why;
        EXPECT_EQ(page->openMapText(), QString::fromUtf8(c.openText)) << c.why;
        EXPECT_EQ(page->notice(), QString::fromUtf8(c.notice)) << c.why;
        page->openMap();
        // `opened` grows over the rounds; the last link belongs to the current page.
        ASSERT_FALSE(opened.empty()) << c.why;
        EXPECT_EQ(opened.back().toString(), praca.mapUrl(c.google)) << c.why;
    }
}

TEST_F(LocationDetailsPageTest, ShowsOnlyAnAddressGoogleGives) {
    const struct {
        const char* why;
        std::optional<Json> answer;
        const char* address;
        const char* notice;
    } cases[] = {
        {"an address, kept untrimmed", Json{{"provider", "google"}, {"address", " Rua das Palmeiras, 210 "}},
         " Rua das Palmeiras, 210 ", ""},
        {"blanks only", Json{{"provider", "google"}, {"address", "  \t "}}, "", "Nenhum endereço disponível para este ponto."},
        {"another provider", Json{{"provider", "openstreetmap"}, {"address", "Rua das Palmeiras, 210"}}, "",
         "Nenhum endereço disponível para este ponto."},
        {"no address", Json{{"provider", "google"}}, "", "Nenhum endereço disponível para este ponto."},
        {"a failed lookup", std::nullopt, "", "Não foi possível consultar o endereço. As coordenadas continuam disponíveis."},
    };
    for (const auto& c : cases) {
        auto page = open();
        api->answer(api->count() - 1, Json{{"provider", "google"}});
        page->lookup();
        const std::size_t at = api->count() - 1;
        EXPECT_EQ(api->request(at).path, placePath) << c.why;
        // The coordinates alone are sent. The point's name, "Praça", is not part of the body.
        EXPECT_EQ(*api->request(at).body, (Json{{"latitude", -23.561414}, {"longitude", -46.655881}})) << c.why;
        EXPECT_EQ(page->lookupText(), "Consultando…") << c.why;
        // Called again while the first lookup waits. The count stays at at + 1, so a repeated
        // press sends nothing.
        page->lookup();
        EXPECT_EQ(api->count(), at + 1) << "one lookup at a time: " << c.why;
        if (c.answer) {
            api->answer(at, *c.answer);
        } else {
            api->fail(at);
        }
        EXPECT_EQ(page->address(), QString::fromUtf8(c.address)) << c.why;
        EXPECT_EQ(page->notice(), QString::fromUtf8(c.notice)) << c.why;
        // Without an address the lookup stays on offer.
        EXPECT_EQ(page->lookupOffered(), page->address().isEmpty()) << c.why;
        EXPECT_FALSE(page->lookingUp()) << c.why;
    }
}

TEST_F(LocationDetailsPageTest, ARetainedPageOffersNoMapAndNoLookup) {
    owner = auth::StoredAuthenticatedSession{QStringLiteral("u-ana"), 1};
    auto page = open(true);
    // A retained page never asks the server, not even for the provider.
    EXPECT_EQ(api->count(), 0u);
    EXPECT_TRUE(page->bodyShown());
    EXPECT_FALSE(page->mapOffered());
    EXPECT_FALSE(page->lookupOffered());
    // Called directly although neither is on offer: the model refuses by itself and does not count
    // on the buttons being hidden.
    page->showMap();
    page->lookup();
    EXPECT_FALSE(page->mapShown());
    EXPECT_EQ(api->count(), 0u);
    page->openMap();
    ASSERT_EQ(opened.size(), 1u);
    // With no provider read the link is the OpenStreetMap one.
    EXPECT_EQ(opened.front().toString(), praca.mapUrl(false));
    // The history's owner changes (another generation): the page only says the session ended.
    owner = auth::StoredAuthenticatedSession{QStringLiteral("u-ana"), 2};
    // Generation 1 has become 2 for the same user. refresh() is what makes the page compare the
    // owner with the one it started with.
    page->refresh();
    EXPECT_FALSE(page->bodyShown());
    // Without a retained history at the start there is nothing to show.
    owner.reset();
    EXPECT_FALSE(open(true)->bodyShown());
}

TEST_F(LocationDetailsPageTest, WorksOfflineWithoutTheServer) {
    apiMode = false;
    auto page = open();
    // Outside API mode the page skips the provider read and offers the open map at once.
    EXPECT_EQ(api->count(), 0u);
    EXPECT_TRUE(page->bodyShown());
    EXPECT_TRUE(page->mapOffered());
    page->showMap();
    EXPECT_TRUE(page->mapShown());
    // Once shown, the map is no longer on offer, so the offer and the map do not appear together.
    EXPECT_FALSE(page->mapOffered());
}

TEST_F(LocationDetailsPageTest, SaysSoWhenTheMapCannotBeOpened) {
    // With no server in play there is no provider read to wait for, so the notice can come from
    // opening the link alone.
    apiMode = false;
    const struct {
        const char* why;
        bool opens;
        bool throws;
        const char* notice;
    } cases[] = {
        {"opened", true, false, ""},
        {"nothing opened", false, false, "Não foi possível abrir o mapa. Confira a conexão e o navegador."},
        {"the launcher fails", false, true, "Não foi possível abrir o mapa. Confira a conexão e o navegador."},
    };
    // A launcher that returns false and one that throws end in the same notice; the exception must
    // not leave openMap().
    for (const auto& c : cases) {
        launcherOpens = c.opens;
        launcherThrows = c.throws;
        auto page = open();
        page->openMap();
        EXPECT_EQ(page->notice(), QString::fromUtf8(c.notice)) << c.why;
    }
}

TEST_F(LocationDetailsPageTest, ASessionChangeEndsThePageAndDropsLateAnswers) {
    auto page = open();
    // Same user, next generation: enough to make it another session for the page.
    identity = auth::AuthenticatedSessionIdentity{QStringLiteral("u-ana"), 2};
    page->refresh();
    EXPECT_FALSE(page->bodyShown());
    // Position 0 is the first page's provider read, sent while generation 1 was current. It
    // arrives now and must change nothing.
    api->answer(0, Json{{"provider", "google"}});
    EXPECT_FALSE(page->google()) << "an answer for the old session";
    EXPECT_FALSE(page->loading());

    identity = auth::AuthenticatedSessionIdentity{QStringLiteral("u-ana"), 3};
    auto second = open();
    // Position 1 is the second page's own read. Its lookup then becomes position 2, which makes
    // three requests in all.
    api->answer(1, Json{{"provider", "google"}});
    second->lookup();
    ASSERT_EQ(api->count(), 3u);
    // No refresh() this time, so the answer has to be dropped by a check made when it arrives.
    identity.reset();
    // The request carries a check that follows the live identity, so it turns false as soon as the
    // session is gone.
    EXPECT_FALSE(api->request(2).isCurrent());
    api->answer(2, Json{{"provider", "google"}, {"address", "Rua das Palmeiras, 210"}});
    EXPECT_EQ(second->address(), "");
    EXPECT_EQ(second->notice(), "");
    // The answer is dropped without a notice, yet the busy state still ends. A further lookup
    // sends nothing.
    EXPECT_FALSE(second->lookingUp());
    second->lookup();
    EXPECT_EQ(api->count(), 3u);
}

TEST(ChatLocationPagesTest, TheCardPushesItsPointsDetailsPage) {
    LocationSession session;
    navigation::Navigator navigator;
    // Puts one entry on the stack first, so the page opened by the card brings the depth to 2.
    const async::Future<QVariant> home = navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    ChatLocationPages pages(*session.process, &navigator);
    ChatLocationCardModel card(&pages, nullptr);
    card.setPointContent(praca.content());
    card.setRetained(true);
    EXPECT_EQ(card.subtitle(), QStringLiteral("Praça"));
    card.open();
    ASSERT_EQ(navigator.depth(), 2);
    // The navigator's entry holds the page model; the cast is null if another kind of page was
    // pushed.
    auto* page = qobject_cast<LocationDetailsPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->retained());
    EXPECT_EQ(page->pointContent(), praca.content());
    // A text that is no point opens nothing; the subtitle of a bare point is its coordinates.
    card.setPointContent(QStringLiteral("geo:91.000000,0.000000"));
    EXPECT_FALSE(card.valid());
    card.open();
    EXPECT_EQ(navigator.depth(), 2);
    card.setPointContent(pointAt(-23.5625, -46.65475));
    EXPECT_EQ(card.subtitle(), QStringLiteral("-23.562500, -46.654750"));
}

}  // namespace
}  // namespace trivalo::conversations::testing
