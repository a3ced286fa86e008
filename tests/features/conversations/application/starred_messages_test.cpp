/*
 * Checks the store of starred messages in its three forms: in memory, durable on top of a local
 * history, and locked. The first tests drive a store directly; for the durable form a scripted
 * history holds each read or change until the test answers it, so the order of calls and the state
 * between them can be checked. The last two go through the provider and change the session or the
 * history's view to see when a store is reloaded, kept or replaced. Time is fake throughout, so
 * queued work moves on only when a test pumps the clock or drains the microtasks.
 */
#include "features/conversations/application/starred_messages.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/chat_registry_providers.h"
#include "features/conversations/application/chat_stores_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using auth::StoredAuthenticatedSession;
using testing::ScriptedStoreHistory;

const QString g = QStringLiteral("g");
// User id and generation together name the session; the provider tests sign in with this same pair
// so that views shown for the owner match.
const StoredAuthenticatedSession owner{QStringLiteral("user-a"), 2};

// An empty id stands for a local copy the server has not named yet; an empty client id leaves the
// server id as the only thing to match on.
ChatMessage message(const QString& id, const QString& clientId, const QString& sender = QStringLiteral("rui"),
                    const QString& conversationId = g, std::int64_t ms = 1000) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.senderId = sender;
    fields.conversationId = conversationId;
    fields.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(ms);
    return ChatMessage(fields);
}

// Gives nullopt while the future is pending, which keeps "not answered yet" apart from an answer
// of false.
std::optional<bool> answerOf(const async::Future<bool>& future) {
    if (!future.isCompleted()) return std::nullopt;
    bool value = false;
    future.then([&value](const bool& v) { value = v; });
    // The callback writes to a local variable by reference, so it has to run before the return;
    // without the drain the initial false could be reported for a true answer.
    async::drainMicrotasks();
    return value;
}

TEST(StarredMessages, TheMemoryFormMatchesByIdOrByClientIdAndSender) {
    async::FakeClock clock;
    StarredMessages stars;
    QStringList told;
    QObject::connect(&stars, &StarredMessages::changed, [&](const QString& id) { told.append(id); });

    const ChatMessage local = message(QString(), QStringLiteral("c1"), QStringLiteral("ana"));
    const struct Case {
        const char* what;
        ChatMessage message;
        QString conversation;
        // The answer expected from setSelected. The last case is accepted, and the star it leaves
        // is what the checks after the loop build on.
        bool applied;
    } refusals[] = {
        {"neither id nor client id", message(QString(), QString()), g, false},
        {"another conversation's message", message(QStringLiteral("m1"), QString()), QStringLiteral("h"), false},
        {"a local copy", local, g, true},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answerOf(stars.setSelected(c.conversation, c.message, true)), c.applied);
    }
    // Starring again keeps one entry; the server copy of the same message is the starred one.
    stars.setSelected(g, local, true);
    EXPECT_EQ(stars.forConversation(g).size(), 1u);
    // The star was set on a copy without an id, yet m7 matches because client id and sender both
    // agree. The next check changes just the sender to rui and must fail: a client id counts only
    // together with who sent it.
    EXPECT_TRUE(stars.isStarred(g, message(QStringLiteral("m7"), QStringLiteral("c1"), QStringLiteral("ana"))));
    EXPECT_FALSE(stars.isStarred(g, message(QStringLiteral("m7"), QStringLiteral("c1"), QStringLiteral("rui"))));
    EXPECT_FALSE(stars.isStarred(QStringLiteral("h"), local));
    EXPECT_EQ(stars.forConversation(g).front().createdAtMs, 1000);

    // Stars of messages gone from the conversation go; a clear of nothing tells nobody.
    stars.setSelected(g, message(QStringLiteral("m2"), QString()), true);
    // Forgets the signals of the starring above, so that the list compared below holds those of
    // the removals alone.
    told.clear();
    // Two entries are held here, c1 and m2. Only m2 is named as still present, so c1 goes and one
    // signal for g follows; the same call again finds nothing to drop and stays silent.
    stars.removeMissing(g, {message(QStringLiteral("m2"), QString())});
    EXPECT_EQ(stars.forConversation(g).size(), 1u);
    stars.removeMissing(g, {message(QStringLiteral("m2"), QString())});
    stars.clearConversation(QStringLiteral("h"));
    EXPECT_EQ(told, QStringList{g});
    stars.remove(g, message(QStringLiteral("m2"), QString()));
    EXPECT_TRUE(stars.forConversation(g).empty());
}

