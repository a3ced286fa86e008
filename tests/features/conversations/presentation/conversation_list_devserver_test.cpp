#include "features/conversations/presentation/list/conversation_list_state_sources.h"

#include "../application/api_mode_session_fixture.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "features/auth/presentation/gate/auth_gate_services.h"
#include "features/conversations/application/archive_preferences_providers.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/conversation_list_rules.h"
#include "features/conversations/presentation/history_conversation_page_sources.h"
#include "features/conversations/presentation/list/conversation_list_actions.h"
#include "features/conversations/presentation/localized_message_preview.h"
#include "features/conversations/presentation/new_conversation_page_model.h"
#include "features/conversations/presentation/new_conversation_pages.h"
#include "root/conversation_lifecycle_wiring.h"
#include "root/outbox_wiring.h"
#include "support/dev_server.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using ::testing::UnorderedElementsAre;
using trivalo::testing::waitUntil;

// The demo home (POST /__dev/demo) of the development backend, with the demo account signed in as
// the app does it in API mode: its own history and key store, and the services the gate starts in
// every session (the outbox going online with the realtime connection, the history following the
// server's hints). A test may change the server first, then calls signInDemo().
class ConversationListDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        const auto demo = server.control("POST", QStringLiteral("/__dev/demo"));
        ASSERT_EQ(demo.status, 201) << demo.body.dump();
        ana.id = QString::fromStdString(demo.body.at("account").at("id").get<std::string>());
        ruiId = QString::fromStdString(demo.body.at("secondUser").at("id").get<std::string>());
    }

    void TearDown() override {
        openedPage.reset();
        list.reset();
        leases.clear();
        ApiModeSessionTest::TearDown();
    }

    // Signs in as a device does (an e-mail challenge, the code the server logged, its check), then
    // opens the session over that token.
    void signInDemo() {
        const QString email = QStringLiteral("demo@trivalo.test");
        ana.accessToken = server.signInWithEmailCode(email);
        ana.username = email;
        ASSERT_NO_FATAL_FAILURE(startSignedIn());

        auth::AuthGateServices services;
        root::plugOutboxBootstrap(services);
        services.conversationLifecycleBootstrap = root::startConversationLifecycle;
        leases = services.startAll(*scope->container());
    }

    // The list as the page builds it: the state over the session's providers, in the order of the
    // rules' recent activity, with the server's group settings.
    void openList() {
        state::ProviderContainer* session = scope->container();
        sources.currentUserId = ana.id;
        sources.selfName = QStringLiteral("Você");
        sources.preview = [](const ChatMessage& message) { return LocalizedMessagePreview::previewIn(message); };
        ConversationListHooks hooks;
        hooks.ordering = [this](const QList<ConversationSummary>& rows) {
            return sortedConversations(rows, ConversationSort::recentActivity, sources);
        };
        hooks.archiveSettings = [session]() -> std::optional<ConversationListState::GroupArchiveSettings> {
            const ArchivePreferencesState& state = session->read(archivePreferencesProvider);
            if (!state.preferences()) return std::nullopt;
            return ConversationListState::GroupArchiveSettings{state.preferences()->archivedGroups,
                                                               state.preferences()->pinnedGroups};
        };
        list = makeConversationListState(*session, false, std::move(hooks));
    }

    ConversationListLayout layout() {
        return layoutConversationList(list->items(), sources, ConversationListRequest{}, folders);
    }

    // The synced history is in and no pass is running.
    bool settled() {
        const LocalHistoryViewState& history = container->read(localHistoryControllerProvider);
        return history.identity && history.identity->userId == ana.id && !history.reading && !history.synchronizing
               && !history.issue && scope->container()->read(archivePreferencesProvider).preferences();
    }

    static QStringList names(const ConversationListLayout& shown, const std::vector<int>& positions,
                             const ConversationListSources& sources) {
        QStringList result;
        for (const int at : positions) result << conversationDisplayName(shown.index.summaryAt(at), sources);
        return result;
    }

    std::optional<ConversationSummary> row(const QString& title) {
        for (const ConversationSummary& summary : list->items()) {
            if (summary.title() == title) return summary;
        }
        return std::nullopt;
    }

    std::string describe() {
        const LocalHistoryViewState& history = container->read(localHistoryControllerProvider);
        return describe(history) + std::to_string(list ? list->items().size() : 0) + " rows; "
               + server.stderrTail().toStdString();
    }
    using ApiModeSessionTest::describe;

    QString ruiId;
    ConversationListSources sources;
    ConversationFolders folders;
    std::vector<auth::GateServiceLease> leases;
    std::unique_ptr<ConversationListState> list;
    std::unique_ptr<HistoryConversationPageModel> openedPage;
};

