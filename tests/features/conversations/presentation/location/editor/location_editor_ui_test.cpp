/*
 * Drives the location editor page offscreen, through a real QML scene with fake services behind
 * it, and checks what is visible, enabled and sent. The fixture builds a page model from the
 * harness, hands it to the QML page and hosts that in the stage's window. Tests then act by
 * emitting item signals or by calling the model directly. Because model changes reach the screen
 * through queued work and rendering, the helpers settle the scene before looking anything up. The
 * screenshot test reuses the same helpers to put the page into a set of states and save pictures
 * of them.
 */
#include "location_editor_test_support.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

const QString folder = QStringLiteral("location");

// The location editor offscreen: what a person sees and presses, and PNG files under
// <build>/screenshots/location in both languages and both brightnesses.
class LocationEditorUiTest : public ::testing::Test {
protected:
    // Declared first because the stage and the harness are both constructed from it, and members
    // are destroyed in reverse order, so the clock outlives them.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    EditorHarness h{clock};
    // The QML object is given a raw pointer to this model. Wherever both are dropped, `object`
    // goes first so that no binding is left reading a destroyed page.
    std::unique_ptr<ChatLocationEditorPageModel> page;
    std::unique_ptr<QObject> object;
    // Borrowed from `object`, so it is usable only until `object` is next reset.
    QQuickItem* root = nullptr;
    // Used for both the window and the page in load(). The expected map height in the chooser test
    // depends on the 800.
    QSize size{900, 800};

    void SetUp() override { stage.look(TrivaloUiLayout::graphiteCopper, false); }
    void TearDown() override {
        object.reset();
        page.reset();
        stage.end();
    }

    // Starts over with a new model. The old QML object is dropped before `page` is reassigned,
    // since the assignment destroys the model it points at.
    void open() {
        object.reset();
        page = h.page();
        load();
    }
    // Builds the QML page around the current model. A failed ASSERT here leaves this helper but
    // not the calling test, which then runs on without a page.
    void load() {
        object.reset();
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatLocationEditorPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model goes in as an initial property so that it is already set when the page's
        // bindings are first evaluated.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(page.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // This sets the visual parent, which puts the page in the window's scene. Ownership stays
        // with `object`.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        stage.window->show();
        settle();
    }
    // Grabbing the window forces a frame, which carries out pending layout. The pump before it
    // delivers changes waiting to reach the page, and the one after it runs whatever the frame
    // queued.
    void settle() {
        h.pump();
        stage.window->grabWindow();
        h.pump();
    }
    // Gives null when no visible item has the name, so a false result covers both a hidden item
    // and one that was never created.
    QQuickItem* visible(const QString& name) {
        settle();
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }
    // Emits the button's `clicked` signal instead of sending a mouse event. An emitted signal
    // ignores the enabled state, so that is asserted first; otherwise a disabled button would
    // appear to work.
    void click(const QString& name) {
        QQuickItem* button = visible(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }
    static QAccessible::Role roleOf(QQuickItem* item) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        return node ? node->role() : QAccessible::NoRole;
    }

    void shoot(const QString& name) {
        // The second round gives changes set off by the first frame a chance to be drawn before
        // the picture is saved.
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.pump();
            QCoreApplication::processEvents();
        }
        ::trivalo::testing::saveScreenshot(*stage.window, folder, name);
    }
    // `arrange` brings a fresh page into the state to shoot, in each language and brightness.
    void shootEveryLook(const QString& name, const std::function<void()>& arrange) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            // Two languages times two brightnesses give four pictures per name. For "chooser" they
            // run from editor-chooser-pt-light to editor-chooser-en-dark.
            for (const bool dark : {false, true}) {
                // The look is set before arrange() builds the page, so the page is created under
                // the theme it is shot in.
                stage.look(TrivaloUiLayout::graphiteCopper, dark);
                arrange();
                shoot(QStringLiteral("editor-%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
                // A question still open is answered before the page goes.
                if (page && page->consentOpen()) page->answerConsent(false);
                object.reset();
                page.reset();
                h.pump();
            }
        }
    }

    // The order matters: the lookup is asked for, the question it raises is answered, and then the
    // waiting lookup receives its results. The places get the indices 0 to 2 in the order given
    // here, which the filter test relies on.
    void withPlaces() {
        page->pick(pointAt(-23.561414, -46.655881).content());
        page->lookupNearby();
        h.answer(*page, true);
        h.lookupAnswers.back().complete({{40, QStringLiteral("Café Central"), pointAt(-23.56162, -46.65602)},
                                         {310, QStringLiteral("Padaria Bela Vista"), pointAt(-23.5625, -46.65475)},
                                         {1234, QStringLiteral("Parque dos Ipês"), pointAt(-23.5689, -46.648)}});
        settle();
    }
    void withShare(bool paused, std::optional<QString> issue) {
        LiveLocationShare share{QStringLiteral("m1"), QStringLiteral("c1")};
        share.paused = paused;
        share.issue = std::move(issue);
        // Shares are keyed by conversation, so the key has to match the share's own conversation
        // id. The refresh afterwards makes the page take up the new state.
        h.sharing.publishShares({{QStringLiteral("c1"), share}});
        page->refresh();
        settle();
    }
};

