/*
 * Drives in-chat search through a live QML scene that stacks the header bar, the search bar and
 * the message list. The fixture builds the search model over hooks that read its own fields, so a
 * test steers a search by changing the stored pages or the cursor. A typed query goes to the
 * header and then to the search model, whose rebuild hook turns the search result into rows for
 * the list. The scene is only worth reading after frame() has run, because lookups by object name
 * see what has been laid out.
 */
#include "features/conversations/presentation/chat/header/chat_header_model.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "features/conversations/presentation/chat/search/chat_search_model.h"

#include "base/exception.h"
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "core/theme/trivalo_ui_layout.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;
using theme::TrivaloUiLayout;

const QString chat = QStringLiteral("c1");
// Serves as sender id, as the rows' and header's current user and as the session identity, so "m2"
// counts as the user's own message everywhere.
const QString me = QStringLiteral("me");

// Messages differ in time only by the minute after 09:00 UTC. The result of utc is dereferenced
// without a check, so the minute has to give a valid time, 0 to 59.
ChatMessage message(const QString& id, const QString& sender, const QString& content, int minute) {
    ChatMessage::Fields f;
    f.id = id;
    f.conversationId = chat;
    f.senderId = sender;
    f.content = content;
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 9, minute);
    return ChatMessage(f);
}

// The header and the rows both get this conversation. The member ids have to equal the sender ids
// used in message(), or the senders would match no member.
Conversation anaChat() {
    Conversation conversation;
    conversation.id = chat;
    conversation.title = QStringLiteral("Ana Souza");
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    Contact ana;
    ana.id = QStringLiteral("ana");
    ana.name = QStringLiteral("Ana");
    conversation.members = {mine, ana};
    return conversation;
}

// Turns a future into the coroutine task that the readPage hook returns. The future is taken by
// value, so it lives in the coroutine's frame and outlasts the hook's local completer.
QCoro::Task<InChatSearchPage> awaitPage(async::Future<InChatSearchPage> page) { co_return co_await page; }

// The header in search mode, the search bar and the rows the search presents, as the chat page
// stacks them, over a search driven through its hooks.
class InChatSearchUiTest : public ::testing::Test {
public:
    // Declared ahead of the stage, which is constructed with it; members are destroyed in reverse
    // order, so the clock also outlives the stage.
    async::FakeClock clock;
    // Stands for the chat's controller as an object identity only: the cursor and readPage hooks
    // receive it and ignore it.
    QObject controller;
    // Position from which older messages are read. When it is empty the cursor hook still returns
    // a cursor, but one with no position in it, which is how a test says that no history is left.
    std::optional<QString> cursor = QStringLiteral("p1");
    // Older pages keyed by read position. A position without an entry makes the read fail, so an
    // empty map is the setup for the error state.
    std::map<QString, InChatSearchPage> pages;
    QList<ChatMessage> displayed;
    // What the search made of the displayed messages at the last rebuild; the rows are built from
    // this list, not from the displayed one.
    QList<ChatMessage> presented;
    ChatHeaderModel header;
    std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    std::unique_ptr<ChatSearchModel> search;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<QObject> object;

    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        // Three of the four texts hold "bolo" when case is ignored: m1, m2 and m4, which has it in
        // capitals. That gives the "1/3" expected below, with m3 as the row that must stay
        // unmarked.
        displayed = {message("m1", "ana", "Quem leva o bolo amanhã?", 1), message("m2", me, "Eu levo o bolo de milho", 2),
                     message("m3", "ana", "Perfeito, até lá", 3), message("m4", "ana", "Não esquece o BOLO!", 4)};
        search = std::make_unique<ChatSearchModel>(hooks());
        ChatHeaderInputs inputs;
        inputs.mode = ChatHeaderInputs::Mode::searching;
        inputs.displayed = anaChat();
        inputs.currentUserId = me;
        inputs.hasBackAction = true;
        header.setInputs(inputs);

