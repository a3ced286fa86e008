#include "features/conversations/presentation/list/conversation_list_actions.h"

#include "../application/api_mode_session_fixture.h"
#include "core/navigation/messenger.h"
#include "core/platform/platform_providers.h"
#include "core/state/subscription.h"
#include "features/conversations/application/archive_preferences_providers.h"
#include "features/conversations/application/direct_conversation_lifecycle_providers.h"
#include "features/conversations/presentation/list/conversation_list_state_sources.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

// Ana signed in in API mode (see ApiModeSessionTest), in a group with Rui made on the server
// before the app starts; the list and its actions are made from the app's container, with the
// server's archive settings applied to the group rows as the list page applies them.
class ConversationListActionsDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        const auto created = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                            Json{{"name", "Viagem"}, {"memberUserIds", {rui.id.toStdString()}}},
                                            ana.accessToken);
        ASSERT_LT(created.status, 300) << created.body.dump();
        groupId = QString::fromStdString(created.body.at("id").get<std::string>());
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, direct));
        const auto sent = server.control("POST", QStringLiteral("/api/v1/messages"),
                                         Json{{"conversationId", direct.id.toStdString()},
                                              {"clientId", "00000000-0000-4000-8000-000000000001"},
                                              {"content", "olá, Ana"}},
                                         rui.accessToken);
        ASSERT_EQ(sent.status, 201) << sent.body.dump();
        ASSERT_NO_FATAL_FAILURE(startSignedIn());

        state::ProviderContainer* session = scope->container();
        ConversationListHooks hooks;
        hooks.archiveSettings = [session]() -> std::optional<ConversationListState::GroupArchiveSettings> {
            const ArchivePreferencesState known = session->read(archivePreferencesProvider);
            if (!known.preferences()) return std::nullopt;
            return ConversationListState::GroupArchiveSettings{known.preferences()->archivedGroups,
                                                               known.preferences()->pinnedGroups};
        };
        hooks.invalidateArchiveSettings = [session] { session->invalidate(archivePreferencesProvider); };
        // As the signed-in gate does: the lifecycle repository is bound to Ana while she is signed in.
        lifecycleBound = session->listen(authenticatedConversationLifecycleBootstrapProvider,
                                         [](const std::optional<bool>&, const bool&) {});
        list = makeConversationListState(*container, false, std::move(hooks));
        // As the page does: the rows follow the settings read back.
        settingsFollowed = session->listen(
            archivePreferencesProvider,
            [this](const std::optional<ArchivePreferencesState>&, const ArchivePreferencesState&) {
                if (list) list->refresh();
            });
        messenger = std::make_unique<navigation::Messenger>(*container->read(platform::clockProvider));
        actions = makeConversationListActions(*list, {container.get(), nullptr, messenger.get(), nullptr});
        ASSERT_TRUE(waitUntil([&] { return row(groupId).has_value() && row(direct.id).has_value(); }))
            << describe(container->read(localHistoryControllerProvider)) << server.stderrTail().toStdString();
    }

    void TearDown() override {
        actions.reset();
        settingsFollowed.close();
        lifecycleBound.close();
        list.reset();
        messenger.reset();
        ApiModeSessionTest::TearDown();
    }

    std::optional<ConversationSummary> row(const QString& id) {
        for (const ConversationSummary& s : list->items()) {
            if (s.id() == id) return s;
        }
        return std::nullopt;
    }
    std::optional<ConversationSummary> group() { return row(groupId); }

    Json serverSettings() {
        return server.control("GET", QStringLiteral("/api/v1/chat-archive-settings"), {}, ana.accessToken).body;
    }

    SeededUser rui;
    QString groupId;
    Conversation direct;
    state::Subscription lifecycleBound;
    std::unique_ptr<ConversationListState> list;
    state::Subscription settingsFollowed;
    std::unique_ptr<navigation::Messenger> messenger;
    std::unique_ptr<ConversationListActions> actions;
};

// Archiving and pinning a group are the server's settings: the row changes once they are read
// back, an archived group is not pinned, and the settings really hold the group afterwards.
TEST_F(ConversationListActionsDevServerTest, ArchiveAndPinAGroupThroughTheServersSettings) {
    const auto archived = [&] { return group() && group()->isArchived(); };
    const auto pinned = [&] { return group() && group()->isPinned(); };
    ASSERT_FALSE(archived());

    actions->toggleArchived(groupId);
    ASSERT_TRUE(waitUntil(archived)) << serverSettings().dump();
    EXPECT_EQ(serverSettings().at("archivedGroups"), Json::array({groupId.toStdString()}));

    actions->togglePinned(groupId);  // archived and unpinned: ignored
    actions->toggleArchived(groupId);
    ASSERT_TRUE(waitUntil([&] { return !archived(); })) << serverSettings().dump();
    EXPECT_FALSE(pinned());
    EXPECT_EQ(serverSettings().at("pinnedGroups"), Json::array());

    actions->togglePinned(groupId);
    ASSERT_TRUE(waitUntil(pinned)) << serverSettings().dump();
    EXPECT_EQ(serverSettings().at("pinnedGroups"), Json::array({groupId.toStdString()}));
    ASSERT_TRUE(waitUntil([&] { return list->pendingActionIds().isEmpty(); }));
    EXPECT_FALSE(messenger->visible()) << messenger->text().toStdString();
}

// A direct conversation changes through the session's lifecycle repository; the row follows once
// the history has synchronised, and the conversation is busy until then.
TEST_F(ConversationListActionsDevServerTest, ArchiveADirectConversationThroughItsLifecycle) {
    const QString id = direct.id;
    actions->toggleArchived(id);
    EXPECT_TRUE(list->pendingActionIds().contains(id));
    ASSERT_TRUE(waitUntil([&] { return row(id) && row(id)->isArchived() && list->pendingActionIds().isEmpty(); }))
        << messenger->text().toStdString() << describe(container->read(localHistoryControllerProvider))
        << server.stderrTail().toStdString();
    EXPECT_FALSE(messenger->visible()) << messenger->text().toStdString();

    actions->toggleArchived(id);
    ASSERT_TRUE(waitUntil([&] { return row(id) && !row(id)->isArchived() && list->pendingActionIds().isEmpty(); }))
        << messenger->text().toStdString();
}

}  // namespace
}  // namespace trivalo::conversations
