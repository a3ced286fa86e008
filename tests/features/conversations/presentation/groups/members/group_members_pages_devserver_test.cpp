// Ana signed in in API mode against the development backend, owner of a group of 100: the members
// page pages through all of them, 30 at a time, and the participant picker finds Eva in the users
// directory and adds her, after which the member list has her.

#include "features/conversations/presentation/groups/members/group_members_pages.h"

#include "../../../application/api_mode_session_fixture.h"
#include "core/async/scheduler.h"
#include "core/navigation/navigator.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/group_chat_providers.h"
#include "features/conversations/application/group_details_controller.h"
#include "features/conversations/presentation/groups/members/group_members_page_model.h"
#include "features/conversations/presentation/groups/members/group_participant_picker_page_model.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;
using Kind = GroupMembersPageRow::Kind;

// A function rather than a coroutine lambda: the pointer and the ids are parameters, so they are
// copied into the coroutine's frame and outlast the callback that started it. If the controller
// has been destroyed by the time of the call, the pointer is null and the answer is false, as for
// an add that failed.
QCoro::Task<bool> addThrough(QPointer<GroupDetailsController> controller, QStringList userIds) {
    if (!controller) co_return false;
    QCoro::Task<bool> adding = controller->addMembers(std::move(userIds));
    co_return co_await std::move(adding);
}

class GroupMembersPagesDevServerTest : public testing::ApiModeSessionTest {
protected:
    // The order is fixed by what each step needs: Ana's id is required to make her the group's
    // owner, and the group has to exist before its controllers are read. A failed ASSERT leaves
    // this function at once, so later steps can rely on the earlier ones.
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana Lima"}});
        eva = server.seedUser(QStringLiteral("eva"), {{"displayName", "Eva Quintela"}});
        const auto seeded = server.control("POST", QStringLiteral("/__dev/groups"),
                                           Json{{"ownerId", ana.id.toStdString()}, {"memberCount", 100},
                                                {"name", "Vizinhos"}});
        ASSERT_EQ(seeded.status, 201) << seeded.body.dump();
        groupId = QString::fromStdString(seeded.body.at("groupId").get<std::string>());
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
        state::ProviderContainer& session = *scope->container();
        held.push_back(session.listen(conversationsProvider, [](const auto&, const auto&) {}));
        // The details page holds both controllers while the members page is open over it.
        held.push_back(session.listen(groupDetailsControllerProvider(groupId), [](const auto&, const auto&) {}));
        held.push_back(session.listen(groupMembersControllerProvider(groupId), [](const auto&, const auto&) {}));
        // A plain pointer into the container, used by the tests for as long as the subscriptions
        // in `held` are kept.
        details = &session.read(groupDetailsControllerProvider(groupId).controller);
        waitForTask(details->load());
        ASSERT_TRUE(details->state().canAddMembers()) << details->state().error.value_or(QString()).toStdString();
        // A page at the bottom of the stack makes the depths in the tests countable: 1 is home, 2
        // adds the members page, 3 the picker.
        navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    }

    void TearDown() override {
        // The subscriptions come from the session's container, so they are given up before the
        // base class takes the session down.
        held.clear();
        ApiModeSessionTest::TearDown();
    }

    // Rows of other kinds, such as the one that stands for a further page, are left out, so the
    // size is the number of members loaded.
    static QStringList memberIds(const GroupMembersPageModel& page) {
        QStringList ids;
        for (const GroupMembersPageRow& row : page.rowItems()) {
            if (row.kind == Kind::Member) ids << row.userId;
        }
        return ids;
    }
    // A row of kind More at the end means there is still a page to read. The empty check comes
    // first because `back` needs at least one row.
    static bool hasLastRow(const GroupMembersPageModel& page) {
        return !page.rowItems().empty() && page.rowItems().back().kind == Kind::More;
    }

    // Scrolls to the end of the list until no further page is left; answers the member counts
    // seen after each page.
    std::vector<int> pageToTheEnd(GroupMembersPageModel& page) {
        std::vector<int> counts;
        // The bound of ten passes ends the loop even if the last row never goes away. Three passes
        // are enough for 100 members when 30 are already shown.
        for (int guard = 0; guard < 10 && hasLastRow(page); ++guard) {
            const qsizetype before = memberIds(page).size();
            page.scrolled(0);
            // Either outcome ends the wait: more members, or no further page. A last page that
            // adds nobody therefore does not run into the timeout.
            EXPECT_TRUE(waitUntil([&] { return memberIds(page).size() > before || !hasLastRow(page); }))
                << server.stderrTail().toStdString();
            counts.push_back(int(memberIds(page).size()));
        }
        return counts;
    }

    SeededUser eva;
    QString groupId;
    GroupDetailsController* details = nullptr;
    navigation::Navigator navigator;
    std::vector<state::Subscription> held;
};

