/*
 * Drives the conversations controller with a fake group repository, hand-fed streams and recorded
 * callbacks, and compares what it publishes with what the history and the events should lead to.
 * Questions put to the fakes can stay open until a test answers them, which lets a test choose the
 * order in which overlapping reads and passes finish. History views go in through
 * replaceFromHistory and take effect at once; stream events and answers need pumpTurns before
 * their effect can be checked. One seeded test runs two controllers side by side, one given
 * incremental changes and one given whole lists, and requires equal results after each step.
 */
#include "features/conversations/application/conversations_controller.h"

#include "core/async/completer.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

namespace trivalo::conversations {
namespace {

const QString me = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString bob = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
const QString carol = QStringLiteral("cccccccccccccccccccccccc");

formatting::Instant at(std::int64_t ms) { return formatting::Instant::fromMillisecondsSinceEpoch(ms); }

// updatedMs is the value the tests vary to make one set of details older or newer than another;
// the creation time stays at 0.
GroupConversationDetails details(const QString& id, std::int64_t updatedMs, QString name = QStringLiteral("g"),
                                 std::int64_t members = 3) {
    GroupConversationDetails d;
    d.id = id;
    d.name = std::move(name);
    d.createdByUserId = me;
    d.memberCount = members;
    d.createdAt = at(0);
    d.updatedAt = at(updatedMs);
    return d;
}

GroupMember member(const QString& userId, QString name = QStringLiteral("m")) {
    GroupMember m;
    m.userId = userId;
    m.displayName = std::move(name);
    m.joinedAt = at(0);
    return m;
}

// Answers held until the test settles them, one queue per call kind.
class ScriptedGroups final : public GroupConversationRepository {
public:
    // Keyed by group id, with reads in the order they were made: index 0 is the oldest read and
    // index 1 the one after it, so a test can settle them out of order.
    std::map<QString, std::vector<async::Completer<GroupMemberPage>>> memberReads;
    std::vector<async::Completer<GroupConversationDetails>> detailReads;
    // Counted by the detail read, the member read and the member removal. The other overrides
    // answer at once and leave it as it is.
    int requests = 0;

    QCoro::Task<GroupConversationDetails> getGroupDetails(QString) override {
        ++requests;
        detailReads.emplace_back();
        // The future is taken into the coroutine before it suspends. Nothing refers to the vector
        // element after that, so a later read may grow the vector while this one still waits.
        const async::Future<GroupConversationDetails> answer = detailReads.back().future();
        co_return co_await answer;
    }
    QCoro::Task<GroupMemberPage> getGroupMembers(QString id, std::optional<QString>) override {
        ++requests;
        auto& queue = memberReads[id];
        queue.emplace_back();
        const async::Future<GroupMemberPage> answer = queue.back().future();
        co_return co_await answer;
    }
    QCoro::Task<GroupConversationDetails> createGroup(CreateGroupRequest) override { co_return details("x", 0); }
    QCoro::Task<AddGroupMembersResult> addGroupMembers(QString, AddGroupMembersRequest) override { co_return {}; }
    QCoro::Task<void> removeGroupMember(QString, QString) override {
        ++requests;
        co_return;
    }
    QCoro::Task<GroupMember> updateGroupMemberRole(QString, QString, UpdateGroupMemberRoleRequest) override {
        co_return member(bob);
    }
    QCoro::Task<GroupConversationDetails> transferGroupOwnership(QString, TransferGroupOwnershipRequest) override {
        co_return details("x", 0);
    }
    QCoro::Task<GroupConversationDetails> updateGroupMetadata(QString, UpdateGroupMetadataRequest) override {
        co_return details("x", 0);
    }
    QCoro::Task<void> deleteEmptyGroup(QString) override { co_return; }
};

// Drops the result so that operations with different return types fit one Future<void>. An
// exception from the task passes through the co_await to the caller. The task is taken by value,
// which keeps it alive in this coroutine while it is suspended.
template <class T>
QCoro::Task<void> voided(QCoro::Task<T> task) {
    co_await task;
}

// Turns a future into the task type that the history callback has to return. The future is a
// by-value parameter, so the coroutine owns it and does not depend on the queue it came from.
QCoro::Task<std::optional<bool>> awaitAnswer(async::Future<std::optional<bool>> answer) {
    co_return co_await answer;
}

// A signed-in controller over the history, with scripted availability answers and a record of
// every clean-up, synchronisation request and subscription it hands out.
struct Fixture {
    std::shared_ptr<ScriptedGroups> groups = std::make_shared<ScriptedGroups>();
    async::StreamController<PresenceSnapshot> snapshots;
    async::StreamController<RemotePresence> updates;
    async::StreamController<GroupConversationEvent> events;
    // Open questions per conversation id, oldest first. A pass that asks again about the same
    // conversation adds a second entry, and answer() settles them from the front.
    std::map<QString, std::vector<async::Completer<std::optional<bool>>>> availability;
    QStringList cleanedUp;
    // Each entry is a whole list of user ids as the controller handed it over, so last() is the
    // subscription now in force and size() tells how often it was handed out.
    QList<QStringList> subscriptions;
    int synchronizations = 0;
    int publications = 0;
    // Its callbacks capture this fixture and write to the members above. Being declared last, it
    // would also be destroyed first, before the records those callbacks fill.
    std::unique_ptr<ConversationsController> controller;