// A durable store wired to a scripted history, with its change signals recorded. The callbacks
// capture this, so the history is declared before the store, which is then destroyed first, and
// the object must not be copied or moved.
struct DurableStars {
    async::FakeClock clock;
    ScriptedStoreHistory history;
    std::shared_ptr<StarredMessages> stars = StarredMessages::durable(
        [this] { return history.readStars(owner); },
        [this](StarredEntry entry, bool starred) { return history.setStar(owner, entry, starred); },
        [this](QString id) { return history.clearStars(owner, id); });
    QStringList told;

    DurableStars() {
        QObject::connect(stars.get(), &StarredMessages::changed, [this](const QString& id) { told.append(id); });
    }
    // Answers the waiting call, with the given error code or, without one, as a success, and
    // returns that call's name. The first pump lets queued work reach the history; the second lets
    // the store act on the answer.
    QString answer(std::optional<QString> code = std::nullopt) {
        clock.pump();
        const QString what = history.answer(code);
        clock.pump();
        return what;
    }
    // Brings the store to its available state: the entries are put in the history first, then one
    // read is asked for and answered.
    void load(std::vector<StarredEntry> entries) {
        history.stars = std::move(entries);
        stars->refresh();
        EXPECT_EQ(answer(), QStringLiteral("read stars"));
    }
};

// Every change goes through the queue and is followed by a reload: a star shows once the history
// holds it, in the history's order, and two changes never interleave.
TEST(StarredMessages, DurableChangesRunOneAfterAnotherEachFollowedByAReload) {
    DurableStars d;
    // No pump comes before value(), so the refusal must already be complete; a queued change would
    // still be pending and value() would throw.
    EXPECT_FALSE(answerOf(d.stars->setSelected(g, message(QStringLiteral("m1"), QString()), true)).value())
        << "unavailable before the first read";
    d.load({});
    EXPECT_TRUE(d.stars->isAvailable());

    const ChatMessage m1 = message(QStringLiteral("m1"), QString());
    const ChatMessage m2 = message(QStringLiteral("m2"), QString());
    const async::Future<bool> first = d.stars->setSelected(g, m1, true);
    const async::Future<bool> second = d.stars->setSelected(g, m2, true);
    // Both changes are queued, but only the first has reached the history; the second waits until
    // the first one's reload is over.
    d.clock.pump();
    EXPECT_EQ(d.history.pendingCalls(), QStringList{QStringLiteral("star m1")});
    EXPECT_FALSE(d.stars->isStarred(g, m1));
    // The test sets what the reload will find before it answers the change, so m1 becomes starred
    // through the read and not through the change itself.
    d.history.stars = {starredEntryFor(g, m1)};
    EXPECT_EQ(d.answer(), QStringLiteral("star m1"));
    EXPECT_EQ(d.answer(), QStringLiteral("read stars"));
    EXPECT_TRUE(d.stars->isStarred(g, m1));
    EXPECT_EQ(answerOf(first), true);
    EXPECT_EQ(d.history.pendingCalls(), QStringList{QStringLiteral("star m2")});
    d.history.stars = {starredEntryFor(g, m1), starredEntryFor(g, m2)};
    // The two answers are for "star m2" and then for the read that follows it.
    d.answer();
    d.answer();
    EXPECT_EQ(answerOf(second), true);
    EXPECT_EQ(d.history.made, (QStringList{QStringLiteral("read stars"), QStringLiteral("star m1"),
                                           QStringLiteral("read stars"), QStringLiteral("star m2"),
                                           QStringLiteral("read stars")}));
    // The history is the truth: nothing is dropped here.
    d.stars->removeMissing(g, {});
    EXPECT_EQ(d.stars->forConversation(g).size(), 2u);
}

