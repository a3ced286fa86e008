/*
 * Loads the direct info QML pieces and the retained info page into a test window, then checks what
 * is visible, what reacts to a click and what accessible text is given. Each test sets a look,
 * builds its tree with `show` or `showPage`, finds items by object name and calls `frame` whenever
 * queued work has to reach the screen. The rows scene appends to its `heard` string from its
 * handlers, so a test can tell which controls acted and in which order. Fakes are installed as
 * shared services before any QML exists and are removed only after the QML tree and its engine are
 * gone.
 */
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"
#include "features/conversations/presentation/direct_info/retained/retained_direct_conversation_info_page_model.h"
#include "features/profile/avatar_view/authenticated_avatar_model.h"

#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "direct_info_test_support.h"
#include "features/profile/avatar_view_harness.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations::testing {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

// Every row and tile in each of its states, and two contact headers (with an about note and a
// presence line; blocked), side by side.
const char* kRowsScene = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

Rectangle {
    id: scene
    property string heard: ""
    width: 1180
    height: 980
    color: Theme.colors.surface

    Column {
        x: 12; y: 12
        width: 380
        spacing: 8
        DirectInfoSectionCard {
            objectName: "card"
            width: parent.width
            title: "Ações"
            DirectInfoActionTile {
                objectName: "tile-plain"; width: parent.width; glyph: InfoGlyph.Bell
                title: "Silenciar"; subtitle: "Desativado"; onActivated: scene.heard += "plain;"
            }
            DirectInfoActionTile {
                objectName: "tile-busy"; width: parent.width; glyph: InfoGlyph.Pin; busy: true
                title: "Fixar conversa"; subtitle: "Fixa no topo"; onActivated: scene.heard += "busy;"
            }
            DirectInfoActionTile {
                objectName: "tile-disabled"; width: parent.width; glyph: InfoGlyph.Archive; enabled: false
                title: "Arquivar conversa"; onActivated: scene.heard += "disabled;"
            }
            DirectInfoActionTile {
                objectName: "tile-destructive"; width: parent.width; glyph: InfoGlyph.Block; destructive: true
                selected: true; title: "Bloquear contato"; onActivated: scene.heard += "destructive;"
            }
        }
        DirectInfoSectionCard {
            width: parent.width
            title: "Contato"
            DirectInfoProfileRow {
                objectName: "row-trailing"; width: parent.width; glyph: InfoGlyph.Bell; actionable: true
                title: "Silenciar notificações"; onActivated: scene.heard += "trailing;"
                Switch { objectName: "row-switch"; checked: true }
            }
            DirectInfoProfileRow {
                objectName: "row-chevron"; width: parent.width; glyph: InfoGlyph.Media; actionable: true
                title: "Mídia, links e docs"; subtitle: "Mídia e documentos · links em breve"
                onActivated: scene.heard += "chevron;"
            }
            DirectInfoProfileRow {
                objectName: "row-inert"; width: parent.width; glyph: InfoGlyph.Mail
                title: "E-mail"; subtitle: "bruno@example.org"; onActivated: scene.heard += "inert;"
            }
        }
        Row {
            spacing: 8
            DirectInfoQuickAction {
                objectName: "quick-on"; width: 120; iconKind: TrivaloIcon.Phone; label: "Ligar"; actionable: true
                onActivated: scene.heard += "quick-on;"
            }
            DirectInfoQuickAction {
                objectName: "quick-off"; width: 120; iconKind: TrivaloIcon.Video; label: "Vídeo"
                secondLine: "Em breve"; onActivated: scene.heard += "quick-off;"
            }
        }
        DirectInfoConnectionStatus { objectName: "status-paused"; width: parent.width; pausedByCurrentUser: true }
        DirectInfoConnectionStatus { objectName: "status-other"; width: parent.width }
        DirectInfoLoadFailure { width: parent.width; height: 200; onRetry: scene.heard += "retry;" }
    }

    Column {
        x: 404; y: 12
        width: 380
        spacing: 8
        DirectContactPlannedActions {
            objectName: "planned"
            width: parent.width; conversationId: "c1"; canShare: true
            onShare: scene.heard += "share;"
            onCallToneRequested: scene.heard += "tone;"
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: 49
                delegate: Rectangle {
                    required property int index
                    width: 40; height: 40; radius: 6
                    color: Theme.colors.surfaceContainerHigh
                    InfoGlyph { anchors.centerIn: parent; width: 28; height: 28; kind: parent.index; color: Theme.colors.onSurface }
                }
            }
        }
    }

    Column {
        x: 796; y: 12
        width: 372
        spacing: 12
        DirectContactHeader {
            objectName: "header-about"
            width: parent.width
            name: "Bruno Lima"
            avatarUrl: "/api/v1/users/bruno/avatar"
            statusText: "Online"
            aboutConversationId: "c1"
            statusUserId: "bruno"
        }
        DirectContactHeader {
            objectName: "header-blocked"
            width: parent.width
            name: "Carla Dias"
            avatarUrl: "/api/v1/users/carla/avatar"
            blockedByMe: true
            statusUserId: "carla"
        }
    }
}
)";

