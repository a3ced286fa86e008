/*
 * Loads the real home page from its QML resource into a themed window and checks which named items
 * are visible at wide and narrow sizes, signed in, signed out and hidden. The page creates its own
 * model, so SetUp() registers a shared factory that gives it the fixture's controller, notices and
 * chats. A test calls show(), acts through tap(), openChat() or the model, and every such helper
 * ends in settle(), which runs timers, a frame and the frame callbacks. TearDown() undoes this in
 * order, with the page going first.
 */
#include "features/home/presentation/home_page_model.h"

#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/history_conversation_test_support.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::home {
namespace {

using conversations::ActiveConversationId;
using conversations::ConversationSummary;
using conversations::HistoryConversationPageModel;
using conversations::testing::Msg;
using conversations::testing::PageHarness;
using theme::TrivaloUiLayout;

// The home as the gate shows it, over chats of the retained history that the test answers, a
// real active-conversation controller and a notice recorder.
class HomeShellUiTest : public ::testing::Test {
protected:
    // Declared before the scene, which is built on its clock, and destroyed after it.
    PageHarness h;
    ActiveConversationId active;
    QStringList notices;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<QObject> object;
    QQuickItem* root = nullptr;
    // The list page the homes are made with; none keeps the home's own slot.
    QUrl listPage;

    void SetUp() override {
        stage.look(TrivaloUiLayout::panoramaDark, false);
        // The factory reads `listPage` when it is called, so a test that wants its own list page
        // must set it before show().
        HomePageModel::setSharedServices(this, [this] {
            HomePageModel::Services services;
            services.activeConversationId = [this] { return &active; };
            services.showNotice = [this](const QString& text) { notices << text; };
            services.makeChat = [this](const conversations::Conversation& conversation,
                                       bool signedOut) -> std::unique_ptr<QObject> {
                return h.page(signedOut, conversation);
            };
            services.assistantName = [] { return QStringLiteral("Ondre AI"); };
            services.listPage = listPage;
            return services;
        });
    }

    void TearDown() override {
        // Destroying the home leaves a withdrawal of the active id waiting for the frame. It is
        // settled while the window and the controller still exist, and only then do the engine and
        // the shared services go.
        object.reset();
        settle();
        stage.engine.reset();
        HomePageModel::clearSharedServices(this);
        theme::ThemeBridge::setShared(nullptr);
    }

