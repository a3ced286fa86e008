#pragma once

#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace trivalo::quorvel {

// The engine's side of the binding's channels, for unit tests: it answers "Quorvel.Method" from
// scripts, holds replies until the test lets them go, injects events on any channel and logs every
// request (method calls and event-channel "listen"/"cancel") in order.
//
// It is the app's messenger and binds itself to the binding while it lives, so a test starts
// with an engine that was never initialised. Replies go out on a later turn of the scheduler
// (FakeClock::pump runs them), never inside the request; events are delivered at once, inside
// emitEvent, as the channel callback the binding handles them in.
class FakeQuorvelEngine final : public platform::BinaryMessenger {
public:
    struct Reply {
        enum class Kind { Success, Error, Missing, Held };
        Kind kind = Kind::Success;
        platform::EncodableValue value;  // the result of a success
        QString code;
        std::optional<QString> message;
        platform::EncodableValue details;

        static Reply success(platform::EncodableValue value = {});
        static Reply error(QString code, std::optional<QString> message = std::nullopt,
                           platform::EncodableValue details = {});
        // No answer at all, as when nobody handles the method.
        static Reply missing();
        // Kept until answerHeld.
        static Reply held();
    };

    struct Request {
        QString channel;
        QString method;
        platform::EncodableValue arguments;
    };

    FakeQuorvelEngine();
    ~FakeQuorvelEngine() override;
    FakeQuorvelEngine(const FakeQuorvelEngine&) = delete;
    FakeQuorvelEngine& operator=(const FakeQuorvelEngine&) = delete;

    // The next call of `method` gets `reply` (scripts of one method are used in order).
    void script(const QString& method, Reply reply);
    // What every call of `method` gets once its scripts are used up (by default success(null)).
    void setDefault(const QString& method, Reply reply);

    // Calls of `method` waiting on a held reply; answerHeld answers the oldest one.
    std::size_t heldCount(const QString& method) const;
    void answerHeld(const QString& method, Reply reply);

    // Everything the app sent, in order.
    const std::vector<Request>& requests() const { return _requests; }
    // Only the method calls on "Quorvel.Method".
    std::vector<Request> methodCalls() const;
    std::vector<QString> methodNames() const;
    // The arguments of the last call of `method`; null when there was none.
    platform::EncodableValue lastArguments(const QString& method) const;
    std::size_t callCount(const QString& method) const;
    void clearRequests() { _requests.clear(); }

    // True while the app listens on `channel`.
    bool isListened(const QString& channel) const;
    // Delivers an event, an error event or the end of the stream on `channel` now; false when the
    // app has no handler there.
    bool emitEvent(const QString& channel, const platform::EncodableValue& event);
    bool emitError(const QString& channel, const QString& code, const std::optional<QString>& message = std::nullopt,
                   const platform::EncodableValue& details = {});
    bool endStream(const QString& channel);

    void send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) override;
    void setMessageHandler(const QString& channel, platform::BinaryMessageHandler handler) override;

private:
    Reply nextReply(const QString& method);
    void answer(platform::BinaryReply reply, const Reply& how);
    bool deliver(const QString& channel, const QByteArray& message);

    std::map<QString, std::deque<Reply>> _scripts;
    std::map<QString, Reply> _defaults;
    std::map<QString, std::deque<platform::BinaryReply>> _held;
    std::vector<Request> _requests;
    QHash<QString, bool> _listened;
    QHash<QString, platform::BinaryMessageHandler> _handlers;
};

}  // namespace trivalo::quorvel