// Member order matters here: `stage` takes the clock from `avatars` and `services` takes its
// address, so `avatars` must be declared first. Destruction runs the other way round, so the shown
// object goes before everything it may read.
class DirectInfoUiTest : public ::testing::Test {
protected:
    std::unique_ptr<profile::testing::AvatarViewHarness> avatars = std::make_unique<profile::testing::AvatarViewHarness>();
    ::trivalo::testing::ThemedScene stage{avatars->clock};
    // Shares the avatars' clock, so one pump in `frame` moves the fake services, the avatars and
    // the scene together.
    std::unique_ptr<FakeDirectInfoServices> services = std::make_unique<FakeDirectInfoServices>(&avatars->clock);
    // Owns the root item that `create` made. Resetting it ends the whole shown tree.
    std::unique_ptr<QObject> object;
    // Borrowed view of `object`. It is stale after any `object.reset()` until `create` sets it
    // again.
    QQuickItem* root = nullptr;

    // The shared pointers are borrowed from the fixture and must be set before the first QML
    // object is created. The base route gives the fake navigator a known current page, so a later
    // push can be seen as a change of its current name.
    void SetUp() override {
        profile::AuthenticatedAvatarModel::setSharedContainer(avatars->container.get());
        DirectInfoServices::setShared(services.get());
        services->navigator_.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/page.qml"))));
        avatars->clock.pump();
    }

    // The order is deliberate. The items go first, then their engine, then the reads still waiting
    // are ended, and only then are the shared services taken away, so neither QML nor a
    // continuation runs against a cleared pointer.
    void TearDown() override {
        object.reset();
        stage.engine.reset();
        // About reads that a test left open are ended with an empty JSON object. The completion
        // check keeps a read that was already answered from being completed a second time.
        for (auto& [id, read] : services->aboutReads) {
            if (!read.isCompleted()) read.complete(network::Json::object());
        }
        // The continuations of the reads just completed get their turn here, while the shared
        // services are still installed.
        avatars->clock.pump();
        async::flushFrameCallbacks();
        DirectInfoServices::setShared(nullptr);
        profile::AuthenticatedAvatarModel::setSharedContainer(nullptr);
        // SetUp does not install the theme bridge itself, but the shared pointer is cleared here
        // too, so the next test does not start with one left from this scene.
        theme::ThemeBridge::setShared(nullptr);
    }

