/*
 * Loads the panorama layout into a real QML window and checks what it shows, which actions it
 * allows and which signals it sends. A test fills the inputs and the fake services, calls show()
 * to build the scene on the model, and then drives items found by name. Changes made later reach
 * the scene through setInputs() for page data or through the services' changed signal for calls,
 * followed by frame() so that bindings and painting catch up. The scene writes its latest signal
 * into one string, which the tests read to learn what a click caused. The expected texts are
 * Portuguese, because the fixture's language list holds only pt_BR.
 */
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_model.h"

#include "core/formatting/presence_display.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_text.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_services.h"
#include "features/conversations/presentation/direct_info/rows/info_glyph.h"
#include "features/profile/avatar_view/authenticated_avatar_model.h"
#include "features/profile/avatar_view_harness.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_preferences.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace trivalo::conversations {
namespace {

using theme::TrivaloUiLayout;
using ::trivalo::testing::findVisible;
using Phase = DirectInfoPanoramaInputs::BlockPhase;

// Stands in for the real services with plain fields that a test sets directly. Setting a field
// emits nothing, so once the scene is up a change must be followed by announce().
class FakeServices final : public DirectInfoPanoramaServices {
public:
    bool controller = true;
    std::optional<DirectInfoCallActivity> activity;
    QHash<QString, RemotePresence> presences;
    // One entry for each startCall, in order, true for video and false for voice. The peer id is
    // ignored.
    std::vector<bool> startedVideo;

    bool hasCallController() const override { return controller; }
    std::optional<DirectInfoCallActivity> callActivity() const override { return activity; }
    void startCall(bool video, const QString&) override { startedVideo.push_back(video); }
    // A user without an entry yields nullopt, which is different from an entry whose status is
    // unknown.
    std::optional<RemotePresence> presenceOf(const QString& userId) const override {
        const auto found = presences.constFind(userId);
        if (found == presences.cend()) return std::nullopt;
        return *found;
    }
    void announce() { emit changed(); }
};

// The layout as the page shows it, with every signal written down in `heard`.
const char* kScene = R"(
import QtQuick
import Trivalo.Conversations

DirectInfoPanoramaLayout {
    id: shown
    width: 420
    height: 1180
    property string heard: ""
    onBack: shown.heard = "back"
    onSearch: shown.heard = "search"
    onSharedContent: shown.heard = "shared content"
    onFavorites: shown.heard = "favorites"
    onStorage: shown.heard = "storage"
    onAddToGroup: shown.heard = "add to group"
    onMuteSwitchToggled: shown.heard = "mute switch"
    onWallpaper: shown.heard = "wallpaper"
    onShare: shown.heard = "share"
    onReport: shown.heard = "report"
    onCallToneRequested: shown.heard = "call tone"
    onEditContact: shown.heard = "edit"
}
)";

// The id is fixed to the one sample() uses as peer and status user. Without a lastSeen argument
// the field keeps what unknown() gave it.
RemotePresence presence(RemotePresenceStatus status, std::optional<QDateTime> lastSeen = std::nullopt) {
    RemotePresence p = RemotePresence::unknown(QStringLiteral("bruno"));
    p.status = status;
    if (lastSeen) p.lastSeen = formatting::Instant::fromDateTime(*lastSeen);
    return p;
}

// The baseline is a loaded, available, unblocked conversation in which the personal details and
// the calls are open to the user. Tests copy it and change only the fields they are about, so
// altering a value here shifts the starting point of every test in the fixture.
DirectInfoPanoramaInputs sample() {
    DirectInfoPanoramaInputs in;
    in.apiMode = true;
    in.sameSession = true;
    in.available = true;
    in.blockedByMe = false;
    in.blockPhase = Phase::loaded;
    in.hasSummary = true;
    in.conversationId = QStringLiteral("c1");
    in.peerUserId = QStringLiteral("bruno");
    in.signedInUserId = QStringLiteral("alice");
    in.displayName = QStringLiteral("Bruno Carvalho");
    in.statusUserId = QStringLiteral("bruno");
    in.phone = QStringLiteral("+55 11 91234-5678");
    in.hasPersonalDetails = true;
    in.muteDescription = QStringLiteral("Silenciada sempre.");
    in.canPop = true;
    return in;
}