// What the demo seeded, read back through the history the sign-in synchronised: the pinned rows
// first by their last activity, the archived ones (direct by their own entry, groups by the
// server's group settings) in their section, the unread counts as seeded.
TEST_F(ConversationListDevServerTest, TheSyncedHistoryFeedsTheListAsSeeded) {
    ASSERT_NO_FATAL_FAILURE(signInDemo());
    openList();
    // 31 seeded; the direct one without a single message stays out of the inbox until its first.
    ASSERT_TRUE(waitUntil([this] { return settled() && list->items().size() == 30; })) << describe();

    const ConversationListLayout shown = layout();
    EXPECT_FALSE(names(shown, shown.display.rows, sources).contains(QStringLiteral("Íris Campos")));
    const QStringList rows = names(shown, shown.display.rows, sources);
    EXPECT_EQ(rows.mid(0, 7), (QStringList{"Rui Teste", "Bia Lima", "Trabalho – Projeto Aurora", "Equipe de design",
                                           "Nina Castro", "Família", "Paula Freitas"}))
        << rows.join(u", ").toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Você"))) << "the own conversation under its own name";
    EXPECT_THAT(names(shown, shown.display.archived, sources),
                UnorderedElementsAre("Carla Dias", "Diego Rocha", "Futsal de quinta", "Condomínio Bloco B",
                                     "Churrasco sábado"));
    EXPECT_TRUE(shown.display.showsArchivedSection);

    const struct {
        const char* title;
        std::int64_t unread;
        bool pinned;
        bool muted;
        bool archived;
    } cases[] = {
        {"Rui Teste", 2, true, false, false},
        {"Bia Lima", 0, true, true, false},
        {"Caio Souza", 5, false, false, false},
        {"Heitor Lins", 120, false, false, false},
        {"Família", 4, false, false, false},
        {"Amigos da faculdade", 23, false, false, false},
        {"Carla Dias", 1, false, false, true},
        // Archived and pinned on the server: the archive wins, so the row is not pinned.
        {"Condomínio Bloco B", 0, false, false, true},
        {"Equipe de design", 6, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<ConversationSummary> summary = row(QString::fromUtf8(c.title));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->unreadCount(), c.unread);
        EXPECT_EQ(summary->isPinned(), c.pinned);
        EXPECT_EQ(summary->isMuted(), c.muted);
        EXPECT_EQ(summary->isArchived(), c.archived);
    }
    // Every row counts, the archived and muted ones too.
    const ConversationListState::UnreadTotal total = list->unreadTotal();
    EXPECT_EQ(total.count, 2 + 5 + 3 + 12 + 120 + 1 + 7 + 4 + 1 + 23 + 6 + 1 + 2);
    EXPECT_TRUE(total.complete);
}

