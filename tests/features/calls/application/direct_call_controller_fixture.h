/*
 * Gives a test control over both ends of a call controller. Requests the controller makes are
 * queued in the fakes with a completer each, and the coroutine behind a request stays suspended
 * until the test takes it from the queue and completes it. Input going the other way is raw JSON
 * added to the event streams. The record builders make sessions and turn them into that JSON, so
 * one shape can serve as event, answer and expected value. A test calls build() or buildReady()
 * first, and the helpers that answer or send pump the clock afterwards, so that their effects can
 * be checked on the next line.
 */
#pragma once

// The call controller driven by hand: a repository whose every answer the test gives, raw event
// streams, a media transport whose acknowledgements the test gives, and a FakeClock for time,
// microtasks and turns. Teardown disposes the controller, answers whatever is still waiting and
// pumps, so no coroutine stays suspended past a test.

#include "features/calls/application/direct_call_controller.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace trivalo::calls::testing {

using namespace std::chrono_literals;
using async::FakeClock;
using formatting::Json;

inline const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString kOtherPeer = QStringLiteral("cccccccccccccccccccccccc");
inline const QString kCallA = QStringLiteral("0000000000000000000000a1");
inline const QString kCallB = QStringLiteral("0000000000000000000000b2");

// A scripted repository: each request waits until the test answers it.
class FakeDirectCallRepository final : public DirectCallRepository {
public:
    // One change of a call that is waiting for its answer. It is shared between the queue and the
    // suspended coroutine, so taking it from the queue does not end its life.
    struct Post {
        QString method;  // "create", "accept", "decline", "cancel", "end"
        QString target;  // the callee of a create, else the call id
        QString clientCallId;
        DirectCallKind kind = DirectCallKind::voice;
        async::Completer<DirectCallSession> answer;
    };
    struct Read {
        std::function<bool()> isCurrent;
        async::Completer<std::optional<DirectCallSession>> answer;
    };

    QCoro::Task<DirectCallSession> createCall(QString calleeUserId, QString clientCallId, QString,
                                              DirectCallKind kind) override {
        // Recording happens before the first suspension, so the request is queued and logged
        // before the coroutine waits. The local pointer lives in the coroutine's frame and keeps
        // the completer alive after takePost() has removed the post.
        auto post = record(QStringLiteral("create"), calleeUserId, clientCallId, kind);
        co_return co_await post->answer.future();
    }
    QCoro::Task<DirectCallSession> acceptCall(QString callId, QString) override {
        // The temporary pointer lasts to the end of the full expression, which includes the wait,
        // so the post outlives the suspension here and in the three methods below.
        co_return co_await record(QStringLiteral("accept"), callId)->answer.future();
    }
    QCoro::Task<DirectCallSession> declineCall(QString callId, QString) override {
        co_return co_await record(QStringLiteral("decline"), callId)->answer.future();
    }
    QCoro::Task<DirectCallSession> cancelCall(QString callId, QString) override {
        co_return co_await record(QStringLiteral("cancel"), callId)->answer.future();
    }
    QCoro::Task<DirectCallSession> endCall(QString callId, QString) override {
        co_return co_await record(QStringLiteral("end"), callId)->answer.future();
    }
    QCoro::Task<std::optional<DirectCallSession>> getActiveCall(QString currentUserId) override {
        // The predicate is constantly true, so a read made this way is neither refused nor
        // superseded.
        co_return co_await enqueueActiveCall(currentUserId, [] { return true; });
    }
    // As the real queue: a read whose owner moved on before admission sends nothing, and one whose
    // owner moved on while it ran ends superseded.
    QCoro::Task<std::optional<DirectCallSession>> enqueueActiveCall(QString, std::function<bool()> isCurrent) override {
        // A refused read touches neither the queue nor the log nor readsSent; only the refusal
        // counter shows that it was asked for.
        if (!isCurrent()) {
            ++readsRefusedBeforeSending;
            throw DirectCallReadSuperseded();
        }
        auto read = std::make_shared<Read>(Read{isCurrent, {}});
        reads.push_back(read);
        ++readsSent;
        log << QStringLiteral("read");
        auto answer = co_await read->answer.future();
        if (!isCurrent()) {
            throw DirectCallReadSuperseded();
        }
        co_return answer;
    }

