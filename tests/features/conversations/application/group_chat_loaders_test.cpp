/*
 * Drives the group header controller and the member pager by hand: each repository read is parked
 * on a completer, and the test decides when and in which order the answers arrive. The first two
 * fixtures give a controller plain lambdas as its sources, while the third builds a real
 * conversation list inside provider containers and reaches the controllers through it. After
 * starting or answering a read the tests pump the fake clock, and only then look at the state. A
 * SessionLife supplies the guard the controllers work under, and ending it stands for the user's
 * session going away.
 */
#include "features/conversations/application/group_chat_header_controller.h"
#include "features/conversations/application/group_members_controller.h"

#include "core/session/session_scope.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/group_chat_providers.h"

#include "core/async/completer.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

// The avatar is nullopt unless a test gives one, which is not the same as an empty string.
GroupConversationDetails details(const QString& id, const QString& name, std::int64_t members,
                                 std::optional<QString> avatarUrl = std::nullopt) {
    GroupConversationDetails value;
    value.id = id;
    value.name = name;
    value.memberCount = members;
    value.avatarUrl = std::move(avatarUrl);
    return value;
}

// Puts in exactly one member, ana. Details carry a count and no members, so a header with a count
// of 4 and a list of 1 shows which value came from where.
Conversation groupConversation(const QString& id, const QString& title) {
    Conversation conversation;
    conversation.id = id;
    conversation.title = title;
    conversation.type = ConversationType::group;
    Contact member;
    member.id = QStringLiteral("ana");
    member.name = QStringLiteral("Ana");
    conversation.members = {member};
    return conversation;
}

// The id doubles as the display name, so tests can compare ids alone.
GroupMember member(const QString& id) {
    GroupMember value;
    value.userId = id;
    value.displayName = id;
    return value;
}

// The cursor and hasMore are set independently, so a test can also build a page that contradicts
// itself: more to come, but no cursor.
GroupMemberPage page(QStringList ids, std::optional<QString> next, bool hasMore) {
    GroupMemberPage value;
    for (const QString& id : ids) value.members.append(member(id));
    value.nextCursor = std::move(next);
    value.hasMore = hasMore;
    return value;
}

// Holds every read until the test answers it, in the order the reads were made.
template <class T>
class HeldReads {
public:
    // One entry per read, added together with its completer, so asked[i] and _held[i] belong to
    // the same read.
    std::vector<std::string> asked;