// Rui answers whatever reaches him about a second later. A text sent through the chat page's
// outbox gets his answer synced into the history, which lifts his row back to the top with the
// answer as its last message.
TEST_F(ConversationListDevServerTest, RuisAnswerMovesHisRowToTheTop) {
    // A newer message elsewhere first, so that Rui's row starts below the top.
    const QString biaConversation = QStringLiteral("dc0000000000000000000002");
    ASSERT_NO_FATAL_FAILURE(signInDemo());
    const auto sentElsewhere = server.control("POST", QStringLiteral("/api/v1/messages"),
                                              Json{{"conversationId", biaConversation.toStdString()},
                                                   {"clientId", "00000000-0000-4000-8000-0000000000b1"},
                                                   {"content", "Bia, chego às 8"}},
                                              ana.accessToken);
    ASSERT_EQ(sentElsewhere.status, 201) << sentElsewhere.body.dump();
    openList();
    const auto top = [this]() -> std::optional<ConversationSummary> {
        const ConversationListLayout shown = layout();
        if (shown.display.rows.empty()) return std::nullopt;
        return shown.index.summaryAt(shown.display.rows.front());
    };
    ASSERT_TRUE(waitUntil([&] { return settled() && top() && top()->id() == biaConversation; })) << describe();

    const std::optional<ConversationSummary> rui = row(QStringLiteral("Rui Teste"));
    ASSERT_TRUE(rui);
    // The retained chat (as the home makes it before the session is confirmed) writes through the
    // outbox, which the gate's bootstrap put online with the realtime connection.
    openedPage = makeHistoryConversationPage(*container, rui->toConversation(), true, [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return openedPage->composerEnabled(); })) << describe();
    openedPage->setComposerText(QStringLiteral("Rui, chegou a encomenda?"));
    openedPage->send();

    const QString answer = QStringLiteral("Oi! Tudo certo por aqui 😊");
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ConversationSummary> first = top();
        return first && first->id() == rui->id() && first->lastMessage() && first->lastMessage()->content() == answer;
    })) << describe();
    const ConversationSummary first = *top();
    EXPECT_EQ(first.lastMessage()->senderId(), ruiId);
    EXPECT_GT(first.lastMessageAt(), rui->lastMessageAt());
    const auto messages =
        server.control("GET", QStringLiteral("/api/v1/conversations/%1/messages?limit=10").arg(rui->id()), nullptr,
                       ana.accessToken);
    ASSERT_EQ(messages.status, 200);
    const Json& items = messages.body.at("items");
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items.at(items.size() - 2).at("content"), "Rui, chegou a encomenda?");
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const Json& item) { return item.at("content") == "Rui, chegou a encomenda?"; }),
              1)
        << "sent once";
}

// The new conversation page over the app's own steps: the person is searched on the server, and
// opening them gets the direct conversation from it (the one there is, or a new one) for the chat.
TEST_F(ConversationListDevServerTest, FindingAPersonOpensTheirConversation) {
    const trivalo::testing::SeededUser zeca = server.seedUser(
        QStringLiteral("zeca@trivalo.test"), Json{{"name", "Zeca Novo"}, {"displayName", "Zeca Novo"}, {"userNumber", 2001}});
    ASSERT_NO_FATAL_FAILURE(signInDemo());

    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    NewConversationPages pages(*container, navigator, nullptr);
    std::optional<Conversation> opened;
    NewConversationPages::Hooks hooks;
    hooks.openChat = [&opened](navigation::Navigator& on, const navigation::Route& page, const Conversation& chat) {
        opened = chat;
        on.removeRoute(page);
    };
    pages.setHooks(hooks);

    const struct {
        const char* query;
        QString personId;
        // The conversation the demo already has with them, or none (a new one is made).
        std::optional<QString> existing;
    } cases[] = {
        {"Rui", ruiId, QStringLiteral("dc0000000000000000000001")},
        {"2001", zeca.id, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        opened.reset();
        QCoro::Task<std::optional<Contact>> shown = pages.openNewConversation();
        ASSERT_EQ(navigator.depth(), 2);
        auto* model = qobject_cast<NewConversationPageModel*>(
            navigator.current()->arguments().value(QStringLiteral("model")).value<QObject*>());
        ASSERT_NE(model, nullptr);
        model->shown();
        model->search(QString::fromUtf8(c.query));
        ASSERT_TRUE(waitUntil([&] { return !model->searching() && model->contacts()->indexOf(c.personId) >= 0; }))
            << "searched " << model->searchFailed() << ", " << model->contacts()->count() << " rows; "
            << server.stderrTail().toStdString();

        model->openRow(c.personId);
        ASSERT_TRUE(waitUntil([&] { return opened.has_value(); })) << server.stderrTail().toStdString();
        ASSERT_TRUE(waitUntil([&] { return shown.isReady(); }));
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_TRUE(std::any_of(opened->members.begin(), opened->members.end(),
                                [&](const Contact& member) { return member.id == c.personId; }));
        if (c.existing) {
            EXPECT_EQ(opened->id, *c.existing);
        }

        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations?scope=active&conversationId=") + opened->id, nullptr,
            ana.accessToken);
        ASSERT_EQ(listed.status, 200) << listed.body.dump();
        const Json& items = listed.body.at("items");
        ASSERT_EQ(items.size(), 1u) << "the conversation is the server's: " << listed.body.dump();
        EXPECT_EQ(items.at(0).at("id"), opened->id.toStdString());
    }
}

