#pragma once

#include "core/platform/encodable_value.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace trivalo::testing {

// The host's end of "trivalo/system_notices": records every call the app makes, in order, and
// answers from a script (per method: answers queued for the next calls, then a standing answer).
// Without a script "permission" answers "granted", "openSettings" true, the rest nothing.
class FakeSystemNoticesHost {
public:
    struct Call {
        QString method;
        platform::EncodableValue arguments;
    };
    // An answer, or an error reply with `errorCode`.
    struct Answer {
        platform::EncodableValue value;
        std::optional<QString> errorCode;
    };

    FakeSystemNoticesHost();

    // What the code under test is given.
    platform::BinaryMessenger& appSide() { return _link.appSide(); }

    const std::vector<Call>& calls() const { return _calls; }
    // The methods called, in order, optionally only those named in `only`.
    QStringList methods(const QStringList& only = {}) const;
    std::vector<Call> callsOf(const QString& method) const;
    void clearCalls() { _calls.clear(); }

    void answerAlways(const QString& method, platform::EncodableValue value);
    void answerNext(const QString& method, platform::EncodableValue value);
    void failAlways(const QString& method, QString code = QStringLiteral("failed"));
    void failNext(const QString& method, QString code = QStringLiteral("failed"));
    // Answers nothing: the app then sees a missing handler.
    void unhandled(const QString& method) { _unhandled.insert_or_assign(method, true); }

    // Calls the app's handler, as the host does when a person acted on a notice.
    QCoro::Task<platform::EncodableValue> callApp(QString method, platform::EncodableValue arguments = {});

private:
    platform::LocalChannelLink _link;
    platform::MethodChannel _channel;
    std::vector<Call> _calls;
    std::map<QString, Answer> _standing;
    std::map<QString, std::deque<Answer>> _next;
    std::map<QString, bool> _unhandled;
};

}  // namespace trivalo::testing
