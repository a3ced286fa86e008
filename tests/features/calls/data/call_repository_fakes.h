#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/network/api_client.h"
#include "features/calls/data/call_media_realtime_client.h"
#include "support/fake_clock.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trivalo::calls::testing {

using network::ApiErrorKind;
using network::ApiException;
using network::Json;

// An ApiClient whose session-bound reads the test answers and drains by hand, one exchange at a
// time, and whose plain calls answer from a script. A read whose check already answers false is
// refused the way the real client refuses it, and never counts as sent.
class ControlledApiClient final : public network::ApiClient {
public:
    struct Exchange {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> response;
        async::Completer<void> drained;

        void answer(Json body) { response.complete(network::ApiResponse<Json>{std::move(body), 200, {}}); }
        void fail(ApiException failure) { response.completeError(std::make_exception_ptr(std::move(failure))); }
        void drain() { drained.complete(); }
        // The client's checkpoint around a token refresh.
        bool stillCurrent() const { return !request.isCurrent || request.isCurrent(); }
    };

    // A plain call's answer: a body, or the failure the transport raises.
    struct Answer {
        Json body;
        std::optional<ApiException> failure;
    };

    void script(Json body) { _answers.push_back(Answer{std::move(body), std::nullopt}); }
    void scriptFailure(ApiException failure) { _answers.push_back(Answer{nullptr, std::move(failure)}); }

    // The next session-bound call throws at once instead of answering through its futures.
    bool throwOnNextRead = false;

    const std::vector<network::ApiRequest>& plainRequests() const { return _plain; }
    const std::vector<std::shared_ptr<Exchange>>& reads() const { return _reads; }
    int refusedReads() const { return _refused; }

    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest request) override {
        _plain.push_back(request);
        if (_answers.empty()) throw std::logic_error("no scripted answer left");
        Answer answer = std::move(_answers.front());
        _answers.pop_front();
        if (answer.failure) throw *answer.failure;
        co_return network::ApiResponse<Json>{std::move(answer.body), 200, {}};
    }

    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        if (throwOnNextRead) {
            throwOnNextRead = false;
            throw ApiException(ApiErrorKind::network, QString::fromLatin1(network::api_texts::unreachable));
        }
        if (request.isCurrent && !request.isCurrent()) {
            ++_refused;
            return {async::Future<network::ApiResponse<Json>>::failed(std::make_exception_ptr(
                        ApiException(ApiErrorKind::network, QString::fromLatin1(network::api_texts::sessionNotCurrent),
                                     std::nullopt, QString::fromLatin1(network::api_codes::readSuperseded)))),
                    async::Future<void>::ready(), nullptr};
        }
        auto exchange = std::make_shared<Exchange>();
        exchange->request = std::move(request);
        _reads.push_back(exchange);
        return {exchange->response.future(), exchange->drained.future(), nullptr};
    }

private:
    std::deque<Answer> _answers;
    std::vector<network::ApiRequest> _plain;
    std::vector<std::shared_ptr<Exchange>> _reads;
    int _refused = 0;
};

// The media transport as the clients see it: every emit is recorded and answered from a script
// (a ready value, a failure, or a completer the test holds).
class FakeMediaTransport final : public CallMediaRealtimeTransport {
public:
    struct Emit {
        QString event;
        Json payload;
    };

    std::function<async::Future<Json>()> answer = [] {
        return async::Future<Json>::failed(std::make_exception_ptr(std::logic_error("no answer scripted")));
    };
    // Raised by emitWithAck itself instead of through its future.
    std::function<void()> throwOnEmit;

    void acknowledgeWith(Json acknowledgement) {
        answer = [acknowledgement] { return async::Future<Json>::ready(acknowledgement); };
    }
    template<class E>
    void failWith(E failure) {
        answer = [failure] { return async::Future<Json>::failed(std::make_exception_ptr(failure)); };
    }

    const std::vector<Emit>& emits() const { return _emits; }

    async::Future<Json> emitWithAck(const QString& event, Json payload) override {
        if (throwOnEmit) throwOnEmit();
        _emits.push_back(Emit{event, std::move(payload)});
        return answer();
    }
    async::Stream<conversations::RealtimeSignal> connected() const override { return connects.stream(); }
    async::Stream<Json> mediaStateEvents() const override { return states.stream(); }

    async::StreamController<conversations::RealtimeSignal> connects;
    async::StreamController<Json> states;

private:
    std::vector<Emit> _emits;
};

// What became of a task: still running, a value, or an error.
template<class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // A copy of the error as E, or none when there is no error or it is of another type.
    template<class E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& failure) {
            return failure;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template<class T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Starts `task` and keeps what it ends with; the test moves the clock to let it run.
template<class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    settleInto<T>(std::move(task), outcome);
    return outcome;
}

}  // namespace trivalo::calls::testing
