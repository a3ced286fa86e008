/*
 * Tests the group preview popup together with its model, drawn in a window over a real list state.
 * The list state reads its history and session through callbacks onto the fixture's fields, so a
 * test changes a field and then refreshes the state. Asking the model for a group opens the popup
 * and returns a future. That future yields the name of the entry chosen, or no name when the popup
 * is closed without a choice.
 */
#include "features/conversations/presentation/list/group_preview_dialog_model.h"

#include "core/theme/theme_bridge.h"
#include "features/conversations/presentation/list/conversation_glyph.h"
#include "features/conversations/presentation/list/conversation_list_state.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using ::trivalo::testing::findVisible;

const QString me = QStringLiteral("user-me");

// The painted glyph shown under `item`, if any.
ConversationGlyph* shownGlyph(QQuickItem* item) {
    // Tested before the cast, so a hidden glyph does not count, and neither does anything beneath
    // a hidden item. The search goes depth first and stops at the first glyph found.
    if (!item->isVisible()) return nullptr;
    if (auto* glyph = qobject_cast<ConversationGlyph*>(item)) return glyph;
    for (QQuickItem* child : item->childItems())
        if (ConversationGlyph* glyph = shownGlyph(child)) return glyph;
    return nullptr;
}

// The group is pinned, so its pin entry offers to unpin. Without a message it still has a last
// message time, and only the message itself is left out.
ConversationSummary group(bool withMessage) {
    ConversationSummary::Fields f;
    f.id = QStringLiteral("g1");
    f.title = QStringLiteral("Família Souza");
    f.type = ConversationType::group;
    f.lastMessageAt = *formatting::Instant::utc(2024, 3, 5, 14, 7);
    f.isPinned = true;
    if (withMessage) {
        ChatMessage::Fields m;
        m.id = QStringLiteral("m1");
        m.clientId = QStringLiteral("c1");
        m.conversationId = f.id;
        m.senderId = QStringLiteral("peer");
        m.content = QStringLiteral(
            "Chegamos às oito! Alguém traz o bolo? A tia disse que leva os salgados e o refrigerante.");
        m.createdAt = f.lastMessageAt;
        f.lastMessage = std::make_shared<const ChatMessage>(m);
    }
    return ConversationSummary(f);
}