    // Hands out the oldest waiting request. An empty queue fails the test but does not stop it,
    // because EXPECT carries on, so the caller has to cope with a null result.
    std::shared_ptr<Post> takePost() {
        EXPECT_FALSE(posts.empty()) << "no request is waiting";
        if (posts.empty()) return nullptr;
        auto post = posts.front();
        posts.pop_front();
        return post;
    }
    std::shared_ptr<Read> takeRead() {
        EXPECT_FALSE(reads.empty()) << "no active read is waiting";
        if (reads.empty()) return nullptr;
        auto read = reads.front();
        reads.pop_front();
        return read;
    }

    // Ends everything still waiting (teardown).
    void answerEverything() {
        // Both queues are looked at again in each round, so a request that arrives while others
        // are being answered is ended too.
        while (!posts.empty() || !reads.empty()) {
            if (!posts.empty()) {
                auto post = takePost();
                post->answer.completeError(std::make_exception_ptr(
                    DirectCallException(DirectCallErrorKind::network, QStringLiteral("Unable to reach the API."))));
            }
            if (!reads.empty()) {
                // A read ends as "no active call" rather than as an error, while the posts above
                // end as network failures.
                takeRead()->answer.complete(std::nullopt);
            }
        }
    }

    // Holds requests not yet taken. Taking one shrinks the queue even before it is answered, so
    // its size is the number of requests the test has not handled.
    std::deque<std::shared_ptr<Post>> posts;
    std::deque<std::shared_ptr<Read>> reads;
    // What was sent, in order, and never shortened: "read" for a read, "accept <call id>" for an
    // answer, "create <callee> <client call id> voice" for a start. Tests use mid() to skip the
    // entries made before the step they check.
    QStringList log;
    int readsSent = 0;
    int readsRefusedBeforeSending = 0;

private:
    std::shared_ptr<Post> record(const QString& method, const QString& target, const QString& clientCallId = {},
                                 DirectCallKind kind = DirectCallKind::voice) {
        auto post = std::make_shared<Post>(Post{method, target, clientCallId, kind, {}});
        posts.push_back(post);
        QString line = method + QLatin1Char(' ') + target;
        if (method == QLatin1String("create")) {
            line += QLatin1Char(' ') + clientCallId + QLatin1Char(' ') + toWire(kind);
        }
        log << line;
        return post;
    }
};

// The realtime side of the media state client.
class FakeCallMediaTransport final : public CallMediaRealtimeTransport {
public:
    struct Emit {
        QString event;
        Json payload;
        async::Completer<Json> ack;
    };

    // The payload is moved into the record, and the future stays open until the test completes
    // ack. The event name is kept so that a test can check which request was made.
    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        auto sent = std::make_shared<Emit>(Emit{event, std::move(payload), {}});
        emits.push_back(sent);
        return sent->ack.future();
    }
    async::Stream<conversations::RealtimeSignal> connected() const override { return connects.stream(); }
    async::Stream<Json> mediaStateEvents() const override { return states.stream(); }

    std::shared_ptr<Emit> takeEmit() {
        EXPECT_FALSE(emits.empty()) << "no media request is waiting";
        if (emits.empty()) return nullptr;
        auto sent = emits.front();
        emits.pop_front();
        return sent;
    }
    // Whatever still waits fails as a disconnect, the way requests in flight end when a connection
    // drops.
    void answerEverything() {
        while (!emits.empty()) {
            takeEmit()->ack.completeError(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
        }
    }

    std::deque<std::shared_ptr<Emit>> emits;
    async::StreamController<conversations::RealtimeSignal> connects;
    async::StreamController<Json> states;
};

// ---- Records -------------------------------------------------------------------------------------

inline Instant at(std::int64_t secondsAfterStart) {
    // Counted from the same default start the fake clock uses: at(5) is 5000 milliseconds after
    // it.
    return Instant::fromMillisecondsSinceEpoch(FakeClock::defaultStart().toMSecsSinceEpoch() +
                                               secondsAfterStart * 1000);
}

