/*
 * Feeds group events and held detail reads to a GroupChatHeaderController and checks the title,
 * member count, update time and removed flag it publishes. Events come through a synchronous
 * stream, while a read stays open until the test answers or fails it by its index. Both sources
 * deliver snapshots of the same group, and the update time decides which is shown. A test calls
 * make() first, since it builds the controller with its collaborators and resets the publication
 * count.
 */
#include "features/conversations/application/group_chat_header_controller.h"

#include "core/async/completer.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "support/fake_clock.h"

#include "held_group_repository.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

using Type = GroupConversationEventType;

// Describes the group g1, which is the one the controller is opened for. The last argument is the
// update time in milliseconds and decides whether the snapshot is taken.
GroupConversationDetails details(const QString& name, std::int64_t members, std::int64_t updatedAtMs) {
    GroupConversationDetails value;
    value.id = QStringLiteral("g1");
    value.name = name;
    value.memberCount = members;
    value.updatedAt = formatting::Instant::fromMillisecondsSinceEpoch(updatedAtMs);
    return value;
}

// With no group given, the event carries no snapshot and leaves title and member count alone.
GroupConversationEvent event(Type type, const QString& eventId, std::optional<GroupConversationDetails> group = {}) {
    GroupConversationEvent e;
    e.type = type;
    e.eventId = eventId;
    e.conversationId = QStringLiteral("g1");
    e.group = std::move(group);
    return e;
}
// The removed user and the flag for the receiver are set separately, so a case can make them
// disagree. The chat ends for the user only when both point to them.
GroupConversationEvent removal(const QString& eventId, const QString& userId, bool receiverRemoved,
                               std::optional<GroupConversationDetails> group = {}) {
    GroupConversationEvent e = event(Type::memberRemoved, eventId, std::move(group));
    e.removedUserId = userId;
    e.removed = receiverRemoved;
    return e;
}

using testing::HeldGroups;

// Keeps the controller together with the session, repository and stream it works on, and counts
// the state changes it publishes.
class GroupChatHeaderTest : public ::testing::Test {
protected:
    using Events = async::StreamController<GroupConversationEvent>;
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
    std::shared_ptr<HeldGroups> repository;
    std::unique_ptr<Events> events;
    std::unique_ptr<GroupChatHeaderController> header;
    int publications = 0;

    GroupChatHeaderController& make(bool withEvents = true) {
        repository = std::make_shared<HeldGroups>();
        events = std::make_unique<Events>(Events::Delivery::Synchronous);
        GroupChatHeaderController::Collaborators c;
        c.repository = repository;
        c.currentUserId = QStringLiteral("me");
        // Without this the stream controller still exists, but the header does not listen to it.
        if (withEvents) c.events = events->stream();
        c.session = life.guard();
        header = std::make_unique<GroupChatHeaderController>(testing::groupConversation(QStringLiteral("g1"), QStringLiteral("Família")), std::move(c));
        QObject::connect(header.get(), &state::ControllerBase::stateChanged, [this] { ++publications; });
        // Counting starts here, so a test sees just the changes that follow construction.
        publications = 0;
        return *header;
    }
    const GroupChatHeaderState& state() const { return header->state(); }
    void deliver(const std::vector<GroupConversationEvent>& sequence) {
        for (const GroupConversationEvent& e : sequence) events->add(e);
        clock.pump();
    }
    // Returns while the read may still be unanswered. The load goes on after the local task is
    // gone, and a later answer followed by a pump completes it.
    void load() {
        QCoro::Task<void> started = header->load();
        clock.pump();
    }
    void TearDown() override {
        // Ends reads a test left open, so that no coroutine stays waiting. The repository is null
        // if make() was never called.
        if (repository) repository->details.failUnanswered();
        clock.pump();
    }
};

