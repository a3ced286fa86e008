/*
 * Drives the shared content controller against a repository that holds each request until the test
 * answers or fails it, so answers can arrive late, out of order or not at all. Requests are
 * addressed by the order in which they were asked: 0 is the first page fetched on construction,
 * and later refreshes, filter switches and further pages take the next numbers. Work is queued on
 * a fake clock, so a test pumps it after a call or an answer before it looks at the outcome.
 */
#include "features/conversations/application/shared_content/shared_content_controller.h"

#include "shared_content_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using testing::HeldRepository;
using testing::sharedItem;
using testing::sharedPage;

QStringList idsOf(const SharedContentState& state) {
    QStringList ids;
    for (const SharedContentItem& shown : state.items) ids.append(shown.attachmentId);
    return ids;
}

class SharedContentControllerTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the controller goes first, while the repository
    // and the clock still exist.
    async::FakeClock clock;
    std::shared_ptr<HeldRepository> repository = std::make_shared<HeldRepository>();
    std::unique_ptr<SharedContentController> controller;

    // Replaces the controller of an earlier call. The pump lets the refresh begun by the
    // constructor reach the repository, so on return request 0 is already waiting when there is an
    // identity.
    SharedContentController& make(std::optional<auth::AuthenticatedSessionIdentity> identity =
                                      auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}) {
        controller = std::make_unique<SharedContentController>(repository, testing::sharedChatId, identity);
        clock.pump();
        return *controller;
    }
    // The first page of "all" answered with a1, a2 and a cursor to more.
    SharedContentController& loaded() {
        make();
        repository->answer(0, sharedPage({"a1", "a2"}, QStringLiteral("k1"), true));
        clock.pump();
        return *controller;
    }
    const SharedContentState& state() const { return controller->state(); }

    // Requests a test left open are failed and their continuations run while the fixture is still
    // whole.
    void TearDown() override {
        repository->failUnanswered();
        clock.pump();
    }
};

