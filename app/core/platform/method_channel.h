#pragma once

#include "core/platform/binary_messenger.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/encodable_value.h"
#include "core/platform/method_call.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::platform {

namespace detail {
struct PendingMethodReply;
}

// The answer to one incoming method call. It answers at most once: a second answer is ignored
// with a warning. Destroyed without an answer it answers "not implemented", so the caller
// never waits forever.
class MethodResult {
public:
    explicit MethodResult(std::shared_ptr<detail::PendingMethodReply> pending);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = {});
    void error(const QString& code, const std::optional<QString>& message = std::nullopt,
               const EncodableValue& details = {});
    void notImplemented();

    bool answered() const;

private:
    std::shared_ptr<detail::PendingMethodReply> _pending;
};

using MethodCallHandler = std::function<void(MethodCall call, std::unique_ptr<MethodResult> result)>;

// A named channel of method calls over a BinaryMessenger, encoded with the standard method
// codec. The app side calls `invokeMethod`; the host side answers through
// `setMethodCallHandler`. The messenger must outlive the channel and every call in flight.
class MethodChannel {
public:
    MethodChannel(QString name, BinaryMessenger& messenger);

    const QString& name() const { return _name; }
    BinaryMessenger& messenger() const { return *_messenger; }

    // The result of the call. Throws PlatformException when the other side answered with an
    // error, MissingPluginException when nobody answered, CodecException for a reply that is
    // not a valid envelope (or arguments that cannot be encoded).
    QCoro::Task<EncodableValue> invokeMethod(const QString& method, const EncodableValue& arguments = {}) const;

    // Replaces the handler of this channel's name; an empty handler removes it (callers then
    // get MissingPluginException). A PlatformException thrown by the handler becomes an error
    // reply with its code; any other exception an error reply with code "error". Nothing a
    // handler throws escapes into the messenger.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QString _name;
    BinaryMessenger* _messenger;
};

// Sends one raw message and waits for its reply (an empty optional when nobody handled it).
QCoro::Task<std::optional<QByteArray>> sendMessage(BinaryMessenger& messenger, QString channel, QByteArray message);

}  // namespace trivalo::platform
