/*
 * Builds conversation summaries by hand, feeds them through the index, the display and the rows
 * model, and checks what a real QML list draws and reports back. The fixture owns one scene: the
 * first show creates the rows and the list, and later calls push new input into the same objects,
 * so a test can follow a living list through changes. Settings and folders are fixture state that
 * show reads, so they must be set before it is called. Signals from the delegate land in one
 * string property, which clicks are checked against. Fixed sources and a fake clock replace the
 * session, presence, drafts and time.
 */
#include "features/conversations/presentation/list/conversation_rows.h"

#include "core/formatting/presence_display.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_text.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/list/conversation_row_sources.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using theme::TrivaloUiLayout;

// Stands for the signed-in user in the sources, in the list names and in the members of each
// summary, so the other member is taken as the peer.
const QString me = QStringLiteral("me");

// Fills the fields with plain defaults and runs tune last, so a caller can override anything set
// here, including the members and the time.
ConversationSummary summary(const char* id, const char* title, bool group, std::int64_t minute,
                            std::function<void(ConversationSummary::Fields&)> tune = {}) {
    ConversationSummary::Fields f;
    f.id = QString::fromUtf8(id);
    f.title = QString::fromUtf8(title);
    f.type = group ? ConversationType::group : ConversationType::direct;
    // The minute is an offset from a fixed base, so a larger one means a later last message:
    // minute 50 gives 1'704'100'000'000 + 3'000'000 = 1'704'103'000'000.
    f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(1'704'100'000'000 + minute * 60'000);
    // The peer's id is derived from the conversation's: "bia" gets "peer-bia", the key under which
    // sources() files her presence. Changing the prefix here would make the presence lines vanish.
    f.members = {Contact{me, QStringLiteral("Eu"), {}, {}, {}},
                 Contact{QStringLiteral("peer-") + f.id, f.title, {}, {}, {}}};
    if (tune) tune(f);
    return ConversationSummary(f);
}

// The message id comes from the conversation id, so "ana" gets "ana-last" and two conversations
// never share a last message id.
std::shared_ptr<const ChatMessage> text(const QString& id, const char* content) {
    ChatMessage::Fields m;
    m.id = id + QStringLiteral("-last");
    m.conversationId = id;
    m.content = QString::fromUtf8(content);
    return std::make_shared<const ChatMessage>(ChatMessage(m));
}

// The list body as the page lays it out: a ListView of the one delegate over the rows' model,
// that writes down every signal the delegate gives.
const char* kListQml = R"(
import QtQuick
import Trivalo.Conversations

ListView {
    id: list
    required property ConversationRows rows
    property string heard: ""
    model: rows.model
    delegate: ConversationListEntry {
        emptyHeight: list.height
        onTapped: conversationId => list.heard = "tapped " + conversationId
        onLongPressed: conversationId => list.heard = "long " + conversationId
        onSelectionToggled: conversationId => list.heard = "toggled " + conversationId
        onActionChosen: (conversationId, value) => list.heard = "action " + conversationId + " " + value
        onFolderToggled: (conversationId, folderId) => list.heard = "folder " + conversationId + " " + folderId
        onArchivedToggled: list.heard = "archived"
        onEmptyActionTriggered: action => list.heard = "empty " + action
    }
}
)";

