/*
 * Drives a group members controller with a page source whose reads stay open until the test ends
 * them, plus an event stream and a fake clock. A test usually seeds the cached page, builds the
 * controller, starts a load, then answers, drops or fails that read and compares the published
 * state with a compact text form of the members. Completing a read or adding an event is followed
 * by a pump of the clock before the outcome is checked. Reads are addressed by the order in which
 * they began, so the index passed to an answer depends on every load accepted before it.
 */
#include "features/conversations/application/group_members_controller.h"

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

using Type = GroupConversationEventType;

// Compared letter by letter with the controller's error text, both for exceptions that are not
// group failures and for paging that loops back.
const QString kGeneric = QStringLiteral("Não foi possível concluir esta operação. Tente novamente.");

// "ana" is a member named "ana"; "ana:owner" has that role; "ana:admin:Ana Lima" also a name.
GroupMember member(const QString& entry) {
    // The colon is the separator, so ids and names here cannot contain one. "ana:owner" gives two
    // parts, and the name falls back to the id "ana".
    const QStringList parts = entry.split(u':');
    GroupMember value;
    value.userId = parts[0];
    value.displayName = parts.size() > 2 ? parts[2] : parts[0];
    // The parsed role is dereferenced without a check, so an entry must spell a role the parser
    // knows. With no role part the default of GroupMember stays, which the expected lists show as
    // "member".
    if (parts.size() > 1) value.role = *groupRoleFromWire(parts[1]);
    return value;
}

QList<GroupMember> members(const QStringList& entries) {
    QList<GroupMember> list;
    for (const QString& entry : entries) list.append(member(entry));
    return list;
}

// Members written back as "id:role:name".
QStringList shown(const QList<GroupMember>& items) {
    // The avatar is left out, so a change of photo alone cannot be seen in these strings and has
    // to be asserted separately.
    QStringList out;
    for (const GroupMember& m : items) out.append(m.userId + u':' + toWire(m.role) + u':' + m.displayName);
    return out;
}

// The cursor and the flag are set independently, which lets a test build a page that claims more
// but names no cursor.
GroupMemberPage page(const QStringList& entries, std::optional<QString> next, bool hasMore) {
    return GroupMemberPage{members(entries), std::move(next), hasMore};
}

// Fills just the fields shared by all events; the helpers below add what their type carries.
GroupConversationEvent event(Type type, const QString& eventId, const QString& group = QStringLiteral("g1")) {
    GroupConversationEvent e;
    e.type = type;
    e.eventId = eventId;
    e.conversationId = group;
    return e;
}
GroupConversationEvent added(const QString& eventId, const QStringList& entries) {
    GroupConversationEvent e = event(Type::membersAdded, eventId);
    e.members = members(entries);
    return e;
}
// receiverRemoved tells whether the user receiving the event is the one who left: true closes the
// whole list, false drops one member.
GroupConversationEvent removedEvent(const QString& eventId, const QString& userId, bool receiverRemoved) {
    GroupConversationEvent e = event(Type::memberRemoved, eventId);
    e.removedUserId = userId;
    e.removed = receiverRemoved;
    return e;
}
// Passing std::nullopt builds a role event that carries no member, a case the controller must
// ignore.
GroupConversationEvent roleEvent(const QString& eventId, std::optional<QString> entry) {
    GroupConversationEvent e = event(Type::memberRoleUpdated, eventId);
    if (entry) e.member = member(*entry);
    return e;
}
GroupConversationEvent transfer(const QString& eventId, const QString& from, const QString& to) {
    GroupConversationEvent e = event(Type::ownershipTransferred, eventId);
    e.previousOwnerUserId = from;
    e.newOwnerUserId = to;
    return e;
}

// The conversation list as the controller sees it: every read waits for the test, and a read the
// list accepts becomes its cached page, as the real list does.
class FakeMemberPages final : public GroupMemberPages {
public:
    // Keyed by group id. Tests seed it before building a controller, and an accepted answer
    // overwrites the entry for "g1".
    std::map<QString, GroupMemberPage> cached;
    std::optional<QString> me = QStringLiteral("me");
    // The cursor of every read, "-" for the first page.
    std::vector<std::string> asked;

