/*
 * Draws location cards and the details page in an offscreen window, taps them with simulated mouse
 * clicks and saves pictures of their states. The fixture joins a fake clock, a hand-driven session
 * and a themed scene; cards find the session through a shared container pointer, while the page is
 * handed its model. A test sets the next configuration, builds the scene, taps and answers
 * requests, and each of these steps ends by pumping the clock and rendering. The order of building
 * and release matters, because QML objects point at models and containers that the fixture owns.
 */
#include "features/conversations/presentation/location/cards/chat_location_bubble_model.h"
#include "features/conversations/presentation/location/cards/location_details_page_model.h"

#include "core/theme/trivalo_theme.h"
#include "location_cards_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

const QString folder = QStringLiteral("location");
const QString here = pointAt(-23.561414, -46.655881, QStringLiteral("Café Central"));
const QString bare = pointAt(-23.5625, -46.65475);

// Location cards and the point details page offscreen, with PNG files under
// <build>/screenshots/location in both languages and brightnesses.
class LocationCardsUiTest : public ::testing::Test {
protected:
    // Declared before the stage, which is constructed over it and so must be destroyed first.
    async::FakeClock clock;
    LocationSession session;
    ::trivalo::testing::ThemedScene stage{clock};
    // Owned here and not by the QML page that shows it, so it has to outlive `object`.
    std::unique_ptr<LocationDetailsPageModel> details;
    std::unique_ptr<QObject> object;
    // The same object as `object`, seen as an item; valid until `object` is reset.
    QQuickItem* root = nullptr;

    void SetUp() override {
        // Set before any card exists, because a card created from QML has no constructor argument
        // through which to receive the container.
        ChatLocationBubbleModel::setSharedContainer(session.process.get());
        session.signIn(QStringLiteral("u-ana"));
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }
    void TearDown() override {
        // Released from the outside in: the QML objects, then the model they show, then the scene
        // with its engine. The shared pointer is cleared last, before the session it points into
        // is destroyed.
        object.reset();
        details.reset();
        stage.end();
        ChatLocationBubbleModel::setSharedContainer(nullptr);
    }

