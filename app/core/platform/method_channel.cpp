/*
 * Carries method calls over a BinaryMessenger in both directions. Outgoing, invoke encodes the
 * call, suspends in sendMessage and decodes the reply envelope. Incoming, the handler installed by
 * setMethodCallHandler runs dispatch, which decodes the call and passes the user's handler a
 * MethodResult. That result and dispatch share one PendingMethodReply, whose answered flag lets
 * only the first answer through, whether it comes during the handler, later, or from the result's
 * destructor.
 */
#include "core/platform/method_channel.h"

#include "core/platform/callback_awaiter.h"
#include "core/platform/standard_method_codec.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcMethodChannel, "trivalo.platform.methodchannel")

namespace trivalo::platform {

namespace detail {

// Shared between a MethodResult and the channel's dispatcher, so the dispatcher can still
// answer with an error when the handler throws after the result was destroyed by unwinding.
struct PendingMethodReply {
    QString channel;
    QString method;
    BinaryReply reply;
    bool answered = false;
    // True while dispatch runs the handler; it tells the MethodResult destructor to leave the
    // answer to dispatch.
    bool insideHandler = false;
    // Set when the result was destroyed unanswered during the handler.
    bool abandoned = false;

    bool answer(std::optional<QByteArray> envelope) {
        if (answered) {
            qCWarning(lcMethodChannel) << "Ignoring a second answer to" << method << "on" << channel;
            return false;
        }
        // The flag is set and the callback moved out before the callback runs, so an answer made
        // from inside it is refused as a second one.
        answered = true;
        BinaryReply send = std::move(reply);
        reply = nullptr;
        send(std::move(envelope));
        return true;
    }
};

}  // namespace detail

namespace {

// The parameters are values so that they live in the coroutine frame across the suspension. The
// messenger is only pointed to and must outlive the send.
QCoro::Task<EncodableValue> invoke(BinaryMessenger* messenger, QString channel, QString method,
                                   EncodableValue arguments) {
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, std::move(arguments)});
    const std::optional<QByteArray> reply = co_await sendMessage(*messenger, channel, message);
    if (!reply) {
        throw MissingPluginException(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    }
    co_return StandardMethodCodec::decodeEnvelope(*reply);
}

void dispatch(const QString& channel, const MethodCallHandler& handler, const QByteArray& message,
              BinaryReply reply) {
    MethodCall call;
    try {
        call = StandardMethodCodec::decodeMethodCall(message);
    } catch (const CodecException& error) {
        qCWarning(lcMethodChannel) << "Malformed method call on" << channel << ":" << error.message();
        // A call that cannot be decoded is answered at once, without running the handler, so the
        // caller is not left waiting.
        reply(StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"), error.message()));
        return;
    }
    auto pending = std::make_shared<detail::PendingMethodReply>();
    pending->channel = channel;
    // Copied now, because call is moved into the handler below.
    pending->method = call.method;
    pending->reply = std::move(reply);
    pending->insideHandler = true;
    std::exception_ptr failure;
    try {
        handler(std::move(call), std::make_unique<MethodResult>(pending));
    } catch (...) {
        failure = std::current_exception();
    }
    pending->insideHandler = false;
    // An exception after the handler has answered changes nothing for the caller. If there is
    // neither a failure nor an abandoned result, the handler has answered or kept the result to
    // answer later, and the shared pointer keeps the pending reply alive.
    if (failure && !pending->answered) {
        qCWarning(lcMethodChannel) << "Handler of" << pending->method << "on" << channel << "threw";
        pending->answer(StandardMethodCodec::encodeErrorEnvelopeFor(
            failure, QStringLiteral("The handler failed with an unknown error.")));
    } else if (pending->abandoned && !pending->answered) {
        pending->answer(std::nullopt);
    }
}

}  // namespace

MethodResult::MethodResult(std::shared_ptr<detail::PendingMethodReply> pending) : _pending(std::move(pending)) {}

MethodResult::~MethodResult() {
    if (_pending->answered) {
        return;
    }
    // While the handler is still running (or unwinding) the dispatcher decides: it answers
    // with the handler's error if one is thrown, else "not implemented".
    if (_pending->insideHandler) {
        _pending->abandoned = true;
        return;
    }
    // The result outlived the handler and was dropped unanswered, so dispatch can no longer step
    // in.
    _pending->answer(std::nullopt);
}

void MethodResult::success(const EncodableValue& result) {
    if (_pending->answered) {
        _pending->answer(std::nullopt);  // only to log the duplicate
        return;
    }
    std::optional<QByteArray> envelope;
    try {
        envelope = StandardMethodCodec::encodeSuccessEnvelope(result);
    } catch (const CodecException& error) {
        // A result the codec cannot encode becomes an error reply, so the caller still hears back.
        envelope = StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"), error.message());
    }
    _pending->answer(std::move(envelope));
}

void MethodResult::error(const QString& code, const std::optional<QString>& message, const EncodableValue& details) {
    if (_pending->answered) {
        _pending->answer(std::nullopt);
        return;
    }
    std::optional<QByteArray> envelope;
    try {
        envelope = StandardMethodCodec::encodeErrorEnvelope(code, message, details);
    } catch (const CodecException& error) {
        // The second try drops the details. The caller's message is kept if there is one;
        // otherwise the codec's own message takes its place.
        envelope = StandardMethodCodec::encodeErrorEnvelope(code, message.value_or(error.message()));
    }
    _pending->answer(std::move(envelope));
}

void MethodResult::notImplemented() {
    // An empty reply stands for "not implemented"; invoke turns it into MissingPluginException on
    // the calling side.
    _pending->answer(std::nullopt);
}

bool MethodResult::answered() const {
    return _pending->answered;
}

MethodChannel::MethodChannel(QString name, BinaryMessenger& messenger)
    : _name(std::move(name)), _messenger(&messenger) {}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(const QString& method, const EncodableValue& arguments) const {
    return invoke(_messenger, _name, method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        _messenger->setMessageHandler(_name, nullptr);
        return;
    }
    // The lambda holds copies of the name and handler, not this, so it stays usable after the
    // MethodChannel is gone.
    const QString channel = _name;
    _messenger->setMessageHandler(
        _name, [channel, handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            dispatch(channel, handler, message, std::move(reply));
        });
}

QCoro::Task<std::optional<QByteArray>> sendMessage(BinaryMessenger& messenger, QString channel, QByteArray message) {
    using Awaiter = detail::CallbackAwaiter<std::optional<QByteArray>>;
    BinaryMessenger* target = &messenger;
    // A named awaiter: g++ 12 destroys an awaiter built inside the co_await expression (and the
    // lambda it captured) twice.
    Awaiter reply([target, channel, message](Awaiter::Resolve resolve) {
        // The resolver itself is the reply callback, so the coroutine waits until the messenger
        // calls it.
        target->send(channel, message, std::move(resolve));
    });
    std::optional<QByteArray> answer = co_await reply;
    co_return answer;
}

}  // namespace trivalo::platform
