/*
 * Drives the outbox from enqueue to server answer over a real store on disk, with a REST client
 * whose posts wait for the test and a clock the test moves. A text is queued, the outbox goes
 * online, and the record is marked dispatched and posted; the answer then confirms it, fails it or
 * leaves it for a retry. Tests compare three things: the store's states, the outbox's own view and
 * the posts made. Coroutines continue only when the clock is pumped, so each step is followed by a
 * pump or an advance before its effects are checked.
 */
#include "features/conversations/application/local_outbox_controller.h"

#include "core/async/completer.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "features/conversations/domain/message_text_rules.h"
#include "support/fake_clock.h"
#include "trivalo_local_history/local_history_store.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using auth::StoredAuthenticatedSession;
using history::OutboxRecord;
using history::OutboxState;
using history::VersionedPayload;
using network::ApiErrorKind;
using network::ApiException;
using network::Json;
using namespace std::chrono_literals;

const QString userA = QStringLiteral("user-a");
// The number tells two sessions of the same user apart: signing in again later is {userA, 2},
// which does not equal this one.
const StoredAuthenticatedSession owner{userA, 1};
// 24 hex digits, the form enqueue accepts; one case cuts this id to 23 to have it refused.
const QString convA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString convB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");

std::string u(const QString& text) { return text.toStdString(); }

