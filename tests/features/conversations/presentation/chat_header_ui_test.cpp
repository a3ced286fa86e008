/*
 * Drives the chat header, the pinned messages bar, the availability notice and the member avatars
 * in one QML scene and checks what each shows as its model changes. The fixture wires the models
 * to a fake clock, a fake data source and two plain flags for presence and typing. A test changes
 * a flag, the repository or the header's inputs, draws a frame and then reads items by object
 * name. The header takes its availability from its inputs, so after a change in the repository the
 * inputs have to be set again.
 */
#include "features/conversations/presentation/chat/header/chat_header_model.h"
#include "features/conversations/presentation/chat/header/direct_connection_availability_model.h"
#include "features/conversations/presentation/chat/header/pinned_messages_bar_model.h"

#include "core/session/session_guard.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat_header_test_support.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

const QString me = QStringLiteral("me");

Contact person(const QString& id, const QString& name) {
    Contact contact;
    contact.id = id;
    contact.name = name;
    return contact;
}

// The peer's id, "ana", is the one the tests use when they change the connection's availability,
// so the two must stay the same.
Conversation anaChat() {
    Conversation conversation;
    conversation.id = QStringLiteral("c1");
    conversation.title = QStringLiteral("Ana Maria Souza");
    conversation.members = {person(me, QStringLiteral("Eu")), person(QStringLiteral("ana"), QStringLiteral("Ana"))};
    return conversation;
}

ChatMessage message(const QString& id, const QString& content) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.conversationId = QStringLiteral("c1");
    fields.senderId = QStringLiteral("ana");
    fields.content = content;
    return ChatMessage(fields);
}