    void show(QSize size, bool signedOut = false, bool hidden = false) {
        // The previous home goes before the next is made, so two are never alive over the same
        // controller. The ASSERT checks leave only this helper and not the test that called it.
        object.reset();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Home/TrivaloHomePage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are in place before creation completes, so a hidden or signed-out
        // home never passes through the signed-in state first.
        object.reset(component.createWithInitialProperties({{"signedOut", signedOut}, {"hidden", hidden}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This makes the page part of the drawn scene but does not hand over ownership, which
        // stays with `object`.
        root->setParentItem(stage.window->contentItem());
        resize(size);
    }

    void resize(QSize size) {
        // The page is attached from code and not bound to the window, so both need the new size;
        // the page's own width is what picks the arrangement.
        stage.window->resize(size);
        root->setSize(size);
        settle();
    }

    // The order matters: due timers run first, grabbing the window forces a frame to be drawn, the
    // callbacks waiting for that frame follow, and the last pump handles what they scheduled. The
    // grabbed image is not used.
    void settle() {
        h.clock.pump();
        stage.window->grabWindow();
        async::flushFrameCallbacks();
        h.clock.pump();
    }

    HomePageModel* home() const { return root->property("model").value<HomePageModel*>(); }
    // Finds visible items only, so null means absent or merely not drawn. A test that must tell
    // the two apart uses findChild() instead.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(root, name); }
    bool shown(const char* name) const { return item(QString::fromLatin1(name)) != nullptr; }
    void tap(const char* name) {
        QQuickItem* button = item(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        // Emits the button's signal directly instead of sending a mouse event, so neither its
        // position nor an item covering it plays a part.
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    // Opens the test's chat and answers its first read.
    void openChat() {
        home()->open(ConversationSummary::fromConversation(conversations::testing::directChat()));
        auto* chat = qobject_cast<HistoryConversationPageModel*>(home()->chatPage());
        ASSERT_TRUE(chat);
        chat->refresh();
        // The answer is given only if a read is waiting, so the helper does not depend on
        // refresh() having started one.
        if (!h.reads.empty()) {
            h.answerRead({Msg{QStringLiteral("h-1"), conversations::testing::peer, QStringLiteral("olá da Ana"), 0}.make(),
                          Msg{QStringLiteral("h-2"), conversations::testing::me, QStringLiteral("tudo bem?"), 1}.make()});
        }
        settle();
    }
};

TEST_F(HomeShellUiTest, WideWindowsShowTheRailTheListAndThePaneBesideIt) {
    show({1100, 720});
    EXPECT_TRUE(shown("home-navigation"));
    EXPECT_TRUE(shown("conversation-list-slot"));
    EXPECT_TRUE(shown("home-placeholder"));
    for (const char* tab : {"home-tab-conversations", "home-tab-calls", "home-tab-updates", "home-tab-communities",
                            "home-tab-settings", "home-tab-assistant"}) {
        EXPECT_TRUE(shown(tab)) << tab;
    }
    EXPECT_TRUE(shown("home-tab-indicator-conversations"));
    EXPECT_TRUE(::trivalo::testing::visibleTexts(root).contains(QStringLiteral("Suas conversas")));

    // The chat opens beside the list, which stays.
    openChat();
    EXPECT_TRUE(shown("history-conversation-page"));
    EXPECT_TRUE(shown("conversation-list-slot"));
    EXPECT_FALSE(shown("home-placeholder"));
    EXPECT_EQ(active.state(), conversations::testing::chatId);

    // Calls stay an empty box until first chosen; the settings keep the entries that exist.
    EXPECT_FALSE(root->findChild<QQuickItem*>(QStringLiteral("calls-tab-page")));
    tap("home-tab-calls");
    EXPECT_TRUE(shown("calls-tab-page"));
    // The chat is still open behind the calls, but it is no longer on screen and so its id is
    // withdrawn.
    EXPECT_EQ(active.state(), std::nullopt);
    tap("home-tab-settings");
    for (const char* entry : {"home-open-profile", "home-new-contact", "home-open-notifications",
                              "home-open-appearance", "home-open-interface-gallery", "home-open-assistant"}) {
        EXPECT_TRUE(shown(entry)) << entry;
    }
    // The assistant opened from the settings goes back there.
    tap("home-open-assistant");
    EXPECT_TRUE(shown("assistant-pane"));
    tap("home-stand-in-back");
    EXPECT_TRUE(shown("settings-tab-page"));
}

TEST_F(HomeShellUiTest, NarrowWindowsShowTheBarAndTheChatInTheListsPlace) {
    show({600, 800});
    EXPECT_TRUE(shown("home-navigation"));
    EXPECT_FALSE(shown("home-placeholder"));
    EXPECT_TRUE(shown("conversation-list-slot"));

    openChat();
    EXPECT_TRUE(shown("history-conversation-page"));
    EXPECT_FALSE(shown("home-navigation")) << "no bar while a chat is open";
    // The list is kept, only not drawn.
    QQuickItem* list = root->findChild<QQuickItem*>(QStringLiteral("conversation-list-slot"));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isVisible());

    // Back closes the chat instead of leaving the home, then lets the route go.
    root->forceActiveFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(stage.window.get(), &escape);
    settle();
    EXPECT_FALSE(home()->chatOpen());
    EXPECT_TRUE(shown("conversation-list-slot"));
    EXPECT_EQ(active.state(), std::nullopt);
    EXPECT_TRUE(home()->back());
}

TEST_F(HomeShellUiTest, SignedOutRefusesWhatNeedsASessionAndHiddenShowsNothing) {
    show({1100, 720}, true);
    EXPECT_FALSE(shown("home-tab-assistant"));
    tap("home-tab-calls");
    EXPECT_EQ(notices, QStringList{"Conecte-se para abrir esta área."});
    EXPECT_FALSE(shown("calls-tab-page"));
    tap("home-tab-updates");
    EXPECT_TRUE(shown("updates-tab-page"));

    // Makes a second home in place of the first, signed in but hidden, so the missing navigation
    // comes from hiding alone.
    show({1100, 720}, false, true);
    EXPECT_TRUE(shown("private-history-hidden"));
    EXPECT_FALSE(shown("home-navigation"));
    EXPECT_FALSE(shown("conversation-list-slot"));
}

// The page declares `home` as a required property, so it can only be created if the home passes
// its bridge in from the start. Its `split` is a binding, which lets the test see later changes
// arrive.
TEST_F(HomeShellUiTest, AListPageIsMadeWithTheHomesBridgeAndFollowsIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile page(folder.filePath(QStringLiteral("ListPage.qml")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("import QtQuick\n"
               "import Trivalo.Conversations\n"
               "Item {\n"
               "    objectName: \"test-list-page\"\n"
               "    required property ConversationListHome home\n"
               "    property bool split: home.splitView\n"
               "}\n");
    // Closing writes out what is still buffered, so the engine reads the whole file.
    page.close();
    listPage = QUrl::fromLocalFile(page.fileName());

    show({1100, 720});
    QQuickItem* list = item(QStringLiteral("test-list-page"));
    ASSERT_TRUE(list);
    EXPECT_FALSE(shown("conversation-list-slot"));
    // Compares the objects themselves: the page must get this home's bridge and not another one of
    // the same type.
    EXPECT_EQ(list->property("home").value<QObject*>(), home()->listHome());
    EXPECT_TRUE(list->property("split").toBool());
    resize({600, 720});
    EXPECT_FALSE(list->property("split").toBool());
}

// Three layouts, two languages and two brightnesses give 12 combinations with three pictures each,
// 36 in all. The look and the language are set before show(), so each page is built under them.
TEST_F(HomeShellUiTest, Screenshots) {
    for (const TrivaloUiLayout layout :
         {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                const QString name = QStringLiteral("%1-%2-%3").arg(theme::toWire(layout), english ? "en" : "pt",
                                                                    dark ? "dark" : "light");
                show({1100, 720});
                ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("home"), name + QStringLiteral("-wide"));
                openChat();
                ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("home"), name + QStringLiteral("-wide-chat"));
                // A new home, so the chat from the wide picture is closed. Were it still open, the
                // narrow window would hide the bar and the check below would fail.
                show({420, 780});
                ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("home"), name + QStringLiteral("-narrow"));
                EXPECT_TRUE(shown("home-navigation"));
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::home