// Pads `n` with zeros to twelve digits, so 5 ends in "000000000005". Text order then follows the
// number, which the test of records from the same millisecond relies on. The fixed part has the
// form of a version 4 UUID.
QString clientIdNumber(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// The history controller as the outbox sees it, over a real store: the store decides order,
// states, capacity and what cancel removes.
class StoreOutboxHistory final : public LocalHistoryOutboxAccess {
public:
    // The scope names the user but not the session number, so a record stored during session 1 can
    // still be sent during session 2.
    explicit StoreOutboxHistory(const QString& path)
        : store(history::LocalHistoryStore::open(path, std::vector<int>(32, 7),
                                                 history::OwnerScope(QStringLiteral("env"), userA, QStringLiteral("dev")))) {}

    std::optional<StoredAuthenticatedSession> shown = owner;
    bool ready = true;
    // Three answers are possible: `true` or no entry for an available conversation, `false` for
    // one known to be unavailable, and `nullopt` for one the history knows nothing about.
    std::map<QString, std::optional<bool>> availability;
    int synchronizations = 0;
    // Whole-outbox reads.
    int reads = 0;
    std::unique_ptr<history::LocalHistoryStore> store;

    std::optional<StoredAuthenticatedSession> shownIdentity() const override { return shown; }
    bool localStorageReady() const override { return ready; }

    QCoro::Task<std::vector<OutboxRecord>> outgoing(StoredAuthenticatedSession who) override {
        require(who);
        ++reads;
        co_return store->outgoing(std::nullopt, 1000);
    }
    QCoro::Task<OutboxRecord> enqueueOutgoing(StoredAuthenticatedSession who, OutboxRecord record,
                                              std::optional<QString> sentDraft) override {
        require(who);
        co_return store->enqueueOutgoing(record, sentDraft);
    }
    QCoro::Task<std::optional<bool>> conversationAvailable(StoredAuthenticatedSession who, QString id) override {
        require(who);
        const auto known = availability.find(id);
        co_return known == availability.end() ? std::optional<bool>(true) : known->second;
    }
    QCoro::Task<std::optional<OutboxRecord>> markOutgoingDispatched(StoredAuthenticatedSession who, QString id) override {
        require(who);
        co_return store->markOutgoingDispatched(id);
    }
    QCoro::Task<std::optional<OutboxRecord>> confirmOutgoing(StoredAuthenticatedSession who, QString id,
                                                             VersionedPayload confirmation) override {
        require(who);
        co_return store->confirmOutgoing(id, confirmation);
    }
    QCoro::Task<bool> failOutgoing(StoredAuthenticatedSession who, QString id) override {
        require(who);
        co_return store->failOutgoing(id);
    }
    QCoro::Task<bool> cancelOutgoing(StoredAuthenticatedSession who, QString id) override {
        require(who);
        co_return store->cancelOutgoing(id);
    }
    QCoro::Task<void> requestSynchronization() override {
        ++synchronizations;
        co_return;
    }

    // Goes straight to the store, without the session check and without counting in `reads`. Tests
    // can therefore look at the records after a sign-out and without disturbing the read count.
    std::map<QString, OutboxState> states() const {
        std::map<QString, OutboxState> result;
        for (const OutboxRecord& record : store->outgoing(std::nullopt, 1000)) result.emplace(record.clientId(), record.state());
        return result;
    }

private:
    // An empty `shown` differs from every session, so resetting it closes the history to all
    // callers. The callers are coroutines, so the exception travels in their task and appears
    // where that task is awaited, not at the call.
    void require(const StoredAuthenticatedSession& who) const {
        if (!ready || shown != who) throw LocalHistorySessionException(QStringLiteral("session_changed"));
    }
};

// A REST client whose posts wait until the test answers them, oldest first.
class HeldMessagesApi final : public network::ApiClient {
public:
    // The answer and the end of the exchange are separate futures. `confirm` and `refuse` complete
    // both, so a send that waits for the drain as well can finish.
    struct Exchange {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> response;
        async::Completer<void> drained;
    };
    std::deque<std::shared_ptr<Exchange>> pending;
    std::vector<network::ApiRequest> posts;

    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest) override {
        throw std::logic_error("the outbox only posts with a drain");
    }
    // `pending` holds what still needs an answer, `posts` everything ever sent. Answering a
    // request removes it from the first only, so the history of attempts stays available for
    // comparison.
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        auto exchange = std::make_shared<Exchange>();
        exchange->request = request;
        posts.push_back(request);
        pending.push_back(exchange);
        return {exchange->response.future(), exchange->drained.future(), std::make_shared<bool>(false)};
    }

    QStringList sentClientIds() const {
        QStringList ids;
        for (const auto& post : posts) ids.append(QString::fromStdString((*post.body)["clientId"].get<std::string>()));
        return ids;
    }
    // Needs a pending post, since `front()` on an empty deque is undefined. The shared pointer
    // keeps the exchange alive after it leaves the queue, while its futures are being completed.
    std::shared_ptr<Exchange> take() {
        auto exchange = pending.front();
        pending.pop_front();
        return exchange;
    }
    // The server's copy of the oldest pending post, as `edit` changes it.
    void confirm(const std::function<void(Json&)>& edit = {}) {
        // Echoes the request's own fields, so without an edit the answer matches what was sent. An
        // edit can then spoil a single field, or replace the whole answer with something that is
        // no message.
        auto exchange = take();
        const Json& body = *exchange->request.body;
        Json copy{{"id", "65a1b2c3d4e5f60718293a4b"},
                  {"clientId", body["clientId"]},
                  {"conversationId", body["conversationId"]},
                  {"senderId", u(userA)},
                  {"content", body["content"]},
                  {"createdAt", "2024-01-01T00:00:01.000Z"}};
        if (edit) edit(copy);
        exchange->response.complete(network::ApiResponse<Json>{copy, 201, {}});
        exchange->drained.complete();
    }
    void refuse(const ApiException& failure) {
        auto exchange = take();
        exchange->response.completeError(std::make_exception_ptr(failure));
        exchange->drained.complete();
    }
};

// The error kind is the same for each status, so when 400 and 500 end differently, the status
// number made the difference.
ApiException httpFailure(int status) { return ApiException(ApiErrorKind::server, QStringLiteral("failed"), status); }