// A refused change answers false and leaves the entries; the queue carries on with the next one.
TEST(StarredMessages, ARefusedChangeAnswersFalseAndDoesNotBlockTheNext) {
    DurableStars d;
    const ChatMessage m1 = message(QStringLiteral("m1"), QString());
    d.load({starredEntryFor(g, m1)});
    d.told.clear();
    const async::Future<bool> refused = d.stars->setSelected(g, message(QStringLiteral("m2"), QString()), true);
    const async::Future<bool> next = d.stars->setSelected(g, m1, false);
    EXPECT_EQ(d.answer(QStringLiteral("star_unavailable")), QStringLiteral("star m2"));
    EXPECT_EQ(answerOf(refused), false);
    EXPECT_EQ(d.stars->forConversation(g).size(), 1u);
    EXPECT_TRUE(d.told.isEmpty());
    // No read stands between the refused change and this one: a refusal skips the reload, and the
    // queue goes straight on.
    EXPECT_EQ(d.history.pendingCalls(), QStringList{QStringLiteral("unstar m1")});
    d.history.stars = {};
    d.answer();
    d.answer();
    EXPECT_EQ(answerOf(next), true);
    EXPECT_FALSE(d.stars->isStarred(g, m1));
    // One signal for the whole test: the refusal gave none, and the reload after the unstar
    // reported g.
    EXPECT_EQ(d.told, QStringList{g});
}

// A history that cannot be read empties the store and marks it failed; a retry that reads it
// makes it available again. Refreshes asked while one runs fold into one more pass.
TEST(StarredMessages, AFailedReadLeavesTheStoreFailedUntilARefreshReadsAgain) {
    DurableStars d;
    const ChatMessage m1 = message(QStringLiteral("m1"), QString());
    d.load({starredEntryFor(g, m1)});
    d.told.clear();
    d.stars->refresh();
    EXPECT_EQ(d.answer(QStringLiteral("worker_unavailable")), QStringLiteral("read stars"));
    EXPECT_TRUE(d.stars->isFailed());
    EXPECT_FALSE(d.stars->isAvailable());
    EXPECT_TRUE(d.stars->entries().empty());
    // The loss of all entries is told once, with an empty id in place of a conversation's.
    EXPECT_EQ(d.told, QStringList{QString()});

    d.history.made.clear();
    const async::Future<bool> retry = d.stars->refresh();
    // Starts the first read, so that the two refreshes below arrive while it is under way. Three
    // requests then make two reads: the running one and a single pass for both latecomers.
    d.clock.pump();
    d.stars->refresh();
    d.stars->refresh();
    d.answer();
    d.answer();
    EXPECT_TRUE(d.history.waiting.empty());
    EXPECT_EQ(d.history.made, (QStringList{QStringLiteral("read stars"), QStringLiteral("read stars")}));
    EXPECT_EQ(answerOf(retry), true);
    // The scripted history still holds m1 from the load, so a successful read alone brings the
    // star back.
    EXPECT_TRUE(d.stars->isStarred(g, m1));
    EXPECT_FALSE(d.stars->isFailed());
}

TEST(StarredMessages, LockedAndEndedStoresRefuseEveryChange) {
    async::FakeClock clock;
    const std::shared_ptr<StarredMessages> locked = StarredMessages::locked();
    EXPECT_TRUE(locked->isLocked());
    EXPECT_EQ(answerOf(locked->setSelected(g, message(QStringLiteral("m1"), QString()), true)), false);
    EXPECT_EQ(answerOf(locked->refresh()), false);

    DurableStars d;
    // The store must be available first; otherwise the change would be refused for that reason and
    // the test would say nothing about dispose.
    d.load({});
    const async::Future<bool> queued = d.stars->setSelected(g, message(QStringLiteral("m1"), QString()), true);
    // Disposed before any pump, while the change is still in the queue: its future must end with
    // false and not stay pending.
    d.stars->dispose();
    d.clock.pump();
    EXPECT_EQ(answerOf(queued), false);
    EXPECT_TRUE(d.history.waiting.empty()) << "an action that had not started does not reach the history";
}