TEST_F(SharedContentControllerTest, LoadsTheFirstPageOnceSignedInAndNeverWhenSignedOut) {
    make();
    // The repository is activated for the user before the first fetch; the dash in the log stands
    // for a fetch without a cursor.
    EXPECT_EQ(repository->calls, (std::vector<std::string>{"activate ana", "fetch all after -"}));
    EXPECT_TRUE(state().isLoading);
    repository->answer(0, sharedPage({"a1", "a1", "a2"}, QStringLiteral("k1"), true));
    clock.pump();
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(idsOf(state()), (QStringList{"a1", "a2"})) << "a repeated id within a page is shown once";
    EXPECT_EQ(state().nextCursor, QStringLiteral("k1"));
    EXPECT_TRUE(state().hasMore);

    repository->calls.clear();
    // Without an identity the repository is told to clear, and none of the three calls gets
    // through to it, not even the forced loadMore; the state stays at its default.
    make(std::nullopt);
    controller->refresh();
    controller->selectFilter(SharedContentFilter::media);
    controller->loadMore(true);
    clock.pump();
    EXPECT_EQ(repository->calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(state(), SharedContentState{});
}

TEST_F(SharedContentControllerTest, OnlyTheLastFiltersAnswerLands) {
    make();
    controller->selectFilter(SharedContentFilter::media);
    controller->selectFilter(SharedContentFilter::all);
    clock.pump();
    ASSERT_EQ(repository->asked(), 3u);
    EXPECT_EQ(state().filter, SharedContentFilter::all);
    EXPECT_TRUE(state().isLoading);

    // Answers in any order: the first "all" (the constructor's refresh, forgotten by the switch)
    // and the media page are both stale; only the last "all" counts.
    repository->answer(1, sharedPage({"media"}, std::nullopt, false));
    // This answer has the same filter as the one now selected, so comparing filters would not be
    // enough to reject it; the controller has to tell the requests themselves apart.
    repository->answer(0, sharedPage({"old-all"}, std::nullopt, false));
    clock.pump();
    // A stale answer must not end the loading state either, since request 2 is still open.
    EXPECT_TRUE(state().isLoading);
    EXPECT_TRUE(state().items.isEmpty());
    repository->answer(2, sharedPage({"new-all"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(idsOf(state()), QStringList{"new-all"});
    EXPECT_FALSE(state().isLoading);
}

TEST_F(SharedContentControllerTest, RefreshesInFlightAreShared) {
    make();
    // Both calls join the running refresh: they add no fetch, and their futures complete with the
    // one answer to request 0.
    const async::Future<void> second = controller->refresh();
    const async::Future<void> third = controller->refresh();
    clock.pump();
    EXPECT_EQ(repository->asked(), 1u) << "the constructor's refresh is still running";
    repository->answer(0, sharedPage({"a1"}, std::nullopt, false));
    clock.pump();
    EXPECT_TRUE(second.isCompleted());
    EXPECT_TRUE(third.isCompleted());
    controller->refresh();
    clock.pump();
    EXPECT_EQ(repository->asked(), 2u) << "a finished refresh is not handed out again";
}

TEST_F(SharedContentControllerTest, AFilterSwitchDuringARefreshStartsAFreshRefreshLater) {
    make();
    controller->selectFilter(SharedContentFilter::document);
    clock.pump();
    // Only the document page is answered. Request 0, the constructor's refresh for the former
    // filter, is still open when refresh() is called.
    repository->answer(1, sharedPage({"d1"}, std::nullopt, false));
    clock.pump();
    controller->refresh();
    clock.pump();
    EXPECT_EQ(repository->calls.back(), "fetch document after -") << "the forgotten refresh is not joined";
}

TEST_F(SharedContentControllerTest, PagesByCursorAndDropsRepeats) {
    loaded();
    controller->loadMore();
    controller->loadMore();
    clock.pump();
    EXPECT_EQ(repository->calls.back(), "fetch all after k1");
    EXPECT_EQ(repository->asked(), 2u) << "one further page at a time";
    EXPECT_TRUE(state().isLoadingMore);
    // The page overlaps the first one: a1, a2 followed by a2, a3 gives a1, a2, a3, with the known
    // item keeping its place.
    repository->answer(1, sharedPage({"a2", "a3"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(idsOf(state()), (QStringList{"a1", "a2", "a3"}));
    EXPECT_FALSE(state().hasMore);
    EXPECT_FALSE(state().nextCursor) << "the last page names no cursor";
    controller->loadMore(true);
    clock.pump();
    EXPECT_EQ(repository->asked(), 2u) << "nothing after the last page";
}

// A page that claims more but repeats its cursor would be fetched again and again, and one without
// a cursor leaves nothing to continue from. Both are treated as a failed page and discarded whole,
// so a3 does not appear.
TEST_F(SharedContentControllerTest, ABadCursorFailsThePageWithoutLooping) {
    const struct Case {
        const char* name;
        std::optional<QString> next;
    } cases[] = {{"the same cursor again", QStringLiteral("k1")}, {"no cursor", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository for each case starts the request numbers at 0 again, which the indexes
        // below depend on.
        repository = std::make_shared<HeldRepository>();
        loaded();
        controller->loadMore();
        clock.pump();
        repository->answer(1, sharedPage({"a3"}, c.next, true));
        clock.pump();
        EXPECT_EQ(state().paginationError, QString::fromUtf8(kSharedContentLoadFailed));
        EXPECT_EQ(idsOf(state()), (QStringList{"a1", "a2"})) << "the items stay as they were";
        EXPECT_FALSE(state().isLoadingMore);

        controller->loadMore();
        clock.pump();
        EXPECT_EQ(repository->asked(), 2u) << "scrolling does not retry a failed page";
        // The argument true marks a deliberate retry: it passes the stored error that holds back a
        // plain loadMore().
        controller->loadMore(true);
        clock.pump();
        EXPECT_EQ(repository->asked(), 3u);
        EXPECT_FALSE(state().paginationError) << "the retry clears the error while it runs";
        // Settles the retry before the next case swaps the repository, because TearDown reaches
        // only the last one.
        repository->failUnanswered();
        clock.pump();
    }
}

TEST_F(SharedContentControllerTest, AnEmptyCursorAsksForNothing) {
    make();
    // The cursor is present but empty, which differs from having none. Even a forced loadMore()
    // then returns without a fetch and without leaving isLoadingMore set.
    repository->answer(0, sharedPage({"a1"}, QString(), true));
    clock.pump();
    controller->loadMore(true);
    clock.pump();
    EXPECT_EQ(repository->asked(), 1u);
    EXPECT_FALSE(state().isLoadingMore);
}

TEST_F(SharedContentControllerTest, FailuresShowAsTheirKindOfError) {
    make();
    repository->fail(0);
    clock.pump();
    EXPECT_EQ(state().error, QString::fromUtf8(kSharedContentLoadFailed));
    EXPECT_TRUE(state().items.isEmpty());
    EXPECT_FALSE(state().isLoading);

    controller->refresh();
    clock.pump();
    EXPECT_TRUE(state().isLoading);
    EXPECT_FALSE(state().error) << "a refresh starts over from empty-and-loading";
    repository->answer(1, sharedPage({"a1"}, QStringLiteral("k1"), true));
    clock.pump();
    controller->loadMore();
    clock.pump();
    // Request 2 is the further page, after the failed refresh 0 and the good refresh 1. Its
    // failure goes to paginationError and keeps the list, whereas a failed refresh sets error and
    // has no items to show.
    repository->fail(2);
    clock.pump();
    EXPECT_EQ(state().paginationError, QString::fromUtf8(kSharedContentLoadFailed));
    EXPECT_FALSE(state().error);
    EXPECT_EQ(idsOf(state()), QStringList{"a1"});
}

TEST_F(SharedContentControllerTest, AnswersAfterARefreshOrDisposeAreDropped) {
    loaded();
    controller->loadMore();
    clock.pump();
    // The refresh becomes request 2 and empties the list at once, while page request 1 is still
    // open.
    controller->refresh();
    clock.pump();
    repository->answer(1, sharedPage({"late"}, std::nullopt, false));
    clock.pump();
    EXPECT_TRUE(state().isLoading) << "the page of the older generation does not land";
    EXPECT_TRUE(state().items.isEmpty());

    // Taken while request 2 is loading, so the comparison also shows that disposal freezes the
    // state as it is, loading flag included.
    const SharedContentState before = state();
    controller->dispose();
    repository->answer(2, sharedPage({"after-dispose"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(state(), before);
    controller->refresh();
    controller->loadMore(true);
    clock.pump();
    EXPECT_EQ(repository->asked(), 3u);
}

TEST_F(SharedContentControllerTest, AnAnswerForADestroyedControllerGoesNowhere) {
    make();
    // The controller dies with request 0 open. The test passes if the continuation run by the pump
    // does not touch the destroyed object, so there is no state to compare.
    controller.reset();
    repository->answer(0, sharedPage({"a1"}, std::nullopt, false));
    clock.pump();
    SUCCEED();
}

}  // namespace
}  // namespace trivalo::conversations
