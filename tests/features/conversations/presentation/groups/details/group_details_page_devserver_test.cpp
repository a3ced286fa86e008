// Two people's apps against the development backend, each with its own process scope and
// signed-in session: the group details page over the app's own providers leaves, deletes and
// hands a group over, and the report page files its report.

#include "features/conversations/presentation/groups/details/group_details_page_model.h"
#include "features/conversations/presentation/groups/details/group_details_pages.h"
#include "features/conversations/presentation/report/conversation_report_page_model.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "features/conversations/data/remote_realtime_data_source.h"
#include "features/conversations/data/reports/conversation_report_service.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::DevServer;
using trivalo::testing::SeededUser;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// One person's app, signed in, with the conversation list watched as the home screen does.
class Person {
public:
    // The auth override returns the `auth` member as it is when the provider runs, so the order
    // matters: a session must be created for its generation to be known, then `auth` is set, then
    // the provider is invalidated so that its next read sees the signed-in state. The lambda
    // captures `this`, so a Person has to stay at one address, which the fixture ensures by
    // holding it in a unique_ptr.
    Person(DevServer& server, SeededUser who) : user(std::move(who)) {
        std::vector<state::Override> overrides = testing::apiModeAppOverrides(server, user.accessToken, folder, appFolders);
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return auth; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(user.id));
        auth = auth::AuthState::signedIn(user.id, stored.generation);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{user.id, stored.generation});
        // The callback does nothing. The subscription is what counts, and it lasts as long as
        // `held` keeps it.
        held.push_back(session().listen(conversationsProvider, [](const auto&, const auto&) {}));
    }
    // The page goes first because its host was built over the container, navigator and messenger.
    // Subscriptions made in the session container are dropped before the scope closes, and the app
    // container goes last since the scope was read from it.
    ~Person() {
        page.reset();
        held.clear();
        if (scope) scope->close();
        container.reset();
    }

    // Session providers such as the conversation list are read here, while `container` holds the
    // app-wide ones such as auth and the realtime connection.
    state::ProviderContainer& session() { return *scope->container(); }
    bool connected() { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }
    bool lists(const QString& id) {
        for (const Conversation& c : session().read(conversationsProvider.controller).state().conversations) {
            if (c.id == id) return true;
        }
        return false;
    }

    // The details page of `groupId` as the router shows it, once it has drawn and read the group.
    GroupDetailsPageModel& open(const QString& groupId) {
        // Each call replaces the page held before, so a reference from an earlier `open` dangles
        // afterwards. `wentHome` is not reset and counts over the whole life of the Person.
        page = std::make_unique<GroupDetailsPageModel>(
            groupId, makeGroupDetailsPageHost(*container, &navigator, &messenger, groupId, [this] { ++wentHome; }));
        page->start();
        // Frame callbacks are flushed inside the wait because the page reads nothing before its
        // first frame. EXPECT is used since the function must return a reference, so after a
        // timeout the test goes on with a page that is not ready.
        EXPECT_TRUE(waitUntil([&] {
            async::flushFrameCallbacks();
            return page->body() == QStringLiteral("details") && page->previewMode() == QStringLiteral("members");
        })) << page->body().toStdString();
        return *page;
    }

    SeededUser user;
    testing::KeyringHistoryFolder folder;
    QTemporaryDir appFolders;
    auth::AuthState auth = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    std::vector<state::Subscription> held;
    navigation::Navigator navigator;
    navigation::Messenger messenger{async::systemClock()};
    std::unique_ptr<GroupDetailsPageModel> page;
    // Times the page asked to go back to the conversation list. A count rather than a flag, so
    // that a page ending twice can be told from one ending once.
    int wentHome = 0;
};