    // Replaces whatever is on screen with inline QML. The name is joined to the build directory as
    // the source's URL, which is what QML errors report, and the window takes the root's own size,
    // 1180 by 980 for the rows scene. An ASSERT here returns only from this helper, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void show(const char* scene, const QString& name, QVariantMap properties = {}) {
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(scene, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/") + name));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(create(component, properties));
        stage.window->resize(int(root->width()), int(root->height()));
        frame();
    }
    // Made inside the window, as the navigator's host makes pages, so popups find the overlay.
    void create(QQmlComponent& component, const QVariantMap& properties) {
        // Creation is split in two so that the initial properties and the visual parent are in
        // place before `completeCreate` runs the completion handlers. A page that needs its
        // `model` from the start would otherwise complete without it.
        QObject* made = component.beginCreate(stage.engine->rootContext());
        ASSERT_TRUE(made) << component.errorString().toStdString();
        component.setInitialProperties(made, properties);
        root = qobject_cast<QQuickItem*>(made);
        ASSERT_TRUE(root);
        root->setParentItem(stage.window->contentItem());
        component.completeCreate();
        // `setParentItem` sets only the visual parent, not the QObject owner, so the item has to
        // be owned here.
        object.reset(made);
    }
    // The page model is passed as a plain QObject pointer and stays the caller's. It must live
    // until the tree is replaced or `object` is reset.
    void showPage(RetainedDirectConversationInfoPageModel& page) {
        object.reset();
        QQmlComponent component(stage.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/RetainedDirectConversationInfoPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(create(component, {{"model", QVariant::fromValue<QObject*>(&page)}}));
        // The test chooses the size, and the item and the window must get the same one so that the
        // page fills the window.
        root->setSize(QSizeF(480, 900));
        stage.window->resize(480, 900);
        frame();
    }
    // The first grab forces layout and drawing, which can start work. The pump and the event pass
    // run that work, and the second grab draws its outcome. After this call the tree can be
    // examined as a user would see it.
    void frame() {
        stage.window->grabWindow();
        avatars->clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    // Finds visible items only, so a null result means absent or hidden, and the tests use it for
    // both.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Reading through the item's own QML context lets attached names such as
    // `Accessible.description` resolve. Values come back as text, so a true flag reads "true". An
    // item that is not visible gives "<hidden>", which makes a comparison fail with a clear
    // message instead of dereferencing null.
    QString read(const QString& name, const char* property) const {
        QQuickItem* found = item(name);
        return found ? QQmlProperty(found, QString::fromUtf8(property), qmlContext(found)).read().toString()
                     : QStringLiteral("<hidden>");
    }
    // Calls `clicked` on the item by name instead of sending a mouse event. Hit testing and the
    // enabled state do not filter it, so the control itself has to ignore a click it may not act
    // on.
    void click(const QString& name) {
        QQuickItem* found = item(name);
        ASSERT_TRUE(found) << name.toStdString();
        QMetaObject::invokeMethod(found, "clicked");
        frame();
    }
    QString heard() const { return root->property("heard").toString(); }
    void screenshot(const QString& name) { ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("info"), name); }
};

TEST_F(DirectInfoUiTest, TilesAndRowsActOnlyWhenTheyMay) {
    // The second argument is the dark flag, so this is the light variant. It is set before the
    // scene loads, so the first frame is already drawn in that look.
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(show(kRowsScene, QStringLiteral("DirectInfoRowsScene.qml")));
    for (const char* name : {"tile-plain", "tile-busy", "tile-disabled", "tile-destructive", "row-trailing",
                             "row-chevron", "row-inert", "quick-on", "quick-off"}) {
        QQuickItem* found = findVisible(stage.window->contentItem(), QString::fromUtf8(name));
        ASSERT_TRUE(found) << name << ": drawn, also when it cannot act";
        QMetaObject::invokeMethod(found, "clicked");
    }
    // Nine clicks leave five entries, in the order clicked. The busy tile, the disabled tile, the
    // inert row and the switched-off quick action all have an `onActivated` handler in the scene,
    // yet add nothing.
    EXPECT_EQ(heard(), QStringLiteral("plain;destructive;trailing;chevron;quick-on;"));

    // A busy tile shows its progress, no chevron, and says it is in progress.
    EXPECT_TRUE(findVisible(item("tile-busy"), QStringLiteral("direct-info-tile-progress")));
    EXPECT_FALSE(findVisible(item("tile-busy"), QStringLiteral("direct-info-tile-chevron")));
    EXPECT_TRUE(findVisible(item("tile-plain"), QStringLiteral("direct-info-tile-chevron")));
    // Both tiles have a subtitle. The idle one uses it as its description, while the busy one says
    // it is in progress in place of "Fixa no topo".
    EXPECT_EQ(read("tile-busy", "Accessible.description"), QStringLiteral("Em andamento"));
    EXPECT_EQ(read("tile-plain", "Accessible.description"), QStringLiteral("Desativado"));
    EXPECT_EQ(read("tile-destructive", "Accessible.selected"), QStringLiteral("true"));
    // This tile has a title but no subtitle, and must still keep a height of at least 56.
    EXPECT_GE(item("tile-disabled")->height(), 56);
    // A row with its own trailing view shows it instead of the chevron; one without a tap, neither.
    EXPECT_TRUE(findVisible(item("row-trailing"), QStringLiteral("row-switch")));
    EXPECT_FALSE(findVisible(item("row-trailing"), QStringLiteral("direct-info-row-chevron")));
    EXPECT_TRUE(findVisible(item("row-chevron"), QStringLiteral("direct-info-row-chevron")));
    EXPECT_FALSE(findVisible(item("row-inert"), QStringLiteral("direct-info-row-chevron")));
    EXPECT_EQ(read("quick-off", "enabled"), QStringLiteral("false"));

    click(QStringLiteral("direct-info-lookup-retry"));
    // The earlier clicks are still in the string, so only its end is compared.
    EXPECT_TRUE(heard().endsWith(QStringLiteral("retry;")));
}

TEST_F(DirectInfoUiTest, ConnectionStatusSaysWhyInBothLanguages) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    const struct {
        const char* name;
        const char* portuguese;
        const char* english;
    } cases[] = {
        {"status-paused", "Conexão pausada. Você pausou esta conexão.", "Connection paused. You paused this connection."},
        {"status-other", "Conexão indisponível. Esta conexão não está disponível no momento.",
         "Connection unavailable. This connection is currently unavailable."},
    };
    ASSERT_NO_FATAL_FAILURE(show(kRowsScene, QStringLiteral("DirectInfoRowsScene.qml")));
    for (const auto& c : cases) EXPECT_EQ(read(QString::fromUtf8(c.name), "Accessible.name"), QString::fromUtf8(c.portuguese));
    // Built without an argument, this switches the interface to English and stays in force until
    // the test ends. The scene is not loaded again, so the second pass shows that the texts on
    // screen follow a language change.
    const ::trivalo::testing::InterfaceLanguage english;
    frame();
    for (const auto& c : cases) EXPECT_EQ(read(QString::fromUtf8(c.name), "Accessible.name"), QString::fromUtf8(c.english));
}