// The list's compose action opens the page in the interface language, as every other page is.
TEST_F(ConversationListDevServerTest, TheComposeActionOpensThePageInTheInterfaceLanguage) {
    ASSERT_NO_FATAL_FAILURE(signInDemo());
    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    NewConversationPages pages(*container, navigator, nullptr);
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        pages.open();
        ASSERT_EQ(navigator.depth(), 2);
        auto* model = qobject_cast<NewConversationPageModel*>(
            navigator.current()->arguments().value(QStringLiteral("model")).value<QObject*>());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->searchHint(), english ? "Search my contacts" : "Pesquisar nos meus contatos");
        navigator.pop();
    }
}

// A group's archive and pin are the server's group settings: the actions write them there, and
// the list shows the group as the server then holds it, in the archived section or pinned on top.
TEST_F(ConversationListDevServerTest, ArchivingAndPinningAGroupGoThroughTheServer) {
    ASSERT_NO_FATAL_FAILURE(signInDemo());
    openList();
    ASSERT_TRUE(waitUntil([this] { return settled() && list->items().size() == 30; })) << describe();
    const std::optional<ConversationSummary> family = row(QStringLiteral("Família"));
    ASSERT_TRUE(family && family->isGroup());
    const QString id = family->id();

    QObject screen;
    const std::unique_ptr<ConversationListActions> actions =
        makeConversationListActions(*list, ConversationScreenContext{container.get(), &screen, nullptr, nullptr, nullptr});
    const auto onServer = [&](const char* key) {
        const auto settings =
            server.control("GET", QStringLiteral("/api/v1/chat-archive-settings"), nullptr, ana.accessToken);
        const Json& ids = settings.body.at(key);
        return std::find(ids.begin(), ids.end(), id.toStdString()) != ids.end();
    };
    const auto shownArchived = [&] {
        const ConversationListLayout shown = layout();
        return names(shown, shown.display.archived, sources).contains(QStringLiteral("Família"));
    };
    // Among the pinned rows at the top (after Rui, whose last message is newer).
    const auto shownPinned = [&] {
        const ConversationListLayout shown = layout();
        for (const int at : shown.display.rows) {
            const ConversationSummary& summary = shown.index.summaryAt(at);
            if (!summary.isPinned()) return false;
            if (summary.id() == id) return true;
        }
        return false;
    };

    const struct {
        const char* step;
        void (ConversationListActions::*toggle)(const QString&);
        bool archived;
        bool pinned;
    } steps[] = {
        {"archive", &ConversationListActions::toggleArchived, true, false},
        {"unarchive", &ConversationListActions::toggleArchived, false, false},
        {"pin", &ConversationListActions::togglePinned, false, true},
        {"unpin", &ConversationListActions::togglePinned, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        (actions.get()->*s.toggle)(id);
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<ConversationSummary> now = row(QStringLiteral("Família"));
            return onServer("archivedGroups") == s.archived && onServer("pinnedGroups") == s.pinned && now
                   && now->isArchived() == s.archived && now->isPinned() == s.pinned;
        })) << describe();
        EXPECT_EQ(shownArchived(), s.archived);
        EXPECT_EQ(shownPinned(), s.pinned);
        EXPECT_TRUE(list->pendingActionIds().isEmpty());
    }
}

}  // namespace
}  // namespace trivalo::conversations
