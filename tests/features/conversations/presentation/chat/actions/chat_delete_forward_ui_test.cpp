/*
 * Renders the selection bar, the deletion dialog and the forward sheet in a real QML scene, with
 * no server and no chat page behind them. A test asks a question on a model, draws a frame,
 * presses buttons found by name and checks the answer delivered to the callback. Time comes from a
 * fake clock shared with the stage, so callbacks and transitions move on only when a test pumps or
 * advances it. The last test produces pictures for each combination of language and look.
 */
#include "features/conversations/presentation/chat/actions/message_deletion.h"
#include "features/conversations/presentation/chat/header/chat_header_model.h"
#include "features/conversations/presentation/chat/selection/forward_destinations_model.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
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

#include <memory>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

Conversation conversation(const QString& id, const QString& title) {
    Conversation c;
    c.id = id;
    c.title = title;
    return c;
}

// The selection bar over an empty chat, with the deletion dialog and the forward sheet declared
// as the chat page declares them, over models the test drives.
class ChatDeleteForwardUiTest : public ::testing::Test {
protected:
    // Declaration order matters, as members are destroyed in reverse: the stage refers to the
    // clock, and the QML object refers to the models and lives in the stage's window.
    async::FakeClock clock;
    ChatHeaderModel header;
    MessageDeletionDialogModel dialog;
    ForwardDestinationsModel destinations;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    // Points into the object above and does not own it.
    QQuickItem* root = nullptr;

    // The selection bar over the sheets, with the texts the page gives it in each language.
    void showSelection(bool english) {
        // The counts are plain texts and no message is really selected. Calling this again
        // replaces the inputs of the same header, so a language can change without rebuilding the
        // scene.
        ChatHeaderInputs inputs;
        inputs.displayed = conversation(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("Ana"));
        inputs.currentUserId = QStringLiteral("me");
        inputs.hasBackAction = true;
        inputs.mode = ChatHeaderInputs::Mode::selecting;
        inputs.selectionTitle = english ? QStringLiteral("2 selected messages") : QStringLiteral("2 mensagens selecionadas");
        inputs.selectionCountText = english ? QStringLiteral("2 selected") : QStringLiteral("2 selecionadas");
        inputs.selectionNonEmpty = true;
        header.setInputs(inputs);
    }

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        showSelection(false);

