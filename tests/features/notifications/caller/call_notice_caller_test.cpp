/*
 * Drives a CallNoticeCaller by hand: a test hands it a request map, the scripted loader records
 * the load this starts, answer() completes that load, and the map the caller then sends lands in
 * the sent vector. Identity, readiness and permission to display are fixture fields read through
 * callbacks, so a test changes them between two steps to make a running load stale. Time is a fake
 * clock, so a delay or an expiry passes only when a test advances it.
 */
#include "features/notifications/application/call_notice_caller.h"

#include "base/exception.h"
#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <vector>

namespace trivalo::notifications {
namespace {

using namespace std::chrono_literals;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;

// Both ids are 24 lower-case hex digits. The request test below refuses "call-1" as a call id.
const QString userId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString callId = QStringLiteral("0123456789abcdef01234567");
// The key has the lower-case, hyphenated form of 36 characters. The request test below refuses the
// same key in upper case or without its hyphens.
const QString noticeKey = QStringLiteral("3f2b8c1e-9a4d-4c7b-8e21-5d6f7a8b9c0d");

// A loader whose answers the test gives, one pending load at a time.
struct ScriptedLoader {
    struct Load {
        QString callId;
        // The check the caller passes with each load. It is kept so that a test can ask it after
        // the request has changed.
        std::function<bool()> isCurrent;
        async::Completer<std::optional<CallNoticeIdentity>> answer;
    };
    // In the order the loads began, finished ones included, so a test's second load is at index 1.
    // The pointer is shared with the waiting coroutine, which lets a test clear the deque.
    std::deque<std::shared_ptr<Load>> loads;

    // Static and given the pointer by value, so the coroutine's own frame keeps the load alive
    // while it waits, whatever happens to the deque.
    static QCoro::Task<std::optional<CallNoticeIdentity>> wait(std::shared_ptr<Load> load) {
        const async::Future<std::optional<CallNoticeIdentity>> answer = load->answer.future();
        co_return co_await answer;
    }

    // The returned function keeps a pointer to this object, so the script must outlive the caller
    // that uses it. The lambda is no coroutine itself: it hands over to wait(), so nothing
    // suspended depends on the lambda's captures.
    CallNoticeIdentityLoader loader() {
        return [this](auth::AuthenticatedSessionIdentity, QString id, std::function<bool()> isCurrent) {
            auto load = std::make_shared<Load>(Load{std::move(id), std::move(isCurrent), {}});
            loads.push_back(load);
            return wait(load);
        };
    }
};

class CallNoticeCallerTest : public ::testing::Test {
public:
    // A load the test left running ends, so that nothing waits past the test.
    ~CallNoticeCallerTest() override {
        // Disposing comes first: the completions below then count as stale and send nothing.
        caller.dispose();
        for (const auto& load : script.loads) {
            // A load the test has already answered is skipped, because a completer takes one
            // answer.
            if (!load->answer.isCompleted()) load->answer.complete(std::nullopt);
        }
        // Lets the waiting coroutines finish while the fixture's members still exist.
        clock.flushMicrotasks();
    }

    async::FakeClock clock;
    ScriptedLoader script;
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{userId, 3};
    bool ready = true;
    bool mayDisplay = true;
    std::vector<EncodableMap> sent;
    // Declared last because it is built from the clock and the script and its callbacks read the
    // fields above. Members are destroyed in reverse order, so it also goes before them.
    CallNoticeCaller caller{clock, script.loader(),
                            {.identity = [this] { return identity; },
                             .ready = [this] { return ready; },
                             .mayDisplayCaller = [this] { return mayDisplay; },
                             .updateCaller = [this](EncodableMap map) { sent.push_back(std::move(map)); }}};

    std::int64_t now() const { return clock.now().toMSecsSinceEpoch(); }

    // A request that passes every test as it stands. The expiry is sent as decimal text in
    // milliseconds since the epoch, counted from the fake clock; one row below shows that an
    // integer is taken too.
    EncodableMap request(std::int64_t aheadMs = 60'000) const {
        return {{"type", "call.invite"},
                {"recipientId", userId},
                {"callId", callId},
                {"expiresAt", QString::number(now() + aheadMs)},
                {"noticeKey", noticeKey}};
    }