// Holds one outbox with its store, client and clock, all replaceable during a test.
// `history->shown` and `signedIn` are separate switches for the session: the first is what the
// history shows, the second what the outbox asks through `sessionTest`. A test can thus end one
// before the other.
class LocalOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        LocalOutboxController::Dependencies dependencies;
        // The callbacks read the fixture's members when they are called, so a later change of
        // `api`, `history` or `signedIn` is seen by the outbox without building it again.
        dependencies.client = [this] { return api; };
        dependencies.sessionTest = [this](const StoredAuthenticatedSession& who) { return signedIn == who; };
        dependencies.requestSynchronization = [this] { return history->requestSynchronization(); };
        dependencies.clock = &clock;
        // Hands out the ids a test has lined up, oldest first, and a random UUID once there are
        // none left. Only tests that compare ids or order have to supply them.
        dependencies.newClientId = [this] {
            if (ids.empty()) return QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString id = ids.front();
            ids.pop_front();
            return id;
        };
        outbox = std::make_unique<LocalOutboxController>(std::move(dependencies));
    }

    // A request left unanswered would keep its send suspended for good (and what it holds with it).
    void TearDown() override { failHeldRequests(); }
    // Each refusal is a network failure, which only plans a retry for later. The pump lets the
    // sends finish without moving time up to that retry, so no new request takes the place of the
    // refused ones.
    void failHeldRequests() {
        while (!api->pending.empty()) api->refuse(ApiException(ApiErrorKind::network, QStringLiteral("gone")));
        clock.pump();
    }

    void bind(const StoredAuthenticatedSession& who = owner) {
        // The check keeps its own handle on the history instead of reading the member. When a test
        // puts another history in place, an earlier binding goes on asking the one it was made
        // for.
        auto historyHandle = history;
        outbox->bind(who, std::make_shared<BoundOutboxStore>(history, who, [historyHandle, who] {
                         return historyHandle->shown == who;
                     }));
        clock.pump();
    }

    template <class T>
    std::variant<T, QString> settle(QCoro::Task<T> task) {
        // Two pumps are needed: the first lets the task finish, the second runs the callbacks.
        // They write to the local `outcome` by reference, so they have to run before it is
        // returned. A failure becomes its code, and an exception of another type becomes "other".
        async::Future<T> future = async::toFuture(std::move(task));
        clock.pump();
        EXPECT_TRUE(future.isCompleted());
        std::variant<T, QString> outcome = QStringLiteral("pending");
        future.then([&](const T& value) { outcome = value; },
                    [&](std::exception_ptr error) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const LocalOutboxException& failure) {
                            outcome = failure.code();
                        } catch (const history::HistoryException& failure) {
                            outcome = failure.code();
                        } catch (...) {
                            outcome = QStringLiteral("other");
                        }
                    });
        clock.pump();
        return outcome;
    }

    // Queues a text with a known client id and returns that id.
    QString queue(int n, const QString& conversation = convA, const QString& text = QStringLiteral("hello")) {
        // Lined up directly before the enqueue that takes it, so the returned id is the one the
        // new message carries. The outcome is checked because a refused text would leave later
        // expectations about this id meaningless.
        ids.push_back(clientIdNumber(n));
        const auto outcome = settle(outbox->enqueue(conversation, text, std::nullopt));
        EXPECT_TRUE(std::holds_alternative<ChatMessage>(outcome));
        return clientIdNumber(n);
    }

    // `at` throws for an id that is not in the store, so a lost record fails the test instead of
    // passing for some default state.
    OutboxState stateOf(const QString& clientId) const { return history->states().at(clientId); }

    FakeClock clock;
    // Members are initialised in this order and destroyed in reverse. The history opens its file
    // inside `dir`, so the directory must come first, and the outbox goes first at the end, while
    // the clock it points to still exists.
    QTemporaryDir dir;
    std::shared_ptr<StoreOutboxHistory> history = std::make_shared<StoreOutboxHistory>(dir.filePath("history.db"));
    std::shared_ptr<HeldMessagesApi> api = std::make_shared<HeldMessagesApi>();
    std::optional<StoredAuthenticatedSession> signedIn = owner;
    std::deque<QString> ids;
    std::unique_ptr<LocalOutboxController> outbox;
};

