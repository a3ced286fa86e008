/*
 * Opens the avatar generation page on a navigator and drives its model as the page's view would,
 * with the harness supplying container, HTTP client, clock and session scope. open() starts the
 * page's coroutine, and page() takes the model out of the route now on top. The tests call the
 * model, answer its requests through the fake client and pump the clock to let the results arrive.
 * Accepting or leaving closes the route and completes the coroutine, with the previewed bytes or
 * with nothing.
 */
#include "features/profile/presentation/avatar_generation_page.h"

#include "avatar_view_harness.h"
#include "core/navigation/navigator.h"
#include "profile_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace trivalo::profile {
namespace {

using testing::AvatarViewHarness;
using testing::Started;
using trivalo::testing::FakeHttpClient;

// Equal in name and number to the scope the harness starts with, which is why a page opened for it
// is not ended at once.
const auth::AuthenticatedSessionIdentity alice{QStringLiteral("alice"), 3};

network::HttpReply pngReply(const QByteArray& bytes) {
    return FakeHttpClient::reply(200, bytes, {{QStringLiteral("content-type"), QStringLiteral("image/png")}});
}

class AvatarGenerationPageTest : public ::testing::Test {
protected:
    // A home route lies underneath, so an open page means depth 2 and a closed one depth 1.
    AvatarGenerationPageTest() { navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml")))); }

    ~AvatarGenerationPageTest() override {
        h.clock.pump();
        // Objects released with deleteLater() would otherwise wait for an event loop, so their
        // deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The returned handle completes only when the page closes; tests keep it and read its value
    // after accept() or leave().
    Started<std::optional<QByteArray>> open(const auth::AuthenticatedSessionIdentity& identity = alice) {
        Started<std::optional<QByteArray>> started(openAvatarGenerationPage(*h.container, navigator, identity));
        h.clock.pump();
        return started;
    }

    // Gives null without a route, and also when the top route carries no model of this type,
    // because qobject_cast passes null through.
    AvatarGenerationPageModel* page() {
        const auto route = navigator.current();
        if (!route) return nullptr;
        return qobject_cast<AvatarGenerationPageModel*>(route->arguments().value(QStringLiteral("model")).value<QObject*>());
    }

    // Answers the newest request, so generate() and a pump must come first; with no exchange
    // back() has nothing to return.
    void answer(const network::HttpReply& reply) {
        h.http->exchanges().back()->answer(reply);
        h.clock.pump();
    }

    AvatarViewHarness h;
    navigation::Navigator navigator;
};

// Nothing to send without a description; a picture becomes the preview, a failure after it keeps
// the preview and says why, and accepting answers the previewed bytes.
TEST_F(AvatarGenerationPageTest, PreviewsAndAnswersTheAcceptedPicture) {
    auto opened = open();
    AvatarGenerationPageModel* model = page();
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->sessionEnded());
    model->setDescription(QStringLiteral("   "));
    EXPECT_FALSE(model->canGenerate());
    model->generate();
    EXPECT_EQ(h.http->count(), 0u);

    model->setDescription(QStringLiteral("Um farol"));
    EXPECT_TRUE(model->canGenerate());
    EXPECT_EQ(model->generateLabel(), QStringLiteral("Gerar prévia"));
    model->generate();
    h.clock.pump();
    ASSERT_EQ(h.http->count(), 1u);
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->canGenerate());
    EXPECT_EQ(model->generateLabel(), QStringLiteral("Criando imagem…"));

    const QByteArray first = testing::imageBytes("png", 16);
    answer(pngReply(first));
    EXPECT_FALSE(model->busy());
    ASSERT_TRUE(model->hasPreview());
    EXPECT_EQ(model->preview().size(), QSize(16, 16));
    EXPECT_TRUE(model->canAccept());
    EXPECT_EQ(model->generateLabel(), QStringLiteral("Gerar outra imagem"));

    model->generate();
    h.clock.pump();
    // The earlier preview is still there, but it cannot be accepted while another generation runs.
    // After the 422 below it can be again.
    EXPECT_FALSE(model->canAccept());
    answer(FakeHttpClient::reply(422));
    EXPECT_EQ(model->error(), generation_texts::refusedDescription);
    EXPECT_EQ(model->preview().size(), QSize(16, 16));

    model->accept();
    h.clock.pump();
    ASSERT_TRUE(opened.done());
    ASSERT_TRUE(opened.value()->has_value());
    // One star reaches the handle's value, the other the bytes in the optional it holds.
    EXPECT_EQ(**opened.value(), first);
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(AvatarGenerationPageTest, LeavingAnswersNothing) {
    auto opened = open();
    ASSERT_TRUE(page());
    page()->accept();  // nothing to accept yet
    EXPECT_EQ(navigator.depth(), 2);
    page()->leave();
    h.clock.pump();
    ASSERT_TRUE(opened.done());
    EXPECT_FALSE(opened.value()->has_value());
    EXPECT_EQ(navigator.depth(), 1);
}

// A page belongs to the session it was opened in: once that one ends (or when it was not the
// signed-in one at all) it only says so, and a drawing still on its way is dropped.
TEST_F(AvatarGenerationPageTest, EndsWithItsSession) {
    auto opened = open();
    AvatarGenerationPageModel* model = page();
    model->setDescription(QStringLiteral("Um farol"));
    model->generate();
    h.clock.pump();
    h.setScope(std::nullopt);
    // Ends the requests that were aborted, so the suspended generation can resume and finish.
    h.http->finishAborted();
    h.clock.pump();
    EXPECT_TRUE(model->sessionEnded());
    EXPECT_FALSE(model->canGenerate());
    EXPECT_FALSE(model->canAccept());
    model->leave();
    h.clock.pump();
    EXPECT_FALSE(opened.value()->has_value());

    // alice is signed in again as number 3 and bob's page asks for the same number, so the name
    // alone tells them apart.
    h.setScope(AvatarSessionScope{QStringLiteral("alice"), 3, true});
    auto stranger = open(auth::AuthenticatedSessionIdentity{QStringLiteral("bob"), 3});
    ASSERT_TRUE(page());
    EXPECT_TRUE(page()->sessionEnded());
    // With a usable description set, canGenerate() can only be false because of the session.
    page()->setDescription(QStringLiteral("Um farol"));
    EXPECT_FALSE(page()->canGenerate());
    page()->leave();
}

}  // namespace
}  // namespace trivalo::profile
