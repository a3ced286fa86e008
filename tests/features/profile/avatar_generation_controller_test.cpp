/*
 * Drives AvatarGenerationController through a fake HTTP client and clock and checks the state a
 * view would read. A test sets a description, starts a generation, pumps the clock so the request
 * reaches the client, answers that exchange and pumps again so the result lands in the state.
 * Client, clock and token store belong to the fixture, not the controller, so one test can replace
 * the controller half-way and go on counting requests.
 */
#include "features/profile/application/avatar_generation_controller.h"

#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace trivalo::profile {
namespace {

using trivalo::testing::FakeHttpClient;
namespace texts = generation_texts;

// Encodes a real picture: a PNG signature followed by filler would fail when the controller
// decodes it.
QByteArray drawnPng() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

network::HttpReply pngReply(const QByteArray& bytes) {
    return FakeHttpClient::reply(200, bytes, {{QStringLiteral("content-type"), QStringLiteral("image/png")}});
}

class AvatarGenerationControllerTest : public ::testing::Test {
protected:
    // With no token the generator fails before sending, and the request counts checked below would
    // stay at 0.
    AvatarGenerationControllerTest() { tokens->setAccessToken(QStringLiteral("access")); }
    // Requests a test left open end here, so no generation is left suspended.
    void TearDown() override {
        http->failUnfinished();
        // Lets the failed coroutine run to its end while the fixture's members still exist.
        clock.pump();
    }

    // Starts a generation and answers it with `reply`.
    void generateAnswering(const network::HttpReply& reply) {
        // Counting from here lets a test call this helper repeatedly. If nothing is sent, the
        // ASSERT returns from the helper alone, before back() could pick an older exchange.
        const std::size_t before = http->count();
        controller->generate();
        clock.pump();
        ASSERT_EQ(http->count(), before + 1);
        EXPECT_TRUE(controller->state().busy);
        EXPECT_EQ(controller->state().generateLabel(), QStringLiteral("Criando imagem…"));
        http->exchanges().back()->answer(reply);
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    // Declared last so that it is destroyed first, while the session life, clock, client and
    // tokens given to it still exist.
    std::unique_ptr<AvatarGenerationController> controller = std::make_unique<AvatarGenerationController>(
        std::make_shared<AvatarGenerator>(http, QUrl(QStringLiteral("https://api.example.test/")), clock, tokens),
        life.guard());
};

// A picture becomes the preview only once it decodes; a failed attempt keeps the earlier one and
// says why, in the service's words or as "could not receive" for anything else.
TEST_F(AvatarGenerationControllerTest, KeepsTheLastPictureThatDecodedAndSaysWhyAnotherFailed) {
    const QByteArray first = drawnPng();
    controller->setDescription(QStringLiteral("Um farol"));
    EXPECT_EQ(controller->state().generateLabel(), QStringLiteral("Gerar prévia"));
    generateAnswering(pngReply(first));
    EXPECT_EQ(controller->state().preview, first);
    EXPECT_FALSE(controller->state().busy);
    EXPECT_EQ(controller->state().generateLabel(), QStringLiteral("Gerar outra imagem"));
    // The accepted bytes are the ones received, not a re-encoding of the decoded picture.
    EXPECT_EQ(controller->accepted(), first);

    const struct {
        network::HttpReply reply;
        QString error;
    } failures[] = {
        // The signature is right, the picture is not.
        {pngReply(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x')), texts::receiveFailed},
        {FakeHttpClient::reply(429, "{}"), texts::limitReached},
    };
    // Both failures hit the same controller, so the second also shows that a new error replaces
    // the earlier one.
    for (const auto& each : failures) {
        generateAnswering(each.reply);
        EXPECT_EQ(controller->state().error, each.error);
        EXPECT_EQ(controller->state().preview, first);
        EXPECT_FALSE(controller->state().busy);
    }
}

TEST_F(AvatarGenerationControllerTest, RunsOneGenerationAtATimeAndOnlyForAWrittenDescription) {
    controller->setDescription(QStringLiteral("   "));
    controller->generate();
    EXPECT_EQ(http->count(), 0u);
    controller->setDescription(QString(501, u'a'));
    // Text that is too long is cut rather than refused: 501 units become 500.
    EXPECT_EQ(controller->state().description.size(), 500);

    controller->generate();
    // Comes before the clock is pumped, so the first call must already have claimed the only slot;
    // claiming it when the request goes out would let two through.
    controller->generate();
    clock.pump();
    EXPECT_EQ(http->count(), 1u);
    EXPECT_FALSE(controller->state().canGenerate());
    EXPECT_EQ(controller->accepted(), std::nullopt);
}

// A picture that arrives after the session ended is dropped; one that arrives after the page is
// gone touches nothing.
TEST_F(AvatarGenerationControllerTest, DropsResultsOfAnEndedSessionOrAClosedPage) {
    controller->setDescription(QStringLiteral("Um farol"));
    controller->generate();
    clock.pump();
    life.end();
    http->at(0).answer(pngReply(drawnPng()));
    clock.pump();
    // Dropping the picture must still clear busy.
    EXPECT_FALSE(controller->state().busy);
    EXPECT_TRUE(controller->state().preview.isEmpty());
    controller->generate();
    EXPECT_EQ(http->count(), 1u);

    // Same name, new number: a different session. The client is shared, so its next request has
    // index 1.
    auth::SessionLife next{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 2}};
    controller = std::make_unique<AvatarGenerationController>(
        std::make_shared<AvatarGenerator>(http, QUrl(QStringLiteral("https://api.example.test/")), clock, tokens),
        next.guard());
    controller->setDescription(QStringLiteral("Um farol"));
    controller->generate();
    clock.pump();
    // Destroyed while its request is open, so the answer below resumes work whose owner is gone.
    controller.reset();
    http->at(1).answer(pngReply(drawnPng()));
    clock.pump();
}

}  // namespace
}  // namespace trivalo::profile
