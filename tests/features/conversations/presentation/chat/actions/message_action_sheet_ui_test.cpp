/*
 * Renders the message action sheet and its reaction picker in a real QML scene and checks rows,
 * texts, enabled states and clicks, saving screenshots along the way. The fixture builds both
 * models over plain values, loads a small host component around them and puts it in the window of
 * a themed stage. Tests open the sheet on a message, let frame() settle the scene, then find items
 * by object name. Anything that changes the models, the look or the size needs another frame
 * before the items are read.
 */
#include "features/conversations/presentation/chat/actions/message_action_sheet_model.h"

#include "core/async/completer.h"
#include "core/theme/theme_bridge.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/application/starred_messages.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

QString u(const char* text) { return QString::fromUtf8(text); }

// The rows' object names end in the client id, as in "reply-to-message-c-1", so c-1 and not m1 is
// what the lookups use.
ChatMessage message(const char* sender, bool deleted = false) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("m1");
    f.clientId = QStringLiteral("c-1");
    f.conversationId = QStringLiteral("c1");
    f.senderId = u(sender);
    f.content = QStringLiteral("Chego às 18h");
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 12);
    if (deleted) f.deletedAt = *formatting::Instant::utc(2024, 1, 1, 12, 1);
    return ChatMessage(f);
}

QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }

// The message sheet and its picker as the chat page declares them, over models on plain values.
class MessageActionSheetUiTest : public ::testing::Test {
protected:
    // Declared first because stage is constructed from it: members are initialised in order of
    // declaration and destroyed in reverse.
    async::FakeClock clock;
    // Known from the start, so 🔥 leads the quick reactions and is the highlighted choice in the
    // picker.
    std::optional<QString> preferred = u("🔥");
    bool deleteForMe = false;
    std::shared_ptr<StarredMessages> starred = std::make_shared<StarredMessages>();
    std::shared_ptr<PinnedMessages> pins = std::make_shared<PinnedMessages>();
    std::vector<QString> reactions;
    // Saves started by a tap in the picker, pending until the test answers them or TearDown does.
    std::deque<async::Completer<void>> saves;
    std::unique_ptr<MessageActionSheetModel> sheet;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    // Points into what object owns; it is valid only until object is reset.
    QQuickItem* root = nullptr;

