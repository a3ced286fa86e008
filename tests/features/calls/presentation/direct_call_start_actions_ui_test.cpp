/*
 * Puts the chat header bar alone in a window and checks its two call buttons: order, icons, tips,
 * what they ask of the header model, and when they are disabled or absent. The fixture's inputs()
 * varies two flags, header.setInputs() passes them to the live bar, and frame() must follow before
 * items are looked up again. Presses come back as the model's videoCallRequested and
 * voiceCallRequested signals, which the tests count. The last test saves pictures of the bar in
 * both languages and brightnesses.
 */
#include "features/conversations/presentation/chat/header/chat_header_model.h"

#include "core/icons/trivalo_icon_kind.h"
#include "core/localization/ui_language.h"
#include "core/theme/trivalo_theme.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::calls {
namespace {

using conversations::ChatHeaderInputs;
using conversations::ChatHeaderModel;
using conversations::Contact;
using conversations::Conversation;
using ::trivalo::testing::findVisible;

const QString me = QStringLiteral("me");

// The chat's title and the contact's name differ on purpose of telling them apart in a picture:
// "Ana Maria Souza" against "Ana".
Conversation anaChat() {
    Conversation conversation;
    conversation.id = QStringLiteral("c1");
    conversation.title = QStringLiteral("Ana Maria Souza");
    Contact self;
    self.id = me;
    self.name = QStringLiteral("Eu");
    Contact ana;
    ana.id = QStringLiteral("ana");
    ana.name = QStringLiteral("Ana");
    conversation.members = {self, ana};
    return conversation;
}

// The chat header bar alone, over a header model the test drives, so the start buttons are seen
// where the person meets them.
class DirectCallStartActionsUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // Owned by the fixture and only lent to the QML host, so the host has to be destroyed first.
    ChatHeaderModel header;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        stage.look(theme::TrivaloUiLayout::graphiteCopper, false);
        // Given before the host is created, so the bar's first evaluation already sees a chat with
        // both buttons enabled.
        header.setInputs(inputs(true, true));
        QQmlComponent component(stage.engine.get());
        // The host declares header as required, so creation fails unless it is passed as an
        // initial property. It also paints the theme's surface behind the bar for the screenshots.
        component.setData(R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatHeaderModel header
    color: Theme.colors.surface
    ChatHeaderBar { width: host.width; model: host.header }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/StartActionsHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"header", QVariant::fromValue<QObject*>(&header)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(stage.window->contentItem());
        // The window is just a strip of 560 by 72, so a picture holds the bar and nothing around
        // it.
        stage.window->resize(560, 72);
        root->setSize(QSizeF(560, 72));
        frame();
    }

    // Language first, since it is shared by the whole process and the screenshots change it; then
    // the host, before the stage and the header model it uses.
    void TearDown() override {
        localization::UiLanguage::instance().setEnglish(false);
        clock.pump();
        object.reset();
        stage.end();
    }

    // The two flags are separate: offered decides whether the buttons exist at all, enabled
    // whether they can be used. The remaining inputs stay the same, so a difference between two
    // calls comes from these flags.
    ChatHeaderInputs inputs(bool offered, bool enabled) const {
        ChatHeaderInputs in;
        in.displayed = anaChat();
        in.currentUserId = me;
        in.hasBackAction = true;
        in.available = true;
        in.callButtonsOffered = offered;
        in.callButtonsEnabled = enabled;
        return in;
    }
    // The first grab lays the scene out, the pump and the events deliver what is waiting, and the
    // second grab lays out the result.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const char* name) const { return findVisible(stage.window->contentItem(), QString::fromUtf8(name)); }
    // Emits the button's clicked signal by name and sends no mouse event, so position does not
    // matter and even a disabled button's handlers run.
    void click(const char* name) {
        QQuickItem* found = item(name);
        ASSERT_NE(found, nullptr) << name;
        QMetaObject::invokeMethod(found, "clicked");
        clock.pump();
        frame();
    }
};