class DirectInfoPanoramaUiTest : public ::testing::Test {
protected:
    // The avatar container and the presence display are reached through static pointers, so both
    // must be set before a scene is created.
    void SetUp() override {
        profile::AuthenticatedAvatarModel::setSharedContainer(avatars->container.get());
        formatting::PresenceDisplay::setShared(&presenceDisplay);
        look(TrivaloUiLayout::panoramaDark, false);
    }
    void TearDown() override {
        // The scene goes first, then its engine, and the pump runs what they left on the fake
        // clock. Only then are the static pointers cleared: QML objects may use them until they
        // are destroyed, and a pointer left behind would dangle once the fixture's members are
        // gone.
        object.reset();
        stage.engine.reset();
        avatars->clock.pump();
        formatting::PresenceDisplay::setShared(nullptr);
        profile::AuthenticatedAvatarModel::setSharedContainer(nullptr);
        theme::ThemeBridge::setShared(nullptr);
    }

    void look(TrivaloUiLayout layout, bool dark) {
        stage.look(layout, dark);
        // The window takes the theme's surface colour so that areas the layout leaves unpainted
        // match the look in screenshots.
        stage.window->setColor(stage.bridge->colors().surface);
    }

    // Replaces any earlier scene with a fresh one on the same model, so one test can call it
    // repeatedly. A failed assertion here only leaves this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE before they touch root.
    void show(const DirectInfoPanoramaInputs& inputs) {
        object.reset();
        // The model is filled before the component exists, so the first bindings already see these
        // inputs.
        model.setInputs(inputs);
        QQmlComponent component(stage.engine.get());
        // The source comes from the string above; the URL only gives it a base for relative
        // lookups and a name in error messages.
        component.setData(kScene, QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/DirectInfoPanoramaScene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed as an initial property, so it is set before bindings are first
        // evaluated and the layout does not start with an empty panorama.
        object.reset(component.createWithInitialProperties({{"panorama", QVariant::fromValue(&model)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // A created item is not drawn until it has a visual parent. Ownership stays with the
        // object pointer, and root is only a view of it.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(int(root->width()), int(root->height()));
        frame();
    }

    // Painted glyphs draw on the frame after they are asked to, through the event loop.
    void frame() {
        // The first grab makes the items ask for their painting, the 400 ms step moves whatever
        // runs on the fake clock, the event loop delivers the results, and the second grab draws
        // them. Checks made before this can see the previous state.
        stage.window->grabWindow();
        avatars->clock.advance(std::chrono::milliseconds(400));
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }

    // Only visible items are found, so a null result serves as the proof that something is hidden
    // or was not created.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    QQuickItem* item(const char* name) const { return item(QString::fromUtf8(name)); }
    // A popup is a QObject beside the items; its own item carries no name.
    QObject* popup(const char* name) const { return root->findChild<QObject*>(QString::fromUtf8(name)); }
    // A missing popup counts as closed, so a false result alone does not prove that the popup
    // exists.
    bool opened(const char* name) const {
        QObject* found = popup(name);
        return found && found->property("opened").toBool();
    }
    QVariant read(QQuickItem* found, const char* property) const {
        // QQmlProperty with the item's context also resolves attached names such as
        // "ToolTip.text", which a plain property() call would not. A missing item gives an invalid
        // QVariant, which turns into an empty string, 0 or false; an expectation of such a value
        // therefore also passes when the item is absent.
        return found ? QQmlProperty(found, QString::fromUtf8(property), qmlContext(found)).read() : QVariant();
    }
    QString heard() const { return root->property("heard").toString(); }
    void click(const char* name) {
        QQuickItem* found = item(name);
        ASSERT_TRUE(found) << name;
        // This emits the clicked signal directly instead of sending a mouse press, so it also
        // reaches the handler of a disabled item. Tests use that to check that the refusal does
        // not rest on the button alone.
        QMetaObject::invokeMethod(found, "clicked");
        frame();
    }
    bool enabled(const char* name) const {
        QQuickItem* found = item(name);
        return found && found->isEnabled();
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("info"), QStringLiteral("panorama-") + name);
    }

    // The members below depend on this order: the scope and the stage borrow the harness clock,
    // the texts and the presence display read the scope, and the model holds a pointer to the
    // services. Destruction runs the other way, so each one goes before what it uses.
    std::unique_ptr<profile::testing::AvatarViewHarness> avatars = std::make_unique<profile::testing::AvatarViewHarness>();
    // The last-seen lines read the shared presence display.
    state::ProviderContainer scope{{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&avatars->clock)),
        state::overrideWithValue(platform::appLifecycleProvider,
                                 std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        state::overrideWithValue(platform::preferencesProvider,
                                 std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())),
    }};
    localization::UiText uiText{scope.read(localization::appLanguageProvider.controller),
                                QList<QLocale>{QLocale(QStringLiteral("pt_BR"))}};
    formatting::PresenceDisplay presenceDisplay{scope, &uiText, true};
    FakeServices services;
    DirectInfoPanoramaModel model{&services};
    ::trivalo::testing::ThemedScene stage{avatars->clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
};

TEST_F(DirectInfoPanoramaUiTest, TheScreenShowsThePersonTheQuickActionsAndTheRows) {
    services.presences.insert(QStringLiteral("bruno"), presence(RemotePresenceStatus::online));
    ASSERT_NO_FATAL_FAILURE(show(sample()));

    EXPECT_EQ(read(item("direct-info-title"), "text").toString(), QStringLiteral("Informações da conversa"));
    QQuickItem* header = item("direct-info-header");
    ASSERT_TRUE(header);
    EXPECT_EQ(read(header, "name").toString(), QStringLiteral("Bruno Carvalho"));
    EXPECT_EQ(read(header, "statusText").toString(), QStringLiteral("Online"));
    EXPECT_EQ(read(header, "aboutConversationId").toString(), QStringLiteral("c1"));
    EXPECT_EQ(read(header, "statusUserId").toString(), QStringLiteral("bruno"));
    // Online is the header's status text: no last-seen line comes with it.
    QQuickItem* presenceLine = item("direct-info-presence");
    // Either the line is absent or the item found under that name has no lastSeenAt property; both
    // mean that no last-seen time is shown.
    EXPECT_TRUE(!presenceLine || presenceLine->metaObject()->indexOfProperty("lastSeenAt") < 0);
    EXPECT_EQ(read(item("direct-info-phone"), "text").toString(), QStringLiteral("+55 11 91234-5678"));
    EXPECT_FALSE(item("direct-info-connection-status"));
    EXPECT_EQ(read(item("direct-info-edit"), "ToolTip.text").toString(), QStringLiteral("Editar contato"));

    // Three quick actions of (W − 16) / 3, 8 apart, on one line.
    QQuickItem* row = item("direct-info-quick-actions");
    ASSERT_TRUE(row);
    // Two gaps of 8 make the 16. A row 316 wide, for instance, gives actions 100 wide at x 0, 108
    // and 216.
    const double each = (row->width() - 16) / 3;
    // A negative value marks the first action, which has no left neighbour to measure from.
    double left = -1;
    for (const char* key : {"direct-info-message", "direct-info-voice", "direct-info-video"}) {
        QQuickItem* action = item(key);
        ASSERT_TRUE(action) << key;
        EXPECT_DOUBLE_EQ(action->width(), each) << key;
        EXPECT_DOUBLE_EQ(action->y(), 0) << key;
        if (left >= 0) {
            EXPECT_DOUBLE_EQ(action->x() - left, each + 8) << key;
        }
        left = action->x();
        EXPECT_TRUE(action->isEnabled()) << key;
    }

    const struct {
        const char* key;
        const char* heard;
    } rows[] = {
        {"direct-info-search", "search"},          {"direct-info-shared-content", "shared content"},
        {"direct-info-favorites", "favorites"},    {"direct-info-storage", "storage"},
        {"direct-info-add-to-group", "add to group"}, {"direct-info-wallpaper", "wallpaper"},
        {"direct-info-report", "report"},          {"direct-info-edit", "edit"},
        {"direct-info-message", "back"},
    };
    for (const auto& r : rows) {
        // Cleared before each click, so a row that sends nothing cannot pass on the value left by
        // the row before it.
        root->setProperty("heard", QString());
        click(r.key);
        EXPECT_EQ(heard(), QString::fromUtf8(r.heard)) << r.key;
    }
    root->setProperty("heard", QString());
    click("direct-info-gallery");
    EXPECT_EQ(heard(), QString()) << "saving to the gallery is still to come";

    click("direct-info-voice");
    click("direct-info-video");
    // Voice was clicked first and video second, so the order of the flags also shows that the two
    // buttons are not swapped.
    EXPECT_EQ(services.startedVideo, (std::vector<bool>{false, true}));
    screenshot(QStringLiteral("available-online"));
}

TEST_F(DirectInfoPanoramaUiTest, CallButtonsAndTheLastSeenLineFollowTheServices) {
    const QDateTime seen = avatars->clock.now().toUTC().addSecs(-3600);
    services.presences.insert(QStringLiteral("bruno"), presence(RemotePresenceStatus::offline, seen));
    DirectInfoPanoramaInputs in = sample();
    // The conversation is otherwise available, so the loading phase alone must hold the call
    // buttons back while the message action stays enabled.
    in.blockPhase = Phase::loading;
    ASSERT_NO_FATAL_FAILURE(show(in));
    // Offline puts no word in the header; the separate last-seen line carries the information
    // instead.
    EXPECT_EQ(read(item("direct-info-header"), "statusText").toString(), QString());
    QQuickItem* line = item("direct-info-presence");
    ASSERT_TRUE(line) << "the last-seen line";
    EXPECT_EQ(read(line, "lastSeenAt").toDateTime(), seen);
    EXPECT_FALSE(enabled("direct-info-voice")) << "the block status is not read yet";
    EXPECT_FALSE(enabled("direct-info-video"));
    EXPECT_TRUE(enabled("direct-info-message"));

    in.blockPhase = Phase::loaded;
    // The scene is kept and only the model changes, which checks that the layout follows live
    // updates and not just its initial inputs.
    model.setInputs(in);
    frame();
    EXPECT_TRUE(enabled("direct-info-voice"));
    // Only the running operation is set and inCall keeps its default, so this state must disable
    // both buttons by itself.
    services.activity = DirectInfoCallActivity{.operationRunning = true};
    services.announce();
    frame();
    EXPECT_FALSE(enabled("direct-info-voice")) << "a call operation is under way";
    EXPECT_FALSE(enabled("direct-info-video"));
    // The emitted signal gets past the disabled state, so the empty list shows that the request is
    // refused behind the button as well.
    click("direct-info-voice");
    EXPECT_TRUE(services.startedVideo.empty());
}

TEST_F(DirectInfoPanoramaUiTest, TheMuteSwitchShowsTheStateNotTheTap) {
    ASSERT_NO_FATAL_FAILURE(show(sample()));
    QQuickItem* toggle = item("direct-info-mute-switch");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(read(toggle, "checked").toBool());
    // A user's tap both flips the switch and reports it, so the two are invoked one after the
    // other. The control's own flip must then be undone, because the inputs still say the
    // conversation is not muted.
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    frame();
    EXPECT_EQ(heard(), QStringLiteral("mute switch"));
    EXPECT_FALSE(read(toggle, "checked").toBool()) << "off until the repository reports the mute";

    DirectInfoPanoramaInputs in = sample();
    in.muted = true;
    model.setInputs(in);
    frame();
    EXPECT_TRUE(read(toggle, "checked").toBool());
    EXPECT_EQ(read(item("direct-info-mute"), "subtitle").toString(), QStringLiteral("Silenciada sempre."));
    EXPECT_EQ(read(item("direct-info-mute"), "glyph").toInt(), int(InfoGlyph::BellOff));

    // The mute stays on while its operation is running, but the switch is locked until busy no
    // longer contains it.
    in.busy = {DirectConversationOperation::mute};
    model.setInputs(in);
    frame();
    EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(DirectInfoPanoramaUiTest, TheMoreSheetListsTheEntriesAndHandsOnAChoice) {
    DirectInfoPanoramaInputs in = sample();
    // A failed read leaves the block state unknown, hence the nullopt. The block entry is then
    // disabled, and an enabled reload entry appears beside it.
    in.blockPhase = Phase::failure;
    in.blockedByMe = std::nullopt;
    in.archived = true;
    ASSERT_NO_FATAL_FAILURE(show(in));
    QSignalSpy chosen(&model, &DirectInfoPanoramaModel::moreChosen);
    click("direct-info-more");
    ASSERT_TRUE(opened("direct-info-more-sheet"));
    const struct {
        const char* key;
        bool enabled;
    } entries[] = {{"direct-info-more-pin", false},    {"direct-info-more-archive", true},
                   {"direct-info-more-clear", true},   {"direct-info-more-remove", true},
                   {"direct-info-more-block", false},  {"direct-info-more-reload-block", true}};
    for (const auto& e : entries) {
        // Presence is asserted first, because enabled() also returns false for an item that is not
        // there.
        ASSERT_TRUE(item(e.key)) << e.key;
        EXPECT_EQ(enabled(e.key), e.enabled) << e.key;
    }
    EXPECT_EQ(read(item("direct-info-more-archive"), "Accessible.name").toString(), QStringLiteral("Desarquivar conversa"));
    screenshot(QStringLiteral("more-sheet-block-failure"));
    click("direct-info-more-archive");
    EXPECT_FALSE(opened("direct-info-more-sheet"));
    ASSERT_EQ(chosen.count(), 1);
    // The entry's key says archive, but with archived set both its label and the choice it sends
    // are the reverse operation.
    EXPECT_EQ(chosen.at(0).at(0).value<DirectInfoMoreChoice>(), DirectInfoMoreChoice::unarchive);
}

TEST_F(DirectInfoPanoramaUiTest, TheTemporaryMessagesSheetAndTheEncryptionNoticeSayWhatIsToCome) {
    ASSERT_NO_FATAL_FAILURE(show(sample()));
    click("direct-info-temporary");
    ASSERT_TRUE(opened("direct-info-temporary-sheet"));
    // The sheet takes 70 percent of the page: with the scene's height of 1180 that is 826, give or
    // take 1 for rounding.
    EXPECT_NEAR(popup("direct-info-temporary-sheet")->property("height").toDouble(), root->height() * 0.7, 1);
    EXPECT_EQ(read(item("direct-info-temporary-text"), "text").toString(),
              QStringLiteral("Em breve. As mensagens não serão apagadas automaticamente nesta versão."));
    for (const char* key : {"direct-info-temporary-24h", "direct-info-temporary-7d", "direct-info-temporary-15d",
                            "direct-info-temporary-30d", "direct-info-temporary-60d", "direct-info-temporary-90d"}) {
        ASSERT_TRUE(item(key)) << key;
        EXPECT_FALSE(item(key)->isEnabled()) << key << " cannot be chosen";
    }
    // The popup is closed by its own method, since it is not an item that click() could find.
    // After the frame its text must no longer be visible.
    QMetaObject::invokeMethod(popup("direct-info-temporary-sheet"), "close");
    frame();
    EXPECT_FALSE(item("direct-info-temporary-text"));

    click("direct-info-encryption");
    ASSERT_TRUE(opened("direct-info-encryption-dialog"));
    EXPECT_EQ(read(item("direct-info-encryption-text"), "text").toString(),
              QStringLiteral("A criptografia de ponta a ponta das mensagens ainda não está disponível nesta versão."));
    screenshot(QStringLiteral("encryption-pt-light-panorama_dark"));
    click("direct-info-encryption-ok");
    EXPECT_FALSE(item("direct-info-encryption-text"));
}

TEST_F(DirectInfoPanoramaUiTest, AnUnavailableConnectionTakesThePersonalPartsAndTheActionsAway) {
    DirectInfoPanoramaInputs in = sample();
    in.available = false;
    // The peer is still online in the services, so the empty status text below shows that
    // availability outranks a known presence.
    in.pausedByCurrentUser = true;
    in.blockedByMe = true;
    in.avatarUrl.clear();
    in.statusUserId.clear();
    services.presences.insert(QStringLiteral("bruno"), presence(RemotePresenceStatus::online));
    ASSERT_NO_FATAL_FAILURE(show(in));
    ASSERT_TRUE(item("direct-info-connection-status"));
    EXPECT_TRUE(read(item("direct-info-connection-status"), "pausedByCurrentUser").toBool());
    EXPECT_EQ(read(item("direct-info-header"), "statusText").toString(), QString());
    EXPECT_EQ(read(item("direct-info-header"), "aboutConversationId").toString(), QString());
    EXPECT_TRUE(read(item("direct-info-header"), "blockedByMe").toBool());
    EXPECT_FALSE(item("direct-info-edit"));
    EXPECT_FALSE(enabled("direct-info-voice"));
    EXPECT_FALSE(read(item("direct-info-add-to-group"), "actionable").toBool());
    root->setProperty("heard", QString());
    // The row stays visible without being actionable, and its clicked signal is emitted anyway;
    // nothing may be heard from it.
    click("direct-info-add-to-group");
    EXPECT_EQ(heard(), QString());
}

// The screen as a person sees it in each state, both languages, both brightnesses and two of
// the panorama layouts.
TEST_F(DirectInfoPanoramaUiTest, ScreenshotsInEveryLook) {
    DirectInfoPanoramaInputs paused = sample();
    paused.available = false;
    paused.pausedByCurrentUser = true;
    paused.blockedByMe = true;
    paused.statusUserId.clear();
    paused.phone.clear();
    DirectInfoPanoramaInputs unavailable = sample();
    unavailable.available = false;
    unavailable.statusUserId.clear();
    unavailable.phone.clear();
    DirectInfoPanoramaInputs muted = sample();
    muted.muted = true;
    muted.pinned = true;
    services.presences.insert(QStringLiteral("bruno"),
                              presence(RemotePresenceStatus::offline, avatars->clock.now().toUTC().addSecs(-600)));
    for (const TrivaloUiLayout layout : {TrivaloUiLayout::panoramaDark, TrivaloUiLayout::solarYellow}) {
        for (const bool english : {false, true}) {
            // Holds the language for the enclosing block only, so it has to stay a named local
            // that outlives every scene shown in the inner loop.
            const ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                // From here on the local string hides the fixture's look() method, so the theme
                // has to be switched before this declaration. The string goes into each file name
                // and keeps the looks apart: two layouts, two languages and two brightnesses give
                // 8 looks with 5 images each, 40 in all.
                const QString look = QStringLiteral("%1-%2-%3").arg(english ? "en" : "pt", dark ? "dark" : "light",
                                                                     toWire(layout));
                ASSERT_NO_FATAL_FAILURE(show(muted));
                screenshot(QStringLiteral("available-") + look);
                click("direct-info-more");
                ASSERT_TRUE(item("direct-info-more-pin"));
                screenshot(QStringLiteral("more-sheet-") + look);
                // The more sheet is dismissed through the model so that it does not cover the
                // temporary sheet opened next. That second sheet needs no closing, because show()
                // discards the whole scene.
                model.dismissMore();
                frame();
                click("direct-info-temporary");
                ASSERT_TRUE(item("direct-info-temporary-title"));
                screenshot(QStringLiteral("temporary-") + look);
                ASSERT_NO_FATAL_FAILURE(show(paused));
                screenshot(QStringLiteral("paused-") + look);
                ASSERT_NO_FATAL_FAILURE(show(unavailable));
                screenshot(QStringLiteral("unavailable-") + look);
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
