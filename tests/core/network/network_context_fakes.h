#pragma once

#include "core/async/completer.h"
#include "core/network/download_network_context.h"
#include "support/fake_clock.h"

#include <deque>
#include <optional>
#include <stdexcept>

namespace trivalo::network::testing {

// An adapter whose current() answers at once, fails, or waits until the test releases it.
class FakeTransportAdapter final : public ConnectivityTransportAdapter {
public:
    QCoro::Task<ConnectivitySignals> current() override {
        ++currentCalls;
        if (failCurrent) throw std::runtime_error("connectivity check failed");
        if (!holdCurrent) co_return signalList;
        async::Completer<ConnectivitySignals> pending;
        heldCurrent.push_back(pending);
        co_return co_await pending.future();
    }
    async::Stream<ConnectivitySignals> watch() override { return changes.stream(); }

    void releaseCurrent(ConnectivitySignals answer) {
        auto pending = heldCurrent.front();
        heldCurrent.pop_front();
        pending.complete(std::move(answer));
    }

    ConnectivitySignals signalList{ConnectivityTransportSignal::wifi};
    bool failCurrent = false;
    bool holdCurrent = false;
    int currentCalls = 0;
    std::deque<async::Completer<ConnectivitySignals>> heldCurrent;
    async::StreamController<ConnectivitySignals> changes;
};

// A roaming source that answers when the test says, or fails.
class FakeRoamingSource final : public RoamingStatusSource {
public:
    QCoro::Task<RoamingStatus> current() override {
        if (fail) throw std::runtime_error("no roaming information");
        async::Completer<RoamingStatus> pending;
        held.push_back(pending);
        co_return co_await pending.future();
    }
    void answer(RoamingStatus status) {
        auto pending = held.front();
        held.pop_front();
        pending.complete(status);
    }

    bool fail = false;
    std::deque<async::Completer<RoamingStatus>> held;
};

// The value of a task once the clock's pending work has run, or nothing if it is still waiting.
template <class T>
std::optional<T> resultAfterPump(QCoro::Task<T> task, async::FakeClock& clock) {
    auto result = std::make_shared<std::optional<T>>();
    async::toFuture(std::move(task)).then([result](const T& value) { *result = value; });
    clock.pump();
    return *result;
}

}  // namespace trivalo::network::testing
