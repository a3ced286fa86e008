/*
 * Runs NotificationChatOpener with the real authorizedNoticeConversation against a server seeded
 * with one direct chat and one group. A test may first change Ana's access through asAna(), then
 * calls notify() and reads the outcome from the pages built, the navigator's depth and the active
 * conversation. The server state has to be in place before notify(), because access is read while
 * the notice is being opened.
 */
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/data/conversations_rest_fixture.h"
#include "features/notifications/application/notice_chat_opener.h"
#include "features/notifications/presentation/opener/notification_chat_opener.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <vector>

namespace trivalo::notifications {
namespace {

using conversations::testing::anaId;
using conversations::testing::Json;
using conversations::testing::ruiId;
using conversations::testing::utf8;
using trivalo::testing::pumpTurns;
using trivalo::testing::waitForTask;

const QString directId = QStringLiteral("d3d3d3d3d3d3d3d3d3d3d3d3");
const QString groupId = QStringLiteral("e3e3e3e3e3e3e3e3e3e3e3e3");
const QString messageId = QStringLiteral("f3f3f3f3f3f3f3f3f3f3f3f3");
const std::string createdAt = "2026-03-01T10:00:00.000Z";

// Ana's notices for her chats with Rui, checked by the server as Ana; the page is a stand-in.
class NoticeChatOpenerDevServerTest : public conversations::testing::RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        const auto conversation = [](const QString& id, const char* type) {
            return Json{{"id", utf8(id)},           {"type", type},           {"memberIds", {utf8(anaId), utf8(ruiId)}},
                        {"createdAt", createdAt}, {"updatedAt", createdAt}};
        };
        // A group needs a title, a creator and roles on top of the shared fields. Ana is a plain
        // member and Rui the owner, so she can leave it in the test below.
        Json group = conversation(groupId, "group");
        group["title"] = "Equipa";
        group["createdByUserId"] = utf8(ruiId);
        group["roles"] = Json{{utf8(ruiId), "owner"}, {utf8(anaId), "member"}};
        seed(Json{{"collections", {{"chat_conversations", Json::array({conversation(directId, "direct"), group})}}}});

        // The home route is the base of the stack: depth 1 means no chat is open and depth 2 means
        // one is.
        navigator.push(home);
        NotificationChatOpener::Services services;
        services.navigator = [this] { return &navigator; };
        services.activeConversation = [this] { return &active; };
        // Matches the account and number of the session that notify() passes, so the notice
        // belongs to the signed-in session.
        services.sessionIdentity = [] { return auth::AuthenticatedSessionIdentity{anaId, 1}; };
        services.authorize = authorizedNoticeConversation;
        // Each page built adds its conversation here, in order, so an empty list shows that a
        // refused notice never got as far as a page.
        services.makePage = [this](const conversations::Conversation& conversation, NotificationChatPlace) {
            opened.push_back(conversation);
            return NotificationChatPage{QUrl(QStringLiteral("qrc:/chat.qml")), std::make_shared<QObject>()};
        };
        services.routeMarks = &marks;
        opener = std::make_unique<NotificationChatOpener>(std::move(services));
    }

    // The task finishing is not the end of it: pumpTurns lets queued work run before the test
    // looks at the navigator.
    void notify(const QString& conversationId) {
        const NoticeSession session{QStringLiteral("key"), anaId, 1, std::make_shared<NotificationDevices>(client)};
        waitForTask(opener->open(session, ChatNotice{anaId, conversationId, messageId}, [] { return true; }));
        pumpTurns();
    }

    // Sends the request with Ana's token, so the server applies it as her own action. Any status
    // from 200 to 299 is accepted, and the body is printed otherwise.
    void asAna(const QByteArray& method, const QString& path) {
        const auto answer = server->control(method, path, nullptr, QStringLiteral("token-ana"));
        ASSERT_GE(answer.status, 200) << answer.body.dump();
        ASSERT_LT(answer.status, 300) << answer.body.dump();
    }

    navigation::Navigator navigator;
    navigation::Route home{QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))};
    navigation::ChatOnRoute marks;
    conversations::ActiveConversationId active;
    std::vector<conversations::Conversation> opened;
    // Declared last so that it is destroyed first, while the navigator, marks and active
    // conversation its services point to still exist.
    std::unique_ptr<NotificationChatOpener> opener;
};

TEST_F(NoticeChatOpenerDevServerTest, OpensTheChatsAnaStillHas) {
    notify(groupId);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isGroup());
    notify(directId);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[1].isGroup());
    // Home plus one chat: the direct chat took the group's place instead of stacking on it.
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.current()->arguments().value(notificationChatConversationArgument).toString(), directId);
}

TEST_F(NoticeChatOpenerDevServerTest, RefusesAGroupAnaLeftAndAChatSheRemoved) {
    asAna("DELETE", QStringLiteral("/api/v1/conversations/%1/group/members/%2").arg(groupId, anaId));
    notify(groupId);
    asAna("DELETE", QStringLiteral("/api/v1/conversations/%1/list-entry").arg(directId));
    notify(directId);
    EXPECT_TRUE(opened.empty());
    // Still just home, after two refused notices.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(active.state(), std::nullopt);
}

}  // namespace
}  // namespace trivalo::notifications