TEST_F(DirectInfoUiTest, PlannedActionsUnfoldWithTheExportOff) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(show(kRowsScene, QStringLiteral("DirectInfoRowsScene.qml")));
    EXPECT_FALSE(item("direct-info-export")) << "folded at first";
    click(QStringLiteral("direct-info-planned-toggle"));
    // Listed from top to bottom as the rows must appear once unfolded, each with whether it may be
    // used. The loop below checks both.
    const struct {
        const char* key;
        bool enabled;
    } rows[] = {{"direct-info-export", false},   {"direct-info-share-contact", true}, {"direct-info-call-tone", true},
                {"direct-info-lock", false},     {"direct-info-restricted", false},   {"direct-info-favorite-contact", false},
                {"direct-info-add-to-list", false}};
    // Starts below zero so that a first row at y 0 would still count as further down.
    double lastY = -1;
    for (const auto& r : rows) {
        QQuickItem* row = item(QString::fromUtf8(r.key));
        ASSERT_TRUE(row) << r.key;
        EXPECT_EQ(row->isEnabled(), r.enabled) << r.key;
        // Scene coordinates make rows comparable even when they sit in different parents.
        const double y = row->mapToScene(QPointF()).y();
        EXPECT_GT(y, lastY) << r.key << " in order";
        lastY = y;
        QMetaObject::invokeMethod(row, "clicked");
    }
    // All seven rows were clicked, but only the two enabled ones are heard, in row order.
    EXPECT_EQ(heard(), QStringLiteral("share;tone;"));
    EXPECT_EQ(read("direct-info-lock", "Accessible.description"), QStringLiteral("Em breve"));
}

