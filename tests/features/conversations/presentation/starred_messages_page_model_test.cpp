#include "features/conversations/application/chat_stores_test_support.h"
#include "starred_messages_page_test_support.h"
#include "support/qml_test_support.h"

#include "core/async/scheduler.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using Body = StarredMessagesPageModel::Body;
using Extra = StarredMessagesPageModel::Extra;
using Owner = auth::StoredAuthenticatedSession;

// What the body shows for each state of the store and of the conversation's list.
TEST(StarredMessagesPage, TheBodyFollowsTheStoreThenTheMessageList) {
    StarredPageHarness h;
    ScriptedStoreHistory history;
    const Owner owner{QStringLiteral("ana"), 1};
    const auto durable = [&] {
        return StarredMessages::durable([&] { return history.readStars(owner); },
                                        [&](StarredEntry e, bool s) { return history.setStar(owner, e, s); },
                                        [&](QString id) { return history.clearStars(owner, id); });
    };
    const std::shared_ptr<StarredMessages> failed = durable();
    failed->refresh();
    h.clock.pump();
    history.answer(QStringLiteral("worker_unavailable"));
    h.clock.pump();
    ASSERT_TRUE(failed->isFailed());

    StarredMessagesSnapshot failedList;
    failedList.kind = StarredMessagesSnapshot::Kind::failed;
    failedList.failure = QStringLiteral("Sem ligação");
    const struct Case {
        const char* what;
        std::shared_ptr<StarredMessages> stars;
        StarredMessagesSnapshot list;
        Body body;
        QString failure;
    } cases[] = {
        {"locked", StarredMessages::locked(), {}, Body::Unavailable, {}},
        {"durable, not read yet", durable(), {}, Body::Spinner, {}},
        {"the history could not be read", failed, {}, Body::RetryStars, {}},
        {"available, the list loading", std::make_shared<StarredMessages>(), {}, Body::Spinner, {}},
        {"available, the list failed", std::make_shared<StarredMessages>(), failedList, Body::Failure,
         QStringLiteral("Sem ligação")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.stars = c.stars;
        h.list = c.list;
        const auto page = h.page();
        EXPECT_EQ(page->body(), c.body);
        EXPECT_EQ(page->failureText(), c.failure);
    }

    // Nothing starred in a loaded list: the empty text.
    h.stars = std::make_shared<StarredMessages>();
    h.show({starredTestMessage(QStringLiteral("m1"), QString(), QStringLiteral("oi"), 0)});
    EXPECT_EQ(h.page()->body(), Body::Empty);

    // The retry reads the history again once.
    h.stars = failed;
    const auto page = h.page();
    history.made.clear();
    page->retryStars();
    h.clock.pump();
    EXPECT_EQ(history.made, QStringList{QStringLiteral("read stars")});
}

// Starred messages oldest first, a local attachment copy replaced by the loaded one, and a row to
// load more while starred messages are still outside the loaded pages.
TEST(StarredMessagesPage, ListsTheLoadedStarredMessagesAndOffersTheRestWhileSomeAreMissing) {
    StarredPageHarness h;
    h.historyInUse = false;
    const ChatMessage early = starredTestMessage(QStringLiteral("m1"), QString(), QStringLiteral("primeira"), 1);
    const ChatMessage late = starredTestMessage(QStringLiteral("m2"), QStringLiteral("c2"), QStringLiteral("segunda\nlinha"), 5);
    const ChatMessage photo = starredTestMessage(QStringLiteral("local:c3"), QStringLiteral("c3"), QStringLiteral("foto"), 3);
    const ChatMessage photoSent = starredTestMessage(QStringLiteral("m3"), QStringLiteral("c3"), QStringLiteral("foto enviada"), 3);
    const ChatMessage older = starredTestMessage(QStringLiteral("m0"), QString(), QStringLiteral("antiga"), 0);
    for (const ChatMessage& m : {early, late, photo, older}) h.star(m);
    h.attachments = {photo};
    h.show({late, early, photoSent, starredTestMessage(QStringLiteral("m9"), QString(), QStringLiteral("não"), 2)}, true);

    const auto page = h.page();
    EXPECT_EQ(page->body(), Body::List);
    EXPECT_EQ(rowIds(*page), (QStringList{QStringLiteral("m1"), QStringLiteral("c3"), QStringLiteral("c2")}));
    EXPECT_EQ(page->rowItems()[1].content, QStringLiteral("foto enviada"));
    EXPECT_EQ(page->rowItems()[2].content, QStringLiteral("segunda linha"));
    EXPECT_EQ(page->extraRow(), Extra::Older);
    page->activateExtraRow();

    h.list.lastLoadFailed = true;
    page->refresh();
    EXPECT_EQ(page->extraRow(), Extra::Reload);
    page->activateExtraRow();
    EXPECT_EQ(h.actions, (QStringList{QStringLiteral("older"), QStringLiteral("load")}));

    // Every starred message is loaded: no extra row, whatever the paging says.
    h.list.lastLoadFailed = false;
    h.show({late, early, photoSent, older}, true);
    page->refresh();
    EXPECT_EQ(page->extraRow(), Extra::None);

    page->choose(QStringLiteral("c2"));
    page->choose(QStringLiteral("m9"));  // not on the page
    EXPECT_EQ(h.actions.last(), QStringLiteral("choose c2"));
    EXPECT_EQ(h.actions.count(QStringLiteral("choose m9")), 0);
}

// The row's time is the local hour and minute, never the UTC one.
TEST(StarredMessagesPage, TimesAreShownInLocalTime) {
    StarredPageHarness h;  // São Paulo: UTC-3
    const ChatMessage m = starredTestMessage(QStringLiteral("m1"), QString(), QStringLiteral("oi"), 7);
    h.star(m);
    h.show({m});
    const auto page = h.page();
    EXPECT_EQ(page->rowItems().front().time, QStringLiteral("09h07"));
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        EXPECT_EQ(page->rowItems().front().time, QStringLiteral("09:07"));
    }
}

// Once nothing more can load, stars of messages gone from the conversation are dropped after the
// frame, but only for the list the page was built from.
TEST(StarredMessagesPage, StarsOfVanishedMessagesGoAfterTheFrameOnceTheListIsComplete) {
    StarredPageHarness h;
    const ChatMessage kept = starredTestMessage(QStringLiteral("m1"), QString(), QStringLiteral("fica"), 1);
    const ChatMessage gone = starredTestMessage(QStringLiteral("m2"), QString(), QStringLiteral("apagada"), 2);
    h.star(kept);
    h.star(gone);

    h.show({kept}, true);
    auto page = h.page();
    async::flushFrameCallbacks();
    EXPECT_EQ(h.stars->forConversation(starredChat).size(), 2u) << "older pages may still hold it";

    h.show({kept});
    page->refresh();
    h.show({kept, gone});  // the list moved on before the frame
    async::flushFrameCallbacks();
    EXPECT_EQ(h.stars->forConversation(starredChat).size(), 2u);

    page->refresh();
    h.show({kept});
    page->refresh();
    async::flushFrameCallbacks();
    EXPECT_EQ(h.stars->forConversation(starredChat).size(), 1u);
    EXPECT_EQ(rowIds(*page), QStringList{QStringLiteral("m1")});
}

}  // namespace
}  // namespace trivalo::conversations::testing