// The defaults describe an outgoing voice call from kMe to kPeer, ringing at revision 1. Tests
// override fields with designated initializers, which must follow the order of declaration: status
// before revision, revision before kind.
struct CallShape {
    QString callId = kCallA;
    QString caller = kMe;
    QString callee = kPeer;
    DirectCallStatus status = DirectCallStatus::ringing;
    std::int64_t revision = 1;
    DirectCallKind kind = DirectCallKind::voice;
    bool deviceScoped = false;
    // Reaches the controller only through a repository answer, because wire() does not write it
    // into events.
    std::optional<bool> mediaOnThisDevice;
    // Seconds after the clock's start.
    std::int64_t ringingAt = 0;
    std::int64_t ringWindow = 30;
};

// Builds a session whose timestamps agree with its status, so that a record can be sent, read back
// and compared for equality without the test spelling out the times.
inline DirectCallSession makeCall(const CallShape& shape) {
    DirectCallSession call;
    call.callId = shape.callId;
    call.callerUserId = shape.caller;
    call.calleeUserId = shape.callee;
    call.kind = shape.kind;
    call.status = shape.status;
    call.revision = shape.revision;
    call.createdAt = at(shape.ringingAt);
    call.ringingAt = at(shape.ringingAt);
    call.ringExpiresAt = at(shape.ringingAt + shape.ringWindow);
    call.deviceScoped = shape.deviceScoped;
    call.mediaOnThisDevice = shape.mediaOnThisDevice;
    // With the defaults, ringing starts at 0 and expires at 30. An accepted, declined or cancelled
    // call changes at 5, a missed one at 30, and an ended one is accepted at 5 and ended at 60.
    const Instant statusAt = at(shape.ringingAt + 5);
    switch (shape.status) {
    case DirectCallStatus::ringing: break;
    case DirectCallStatus::accepted: call.acceptedAt = statusAt; break;
    case DirectCallStatus::declined: call.declinedAt = statusAt; break;
    case DirectCallStatus::cancelled: call.cancelledAt = statusAt; break;
    // A call is missed at the moment its ring window closes, so this follows ringWindow instead of
    // the fixed five seconds.
    case DirectCallStatus::missed: call.missedAt = call.ringExpiresAt; break;
    case DirectCallStatus::ended:
        call.acceptedAt = statusAt;
        call.endedAt = at(shape.ringingAt + 60);
        // The caller is the one who ended it in both directions: kMe for outgoing(), kPeer for
        // incoming().
        call.endedByUserId = shape.caller;
        break;
    }
    return call;
}

inline DirectCallSession outgoing(DirectCallStatus status = DirectCallStatus::ringing, std::int64_t revision = 1) {
    return makeCall({.status = status, .revision = revision});
}
// Only caller and callee are swapped against outgoing(); the call id is kCallA in both, so the two
// cannot stand for two different calls in one test.
inline DirectCallSession incoming(DirectCallStatus status = DirectCallStatus::ringing, std::int64_t revision = 1) {
    return makeCall({.caller = kPeer, .callee = kMe, .status = status, .revision = revision});
}

// Writes a session as the backend's JSON. mediaOnThisDevice is left out, so a session that has it
// set does not come back the same through an event.
inline Json wire(const DirectCallSession& call) {
    const auto time = [](const Instant& instant) { return instant.toUtcIso8601().toStdString(); };
    Json json = Json::object();
    json["callId"] = call.callId.toStdString();
    json["callerUserId"] = call.callerUserId.toStdString();
    json["calleeUserId"] = call.calleeUserId.toStdString();
    json["kind"] = toWire(call.kind).toStdString();
    json["status"] = toWire(call.status).toStdString();
    json["revision"] = call.revision;
    json["createdAt"] = time(call.createdAt);
    json["ringingAt"] = time(call.ringingAt);
    json["ringExpiresAt"] = time(call.ringExpiresAt);
    json["deviceScoped"] = call.deviceScoped;
    // An unset time is written as an explicit null, so the key is present whatever the status.
    const auto optionalTime = [&](const char* key, const std::optional<Instant>& value) {
        json[key] = value ? Json(time(*value)) : Json(nullptr);
    };
    optionalTime("acceptedAt", call.acceptedAt);
    optionalTime("declinedAt", call.declinedAt);
    optionalTime("cancelledAt", call.cancelledAt);
    optionalTime("missedAt", call.missedAt);
    optionalTime("endedAt", call.endedAt);
    json["endedByUserId"] = call.endedByUserId ? Json(call.endedByUserId->toStdString()) : Json(nullptr);
    return json;
}