TEST_F(DirectCallStartActionsUiTest, VideoComesFirstThenVoiceEachWithItsIconAndTip) {
    QQuickItem* video = item("start-video-call");
    QQuickItem* voice = item("start-voice-call");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(voice, nullptr);
    // Compares left edges in scene coordinates, which holds even if the buttons sit in different
    // parents.
    EXPECT_LT(video->mapToScene(QPointF()).x(), voice->mapToScene(QPointF()).x());
    // The expected tips are Portuguese because the test never switches the language.
    EXPECT_EQ(video->property("tip").toString(), QStringLiteral("Iniciar chamada de vídeo"));
    EXPECT_EQ(voice->property("tip").toString(), QStringLiteral("Iniciar chamada de voz"));
    EXPECT_EQ(video->property("iconKind").toInt(), static_cast<int>(icons::TrivaloIconKind::video));
    EXPECT_EQ(voice->property("iconKind").toInt(), static_cast<int>(icons::TrivaloIconKind::phone));

    int videoCalls = 0;
    int voiceCalls = 0;
    QObject::connect(&header, &ChatHeaderModel::videoCallRequested, [&videoCalls] { ++videoCalls; });
    QObject::connect(&header, &ChatHeaderModel::voiceCallRequested, [&voiceCalls] { ++voiceCalls; });
    // One video press and two voice presses: the unequal counts would expose signals that were
    // swapped.
    click("start-video-call");
    click("start-voice-call");
    click("start-voice-call");
    EXPECT_EQ(videoCalls, 1);
    EXPECT_EQ(voiceCalls, 2);
}

TEST_F(DirectCallStartActionsUiTest, DisabledButtonsStayInPlaceAndAskForNothing) {
    // The bar is not rebuilt; the live buttons have to follow the new inputs.
    header.setInputs(inputs(true, false));
    frame();
    int requests = 0;
    QObject::connect(&header, &ChatHeaderModel::videoCallRequested, [&requests] { ++requests; });
    QObject::connect(&header, &ChatHeaderModel::voiceCallRequested, [&requests] { ++requests; });
    for (const char* name : {"start-video-call", "start-voice-call"}) {
        QQuickItem* button = item(name);
        ASSERT_NE(button, nullptr) << name << " is still shown";
        EXPECT_FALSE(button->isEnabled()) << name;
        // Since click() bypasses the disabled state of the item, the zero below shows that the
        // request is also refused behind the button.
        click(name);
    }
    EXPECT_EQ(requests, 0);

    // Where the header offers no calls (a group, an unavailable peer) the pair is not shown.
    header.setInputs(inputs(false, false));
    // Not offered means not visible, unlike the disabled pair above, which could still be found.
    frame();
    EXPECT_EQ(item("start-video-call"), nullptr);
    EXPECT_EQ(item("start-voice-call"), nullptr);
}

TEST_F(DirectCallStartActionsUiTest, Screenshots) {
    struct Look {
        const char* name;
        bool english;
        bool dark;
    };
    // Four looks with the buttons enabled and disabled give eight pictures, named like
    // pt-light-enabled.
    for (const Look& look : {Look{"pt-light", false, false}, Look{"pt-dark", false, true}, Look{"en-light", true, false},
                             Look{"en-dark", true, true}}) {
        localization::UiLanguage::instance().setEnglish(look.english);
        stage.look(theme::TrivaloUiLayout::graphiteCopper, look.dark);
        for (const bool enabled : {true, false}) {
            header.setInputs(inputs(true, enabled));
            frame();
            // Fatal, because the next line uses the item without checking it for null.
            ASSERT_NE(item("start-video-call"), nullptr);
            // Makes sure the picture shows the state its name claims.
            EXPECT_EQ(item("start-video-call")->isEnabled(), enabled);
            ::trivalo::testing::saveScreenshot(
                *stage.window, QStringLiteral("calls/start-actions"),
                QStringLiteral("%1-%2").arg(QString::fromUtf8(look.name), enabled ? "enabled" : "disabled"));
        }
    }
}

}  // namespace
}  // namespace trivalo::calls
