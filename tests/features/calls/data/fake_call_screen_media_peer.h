#pragma once

#include "features/calls/data/call_screen_media_session.h"

#include <QStringList>

#include <optional>
#include <string>

namespace trivalo::calls::testing {

// A screen peer that logs what the session asks of it; offers and answers wait for the test.
class FakeScreenMediaPeer final : public CallScreenMediaPeer {
public:
    // "candidate:<n>" for a candidate, the wire type otherwise.
    static QString label(const CallScreenSignal& signal) {
        if (signal.type() == CallScreenSignalType::iceCandidate) {
            return QString::fromStdString(signal.json()["candidate"].get<std::string>());
        }
        return toWire(signal.type());
    }

    async::Future<CallScreenSignal> createOffer() override {
        log << "createOffer";
        return offer.future();
    }
    async::Future<CallScreenSignal> answer(CallScreenSignal) override {
        log << "answer";
        return answering.future();
    }
    async::Future<void> applyAnswer(CallScreenSignal) override {
        log << "applyAnswer";
        return async::Future<void>::ready();
    }
    async::Future<void> addIce(CallScreenSignal signal) override {
        log << "addIce " + label(signal);
        return async::Future<void>::ready();
    }
    async::Stream<CallScreenSignal> localIce() const override { return ice.stream(); }
    async::Stream<std::monostate> ended() const override { return ends.stream(); }
    async::Future<void> close() override {
        log << "close";
        return closing ? closing->future() : async::Future<void>::ready();
    }

    QStringList log;
    async::Completer<CallScreenSignal> offer;
    async::Completer<CallScreenSignal> answering;
    // Set: close waits for the test (or fails when the test says so).
    std::optional<async::Completer<void>> closing;
    async::StreamController<CallScreenSignal> ice{async::StreamController<CallScreenSignal>::Delivery::Synchronous};
    async::StreamController<std::monostate> ends{async::StreamController<std::monostate>::Delivery::Synchronous};
};

}  // namespace trivalo::calls::testing