    // The redacted form: the three fields that tell which notice is meant, with nothing about who
    // is calling. It goes out on a redaction, and also when a load gives no record or fails.
    static EncodableMap bare() { return {{"callId", callId}, {"recipientId", userId}, {"noticeKey", noticeKey}}; }

    void answer(std::optional<CallNoticeIdentity> record, std::size_t index = 0) {
        // A load that never started makes at() throw, so the test fails there and does not read
        // past the deque.
        script.loads.at(index)->answer.complete(std::move(record));
        clock.flushMicrotasks();
    }
};

// Works on its own copy of the map. An existing key gets the new value, as with "callId" on a
// request, and a missing one is added, as with "callKind" on a bare map.
EncodableMap with(EncodableMap map, const char* key, EncodableValue value) {
    map.insert(key, std::move(value));
    return map;
}

TEST_F(CallNoticeCallerTest, OnlyARequestThatPassesEveryTestStartsALoad) {
    struct Case {
        const char* name;
        // Called after setUp, so the expiry is counted from the clock as it stands when the
        // request is made.
        std::function<EncodableValue(CallNoticeCallerTest&)> arguments;
        std::function<void(CallNoticeCallerTest&)> setUp;
        bool accepted;
    };
    // The expiry must lie after now and at most 300,000 ms ahead: 300,000 passes, while 300,001
    // and 0 do not. Each refused row departs from a valid request in one respect, so a failure
    // points to one test.
    const std::vector<Case> cases = {
        {"expiry exactly 300,000 ms ahead", [](auto& t) { return t.request(300'000); }, {}, true},
        {"expiry as an integer", [](auto& t) { return with(t.request(), "expiresAt", t.now() + 1000); }, {}, true},
        {"expiry 300,001 ms ahead", [](auto& t) { return t.request(300'001); }, {}, false},
        {"expiry now", [](auto& t) { return t.request(0); }, {}, false},
        {"expiry in the past", [](auto& t) { return t.request(-5); }, {}, false},
        {"expiry not a number", [](auto& t) { return with(t.request(), "expiresAt", "soon"); }, {}, false},
        {"notice key in upper case",
         [](auto& t) { return with(t.request(), "noticeKey", noticeKey.toUpper()); }, {}, false},
        {"notice key of 32 characters",
         [](auto& t) { return with(t.request(), "noticeKey", QString(noticeKey).remove(u'-')); }, {}, false},
        {"notice key not a text", [](auto& t) { return with(t.request(), "noticeKey", 7); }, {}, false},
        {"another recipient",
         [](auto& t) { return with(t.request(), "recipientId", "bbbbbbbbbbbbbbbbbbbbbbbb"); }, {}, false},
        {"a chat notice's type", [](auto& t) { return with(t.request(), "type", "chat.message"); }, {}, false},
        {"call id not a server id", [](auto& t) { return with(t.request(), "callId", "call-1"); }, {}, false},
        {"not a map", [](auto&) { return EncodableValue(EncodableList{}); }, {}, false},
        {"signed out", [](auto& t) { return t.request(); }, [](auto& t) { t.identity.reset(); }, false},
        {"not ready", [](auto& t) { return t.request(); }, [](auto& t) { t.ready = false; }, false},
        {"identity not allowed (preview off, lock on, calls off or quiet)", [](auto& t) { return t.request(); },
         [](auto& t) { t.mayDisplay = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the request of the row before; otherwise requestedCallId() could still hold it
        // when this row's request is refused.
        caller.forget();
        script.loads.clear();
        identity = auth::AuthenticatedSessionIdentity{userId, 3};
        ready = mayDisplay = true;
        if (c.setUp) c.setUp(*this);
        caller.requested(c.arguments(*this));
        EXPECT_EQ(script.loads.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(caller.requestedCallId().has_value(), c.accepted);
        // The load has to end before the next row. A request made while one is running waits for
        // it, so the second accepted row would otherwise show no load.
        for (auto& load : script.loads) load->answer.complete(std::nullopt);
        clock.flushMicrotasks();
    }
}

TEST_F(CallNoticeCallerTest, ARecordAddsItsFieldsToTheRequestAndNoRecordSendsItBare) {
    caller.requested(request());
    // The kind goes out as the text "video", and the picture's bytes are passed on unchanged.
    answer(CallNoticeIdentity{calls::DirectCallKind::video, QStringLiteral("Ana"), QByteArray("png")});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (EncodableMap{{"callId", callId}, {"recipientId", userId}, {"noticeKey", noticeKey},
                                     {"callKind", "video"}, {"name", "Ana"}, {"thumbnail", QByteArray("png")}}));

    // The second request has its own notice key, which must come back in the bare map in place of
    // the first one's.
    caller.requested(with(request(), "noticeKey", QStringLiteral("00000000-0000-4000-8000-000000000000")));
    answer(std::nullopt, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], with(bare(), "noticeKey", "00000000-0000-4000-8000-000000000000"));
}

TEST_F(CallNoticeCallerTest, AFailedLoadSendsTheBareRequest) {
    caller.requested(request());
    // An error counts like an answer without a record: the host still gets a map for the notice,
    // and the exception goes no further.
    script.loads.at(0)->answer.completeError(std::make_exception_ptr(Exception(QStringLiteral("offline"))));
    clock.flushMicrotasks();
    EXPECT_EQ(sent, std::vector<EncodableMap>{bare()});
}

TEST_F(CallNoticeCallerTest, AStaleResultIsDropped) {
    struct Case {
        const char* name;
        // Runs between the start of the load and its answer.
        std::function<void(CallNoticeCallerTest&, CallNoticeCaller&)> meanwhile;
        // Only the redacting row expects a map, and that one is sent by revalidate(true) itself
        // before the answer arrives.
        std::vector<EncodableMap> expected;
    };
    const std::vector<Case> cases = {
        {"forgotten (the call stopped ringing)", [](auto&, auto& subject) { subject.forget(); }, {}},
        {"revalidated: only the redaction goes out", [](auto&, auto& subject) { subject.revalidate(true); }, {bare()}},
        {"another identity signed in",
         [](auto& t, auto&) { t.identity = auth::AuthenticatedSessionIdentity{userId, 4}; }, {}},
        {"identity no longer allowed", [](auto& t, auto&) { t.mayDisplay = false; }, {}},
        {"disposed", [](auto&, auto& subject) { subject.dispose(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLoader localScript;
        std::vector<EncodableMap> localSent;
        identity = auth::AuthenticatedSessionIdentity{userId, 3};
        mayDisplay = true;
        // Each row gets a fresh caller, since one row disposes it. It is declared after the script
        // and the vector it refers to, so it is destroyed before them.
        CallNoticeCaller subject{clock, localScript.loader(),
                                 {.identity = [this] { return identity; },
                                  .ready = [] { return true; },
                                  .mayDisplayCaller = [this] { return mayDisplay; },
                                  .updateCaller = [&](EncodableMap map) { localSent.push_back(std::move(map)); }}};
        subject.requested(request());
        ASSERT_EQ(localScript.loads.size(), 1u);
        c.meanwhile(*this, subject);
        // The loader's own check must turn false before the answer arrives, so that a long load
        // can stop early.
        EXPECT_FALSE(localScript.loads.at(0)->isCurrent());
        localScript.loads.at(0)->answer.complete(
            CallNoticeIdentity{calls::DirectCallKind::voice, QStringLiteral("Ana"), std::nullopt});
        clock.flushMicrotasks();
        EXPECT_EQ(localSent, c.expected);
        // Nothing is resolved again on its own.
        clock.advance(1s);
        // One second is well past the 180 ms after which a plain revalidate() would start a load.
        EXPECT_EQ(localScript.loads.size(), 1u);
    }
}

TEST_F(CallNoticeCallerTest, ARequestDuringALoadIsServedOnceWhenItEnds) {
    caller.requested(request());
    // Each revalidate() sends a bare map at once and asks for a load 180 ms later. Both delays run
    // out here while the first load is still unanswered.
    caller.revalidate();
    clock.advance(180ms);
    caller.revalidate();
    clock.advance(180ms);
    // Two asks while the first load runs: remembered once.
    EXPECT_EQ(script.loads.size(), 1u);
    // Ending the first load starts the remembered one in the same flush, with no further 180 ms to
    // wait.
    answer(std::nullopt);
    ASSERT_EQ(script.loads.size(), 2u);
    answer(CallNoticeIdentity{calls::DirectCallKind::voice, QStringLiteral("Ana"), {}}, 1);
    EXPECT_EQ(script.loads.size(), 2u);
    // Two redactions, then the second load's answer; the stale first one sent nothing.
    ASSERT_EQ(sent.size(), 3u);
    // The record has no thumbnail, so the map has no such key at all, not an empty value.
    EXPECT_EQ(sent[2], with(with(bare(), "callKind", "voice"), "name", "Ana"));
}

TEST_F(CallNoticeCallerTest, ADisconnectRedactsAtOnceAndAConnectResolvesAfter180Ms) {
    caller.requested(request());
    answer(CallNoticeIdentity{calls::DirectCallKind::voice, QStringLiteral("Ana"), {}});
    sent.clear();

    // With true, the name is withdrawn and no load is planned: ten seconds later there is still
    // just the first one.
    caller.revalidate(true);
    EXPECT_EQ(sent, std::vector<EncodableMap>{bare()});
    clock.advance(10s);
    EXPECT_EQ(script.loads.size(), 1u);

    caller.revalidate();
    // The redaction is sent again although the last map sent was already bare.
    EXPECT_EQ(sent.size(), 2u);
    clock.advance(179ms);
    EXPECT_EQ(script.loads.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(script.loads.size(), 2u);
    answer(CallNoticeIdentity{calls::DirectCallKind::voice, QStringLiteral("Ana"), {}}, 1);
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(CallNoticeCallerTest, WithoutARequestRevalidatingSendsNothing) {
    // Both forms are tried, since each would send a bare map at once if a request were held.
    caller.revalidate();
    caller.revalidate(true);
    clock.advance(1s);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(script.loads.empty());
}

TEST_F(CallNoticeCallerTest, TheRequestIsForgottenWhenTheNoticeExpires) {
    caller.requested(request(5'000));
    answer(std::nullopt);
    // An answered load does not end the request, which is kept for later revalidation until its
    // expiry. Here 4,999 ms and then 1 ms make up the 5,000 ms.
    clock.advance(4'999ms);
    EXPECT_EQ(caller.requestedCallId(), callId);
    clock.advance(1ms);
    EXPECT_EQ(caller.requestedCallId(), std::nullopt);
    sent.clear();
    // From here the caller acts as if no request had been made: no redaction and no load after the
    // delay.
    caller.revalidate();
    clock.advance(1s);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CallNoticeCallerTest, ANewRequestReplacesTheOldOneAndItsPendingLoad) {
    caller.requested(request());
    const QString otherCall = QStringLiteral("fedcba9876543210fedcba98");
    caller.requested(with(request(), "callId", otherCall));
    EXPECT_EQ(caller.requestedCallId(), otherCall);
    EXPECT_FALSE(script.loads.at(0)->isCurrent());
    // This answer does two things: its record is dropped as stale, and its end lets the load for
    // the other call begin.
    answer(CallNoticeIdentity{calls::DirectCallKind::voice, QStringLiteral("Old"), {}});
    EXPECT_TRUE(sent.empty());
    // The replaced load was still running: the new request's load follows it.
    ASSERT_EQ(script.loads.size(), 2u);
    EXPECT_EQ(script.loads.at(1)->callId, otherCall);
}

}  // namespace
}  // namespace trivalo::notifications