    // A QCoro::Task starts running when it is called, so the read is recorded before the caller
    // gets its task back; it then suspends until answer() or fail() is called for its index.
    QCoro::Task<T> read(std::string what) {
        asked.push_back(std::move(what));
        _held.emplace_back();
        // Taken before suspending: once the coroutine resumes, _held.back() may belong to a later
        // read.
        const async::Future<T> answer = _held.back().future();
        co_return co_await answer;
    }
    // Counts the reads made so far, answered ones included, because nothing is taken out of _held.
    // A value that stays at 1 after an answer therefore proves that no second read was started.
    std::size_t waiting() const { return _held.size(); }
    // An index for a read that was not made throws from at(), so the test fails there instead of
    // reaching past the end.
    void answer(std::size_t index, T value) { _held.at(index).complete(std::move(value)); }
    void fail(std::size_t index, std::exception_ptr error) { _held.at(index).completeError(std::move(error)); }
    // A read left unanswered keeps its reader suspended for good; the fixtures end each test by failing them.
    void failUnanswered() {
        for (async::Completer<T>& held : _held) {
            // Reads the test has settled keep their answer; only the open ones are failed.
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    // A deque grows at the end without moving its elements, so completers with a suspended reader
    // stay in place when another read is added.
    std::deque<async::Completer<T>> _held;
};

// ---- header -------------------------------------------------------------------------------------

class GroupChatHeaderTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the members that the resumed reads use.
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    // Looked up through a lambda at the moment of the call, so a test can change it after the
    // controller has been made.
    std::map<QString, GroupConversationDetails> cache;
    QSet<QString> removed;
    HeldReads<GroupConversationDetails> reads;

    // The lambdas capture the fixture, so the controller must not outlive it. The tests keep it in
    // a local variable, which is gone before TearDown fails the open reads.
    std::unique_ptr<GroupChatHeaderController> make(const Conversation& conversation) {
        GroupChatHeaderController::Sources sources;
        sources.cachedDetails = [this](const QString& id) -> std::optional<GroupConversationDetails> {
            const auto found = cache.find(id);
            // On a miss the header falls back on the conversation's own title, which is the "G"
            // seen in the tests that leave the cache empty.
            if (found == cache.end()) return std::nullopt;
            return found->second;
        };
        sources.loadDetails = [this](QString id) { return reads.read(id.toStdString()); };
        sources.isRemoved = [this](const QString& id) { return removed.contains(id); };
        sources.session = life.guard();
        return std::make_unique<GroupChatHeaderController>(conversation, std::move(sources));
    }
    // The reads are failed first and the clock pumped after, so suspended readers can resume and
    // finish while the fixture's members still exist.
    void TearDown() override {
        reads.failUnanswered();
        clock.pump();
    }
};

TEST_F(GroupChatHeaderTest, StartsFromTheListsCacheAndTakesUpTheLoadedDetails) {
    // Filled before make(), because the first state is checked without a load in between. The
    // cached "Família" has to win over the conversation's "Familia antiga".
    cache[QStringLiteral("g1")] = details("g1", "Família", 4);
    auto header = make(groupConversation("g1", "Familia antiga"));
    EXPECT_EQ(header->state().conversation.title, QStringLiteral("Família"));
    EXPECT_EQ(header->state().conversation.memberCount, 4);
    EXPECT_EQ(header->state().conversation.members.size(), 1) << "the members come from the conversation";
    EXPECT_FALSE(header->state().loading);

    QCoro::Task<void> load = header->load();
    clock.pump();
    EXPECT_TRUE(header->state().loading);
    // Cache and answer carry the same values, so the checks below hold whichever of the two the
    // header takes them from.
    cache[QStringLiteral("g1")] = details("g1", "Família Souza", 5, "https://a/g.png");
    reads.answer(0, details("g1", "Família Souza", 5, "https://a/g.png"));
    clock.pump();
    EXPECT_FALSE(header->state().loading);
    EXPECT_EQ(header->state().conversation.title, QStringLiteral("Família Souza"));
    EXPECT_EQ(header->state().conversation.memberCount, 5);
    EXPECT_EQ(header->state().conversation.avatarUrl, QStringLiteral("https://a/g.png"));
}

TEST_F(GroupChatHeaderTest, ALaterLoadOvertakesAnEarlierOne) {
    auto header = make(groupConversation("g1", "G"));
    QCoro::Task<void> first = header->load();
    QCoro::Task<void> second = header->load();
    clock.pump();
    ASSERT_EQ(reads.waiting(), 2u);
    // Index 1 is the second load. It is answered first, so "Novo" is published, and the late
    // "Velho" for index 0 must neither replace it nor leave loading on.
    reads.answer(1, details("g1", "Novo", 3));
    clock.pump();
    reads.answer(0, details("g1", "Velho", 2));
    clock.pump();
    EXPECT_EQ(header->state().conversation.title, QStringLiteral("Novo"));
    EXPECT_FALSE(header->state().loading);
}

TEST_F(GroupChatHeaderTest, AFailedLoadKeepsWhatWasShown) {
    auto header = make(groupConversation("g1", "G"));
    QCoro::Task<void> load = header->load();
    clock.pump();
    // A network error ends the loading and must not be mistaken for the group being gone, so both
    // the title and the removed flag are checked afterwards.
    reads.fail(0, std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    clock.pump();
    EXPECT_FALSE(header->state().loading);
    EXPECT_EQ(header->state().conversation.title, QStringLiteral("G"));
    EXPECT_FALSE(header->state().removed);
}

TEST_F(GroupChatHeaderTest, ReportsTheRemovalOnceTheListCountsTheGroupLost) {
    auto header = make(groupConversation("g1", "G"));
    EXPECT_FALSE(header->state().removed);
    removed.insert(QStringLiteral("g1"));
    // The set gives the controller no signal, so sync() is what makes it ask isRemoved again. The
    // flag follows the answer both ways, as the second half shows.
    header->sync();
    EXPECT_TRUE(header->state().removed);
    removed.clear();
    header->sync();
    EXPECT_FALSE(header->state().removed) << "added again: the chat is usable again";
}

TEST_F(GroupChatHeaderTest, AnAnswerAfterTheSessionEndedIsDropped) {
    auto header = make(groupConversation("g1", "G"));
    QCoro::Task<void> load = header->load();
    clock.pump();
    // Ended while the read is open, so its answer arrives for a session that is over and the title
    // has to stay "G".
    life.end();
    reads.answer(0, details("g1", "Outra sessão", 9));
    clock.pump();
    EXPECT_EQ(header->state().conversation.title, QStringLiteral("G"));
    // This load has to return without asking: the one read counted below is the one made before
    // the session ended.
    QCoro::Task<void> again = header->load();
    clock.pump();
    EXPECT_EQ(reads.waiting(), 1u) << "nothing is read for an ended session";
}

// ---- members -------------------------------------------------------------------------------------

class GroupMembersTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    // A page is a result, while nullopt is an answer that no longer counts. That is a third
    // outcome beside a page and an error, and it has its own test below.
    HeldReads<std::optional<GroupMemberPage>> reads;
    // Calls life.guard() while the fixture is being built, so it has to stay declared below life.
    // Being below reads as well, it is destroyed before the queue its source lambda uses.
    std::unique_ptr<GroupMembersController> members = [this] {
        GroupMembersController::Sources sources;
        sources.loadPage = [this](QString id, std::optional<QString> cursor) {
            // The cursor goes into the record, with "-" for none: the first page of g1 reads "g1
            // after -", and the page at cursor p2 reads "g1 after p2".
            return reads.read(id.toStdString() + " after " + cursor.value_or(QStringLiteral("-")).toStdString());
        };
        sources.session = life.guard();
        return std::make_unique<GroupMembersController>(QStringLiteral("g1"), std::move(sources));
    }();

    QStringList ids() const {
        QStringList shown;
        for (const GroupMember& m : members->state().items) shown.append(m.userId);
        return shown;
    }
    // The task is dropped on return while its read may still be open. Dropping a QCoro::Task does
    // not cancel the coroutine, so the load goes on and can be answered later.
    void load(bool refresh = false) {
        QCoro::Task<void> started = members->load(refresh);
        clock.pump();
    }
    void TearDown() override {
        reads.failUnanswered();
        clock.pump();
    }
};

TEST_F(GroupMembersTest, PagesAppendInOrderWithoutRepeatsUntilTheLastOne) {
    load();
    EXPECT_TRUE(members->state().loading);
    load();  // a second ask while the first page is read joins nothing new
    ASSERT_EQ(reads.waiting(), 1u);
    reads.answer(0, page({"ana", "bia"}, QStringLiteral("p2"), true));
    clock.pump();
    EXPECT_EQ(ids(), (QStringList{"ana", "bia"}));
    EXPECT_TRUE(members->state().hasMore);

    // With members already shown, a running read is reported as loadingMore and not as loading.
    load();
    EXPECT_TRUE(members->state().loadingMore);
    EXPECT_FALSE(members->state().loading);
    // Repeats bia from the first page: ana, bia followed by bia, caio has to show as ana, bia,
    // caio.
    reads.answer(1, page({"bia", "caio"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(ids(), (QStringList{"ana", "bia", "caio"}));
    EXPECT_FALSE(members->state().hasMore);

    // hasMore is false by now, so this call must add nothing to the record.
    load();
    EXPECT_EQ(reads.asked, (std::vector<std::string>{"g1 after -", "g1 after p2"})) << "all pages are in";
}

TEST_F(GroupMembersTest, RefreshStartsAgainAndOvertakesAPageStillRunning) {
    load();
    reads.answer(0, page({"ana"}, QStringLiteral("p2"), true));
    clock.pump();
    load();
    // Read 0 was the first page and read 1 the page after p2, still open; this refresh is read 2
    // and does not wait for read 1.
    load(true);
    ASSERT_EQ(reads.waiting(), 3u);
    reads.answer(2, page({"zeca"}, QStringLiteral("q2"), true));
    clock.pump();
    // Overtaken by the refresh. If it were let through, it would add bia and, having no further
    // page, end the paging; the checks below exclude both.
    reads.answer(1, page({"bia"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(ids(), (QStringList{"zeca"}));
    EXPECT_TRUE(members->state().hasMore);
    EXPECT_EQ(reads.asked.back(), "g1 after -");
    // The next cursor has to come from the refresh, so q2 is asked for and the old p2 is
    // forgotten.
    load();
    EXPECT_EQ(reads.asked.back(), "g1 after q2");
}

TEST_F(GroupMembersTest, AFailureIsShownUntilAReadSucceeds) {
    load();
    reads.fail(0, std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    clock.pump();
    EXPECT_FALSE(members->state().loading);
    EXPECT_EQ(members->state().error, defaultMessage(GroupConversationErrorKind::network));
    // Leaves read 1 open, so the error is seen to go when the read starts and not when it
    // succeeds.
    load();
    EXPECT_EQ(members->state().error, std::nullopt) << "a new read clears it";
    reads.answer(1, page({"ana"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(ids(), (QStringList{"ana"}));
}

TEST_F(GroupMembersTest, APageThatClaimsMoreWithoutACursorEndsThePaging) {
    load();
    // Following hasMore here would mean asking with no cursor, and that is the request for the
    // first page. The controller has to treat the missing cursor as the end.
    reads.answer(0, page({"ana"}, std::nullopt, true));
    clock.pump();
    EXPECT_FALSE(members->state().hasMore);
    load();
    EXPECT_EQ(reads.waiting(), 1u) << "the first page is never read again as if it were the next";
}

TEST_F(GroupMembersTest, AnAnswerThatNoLongerCountsOnlyEndsTheRead) {
    load();
    reads.answer(0, page({"ana"}, QStringLiteral("p2"), true));
    clock.pump();
    load();
    reads.answer(1, std::nullopt);  // the group went, or the list read it again meanwhile
    clock.pump();
    EXPECT_EQ(ids(), (QStringList{"ana"}));
    EXPECT_FALSE(members->state().loadingMore);
    // The dropped answer did not move the cursor, so the same page is asked for again.
    load();
    EXPECT_EQ(reads.asked.back(), "g1 after p2");
}

TEST_F(GroupMembersTest, NothingIsKeptFromAnEndedSession) {
    load();
    life.end();
    reads.answer(0, page({"ana"}, std::nullopt, false));
    clock.pump();
    EXPECT_TRUE(ids().isEmpty());
    // Even a refresh starts no read once the session is over; the count stays at the read made
    // before.
    load(true);
    EXPECT_EQ(reads.waiting(), 1u);
}


// ---- through the providers, over the conversation list -------------------------------------------

// Group reads the test answers one by one; everything else is never asked here.
class HeldGroups final : public GroupConversationRepository {
public:
    // Details and member pages wait in separate queues, each with its own indexes starting at 0.
    HeldReads<GroupConversationDetails> details;
    HeldReads<GroupMemberPage> members;

    QCoro::Task<GroupConversationDetails> getGroupDetails(QString id) override { return details.read(id.toStdString()); }
    QCoro::Task<GroupMemberPage> getGroupMembers(QString id, std::optional<QString> after) override {
        return members.read(id.toStdString() + " after " + after.value_or(QStringLiteral("-")).toStdString());
    }
    // The calls from here on finish at once, with a default value where one is due, and leave no
    // record.
    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest) override { co_return {}; }
    QCoro::Task<AddGroupMembersResult> addGroupMembers(QString, AddGroupMembersRequest) override { co_return {}; }
    QCoro::Task<void> removeGroupMember(QString, QString) override { co_return; }
    QCoro::Task<GroupMember> updateGroupMemberRole(QString, QString, UpdateGroupMemberRoleRequest) override {
        co_return {};
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString, TransferGroupOwnershipRequest) override {
        co_return {};
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString, UpdateGroupMetadataRequest) override {
        co_return {};
    }
    QCoro::Task<void> deleteEmptyGroup(QString) override { co_return; }
};

class GroupChatProvidersTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    // Shared with the conversation list, so the test can answer the reads that the list makes.
    std::shared_ptr<HeldGroups> groups = std::make_shared<HeldGroups>();
    // The history's answers to "is this conversation still available?", one per question.
    std::deque<async::Completer<std::optional<bool>>> availability;
    // The parent of session, and declared above it so that it is destroyed later.
    state::ProviderContainer process;
    std::unique_ptr<state::ProviderContainer> session = std::make_unique<state::ProviderContainer>(
        process, state::ScopeKind::Identity,
        std::vector<state::Override>{
            state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
            state::overrideWith(conversationsProvider, [this](state::Ref&) {
                ConversationsController::Collaborators c;
                ConversationsController::History history;
                // Synchronizing and retrying do nothing here; the availability question is the one
                // part of the history that waits for the test.
                history.requestSynchronization = [] {};
                history.retry = []() -> QCoro::Task<void> { co_return; };
                history.conversationAvailable = [this](QString) { return ask(); };
                c.history = history;
                c.groups = groups;
                c.currentUserId = QStringLiteral("me");
                c.authenticated = true;
                return std::make_unique<ConversationsController>(std::move(c));
            })});
    const Conversation family = groupConversation("g1", "Família");

    // The session goes first, so no controller is left to act on the answers that follow.
    // Completing the open questions lets each suspended ask() finish instead of hanging for good.
    void TearDown() override {
        session.reset();
        while (!availability.empty()) {
            availability.front().complete(std::nullopt);
            availability.pop_front();
        }
        clock.pump();
    }
    QCoro::Task<std::optional<bool>> ask() {
        availability.emplace_back();
        // The coroutine waits on its own future, because the tests pop the completer off the queue
        // right after answering it.
        const async::Future<std::optional<bool>> answer = availability.back().future();
        co_return co_await answer;
    }
    ConversationsController& list() { return session->read(conversationsProvider.controller); }
    // Gives the list a local history that holds only the family group, then pumps so that whatever
    // this sets going has run before the test continues.
    void showInHistory(std::int64_t revision) {
        ConversationSummary::Fields fields;
        fields.id = family.id;
        fields.title = family.title;
        fields.type = ConversationType::group;
        fields.members = family.members;
        LocalHistoryViewState view;
        // The same identity, "me" and 1, as the session guard carries.
        view.identity = auth::StoredAuthenticatedSession{QStringLiteral("me"), 1};
        view.conversations = {ConversationSummary(fields)};
        view.localRevision = revision;
        list().replaceFromHistory(view);
        clock.pump();
    }
};

TEST_F(GroupChatProvidersTest, TheHeaderFollowsTheListsDetailsAndTheRemovalTheHistoryConfirms) {
    showInHistory(1);
    // Held to the end of the test: header below is only a reference to a controller that the
    // container owns.
    const state::Subscription watching =
        session->listen(groupChatHeaderControllerProvider(family), [](const auto&, const auto&) {});
    GroupChatHeaderController& header = session->read(groupChatHeaderControllerProvider(family).controller);
    QCoro::Task<void> load = header.load();
    clock.pump();
    ASSERT_EQ(groups->details.waiting(), 1u);
    groups->details.answer(0, details("g1", "Família Souza", 6));
    clock.pump();
    EXPECT_EQ(header.state().conversation.title, QStringLiteral("Família Souza"));
    EXPECT_EQ(list().groupDetailsById().value("g1").memberCount, 6) << "the list keeps the one cache";
    EXPECT_FALSE(header.state().removed);

    ASSERT_FALSE(availability.empty());
    // Answering false is what makes the list count the group as removed.
    availability.front().complete(false);
    // Taken out so that TearDown does not complete it a second time.
    availability.pop_front();
    clock.pump();
    EXPECT_TRUE(list().isGroupRemoved("g1"));
    EXPECT_TRUE(header.state().removed) << "the list's publication reaches the open header";
}

TEST_F(GroupChatProvidersTest, MembersArePagedThroughTheList) {
    const state::Subscription watching =
        session->listen(groupMembersControllerProvider(family.id), [](const auto&, const auto&) {});
    GroupMembersController& members = session->read(groupMembersControllerProvider(family.id).controller);
    QCoro::Task<void> first = members.load();
    clock.pump();
    groups->members.answer(0, page({"ana", "bia"}, QStringLiteral("p2"), true));
    clock.pump();
    QCoro::Task<void> second = members.load();
    clock.pump();
    // The cursor from the first page has gone through the list to the repository, and 2 members
    // plus 1 make the 3 checked below.
    groups->members.answer(1, page({"caio"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(members.state().items.size(), 3);
    EXPECT_EQ(groups->members.asked, (std::vector<std::string>{"g1 after -", "g1 after p2"}));
}

}  // namespace
}  // namespace trivalo::conversations