// The id and time of the envelope are fixed. Sending the same call twice therefore gives two
// identical payloads, and any difference in how they are treated comes from the controller's
// state.
inline Json eventOf(const DirectCallSession& call) {
    return Json{{"eventId", "7f1b0a52-3a8e-4c44-9a51-1d2b3c4d5e6f"},
                {"occurredAt", "2024-01-01T00:00:00.000Z"},
                {"call", wire(call)}};
}

// Both media revisions get the same value, so one number is enough to order two states against
// each other.
inline DirectCallMediaState mediaAt(std::int64_t revision, DirectCallMediaMode mode = DirectCallMediaMode::audio,
                                    const QString& callId = kCallA) {
    DirectCallMediaState media;
    media.callId = callId;
    media.mediaMode = mode;
    media.mediaRevision = revision;
    media.appliedMediaRevision = revision;
    return media;
}

inline Json mediaAck(const DirectCallMediaState& media) { return Json{{"ok", true}, {"state", media.toJson()}}; }

// The call's revision sits beside the media fields rather than in an envelope. It is a separate
// number from the media revision and may be higher or lower.
inline Json mediaEvent(const DirectCallMediaState& media, std::int64_t callRevision) {
    Json json = media.toJson();
    json["callRevision"] = callRevision;
    return json;
}

// ---- The fixture ---------------------------------------------------------------------------------

struct ControllerOptions {
    bool withMedia = false;
    bool backgroundRingingPoll = true;
};

// Holds the controller and everything it depends on. The media parts are made only on request, so
// a test without them sees no media requests at all.
class DirectCallControllerTest : public ::testing::Test {
public:
    using Options = ControllerOptions;