// Owns everything a scene needs. The QML list points at the rows, and the rows input points at the
// index, display and folders held here, so teardown order matters.
class ConversationRowsUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last-seen lines reach this object through a shared pointer, so it is set before any
        // list exists.
        formatting::PresenceDisplay::setShared(&presenceDisplay);
        look(TrivaloUiLayout::graphiteCopper, false);
    }
    void TearDown() override {
        // The list goes first because its model belongs to the rows; the engine that created the
        // list goes after both.
        object.reset();
        rows.reset();
        stage.engine.reset();
        // The presence display is a member of this fixture, so leaving the shared pointer set
        // would let it dangle into the next test.
        formatting::PresenceDisplay::setShared(nullptr);
        theme::ThemeBridge::setShared(nullptr);
    }

    // The window colour is read from the bridge after the new look is applied; in the other order
    // the background would keep the previous theme's surface colour.
    void look(TrivaloUiLayout layout, bool dark) {
        stage.look(layout, dark);
        stage.window->setColor(stage.bridge->colors().surface);
    }

    // Answers every lookup with fixed values, so what a row shows depends on the summaries and
    // settings of the test alone.
    std::shared_ptr<const ConversationRowSources> sources() {
        auto s = std::make_shared<ConversationRowSources>();
        s->currentUserId = [] { return std::optional<QString>(me); };
        s->authenticated = [] { return true; };
        s->avatarScopeUserId = [] { return std::optional<QString>(me); };
        // Keyed by user id. Bia is online and Caio offline with a last-seen time; Duda has no
        // entry, which is how the missing presence line is tested.
        s->presence = [] {
            RemotePresence online = RemotePresence::unknown(QStringLiteral("peer-bia"));
            online.status = RemotePresenceStatus::online;
            RemotePresence away = RemotePresence::unknown(QStringLiteral("peer-caio"));
            away.status = RemotePresenceStatus::offline;
            // This is 100'000 seconds, or 27 h 46 min 40 s, before the base time of the summaries.
            away.lastSeen = formatting::Instant::fromMillisecondsSinceEpoch(1'704'000'000'000);
            return QHash<QString, RemotePresence>{{online.userId, online}, {away.userId, away}};
        };
        // An empty string means no draft, so Duda's row is the one that shows a draft.
        s->draft = [](const QString& id) { return id == "duda" ? QStringLiteral("levo o bolo") : QString(); };
        s->apiServices = [] { return true; };
        s->messageTime = [](const QDateTime& instant, bool english) {
            // Converting to UTC keeps the text the same on machines in other time zones. Five past
            // nine in the morning reads "09h05" in Portuguese and "9:05 AM" in English; the quoted
            // h is a literal letter.
            return instant.toUTC().toString(english ? QStringLiteral("h:mm AP") : QStringLiteral("HH'h'mm"));
        };
        return s;
    }

    // Every kind of entry: marks, a group without messages, a group picture, presence both ways,
    // a draft, the active and a selected row, and the archived section open.
    QList<ConversationSummary> everyKind() {
        // The minutes fall from 50 to 5, so no two conversations tie when sorted by recent
        // activity.
        return {
            summary("ana", "Ana Souza", false, 50,
                    [](auto& f) {
                        f.unreadCount = 1234;
                        f.isPinned = true;
                        f.isMuted = true;
                        f.isFavorite = true;
                        f.lastMessage = text(f.id, "Chego às nove, pode ser?");
                    }),
            summary("clube", "Clube do livro", true, 40),
            summary("obra", "Obra da casa", true, 35,
                    [](auto& f) {
                        // Gives the row a picture to ask for; the test expects the initials to
                        // show all the same.
                        f.avatarUrl = QStringLiteral("https://x.test/obra.png");
                        f.lastMessage = text(f.id, "As telhas chegaram");
                        f.unreadCount = 3;
                    }),
            summary("bia", "Bia", false, 30, [](auto& f) { f.lastMessage = text(f.id, "kkkk"); }),
            summary("caio", "Caio Lima", false, 20, [](auto& f) { f.lastMessage = text(f.id, "Valeu!"); }),
            summary("duda", "Duda", false, 10, [](auto& f) { f.lastMessage = text(f.id, "Vou sim"); }),
            summary("velho", "Grupo antigo", true, 5,
                    [](auto& f) {
                        f.isArchived = true;
                        f.lastMessage = text(f.id, "Até mais");
                    }),
        };
    }

    // Takes summaries all the way to a rendered list. The optional tune runs after the defaults
    // are in the input, and omitting size puts the window back to 420 by 760.
    void show(const QList<ConversationSummary>& summaries, std::function<void(ConversationRowsInput&)> tune = {},
              QSize size = QSize(420, 760)) {
        ConversationListSources names;
        names.currentUserId = me;
        names.selfName = QStringLiteral("Você");
        index = ConversationListIndex(summaries, ConversationSort::recentActivity, names);
        // Settings and folders are applied here, so a test that changes them sees the effect at
        // its next call of show.
        display = displayConversationList(index, settings, folders);
        ConversationRowsInput input;
        // These are addresses of fixture members rather than locals, so they stay valid after this
        // function returns.
        input.index = &index;
        input.display = &display;
        input.folders = &folders;
        input.settings = settings;
        input.splitView = true;
        if (tune) tune(input);
        // Created once and then updated, because the list keeps the pointer it was given at
        // creation.
        if (!rows) rows = std::make_unique<ConversationRows>(sources());
        rows->update(input);
        if (!object) {
            QQmlComponent component(stage.engine.get());
            component.setData(kListQml, QUrl(QStringLiteral("qrc:/conversation-rows-scene.qml")));
            // A failed ASSERT leaves this helper only; the test that called it carries on.
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            // The list declares rows as a required property, so it has to be supplied at creation
            // and cannot be set afterwards.
            object.reset(component.createWithInitialProperties({{"rows", QVariant::fromValue(rows.get())}}));
            auto* root = qobject_cast<QQuickItem*>(object.get());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            // The visual parent makes the list part of the window's scene. Its lifetime still
            // belongs to the object pointer.
            root->setParentItem(stage.window->contentItem());
        }
        stage.window->resize(size);
        list()->setSize(size);
        stage.window->show();
        settle();
    }

    // Grabbing the window forces layout and a rendered frame; the pumps before and after run work
    // already waiting and work that the frame brought about.
    void settle() {
        clock.pump();
        stage.window->grabWindow();
        clock.pump();
    }

    QQuickItem* list() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Gives null when nothing visible has the name, which the tests use to check that a part is
    // absent.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }
    // A missing item reads as an empty string, so a comparison with real text fails instead of
    // crashing.
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Holds the latest signal only, since each handler in the QML overwrites the same property.
    QString heard() const { return object->property("heard").toString(); }
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        // Mouse events take window coordinates, so the item's centre is mapped through its
        // parents: a 40 by 20 item placed at (100, 50) is clicked at (120, 60).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("home"), name); }

    // Declared before the container and the stage, which both use it, so it is destroyed after
    // them.
    async::FakeClock clock;
    // The last-seen lines read the shared presence display.
    state::ProviderContainer scope{{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
        state::overrideWithValue(platform::appLifecycleProvider,
                                 std::shared_ptr<platform::AppLifecycle>(std::make_shared<platform::FakeAppLifecycle>())),
        state::overrideWithValue(platform::preferencesProvider,
                                 std::shared_ptr<platform::Preferences>(std::make_shared<platform::FakePreferences>())),
    }};
    // With pt_BR as the system locale the expected texts are Portuguese unless a test switches the
    // language.
    localization::UiText uiText{scope.read(localization::appLanguageProvider.controller),
                                QList<QLocale>{QLocale(QStringLiteral("pt_BR"))}};
    // Takes the address of uiText, so it has to be declared after it.
    formatting::PresenceDisplay presenceDisplay{scope, &uiText, true};
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<ConversationRows> rows;
    std::unique_ptr<QObject> object;
    ConversationListSettings settings{};
    ConversationFolders folders;
    ConversationListIndex index;
    ConversationListDisplay display;
};

