#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "features/calls/data/call_signaling_realtime_client.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace trivalo::calls::testing {

// The realtime connection as the signaling client sees it. Emits wait for the test's answer
// unless one is scripted; a socket that is down refuses at once, as the real connection does.
class FakeCallSignalingTransport final : public CallSignalingRealtimeTransport {
public:
    struct Emit {
        QString event;
        Json payload;
        async::Completer<Json> reply;
    };
    using Answer = std::variant<Json, std::exception_ptr>;

    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        // Thrown straight out of the call, whereas a down socket is reported through a failed
        // future. Both exits come before the recording, so a refused emit neither appears in emits
        // nor uses up a scripted answer.
        if (throwOnEmit) std::rethrow_exception(throwOnEmit);
        if (!socketConnected) return async::Future<Json>::failed(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
        auto sent = std::make_shared<Emit>(Emit{event, std::move(payload), {}});
        emits.push_back(sent);
        // A scripted answer settles the reply before the future is returned, so the caller
        // receives one that is already complete. With two answers queued, the third emit waits for
        // the test.
        if (!scripted.empty()) {
            Answer answer = std::move(scripted.front());
            scripted.pop_front();
            settle(*sent, std::move(answer));
        }
        return sent->reply.future();
    }
    bool isConnected() const override {
        // Lets a test make the state query itself fail. emitWithAck reads socketConnected
        // directly, so this flag does not affect it.
        if (connectionTestThrows) throw std::runtime_error("socket gone");
        return socketConnected;
    }
    bool isSourceActive() const override { return sourceActive; }
    async::Stream<RealtimeSignal> connected() const override { return connectedEvents.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnectedEvents.stream(); }
    async::Stream<Json> signalEvents() const override { return rawSignals.stream(); }
    async::Stream<Json> pairReadyEvents() const override { return rawPairReady.stream(); }
    async::Stream<Json> peerRecoveryRequestedEvents() const override { return rawRecovery.stream(); }

    // Answers the oldest sent still waiting.
    void answer(Answer answer) {
        // Settled emits stay in the list, so their payloads remain readable. If the first of three
        // is settled, the answer goes to the second.
        for (auto& sent : emits) {
            if (!sent->reply.isCompleted()) {
                settle(*sent, std::move(answer));
                return;
            }
        }
        ADD_FAILURE() << "no sent is waiting for an answer";
    }
    void script(Answer answer) { scripted.push_back(std::move(answer)); }
    qsizetype pendingCount() const {
        qsizetype count = 0;
        for (const auto& sent : emits) count += sent->reply.isCompleted() ? 0 : 1;
        return count;
    }

    bool socketConnected = true;
    bool sourceActive = true;
    bool connectionTestThrows = false;
    // Stays in force for every emit until the test clears it.
    std::exception_ptr throwOnEmit;
    std::vector<std::shared_ptr<Emit>> emits;
    std::deque<Answer> scripted;
    async::StreamController<RealtimeSignal> connectedEvents;
    async::StreamController<RealtimeSignal> disconnectedEvents;
    async::StreamController<Json> rawSignals;
    async::StreamController<Json> rawPairReady;
    async::StreamController<Json> rawRecovery;

private:
    // The reply must still be open: emitWithAck passes a fresh one and answer checks isCompleted
    // first.
    static void settle(Emit& sent, Answer answer) {
        if (auto* ack = std::get_if<Json>(&answer)) {
            sent.reply.complete(std::move(*ack));
        } else {
            sent.reply.completeError(std::get<std::exception_ptr>(answer));
        }
    }
};

// What a task ended with, read after the test has run the microtasks.
template<class T>
struct Outcome {
    // Set on success and on failure alike, so error has to be read as well to tell them apart.
    bool done = false;
    // A void result has nothing to store, so a bool fills the place. It stays false even on
    // success, so tests of void futures should look at done and error.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template<class T>
std::shared_ptr<Outcome<T>> observe(async::Future<T> future) {
    // Shared between the callbacks and the test, so a callback that runs late still has a valid
    // record to write to.
    auto outcome = std::make_shared<Outcome<T>>();
    if constexpr (std::is_void_v<T>) {
        future.then([outcome] { outcome->done = true; },
                    [outcome](std::exception_ptr error) {
                        outcome->done = true;
                        outcome->error = error;
                    });
    } else {
        future.then(
            [outcome](const T& value) {
                outcome->done = true;
                outcome->value = value;
            },
            [outcome](std::exception_ptr error) {
                outcome->done = true;
                outcome->error = error;
            });
    }
    return outcome;
}

template<class T>
std::shared_ptr<Outcome<T>> observe(QCoro::Task<T> task) {
    return observe<T>(async::toFuture(std::move(task)));
}

// The error as the given type, or a test failure.
template<class E>
std::optional<E> errorAs(std::exception_ptr error) {
    if (!error) {
        ADD_FAILURE() << "no error";
        return std::nullopt;
    }
    try {
        // Rethrowing is how the type behind an exception_ptr is found. E is caught first, since a
        // handler for std::exception placed above it would take any E derived from that class. A
        // type derived from E matches too, but is returned as a plain E.
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "an error of no known type";
    }
    return std::nullopt;
}

inline const QString callId = QStringLiteral("65a1f0c2b3d4e5f607182930");
inline const QString otherCallId = QStringLiteral("65a1f0c2b3d4e5f607182931");
inline const char* const eventUuid = "123e4567-e89b-42d3-a456-426614174000";

}  // namespace trivalo::calls::testing
