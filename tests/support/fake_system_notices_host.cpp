/*
 * Answers the app's calls through one handler that the constructor installs on the host side of
 * the link. A call is recorded first, then left unimplemented if marked so, or else answered from
 * the queue in _next, from _standing, or with an empty value. The answer and fail methods just
 * fill those two maps, so they affect later calls.
 */
#include "support/fake_system_notices_host.h"

namespace trivalo::testing {

FakeSystemNoticesHost::FakeSystemNoticesHost()
    : _channel(QStringLiteral("trivalo/system_notices"), _link.hostSide()) {
    // These are ordinary standing answers, so answerAlways or failAlways replaces them.
    _standing[QStringLiteral("permission")] = {QStringLiteral("granted"), std::nullopt};
    _standing[QStringLiteral("openSettings")] = {true, std::nullopt};
    _channel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        _calls.push_back({call.method, call.arguments});
        // Checked before the scripts, so answers queued for this method are not used up.
        if (_unhandled.count(call.method)) {
            result->notImplemented();
            return;
        }
        // Left as it is when nothing matches: with no errorCode set, the call succeeds with an
        // empty value.
        Answer answer;
        if (auto queued = _next.find(call.method); queued != _next.end() && !queued->second.empty()) {
            answer = queued->second.front();
            queued->second.pop_front();
        } else if (auto standing = _standing.find(call.method); standing != _standing.end()) {
            answer = standing->second;
        }
        if (answer.errorCode) {
            result->error(*answer.errorCode, QStringLiteral("scripted failure"));
        } else {
            result->success(answer.value);
        }
    });
}

QStringList FakeSystemNoticesHost::methods(const QStringList& only) const {
    QStringList out;
    for (const Call& call : _calls) {
        if (only.isEmpty() || only.contains(call.method)) out.append(call.method);
    }
    return out;
}

std::vector<FakeSystemNoticesHost::Call> FakeSystemNoticesHost::callsOf(const QString& method) const {
    std::vector<Call> out;
    for (const Call& call : _calls) {
        if (call.method == method) out.push_back(call);
    }
    return out;
}

void FakeSystemNoticesHost::answerAlways(const QString& method, platform::EncodableValue value) {
    _standing[method] = {std::move(value), std::nullopt};
}

void FakeSystemNoticesHost::answerNext(const QString& method, platform::EncodableValue value) {
    _next[method].push_back({std::move(value), std::nullopt});
}

void FakeSystemNoticesHost::failAlways(const QString& method, QString code) {
    // Shares its slot with answerAlways, so the later of the two calls wins.
    _standing[method] = {{}, std::move(code)};
}

void FakeSystemNoticesHost::failNext(const QString& method, QString code) {
    _next[method].push_back({{}, std::move(code)});
}

QCoro::Task<platform::EncodableValue> FakeSystemNoticesHost::callApp(QString method, platform::EncodableValue arguments) {
    co_return co_await _channel.invokeMethod(method, arguments);
}

}  // namespace trivalo::testing