TEST_F(DirectInfoUiTest, HeaderShowsTheAboutNoteAndTheBlockMark) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    ASSERT_NO_FATAL_FAILURE(show(kRowsScene, QStringLiteral("DirectInfoRowsScene.qml")));
    // Of the two headers only Bruno's sets `aboutConversationId`, so exactly one read is expected.
    ASSERT_EQ(services->aboutReads.size(), 1u) << "only the header given a conversation reads a note";
    EXPECT_FALSE(item("direct-info-about"));
    // Index 0 is that single read. The note stays hidden until the answer has arrived and a frame
    // has passed.
    services->answerAbout(0, network::Json::parse(R"({"about":"  Disponível para conversar  "})"));
    frame();
    EXPECT_TRUE(item("direct-info-about"));
    EXPECT_EQ(read("header-about", "Accessible.name"), QStringLiteral("Informações públicas de Bruno Lima"));
    EXPECT_TRUE(findVisible(item("header-about"), QStringLiteral("direct-info-presence")));
    EXPECT_FALSE(findVisible(item("header-about"), QStringLiteral("direct-info-blocked-chip")));
    EXPECT_TRUE(findVisible(item("header-blocked"), QStringLiteral("direct-info-blocked-chip")));
    // Carla's header is given a `statusUserId` just as Bruno's is, so it is the block that keeps
    // presence and the status ring away, not a lack of data.
    EXPECT_FALSE(findVisible(item("header-blocked"), QStringLiteral("direct-info-presence")));
    EXPECT_FALSE(findVisible(item("header-blocked"), QStringLiteral("contact-unread-status-ring")));

    // Blocked: the photo has neither picture nor status, and a tap opens the viewer without one.
    QQuickItem* blockedPhoto = findVisible(item("header-blocked"), QStringLiteral("contact-profile-photo-button"));
    ASSERT_TRUE(blockedPhoto);
    // Asked of the photo button and not of the header, because the header itself was given Carla's
    // avatar path in the scene.
    EXPECT_EQ(QQmlProperty(blockedPhoto, QStringLiteral("avatarUrl"), qmlContext(blockedPhoto)).read().toString(), QString());
    EXPECT_EQ(QQmlProperty(blockedPhoto, QStringLiteral("Accessible.name"), qmlContext(blockedPhoto)).read().toString(),
              QStringLiteral("Ver foto do perfil"));
    QMetaObject::invokeMethod(blockedPhoto, "clicked");
    frame();
    // SetUp left "/" as the current route, so this name can only come from a push made by the tap.
    EXPECT_EQ(services->navigator_.currentName(), QStringLiteral("contact-profile-photo-viewer"));
    // Covers the whole test so far: neither the two headers nor the opened viewer has started a
    // status read.
    EXPECT_EQ(services->status_.reads.size(), 0u);

    // A history change drops the note shown and starts a new read. The count goes from 1 to 2, not
    // 3, as the blocked header still reads none. That second read is left open, and TearDown ends
    // it.
    emit services->historyChanged();
    frame();
    EXPECT_FALSE(item("direct-info-about")) << "reloading";
    ASSERT_EQ(services->aboutReads.size(), 2u);
}

// A retained page over fixed inputs.
struct RetainedPage {
    // Stands in for the history controller by its address alone: the binding and the source must
    // both give this same object. It and `history` are declared before `page` so that they outlive
    // it, and the sources capture `this`, so a RetainedPage must stay where it was built.
    QObject controller;
    LocalHistoryViewState history;
    std::unique_ptr<RetainedDirectConversationInfoPageModel> page;
    // Counts how often the page asked for the offline notice.
    int offline = 0;

