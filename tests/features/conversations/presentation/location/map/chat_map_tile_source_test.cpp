/*
 * Checks how a tile key becomes an HTTP request and how the reply becomes an image or an empty
 * answer. Each load returns a handle that the caller must keep, because dropping it aborts the
 * request and silences the callback. The fake client records the requests and lets a test choose
 * the replies, and pumping the fake clock delivers what is queued.
 */
#include "features/conversations/presentation/location/map/chat_map_tile_source.h"

#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::FakeHttpClient;

// A real encoded picture, since the source decodes the body and arbitrary bytes would count as a
// failure.
QByteArray png() {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Letters, digits, dots and hyphens stay, and each other character becomes one hyphen. In the last
// case the parenthesis, carriage return and line feed turn into three, so an identifier can
// neither close the comment nor start a new header line.
TEST(ChatMapUserAgent, TheIdentifierKeepsOnlyPlainCharacters) {
    EXPECT_EQ(chatMapUserAgent(QStringLiteral("Trivalo")), QByteArray("TrivaloTileMap/1.0 (Trivalo)"));
    EXPECT_EQ(chatMapUserAgent(QStringLiteral("Trí valo_2.0-b")), QByteArray("TrivaloTileMap/1.0 (Tr--valo-2.0-b)"));
    EXPECT_EQ(chatMapUserAgent(QStringLiteral("a)\r\nX: y")), QByteArray("TrivaloTileMap/1.0 (a---X--y)"));
}

class NetworkTileSourceTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Declared after the client because its initializer reads it; members are built in this order.
    NetworkChatMapTileSource source{http, QStringLiteral("http://127.0.0.1:8787/tiles/{z}/{x}/{y}.png")};
    std::vector<std::optional<QImage>> answers;

    std::unique_ptr<ChatMapTileLoad> load(map::TileKey tile) {
        return source.load(tile, [this](std::optional<QImage> image) { answers.push_back(std::move(image)); });
    }
    // Ends what a test left open and pumps while the fixture still exists, as the callbacks write
    // into its answers.
    void TearDown() override {
        http->failUnfinished();
        clock.pump();
    }
};

TEST_F(NetworkTileSourceTest, ATileRequestCarriesTheUserAgentAndNothingElse) {
    // The key is given as zoom, column, row, the order of the placeholders in the address.
    auto held = load({3, 5, 2});
    ASSERT_EQ(http->count(), 1u);
    const network::HttpRequest& request = http->at(0).request;
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, QUrl(QStringLiteral("http://127.0.0.1:8787/tiles/3/5/2.png")));
    ASSERT_EQ(request.headers.size(), 1);
    EXPECT_EQ(request.headers[0].first, QByteArray("User-Agent"));
    EXPECT_EQ(request.headers[0].second, QByteArray("TrivaloTileMap/1.0 (Trivalo)"));

    // Headers passed in replace the default set, so the request carries one User-Agent and not
    // two.
    NetworkChatMapTileSource own(http, QStringLiteral("https://t.example.org/{z}/{x}/{y}.png"),
                                 {{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mine/2")}});
    auto other = own.load({1, 0, 1}, [](std::optional<QImage>) {});
    EXPECT_EQ(http->at(1).request.headers, (ChatMapTileHeaders{{"User-Agent", "Mine/2"}}));
}

TEST_F(NetworkTileSourceTest, OnlyADecodableImageOfASuccessfulAnswerIsATile) {
    struct Case {
        int status;
        QByteArray body;
        bool image;
    };
    const Case cases[] = {{200, png(), true}, {404, png(), false}, {200, "not a picture", false}, {500, {}, false}};
    // Holds every handle until the clock is pumped; a handle dropped at the end of its turn would
    // abort that load and leave its case without an answer.
    std::vector<std::unique_ptr<ChatMapTileLoad>> loads;
    for (const Case& c : cases) {
        loads.push_back(load({2, 1, 1}));
        http->exchanges().back()->answer(FakeHttpClient::reply(c.status, c.body));
    }
    clock.pump();
    // Failures answer too, with an empty optional, so four loads give four answers in the order of
    // the cases.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].has_value(), cases[i].image) << cases[i].status;
        if (answers[i]) EXPECT_EQ(answers[i]->size(), QSize(256, 256));
    }
}

TEST_F(NetworkTileSourceTest, DroppingALoadAbortsItsRequestAndSilencesItsAnswer) {
    auto held = load({4, 3, 3});
    held.reset();
    EXPECT_TRUE(http->at(0).aborted);
    http->finishAborted();
    clock.pump();
    EXPECT_TRUE(answers.empty());

    NetworkChatMapTileSource refused(http, QString());
    // Without an address template the load still answers, but later: a callback running inside the
    // call would reach the caller before it holds the handle.
    auto none = refused.load({1, 1, 1}, [this](std::optional<QImage> image) { answers.push_back(std::move(image)); });
    EXPECT_TRUE(answers.empty()) << "never inside load";
    clock.pump();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    // The one request counted is the aborted load above; the refused one sent nothing.
    EXPECT_EQ(http->count(), 1u);
}

}  // namespace
}  // namespace trivalo::conversations
