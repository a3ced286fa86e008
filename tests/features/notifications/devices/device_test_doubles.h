#pragma once

// Stand-ins shared by the device-record and registration tests: a REST client answered by a
// script or by hand, and the host's side of "trivalo/notification_devices".

#include "core/async/completer.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "features/notifications/data/notification_devices.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace trivalo::notifications::testing {

using Json = nlohmann::ordered_json;

class ScriptedApiClient final : public network::ApiClient {
public:
    struct Exchange {
        network::ApiRequest request;
        async::Completer<network::ApiResponse<Json>> response;
        async::Completer<void> drained;

        void answer(Json body) {
            response.complete({std::move(body), 200, {}});
            drained.complete();
        }
        void fail(int status, const char* code) {
            response.completeError(std::make_exception_ptr(network::ApiException(
                network::ApiErrorKind::server, QStringLiteral("refused"), status, QString::fromLatin1(code))));
            drained.complete();
        }
    };
    using Answer = std::function<void(Exchange&)>;

    static Answer body(Json value) {
        return [value](Exchange& e) { e.answer(value); };
    }
    static Answer failure(int status, const char* code) {
        return [status, code](Exchange& e) { e.fail(status, code); };
    }

    QCoro::Task<network::ApiResponse<Json>> send(network::ApiRequest request) override {
        return awaited(record(std::move(request))->response.future());
    }
    network::ApiReadOperation<Json> sendWithDrain(network::ApiRequest request) override {
        const std::shared_ptr<Exchange> exchange = record(std::move(request));
        return {exchange->response.future(), exchange->drained.future(), nullptr};
    }

    // Refuses every request still waiting for the test, so nothing is left waiting at its end.
    void failPending() {
        for (const auto& e : exchanges) {
            if (!e->response.isCompleted()) {
                e->fail(503, "UNAVAILABLE");
            } else if (!e->drained.isCompleted()) {
                e->drained.complete();
            }
        }
    }

    // "PUT /api/v1/notification-devices/…" for each request so far.
    QStringList lines() const {
        QStringList out;
        for (const auto& e : exchanges) out.append(QString::fromLatin1(e->request.method) + QLatin1Char(' ') + e->request.path);
        return out;
    }

    // Answers given in order; a request beyond them waits for the test.
    std::deque<Answer> script;
    std::vector<std::shared_ptr<Exchange>> exchanges;

private:
    std::shared_ptr<Exchange> record(network::ApiRequest request) {
        auto exchange = std::make_shared<Exchange>();
        exchange->request = std::move(request);
        exchanges.push_back(exchange);
        if (!script.empty()) {
            Answer answer = std::move(script.front());
            script.pop_front();
            answer(*exchange);
        }
        return exchange;
    }
    static QCoro::Task<network::ApiResponse<Json>> awaited(async::Future<network::ApiResponse<Json>> future) {
        co_return co_await future;
    }
};

// The host's side of the device channel: records every call and answers it with the method's
// scripted answer (null when none), or keeps it for the test to answer when the method is held.
class FakeDevicesHost {
public:
    using Reply = std::function<void(const platform::MethodCall&, platform::MethodResult&)>;

    FakeDevicesHost() : _channel(MobileNotificationChannel::channelName, _link.hostSide()) {
        _channel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            calls.push_back(call);
            if (held.count(call.method)) {
                waiting.emplace_back(call, std::move(result));
                return;
            }
            const auto found = replies.find(call.method);
            if (found != replies.end()) {
                found->second(call, *result);
            } else {
                result->success();
            }
        });
    }

    platform::BinaryMessenger& appSide() { return _link.appSide(); }

    void answer(const QString& method, platform::EncodableValue value) {
        replies[method] = [value](const platform::MethodCall&, platform::MethodResult& result) { result.success(value); };
    }
    void refuse(const QString& method, const QString& code) {
        replies[method] = [code](const platform::MethodCall&, platform::MethodResult& result) { result.error(code); };
    }

    QStringList methods() const {
        QStringList out;
        for (const auto& call : calls) out.append(call.method);
        return out;
    }
    const platform::EncodableMap& argumentsOf(std::size_t index) const {
        return calls.at(index).arguments.get<platform::EncodableMap>();
    }
    // The arguments of the last call of `method`.
    platform::EncodableMap lastArguments(const QString& method) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->method == method) return call->arguments.get<platform::EncodableMap>();
        }
        return {};
    }

    // A call from the host to the app; its reply is kept for the test.
    void callApp(const QString& method, platform::EncodableValue arguments = {}) {
        sendToApp(_channel, method, std::move(arguments), appReplies);
    }

    std::vector<platform::MethodCall> calls;
    std::map<QString, Reply> replies;
    std::set<QString> held;
    std::vector<std::pair<platform::MethodCall, std::unique_ptr<platform::MethodResult>>> waiting;
    // What the app answered each host call: the value, or the error's code after "error:".
    QStringList appReplies;

private:
    static QCoro::Task<void> sendToApp(const platform::MethodChannel& channel, QString method,
                                       platform::EncodableValue arguments, QStringList& replies) {
        try {
            auto pending = channel.invokeMethod(method, arguments);
            const platform::EncodableValue value = co_await std::move(pending);
            replies.append(value.debugString());
        } catch (const platform::PlatformException& error) {
            replies.append(QStringLiteral("error:") + error.code());
        } catch (const std::exception&) {
            replies.append(QStringLiteral("error"));
        }
    }

    platform::LocalChannelLink _link;
    platform::MethodChannel _channel;
};

// Lets every coroutine, microtask and channel delivery run; time does not move.
inline void settle(async::FakeClock& clock) {
    for (int turn = 0; turn < 30; ++turn) {
        clock.pump();
        QCoreApplication::processEvents();
    }
}

}  // namespace trivalo::notifications::testing