    void SetUp() override {
        // Chosen before the component is created. Tests that never change the look rely on it,
        // since their screenshot names say graphite_copper-light.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        // Captured by value below, because the sources are called long after SetUp has returned.
        const auth::AuthenticatedSessionIdentity ana{QStringLiteral("ana"), 1};

        DefaultReactionPickerModel::Sources p;
        p.sessionIdentity = [ana] { return std::optional(ana); };
        p.preferredReaction = [this] { return preferred; };
        p.save = [this](QString, std::function<bool()>) {
            saves.emplace_back();
            return waitFor(saves.back().future());
        };
        p.invalidatePreferredReaction = [] {};

        // The answers given through this sheet are a reaction and the opening of the picker. The
        // reply, forward, edit and delete rows are only looked at, so their actions are not set
        // here.
        MessageActionSheetModel::Sources s;
        s.mounted = [] { return true; };
        s.deletingOrSelecting = [] { return false; };
        s.sessionIdentity = [ana] { return std::optional(ana); };
        s.environment = [] { return config::AppEnvironment::localDefaults(); };
        s.conversationId = [] { return QStringLiteral("c1"); };
        s.controllerUserId = [] { return std::optional<QString>(QStringLiteral("ana")); };
        s.preferredReaction = [this] { return preferred; };
        s.canDeleteMessage = [this](const ChatMessage& m) { return deleteForMe || m.senderId() == QStringLiteral("ana"); };
        s.forwardable = [](const ChatMessage&) { return true; };
        s.starredMessages = [this] { return starred; };
        s.pinnedMessages = [this] { return pins; };
        s.addOrReplaceReaction = [this](const QString& emoji, const QString&) {
            reactions.push_back(emoji);
            return true;
        };
        sheet = std::make_unique<MessageActionSheetModel>(std::move(s),
                                                          std::make_unique<DefaultReactionPickerModel>(std::move(p)));

        QQmlComponent component(stage.engine.get());
        // The source is inline; the URL passed with it names it in error messages and is the base
        // for relative paths. Both sheets are bound to the one model, the second through its
        // picker.
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property MessageActionSheetModel sheetModel
    color: Theme.chat.background
    MessageActionSheet { model: host.sheetModel }
    Item {
        anchors.fill: parent
        DefaultReactionPickerSheet { model: host.sheetModel.picker }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/MessageActionSheetHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // sheetModel is a required property, so it has to be supplied at creation. Only a raw
        // pointer goes in: the fixture keeps ownership, and the model must outlive the component.
        object.reset(component.createWithInitialProperties({{"sheetModel", QVariant::fromValue<QObject*>(sheet.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // A created item has no visual parent, and without one it would be neither drawn nor found
        // in the window. This does not change who owns it.
        root->setParentItem(stage.window->contentItem());
        resize(420, 640);
    }

    void TearDown() override {
        // The order matters: pending saves are answered so that their coroutines end, then the QML
        // object goes before its engine, and both go before the model their bindings refer to.
        for (async::Completer<void>& c : saves) if (!c.isCompleted()) c.complete();
        clock.pump();
        object.reset();
        stage.engine.reset();
        // A sheet still open closes with its model; what waits for it resumes on the pump.
        sheet.reset();
        clock.pump();
        // The shared bridge is static and outlives the fixture, so it is cleared rather than left
        // for the next test.
        theme::ThemeBridge::setShared(nullptr);
    }

    void resize(int width, int height) {
        stage.window->resize(width, height);
        // The host is not anchored to the window, so both are resized together.
        root->setSize(QSizeF(width, height));
        frame();
    }
    void frame() {
        // grabWindow renders synchronously, which brings the layout up to date. The pump then runs
        // work waiting on the fake clock, processEvents delivers Qt's queued events, and the
        // second grab draws the result.
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    void open(const ChatMessage& m) {
        // The task lasts until the sheet closes, so it is started and not waited for; waiting
        // would keep the test from ever answering the sheet.
        async::toFuture(sheet->showMessageActions(m)).then([] {});
        frame();
    }
    // Gives null for an item that is absent or not visible, which is how the tests check that a
    // row is hidden. The search starts at the window's content item, so it also reaches items
    // parented outside root.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    QQuickItem* item(const char* name) const { return item(u(name)); }
    QString textOf(const char* name) const {
        QQuickItem* found = item(name);
        // A marker instead of an empty string, so a failed comparison tells a missing item from an
        // item with an empty text.
        return found ? found->property("text").toString() : QStringLiteral("<hidden>");
    }
    void click(const char* name) {
        QQuickItem* found = item(name);
        // A fatal assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(found, nullptr) << name;
        // Emits the item's clicked signal by name, with no mouse event. Position, overlap and the
        // enabled state play no part, so the tests check isEnabled() on its own.
        QMetaObject::invokeMethod(found, "clicked");
        clock.pump();
        frame();
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/sheet"), name);
    }
};

// Two layouts, each light and dark. With two languages a loop over them saves eight screenshots.
const struct Look {
    TrivaloUiLayout layout;
    bool dark;
    const char* name;
} looks[] = {
    {TrivaloUiLayout::graphiteCopper, false, "graphite_copper-light"},
    {TrivaloUiLayout::graphiteCopper, true, "graphite_copper-dark"},
    {TrivaloUiLayout::panoramaDark, false, "panorama_dark-light"},
    {TrivaloUiLayout::panoramaDark, true, "panorama_dark-dark"},
};

TEST_F(MessageActionSheetUiTest, AnOwnMessageShowsEveryRowInOrderAndAReactionAnswersTheSheet) {
    open(message("ana"));
    ASSERT_TRUE(sheet->open());
    const char* rows[] = {"reaction-picker-🔥", "reaction-picker-👍", "choose-default-reaction", "reply-to-message-c-1",
                          "forward-message-c-1", "edit-message-c-1", "delete-message-c-1", "toggle-starred-c-1",
                          "toggle-pinned-c-1"};
    // Starts below zero so that the first row passes at any position from the top edge down. Equal
    // heights are accepted, because two quick reactions may stand on the same line.
    double above = -1;
    for (const char* name : rows) {
        QQuickItem* row = item(name);
        ASSERT_NE(row, nullptr) << name;
        const double y = row->mapToScene(QPointF()).y();
        EXPECT_GE(y, above) << name << " comes after the row before it";
        above = y;
    }
    EXPECT_EQ(textOf("toggle-starred-c-1"), QStringLiteral("Destacar"));
    EXPECT_EQ(textOf("toggle-pinned-c-1"), QStringLiteral("Fixar mensagem"));
    for (const Look& look : looks) {
        // The sheet stays open throughout, so this also makes an open sheet restyle itself instead
        // of being built anew.
        stage.look(look.layout, look.dark);
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            frame();
            screenshot(QStringLiteral("own-message-%1-%2").arg(u(look.name), english ? "en" : "pt"));
        }
    }
    click("reaction-picker-🔥");
    EXPECT_FALSE(sheet->open());
    EXPECT_EQ(reactions, std::vector<QString>{u("🔥")});
}

TEST_F(MessageActionSheetUiTest, ADeletedMessageKeepsOnlyItsDeletionAndAStarredOneItsUnstar) {
    // Lets rui's deleted message be deleted for the user. Without it no row would apply and the
    // sheet would not open.
    deleteForMe = true;
    open(message("rui", true));
    EXPECT_NE(item("delete-message-c-1"), nullptr);
    for (const char* hidden : {"reaction-picker-🔥", "choose-default-reaction", "reply-to-message-c-1",
                               "toggle-starred-c-1", "toggle-pinned-c-1"}) {
        EXPECT_EQ(item(hidden), nullptr) << hidden;
    }
    screenshot(QStringLiteral("deleted-message-graphite_copper-light-pt"));
    sheet->dismiss();

    const ChatMessage received = message("rui");
    // The stores are changed directly, not through the sheet. The pump lets the changes settle,
    // and the next opening reads them.
    starred->setSelected(QStringLiteral("c1"), received, true);
    pins->toggle(QStringLiteral("c1"), received);
    clock.pump();
    open(received);
    EXPECT_EQ(textOf("toggle-starred-c-1"), QStringLiteral("Remover destaque"));
    EXPECT_EQ(textOf("toggle-pinned-c-1"), QStringLiteral("Desafixar mensagem"));
    EXPECT_EQ(item("edit-message-c-1"), nullptr) << "a received message is not edited";
    screenshot(QStringLiteral("starred-pinned-graphite_copper-light-pt"));
    sheet->dismiss();

    // The source returns this member at each opening, so replacing it is enough for the next sheet
    // to find the stars locked. The row stays visible with another text but is disabled.
    starred = StarredMessages::locked();
    open(received);
    EXPECT_EQ(textOf("toggle-starred-c-1"), QStringLiteral("Destaques indisponíveis"));
    EXPECT_FALSE(item("toggle-starred-c-1")->isEnabled());
    screenshot(QStringLiteral("stars-unavailable-graphite_copper-light-pt"));
}

TEST_F(MessageActionSheetUiTest, ThePickerShowsTheCatalogueWithTheChoiceHighlightedAndItsError) {
    open(message("ana"));
    click("choose-default-reaction");
    DefaultReactionPickerModel* picker = sheet->picker();
    ASSERT_TRUE(picker->open());
    EXPECT_NE(item("default-reaction-picker-title"), nullptr);
    EXPECT_NE(item("default-reaction-🚀"), nullptr) << "the whole catalogue, to its last emoji";
    EXPECT_EQ(picker->currentEmoji(), u("🔥"));
    for (const Look& look : looks) {
        stage.look(look.layout, look.dark);
        // The language object lives for one pass only. The last pass is English, yet the error
        // text checked later is Portuguese, so the language is back to its former value once the
        // object goes.
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            frame();
            screenshot(QStringLiteral("picker-%1-%2").arg(u(look.name), english ? "en" : "pt"));
        }
    }
    // The loop ended on the dark panorama look; the screenshots that follow are named for the
    // light graphite one.
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    // Starts a save that stays pending, which is what the next check needs and what puts a
    // completer at the front of saves.
    click("default-reaction-😮");
    EXPECT_FALSE(item("default-reaction-🔥")->isEnabled()) << "no second choice while saving";
    // The completer stays in the queue after this; TearDown skips it because it is already
    // completed.
    saves.front().completeError(std::make_exception_ptr(std::runtime_error("500")));
    clock.pump();
    frame();
    EXPECT_EQ(textOf("default-reaction-picker-error"), QStringLiteral("Não foi possível salvar a reação. Tente novamente."));
    EXPECT_TRUE(item("default-reaction-🔥")->isEnabled());
    screenshot(QStringLiteral("picker-error-graphite_copper-light-pt"));
    // Smaller than the 420 by 640 of SetUp and with the error still showing, so the picker has to
    // fit its extra line into less room. The close button must still be found afterwards.
    resize(340, 420);
    screenshot(QStringLiteral("picker-error-narrow-graphite_copper-light-pt"));
    click("default-reaction-picker-close");
    EXPECT_FALSE(picker->open());
}

}  // namespace
}  // namespace trivalo::conversations