TEST_F(LocationEditorUiTest, TheChooserOffersAPointALiveShareAndNearbyPlaces) {
    open();
    // With the 800 high window the expected height is 800 × 0.32 = 256, between the two limits, so
    // neither of them applies.
    QQuickItem* map = visible(QStringLiteral("location-map"));
    ASSERT_TRUE(map);
    // A third of the window's height, within 175..330.
    EXPECT_DOUBLE_EQ(map->height(), 800 * 0.32);
    EXPECT_TRUE(map->property("mapEnabled").toBool());
    EXPECT_FALSE(map->property("preview").toBool());
    EXPECT_TRUE(map->property("pickable").toBool());
    for (const char* key : {"location-back", "location-filter-toggle", "location-options", "location-center",
                            "location-point-row", "location-live-row", "location-nearby-lookup"}) {
        QQuickItem* control = visible(QString::fromLatin1(key));
        ASSERT_TRUE(control) << key;
        EXPECT_EQ(roleOf(control), QAccessible::Button) << key;
    }
    EXPECT_TRUE(visible(QStringLiteral("location-duration-60"))->property("checked").toBool());
    EXPECT_FALSE(visible(QStringLiteral("location-nearby-attribution")));

    // A tap on the map picks the point and the map re-centres.
    QMetaObject::invokeMethod(map, "picked", Q_ARG(QString, pointAt(-22.906847, -43.172897).content()));
    settle();
    EXPECT_EQ(map->property("revision").toInt(), 1);
    EXPECT_TRUE(visible(QStringLiteral("location-map-label")));

    // A point has already been picked, so the row leads straight to the review. The map item stays
    // the same one and merely stops being pickable.
    click(QStringLiteral("location-point-row"));
    EXPECT_TRUE(visible(QStringLiteral("location-primary")));
    EXPECT_FALSE(visible(QStringLiteral("location-center")));
    EXPECT_FALSE(visible(QStringLiteral("location-options")));
    EXPECT_FALSE(map->property("pickable").toBool());
    click(QStringLiteral("location-primary"));
    // The send is left unanswered, which keeps the page in its sending state for the checks below.
    EXPECT_EQ(h.sent.size(), 1u);
    // While the point is on its way the page cannot be left.
    EXPECT_FALSE(visible(QStringLiteral("location-back"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("location-primary"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("location-change-point"))->isEnabled());
}

TEST_F(LocationEditorUiTest, TheConsentQuestionAndTheFilterAnswerThroughThePage) {
    open();
    // No point has been picked here, so the row first asks for consent. Cancelling must leave
    // `fixes` empty, meaning that no position was requested.
    click(QStringLiteral("location-point-row"));
    ASSERT_TRUE(visible(QStringLiteral("location-consent-confirm")));
    click(QStringLiteral("location-consent-cancel"));
    EXPECT_FALSE(page->consentOpen());
    EXPECT_TRUE(h.fixes.empty());

    withPlaces();
    EXPECT_TRUE(visible(QStringLiteral("nearby-place-0")));
    EXPECT_TRUE(visible(QStringLiteral("location-nearby-attribution")));
    click(QStringLiteral("location-filter-toggle"));
    QQuickItem* field = visible(QStringLiteral("location-filter-field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(visible(QStringLiteral("location-title")));
    // Filtered rows keep the index they had in the full list: "Padaria Bela Vista" is still
    // nearby-place-1 although it is now the first row shown.
    page->setFilter(QStringLiteral("padaria"));
    EXPECT_FALSE(visible(QStringLiteral("nearby-place-0")));
    EXPECT_TRUE(visible(QStringLiteral("nearby-place-1")));
    click(QStringLiteral("nearby-place-1"));
    EXPECT_TRUE(page->reviewing());
    EXPECT_FALSE(visible(QStringLiteral("location-filter-field")));  // the review shows its title
    EXPECT_TRUE(visible(QStringLiteral("location-title")));
}

TEST_F(LocationEditorUiTest, Screenshots) {
    shootEveryLook(QStringLiteral("chooser"), [this] { open(); });
    shootEveryLook(QStringLiteral("review"), [this] {
        open();
        page->chooseTyped(pointAt(-23.56162, -46.65602).content());
        settle();
    });
    shootEveryLook(QStringLiteral("consent"), [this] {
        open();
        // Raises the consent question and leaves it open for the picture. shootEveryLook() answers
        // it with a refusal afterwards.
        page->toggleLive();
        settle();
        ASSERT_TRUE(visible(QStringLiteral("location-consent-confirm")));
    });
    shootEveryLook(QStringLiteral("live-sharing"), [this] {
        open();
        withShare(false, std::nullopt);
    });
    shootEveryLook(QStringLiteral("live-paused"), [this] {
        open();
        withShare(true, QStringLiteral("Atualização pendente. Verifique sua conexão."));
    });
    shootEveryLook(QStringLiteral("nearby"), [this] {
        open();
        withPlaces();
        page->toggleSearch();
        // Each of the three names contains an "a", so the list stays full while the filter field
        // is in use.
        page->setFilter(QStringLiteral("a"));
        settle();
    });
    shootEveryLook(QStringLiteral("coordinates"), [this] {
        open();
        click(QStringLiteral("location-options"));
        click(QStringLiteral("location-option-coordinates"));
        settle();
    });
    shootEveryLook(QStringLiteral("session-ended"), [this] {
        open();
        h.signedIn.reset();
        page->refresh();
        settle();
        ASSERT_TRUE(visible(QStringLiteral("location-session-ended")));
        // Signed in again for the next look's open(). There is no further refresh, so this page is
        // not told and is shot with its ended session.
        h.signedIn = ana;
    });
}

}  // namespace
}  // namespace trivalo::conversations::testing