TEST_F(LocalOutboxTest, EnqueueAcceptsOnlyWhatMayBeSent) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    struct Case {
        const char* what;
        QString conversation;
        QString text;
        std::optional<bool> available;
        QString code;  // "" when stored
    };
    // The limit is 4,000 UTF-16 units after trimming. The padded row has 3 + 4,000 + 2 units and
    // fits once trimmed; 2,000 emoji are exactly 4,000 units, and one more makes 4,002. A
    // conversation the history does not know is accepted, only one known to be unavailable is
    // refused.
    const Case cases[] = {
        {"4,000 units", convA, QString(4000, QLatin1Char('x')), true, ""},
        {"4,000 units once trimmed", convA, QStringLiteral("  \n") + QString(4000, QLatin1Char('x')) + QStringLiteral(" \t"), true, ""},
        {"4,001 units", convA, QString(4001, QLatin1Char('x')), true, "outbox_not_ready"},
        {"2,000 characters of 4,000 units", convA, emoji.repeated(2000), true, ""},
        {"2,001 characters of 4,002 units", convA, emoji.repeated(2001), true, "outbox_not_ready"},
        {"only spaces", convA, QStringLiteral("   \n "), true, "outbox_not_ready"},
        {"23 hex digits", convA.left(23), QStringLiteral("hi"), true, "outbox_not_ready"},
        {"not hex", QStringLiteral("gggggggggggggggggggggggg"), QStringLiteral("hi"), true, "outbox_not_ready"},
        {"upper-case hex", QStringLiteral("ABCDEF0123456789ABCDEF01"), QStringLiteral("hi"), true, ""},
        {"conversation known unavailable", convB, QStringLiteral("hi"), false, "conversation_unavailable"},
        {"conversation unknown to the history", convB, QStringLiteral("hi"), std::nullopt, ""},
    };
    bind();
    for (const Case& c : cases) {
        // Set again for each row, because `convB` appears twice: first as unavailable, then as
        // unknown.
        history->availability[c.conversation] = c.available;
        const auto outcome = settle(outbox->enqueue(c.conversation, c.text, std::nullopt));
        if (c.code.isEmpty()) {
            // The text after the assertion is evaluated only when it fails. On success
            // `std::get<QString>` would throw, as the variant then holds a message.
            ASSERT_TRUE(std::holds_alternative<ChatMessage>(outcome)) << c.what << ": " << u(std::get<QString>(outcome));
            const ChatMessage& message = std::get<ChatMessage>(outcome);
            EXPECT_EQ(message.content(), formatting::trimText(c.text)) << c.what;
            EXPECT_TRUE(isLowerCaseUuidV4(message.clientId())) << c.what;
            EXPECT_EQ(message.id(), QStringLiteral("local:") + message.clientId()) << c.what;
            // Shown at once, as stored.
            const auto& shown = outbox->state().records;
            EXPECT_TRUE(outbox->state().ready) << c.what;
            // Searches the whole view because records of earlier rows are still in it. The outbox
            // is never put online here, so they all stay queued, and the clock stands still, so
            // the creation time can be compared exactly.
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const OutboxRecord& record) {
                return record.clientId() == message.clientId() && record.state() == OutboxState::queued
                       && record.createdAtMs() == clock.now().toMSecsSinceEpoch()
                       && ChatMessage::fromJson(record.payload().data()).content() == message.content();
            })) << c.what;
        } else {
            EXPECT_EQ(std::get<QString>(outcome), c.code) << c.what;
        }
    }
    // One record for each row with an empty code; the refused rows left nothing behind in the
    // store.
    EXPECT_EQ(history->states().size(), 5u);

    // Unbound: nothing can be stored.
    outbox->bind(std::nullopt, nullptr);
    EXPECT_EQ(std::get<QString>(settle(outbox->enqueue(convA, QStringLiteral("hi"), std::nullopt))),
              QStringLiteral("outbox_not_ready"));
}

// The composer clears itself when the enqueue completes. The stored draft of the text goes with
// the commit, so no stop can leave the text both queued and offered again as a draft, and the
// enqueue completes with that commit instead of after reading the whole outbox back.
TEST_F(LocalOutboxTest, AnEnqueueTakesTheSentDraftWithItsCommitAndCompletesWithIt) {
    bind();
    const QString typed = QStringLiteral(" Chego às oito.\n");
    history->store->writeConversationDraft(convA, typed);
    history->store->writeConversationDraft(convB, typed);
    // Taken after the bind, so that only reads made by the enqueue itself can change the number.
    const int readsBefore = history->reads;
    // The last argument is the draft exactly as it was stored, with its leading space and its
    // newline, while the message content is trimmed. `convB` holds the same text, which shows that
    // the draft is chosen by conversation and not by text alone.
    const auto outcome = settle(outbox->enqueue(convA, typed, std::nullopt, typed));
    ASSERT_TRUE(std::holds_alternative<ChatMessage>(outcome));
    const QString clientId = std::get<ChatMessage>(outcome).clientId();

    EXPECT_EQ(history->reads, readsBefore);
    const std::map<QString, QString> drafts = history->store->readConversationDrafts();
    EXPECT_EQ(drafts.count(convA), 0u) << "the sent text is no draft any more";
    EXPECT_EQ(drafts.count(convB), 1u) << "another conversation's draft stays";
    // The view has the new record although the outbox was not read again, so it was added from
    // what the enqueue returned.
    ASSERT_EQ(outbox->state().records.size(), 1u);
    EXPECT_EQ(outbox->state().records[0].clientId(), clientId);
}

