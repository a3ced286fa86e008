#pragma once

#include "features/calls/data/call_screen_signal_client.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace trivalo::calls::testing {

// The realtime connection as the screen signal client sees it: every emit waits for the test's
// answer, the socket's state is a flag, and the two streams are the test's to feed.
class FakeCallScreenSignalConnection final : public CallScreenSignalConnection {
public:
    struct Emit {
        Json payload;
        async::Completer<Json> reply;
    };

    async::Future<Json> emitWithAck(Json payload) override {
        auto sent = std::make_shared<Emit>(Emit{std::move(payload), {}});
        emits.push_back(sent);
        return sent->reply.future();
    }
    bool isConnected() const override { return socketConnected; }
    async::Stream<Json> signalEvents() const override { return rawSignals.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnectedEvents.stream(); }

    // The acknowledgement the server gives a well-formed envelope.
    static Json acknowledgementOf(const Json& payload) {
        return Json{{"ok", true}, {"eventId", payload.at("eventId")}, {"sequence", payload.at("sequence")}};
    }
    // Acknowledges the oldest emit still waiting, as the server would.
    void acknowledge() { oldestWaiting().reply.complete(acknowledgementOf(oldestWaiting().payload)); }
    void answer(Json ack) { oldestWaiting().reply.complete(std::move(ack)); }
    void fail(std::exception_ptr error) { oldestWaiting().reply.completeError(error); }
    void failPending() {
        for (auto& sent : emits) {
            if (!sent->reply.isCompleted()) {
                sent->reply.completeError(std::make_exception_ptr(conversations::RealtimeAckTimeoutException()));
            }
        }
    }
    qsizetype waitingCount() const {
        qsizetype count = 0;
        for (const auto& sent : emits) count += sent->reply.isCompleted() ? 0 : 1;
        return count;
    }

    bool socketConnected = true;
    std::vector<std::shared_ptr<Emit>> emits;
    async::StreamController<Json> rawSignals;
    async::StreamController<RealtimeSignal> disconnectedEvents;

private:
    Emit& oldestWaiting() {
        for (auto& sent : emits) {
            if (!sent->reply.isCompleted()) return *sent;
        }
        ADD_FAILURE() << "no emit is waiting for an answer";
        static Emit none;
        return none;
    }
};

}  // namespace trivalo::calls::testing