TEST_F(GroupMembersPagesDevServerTest, TheMembersPagePagesThroughAHundredMembers) {
    // The task stays open as long as the page does, so it is kept here and waited for only after
    // `back` has closed the page.
    QCoro::Task<void> opened = openGroupMembersPage(*container, navigator, groupId, {}, false);
    ASSERT_EQ(navigator.depth(), 2);
    auto* page = qobject_cast<GroupMembersPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    // The first read is started from a frame callback, so the test runs those callbacks itself
    // before it waits for the server.
    page->shown();
    async::flushFrameCallbacks();
    ASSERT_TRUE(waitUntil([&] { return memberIds(*page).size() >= 30; })) << server.stderrTail().toStdString();
    EXPECT_EQ(memberIds(*page).front(), ana.id) << "the owner first";

    // Starting from the 30 already loaded, two full pages give 60 and 90, and the last one brings
    // the remaining 10.
    EXPECT_EQ(pageToTheEnd(*page), (std::vector<int>{60, 90, 100}));
    const QStringList ids = memberIds(*page);
    // A set drops repeated ids, so a size of 100 shows that no member was delivered twice across
    // the pages.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 100);
    EXPECT_FALSE(hasLastRow(*page));
    // The owner manages everyone but herself.
    EXPECT_EQ(std::count_if(page->rowItems().begin(), page->rowItems().end(),
                            [](const GroupMembersPageRow& row) { return row.hasActions; }),
              99);

    page->back();
    waitForTask(std::move(opened));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(GroupMembersPagesDevServerTest, ThePickerFindsAUserAndAddsThem) {
    QCoro::Task<void> members = openGroupMembersPage(*container, navigator, groupId, {}, false);
    auto* page = qobject_cast<GroupMembersPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(page);
    page->shown();
    async::flushFrameCallbacks();
    ASSERT_TRUE(waitUntil([&] { return memberIds(*page).size() >= 30; }));

    // The callback holds a guarded pointer, so it notices if the controller is destroyed while the
    // picker is open.
    const QPointer<GroupDetailsController> controller(details);
    QCoro::Task<void> picking = openGroupParticipantPicker(
        *container, navigator, groupId, [controller](QStringList ids) { return addThrough(controller, std::move(ids)); });
    ASSERT_EQ(navigator.depth(), 3);
    auto* picker = qobject_cast<GroupParticipantPickerPageModel*>(navigator.entries().back().model.get());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->active());

    picker->search(QStringLiteral("Eva Quin"));
    // Waits for the search to end rather than for a result, so an empty answer fails at the check
    // below, which prints the picker's error.
    ASSERT_TRUE(waitUntil([&] { return !picker->searching(); })) << server.stderrTail().toStdString();
    const auto found = std::find_if(picker->resultRows().begin(), picker->resultRows().end(),
                                    [&](const GroupParticipantOption& row) { return row.id == eva.id; });
    ASSERT_NE(found, picker->resultRows().end()) << picker->error().toStdString();
    picker->toggle(eva.id);
    picker->submit();
    // Nothing here closes the picker. The task ends once submitting has added Eva and the picker
    // has left the navigator.
    waitForTask(std::move(picking));
    EXPECT_EQ(navigator.depth(), 2) << "the picker closed itself";

    // The details page reads the members again once the picker is gone.
    waitForTask(scope->container()->read(groupMembersControllerProvider(groupId).controller).load(true));
    // The reload can leave just the first page in the list, so the rest is paged in again before
    // looking for Eva. The counts are not needed here.
    pageToTheEnd(*page);
    EXPECT_TRUE(memberIds(*page).contains(eva.id)) << memberIds(*page).size();
    // The 100 seeded members plus Eva, each listed once.
    EXPECT_EQ(memberIds(*page).size(), 101);

    page->back();
    waitForTask(std::move(members));
}

}  // namespace
}  // namespace trivalo::conversations