    // Creates the controller without initialising it, so a test can still arrange things before
    // the first read goes out. In a fresh fixture without withMedia the media client stays null.
    void build(Options options = {}) {
        repository = std::make_shared<FakeDirectCallRepository>();
        if (options.withMedia) {
            transport = std::make_shared<FakeCallMediaTransport>();
            mediaClient = std::make_shared<CallMediaRealtimeClient>(transport);
        }
        // The generated ids are "call-" and a decimal counter padded to 32 digits, so the first
        // ends in 31 zeros and a 1, the second in a 2. The predicates read the fixture's members
        // at each call, so a test can flip sessionCurrent while the controller runs.
        DirectCallController::Dependencies dependencies{
            .currentUserId = kMe,
            .sessionGeneration = 3,
            .repository = repository,
            .callInvitedEvents = invited.stream(),
            .callUpdatedEvents = updated.stream(),
            .mediaClient = mediaClient,
            .clientCallIdGenerator = [this] { return QStringLiteral("call-%1").arg(++generatedIds, 32, 10, QLatin1Char('0')); },
            .sessionIsCurrent = [this] { return sessionCurrent; },
            .backgroundRingingPoll = options.backgroundRingingPoll,
            .clock = &clock,
        };
        controller = std::make_unique<DirectCallController>(std::move(dependencies));
        // Keeps a copy of each published state. The controller is also the context object, so the
        // connection ends with it.
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, controller.get(),
                         [this] { states.push_back(controller->state()); });
    }

    // Built, initialised, and the first read answered with `active`.
    void buildReady(std::optional<DirectCallSession> active = std::nullopt, Options options = {}) {
        build(options);
        // The pump lets the first read reach the repository; answerRead() would otherwise find an
        // empty queue and fail the test.
        controller->initialize();
        clock.pump();
        answerRead(std::move(active));
    }

    // Table tests also call this between cases, so it has to leave the fixture ready for another
    // build. The controller is disposed before anything is answered, so the late answers meet a
    // disposed controller and start no new work in the test's name.
    void TearDown() override {
        if (controller) {
            controller->dispose();
        }
        // Answering can resume a coroutine that asks for something else, which the next round then
        // answers. Five rounds bound the loop, and the check below fails the test if requests are
        // still waiting after them.
        for (int round = 0; round < 5; ++round) {
            clock.pump();
            if (repository) repository->answerEverything();
            if (transport) transport->answerEverything();
            clock.pump();
        }
        if (repository) {
            EXPECT_TRUE(repository->posts.empty() && repository->reads.empty());
        }
        // Destroyed only after the rounds above, so the resumed coroutines finish while the
        // controller still exists.
        controller.reset();
        clock.pump();
    }

    const DirectCallState& state() const { return controller->state(); }

    // Answers the oldest waiting read and runs what follows from it. With no read waiting,
    // takeRead() has already failed the test, and the null check only avoids a crash.
    void answerRead(std::optional<DirectCallSession> active) {
        auto read = repository->takeRead();
        if (read) read->answer.complete(std::move(active));
        clock.pump();
    }
    void failRead(DirectCallErrorKind kind, const QString& message = QStringLiteral("Unable to reach the API.")) {
        auto read = repository->takeRead();
        if (read) read->answer.completeError(std::make_exception_ptr(DirectCallException(kind, message)));
        clock.pump();
    }
    void answerPost(const DirectCallSession& call) {
        auto post = repository->takePost();
        if (post) post->answer.complete(call);
        clock.pump();
    }
    // Pumps like the others, so a recovery that the failure causes has run by the time this
    // returns. A test that needs the state before the recovery has to complete the post itself.
    void failPost(DirectCallErrorKind kind, const QString& message = QStringLiteral("Unable to reach the API.")) {
        auto post = repository->takePost();
        if (post) post->answer.completeError(std::make_exception_ptr(DirectCallException(kind, message)));
        clock.pump();
    }
    // Takes JSON rather than a session, so that a test can also send a malformed event.
    void sendUpdated(const Json& payload) {
        updated.add(payload);
        clock.pump();
    }
    void sendInvited(const Json& payload) {
        invited.add(payload);
        clock.pump();
    }

    // The outcome of a future once everything queued has run.
    template<class T>
    struct Outcome {
        // While done is false the future is still open. Once it is true, exactly one of value and
        // error is set.
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    template<class T>
    std::shared_ptr<Outcome<T>> watch(async::Future<T> future) {
        // Shared with both handlers, because the future may complete after the test has let go of
        // the outcome, for instance during teardown.
        auto outcome = std::make_shared<Outcome<T>>();
        future.then(
            [outcome](const T& value) {
                outcome->done = true;
                outcome->value = value;
            },
            [outcome](std::exception_ptr error) {
                outcome->done = true;
                outcome->error = error;
            });
        return outcome;
    }
    std::shared_ptr<Outcome<bool>> watch(async::Future<void> future) {
        auto outcome = std::make_shared<Outcome<bool>>();
        future.then(
            [outcome] {
                outcome->done = true;
                // A void future has no value of its own, so true stands in, and "done && value"
                // means success in both overloads.
                outcome->value = true;
            },
            [outcome](std::exception_ptr error) {
                outcome->done = true;
                outcome->error = error;
            });
        return outcome;
    }

    // Gives the call failure inside an error, or nothing when there is no error or it is of
    // another type. One assertion on the result thus checks that the future failed and that it
    // failed as a call exception.
    static std::optional<DirectCallException> callError(const std::exception_ptr& error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const DirectCallException& exception) {
            return exception;
        } catch (...) {
        }
        return std::nullopt;
    }

    // Declared before the controller, which holds its address, and so destroyed after it.
    FakeClock clock;
    async::StreamController<Json> invited;
    async::StreamController<Json> updated;
    std::shared_ptr<FakeDirectCallRepository> repository;
    std::shared_ptr<FakeCallMediaTransport> transport;
    std::shared_ptr<CallMediaRealtimeClient> mediaClient;
    std::unique_ptr<DirectCallController> controller;
    // Its size serves as a publication counter: a test notes it, acts, and compares to show that
    // nothing was published.
    std::vector<DirectCallState> states;
    bool sessionCurrent = true;
    // Not reset by build(), so ids stay unique within one test even when it builds several
    // controllers.
    int generatedIds = 0;
};

}  // namespace trivalo::calls::testing