// The preview over a screen-sized item, as the list page declares it, over a list state that
// reads one group from a readable history.
class GroupPreviewDialogUiTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    // Made and shared while the fixture is being constructed, so it is in place before the engine
    // declared further down. It needs the clock, which is why that comes first.
    std::unique_ptr<theme::ThemeBridge> bridge = [this] {
        auto made = std::make_unique<theme::ThemeBridge>(clock);
        theme::ThemeBridge::setShared(made.get());
        return made;
    }();
    ::trivalo::testing::QmlWarningGuard qmlWarnings;
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    // Read afresh by the history callback. A change made here reaches the list only with the next
    // refresh().
    LocalHistoryViewState view;
    // Answers the guard passed to ask(); once it is false, the open preview no longer holds.
    bool current = true;
    bool clearAvailable = false;
    std::unique_ptr<ConversationListState> state;
    std::unique_ptr<GroupPreviewDialogModel> model;
    std::unique_ptr<QObject> object;

    void SetUp() override {
        ::trivalo::testing::prepareQmlEngine(*engine);
        const theme::TrivaloUiLayout layout = theme::TrivaloUiLayout::panoramaDark;
        bridge->setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        bridge->setMode(theme::ThemeMode::light);

        // The same user and generation as the signed-in state below, so the history belongs to the
        // session that reads it.
        view.identity = auth::StoredAuthenticatedSession{me, 1};
        ConversationListState::Sources s;
        s.localHistoryEnabled = [] { return true; };
        s.auth = [] { return auth::AuthState::signedIn(me, 1); };
        s.history = [this] { return view; };
        s.environment = [] { return config::AppEnvironment::localDefaults(); };
        s.clock = &clock;
        state = std::make_unique<ConversationListState>(std::move(s), false);
        // Takes the list state by reference, so the state has to outlive the model.
        model = std::make_unique<GroupPreviewDialogModel>(
            *state, GroupPreviewDialogModel::Sources{[this] { return clearAvailable; }, &clock, true});

        QQmlComponent component(engine.get());
        // The popup needs an item to open over, so a small host stands in for the list page and
        // hands the model on.
        component.setData(R"(
import QtQuick
import Trivalo.Conversations
Item {
    id: host
    required property GroupPreviewDialogModel model
    GroupPreviewDialog { model: host.model }
})",
                          QUrl::fromLocalFile(QStringLiteral(TRIVALO_BINARY_DIR "/GroupPreviewHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The host's model property is required, so it has to be given at creation; setting it
        // afterwards would be too late.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window->resize(420, 760);
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(420, 760));
        frame();
    }

    // Taken down from the outside in: the QML object bound to the model, the engine, the model,
    // and then the state the model refers to.
    void TearDown() override {
        object.reset();
        engine.reset();
        model.reset();
        state.reset();
        theme::ThemeBridge::setShared(nullptr);
    }

    // Draws first and pumps after, so work queued by the drawing has run when this returns.
    void frame() {
        window->grabWindow();
        clock.pump();
    }
    QQuickItem* item(const char* name) const { return findVisible(window->contentItem(), QString::fromUtf8(name)); }
    // A popup is an object and not an item, so it is looked up among the host's children by name.
    // This finds it even while it is closed.
    QObject* dialog() const { return object->findChild<QObject*>(QStringLiteral("group-preview-dialog")); }
    // A missing item gives a text that names it, so a failed comparison tells which item was not
    // there.
    QString textOf(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    // The group has to be in the refreshed list before ask() looks for its id. The caller keeps
    // the future, which stays unanswered while the popup is open.
    async::Future<std::optional<QString>> open(bool withMessage) {
        view.conversations = {group(withMessage)};
        state->refresh();
        auto answer = model->ask(QStringLiteral("g1"), [this] { return current; });
        // The glyphs are painted on the frame after the one that laid them out.
        frame();
        frame();
        return answer;
    }
    // The outer optional tells whether an answer has come, the inner one what it was. An empty
    // outer value means still waiting, an engaged one holding nothing means closed without a
    // choice, and "mute" inside both means that entry was chosen.
    std::optional<std::optional<QString>> answerOf(const async::Future<std::optional<QString>>& future) {
        std::optional<std::optional<QString>> answer;
        future.then([&answer](const std::optional<QString>& value) { answer = value; });
        frame();
        return answer;
    }
};

TEST_F(GroupPreviewDialogUiTest, ShowsTheGroupAndAnswersTheEntryChosen) {
    ASSERT_NE(dialog(), nullptr);
    // The popup exists from the start and only becomes visible once a group is asked for.
    EXPECT_FALSE(dialog()->property("visible").toBool());

    auto answer = open(true);
    EXPECT_TRUE(dialog()->property("visible").toBool());
    EXPECT_EQ(textOf("group-preview-name"), QStringLiteral("Família Souza"));
    EXPECT_TRUE(textOf("group-preview-text").startsWith(QStringLiteral("Chegamos às oito!")));
    // Compared with the model's own text, so the test does not depend on how the time is written.
    EXPECT_EQ(textOf("group-preview-time"), model->timeText());
    EXPECT_EQ(item("group-preview-no-message"), nullptr);
    EXPECT_EQ(textOf("group-preview-pin"), QStringLiteral("Desafixar"));
    EXPECT_EQ(textOf("group-preview-select"), QStringLiteral("Selecionar conversa"));
    EXPECT_EQ(textOf("group-preview-leave"), QString::fromUtf8("Sair do grupo…"));
    ASSERT_NE(item("group-preview-clear"), nullptr);
    EXPECT_FALSE(item("group-preview-clear")->isEnabled()) << "no clear action is offered";
    ASSERT_NE(item("group-preview-close"), nullptr);
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("home"), QStringLiteral("group-preview-light"));

    // Emitting the signal by hand gets past the disabled state, so the popup staying open shows
    // that the action is refused behind the button as well.
    QMetaObject::invokeMethod(item("group-preview-clear"), "clicked");
    frame();
    EXPECT_TRUE(dialog()->property("visible").toBool()) << "a greyed entry does nothing";
    QMetaObject::invokeMethod(item("group-preview-mute"), "clicked");
    EXPECT_EQ(answerOf(answer), std::optional<std::optional<QString>>(QStringLiteral("mute")));
    EXPECT_FALSE(dialog()->property("visible").toBool());
}