    std::optional<GroupMemberPage> cachedPage(const QString& groupId) const override {
        const auto found = cached.find(groupId);
        if (found == cached.end()) return std::nullopt;
        return found->second;
    }
    // The cursor is recorded as soon as the read begins, so `asked` also lists reads that are
    // never answered. The parameters are taken by value because the coroutine outlives the call.
    QCoro::Task<std::optional<GroupMemberPage>> fetchPage(QString, std::optional<QString> cursor) override {
        asked.push_back(cursor.value_or(QStringLiteral("-")).toStdString());
        // Each read gets its own completer at the end of the queue, so index 0 is the first read
        // of this fake, index 1 the second, and so on.
        _held.emplace_back();
        const async::Future<std::optional<GroupMemberPage>> answer = _held.back().future();
        co_return co_await answer;
    }
    std::optional<QString> currentUserId() const override { return me; }

    // Counts every read begun on this fake, answered ones included, because nothing is taken out
    // of _held. An unchanged count after a load therefore means that load was refused.
    std::size_t waiting() const { return _held.size(); }
    void answer(std::size_t index, const GroupMemberPage& value) {
        // Stored before the read completes, so the page is already the cached one when the waiting
        // load resumes and looks.
        cached[QStringLiteral("g1")] = value;
        _held.at(index).complete(value);
    }
    // A page the list did not keep: another read of the group overtook it there.
    void answerOvertaken(std::size_t index, const GroupMemberPage& value) { _held.at(index).complete(value); }
    // Ends the read with no page at all, and leaves the cached page as it was.
    void drop(std::size_t index) { _held.at(index).complete(std::nullopt); }
    void fail(std::size_t index, std::exception_ptr error) { _held.at(index).completeError(std::move(error)); }
    void failUnanswered() {
        for (auto& held : _held) {
            // Reads a test has already answered are skipped, since a completer is meant to be
            // completed once.
            if (!held.isCompleted()) held.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

private:
    // A deque keeps references to its elements valid while new ones are appended, and nothing is
    // erased, so a read's index stays right for the life of the fake.
    std::deque<async::Completer<std::optional<GroupMemberPage>>> _held;
};

class GroupMembersTest : public ::testing::Test {
public:
    // Members are destroyed in reverse order, so the controller goes before the stream, pages,
    // session and clock it was built on.
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    std::shared_ptr<FakeMemberPages> pages = std::make_shared<FakeMemberPages>();
    using Events = async::StreamController<GroupConversationEvent>;
    std::unique_ptr<Events> events;
    std::unique_ptr<GroupMembersController> controller;
    // Counts stateChanged signals. Tests set it back to zero just before the step they measure.
    int publications = 0;

    // Can be called repeatedly in one test: each call replaces the stream and the controller, so
    // later events reach the new controller alone.
    GroupMembersController& make() {
        GroupMembersController::Collaborators c;
        c.pages = pages;
        events = std::make_unique<Events>(Events::Delivery::Synchronous);
        c.events = events->stream();
        c.session = life.guard();
        controller = std::make_unique<GroupMembersController>(QStringLiteral("g1"), std::move(c));
        // Connected after construction, so whatever the constructor publishes is not counted.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, [this] { ++publications; });
        return *controller;
    }
    // A controller showing `entries` as the list's cached page, with more after "p2".
    GroupMembersController& makeShowing(const QStringList& entries) {
        // The first load after this asks for "p2", not for the first page, because the controller
        // takes over the cached cursor.
        pages->cached[QStringLiteral("g1")] = page(entries, QStringLiteral("p2"), true);
        return make();
    }
    const GroupMembersState& state() const { return controller->state(); }
    QStringList items() const { return shown(state().items); }
    void load(bool refresh = false) {
        // Returns with the read still held by the fake. The local task goes away here, yet the
        // load goes on and finishes once the test completes the read.
        QCoro::Task<void> started = controller->load(refresh);
        clock.pump();
    }
    void deliver(const std::vector<GroupConversationEvent>& sequence) {
        // The whole sequence is added before the clock is pumped once, so events are not separated
        // by a pump.
        for (const GroupConversationEvent& e : sequence) events->add(e);
        clock.pump();
    }
    // A new list for the next case; the reads the last one still holds end first, or their waits
    // would outlive the test.
    void freshPages() {
        // The old reads must fail and be pumped before the pointer is replaced; afterwards the
        // fixture has no way to reach them.
        pages->failUnanswered();
        clock.pump();
        pages = std::make_shared<FakeMemberPages>();
    }
    void TearDown() override {
        pages->failUnanswered();
        clock.pump();
    }
};

// ---- realtime events -------------------------------------------------------------------------

TEST_F(GroupMembersTest, EventSequencesChangeTheMembersOnceEach) {
    // "caio" has no role, so he starts as a plain member.
    const QStringList start{"ana:owner", "bia:admin", "caio"};
    struct Case {
        const char* name;
        std::vector<GroupConversationEvent> sequence;
        QStringList expected;
        int publications;
    };
    // In the repeated delivery the second "e1" also carries "eva". Her absence shows that the
    // event id decides, not the contents. In the last case the deletion publishes once, "e2" and
    // "e3" are ignored while closed, and "e4" publishes once more, giving 2; the old members do
    // not come back.
    const std::vector<Case> cases{
        {"an add replaces present members in place and appends new ones",
         {added("e1", {"caio:member:Caio Reis", "dani"})},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:Caio Reis", "dani:member:dani"},
         1},
        {"the same delivery twice is applied once", {added("e1", {"dani"}), added("e1", {"dani", "eva"})},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio", "dani:member:dani"}, 1},
        {"another member's removal drops only that member", {removedEvent("e1", "bia", false)},
         {"ana:owner:ana", "caio:member:caio"}, 1},
        {"the removal of someone not shown publishes nothing", {removedEvent("e1", "zeca", false)},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio"}, 0},
        {"a role update replaces the entry in place", {roleEvent("e1", "caio:admin")},
         {"ana:owner:ana", "bia:admin:bia", "caio:admin:caio"}, 1},
        {"a role update of someone not shown appends them", {roleEvent("e1", "dani:admin")},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio", "dani:admin:dani"}, 1},
        {"a role update without a member changes nothing", {roleEvent("e1", std::nullopt)},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio"}, 0},
        {"an ownership transfer moves both roles in one publication", {transfer("e1", "ana", "caio")},
         {"ana:admin:ana", "bia:admin:bia", "caio:owner:caio"}, 1},
        {"created and updated leave the members alone",
         {event(Type::created, "e1"), event(Type::updated, "e2")},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio"}, 0},
        {"another group's events are not this group's", {[] {
             // The helper builds events for "g1", so the group is changed afterwards.
             GroupConversationEvent e = added("e1", {"dani"});
             e.conversationId = QStringLiteral("g2");
             return e;
         }()},
         {"ana:owner:ana", "bia:admin:bia", "caio:member:caio"}, 0},
        {"a deletion closes the list", {event(Type::deleted, "e1")}, {}, 1},
        {"the user's own removal closes the list", {removedEvent("e1", "me", true)}, {}, 1},
        {"once closed, only an add of the user reopens",
         {event(Type::deleted, "e1"), added("e2", {"dani"}), roleEvent("e3", "ana:admin"), added("e4", {"me", "eva"})},
         {"me:member:me", "eva:member:eva"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case also starts with no remembered event ids, which is why
        // every case can use "e1" again.
        makeShowing(start);
        publications = 0;
        deliver(c.sequence);
        EXPECT_EQ(items(), c.expected);
        EXPECT_EQ(publications, c.publications);
    }
}

TEST_F(GroupMembersTest, AfterTheDeletionNothingLoadsUntilTheUserIsAddedAgain) {
    makeShowing({"ana", "bia"});
    deliver({event(Type::deleted, "e1")});
    EXPECT_EQ(state(), GroupMembersState::closed());
    // Neither a plain load nor a refresh may reach the page source while the list is closed.
    load();
    load(true);
    EXPECT_TRUE(pages->asked.empty());

    deliver({added("e2", {"me"})});
    EXPECT_EQ(items(), (QStringList{"me:member:me"}));
    EXPECT_TRUE(state().hasMore) << "the pages are to be read again";
    EXPECT_EQ(state().cursor, std::nullopt);
    // Reopening left no cursor, so this load starts at the first page, recorded as "-".
    load();
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"-"}));
}

TEST_F(GroupMembersTest, TheDeliveryWindowForgetsTheOldestOfTheLast128Ids) {
    // "first" plus 127 others makes 128 ids, so it is still remembered and its second delivery is
    // ignored: one item. With 128 others there are 129 ids, "first" has fallen out, and the add
    // applies again: two items.
    for (const int others : {127, 128}) {
        SCOPED_TRACE(others);
        makeShowing({"ana"});
        deliver({added("first", {"zeca"})});
        // Without this removal a repeated add would just replace zeca in place, and the size would
        // be 2 in both runs.
        controller->remove(QStringLiteral("zeca"));
        // Ignored events count too: their ids fill the window all the same.
        std::vector<GroupConversationEvent> fill;
        for (int i = 0; i < others; ++i) fill.push_back(event(Type::updated, QStringLiteral("u%1").arg(i)));
        deliver(fill);
        deliver({added("first", {"zeca"})});
        EXPECT_EQ(state().items.size(), others == 128 ? 2 : 1);
    }
}

// ---- loads ------------------------------------------------------------------------------------

TEST_F(GroupMembersTest, StartsFromTheListsCachedPageOrEmpty) {
    pages->cached[QStringLiteral("g1")] = page({"ana", "bia"}, QStringLiteral("p2"), true);
    make();
    EXPECT_EQ(items(), (QStringList{"ana:member:ana", "bia:member:bia"}));
    EXPECT_EQ(state().cursor, QStringLiteral("p2"));
    EXPECT_TRUE(state().hasMore);

    // With no cached page for the group, the controller starts from the empty state instead.
    pages->cached.clear();
    make();
    EXPECT_EQ(state(), GroupMembersState::empty());
}

TEST_F(GroupMembersTest, PagesMergeByUserIdAfterTheCursor) {
    make();
    load();
    // Nothing is shown yet, so this counts as a first load; `loadingMore` is kept for reads that
    // continue from a cursor.
    EXPECT_TRUE(state().loading);
    load(true);  // refused while a read runs
    ASSERT_EQ(pages->waiting(), 1u);
    pages->answer(0, page({"ana", "bia"}, QStringLiteral("p2"), true));
    clock.pump();
    EXPECT_EQ(state().cursor, QStringLiteral("p2"));

    load();
    EXPECT_TRUE(state().loadingMore);
    EXPECT_FALSE(state().loading);
    // "bia" comes back with another role and name. Her entry is replaced where it stands, and
    // "caio", who is new, is appended.
    pages->answer(1, page({"bia:admin:Bia Reis", "caio"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(items(), (QStringList{"ana:member:ana", "bia:admin:Bia Reis", "caio:member:caio"}));
    EXPECT_EQ(state().cursor, std::nullopt);
    EXPECT_FALSE(state().hasMore);

    // hasMore is false now, so a plain load asks for nothing, while a refresh still starts over.
    load();
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"-", "p2"})) << "every page is in";
    load(true);
    // Index 2, as the two refused loads never created a read.
    pages->answer(2, page({"zeca"}, QStringLiteral("q2"), true));
    clock.pump();
    EXPECT_EQ(items(), (QStringList{"zeca:member:zeca"})) << "a refresh replaces the items";
}

TEST_F(GroupMembersTest, OnlyThePageTheListNowHoldsCounts) {
    struct Case {
        const char* name;
        void (*answer)(FakeMemberPages&, const GroupMemberPage&);
        QStringList expected;
    };
    // All three cases finish the read, but just the first also puts the page in the cache. The
    // overtaken one delivers a real page while the cache still holds the old one, so its members
    // must not be merged.
    const std::vector<Case> cases{
        {"accepted", [](FakeMemberPages& p, const GroupMemberPage& v) { p.answer(0, v); },
         {"ana:member:ana", "bia:member:bia"}},
        {"dropped by the list", [](FakeMemberPages& p, const GroupMemberPage&) { p.drop(0); }, {"ana:member:ana"}},
        {"overtaken in the list", [](FakeMemberPages& p, const GroupMemberPage& v) { p.answerOvertaken(0, v); },
         {"ana:member:ana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshPages();
        makeShowing({"ana"});
        load();
        c.answer(*pages, page({"bia"}, QStringLiteral("p3"), true));
        clock.pump();
        EXPECT_EQ(items(), c.expected);
        // A dropped or overtaken page is no failure: the loading flags clear and no error appears.
        EXPECT_FALSE(state().loading || state().loadingMore);
        EXPECT_EQ(state().error, std::nullopt);
    }
}

TEST_F(GroupMembersTest, EveryChangeCancelsTheRunningLoad) {
    struct Case {
        const char* name;
        std::function<void(GroupMembersTest&)> change;
        QStringList expected;
    };
    // In the ownership case the previous owner "x" is not shown, and the transfer adds no entry
    // for them.
    const std::vector<Case> cases{
        {"an add event", [](GroupMembersTest& t) { t.deliver({added("e1", {"dani"})}); },
         {"ana:member:ana", "dani:member:dani"}},
        {"a role event", [](GroupMembersTest& t) { t.deliver({roleEvent("e1", "ana:admin")}); }, {"ana:admin:ana"}},
        {"an ownership event", [](GroupMembersTest& t) { t.deliver({transfer("e1", "x", "ana")}); },
         {"ana:owner:ana"}},
        {"a removal event", [](GroupMembersTest& t) { t.deliver({removedEvent("e1", "ana", false)}); }, {}},
        {"a local removal", [](GroupMembersTest& t) { t.controller->remove(QStringLiteral("ana")); }, {}},
        {"a local role change",
         [](GroupMembersTest& t) { t.controller->updateRole(QStringLiteral("ana"), GroupConversationRole::admin); },
         {"ana:admin:ana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshPages();
        makeShowing({"ana"});
        load();
        // Guards the case itself: without a running read there would be nothing to cancel.
        ASSERT_TRUE(state().loadingMore);
        publications = 0;
        c.change(*this);
        EXPECT_FALSE(state().loadingMore) << "at once";
        // The change and the end of the loading flag arrive together in one publication.
        EXPECT_EQ(publications, 1);
        // This page would add "bia" and end the paging if it were merged, so the members and
        // hasMore both reveal a late read that slipped through.
        pages->answer(0, page({"bia"}, std::nullopt, false));
        clock.pump();
        EXPECT_EQ(items(), c.expected) << "the page read before the change is dropped";
        EXPECT_TRUE(state().hasMore);
        load();
        EXPECT_EQ(pages->asked, (std::vector<std::string>{"p2", "p2"})) << "the same page is read again";
    }
}

TEST_F(GroupMembersTest, AFailureKeepsTheItemsAndShowsItsText) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    // A group exception shows the default text of its kind. For other exceptions the generic text
    // appears, not their own "boom".
    const std::vector<Case> cases{
        {"a group failure", std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)),
         defaultMessage(GroupConversationErrorKind::network)},
        {"anything else", std::make_exception_ptr(std::runtime_error("boom")), kGeneric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshPages();
        makeShowing({"ana"});
        load();
        pages->fail(0, c.error);
        clock.pump();
        EXPECT_EQ(items(), (QStringList{"ana:member:ana"}));
        EXPECT_EQ(state().error, c.text);
        EXPECT_FALSE(state().loadingMore);
        load();
        // Checked while the new read is still held, so the error goes when a load starts, not when
        // it succeeds.
        EXPECT_EQ(state().error, std::nullopt) << "the next load clears it";
        // The failure did not move the cursor, so the retry asks for the same page.
        EXPECT_EQ(pages->asked.back(), "p2");
    }
}

TEST_F(GroupMembersTest, AServerPointingBackAtAPageAlreadyReadEndsThePagingWithAnError) {
    make();
    load();
    pages->answer(0, page({"ana"}, QStringLiteral("p2"), true));
    clock.pump();
    load();
    pages->answer(1, page({"bia"}, QStringLiteral("p3"), true));
    clock.pump();
    load();
    // The reads so far used no cursor, then "p2", then "p3". This page names "p2" as next, which
    // was already read: its member is still merged, but paging stops with an error.
    pages->answer(2, page({"caio"}, QStringLiteral("p2"), true));
    clock.pump();
    EXPECT_EQ(items(), (QStringList{"ana:member:ana", "bia:member:bia", "caio:member:caio"}));
    EXPECT_EQ(state().error, kGeneric);
    EXPECT_FALSE(state().hasMore);
    load();
    EXPECT_EQ(pages->asked, (std::vector<std::string>{"-", "p2", "p3"})) << "p2 is not read again";

    load(true);
    EXPECT_EQ(state().error, std::nullopt);
    // The same cursor "p2" is fine here because the refresh forgot the cursors read before it.
    pages->answer(3, page({"ana"}, QStringLiteral("p2"), true));
    clock.pump();
    EXPECT_TRUE(state().hasMore) << "a refresh starts the count again";
    EXPECT_EQ(state().error, std::nullopt);
}

TEST_F(GroupMembersTest, APageThatClaimsMoreWithoutACursorEndsThePaging) {
    make();
    load();
    // A missing cursor also means "first page" to the source, so following this page would read
    // the start again and again.
    pages->answer(0, page({"ana"}, std::nullopt, true));
    clock.pump();
    EXPECT_FALSE(state().hasMore);
    load();
    EXPECT_EQ(pages->waiting(), 1u) << "the first page is never read again as if it were the next";
}

TEST_F(GroupMembersTest, NothingArrivesAfterDisposalOrTheSessionsEnd) {
    for (const bool disposal : {true, false}) {
        SCOPED_TRACE(disposal ? "disposal" : "session end");
        freshPages();
        // Renewed on every pass, since a session ended in one pass cannot serve the next. It has
        // to happen before make(), which takes the guard.
        life = auth::SessionLife{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
        make();
        load();
        if (disposal) {
            controller->dispose();
        } else {
            life.end();
        }
        publications = 0;
        // Not pumped here; the pump inside deliver() below also lets this answer through.
        pages->answer(0, page({"ana"}, std::nullopt, false));
        deliver({added("e1", {"bia"})});
        if (disposal) {
            EXPECT_EQ(publications, 0);
        } else {
            EXPECT_EQ(items(), (QStringList{"bia:member:bia"})) << "only the read of the ended session is dropped";
        }
        // Even a refresh starts no read after disposal or the session's end, so the count stays at
        // the one read from before.
        load(true);
        EXPECT_EQ(pages->waiting(), 1u);
    }
}

// ---- the own profile ---------------------------------------------------------------------------

profile::CurrentProfileState profileOf(const QString& userId, const QString& profileId, const QString& name,
                                       std::optional<QString> avatar = std::nullopt) {
    // The state's user id and the profile's own id are set separately so that a test can make them
    // disagree.
    profile::CurrentProfileState state;
    state.userId = userId;
    profile::Profile own;
    own.id = profileId;
    own.displayName = name;
    own.avatarUrl = std::move(avatar);
    state.profile = own;
    return state;
}

TEST_F(GroupMembersTest, TheOwnEntryShowsTheCurrentProfileAndRepublishesOnlyOnAChange) {
    makeShowing({"ana", "me:owner:Eu antigo"});
    struct Step {
        const char* name;
        profile::CurrentProfileState profile;
        QString ownEntry;
        int publications;
    };
    // The photo step expects the same text as the step before it, because avatars are not part of
    // it; the publication count and the avatar check after the loop cover the change.
    const std::vector<Step> steps{
        {"a profile of another id than the session's is not the user's",
         profileOf("me", "other", "Outro"), "me:owner:Eu antigo", 0},
        {"the user renamed themselves", profileOf("me", "me", "Eu"), "me:owner:Eu", 1},
        {"the same profile again", profileOf("me", "me", "Eu"), "me:owner:Eu", 0},
        {"a new photo", profileOf("me", "me", "Eu", QStringLiteral("https://a/me.png")), "me:owner:Eu", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        publications = 0;
        controller->applyCurrentProfile(s.profile);
        EXPECT_EQ(items(), (QStringList{"ana:member:ana", s.ownEntry}));
        EXPECT_EQ(publications, s.publications);
    }
    EXPECT_EQ(state().items[1].avatarUrl, QStringLiteral("https://a/me.png"));

    // Three routes that could overwrite the own entry follow: a local role change, an event and a
    // page. The role comes from them, the name stays "Eu" from the profile, not "Nome do
    // servidor".
    controller->updateRole(QStringLiteral("me"), GroupConversationRole::admin);
    deliver({added("e1", {"me:admin:Nome do servidor"})});
    load();
    pages->answer(0, page({"me:admin:Nome do servidor"}, std::nullopt, false));
    clock.pump();
    EXPECT_EQ(items(), (QStringList{"ana:member:ana", "me:admin:Eu"})) << "every later change keeps the profile's name";
}

}  // namespace
}  // namespace trivalo::conversations