// `server` is declared before the two people, so it is destroyed after them even if TearDown did
// not reset them first.
class GroupDetailsPageDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = std::make_unique<Person>(server, server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana Lima"}}));
        bia = std::make_unique<Person>(server, server.seedUser(QStringLiteral("bia"), {{"displayName", "Bia Reis"}}));
        // Both realtime connections must be up before a test creates a group. A failed ASSERT here
        // keeps the test body from running.
        ASSERT_TRUE(waitUntil([&] { return ana->connected() && bia->connected(); })) << diagnostics();
    }
    void TearDown() override {
        bia.reset();
        ana.reset();
    }

    // A group Ana owns, with Bia in it when `withBia`, listed by everybody in it.
    QString groupOfAna(bool withBia) {
        // An explicit array, because a default Json value is null and a group without Bia would
        // then send null instead of an empty list.
        Json members = Json::array();
        if (withBia) members.push_back(bia->user.id.toStdString());
        // The request carries Ana's token, which is what makes her the owner. It bypasses the app,
        // so her own list has to learn of the group as Bia's does.
        const auto made = server.control("POST", QStringLiteral("/api/v1/conversations/groups"),
                                         Json{{"name", "Viagem"}, {"memberUserIds", members}}, ana->user.accessToken);
        EXPECT_EQ(made.status, 201) << made.body.dump();
        const QString id = QString::fromStdString(made.body.at("id").get<std::string>());
        // Waiting for the lists matters because a page ends when its group is missing from the
        // list. Without Bia the condition stops at `!withBia` and her list is not consulted.
        EXPECT_TRUE(waitUntil([&] { return ana->lists(id) && (!withBia || bia->lists(id)); })) << diagnostics();
        return id;
    }

    // Looks only at the preview rows. A user who is not among them gives an empty string, which
    // equals no role, so a wait built on this simply goes on.
    QString roleOn(const GroupDetailsPageModel& page, const QString& userId) {
        for (const GroupPreviewMemberRow& row : page.previewRows()) {
            if (row.userId == userId) return row.role;
        }
        return QString();
    }

    std::string diagnostics() const { return server.stderrTail().toStdString(); }

    DevServer server;
    std::unique_ptr<Person> ana, bia;
};

TEST_F(GroupDetailsPageDevServerTest, AnAdminLeavesAndThePageEndsOnce) {
    const QString group = groupOfAna(true);
    // Bia is made admin before her page opens, so she has management rows and may still leave. An
    // owner could not.
    const auto promoted = server.control(
        "PATCH", QStringLiteral("/api/v1/conversations/%1/group/members/%2/role").arg(group, bia->user.id),
        Json{{"role", "admin"}}, ana->user.accessToken);
    ASSERT_EQ(promoted.status, 200) << promoted.body.dump();

    GroupDetailsPageModel& page = bia->open(group);
    ASSERT_TRUE(waitUntil([&] { return page.membershipMode() == QStringLiteral("leave") && page.showsManagement(); }));
    // Leaving only opens the confirmation. The request goes out once it is answered with true.
    page.leave();
    ASSERT_TRUE(page.confirmation()->open());
    EXPECT_EQ(page.confirmation()->title(), QStringLiteral("Sair do grupo?"));
    page.confirmation()->answer(true);
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return bia->wentHome > 0;
    })) << diagnostics();
    EXPECT_EQ(bia->messenger.text(), QStringLiteral("Este grupo já não está disponível."));
    // The group also disappears from the list, which by itself ends a page. Flushing frames after
    // that and still counting 1 shows that the two signals for one removal do not navigate twice.
    EXPECT_TRUE(waitUntil([&] { return !bia->lists(group); }));
    async::flushFrameCallbacks();
    EXPECT_EQ(bia->wentHome, 1);
}