    explicit Fixture(bool withGroups = true) {
        ConversationsController::Collaborators c;
        ConversationsController::History history;
        history.requestSynchronization = [this] { ++synchronizations; };
        history.retry = []() -> QCoro::Task<void> { co_return; };
        history.conversationAvailable = [this](QString id) {
            // The question is queued before the task is returned, so a test can find it as soon as
            // the controller has made the call.
            auto& queue = availability[id];
            queue.emplace_back();
            return awaitAnswer(queue.back().future());
        };
        c.history = history;
        // Without groups the controller gets no repository, but the fixture still owns one, so its
        // request count can be read either way.
        if (withGroups) c.groups = groups;
        c.currentUserId = me;
        c.presence = ConversationsController::Presence{
            snapshots.stream(), updates.stream(), {}, [this](const QStringList& ids) { subscriptions.append(ids); }};
        c.groupEvents = events.stream();
        c.authenticated = true;
        c.groupRemovalCleanup = [this](const QString& id, const std::optional<Conversation>&) { cleanedUp.append(id); };
        controller = std::make_unique<ConversationsController>(std::move(c));
        // Connected after construction, so whatever the controller emits while it is being built
        // is not counted. The connection ends with the controller, which the fixture outlives.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, [this] { ++publications; });
    }

    // Questions a test left open still get an answer, after the controller is gone, so the
    // reconciliation passes waiting on them run to their end instead of staying suspended.
    ~Fixture() {
        controller.reset();
        for (auto& [id, queue] : availability) {
            // Questions already settled were erased by answer(), so no completer is completed
            // twice here.
            for (auto& completer : queue) completer.complete(std::nullopt);
        }
        testing::pumpTurns();
    }

    // Settles the oldest open question about this conversation and lets the controller react. If
    // none is open, the assertion records a failure and leaves this helper, but the calling test
    // runs on.
    void answer(const QString& id, std::optional<bool> available) {
        auto& queue = availability[id];
        ASSERT_FALSE(queue.empty()) << id.toStdString();
        // Copied out and erased before it completes: the waiting pass may resume and ask about the
        // same conversation again, and that new question must find a queue without the settled
        // one.
        auto completer = queue.front();
        queue.erase(queue.begin());
        completer.complete(available);
        testing::pumpTurns();
    }