// Half of a surrogate pair has no UTF-8 form: queued, it would be kept here as typed and reach the
// server as something else. It is refused; a whole pair is stored and sent as typed.
TEST_F(LocalOutboxTest, HalfASurrogatePairIsRefusedAndAWholePairIsSentAsStored) {
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* what;
        QString text;
        bool stored;
    } cases[] = {
        {"a high half", high + QStringLiteral("x"), false},
        {"a low half", QStringLiteral("x") + low, false},
        {"both halves the wrong way round", low + high, false},
        {"a whole pair", emoji + QStringLiteral("x"), true},
    };
    bind();
    for (const auto& c : cases) {
        const auto outcome = settle(outbox->enqueue(convA, c.text, std::nullopt));
        EXPECT_EQ(std::holds_alternative<ChatMessage>(outcome), c.stored) << c.what;
    }
    ASSERT_EQ(history->states().size(), 1u);

    outbox->setOnline(true);
    clock.pump();
    ASSERT_EQ(api->posts.size(), 1u);
    // Exactly one record was stored, so index 0 is the emoji text. The next two lines compare the
    // stored content and the posted content with the same expected text, so the two cannot drift
    // apart unnoticed.
    const OutboxRecord kept = history->store->outgoing(std::nullopt, 10).at(0);
    EXPECT_EQ(ChatMessage::fromJson(kept.payload().data()).content(), emoji + QStringLiteral("x"));
    EXPECT_EQ((*api->posts[0].body)["content"].get<std::string>(), (emoji + QStringLiteral("x")).toStdString());
}

