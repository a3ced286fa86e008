/*
 * Pins down how two copies of a message are recognised and combined, and how whole lists of them
 * are merged. Matching comes first, by server id or client id; a matched pair is then reconciled
 * into one copy whose id, text, status and marks come from both sides; lists apply this pair by
 * pair and end up ordered by time. The expectations guard against losing progress, such as a
 * delivered message falling back to sent or a deleted one returning. A last test covers a registry
 * that remembers conversation keys by id.
 */
#include "features/conversations/application/message_merge.h"
#include "messages_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using namespace testing;
using message_merge::MergeContext;
using S = LocalMessageStatus;

const Conversation chat = directChat();
// The viewer is me and the chat has one other member, so marks by peer are what lift the status of
// my messages.
const MergeContext context{chat, me};

// The id, status and text expected after reconciling existing with incoming, in that order. Rows
// that give a Msg no text expect "hi", which it has by default.
struct PairCase {
    const char* name;
    Msg existing;
    Msg incoming;
    QString id;
    S status;
    QString content;
};

// Pairs of copies of one message → the copy the list keeps.
TEST(MessageMergeTest, PairsOfCopiesSettleOnOneCopyAndStatus) {
    const QString server = QStringLiteral("server text");
    const QStringList toPeer{peer};
    // In the first row local:k1 is pending and m1 is sent with peer among its receivers: the
    // result takes the server's id and text, and the mark lifts sent to delivered. A failed copy
    // stays failed against another local: copy, even one marked sent, while the server copy m1
    // turns it into sent. Otherwise the further status wins, so delivered against a bare sent
    // stays delivered.
    const std::vector<PairCase> cases = {
        {"pending local then server copy delivered to the peer",
         {"local:k1", "k1", me, 1, S::pending}, {"m1", "k1", me, 1, S::sent, toPeer, {}, server}, "m1", S::delivered, server},
        {"server copy then a late pending local copy keeps the server copy",
         {"m1", "k1", me, 1, S::sent, {}, {}, server}, {"local:k1", "k1", me, 1, S::pending}, "m1", S::sent, server},
        {"failed local then server copy becomes sent",
         {"local:k1", "k1", me, 1, S::failed}, {"m1", "k1", me, 1, S::sent}, "m1", S::sent, "hi"},
        {"failed local then a new pending attempt stays failed",
         {"local:k1", "k1", me, 1, S::failed}, {"local:k1", "k1", me, 1, S::pending}, "local:k1", S::failed, "hi"},
        {"failed local then a local copy marked sent stays failed",
         {"local:k1", "k1", me, 1, S::failed}, {"local:k1", "k1", me, 1, S::sent}, "local:k1", S::failed, "hi"},
        {"server copy read by the peer outranks delivered",
         {"m1", "k1", me, 1, S::delivered}, {"m1", "k1", me, 1, S::sent, {}, toPeer}, "m1", S::read, "hi"},
        {"a copy never goes back: delivered stays over a bare sent copy",
         {"m1", "k1", me, 1, S::delivered}, {"m1", "k1", me, 1, S::sent}, "m1", S::delivered, "hi"},
        {"my own marks do not count in a direct chat",
         {"m1", "k1", me, 1, S::sent}, {"m1", "k1", me, 1, S::sent, {me}, {me}}, "m1", S::sent, "hi"},
        {"an incoming message keeps its own status",
         {"m2", "", peer, 1, S::sent}, {"m2", "", peer, 1, S::sent, {me}, {me}, server}, "m2", S::sent, server},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage existing = c.existing.make();
        const ChatMessage incoming = c.incoming.make();
        // Reconciling is meant for copies of one message, so a row whose pair does not match ends
        // the test before its result is judged.
        ASSERT_TRUE(message_merge::sameMessage(existing, incoming));
        const ChatMessage merged = message_merge::reconcile(existing, incoming, context);
        EXPECT_EQ(merged.id(), c.id);
        EXPECT_EQ(merged.localStatus(), c.status);
        EXPECT_EQ(merged.content(), c.content);
    }
}