TEST_F(GroupChatHeaderTest, SnapshotsAreTakenByTheGroupsUpdateTimeNotByArrival) {
    struct Case {
        const char* name;
        std::vector<GroupConversationEvent> sequence;
        QString title;
        std::int64_t memberCount;
        std::int64_t updatedAt;
        int publications;
    };
    // Only a strictly older snapshot is ignored: after time 20, one of 10 is dropped and another
    // of 20 is applied. In the repeated delivery the second e1 carries the later time 30 and is
    // still dropped, because its id was seen. An update time of -1 stands for no snapshot at all.
    const std::vector<Case> cases{
        {"a rename", {event(Type::updated, "e1", details("Família Souza", 3, 20))}, "Família Souza", 3, 20, 1},
        {"an older snapshot after a newer one is ignored",
         {event(Type::updated, "e1", details("Novo", 3, 20)), event(Type::updated, "e2", details("Velho", 2, 10))},
         "Novo", 3, 20, 1},
        {"one of the same time is applied",
         {event(Type::updated, "e1", details("Primeiro", 3, 20)), event(Type::updated, "e2", details("Segundo", 4, 20))},
         "Segundo", 4, 20, 2},
        {"the same delivery twice is applied once",
         {event(Type::membersAdded, "e1", details("G", 4, 20)), event(Type::membersAdded, "e1", details("G", 5, 30))},
         "G", 4, 20, 1},
        {"another member's removal brings its snapshot and keeps the chat",
         {removal("e1", "bia", false, details("G", 2, 20))}, "G", 2, 20, 1},
        {"an event without a snapshot changes nothing", {removal("e1", "bia", false)}, "Família", 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, since the event ids repeat and would otherwise count as
        // seen.
        make();
        deliver(c.sequence);
        EXPECT_EQ(state().conversation.title, c.title);
        if (c.updatedAt >= 0) {
            EXPECT_EQ(state().conversation.memberCount, c.memberCount);
            EXPECT_EQ(state().groupUpdatedAt, formatting::Instant::fromMillisecondsSinceEpoch(c.updatedAt));
        } else {
            EXPECT_EQ(state().groupUpdatedAt, std::nullopt);
        }
        EXPECT_EQ(state().conversation.members.size(), 1) << "the members stay the conversation's";
        EXPECT_FALSE(state().removed);
        EXPECT_EQ(publications, c.publications);
    }
}

TEST_F(GroupChatHeaderTest, OnlyTheUsersOwnRemovalOrTheDeletionEndsTheChat) {
    struct Case {
        const char* name;
        std::vector<GroupConversationEvent> sequence;
        bool removed;
        int publications;
    };
    // A repeated removal publishes once. In the last case the removal and the later snapshot
    // publish one change each, so two, and removed stays true although the group shows a new name.
    const std::vector<Case> cases{
        {"the user removed", {removal("e1", "me", true)}, true, 1},
        {"delivered twice", {removal("e1", "me", true), removal("e1", "me", true)}, true, 1},
        {"the deletion", {event(Type::deleted, "e1")}, true, 1},
        {"someone else removed", {removal("e1", "bia", false)}, false, 0},
        {"a removal flag naming someone else", {removal("e1", "bia", true)}, false, 0},
        {"another group's deletion", {[] {
             GroupConversationEvent e = event(Type::deleted, "e1");
             e.conversationId = QStringLiteral("g2");
             return e;
         }()},
         false, 0},
        {"added again later: the snapshot shows, the removal stays",
         {removal("e1", "me", true), event(Type::membersAdded, "e2", details("De volta", 3, 40))}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        deliver(c.sequence);
        EXPECT_EQ(state().removed, c.removed);
        EXPECT_EQ(publications, c.publications);
    }
    // The controller here is the one from the last case, so this relies on that case staying at
    // the end of the table.
    EXPECT_EQ(state().conversation.title, QStringLiteral("De volta"));
}

TEST_F(GroupChatHeaderTest, ALoadReadsTheDetailsOnceAndYieldsToNewerSnapshots) {
    make();
    load();
    EXPECT_TRUE(state().loading);
    load();
    EXPECT_EQ(repository->details.asked.size(), 1u) << "one read at a time";
    // The event's snapshot has time 50 and the read answered next has 40, so the read ends the
    // loading but its older details are not shown.
    deliver({event(Type::updated, "e1", details("Do evento", 4, 50))});
    repository->details.answer(0, details("Da leitura", 3, 40));
    clock.pump();
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().conversation.title, QStringLiteral("Do evento"));

    load();
    // Index 1 is the second read asked for. Its time of 60 is above the 50 shown, so this one is
    // taken.
    repository->details.answer(1, details("Lida depois", 5, 60));
    clock.pump();
    EXPECT_EQ(state().conversation.title, QStringLiteral("Lida depois"));
    EXPECT_EQ(state().conversation.memberCount, 5);

    load();
    repository->details.fail(2, std::make_exception_ptr(GroupConversationException(GroupConversationErrorKind::network)));
    clock.pump();
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().conversation.title, QStringLiteral("Lida depois")) << "a failure keeps what is shown";
}

TEST_F(GroupChatHeaderTest, WithoutEventsALoadStillWorks) {
    make(false);
    // Nobody listens to this stream, so the event is lost and its time of 50 is not recorded. That
    // is why the read with time 40 is accepted afterwards.
    deliver({event(Type::updated, "e1", details("Do evento", 4, 50))});
    EXPECT_EQ(publications, 0);
    load();
    repository->details.answer(0, details("Da leitura", 3, 40));
    clock.pump();
    EXPECT_EQ(state().conversation.title, QStringLiteral("Da leitura"));
}

TEST_F(GroupChatHeaderTest, NothingArrivesAfterDisposalOrTheSessionsEnd) {
    for (const bool disposal : {true, false}) {
        SCOPED_TRACE(disposal ? "disposal" : "session end");
        // Each pass needs a live session, as one of them ends it.
        life = auth::SessionLife{auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1}};
        make();
        load();
        if (disposal) {
            header->dispose();
            header->dispose();
            deliver({event(Type::deleted, "e1")});
        } else {
            life.end();
        }
        // Reset after the ending itself, so what is counted is the effect of the late answer
        // alone.
        publications = 0;
        repository->details.answer(0, details("Tarde", 9, 90));
        clock.pump();
        EXPECT_EQ(publications, 0);
        EXPECT_EQ(state().conversation.title, QStringLiteral("Família"));
        load();
        // The load after the end asks for nothing: the one read counted is the one started before
        // it.
        EXPECT_EQ(repository->details.asked.size(), 1u);
    }
}

}  // namespace
}  // namespace trivalo::conversations