TEST_F(GroupPreviewDialogUiTest, WithoutAMessageAndInEnglishOnDark) {
    const ::trivalo::testing::InterfaceLanguage english;
    bridge->setMode(theme::ThemeMode::dark);
    // Lets the change to dark finish, so the screenshot is not taken halfway between the colours.
    clock.advance(std::chrono::milliseconds(theme::ThemeBridge::kAnimationMs * 2));
    // Makes the clear entry available, the opposite of the test above, where it was shown greyed.
    clearAvailable = true;
    auto answer = open(false);
    EXPECT_EQ(textOf("group-preview-no-message"), QStringLiteral("No messages available to preview."));
    EXPECT_EQ(item("group-preview-message"), nullptr);
    for (const char* entry : {"group-preview-pin", "group-preview-mute", "group-preview-archive", "group-preview-favorite",
                              "group-preview-select", "group-preview-clear", "group-preview-leave"}) {
        EXPECT_NE(item(entry), nullptr) << entry;
    }
    EXPECT_EQ(textOf("group-preview-pin"), QStringLiteral("Unpin"));
    EXPECT_EQ(textOf("group-preview-mute"), QStringLiteral("Mute"));
    EXPECT_EQ(textOf("group-preview-favorite"), QStringLiteral("Add to favorites"));
    EXPECT_EQ(textOf("group-preview-leave"), QString::fromUtf8("Leave group…"));
    EXPECT_TRUE(item("group-preview-clear")->isEnabled());
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("home"), QStringLiteral("group-preview-dark-english"));
    QMetaObject::invokeMethod(item("group-preview-close"), "clicked");
    // Built in place to get an outer value that is present and holds nothing. A plain nullopt
    // would mean that no answer had come.
    EXPECT_EQ(answerOf(answer), std::optional<std::optional<QString>>(std::in_place, std::nullopt));
}

// Every entry leads with the drawing of its own action, outlined as the line icons around it;
// clearing leads with the app's trash icon instead.
TEST_F(GroupPreviewDialogUiTest, EachEntryLeadsWithTheGlyphOfItsAction) {
    clearAvailable = true;
    auto answer = open(true);
    const struct {
        const char* entry;
        // Empty for the entry that must show no painted glyph at all.
        std::optional<ConversationGlyph::Kind> glyph;
    } leads[] = {
        {"group-preview-pin", ConversationGlyph::Pin},
        {"group-preview-mute", ConversationGlyph::Muted},
        {"group-preview-archive", ConversationGlyph::Archive},
        {"group-preview-favorite", ConversationGlyph::Star},
        {"group-preview-select", ConversationGlyph::Select},
        {"group-preview-leave", ConversationGlyph::Leave},
        {"group-preview-clear", std::nullopt},
    };
    for (const auto& lead : leads) {
        QQuickItem* entry = item(lead.entry);
        ASSERT_NE(entry, nullptr) << lead.entry;
        ConversationGlyph* glyph = shownGlyph(entry);
        if (!lead.glyph) {
            EXPECT_EQ(glyph, nullptr) << lead.entry;
            // There is no glyph whose kind, outline or size could be compared.
            continue;
        }
        ASSERT_NE(glyph, nullptr) << lead.entry;
        EXPECT_EQ(glyph->kind(), *lead.glyph) << lead.entry;
        EXPECT_TRUE(glyph->outlined()) << lead.entry;
        EXPECT_EQ(glyph->size(), QSizeF(24, 24)) << lead.entry;
    }
}

TEST_F(GroupPreviewDialogUiTest, APreviewNoLongerCurrentLeavesOnlyTheBarrier) {
    auto answer = open(true);
    current = false;
    // Changing the flag tells nobody; the refresh makes the model ask the guard again and drop its
    // contents.
    state->refresh();
    frame();
    // The popup stays open though its contents are gone, so the question is still unanswered at
    // this point.
    EXPECT_TRUE(dialog()->property("visible").toBool());
    EXPECT_EQ(item("group-preview-name"), nullptr);
    EXPECT_EQ(item("group-preview-pin"), nullptr);
    ::trivalo::testing::saveScreenshot(*window, QStringLiteral("home"), QStringLiteral("group-preview-barrier"));
    // A tap on the barrier closes the popup, which answers nothing chosen.
    QMetaObject::invokeMethod(dialog(), "close");
    EXPECT_EQ(answerOf(answer), std::optional<std::optional<QString>>(std::in_place, std::nullopt));
}

}  // namespace
}  // namespace trivalo::conversations