TEST_F(ConversationRowsUiTest, RowsShowTheirKeyedPartsAndTellThePageWhatWasTapped) {
    // Without this the archived section stays folded and the tile of "velho" is not there to find.
    settings.archivedExpanded = true;
    folders.create(QStringLiteral("Trabalho"));
    // With no folder selected the list is not narrowed to "Trabalho", which has no conversations
    // yet.
    folders.select(std::nullopt);
    show(everyKind(), [](ConversationRowsInput& input) { input.activeConversationId = QStringLiteral("ana"); });

    for (const char* id : {"ana", "clube", "obra", "bia", "caio", "duda", "velho"})
        EXPECT_TRUE(item(QStringLiteral("conversation-tile-%1").arg(id))) << id;
    EXPECT_EQ(textOf("conversation-title-ana"), "Ana Souza");
    QQuickItem* badge = item("conversation-unread-badge-ana");
    ASSERT_TRUE(badge);
    // The count is expected in full, neither capped nor grouped by thousands.
    EXPECT_TRUE(::trivalo::testing::visibleTexts(badge).contains("1234"));
    for (const char* mark : {"conversation-pinned-ana", "conversation-muted-ana", "conversation-favorite-ana",
                             "conversation-active-bar-ana", "conversation-time-ana", "folder-actions-ana",
                             "conversation-actions-ana", "direct-avatar-ana", "group-avatar-clube"})
        EXPECT_TRUE(item(mark)) << mark;
    EXPECT_FALSE(item("conversation-active-bar-bia"));
    EXPECT_EQ(textOf("group-label-clube"), "Grupo");
    EXPECT_EQ(textOf("conversation-draft-duda"), "Rascunho: levo o bolo");
    EXPECT_EQ(textOf("conversation-presence-bia"), "Online");
    // Only the opening words are compared, because the rest depends on the last-seen time.
    EXPECT_TRUE(textOf("conversation-presence-caio").startsWith("Visto por último")) << textOf("conversation-presence-caio").toStdString();
    EXPECT_FALSE(item("conversation-presence-duda"));
    EXPECT_TRUE(item("archived-section"));
    EXPECT_FALSE(item("conversation-pinned-velho"));

    // Group pictures go through the authenticated view too, and the initials stand in until it
    // has one.
    QQuickItem* picture = item("conversation-avatar-picture-obra");
    ASSERT_TRUE(picture);
    // The class name of a type written in QML carries a generated suffix, so only its start can be
    // compared.
    EXPECT_TRUE(QString::fromUtf8(picture->metaObject()->className()).startsWith("AuthenticatedAvatar"))
        << picture->metaObject()->className();
    // "Obra da casa" gives OC: the small word in the middle adds no letter.
    EXPECT_EQ(textOf("conversation-initials-obra"), "OC");
    EXPECT_EQ(textOf("conversation-initials-ana"), "AS") << "no picture: the initials show";

    click(item("conversation-tile-bia"));
    EXPECT_EQ(heard(), "tapped bia");
    click(item("archived-section"));
    EXPECT_EQ(heard(), "archived");

    // The click opens the row's menu, whose entries are looked up afterwards. A group offers
    // leaving where deletion is absent.
    click(item("conversation-actions-clube"));
    ASSERT_TRUE(item("toggle-pin-clube"));
    EXPECT_FALSE(item("delete-conversation-clube"));
    EXPECT_TRUE(item("leave-group-conversation-clube"));
    click(item("leave-group-conversation-clube"));
    EXPECT_EQ(heard(), "action clube leave-group");

    click(item("folder-actions-bia"));
    // The folder's id is made when it is created, so it is read back to build the name of the menu
    // entry.
    const QString folderId = folders.folders().first().id;
    ASSERT_TRUE(item("folder-membership-bia-" + folderId));
    EXPECT_EQ(textOf("folder-membership-bia-" + folderId), "Adicionar a Trabalho");
    click(item("folder-membership-bia-" + folderId));
    EXPECT_EQ(heard(), "folder bia " + folderId);
}