TEST_F(LocalOutboxTest, EachServerAnswerDecidesTheRecordAndWhetherThePassGoesOn) {
    struct Case {
        const char* what;
        std::function<void(HeldMessagesApi&)> answer;
        OutboxState first;
        bool nextSent;  // the pass went on to the second record
        int synchronizations;
    };
    // Both helpers copy their argument into the function they return. The table calls that
    // function long after the temporary passed in has gone.
    auto failing = [](ApiException failure) { return [failure](HeldMessagesApi& api) { api.refuse(failure); }; };
    auto confirming = [](std::function<void(Json&)> edit) { return [edit](HeldMessagesApi& api) { api.confirm(edit); }; };
    // Only 400 and 422 give the record up as failed and let the pass go on. After any other
    // failure here, or an answer that does not match the request, the message may already have
    // arrived, so it stays dispatched and holds back the next one until a retry.
    const Case cases[] = {
        {"201 with the server's copy", confirming({}), OutboxState::confirmed, true, 1},
        {"201, id in upper case", confirming([](Json& j) { j["id"] = "65A1B2C3D4E5F60718293A4B"; }), OutboxState::confirmed, true, 1},
        {"400", failing(httpFailure(400)), OutboxState::failed, true, 0},
        {"422", failing(httpFailure(422)), OutboxState::failed, true, 0},
        {"401 after the client's refresh", failing(httpFailure(401)), OutboxState::dispatched, false, 0},
        {"408", failing(httpFailure(408)), OutboxState::dispatched, false, 0},
        {"429", failing(httpFailure(429)), OutboxState::dispatched, false, 0},
        {"500", failing(httpFailure(500)), OutboxState::dispatched, false, 0},
        {"network", failing(ApiException(ApiErrorKind::network, QStringLiteral("down"))), OutboxState::dispatched, false, 0},
        {"timeout", failing(ApiException(ApiErrorKind::timeout, QStringLiteral("slow"))), OutboxState::dispatched, false, 0},
        {"another sender", confirming([](Json& j) { j["senderId"] = "user-b"; }), OutboxState::dispatched, false, 0},
        {"another conversation", confirming([](Json& j) { j["conversationId"] = u(convB); }), OutboxState::dispatched, false, 0},
        {"another client id", confirming([](Json& j) { j["clientId"] = u(clientIdNumber(9)); }), OutboxState::dispatched, false, 0},
        {"an id of 23 digits", confirming([](Json& j) { j["id"] = "65a1b2c3d4e5f60718293a4"; }), OutboxState::dispatched, false, 0},
        {"an answer that is no message", confirming([](Json& j) { j = Json::array(); }), OutboxState::dispatched, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests held by the old client have to be answered before it is replaced, or their
        // sends would stay suspended. After that each row gets a new database file, a new client
        // and, through `SetUp`, a new outbox that starts offline.
        failHeldRequests();
        history = std::make_shared<StoreOutboxHistory>(dir.filePath(QStringLiteral("h%1.db").arg(++n)));
        api = std::make_shared<HeldMessagesApi>();
        SetUp();
        bind();
        const QString first = queue(1);
        clock.advance(1ms);
        const QString second = queue(2);
        outbox->setOnline(true);
        clock.pump();
        // Two records are waiting but only one post exists: the second is not sent before the
        // first has its answer.
        ASSERT_EQ(api->posts.size(), 1u);
        c.answer(*api);
        clock.pump();
        EXPECT_EQ(stateOf(first), c.first);
        EXPECT_EQ(api->posts.size(), c.nextSent ? 2u : 1u);
        // When the pass went on, the second post is still unanswered and its record is therefore
        // dispatched. When it stopped, that record was never touched, and a retry is planned in
        // exactly those rows.
        EXPECT_EQ(stateOf(second), c.nextSent ? OutboxState::dispatched : OutboxState::queued);
        EXPECT_EQ(outbox->hasPendingRetry(), !c.nextSent);
        // Only a confirmation asks for a synchronisation. The second record is still waiting here,
        // so the count can be at most one.
        EXPECT_EQ(history->synchronizations, c.synchronizations);
        // The view follows every change of the record.
        EXPECT_EQ(outbox->state().records.front().state(), c.first);
    }
}

TEST_F(LocalOutboxTest, RetriesWaitLongerEachTimeAndAReconnectionStartsAgain) {
    bind();
    const QString first = queue(1);
    outbox->setOnline(true);
    clock.pump();
    // The wait doubles from 30 s, and the fifth would be 480 s but is held at 300 s, as are later
    // ones.
    const std::chrono::milliseconds expected[] = {30s, 60s, 120s, 240s, 300s, 300s};
    for (const auto delay : expected) {
        SCOPED_TRACE(delay.count());
        const std::size_t sent = api->posts.size();
        api->refuse(httpFailure(500));
        // Stops one millisecond short to show that nothing goes out early; the next millisecond
        // brings exactly one post.
        clock.advance(delay - 1ms);
        EXPECT_EQ(api->posts.size(), sent);
        clock.advance(1ms);
        ASSERT_EQ(api->posts.size(), sent + 1);
    }
    // Every attempt is the same message.
    EXPECT_EQ(api->sentClientIds(), QStringList(7, first));

    // Back online: sent at once, and the next failure waits 30 s again.
    api->refuse(httpFailure(503));
    clock.pump();
    EXPECT_TRUE(outbox->hasPendingRetry());
    // Going offline drops the planned retry. Coming back makes post 8 at once, without waiting for
    // the 300 s that would have been next.
    outbox->setOnline(false);
    EXPECT_FALSE(outbox->hasPendingRetry());
    outbox->setOnline(true);
    clock.pump();
    ASSERT_EQ(api->posts.size(), 8u);
    api->refuse(ApiException(ApiErrorKind::network, QStringLiteral("down")));
    // Post 9 comes after 30 s, which shows that the reconnection set the count of failures back.
    clock.advance(30s);
    EXPECT_EQ(api->posts.size(), 9u);
    api->confirm();
    clock.pump();
    EXPECT_EQ(stateOf(first), OutboxState::confirmed);
    EXPECT_EQ(outbox->attempt(), 0);
}

TEST_F(LocalOutboxTest, RecordsGoOutOneAtATimeInCreationOrderAndARetryIsNeverOvertaken) {
    bind();
    // Two records of the same millisecond go in client id order, whatever order they were made in.
    const QString second = queue(5);
    const QString first = queue(3);
    clock.advance(1ms);
    // This record has the lowest client id but was made one millisecond later. It still goes
    // third, so creation time counts before the id: 3, 5, 1.
    const QString third = queue(1);
    outbox->setOnline(true);
    clock.pump();
    ASSERT_EQ(api->pending.size(), 1u);
    api->refuse(httpFailure(500));
    clock.pump();

    // New messages and wakes while the first waits for its retry send nothing ahead of it.
    const QString fourth = queue(7);
    outbox->wake();
    clock.pump();
    // The enqueue and the wake together bring one more post, and it is the first record again. A
    // wake may shorten the wait, but it neither skips the waiting record nor opens a second
    // request.
    EXPECT_EQ(api->sentClientIds(), (QStringList{first, first}));
    api->refuse(httpFailure(429));
    clock.pump();
    EXPECT_EQ(stateOf(second), OutboxState::queued);

    // The first record has now failed twice in a row, and 60 s covers the second wait. Each
    // confirmation then releases the next record, so four rounds empty the outbox.
    clock.advance(60s);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(api->pending.size(), 1u) << "only one request at a time";
        api->confirm();
        clock.pump();
    }
    EXPECT_EQ(api->sentClientIds(), (QStringList{first, first, first, second, third, fourth}));
    EXPECT_EQ(history->synchronizations, 4) << "one synchronisation per confirmation";
}