// The header, the pinned bar, the availability notice and two member avatars, laid out as the
// chat page stacks them, over models the test drives.
class ChatHeaderUiTest : public ::testing::Test {
protected:
    // Declared first because the repository and the stage below are both built on it; members are
    // initialised in the order they are declared.
    async::FakeClock clock;
    std::shared_ptr<FakeLifecycleSource> source = std::make_shared<FakeLifecycleSource>();
    std::unique_ptr<DirectConversationLifecycleRepository> repository = lifecycleRepositoryOver(source, clock);
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    QStringList snackBars;
    ChatHeaderModel header;
    DirectConnectionAvailabilityModel availability{[this](const QString& text) { snackBars.append(text); }};
    PinnedMessagesBarModel pinned;
    // The presence and typing sources read these two flags each time they are called, so a test
    // changes what the peer does by changing the flag.
    bool online = true;
    bool typing = false;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        // The session starts for the same user that the context below names, and before any
        // availability is applied to the repository.
        repository->startSession(me);
        availability.setRepository(repository.get());
        availability.setContext({true, anaChat(), me, life.guard()});
        header.setPresenceSource([this](const QString& userId) -> std::optional<RemotePresence> {
            RemotePresence presence = RemotePresence::unknown(userId);
            presence.status = online ? RemotePresenceStatus::online : RemotePresenceStatus::unknown;
            return presence;
        });
        header.setTypingSource([this] { return typing; });
        // Comes after the availability model has its repository and context, because `direct`
        // reads `available` from that model.
        header.setInputs(direct());
        // The filter turns s3 away, so three messages go in and two stay, which is where the "2
        // mensagens fixadas" and "1/2" of the tests come from.
        pinned.setMessages({message("s1", "Levar o bolo às 18h"), message("s2", "Endereço novo"), message("s3", "ok")},
                           [](const ChatMessage& m) { return m.id() != QStringLiteral("s3"); });

        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatHeaderModel header
    required property DirectConnectionAvailabilityModel availability
    required property PinnedMessagesBarModel pinned
    color: Theme.colors.surface
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ChatHeaderBar { Layout.fillWidth: true; model: host.header }
        PinnedMessagesBar { Layout.fillWidth: true; model: host.pinned }
        Item { Layout.fillHeight: true; Layout.fillWidth: true }
        Row {
            Layout.margins: 12
            spacing: 8
            GroupMemberAvatar { objectName: "member-ana"; name: "ana" }
            GroupMemberAvatar { objectName: "member-blank"; name: "  " }
        }
        DirectConnectionAvailabilityNotice { Layout.fillWidth: true; Layout.margins: 12; model: host.availability }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/ChatHeaderHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The scene's properties are required, so they have to be given at creation; setting them
        // afterwards would be too late. The scene gets plain pointers to models the fixture owns.
        object.reset(component.createWithInitialProperties({{"header", QVariant::fromValue<QObject*>(&header)},
                                                            {"availability", QVariant::fromValue<QObject*>(&availability)},
                                                            {"pinned", QVariant::fromValue<QObject*>(&pinned)}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // An item made from a component has no place in a window until it gets a visual parent.
        // Ownership stays with `object`.
        root->setParentItem(stage.window->contentItem());
        resize(720);
    }

    // Lets any held unblock finish while the models it reports to still exist, then destroys the
    // scene before the stage whose engine created it.
    void TearDown() override {
        source->releaseAll();
        clock.pump();
        object.reset();
        stage.end();
    }

    // Builds the inputs afresh from the availability at the time of the call. A test that changes
    // the availability therefore calls this again and hands the result to the header.
    ChatHeaderInputs direct() const {
        ChatHeaderInputs inputs;
        inputs.displayed = anaChat();
        inputs.currentUserId = me;
        inputs.hasBackAction = true;
        inputs.available = availability.available();
        inputs.callButtonsOffered = true;
        inputs.callButtonsEnabled = true;
        return inputs;
    }
    // The scene is not anchored to the window, so both get the new size. The frame drawn at the
    // end means callers can measure items straight away.
    void resize(int width) {
        stage.window->resize(width, 420);
        root->setSize(QSizeF(width, 420));
        frame();
    }
    // Canvas glyphs paint on the frame after they are asked to, through the event loop.
    void frame() {
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        // A marker instead of an empty string, so that a hidden item cannot pass for one that
        // shows no text.
        return found ? found->property("text").toString() : QStringLiteral("<hidden>");
    }
    // Emits `clicked` on the item instead of sending a mouse event, so the item's position and
    // enabled state play no part. Tests that care about those check the coordinates or `isEnabled`
    // themselves. A missing item ends this helper, not the calling test.
    void click(const QString& name) {
        QQuickItem* found = item(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        QMetaObject::invokeMethod(found, "clicked");
        clock.pump();
        frame();
    }
    void screenshot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat/header"), name);
    }
};

TEST_F(ChatHeaderUiTest, ADirectChatShowsItsPeerAndTheActionsInTheBar) {
    EXPECT_EQ(textOf("chat-header-title-text"), QStringLiteral("Ana Maria Souza"));
    EXPECT_EQ(textOf("chat-presence-c1"), QStringLiteral("Online"));
    EXPECT_NE(item("open-direct-conversation-info"), nullptr);
    EXPECT_NE(item("chat-header-monogram"), nullptr);
    EXPECT_NE(item("chat-back-button"), nullptr);
    for (const char* name : {"start-video-call", "start-voice-call", "chat-search-button", "chat-more-options"}) {
        QQuickItem* action = item(QString::fromUtf8(name));
        ASSERT_NE(action, nullptr) << name;
        // The item's top is compared in scene coordinates, which works here because the header
        // sits at the top of the window: anything above `toolbarHeight` is in the bar, and
        // anything from it downwards is in the second row.
        EXPECT_LT(action->mapToScene(QPointF()).y(), header.toolbarHeight()) << name << " stays in the bar";
    }
    int videoCalls = 0;
    QObject::connect(&header, &ChatHeaderModel::videoCallRequested, [&videoCalls] { ++videoCalls; });
    click(QStringLiteral("start-video-call"));
    EXPECT_EQ(videoCalls, 1);
    EXPECT_EQ(item("remote-typing-indicator"), nullptr);

    typing = true;
    // The header asks its typing source when told to, so changing the flag alone would leave the
    // subtitle as it was.
    header.refreshTyping();
    frame();
    EXPECT_EQ(textOf("remote-typing-indicator"), QStringLiteral("digitando..."));
    EXPECT_EQ(item("chat-presence-c1"), nullptr) << "the typing line takes the subtitle's place";
    screenshot(QStringLiteral("direct-typing"));
    typing = false;
    header.refreshTyping();
    frame();
    EXPECT_EQ(textOf("chat-presence-c1"), QStringLiteral("Online"));
}

TEST_F(ChatHeaderUiTest, UnderThreeHundredSixtyPixelsTheActionsMoveUnderTheTitle) {
    // 359 and 360 are the two sides of the limit: at 359 the actions sit below the title, at 360
    // they are back in the bar.
    resize(359);
    QQuickItem* more = item(QStringLiteral("chat-more-options"));
    ASSERT_NE(more, nullptr);
    EXPECT_GE(more->mapToScene(QPointF()).y(), header.toolbarHeight());
    // The second row adds 48 to the bar's own height. The item is found by object name from the
    // root, whose object tree holds it.
    EXPECT_EQ(root->findChild<QQuickItem*>(QStringLiteral("chat-header-bar"))->height(), header.toolbarHeight() + 48);
    resize(360);
    more = item(QStringLiteral("chat-more-options"));
    ASSERT_NE(more, nullptr);
    EXPECT_LT(more->mapToScene(QPointF()).y(), header.toolbarHeight());

    // Large text crowds the bar at any width: it grows and the actions move down.
    resize(720);
    stage.bridge->setTextScale(1.25);
    frame();
    EXPECT_TRUE(header.compact());
    // Just the 48 grows with the text: 48 * 1.25 + 16 = 76. The 16 stays as it is at every scale.
    EXPECT_DOUBLE_EQ(header.toolbarHeight(), 48 * 1.25 + 16);
    more = item(QStringLiteral("chat-more-options"));
    ASSERT_NE(more, nullptr);
    EXPECT_GE(more->mapToScene(QPointF()).y(), header.toolbarHeight());
    screenshot(QStringLiteral("large-text"));
    // Going back to normal text at the same width shows that the compact form follows the scale
    // both ways and does not stick.
    stage.bridge->setTextScale(1.0);
    frame();
    EXPECT_FALSE(header.compact());
}

TEST_F(ChatHeaderUiTest, ThePinnedBarStepsAndAsksToJump) {
    QStringList jumps;
    QObject::connect(&pinned, &PinnedMessagesBarModel::jumpRequested, [&jumps](const QString& id) { jumps.append(id); });
    EXPECT_EQ(textOf("pinned-message-content"), QStringLiteral("2 mensagens fixadas: Levar o bolo às 18h"));
    EXPECT_EQ(textOf("pinned-message-position"), QStringLiteral("1/2"));
    click(QStringLiteral("pinned-message-next"));
    EXPECT_EQ(textOf("pinned-message-position"), QStringLiteral("2/2"));
    // The preview asks for the message now on show. One step on from s1 that is s2, so a jump to
    // s1 here would mean the step moved just the label.
    click(QStringLiteral("pinned-message-preview"));
    EXPECT_EQ(jumps, QStringList{QStringLiteral("s2")});

    // The bar stood at 2/2, and the new list has a single entry. The position has to come back
    // into range as 1/1, and with nowhere to step both arrows are disabled.
    pinned.setMessages({message("s1", "só esta")}, [](const ChatMessage&) { return true; });
    frame();
    EXPECT_FALSE(item("pinned-message-previous")->isEnabled());
    EXPECT_FALSE(item("pinned-message-next")->isEnabled());
    EXPECT_EQ(textOf("pinned-message-position"), QStringLiteral("1/1"));
}

TEST_F(ChatHeaderUiTest, ABlockedPeerShowsTheNoticeUntilTheUnblockSucceeds) {
    EXPECT_EQ(item("direct-connection-availability-notice"), nullptr);
    repository->applyConnectionAvailability(QStringLiteral("ana"), DirectConnectionAvailability::pausedByCurrentUser);
    // The notice follows the repository through its own model, while the header learns of the
    // pause from these new inputs and then drops the call button and the presence line.
    header.setInputs(direct());
    frame();
    EXPECT_EQ(textOf("direct-connection-availability-title"), QStringLiteral("Você pausou esta conexão."));
    EXPECT_EQ(item("start-video-call"), nullptr);
    EXPECT_EQ(item("chat-presence-c1"), nullptr);
    screenshot(QStringLiteral("paused"));

    // Starts an unblock that the fake source holds, which keeps the loading state on screen for
    // the checks and the picture below.
    click(QStringLiteral("unblock-connection"));
    EXPECT_EQ(item("unblock-connection"), nullptr);
    EXPECT_NE(item("unblock-connection-loading"), nullptr);
    screenshot(QStringLiteral("unblocking"));
    // No failure is set, so the released call succeeds. Pumping the clock lets the waiting code
    // run on before the inputs are read again.
    source->releaseAll();
    clock.pump();
    header.setInputs(direct());
    frame();
    EXPECT_EQ(item("direct-connection-availability-notice"), nullptr);
    EXPECT_NE(item("start-video-call"), nullptr);
}

TEST_F(ChatHeaderUiTest, MemberAvatarsAreNamedForAssistiveTechnologies) {
    QQuickItem* ana = item(QStringLiteral("member-ana"));
    QQuickItem* blank = item(QStringLiteral("member-blank"));
    ASSERT_NE(ana, nullptr);
    ASSERT_NE(blank, nullptr);
    const auto label = [](QQuickItem* avatar) {
        // The name is an attached property, which a plain `property` call does not reach. The
        // item's own QML context is needed to resolve the `Accessible` part.
        return QQmlProperty(avatar, QStringLiteral("Accessible.name"), qmlContext(avatar)).read().toString();
    };
    EXPECT_EQ(label(ana), QStringLiteral("Monograma de ana"));
    // A name made of spaces counts as no name, so the label falls back to the general word for a
    // participant.
    EXPECT_EQ(label(blank), QStringLiteral("Monograma de Participante"));
}

// Every state of the header in both languages, and the whole stack in each look and width,
// for a person to look at.
TEST_F(ChatHeaderUiTest, ScreenshotsOfEveryStateLookAndWidth) {
    // Taken before the loop changes the language, to serve as the list of texts that the English
    // round is compared with.
    const QStringList portuguese = ::trivalo::testing::visibleTexts(root);
    // Each state starts from the plain direct chat and changes just what sets it apart.
    // `unavailable` marks the one state that also needs the repository changed, since the notice
    // does not read the header's inputs.
    struct State {
        const char* name;
        std::function<ChatHeaderInputs(ChatHeaderInputs)> inputs;
        bool unavailable = false;
    };
    const std::vector<State> states = {
        {"direct-online", [](ChatHeaderInputs i) { return i; }},
        {"group", [](ChatHeaderInputs i) {
             i.group = true;
             i.displayed.type = ConversationType::group;
             i.displayed.title = QStringLiteral("Família Souza");
             i.displayed.memberCount = 5;
             return i;
         }},
        {"personal", [](ChatHeaderInputs i) {
             i.displayed.members = {person(me, QStringLiteral("Eu"))};
             i.displayed.isSelf = true;
             i.personalTitle = QStringLiteral("@eu.mesmo");
             i.callButtonsOffered = false;
             return i;
         }},
        {"masked", [](ChatHeaderInputs i) { i.masked = true; return i; }},
        {"selecting", [](ChatHeaderInputs i) {
             i.mode = ChatHeaderInputs::Mode::selecting;
             i.selectionTitle = QStringLiteral("2 mensagens selecionadas");
             i.selectionCountText = QStringLiteral("2 selecionadas");
             i.selectionNonEmpty = true;
             return i;
         }},
        {"searching", [](ChatHeaderInputs i) { i.mode = ChatHeaderInputs::Mode::searching; return i; }},
        {"unavailable", [](ChatHeaderInputs i) { i.available = false; return i; }, true},
    };
    for (const bool english : {false, true}) {
        // The object lives for one round of the loop, so each language is in force for exactly its
        // own pictures.
        const ::trivalo::testing::InterfaceLanguage language(english);
        frame();
        if (english) ::trivalo::testing::expectShownInLanguage(portuguese, ::trivalo::testing::visibleTexts(root), true);
        for (const State& state : states) {
            if (state.unavailable) {
                repository->applyConnectionAvailability(QStringLiteral("ana"), DirectConnectionAvailability::unavailable);
            }
            // `direct` runs after the repository change above, so both the header and the notice
            // describe the same connection.
            header.setInputs(state.inputs(direct()));
            frame();
            EXPECT_NE(item(state.unavailable ? QStringLiteral("direct-connection-availability-notice")
                                             : QStringLiteral("chat-header-bar")),
                      nullptr)
                << state.name;
            screenshot(QStringLiteral("%1-%2").arg(QString::fromUtf8(state.name), english ? "en" : "pt"));
            if (state.unavailable) {
                // Ending the session and starting it again drops the availability applied above.
                // Without this the English round would begin with an unavailable peer.
                repository->clearSession();
                repository->startSession(me);
            }
        }
        header.setInputs(direct());
        frame();
    }
    EXPECT_EQ(textOf("chat-presence-c1"), QStringLiteral("Online"));

    // Pauses the connection for all the pictures that follow, so each look shows the notice and
    // its unblock button along with the header and the pinned bar.
    repository->applyConnectionAvailability(QStringLiteral("ana"), DirectConnectionAvailability::pausedByCurrentUser);
    header.setInputs(direct());
    const struct {
        TrivaloUiLayout layout;
        bool dark;
        const char* name;
    } looks[] = {
        {TrivaloUiLayout::graphiteCopper, false, "graphite_copper-light"},
        {TrivaloUiLayout::graphiteCopper, true, "graphite_copper-dark"},
        {TrivaloUiLayout::panoramaDark, false, "panorama_dark-light"},
        {TrivaloUiLayout::panoramaDark, true, "panorama_dark-dark"},
        {TrivaloUiLayout::neon, true, "neon-dark"},
    };
    for (const auto& look : looks) {
        stage.look(look.layout, look.dark);
        // One width on each side of the 360 limit, so each look is drawn with the actions in the
        // bar and with the actions under the title.
        for (const int width : {720, 340}) {
            resize(width);
            EXPECT_NE(item("unblock-connection"), nullptr) << look.name;
            screenshot(QStringLiteral("%1-%2").arg(QString::fromUtf8(look.name), width > 360 ? "wide" : "narrow"));
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