    // Sends one group event through the stream and pumps, so its effect can be checked on return.
    // The event id is what repeats are recognised by; leaving out the group sends an event without
    // details.
    void event(GroupConversationEventType type, QString eventId, QString groupId,
               std::optional<GroupConversationDetails> group = std::nullopt) {
        GroupConversationEvent e;
        e.type = type;
        e.eventId = std::move(eventId);
        e.conversationId = std::move(groupId);
        e.group = std::move(group);
        events.add(e);
        testing::pumpTurns(2);
    }
};

// The title repeats the id and the last message time is the same for each summary, so tests built
// on this helper get the list in the order they wrote it.
ConversationSummary summary(const QString& id, ConversationType type, QList<Contact> members, bool inbox = true) {
    ConversationSummary::Fields f;
    f.id = id;
    f.title = id;
    f.type = type;
    f.members = std::move(members);
    f.lastMessageAt = at(1);
    f.inboxEligible = inbox;
    return ConversationSummary(std::move(f));
}

// An owner of nullopt leaves the identity unset, which is how the tests present a closed history.
// Another user's id gives a view that belongs to someone else.
LocalHistoryViewState view(std::int64_t revision, QList<ConversationSummary> conversations,
                           std::optional<QString> owner = me) {
    LocalHistoryViewState v;
    if (owner) v.identity = auth::StoredAuthenticatedSession{*owner, 1};
    v.conversations = std::move(conversations);
    v.localRevision = revision;
    return v;
}

// Keeps the list's order, so comparing the result checks the order as well as the contents.
QStringList ids(const QList<Conversation>& list) {
    QStringList out;
    for (const Conversation& c : list) out.append(c.id);
    return out;
}

TEST(ConversationsControllerTest, TheListIsTheHistorysInboxAndUpsertOnlyAsksForASync) {
    Fixture f;
    const Contact meC{me, "me"}, bobC{bob, "bob"}, carolC{carol, "carol"};
    f.controller->replaceFromHistory(view(1, {summary("g1", ConversationType::group, {meC, bobC}),
                                              summary("d1", ConversationType::direct, {meC, carolC}, false)}));
    EXPECT_EQ(ids(f.controller->state().conversations), QStringList{"g1"});
    // Carol's conversation is hidden from the inbox but she can still be found for an open chat.
    ASSERT_TRUE(f.controller->unlistedDirectPeer(carol));
    // Bob comes from the listed group. The user's own id is left out, and so is Carol, whose one
    // conversation is outside the inbox.
    EXPECT_EQ(f.subscriptions.last(), QStringList{bob});

    // A closed history empties the list; another user's view lists but records no hidden peers.
    f.controller->replaceFromHistory(view(2, {}, std::nullopt));
    EXPECT_TRUE(f.controller->state().hasData());
    EXPECT_TRUE(f.controller->state().conversations.isEmpty());
    f.controller->replaceFromHistory(
        view(3, {summary("d1", ConversationType::direct, {bobC, carolC}, false)}, bob));
    EXPECT_FALSE(f.controller->unlistedDirectPeer(carol));

    const int before = f.synchronizations;
    ChatMessage::Fields m;
    m.id = "m1";
    m.conversationId = "g1";
    m.senderId = me;
    m.content = "oi";
    m.createdAt = at(5);
    bool confirmed = false;
    // An upsert must not announce the conversation as confirmed; it may do no more than raise the
    // synchronisation count by one.
    QObject::connect(f.controller.get(), &ConversationsController::conversationConfirmed, [&] { confirmed = true; });
    f.controller->upsert(ChatMessage(m));
    EXPECT_EQ(f.synchronizations, before + 1);
    EXPECT_FALSE(confirmed);
}

// A publication of the history that hands the same conversations (its flags moved) leaves the
// list as it stands; other conversations make it again.
TEST(ConversationsControllerTest, TheSameHistoryConversationsLeaveTheListAlone) {
    Fixture f;
    const Contact meC{me, "me"}, bobC{bob, "bob"};
    LocalHistoryViewState v = view(1, {summary("g1", ConversationType::group, {meC, bobC})});
    f.controller->replaceFromHistory(v);
    int published = 0;
    // Connected after the first view, so the count starts at 0 and covers just the two
    // publications below.
    QObject::connect(f.controller.get(), &state::ControllerBase::stateChanged, [&] { ++published; });

    // Only the flag and the revision move; the conversations stay the very list handed over
    // before. A newer revision alone must not publish.
    v.reading = true;
    v.localRevision = 2;
    f.controller->replaceFromHistory(v);
    EXPECT_EQ(published, 0);

    v.conversations.append(summary("g2", ConversationType::group, {meC, bobC}));
    f.controller->replaceFromHistory(v);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(ids(f.controller->state().conversations), (QStringList{"g1", "g2"}));
}

// A publication that names the conversations it changed is applied by those alone; after every
// step of a seeded run (new messages, hidden and shown again, members coming and going,
// conversations arriving and leaving, several at once, now and then a whole list or a change
// from another list) the list, its hidden peers and the presence subscription are the ones a
// controller makes from the same publication whole.
TEST(ConversationsControllerTest, ChangesAppliedAloneMatchTheWholeListAfterEveryStep) {
    const QStringList people = {bob, carol, "d1", "d2", "d3", "d4", "d5", "d6"};
    // A fixed seed makes a failing step repeatable. The engine's output is set by the standard,
    // but how uniform_int_distribution uses it is left to the library, so another standard library
    // may go through other steps.
    std::mt19937 random(20261229);
    // Gives 0 to below - 1, so pick(4) == 0 holds about one time in four. below must be at least
    // 1, which is why the change loop stops on an empty list.
    const auto pick = [&random](int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(random)); };
    const auto contact = [](const QString& id) { return Contact{id, id.left(2), {}, {}, {}}; };
    // Newest message first, and for equal times the greater id first. Ids are unique, so the order
    // is fully determined; ties do occur, since the starting minutes are drawn at random from 300
    // values.
    const auto historyOrder = [](QList<ConversationSummary>& list) {
        std::stable_sort(list.begin(), list.end(), [](const ConversationSummary& a, const ConversationSummary& b) {
            if (a.lastMessageAt() != b.lastMessageAt()) return b.lastMessageAt() < a.lastMessageAt();
            return a.id() > b.id();
        });
    };
    const auto someone = [&] { return contact(people[pick(int(people.size()))]); };
    int made = 0;
    const auto fresh = [&](std::int64_t minute) {
        ConversationSummary::Fields f;
        // Padded to three digits: c001, c002 and so on. Thirty at the start plus at most three in
        // each of 200 steps makes 630, so the ids keep one width and compare as text in the order
        // they were made.
        f.id = QStringLiteral("c%1").arg(++made, 3, 10, QChar(u'0'));
        f.title = f.id;
        f.type = pick(4) == 0 ? ConversationType::group : ConversationType::direct;
        f.members = {contact(me), someone()};
        // The same person may be drawn twice, so a group can list a member more than once. That is
        // a case both controllers have to handle alike.
        if (f.type == ConversationType::group) f.members.append(someone());
        f.lastMessageAt = at(minute * 60'000);
        f.inboxEligible = pick(6) != 0;
        return ConversationSummary(std::move(f));
    };
    // The two controllers may list the same people in a different order, so only the sorted ids
    // are compared.
    const auto sortedSubscription = [](const ConversationsController& c) {
        QStringList ids = c.presenceSubscription();
        ids.sort();
        return ids;
    };

    Fixture alone;
    Fixture whole;
    LocalHistoryViewState v = view(1, {});
    for (int i = 0; i < 30; ++i) v.conversations.append(fresh(pick(300)));
    historyOrder(v.conversations);
    alone.controller->replaceFromHistory(v);
    whole.controller->replaceFromHistory(v);
    const qsizetype subscribedAtStart = alone.subscriptions.size();
    // Starting minutes run from 0 to 299 and this is raised before each use, so the first new
    // message is at minute 301 and sorts above everything already there.
    std::int64_t minute = 300;
    constexpr int steps = 200;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        // The list both controllers now show. It stays untouched while the copy below is edited,
        // because the positions in change.before refer to it.
        const QList<ConversationSummary> shown = v.conversations;
        QList<ConversationSummary> list = shown;
        QSet<QString> changed;
        // One step in four makes three changes, the others one. The same conversation may be drawn
        // again within a step, or one that has just arrived; the set still names it once.
        for (int changes = pick(4) == 0 ? 3 : 1; changes > 0 && !list.isEmpty(); --changes) {
            const qsizetype index = pick(int(list.size()));
            ConversationSummary::Fields f = list.at(index).fields();
            list.removeAt(index);
            changed.insert(f.id);
            switch (pick(10)) {
            case 0: f.inboxEligible = !f.inboxEligible; break;
            case 1: f.members.append(someone()); break;
            case 2:
                // The last member goes, and at least one stays. The user is put first when a
                // conversation is made and others are appended, so the user is never the one
                // removed.
                if (f.members.size() > 1) f.members.removeLast();
                break;
            // Continues the for loop, not just the switch, and so skips the append below: the
            // conversation stays out of the new list.
            case 3: continue;  // gone from the history
            case 4: {          // kept, and a new one beside it
                const ConversationSummary arrived = fresh(++minute);
                changed.insert(arrived.id());
                list.append(arrived);
                break;
            }
            default:  // a new message
                f.lastMessageAt = at(++minute * 60'000);
                ++f.unreadCount;
                break;
            }
            list.append(ConversationSummary(std::move(f)));
        }
        // Sorted before the positions are collected, since change.after has to index the list as
        // it is published.
        historyOrder(list);
        LocalHistoryViewState::ConversationsChange change;
        change.from = shown;
        // Both position lists come out ascending. If [c003, c002, c001] becomes [c001, c003, c002]
        // through a new message in c001, before is {2} and after is {0}. A conversation that left
        // appears only in before, and one that arrived only in after.
        for (qsizetype b = 0; b < shown.size(); ++b) {
            if (changed.contains(shown.at(b).id())) change.before.push_back(int(b));
        }
        for (qsizetype a = 0; a < list.size(); ++a) {
            if (changed.contains(list.at(a).id())) change.after.push_back(int(a));
        }
        v.conversations = list;
        // Clears the previous step's change too, so this controller gets each publication as a
        // whole list and serves as the reference.
        v.change.reset();
        whole.controller->replaceFromHistory(v);
        switch (pick(12)) {
        case 0: break;  // a whole list, as a reload publishes it
        case 1:         // a change from a list this controller did not make its rows from
            // Built from a range, so it holds equal conversations in storage of its own instead of
            // sharing the list handed over in the previous step.
            change.from = QList<ConversationSummary>(shown.begin(), shown.end());
            v.change = change;
            break;
        default: v.change = change; break;
        }
        alone.controller->replaceFromHistory(v);

        // The ids come first because a mismatch there prints readably; the next line compares the
        // conversations in full. Each step builds on the last, so the first difference ends the
        // test.
        ASSERT_EQ(ids(alone.controller->state().conversations), ids(whole.controller->state().conversations));
        ASSERT_TRUE(alone.controller->state().conversations == whole.controller->state().conversations);
        ASSERT_EQ(sortedSubscription(*alone.controller), sortedSubscription(*whole.controller));
        for (const QString& person : people) {
            ASSERT_EQ(alone.controller->unlistedDirectPeer(person), whole.controller->unlistedDirectPeer(person))
                << person.toStdString();
        }
    }
    // Counted from construction in both fixtures: applying a change alone must publish exactly as
    // often as taking the whole list.
    EXPECT_EQ(alone.publications, whole.publications);
    // Most steps move nobody in or out of the subscription: handed out again only when its
    // people change, it shows those steps took the way this is about.
    EXPECT_LT(alone.subscriptions.size() - subscribedAtStart, steps / 2);
}

TEST(ConversationsControllerTest, PresenceSnapshotsReplaceTheMapAndEveryChangeRepublishes) {
    Fixture f;
    f.controller->replaceFromHistory(view(1, {summary("g1", ConversationType::group, {{me, "me"}, {bob, "bob"}})}));
    const auto presence = [](const QString& id, RemotePresenceStatus status) {
        RemotePresence p;
        p.userId = id;
        p.status = status;
        return p;
    };
    f.snapshots.add(PresenceSnapshot{{presence(bob, RemotePresenceStatus::online),
                                      presence(carol, RemotePresenceStatus::online)}});
    testing::pumpTurns(2);
    // Carol is missing from this second snapshot and must vanish from the map; merging the two
    // would keep her.
    f.snapshots.add(PresenceSnapshot{{presence(bob, RemotePresenceStatus::offline)}});
    testing::pumpTurns(2);
    EXPECT_EQ(f.controller->presenceByUserId().keys(), QList<QString>{bob});
    const int before = f.publications;
    // An update for one person adds to the map where a snapshot replaces it, and it is published
    // once.
    f.updates.add(presence(carol, RemotePresenceStatus::online));
    testing::pumpTurns(2);
    EXPECT_EQ(f.publications, before + 1);
    EXPECT_EQ(f.controller->presenceByUserId().size(), 2);

    // An open chat's peer joins the subscription only while observed; the user never does.
    // Two chats of the same peer: closing one (even twice) keeps the other's subscription.
    const auto stop = f.controller->observeDirectPeer(Contact{carol, "carol"});
    const auto stopOther = f.controller->observeDirectPeer(Contact{carol, "carol"});
    // The comparison is ordered: the observed peer stands before the people from the list.
    EXPECT_EQ(f.subscriptions.last(), (QStringList{carol, bob}));
    stop();
    // Carol has two observers, and a second call of the same stop must not release the other one.
    // Counting down on each call would go from 2 to 0 here and drop her too early.
    stop();
    EXPECT_EQ(f.subscriptions.last(), (QStringList{carol, bob}));
    stopOther();
    EXPECT_EQ(f.subscriptions.last(), QStringList{bob});
}

TEST(ConversationsControllerTest, GroupEventsAreAppliedOnceUntil256NewerIdsPushedThemOut) {
    Fixture f;
    const auto renamed = [&](std::int64_t time, const char* name) { return details("g1", time, name); };
    f.event(GroupConversationEventType::updated, "e0", "g1", renamed(10, "first"));
    // The details are newer than the first ones, so the only ground for ignoring them is the
    // repeated event id.
    f.event(GroupConversationEventType::updated, "e0", "g1", renamed(20, "repeat"));
    EXPECT_EQ(f.controller->groupDetailsById().value("g1").name, "first");
    // With e0 these make 256 remembered ids, so e0 is the oldest but still known.
    for (int i = 1; i <= 255; ++i) f.event(GroupConversationEventType::created, QString("n%1").arg(i), "other");
    f.event(GroupConversationEventType::updated, "e0", "g1", renamed(30, "still a repeat"));
    EXPECT_EQ(f.controller->groupDetailsById().value("g1").name, "first");
    // The 257th id pushes out the oldest. That this is e0 also shows that the repeat above did not
    // renew its place; otherwise n1 would have gone and e0 would still be ignored.
    f.event(GroupConversationEventType::created, "n256", "other");
    f.event(GroupConversationEventType::updated, "e0", "g1", renamed(40, "new again"));
    EXPECT_EQ(f.controller->groupDetailsById().value("g1").name, "new again");
}

TEST(ConversationsControllerTest, OlderDetailsAreIgnoredAndEqualTimesReplace) {
    struct Case {
        std::int64_t cached, incoming;
        const char* expected;
    };
    // With 100 cached, 99 is older and changes nothing, while 100 and 101 both replace it. A tie
    // goes to the details that arrive later.
    for (const Case& c : {Case{100, 99, "cached"}, Case{100, 100, "incoming"}, Case{100, 101, "incoming"}}) {
        Fixture f;
        f.event(GroupConversationEventType::updated, "a", "g1", details("g1", c.cached, "cached"));
        // A different event id from the first, so the outcome rests on the update time and not on
        // the check for repeats.
        f.event(GroupConversationEventType::updated, "b", "g1", details("g1", c.incoming, "incoming"));
        EXPECT_EQ(f.controller->groupDetailsById().value("g1").name, c.expected) << c.cached << " vs " << c.incoming;
    }
}

TEST(ConversationsControllerTest, AStaleMemberPageIsDroppedAndNoneReturned) {
    Fixture f;
    auto first = async::toFuture(f.controller->getGroupMembers("g1"));
    auto second = async::toFuture(f.controller->getGroupMembers("g1"));
    testing::pumpTurns(2);
    ASSERT_EQ(f.groups->memberReads["g1"].size(), 2u);
    // The later read is answered first, which makes the earlier one stale before its own answer
    // arrives.
    f.groups->memberReads["g1"][1].complete(GroupMemberPage{{member(carol, "new")}, std::nullopt, false});
    testing::pumpTurns();
    f.groups->memberReads["g1"][0].complete(GroupMemberPage{{member(bob, "old")}, std::nullopt, false});
    testing::pumpTurns();
    // The stale read also completes; it ends with an empty result and is not left waiting.
    ASSERT_TRUE(first.isCompleted() && second.isCompleted());
    std::optional<GroupMemberPage> stale;
    first.then([&](std::optional<GroupMemberPage> page) { stale = std::move(page); });
    testing::pumpTurns(2);
    EXPECT_FALSE(stale);
    EXPECT_EQ(f.controller->memberPagesByGroupId().value("g1").members.first().displayName, "new");
}

TEST(ConversationsControllerTest, WithoutARepositoryEveryGroupOperationIsUnavailable) {
    Fixture f(false);
    using Start = std::function<async::Future<void>(ConversationsController&)>;
    // Operations that return a value go through voided, and those that return nothing are used
    // directly, so one loop can check them all.
    const std::vector<Start> operations{
        [](ConversationsController& c) { return async::toFuture(voided(c.getGroupDetails("g1"))); },
        [](ConversationsController& c) { return async::toFuture(voided(c.getGroupMembers("g1"))); },
        [](ConversationsController& c) { return async::toFuture(c.removeGroupMember("g1", bob)); },
        [](ConversationsController& c) { return async::toFuture(c.deleteEmptyGroup("g1")); },
        [](ConversationsController& c) { return async::toFuture(voided(c.createGroup({}))); },
    };
    for (const Start& start : operations) {
        std::exception_ptr error;
        start(*f.controller).then([] {}, [&](std::exception_ptr e) { error = e; });
        testing::pumpTurns(2);
        ASSERT_TRUE(error);
        try {
            // Rethrown so that its kind and message can be read. An exception of another type is
            // not caught here and fails the test.
            std::rethrow_exception(error);
        } catch (const GroupConversationException& e) {
            EXPECT_EQ(e.kind(), GroupConversationErrorKind::unavailable);
            EXPECT_EQ(e.message(), "As conversas em grupo não estão disponíveis.");
        }
    }
    EXPECT_EQ(f.groups->requests, 0);
}

TEST(ConversationsControllerTest, ARemovalComesOnlyFromTheReconciliationWhichANewerRevisionStops) {
    Fixture f;
    const Contact meC{me, "me"}, bobC{bob, "bob"};
    // The conversations are the same for each revision, so only the revision number can start a
    // new pass or stop an older one.
    const auto groupsView = [&](std::int64_t revision) {
        return view(revision, {summary("g1", ConversationType::group, {meC, bobC}),
                               summary("g2", ConversationType::group, {meC})});
    };
    f.controller->replaceFromHistory(groupsView(1));
    // Leaving only asks for a synchronisation; the list keeps the group.
    const int before = f.synchronizations;
    f.event(GroupConversationEventType::deleted, "d", "g1");
    EXPECT_EQ(f.synchronizations, before + 1);
    EXPECT_EQ(f.controller->state().conversations.size(), 2);

    // Revision 2 arrives while revision 1's pass waits on g1: that pass ends without a removal.
    f.controller->replaceFromHistory(groupsView(2));
    // Settles the question from revision 1. Its answer says the group is gone, yet it must not
    // lead to a removal, because the pass that asked is out of date.
    f.answer("g1", false);
    EXPECT_TRUE(f.cleanedUp.isEmpty());
    // Neither pass has asked about g2: the first stopped, and the second is still waiting on g1.
    // Questions come one at a time in list order, so a test has to answer g1 before g2.
    EXPECT_TRUE(f.availability["g2"].empty());

    // Revision 2's pass was the second question about g1.
    f.answer("g1", false);
    f.answer("g2", true);
    EXPECT_EQ(f.cleanedUp, QStringList{"g1"});
    EXPECT_EQ(ids(f.controller->state().conversations), QStringList{"g2"});
    // Bob was known only through g1, and g2 holds just the user, so removing g1 leaves nobody to
    // subscribe to.
    EXPECT_EQ(f.subscriptions.last(), QStringList{});

    // The same unavailability on the next revision runs no second clean-up.
    f.controller->replaceFromHistory(groupsView(3));
    f.answer("g1", false);
    f.answer("g2", true);
    EXPECT_EQ(f.cleanedUp, QStringList{"g1"});
    // Members read for a removed group: none, without a request.
    const int requests = f.groups->requests;
    auto page = async::toFuture(f.controller->getGroupMembers("g1"));
    testing::pumpTurns(2);
    EXPECT_EQ(f.groups->requests, requests);
}

}  // namespace
}  // namespace trivalo::conversations