    // Two cards side by side on the chat's ground: someone else's named point and the user's own.
    void showCards(bool interactive = true, bool retained = false) {
        // The earlier cards go first, so that their hold on the session ends before new ones are
        // made.
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    property alias received: received
    property alias own: own
    property bool interactive: true
    property bool retained: false
    color: Theme.colors.surfaceContainerLow
    ChatLocationCard {
        id: received
        objectName: "received-card"
        x: 16; y: 16; width: 330
        interactive: parent.interactive
        retained: parent.retained
    }
    ChatLocationCard {
        id: own
        objectName: "own-card"
        x: 362; y: 16; width: 330
        mine: true
        interactive: parent.interactive
        retained: parent.retained
    }
}
)"),
                          QUrl(QStringLiteral("qrc:/location_cards_ui_test/Cards.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passed as initial properties, so both cards start in the wanted mode instead of
        // switching to it after creation.
        object.reset(component.createWithInitialProperties({{"interactive", interactive}, {"retained", retained}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The points are set after creation, as they would be when a message arrives at an
        // existing card.
        root->findChild<QObject*>(QStringLiteral("received-card"))->setProperty("pointContent", here);
        root->findChild<QObject*>(QStringLiteral("own-card"))->setProperty("pointContent", bare);
        // The second card ends at 362 + 330 = 692, and a margin of 16 like the one on the left
        // makes 708.
        place(QSize(708, 260));
    }

    void showDetails(bool google, std::optional<Json> address) {
        // The page is dropped before its model, since its `model` property points there.
        object.reset();
        details.reset();
        LocationDetailsPageModel::Sources sources;
        // Looked up through a callback on each use, so a later signIn() with another generation is
        // seen by the page. The history owner is left unset, as this page is not a retained one.
        sources.identity = [this] { return session.scope().identity(); };
        sources.useApiServices = [] { return true; };
        sources.api = [this]() -> std::shared_ptr<network::ApiClient> { return session.api; };
        sources.openUrl = [](const QUrl&) { return true; };
        details = std::make_unique<LocationDetailsPageModel>(*ChatMapPoint::fromMessage(here), false, std::move(sources));
        // Building the model sent the configuration read, so the newest request is the one to
        // answer. The index is counted from the end because earlier looks left their requests in
        // the list.
        reply(session.api->count() - 1, Json{{"provider", google ? "google" : "openstreetmap"}});
        // Without an address the lookup is never started, and the page stays as the provider left
        // it.
        if (address) {
            details->lookup();
            reply(session.api->count() - 1, *address);
        }
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/LocationDetailsPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(details.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        place(QSize(720, 560));
    }

    // Answers a request the way the network would, and lets what waited on it run.
    void reply(std::size_t at, Json data) {
        session.api->answer(at, std::move(data));
        // Answering already runs the code that waited; pumping the clock then lets work that is
        // due on the fake clock run as well.
        clock.pump();
    }

    void place(QSize size) {
        stage.window->resize(size);
        // This makes the window show the item but does not pass on ownership, which stays with
        // `object`.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        stage.window->show();
        settle();
    }

    void settle() {
        // Rendering and event handling in the first round can set off new work, such as bindings
        // or layout; the second round brings it into the picture.
        for (int round = 0; round < 2; ++round) {
            clock.pump();
            stage.window->grabWindow();
            QCoreApplication::processEvents();
        }
    }

    QQuickItem* card(const char* name) { return ::trivalo::testing::findVisible(root, QString::fromLatin1(name)); }
    // Returns null when no visible item has the name. The tests lean on that to state that a part
    // is not shown.
    QQuickItem* inside(QQuickItem* parent, const QString& name) { return ::trivalo::testing::findVisible(parent, name); }
    ChatLocationBubbleModel* model(QQuickItem* cardItem) { return cardItem->findChild<ChatLocationBubbleModel*>(); }

    void tap(QQuickItem* item) {
        // A null item fails the test here but returns from this helper only, so the caller carries
        // on.
        ASSERT_TRUE(item);
        // The click goes to the window, so the item's centre is first mapped from its own
        // coordinates to the scene's.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void tapCover(const char* name) { tap(inside(card(name), QStringLiteral("location-cover-tap"))); }

    QString label(const char* name) {
        QQuickItem* chip = inside(card(name), QStringLiteral("location-cover-label"));
        // Empty when there is no visible label, which keeps a comparison from reading through
        // null.
        if (!chip) return {};
        const QStringList texts = ::trivalo::testing::visibleTexts(chip);
        return texts.isEmpty() ? QString() : texts.front();
    }

    static QAccessible::Role roleOf(QQuickItem* item) {
        // The interface can be null for an item without accessibility support; that becomes NoRole
        // and fails the comparison instead of crashing.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        return node ? node->role() : QAccessible::NoRole;
    }

    void shoot(const QString& name) {
        settle();
        ::trivalo::testing::saveScreenshot(*stage.window, folder, name);
    }

    // Takes four pictures per name, for example card-cover-pt-light, card-cover-pt-dark,
    // card-cover-en-light and card-cover-en-dark. `arrange` runs again for each one, so it must
    // build its scene from nothing and not count on the state of the round before.
    void shootEveryLook(const QString& name, const std::function<void()>& arrange) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                stage.look(TrivaloUiLayout::graphiteCopper, dark);
                arrange();
                shoot(QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
        // Back to the light look that SetUp() chose, so the next series starts from the same
        // place.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }
};

TEST_F(LocationCardsUiTest, SomeoneElsesPointWaitsForATapWhileTheUsersOwnShowsItsMap) {
    // Has to come before showCards(): the user's own card reads the configuration as soon as it
    // has its point.
    session.nextConfig = configReady(false, false);
    showCards();
    QQuickItem* received = card("received-card");
    QQuickItem* own = card("own-card");
    ASSERT_TRUE(received && own);
    EXPECT_EQ(received->width(), 330);
    EXPECT_EQ(inside(received, QStringLiteral("location-preview"))->height(), 132);
    EXPECT_TRUE(inside(received, QStringLiteral("location-cover")));
    EXPECT_EQ(label("received-card"), "Mostrar mapa");
    EXPECT_TRUE(::trivalo::testing::visibleTexts(received).contains(QStringLiteral("Café Central")));
    EXPECT_TRUE(::trivalo::testing::visibleTexts(own).contains(QStringLiteral("Minha localização")));
    // A point without a name shows its coordinates, with six decimals.
    EXPECT_TRUE(::trivalo::testing::visibleTexts(own).contains(QStringLiteral("-23.562500, -46.654750")));
    EXPECT_TRUE(inside(own, QStringLiteral("location-tile-map")));
    EXPECT_EQ(roleOf(inside(received, QStringLiteral("location-open"))), QAccessible::Button);
    EXPECT_EQ(session.configsMade, 1) << "only the user's own card reads the configuration";

    // With the open map one tap is enough, as there is no image to ask the server for.
    tapCover("received-card");
    EXPECT_TRUE(inside(received, QStringLiteral("location-tile-map")));
}

TEST_F(LocationCardsUiTest, InSelectionModeTheCardOnlyShowsItsCover) {
    showCards(false);
    QQuickItem* received = card("received-card");
    ASSERT_TRUE(received);
    EXPECT_FALSE(inside(received, QStringLiteral("location-open")));
    EXPECT_FALSE(inside(received, QStringLiteral("location-cover-label")));
    // The tap area must still be there, since tap() fails on a null item, but pressing it reveals
    // nothing and reads no configuration.
    tapCover("received-card");
    EXPECT_FALSE(model(received)->revealedHere());
    EXPECT_EQ(session.configsMade, 0);
}

TEST_F(LocationCardsUiTest, TheGoogleImageComesOnTheSecondTap) {
    session.nextConfig = configReady(true, true);
    showCards();
    tapCover("received-card");
    EXPECT_EQ(label("received-card"), "Carregar Google Maps");
    // Neither card has asked for an image yet. The user's own needs no reveal, but with Google it
    // too waits for a tap.
    EXPECT_EQ(session.api->count(), 0u);
    tapCover("received-card");
    EXPECT_EQ(label("received-card"), "Carregando mapa…");
    ASSERT_EQ(session.api->count(), 1u);
    // The fake client counts from 0 and this is the session's first request.
    reply(0, Json{{"provider", "google"}, {"image", pngBase64()}});
    settle();
    EXPECT_TRUE(inside(card("received-card"), QStringLiteral("location-preview-image")));
    EXPECT_TRUE(inside(card("received-card"), QStringLiteral("location-preview-open")));
}

TEST_F(LocationCardsUiTest, Screenshots) {
    shootEveryLook(QStringLiteral("card-cover"), [this] {
        session.nextConfig = configReady(true, false);
        showCards();
    });
    shootEveryLook(QStringLiteral("card-loading"), [this] {
        // The configuration never becomes ready in this series, so the tapped card stays in its
        // waiting state.
        session.nextConfig = configLoading();
        showCards();
        tapCover("received-card");
    });
    shootEveryLook(QStringLiteral("card-tiles"), [this] {
        session.nextConfig = configReady(false, false);
        showCards();
        tapCover("received-card");
    });
    shootEveryLook(QStringLiteral("card-image"), [this] {
        session.nextConfig = configReady(true, true);
        showCards();
        // The first tap reveals and the second asks. The user's own card is revealed already, so
        // its single tap asks at once.
        tapCover("received-card");
        tapCover("received-card");
        tapCover("own-card");
        // Two requests were just sent, the received card's first. Counted from the end they are −
        // 2 and − 1, whatever earlier rounds added; two colours tell the images apart.
        reply(session.api->count() - 2, Json{{"provider", "google"}, {"image", pngBase64(QColor(0x5b8fa8))}});
        reply(session.api->count() - 1, Json{{"provider", "google"}, {"image", pngBase64(QColor(0x8fa85b))}});
    });
    shootEveryLook(QStringLiteral("card-retry"), [this] {
        session.nextConfig = configReady(true, true);
        showCards();
        tapCover("received-card");
        tapCover("received-card");
        // The image is sound but comes under another provider than the configured Google, which is
        // the mismatch this look is built on.
        reply(session.api->count() - 1, Json{{"provider", "openstreetmap"}, {"image", pngBase64()}});
    });
    shootEveryLook(QStringLiteral("details-address"), [this] {
        session.signIn(QStringLiteral("u-ana"), 1);
        showDetails(true, Json{{"provider", "google"}, {"address", "Avenida Central, 1578 - Bela Vista, São Paulo - SP"}});
    });
    shootEveryLook(QStringLiteral("details-map"), [this] {
        session.signIn(QStringLiteral("u-ana"), 1);
        showDetails(false, std::nullopt);
        details->showMap();
    });
    shootEveryLook(QStringLiteral("details-ended"), [this] {
        // Each round ends on generation 2, so the next has to go back to 1 before it builds its
        // page.
        session.signIn(QStringLiteral("u-ana"), 1);
        showDetails(false, std::nullopt);
        session.signIn(QStringLiteral("u-ana"), 2);
        // The page learns of the new generation when it is told to look again; until then it would
        // be drawn as before.
        details->refresh();
    });
    session.signIn(QStringLiteral("u-ana"), 1);
}

}  // namespace
}  // namespace trivalo::conversations::testing
