/*
 * Draws the live-location cards, the full page and a chat row in an offscreen-driven scene, checks
 * which named items are visible, and saves screenshots of the cards and page bodies. The fixture
 * joins a fake clock, a themed stage and a fake environment whose API client holds each read until
 * the test answers or fails it. A test loads a QML host, lets the models start their reads,
 * settles one of them and calls frame() before looking at the items. The QML objects point at
 * models and environments owned by C++, so the objects have to go first.
 */
#include "live_location_test_support.h"

#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

// A moment on one fixed day in UTC, so that times do not depend on when or where the test runs.
QDateTime at(int hour, int minute) { return QDateTime(QDate(2024, 5, 10), QTime(hour, minute), Qt::UTC); }

// Three cards over one environment: another user's running share, the signed-in user's own, and
// one whose expiry is already past. The host's properties are required, so load() has to supply
// all four. The ids are repeated in the tests, which look the cards up by them.
const char* kCardsQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property LiveLocationEnvironment live
    required property string now
    required property string later
    required property string past
    color: Theme.chatColors.background
    Column {
        x: 12
        y: 12
        spacing: 12
        ChatLiveLocationCard {
            liveLocations: host.live
            messageId: "aaaaaaaaaaaaaaaaaaaaaa01"
            conversationId: "cccccccccccccccccccccc01"
            senderId: "other"
            createdAt: host.now
            expiresAt: host.later
        }
        ChatLiveLocationCard {
            liveLocations: host.live
            messageId: "aaaaaaaaaaaaaaaaaaaaaa02"
            conversationId: "cccccccccccccccccccccc01"
            senderId: "me"
            createdAt: host.now
            expiresAt: host.later
        }
        ChatLiveLocationCard {
            liveLocations: host.live
            messageId: "aaaaaaaaaaaaaaaaaaaaaa03"
            conversationId: "cccccccccccccccccccccc01"
            senderId: "other"
            createdAt: host.past
            expiresAt: host.past
        }
    }
}
)";

// The page shows a model made in C++, so the test can drive the model directly and see the page
// follow.
const char* kPageQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Item {
    id: host
    required property LiveLocationDetailsModel model
    required property Navigator navigator
    LiveLocationPage {
        anchors.fill: parent
        model: host.model
        navigator: host.navigator
    }
}
)";

// The card in its three looks and the page in its three bodies, in both languages and themes.
class LiveLocationUiTest : public ::testing::Test {
protected:
    // Declared first because the stage and the environment are both built on it.
    async::FakeClock clock{at(14, 0)};
    ::trivalo::testing::ThemedScene stage{clock};
    // Declared before pageModel, which keeps working with it and is therefore destroyed earlier.
    FakeLiveLocations env{clock};
    navigation::Navigator navigator;
    std::unique_ptr<LiveLocationDetailsModel> pageModel;
    std::unique_ptr<QObject> object;

    // Goes from user to used: the QML object refers to the page model, and the stage's engine
    // created the object.
    void TearDown() override {
        object.reset();
        pageModel.reset();
        stage.end();
    }

    // Replaces the scene with the given QML. The old object is dropped first, so that item()
    // cannot find leftovers of the previous scene. A failed ASSERT leaves only this helper, not
    // the calling test.
    void load(const char* qml, const QVariantMap& properties) {
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/LiveLocationHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(properties));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Puts the root into the window's visual tree so that it is drawn; `object` still owns it.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(420, 720);
        root->setSize(QSizeF(420, 720));
        stage.window->show();
        frame();
    }
    // Brings the scene up to date after a change. The first grab lays out and renders the scene,
    // then the frame callbacks, the fake clock and Qt's event queue each get a turn, and the
    // second grab takes in what they changed.
    void frame() {
        stage.window->grabWindow();
        async::flushFrameCallbacks();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // Null when no visible item has the name, which is how the tests check that something is not
    // shown.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Reaches the model a card made for itself through the card's "model" property; null when that
    // card is not on screen.
    LiveLocationDetailsModel* cardModel(const QString& id) const {
        QQuickItem* card = item(QStringLiteral("chat-live-location-card-") + id);
        return card ? card->property("model").value<LiveLocationDetailsModel*>() : nullptr;
    }
    // Opens the page for the shared test message from `sender`. The old page goes before its model
    // is replaced. With `answered` false the first read stays open, for the caller to settle.
    void showPage(const QString& sender, bool answered) {
        object.reset();
        pageModel = std::make_unique<LiveLocationDetailsModel>();
        pageModel->setTimeZone(QTimeZone::utc());
        pageModel->setEnvironment(&env);
        pageModel->setMessage(liveMessage(clock, sender));
        pageModel->setInlineView(false);
        pageModel->appear();
        load(kPageQml, {{"model", QVariant::fromValue<QObject*>(pageModel.get())},
                        {"navigator", QVariant::fromValue<QObject*>(&navigator)}});
        // answer() throws when no read is waiting, so this has to follow appear() and load().
        if (answered) {
            env.api->answer(activeAnswer(-23.550520, -46.633308, clock.now(), pageModel->expiry(), sender));
            frame();
        }
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("location"), name);
    }
};

