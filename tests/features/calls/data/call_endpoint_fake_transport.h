/*
 * Lets tests play the server's side of the call endpoint protocol and watch coroutine results
 * without a network. Each accepted emit is stored with its own completer, and the test later
 * settles it by its index in the list. Connection changes and readiness are pushed through streams
 * that the code under test listens to. A separate helper runs a task and records its value or its
 * exception, so that a test can inspect both after running the clock.
 */
#pragma once

#include "features/calls/data/call_endpoint_realtime_client.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace trivalo::calls::testing {

// A realtime connection whose acknowledgements the test gives by hand. Like the real one it
// refuses at once, sending nothing, while not connected.
class FakeCallEndpointTransport final : public CallEndpointRealtimeTransport {
public:
    struct Emitted {
        QString event;
        Json payload;
        async::Completer<Json> acknowledgement;
    };

    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        // A planned failure comes before the connection check and is cleared as it is used, so it
        // hits exactly one emit. Refused emits aren't recorded, so indexes count only what was
        // really sent.
        if (failNextEmit) {
            return async::Future<Json>::failed(std::exchange(failNextEmit, nullptr));
        }
        if (!socketConnected) {
            return async::Future<Json>::failed(
                std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
        }
        auto emitted = std::make_shared<Emitted>(Emitted{event, std::move(payload), {}});
        emits.push_back(emitted);
        // The future belongs to the stored record, which is why settling that record later resumes
        // the sender.
        return emitted->acknowledgement.future();
    }
    async::Stream<RealtimeSignal> connected() const override { return connectedEvents.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnectedEvents.stream(); }
    bool isConnected() const override { return socketConnected; }
    async::Stream<Json> endpointReadyEvents() const override { return readyEvents.stream(); }
    bool isEndpointReadySourceActive() const override { return sourceActive; }

    // The socket comes back (after its state flipped, as the real connection reports it).
    void connect() {
        socketConnected = true;
        connectedEvents.add({});
    }
    void disconnect() {
        // The flag flips before the event, so a listener that asks isConnected() sees the new
        // state. Emits still waiting stay pending, which lets a test acknowledge one after the
        // drop.
        socketConnected = false;
        disconnectedEvents.add({});
    }
    void sendReady(const Json& payload) { readyEvents.add(payload); }

    void acknowledge(std::size_t index, Json acknowledgement) {
        // An index past the recorded emits throws from at() instead of touching memory outside the
        // list.
        emits.at(index)->acknowledgement.complete(std::move(acknowledgement));
    }
    void fail(std::size_t index, std::exception_ptr error) { emits.at(index)->acknowledgement.completeError(error); }

    std::vector<QString> events() const {
        std::vector<QString> names;
        for (const auto& emitted : emits) names.push_back(emitted->event);
        return names;
    }

    // A test may also set this directly, to change the connection without telling listeners.
    bool socketConnected = true;
    // Independent of readyEvents: closing that stream leaves this flag as it was.
    bool sourceActive = true;
    std::exception_ptr failNextEmit;
    std::vector<std::shared_ptr<Emitted>> emits;
    mutable async::StreamController<RealtimeSignal> connectedEvents;
    mutable async::StreamController<RealtimeSignal> disconnectedEvents;
    mutable async::StreamController<Json> readyEvents;
};

// What a task ended with, for tests that run it on the fake clock's queues.
template <class T>
struct TaskOutcome {
    // Set last on success and failure alike, so false means the task is still suspended.
    bool done = false;
    // A void task has no value to keep, so it gets a bool that turns true on normal completion.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;

    std::optional<CallEndpointFailure> failure() const {
        // An empty result means either no error or an error of another type; look at the error
        // field to tell them apart.
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const CallEndpointFailure& failure) {
            return failure;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template <class T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        // Nothing may escape from here, because capture drops the task object and nobody would see
        // the exception.
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

template <class T>
std::shared_ptr<TaskOutcome<T>> capture(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    // QCoro tasks start at once and go on after their task object is dropped. The coroutine holds
    // its own share of the outcome.
    captureInto<T>(std::move(task), outcome);
    return outcome;
}

}  // namespace trivalo::calls::testing