TEST_F(LocalOutboxTest, AnAnswerForAnEndedSessionIsDroppedAndTheSameMessageGoesAgainLater) {
    bind();
    const QString first = queue(1);
    outbox->setOnline(true);
    clock.pump();
    ASSERT_EQ(api->pending.size(), 1u);
    // Keeps the exchange after `confirm` takes it off the queue. `isCurrent` is the request's own
    // question about the session: true now, false as soon as `signedIn` is reset, although the
    // history still shows the user.
    const auto exchange = api->pending.front();
    EXPECT_TRUE(exchange->request.isCurrent());

    // Sign-out while the post is on its way, before the history has closed: the client is told,
    // and the answer changes nothing.
    signedIn.reset();
    EXPECT_FALSE(exchange->request.isCurrent());
    api->confirm();
    clock.pump();
    // The answer was a valid confirmation, yet the record stays dispatched and no retry is
    // planned: without the session nothing may be written or sent for it.
    EXPECT_EQ(stateOf(first), OutboxState::dispatched);
    EXPECT_EQ(history->synchronizations, 0);
    EXPECT_FALSE(outbox->hasPendingRetry());
    history->shown.reset();
    outbox->bind(std::nullopt, nullptr);

    // The same user signs in again (a new session): the record goes out with its client id.
    const StoredAuthenticatedSession again{userA, 2};
    signedIn = again;
    history->shown = again;
    // The outbox is not put online again. It stayed online while unbound, so binding the new
    // session is enough to start a pass, and a record already marked dispatched is picked up as
    // well as a queued one.
    bind(again);
    ASSERT_EQ(api->pending.size(), 1u);
    EXPECT_EQ(api->sentClientIds(), (QStringList{first, first}));
    api->confirm();
    clock.pump();
    EXPECT_EQ(stateOf(first), OutboxState::confirmed);
    EXPECT_EQ(history->synchronizations, 1);
}

TEST_F(LocalOutboxTest, GoingOfflineMidRequestKeepsTheRecordForTheNextConnection) {
    bind();
    const QString first = queue(1);
    outbox->setOnline(true);
    clock.pump();
    outbox->setOnline(false);
    // The refusal arrives while the outbox is offline. A 500 would normally plan a retry, but with
    // no connection there is nothing to wait for.
    api->refuse(httpFailure(500));
    clock.pump();
    EXPECT_FALSE(outbox->hasPendingRetry());
    // Twice the longest wait of 300 s, so a retry left behind at any stage would show up as a
    // second post.
    clock.advance(600s);
    EXPECT_EQ(api->posts.size(), 1u);
    outbox->setOnline(true);
    clock.pump();
    EXPECT_EQ(api->sentClientIds(), (QStringList{first, first}));
}