TEST(MessageMergeTest, SameMessageNeedsAServerIdOrANonEmptyClientId) {
    struct Case {
        const char* name;
        Msg a;
        Msg b;
        bool same;
    };
    // Equal server ids are enough whatever the client ids say, as with m1/x and m1/y. Ids starting
    // with local: do not count by themselves, so the two equal "local:" ids fail, and an empty
    // client id links nothing.
    const std::vector<Case> cases = {
        {"equal server ids", {"m1", "x"}, {"m1", "y"}, true},
        {"equal local ids without client ids", {"local:", ""}, {"local:", ""}, false},
        {"empty ids and client ids", {"", ""}, {"", ""}, false},
        {"different server ids, one client id", {"m1", "k"}, {"m2", "k"}, true},
        {"a local copy meets its server copy", {"local:k", "k"}, {"m9", "k"}, true},
        {"different client ids", {"local:a", "a"}, {"local:b", "b"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_merge::sameMessage(c.a.make(), c.b.make()), c.same);
    }
}

TEST(MessageMergeTest, TombstonesAreNeverRevivedByTheSameId) {
    // Messages are changed through their fields and built again, which is how the deletion marks
    // are put on here.
    ChatMessage::Fields deleted = Msg{"m1", "k1", peer, 1}.make().fields();
    deleted.content = QStringLiteral("deleted");
    deleted.deletedAt = *formatting::Instant::utc(2024, 1, 2);
    ChatMessage::Fields hidden = Msg{"m1", "k1", peer, 1}.make().fields();
    hidden.hiddenForMeAt = *formatting::Instant::utc(2024, 1, 2);
    const ChatMessage undeleted = Msg{"m1", "k1", peer, 1, S::sent, {}, {}, "back"}.make();

    // The incoming copy has the same id, the text "back" and no deletion mark, as an older page
    // might still deliver it. Both the mark and the text "deleted" have to survive.
    const ChatMessage afterDeleted = message_merge::reconcile(ChatMessage(deleted), undeleted, context);
    EXPECT_TRUE(afterDeleted.deletedAt());
    EXPECT_EQ(afterDeleted.content(), QStringLiteral("deleted"));

    EXPECT_TRUE(message_merge::reconcile(ChatMessage(hidden), undeleted, context).hiddenForMeAt());
    EXPECT_TRUE(message_merge::reconcile(ChatMessage(hidden), ChatMessage(deleted), context).hiddenForMeAt());
    // Hidden wins over deleted without mixing the two: the result is the hidden copy, and the
    // other's deletedAt is not added to it.
    EXPECT_FALSE(message_merge::reconcile(ChatMessage(hidden), ChatMessage(deleted), context).deletedAt());

    // A newer tombstone does replace an older deleted copy.
    EXPECT_TRUE(message_merge::reconcile(ChatMessage(deleted), ChatMessage(hidden), context).hiddenForMeAt());
}

TEST(MessageMergeTest, MergedFieldsTakeTheUnionOrTheLatestKnownValue) {
    ChatMessage::Fields existing = Msg{"m1", "k1", me, 1, S::sent, {"a"}, {"a"}}.make().fields();
    existing.reactions = {MessageReaction("👍", {"a"}), MessageReaction("😂", {"x"})};
    existing.contactCard = MessageContactCard{QStringLiteral("0123456789abcdef01234567"), QStringLiteral("Ana")};
    existing.replyTo = MessageReply{"m0", "a", "A", "quoted"};
    ChatMessage::Fields incoming = Msg{"m1", "k1", me, 1, S::sent, {"b", "a"}, {}}.make().fields();
    // The order differs from the existing copy on purpose. The result keeps the existing order, 👍
    // then 😂, and appends the new ❤. An empty user list does not erase x from 😂, because the users
    // of both sides are united.
    incoming.reactions = {MessageReaction("😂", {}), MessageReaction("👍", {"b"}), MessageReaction("❤", {"c"})};

    const ChatMessage merged = message_merge::reconcile(ChatMessage(existing), ChatMessage(incoming), context);
    EXPECT_EQ(merged.deliveredTo(), (QStringList{"a", "b"}));
    // The incoming copy names no reader, which is taken as not knowing rather than as a
    // withdrawal, so a stays.
    EXPECT_EQ(merged.readBy(), QStringList{"a"});
    EXPECT_EQ(merged.reactions(), (QList<MessageReaction>{MessageReaction("👍", {"a", "b"}),
                                                          MessageReaction("😂", {"x"}), MessageReaction("❤", {"c"})}));
    EXPECT_TRUE(merged.contactCard());
    ASSERT_TRUE(merged.replyTo());
    EXPECT_EQ(merged.replyTo()->messageId, QStringLiteral("m0"));

    // A card is carried over only between copies with one id.
    ChatMessage::Fields local = incoming;
    local.id = QStringLiteral("local:k1");
    EXPECT_FALSE(message_merge::reconcile(ChatMessage(existing), ChatMessage(local), context).contactCard());

    // Reactions whose users all left are dropped.
    EXPECT_TRUE(message_merge::mergeReactions({MessageReaction("👍", {})}, {MessageReaction("👍", {})}).isEmpty());
}

TEST(MessageMergeTest, MergedListsKeepInputOrderForEqualInstants) {
    const QList<ChatMessage> first = {Msg{"b", "", peer, 5}.make(), Msg{"a", "", peer, 5}.make(),
                                      Msg{"z", "", peer, 1}.make()};
    const QList<ChatMessage> second = {Msg{"c", "", peer, 5}.make(), Msg{"a", "", peer, 5, S::read}.make()};
    const QList<ChatMessage> merged = message_merge::mergeMessages(first, second, context);
    // The instants are 5, 5, 1 and 5, 5. The earliest, z, moves to the front and the equal ones
    // keep the order in which they were met: b and a from the first list, then c from the second.
    // The second copy of a adds no entry but updates the first in place.
    EXPECT_EQ(idsOf(merged), (QStringList{"z", "b", "a", "c"}));
    EXPECT_EQ(merged[2].localStatus(), S::read);
    // Merging the result again changes nothing in the order.
    EXPECT_EQ(idsOf(message_merge::mergeMessages(merged, merged, context)), idsOf(merged));
}

TEST(MessageMergeTest, QueuedTextAndItsServerCopyBecomeOneEntry) {
    const QList<ChatMessage> queued = {Msg{"local:k1", "k1", me, 3, S::pending}.make()};
    const QList<ChatMessage> page = {Msg{"m1", "k1", me, 3, S::sent, {peer}}.make(), Msg{"m2", "", peer, 2}.make()};
    const QList<ChatMessage> merged = message_merge::mergeMessages(queued, page, context);
    // The queued text and m1 share k1, so they make one entry under the server's id, placed after
    // m2 because 3 is later than 2.
    EXPECT_EQ(idsOf(merged), (QStringList{"m2", "m1"}));
    EXPECT_EQ(merged[1].localStatus(), S::delivered);
}

}  // namespace
}  // namespace trivalo::conversations