TEST_F(ConversationRowsUiTest, SelectionModeShowsCheckBoxesInsteadOfAvatars) {
    // A non-empty set of selected ids is all that turns selection mode on here; no separate flag
    // is passed.
    show(everyKind(), [](ConversationRowsInput& input) { input.selectedIds = {QStringLiteral("bia")}; });
    QQuickItem* check = item("conversation-selected-bia");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->property("checked").toBool());
    // An unselected row gets a check box too, just unchecked.
    EXPECT_FALSE(item("conversation-selected-caio")->property("checked").toBool());
    EXPECT_FALSE(item("direct-avatar-bia"));
    click(check);
    EXPECT_EQ(heard(), "toggled bia");
    EXPECT_TRUE(check->property("checked").toBool()) << "only the page changes the selection";
    shoot("conversation-rows-selection");
}

TEST_F(ConversationRowsUiTest, TheEmptyStateFillsThePaneAndNamesItsActions) {
    show({}, {}, QSize(420, 600));
    QQuickItem* empty = item("conversation-filter-empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(item("conversation-empty-state"));
    // The state has to fill the 600 pixel pane; one pixel is allowed for rounding.
    EXPECT_GE(empty->height(), 600 - 1);
    EXPECT_EQ(textOf("empty-primary-action"), "Nova conversa");
    EXPECT_EQ(textOf("empty-secondary-action"), "Criar grupo");
    click(item("empty-secondary-action"));
    EXPECT_EQ(heard(), "empty create-group");
    shoot("conversation-rows-empty-pt");

    settings.readOnly = true;
    // Updates the list already on screen, so this also checks that a living empty state follows a
    // change of settings.
    show({});
    // Read-only keeps both buttons in place but disables them, so they are found and then asked
    // for their state.
    EXPECT_FALSE(item("empty-primary-action")->isEnabled());
    EXPECT_FALSE(item("empty-secondary-action")->isEnabled());

    settings.readOnly = false;
    // When a filter hides everything, the primary action clears the filter instead of starting a
    // chat, and there is no secondary one.
    settings.filter = ConversationFilter::favorites;
    show({});
    EXPECT_EQ(textOf("conversation-empty-title"), "Nenhuma conversa favorita");
    EXPECT_FALSE(item("empty-secondary-action"));
    click(item("empty-primary-action"));
    EXPECT_EQ(heard(), "empty clear-filter");

    ::trivalo::testing::InterfaceLanguage english(true);
    settings.filter = ConversationFilter::all;
    // Restyles the scene while the list is alive; the following show renders it with the new theme
    // and the English texts.
    look(TrivaloUiLayout::midnightEmerald, true);
    show({});
    EXPECT_EQ(textOf("conversation-empty-title"), "No chats yet");
    EXPECT_EQ(textOf("empty-primary-action"), "New chat");
    shoot("conversation-rows-empty-en-dark");
}

TEST_F(ConversationRowsUiTest, EveryLookInBothLanguagesAndBrightnesses) {
    settings.archivedExpanded = true;
    folders.create(QStringLiteral("Trabalho"));
    folders.select(std::nullopt);
    // Three layouts, two languages and two brightnesses give twelve screenshots. The list is built
    // in the first round and restyled in the other eleven.
    for (const TrivaloUiLayout layout :
         {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::midnightEmerald, TrivaloUiLayout::panoramaDark}) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(layout, dark);
                show(everyKind(), [](ConversationRowsInput& input) { input.activeConversationId = QStringLiteral("ana"); });
                EXPECT_EQ(textOf("group-label-clube"), english ? "Group" : "Grupo");
                // Layout, language and brightness all go into the name, so no picture overwrites
                // another.
                const QString name = QStringLiteral("conversation-rows-%1-%2-%3")
                                         .arg(theme::toWire(layout), english ? "en" : "pt", dark ? "dark" : "light");
                shoot(name);
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