TEST_F(LocalOutboxTest, RecordsThatMustNotBeSentAreFailedWithoutARequest) {
    // Stored by an earlier build for another sender: it must neither block the view nor the others.
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("local:") + clientIdNumber(1);
    fields.clientId = clientIdNumber(1);
    fields.conversationId = convA;
    fields.senderId = QStringLiteral("user-b");
    fields.content = QStringLiteral("not mine");
    fields.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1000);
    // Written straight to the store, since an enqueue through the outbox would make the signed-in
    // user the sender. It comes before the bind, so the outbox meets it on its first read.
    history->store->enqueueOutgoing(OutboxRecord(clientIdNumber(1), convA, 1000, VersionedPayload(ChatMessage(fields).toJson())));
    bind();
    const QString removed = queue(2, convB);
    const QString valid = queue(3);
    // Changed only after the text was queued; before that, the enqueue itself would have been
    // refused. The outbox therefore has to ask again when it is about to send.
    history->availability[convB] = false;
    EXPECT_TRUE(outbox->state().ready);
    // The store holds three records and the view two: the one from "user-b" is left out without
    // making the view unready.
    ASSERT_EQ(outbox->state().records.size(), 2u);
    EXPECT_EQ(outbox->state().records.front().clientId(), removed);

    outbox->setOnline(true);
    clock.pump();
    // The two unsendable records are failed on the way and do not end the pass, so the valid one
    // goes out in the same pass with nothing to wait for.
    EXPECT_EQ(api->sentClientIds(), QStringList{valid});
    EXPECT_EQ(stateOf(clientIdNumber(1)), OutboxState::failed);
    EXPECT_EQ(stateOf(removed), OutboxState::failed);
    api->confirm();
    clock.pump();
    EXPECT_EQ(stateOf(valid), OutboxState::confirmed);
    EXPECT_TRUE(outbox->state().ready);
}

TEST_F(LocalOutboxTest, CancelRemovesWhatWasNeverHandedOverAndWhatTheServerRefused) {
    bind();
    const QString queued = queue(1);
    const QString dispatched = queue(2);
    const QString refused = queue(3);
    // These states are set directly in the store because the outbox is offline and makes no posts.
    // A record is marked dispatched before it is failed, as it would be after a real refusal.
    history->store->markOutgoingDispatched(dispatched);
    history->store->markOutgoingDispatched(refused);
    history->store->failOutgoing(refused);
    struct Case {
        QString clientId;
        bool cancelled;
        bool kept;
    };
    const Case cases[] = {
        {queued, true, false},
        {dispatched, false, true},  // may already be on the server
        {refused, true, false},     // would hold its place in the capacity for good
        {clientIdNumber(9), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u(c.clientId));
        // Cancelling an id the store does not have gives `false`, not an error, the same answer as
        // for a dispatched record. The checks of store and view below tell those two apart.
        EXPECT_EQ(std::get<bool>(settle(outbox->cancel(c.clientId))), c.cancelled);
        EXPECT_EQ(history->states().count(c.clientId), c.kept ? 1u : 0u);
        const auto& shown = outbox->state().records;
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const OutboxRecord& r) { return r.clientId() == c.clientId; }),
                  c.kept ? 1 : 0);
    }
    // A cancelled client id never comes back.
    EXPECT_EQ(history->states().size(), 1u);
}

TEST_F(LocalOutboxTest, TheRequestCarriesTheMessageAndItsQuote) {
    bind();
    // Both messages are made in the same millisecond, so the lower id decides that the quoted one
    // is posted first. The second goes out only after the first is confirmed.
    ids = {clientIdNumber(1), clientIdNumber(2)};
    settle(outbox->enqueue(convA, QStringLiteral(" hi "), MessageReply{"m1", "user-b", "Bea", "earlier"}));
    settle(outbox->enqueue(convA, QStringLiteral("again"), std::nullopt));
    outbox->setOnline(true);
    clock.pump();
    api->confirm();
    clock.pump();
    ASSERT_EQ(api->posts.size(), 2u);
    EXPECT_EQ(api->posts[0].method, QByteArray("POST"));
    EXPECT_EQ(api->posts[0].path, QStringLiteral("/api/v1/messages"));
    // Compared as text, so the order of the fields counts too. The content is trimmed from " hi "
    // to "hi", and the sender is not part of the body; the `senderId` in it belongs to the quoted
    // message.
    EXPECT_EQ(api->posts[0].body->dump(),
              R"({"conversationId":"aaaaaaaaaaaaaaaaaaaaaaaa","clientId":"00000000-0000-4000-8000-000000000001","content":"hi",)"
              R"("replyTo":{"messageId":"m1","senderId":"user-b","senderName":"Bea","previewText":"earlier"}})");
    // Without a quote the `replyTo` field is missing altogether instead of being null.
    EXPECT_EQ(api->posts[1].body->dump(),
              R"({"conversationId":"aaaaaaaaaaaaaaaaaaaaaaaa","clientId":"00000000-0000-4000-8000-000000000002","content":"again"})");
}

}  // namespace
}  // namespace trivalo::conversations