    // `listed` decides whether conversation "c1" is in the retained history. Without it the
    // binding points at nothing and the page shows its unavailable state.
    RetainedPage(async::Clock& clock, bool listed) {
        // The same user and number 3 go into the history identity, the signed-in state and the
        // binding, so all three agree on whose history this is.
        const auth::StoredAuthenticatedSession owner{QStringLiteral("me"), 3};
        history.identity = owner;
        ConversationSummary::Fields f;
        f.id = QStringLiteral("c1");
        f.title = QStringLiteral("Bruno Lima");
        f.members = {Contact{QStringLiteral("me"), QStringLiteral("Eu")},
                     Contact{QStringLiteral("bruno"), QStringLiteral("Bruno Lima"), QStringLiteral("bruno@example.org"),
                             std::nullopt, QStringLiteral("/api/v1/users/bruno/avatar")}};
        // Muted and pinned are both on, so the page has to show a checked switch and offer to
        // unpin.
        f.isMuted = true;
        f.isPinned = true;
        if (listed) history.conversations = {ConversationSummary(f)};
        RetainedDirectConversationInfoPageModel::Sources s;
        s.localHistoryEnabled = [] { return true; };
        s.auth = [] { return auth::AuthState::signedIn(QStringLiteral("me"), 3); };
        // Returns a copy of the history as it is at the time of the call, not a reference into
        // this struct.
        s.history = [this] { return history; };
        s.historyController = [this] { return &controller; };
        s.clock = &clock;
        s.showOffline = [this] { ++offline; };
        s.canClose = [] { return true; };
        page = std::make_unique<RetainedDirectConversationInfoPageModel>(
            RetainedDirectInfoBinding{QStringLiteral("c1"), QStringLiteral("bruno"), owner, &controller}, std::move(s));
    }
};

// Two layouts, two languages and two brightness modes make eight passes. Each saves four
// screenshots, 32 in all.
TEST_F(DirectInfoUiTest, RetainedPageInEveryLook) {
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark}) {
        for (const bool english : {false, true}) {
            // Lives for one turn of the language loop, so it covers the light and the dark pass.
            const ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                // Gives a name such as "pt-light-" followed by the layout's wire name. Each pass
                // gets its own, so no screenshot overwrites another.
                const QString look = QStringLiteral("%1-%2-%3").arg(english ? "en" : "pt", dark ? "dark" : "light",
                                                                     toWire(layout));
                ASSERT_NO_FATAL_FAILURE(show(kRowsScene, QStringLiteral("DirectInfoRowsScene.qml")));
                click(QStringLiteral("direct-info-planned-toggle"));
                // The fake services live through all eight passes, so the list keeps the reads of
                // earlier scenes. Those already completed are skipped, and only the new scene's
                // read is answered.
                for (std::size_t i = 0; i < services->aboutReads.size(); ++i) {
                    if (!services->aboutReads[i].second.isCompleted())
                        services->answerAbout(i, network::Json::parse(R"({"about":"Disponível para conversar"})"));
                }
                frame();
                screenshot(QStringLiteral("rows-gallery-") + look);

                // Built anew in each pass, so its offline counter starts at 0 and the check for 1
                // below concerns this pass alone.
                RetainedPage available(avatars->clock, true);
                ASSERT_NO_FATAL_FAILURE(showPage(*available.page));
                EXPECT_TRUE(item("retained-direct-info-scroll"));
                EXPECT_TRUE(item("retained-direct-info-more"));
                EXPECT_TRUE(item("retained-direct-info-email"));
                EXPECT_EQ(read("direct-info-mute-switch", "checked"), QStringLiteral("true"));
                screenshot(QStringLiteral("rows-retained-available-") + look);

                click(QStringLiteral("retained-direct-info-more"));
                ASSERT_TRUE(item("direct-info-more-pin"));
                // The title offers the opposite of the current state: the conversation is pinned,
                // so the entry unpins.
                EXPECT_EQ(read("direct-info-more-pin", "title"),
                          english ? QStringLiteral("Unpin chat") : QStringLiteral("Desafixar conversa"));
                screenshot(QStringLiteral("rows-retained-more-") + look);
                // On the retained page, choosing to block closes the menu and raises the offline
                // notice once.
                click(QStringLiteral("direct-info-more-block"));
                EXPECT_FALSE(item("direct-info-more-pin"));
                EXPECT_EQ(available.offline, 1);

                RetainedPage unavailable(avatars->clock, false);
                ASSERT_NO_FATAL_FAILURE(showPage(*unavailable.page));
                EXPECT_TRUE(item("retained-direct-info-unavailable"));
                EXPECT_FALSE(item("retained-direct-info-more"));
                screenshot(QStringLiteral("rows-retained-unavailable-") + look);
                // Both page models end with this loop body, so the QML tree that still points at
                // the second one has to go first.
                object.reset();
                frame();
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