TEST_F(GroupDetailsPageDevServerTest, ASoleOwnerDeletesTheGroup) {
    const QString group = groupOfAna(false);
    GroupDetailsPageModel& page = ana->open(group);
    // The delete mode appears only when the complete member list holds nobody but the owner, so
    // this also waits for that list.
    ASSERT_TRUE(waitUntil([&] { return page.membershipMode() == QStringLiteral("delete"); }));
    page.confirmDeletion();
    ASSERT_TRUE(page.deleteDialog()->open());
    page.deleteDialog()->confirm();
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        return ana->wentHome > 0;
    })) << diagnostics();
    EXPECT_EQ(ana->messenger.text(), QStringLiteral("Grupo excluído"));
    // Asks the server directly, so the test does not rest on the app's own idea that the group is
    // gone.
    const auto read = server.control("GET", QStringLiteral("/api/v1/conversations/%1/group").arg(group), nullptr,
                                     ana->user.accessToken);
    EXPECT_EQ(read.status, 404) << read.body.dump();
}

TEST_F(GroupDetailsPageDevServerTest, AnOwnerHandsTheGroupOverAndTheRolesSwap) {
    const QString group = groupOfAna(true);
    GroupDetailsPageModel& page = ana->open(group);
    // The row count is awaited first so that the mode below is judged with Bia listed, not while
    // the members are still loading.
    ASSERT_TRUE(waitUntil([&] { return page.previewRows().size() == 2; }));
    EXPECT_EQ(page.membershipMode(), QStringLiteral("owner-cannot-leave"));
    page.selectNewOwner();
    // The sheet leaves out the current owner, so of the two members only Bia remains.
    ASSERT_EQ(page.newOwner()->rowItems().size(), 1u);
    page.newOwner()->choose(bia->user.id);
    ASSERT_TRUE(page.confirmation()->open());
    page.confirmation()->answer(true);
    ASSERT_TRUE(waitUntil([&] {
        // Rows come from the member list, which is read again after the transfer, and the
        // membership mode comes with the details. They can arrive at different moments, hence two
        // waits.
        return roleOn(page, ana->user.id) == QStringLiteral("admin") && roleOn(page, bia->user.id) == QStringLiteral("owner");
    })) << diagnostics();
    // The details the server answered the transfer with make Ana an admin.
    EXPECT_TRUE(waitUntil([&] { return page.membershipMode() == QStringLiteral("leave"); }))
        << page.membershipMode().toStdString();
    EXPECT_FALSE(page.showsTransfer());
}

TEST_F(GroupDetailsPageDevServerTest, AReportIsFiledOnceForItsPage) {
    const QString group = groupOfAna(true);
    // `notices` and `left` are captured by reference, so they are declared before `report` and
    // outlive it.
    std::vector<QString> notices;
    int left = 0;
    ConversationReportPageModel::Services services;
    // The service is looked up in Bia's session each time it is asked for, so the report is filed
    // under her account.
    services.service = [this] { return bia->session().read(conversationReportServiceProvider); };
    services.leave = [&left] { ++left; };
    services.notice = [&notices](const QString& text) { notices.push_back(text); };
    ConversationReportPageModel report(group, true, services);
    report.choose(QStringLiteral("spam"));
    report.setDetails(QStringLiteral("Mensagens em massa"));
    report.send();
    ASSERT_TRUE(waitUntil([&] { return left == 1; })) << report.error().toStdString() << diagnostics();
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Denúncia enviada.")});

    // The service knows the page's request: the same one again names the same ticket.
    const Json body{{"conversationId", group.toStdString()}, {"targetType", "group"},
                    {"requestId", report.requestId().toStdString()}, {"reason", "spam"}};
    const auto first = server.control("POST", QStringLiteral("/api/v1/support/tickets/reports"), body, bia->user.accessToken);
    const auto second = server.control("POST", QStringLiteral("/api/v1/support/tickets/reports"), body, bia->user.accessToken);
    EXPECT_EQ(first.status, 201);
    // Whole bodies are compared, so a repeated request must get the same answer in every field.
    EXPECT_EQ(first.body, second.body);
}

}  // namespace
}  // namespace trivalo::conversations
