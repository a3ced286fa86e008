#pragma once

#include "features/calls/data/call_screen_realtime_client.h"

#include <utility>
#include <vector>

namespace trivalo::calls::testing {

// The screen-share control's side of the realtime connection: every acknowledged emit waits until
// the test answers it, and the pushed states and disconnects are the test's to feed.
class ScriptedScreenTransport final : public CallScreenRealtimeTransport {
public:
    struct Emit {
        QString event;
        Json payload;
        async::Completer<Json> acknowledgement;
        bool answered = false;
    };

    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        emits.push_back({event, std::move(payload), {}});
        return emits.back().acknowledgement.future();
    }
    async::Stream<Json> screenStateEvents() const override { return states.stream(); }
    async::Stream<RealtimeSignal> disconnected() const override { return disconnects.stream(); }

    std::vector<Emit> emits;
    async::StreamController<Json> states;
    async::StreamController<RealtimeSignal> disconnects;
};

}  // namespace trivalo::calls::testing