#include "features/conversations/application/message_provider_key_registry.h"

namespace trivalo::conversations {
namespace {

// Keys are whole conversations grouped by id: first and renamed share an id but differ in title,
// so both are kept, and first appears once although it was registered twice. After a removal the
// id takes no new key until restore, which is why the second remove returns nothing.
TEST(MessageProviderKeyRegistryTest, RemovalHandsBackEveryKeyOfTheIdAndKeepsItInertUntilRestored) {
    MessageProviderKeyRegistry registry;
    const Conversation first = testing::directChat();
    const Conversation renamed = first.copyWith({.title = QStringLiteral("New title")});
    registry.registerKey(first);
    registry.registerKey(renamed);
    registry.registerKey(first);
    registry.unregisterKey(renamed);
    registry.registerKey(renamed);

    EXPECT_EQ(registry.remove(first.id), (QList<Conversation>{first, renamed}));
    EXPECT_TRUE(registry.isRemoved(first.id));
    registry.registerKey(first);  // a list built meanwhile is not remembered
    EXPECT_TRUE(registry.remove(first.id).isEmpty());

    registry.restore(first.id);
    EXPECT_FALSE(registry.isRemoved(first.id));
    registry.registerKey(first);
    registry.unregisterKey(first);
    // Empty here for another reason than above: the id was accepted again, and unregisterKey took
    // its one key out.
    EXPECT_TRUE(registry.remove(first.id).isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