TEST_F(LiveLocationUiTest, CardsAndPagesInBothLanguagesAndThemes) {
    // Four passes, one for each pairing of language and brightness. A pass starts from its own
    // identity and API client, since the one before ends signed out.
    for (const bool english : {false, true}) {
        for (const bool dark : {false, true}) {
            // Names the pass in failures and screenshots, for example "-en-dark".
            const QString suffix = QString(english ? "-en" : "-pt") + (dark ? "-dark" : "-light");
            SCOPED_TRACE(suffix.toStdString());
            ::trivalo::testing::InterfaceLanguage language(english);
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            env.identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
            // A new client starts with no reads, which the count of exactly one below relies on.
            env.api = std::make_shared<HeldApiClient>();
            LiveLocationShare own;
            // The same id as the second card, so that this device is the one sharing that message.
            own.messageId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02");
            own.conversationId = liveConversation;
            env.sharer.hold({{own.conversationId, own}});

            // The cards: someone else's (hidden), the user's own (revealed, with a position) and
            // one that ended before the chat opened.
            load(kCardsQml, {{"live", QVariant::fromValue<QObject*>(&env)},
                             {"now", clock.now().toString(Qt::ISODate)},
                             {"later", clock.now().addSecs(3600).toString(Qt::ISODate)},
                             {"past", clock.now().addSecs(-60).toString(Qt::ISODate)}});
            LiveLocationDetailsModel* hidden = cardModel(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"));
            LiveLocationDetailsModel* mine = cardModel(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"));
            LiveLocationDetailsModel* ended = cardModel(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa03"));
            // The models are dereferenced from here on, so all three cards must have been found.
            ASSERT_TRUE(hidden && mine && ended);
            EXPECT_FALSE(hidden->revealed());
            EXPECT_TRUE(mine->revealed());
            EXPECT_TRUE(ended->ended());
            // The other user's card waits to be revealed and the ended one has nothing left to
            // read.
            ASSERT_EQ(env.api->reads.size(), 1u) << "only the user's own card reads by itself";
            // activeAnswer() fills in the first card's message id, so the id is replaced to match
            // the second card.
            Json answer = activeAnswer(-23.550520, -46.633308, clock.now(), mine->expiry(), QStringLiteral("me"));
            answer["messageId"] = "aaaaaaaaaaaaaaaaaaaaaa02";
            env.api->answer(answer);
            frame();
            EXPECT_FALSE(mine->pointContent().isEmpty());
            EXPECT_EQ(mine->title(), english ? QStringLiteral("My location") : QStringLiteral("Minha localização"));
            EXPECT_EQ(ended->subtitle(), english ? QStringLiteral("Sharing ended") : QStringLiteral("Compartilhamento encerrado"));
            screenshot(QStringLiteral("live-cards") + suffix);

            // The page with a position, for the sender.
            env.api = std::make_shared<HeldApiClient>();
            // The client was replaced just before: answer() settles the oldest open read, which
            // now has to be the page's.
            showPage(QStringLiteral("me"), true);
            ASSERT_TRUE(item(QStringLiteral("live-location-coordinates")));
            EXPECT_TRUE(item(QStringLiteral("live-location-show-map")));
            EXPECT_TRUE(item(QStringLiteral("live-location-open-in")));
            EXPECT_TRUE(item(QStringLiteral("live-location-refresh")));
            EXPECT_TRUE(item(QStringLiteral("live-location-stop")));
            // The page opens with coordinates and a button for the map; the map itself appears
            // only after revealMap().
            EXPECT_FALSE(item(QStringLiteral("live-location-map")));
            screenshot(QStringLiteral("live-page") + suffix);

            // The stop question over it.
            pageModel->stop();
            frame();
            EXPECT_TRUE(item(QStringLiteral("live-location-stop-question-title")));
            screenshot(QStringLiteral("live-page-stop") + suffix);
            pageModel->answerStop(false);
            frame();

            // The map revealed.
            pageModel->revealMap();
            frame();
            EXPECT_TRUE(item(QStringLiteral("live-location-map")));
            EXPECT_FALSE(item(QStringLiteral("live-location-show-map")));

            // The share over, then the session.
            env.api = std::make_shared<HeldApiClient>();
            showPage(otherUser, false);
            // Status 410 on the first read is taken as the end of the share, so the page turns to
            // its ended body, without a refresh button, instead of showing an error to retry.
            env.api->failWith(410);
            frame();
            EXPECT_TRUE(item(QStringLiteral("live-location-ended")));
            EXPECT_FALSE(item(QStringLiteral("live-location-refresh")));
            screenshot(QStringLiteral("live-page-ended") + suffix);

            env.api = std::make_shared<HeldApiClient>();
            showPage(otherUser, true);
            // Clearing the identity emits nothing by itself; announce() tells the model, so it has
            // to come second. The coordinates already on the page must then disappear.
            env.identity.reset();
            env.announce();
            frame();
            EXPECT_TRUE(item(QStringLiteral("live-location-session-ended")));
            EXPECT_FALSE(item(QStringLiteral("live-location-coordinates")));
            screenshot(QStringLiteral("live-page-session-ended") + suffix);
            // Drops the page, then its model, before the language guard leaves scope and the next
            // pass changes the theme and the identity.
            object.reset();
            pageModel.reset();
        }
    }
}

// A message list with the chat's own row view as delegate. `live` may be null, which stands for a
// chat without live locations.
const char* kRowsQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property var rows
    required property LiveLocationEnvironment live
    color: Theme.chatColors.background
    ListView {
        anchors.fill: parent
        spacing: 4
        model: host.rows
        delegate: ChatMessageRowView { liveLocations: host.live }
    }
}
)";

// A chat with live locations draws a live-location row as its card, reading the row's message; a
// view without them keeps the least form.
TEST_F(LiveLocationUiTest, AChatRowOfALiveShareHoldsTheLiveCard) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    ChatMessage::Fields live;
    live.id = liveId;
    live.clientId = QStringLiteral("c1");
    live.conversationId = liveConversation;
    live.senderId = otherUser;
    live.content = QStringLiteral("Localização em tempo real");
    live.createdAt = formatting::Instant::fromDateTime(clock.now());
    // Fifteen minutes after the clock's present time, which the card shows as "15 minutos".
    live.liveLocationExpiresAt = formatting::Instant::fromDateTime(clock.now().addSecs(15 * 60));
    ChatRowsInput in;
    in.messages = {ChatMessage(live)};
    in.userId = QStringLiteral("me");
    std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    rows->setItems(buildChatMessageRows(in));
    // Ordinary message cards are named after the row's identity, whereas the live card is named
    // after the message id.
    const QString identity = rows->items().front().identity;

    // The same rows are drawn twice, so the environment alone decides which form appears.
    for (const bool withLive : {true, false}) {
        SCOPED_TRACE(withLive ? "with live locations" : "without");
        load(kRowsQml, {{"rows", QVariant::fromValue<QObject*>(rows.get())},
                        {"live", QVariant::fromValue<QObject*>(withLive ? &env : nullptr)}});
        LiveLocationDetailsModel* card = cardModel(liveId);
        EXPECT_EQ(card != nullptr, withLive);
        // Exactly one of the two forms is expected: the ordinary card shows just when the live one
        // does not.
        EXPECT_EQ(item(QStringLiteral("message-card-") + identity) != nullptr, !withLive);
        if (card) {
            EXPECT_TRUE(card->active());
            EXPECT_EQ(card->status(), QStringLiteral("15 minutos"));
            EXPECT_EQ(card->message().senderId, otherUser);
            EXPECT_EQ(card->message().expiresAt, clock.now().addSecs(15 * 60));
        }
    }
    // Covers both passes, as the API client is not replaced between them.
    EXPECT_TRUE(env.api->reads.empty()) << "someone else's share is read only once revealed";
    // The list view still uses `rows`, a local of this test, so the scene has to go before it;
    // TearDown would come too late.
    object.reset();
}

}  // namespace
}  // namespace trivalo::conversations::testing