// The provider's durable store reloads on each new revision or issue of the owner's history, and
// is kept while the owner and the history stay the same.
TEST(StarredMessagesProvider, TheOwnersHistoryDrivesTheReloads) {
    async::FakeClock clock;
    auto history = std::make_shared<ScriptedStoreHistory>();
    // The override reads this variable by reference, so a new value takes effect only once the
    // session provider is invalidated and read again.
    AuthState auth = AuthState::signedIn(owner.userId, owner.generation);
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return true; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
        state::overrideWith(chatStoreHistoryProvider,
                            [&](state::Ref&) -> std::shared_ptr<ChatStoreHistory> { return history; }),
    }};
    const std::shared_ptr<StarredMessages> stars = container.read(starredMessagesProvider);
    EXPECT_FALSE(stars->isAvailable());
    const struct Step {
        const char* what;
        ChatStoreHistory::View view;
        bool reads;
    } steps[] = {
        {"not read yet", {owner, 0, std::nullopt}, false},
        {"an issue before any read", {owner, 0, QStringLiteral("history_unavailable")}, true},
        {"someone else's history", {StoredAuthenticatedSession{QStringLiteral("user-b"), 1}, 4, std::nullopt}, false},
        {"a new revision", {owner, 5, std::nullopt}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        history->made.clear();
        history->show(step.view);
        clock.pump();
        EXPECT_EQ(history->made, step.reads ? QStringList{QStringLiteral("read stars")} : QStringList{});
        // Answers whatever the step started, so that the next one begins with no read under way
        // and its own reads are counted alone.
        while (!history->waiting.empty()) {
            history->answer();
            clock.pump();
        }
    }
    EXPECT_TRUE(stars->isAvailable());

    container.invalidate(auth::sessionAuthStateProvider);
    clock.pump();
    // The session provider is rebuilt with an equal state, and the very same store must come back,
    // still active; a new one would have to read the history again.
    EXPECT_EQ(container.read(starredMessagesProvider), stars);
    EXPECT_TRUE(stars->isActive());

    auth = AuthState::signedOut();
    container.invalidate(auth::sessionAuthStateProvider);
    // Reading after the sign-out builds the locked store; the owner's store, still held here, must
    // have been ended by then.
    const std::shared_ptr<StarredMessages> locked = container.read(starredMessagesProvider);
    clock.pump();
    EXPECT_TRUE(locked->isLocked());
    EXPECT_FALSE(stars->isActive());
}

// Without a local history the stars live in memory, one store per owner: a rebuild for the same
// owner keeps them, whoever signs in next has none.
TEST(StarredMessagesProvider, InMemoryEachOwnerKeepsItsOwnStars) {
    async::FakeClock clock;
    AuthState auth = AuthState::signedIn(owner.userId, owner.generation);
    state::ProviderContainer container{{
        state::overrideWith(auth::localHistoryEnabledProvider, [](state::Ref&) { return false; }),
        state::overrideWith(auth::sessionAuthStateProvider, [&](state::Ref&) { return auth; }),
    }};
    const ChatMessage m = message(QStringLiteral("m1"), QString());
    // Starred as the owner before the steps run; each step then looks for this same message in the
    // store its session gets.
    container.read(starredMessagesProvider)->setSelected(g, m, true);
    const struct Step {
        const char* what;
        AuthState auth;
        bool starred;
    } steps[] = {
        {"the same session again", AuthState::signedIn(owner.userId, owner.generation), true},
        {"someone else", AuthState::signedIn(QStringLiteral("user-b"), 1), false},
        {"signed out", AuthState::signedOut(), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        auth = step.auth;
        container.invalidate(auth::sessionAuthStateProvider);
        EXPECT_EQ(container.read(starredMessagesProvider)->isStarred(g, m), step.starred);
    }
}

}  // namespace
}  // namespace trivalo::conversations