        // The component is compiled from the text below. The URL passed with it only gives
        // relative names a base and error messages a location; the QML is not read from there.
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatHeaderModel header
    required property MessageDeletionDialogModel dialog
    required property ForwardDestinationsModel destinations
    color: Theme.colors.surface
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ChatHeaderBar { Layout.fillWidth: true; model: host.header }
        Item { Layout.fillHeight: true; Layout.fillWidth: true }
    }
    MessageDeletionDialog { model: host.dialog }
    ForwardDestinationsSheet { model: host.destinations }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatDeleteForwardHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The properties are declared as required, so they must be supplied at creation; setting
        // them afterwards would be too late. The models are passed as pointers and remain the
        // fixture's.
        object.reset(component.createWithInitialProperties({{"header", QVariant::fromValue<QObject*>(&header)},
                                                            {"dialog", QVariant::fromValue<QObject*>(&dialog)},
                                                            {"destinations", QVariant::fromValue<QObject*>(&destinations)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This places the item in the window's visual tree, while its lifetime stays with the
        // fixture's pointer.
        root->setParentItem(stage.window->contentItem());
        resize(720, 560);
    }

    void TearDown() override {
        // Open questions are closed and their callbacks pumped while the QML still exists; the
        // scene object then goes before the stage that holds its window and engine.
        if (dialog.open()) dialog.dismiss();
        if (destinations.open()) destinations.dismiss();
        clock.pump();
        object.reset();
        stage.end();
    }

    void resize(int width, int height) {
        stage.window->resize(width, height);
        // Nothing anchors the root to the window, so both have to be sized together.
        root->setSize(QSizeF(width, height));
        frame();
    }
    // The first grab renders the scene so that new items are laid out, the pump and event loop
    // deliver what is pending, and 400 ms of fake time let transitions run on. The second grab
    // draws the result.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(400));
        stage.window->grabWindow();
    }
    // Gives null when nothing visible has that name, which is how the tests check that a button is
    // not offered.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    // Emits the signal directly instead of sending a mouse event, so position and enabled state
    // play no part; a test that cares about the latter checks isEnabled() itself.
    void click(const QString& name) {
        QQuickItem* found = item(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        QMetaObject::invokeMethod(found, "clicked");
        clock.pump();
        frame();
    }
    void screenshot(const QString& folder, const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/") + folder, name);
    }

    struct Look {
        TrivaloUiLayout layout;
        bool dark;
        const char* name;
    };
    // The names end up in the screenshot file names, so they have to differ from each other.
    static constexpr Look looks[] = {
        {TrivaloUiLayout::graphiteCopper, false, "graphite_copper-light"},
        {TrivaloUiLayout::graphiteCopper, true, "graphite_copper-dark"},
        {TrivaloUiLayout::panoramaDark, false, "panorama_dark-light"},
        {TrivaloUiLayout::panoramaDark, true, "panorama_dark-dark"},
    };
};

TEST_F(ChatDeleteForwardUiTest, TheDeletionDialogShowsTheOfferedScopesAndTakesOnePress) {
    std::vector<std::optional<MessageDeletionScope>> answers;
    // The first flag offers deletion for Ana alone and the second deletion for everyone.
    dialog.ask({true, true}).then([&](std::optional<MessageDeletionScope> s) { answers.push_back(s); });
    frame();
    ASSERT_NE(item(QStringLiteral("message-deletion-title")), nullptr);
    EXPECT_NE(item(QStringLiteral("confirm-delete-message-for-me")), nullptr);
    QQuickItem* everyone = item(QStringLiteral("confirm-delete-message"));
    ASSERT_NE(everyone, nullptr);
    QMetaObject::invokeMethod(everyone, "clicked");
    // The second press comes before the clock is pumped, while the dialog has had no chance to
    // disappear. The list of answers must still hold a single entry.
    QMetaObject::invokeMethod(everyone, "clicked");
    clock.pump();
    frame();
    EXPECT_EQ(answers, (std::vector<std::optional<MessageDeletionScope>>{MessageDeletionScope::forEveryone}));
    EXPECT_EQ(item(QStringLiteral("confirm-delete-message")), nullptr);

    dialog.ask({true, false}).then([&](std::optional<MessageDeletionScope> s) { answers.push_back(s); });
    frame();
    EXPECT_EQ(item(QStringLiteral("confirm-delete-message")), nullptr);
    click(QStringLiteral("cancel-delete-message"));
    // Cancelling does deliver an answer, an empty one. Had none arrived, the last entry would
    // still be the earlier forEveryone and this would fail.
    EXPECT_EQ(answers.back(), std::nullopt);
}

TEST_F(ChatDeleteForwardUiTest, TheForwardSheetTicksRowsAndConfirmsTheChoice) {
    std::optional<QStringList> chosen;
    destinations
        .ask({conversation(QStringLiteral("cccccccccccccccccccccccc"), QStringLiteral("Bia")),
              conversation(QStringLiteral("dddddddddddddddddddddddd"), QStringLiteral("Caio"))})
        .then([&](std::optional<QStringList> ids) { chosen = ids; });
    frame();
    QQuickItem* confirm = item(QStringLiteral("confirm-forward"));
    ASSERT_NE(confirm, nullptr);
    // With no row ticked there is nothing to confirm.
    EXPECT_FALSE(confirm->isEnabled());
    // Caio is ticked before Bia although he is listed after her; the answer expected below keeps
    // the order of ticking, not that of the rows.
    click(QStringLiteral("forward-destination-dddddddddddddddddddddddd"));
    EXPECT_TRUE(item(QStringLiteral("confirm-forward"))->isEnabled());
    click(QStringLiteral("forward-destination-cccccccccccccccccccccccc"));
    click(QStringLiteral("confirm-forward"));
    // Empty would mean that the sheet was never answered or was dismissed.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, (QStringList{QStringLiteral("dddddddddddddddddddddddd"), QStringLiteral("cccccccccccccccccccccccc")}));
}

// Two languages, four looks and four pictures each make 32 files, named like
// selection-bar-graphite_copper-light-pt.
TEST_F(ChatDeleteForwardUiTest, ScreenshotsInEachLanguageAndLook) {
    const QList<Conversation> offered{conversation(QStringLiteral("cccccccccccccccccccccccc"), QStringLiteral("Bia Lima")),
                                      conversation(QStringLiteral("dddddddddddddddddddddddd"), QStringLiteral("Família")),
                                      conversation(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("Ana"))};
    for (const bool english : {false, true}) {
        // Has to live through the whole pass, so that every look is drawn in this language.
        const ::trivalo::testing::InterfaceLanguage language(english);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("pt");
        // The header's texts come from its inputs, so they are supplied again for the language.
        showSelection(english);
        for (const Look& look : looks) {
            stage.look(look.layout, look.dark);
            const QString suffix = QString::fromUtf8(look.name) + QLatin1Char('-') + lang;
            frame();
            screenshot(QStringLiteral("forward"), QStringLiteral("selection-bar-") + suffix);

            destinations.ask(offered);
            // Ticks "Família", so the picture shows a chosen row among unchosen ones.
            destinations.toggle(offered[1].id);
            frame();
            ASSERT_NE(item(QStringLiteral("forward-destinations-title")), nullptr);
            screenshot(QStringLiteral("forward"), QStringLiteral("destinations-") + suffix);
            // Each question is dismissed and pumped before the next is asked, so that one picture
            // does not show the remains of another.
            destinations.dismiss();
            clock.pump();

            dialog.ask({true, true});
            frame();
            screenshot(QStringLiteral("delete"), QStringLiteral("both-scopes-") + suffix);
            dialog.dismiss();
            clock.pump();
            dialog.ask({true, false});
            frame();
            screenshot(QStringLiteral("delete"), QStringLiteral("for-me-only-") + suffix);
            dialog.dismiss();
            clock.pump();
            frame();
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