        // The models exist before the component because the host declares them as required
        // properties. The URL only names the source for error messages and relative paths; the QML
        // text itself comes from setData.
        QQmlComponent component(stage.engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations
Rectangle {
    id: host
    required property ChatHeaderModel header
    required property ChatSearchModel search
    required property var rows
    color: Theme.chatColors.background
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ChatHeaderBar { Layout.fillWidth: true; model: host.header }
        InChatSearchBar { Layout.fillWidth: true; model: host.search }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4
            model: host.rows
            delegate: ChatMessageRowView {}
        }
    }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/InChatSearchHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Required properties must be set during creation; assigning them to a finished object
        // would be too late and creation would fail.
        object.reset(component.createWithInitialProperties({{"header", QVariant::fromValue<QObject*>(&header)},
                                                            {"search", QVariant::fromValue<QObject*>(search.get())},
                                                            {"rows", QVariant::fromValue<QObject*>(rows.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This sets the visual parent only. The fixture's unique_ptr still owns the root, which is
        // why TearDown destroys it explicitly.
        root->setParentItem(stage.window->contentItem());
        stage.window->resize(480, 560);
        // The root is not anchored to the window, so it needs the same size by hand. The ListView
        // creates delegates according to its height, so a much smaller size could leave rows
        // without items to find.
        root->setSize(QSizeF(480, 560));
        search->openSearch();
        frame();
    }

    void TearDown() override {
        // The QML root goes first, while the engine and window that it belongs to are still there.
        object.reset();
        stage.end();
    }

    // The closures capture the fixture and read its fields at the moment of each call, so changes
    // made by a test after SetUp take effect on the next search step.
    ChatSearchModel::Hooks hooks() {
        ChatSearchModel::Hooks h;
        h.controller = [this] { return &controller; };
        h.cursor = [this](QObject*) { return std::optional(InChatSearchCursor{1, cursor}); };
        // The completer is finished before the task is returned, so a read never hangs: it yields
        // the stored page or fails with history_read_unavailable. What remains for frame() is to
        // let the waiting coroutine resume.
        h.readPage = [this](QObject*, QString read, std::int64_t) {
            async::Completer<InChatSearchPage> completer;
            if (const auto found = pages.find(read); found != pages.end()) {
                completer.complete(found->second);
            } else {
                completer.completeError(std::make_exception_ptr(Exception(QStringLiteral("history_read_unavailable"))));
            }
            return awaitPage(completer.future());
        };
        h.sessionIdentity = [] { return std::optional(auth::AuthenticatedSessionIdentity{me, 1}); };
        h.conversationId = [] { return chat; };
        // Uses the production matching rule instead of a stub, so the counts and highlights in
        // these tests depend on its treatment of case and spaces.
        h.matches = [](const ChatMessage& m, const QString& q) {
            return inChatSearchMatches(m, q, InChatSearchMatchContext{chat, {}, {}});
        };
        // Rows take their messages, their order and the text to mark from the same search model.
        // Calling present first and then reading olderFirst and markQuery keeps the list and its
        // highlights in step with one result.
        h.rebuild = [this] {
            presented = search->present(displayed);
            ChatRowsInput in;
            in.messages = presented;
            in.conversation = anaChat();
            in.userId = me;
            in.searchOlderFirst = search->olderFirst();
            in.searchMarkQuery = search->markQuery();
            rows->setItems(buildChatMessageRows(in));
        };
        return h;
    }

    // Repeats the clock and frame callbacks three times because one callback may schedule more
    // work. The first grab makes the scene lay out and render; pending events are then delivered
    // and a second grab shows their effect.
    void frame() {
        for (int i = 0; i < 3; ++i) {
            clock.pump();
            async::flushFrameCallbacks();
        }
        stage.window->grabWindow();
        clock.pump();
        QCoreApplication::processEvents();
        stage.window->grabWindow();
    }

    // Plays the part of the page around the header: the edit is reported to the header, the query
    // is fed back through its inputs, and only then does the search run. Skipping the inputs would
    // leave the header showing an old query.
    void type(const QString& query) {
        header.editSearch(query);
        ChatHeaderInputs inputs = header.inputs();
        inputs.searchQuery = query;
        header.setInputs(inputs);
        search->edit(query);
        frame();
    }

    // Gives null when no visible item has the name, so a comparison with nullptr checks that
    // something is hidden.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        // The placeholder makes a missing item show up as a readable mismatch instead of a null
        // dereference.
        return found ? found->property("text").toString() : QStringLiteral("<hidden>");
    }
};

TEST_F(InChatSearchUiTest, TheBarCountsTheMatchesAndEveryShownTextMarksThem) {
    EXPECT_EQ(item("in-chat-search-bar"), nullptr) << "no controls before a query";
    type(QStringLiteral("bolo"));
    EXPECT_EQ(textOf("search-count"), QStringLiteral("1/3"));
    EXPECT_TRUE(item("search-next")->isEnabled());
    for (const char* id : {"m1", "m2", "m4"}) {
        EXPECT_NE(item(QStringLiteral("search-highlight-") + QString::fromLatin1(id)), nullptr) << id;
    }
    EXPECT_EQ(item("search-highlight-m3"), nullptr);
    EXPECT_NE(item("message-text-m3"), nullptr);
    EXPECT_EQ(item("search-older")->property("text").toString(), QStringLiteral("Buscar nas mensagens anteriores"))
        << "older pages remain to scan";

    // Follows a query that had matches, so it also checks that the bar and the marks are taken
    // away again.
    type(QStringLiteral("   "));
    EXPECT_EQ(item("in-chat-search-bar"), nullptr) << "spaces only show no controls";
    EXPECT_EQ(item("search-highlight-m1"), nullptr);
}

TEST_F(InChatSearchUiTest, AnOlderMatchLeadsTheListUnderItsCaption) {
    InChatSearchPage page;
    page.messages = {message("o1", "ana", "Receita do bolo da vó", 0)};
    // No page is stored for "p2", so a read that went on past "p1" would fail instead of finding
    // more.
    page.next = QStringLiteral("p2");
    pages[QStringLiteral("p1")] = page;
    type(QStringLiteral("receita"));
    // None of m1 to m4 holds "receita", but older pages are still unread, so the count stays open.
    // After the page with o1 is read it becomes "1/1".
    EXPECT_EQ(textOf("search-count"), QStringLiteral("…"));
    search->searchOlder();
    frame();
    EXPECT_EQ(textOf("search-count"), QStringLiteral("1/1"));
    EXPECT_NE(item("search-highlight-o1"), nullptr);
    ASSERT_FALSE(rows->items().empty());
    // The older match is row 0 and carries the history caption; row 1 starts the messages that
    // were already displayed and carries the other caption.
    EXPECT_EQ(rows->items().front().sectionLabel, QStringLiteral("Resultado no histórico"));
    EXPECT_EQ(rows->items()[1].sectionLabel, QStringLiteral("Mensagens recentes"));
}

// Saves one image for each combination: 2 languages, 2 layouts, light and dark, and 5 states make
// 40. The file name holds all four parts, so no image overwrites another.
TEST_F(InChatSearchUiTest, Screenshots) {
    struct State {
        const char* name;
        std::function<void(InChatSearchUiTest&)> setUp;
    };
    const std::vector<State> states = {
        {"matches", [](InChatSearchUiTest& t) { t.type(QStringLiteral("bolo")); }},
        {"older-result",
         [](InChatSearchUiTest& t) {
             InChatSearchPage page;
             page.messages = {message("o1", "ana", "Receita do bolo da vó", 0)};
             page.next = QStringLiteral("p2");
             t.pages[QStringLiteral("p1")] = page;
             t.type(QStringLiteral("receita"));
             t.search->searchOlder();
             t.frame();
         }},
        {"no-match-older-left", [](InChatSearchUiTest& t) { t.type(QStringLiteral("pizza")); }},
        {"no-match",
         [](InChatSearchUiTest& t) {
             // With no read position the search has nothing older to offer, unlike the state
             // above, which uses the same query but keeps "p1".
             t.cursor.reset();
             t.type(QStringLiteral("pizza"));
         }},
        {"older-failed",
         [](InChatSearchUiTest& t) {
             t.type(QStringLiteral("pizza"));
             // The loop has emptied the stored pages, so reading "p1" fails and the bar shows its
             // error and retry texts.
             t.search->searchOlder();
             t.frame();
         }},
    };
    const TrivaloUiLayout layouts[] = {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark};
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const TrivaloUiLayout layout : layouts) {
            for (const bool dark : {false, true}) {
                stage.look(layout, dark);
                for (const State& state : states) {
                    // States share one fixture and would leak into each other: a page left by
                    // "older-result" would let "older-failed" succeed, and the cursor cleared by
                    // "no-match" would hide the older search. All is restored before the search
                    // opens again.
                    search->closeSearch();
                    pages.clear();
                    cursor = QStringLiteral("p1");
                    search->openSearch();
                    state.setUp(*this);
                    frame();
                    ::trivalo::testing::saveScreenshot(
                        *stage.window, QStringLiteral("chat-actions/search"),
                        QStringLiteral("search-%1-%2-%3-%4")
                            .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light",
                                 QString::fromUtf8(state.name)));
                }
            }
        }
    }
    // The scene still holds the last state of the loop, "older-failed". The language object of the
    // English pass has gone out of scope by now, and the texts are expected in Portuguese.
    EXPECT_EQ(textOf("search-older-error"), QStringLiteral("Não foi possível buscar as mensagens anteriores."));
    EXPECT_EQ(textOf("search-older"), QStringLiteral("Tentar novamente"));
}

}  // namespace
}  // namespace trivalo::conversations
