/*
 * Answers the binding's messages from per-method scripts. send decodes a message, logs it, picks a
 * Reply through nextReply and passes it to answer, which either posts an encoded envelope to a
 * later turn or parks the callback in _held. answerHeld later takes a parked callback through the
 * same answer step. Events go the other way: emitEvent, emitError and endStream build a message,
 * and deliver runs the handler registered for that channel.
 */
#include "support/fake_quorvel_engine.h"

#include "core/async/scheduler.h"
#include "core/platform/standard_method_codec.h"
#include "quorvel/webrtc.h"

#include <stdexcept>

namespace trivalo::quorvel {

using platform::EncodableValue;
using platform::StandardMethodCodec;

FakeQuorvelEngine::Reply FakeQuorvelEngine::Reply::success(EncodableValue value) {
    Reply reply;
    reply.value = std::move(value);
    return reply;
}

FakeQuorvelEngine::Reply FakeQuorvelEngine::Reply::error(QString code, std::optional<QString> message,
                                                         EncodableValue details) {
    Reply reply;
    reply.kind = Kind::Error;
    reply.code = std::move(code);
    reply.message = std::move(message);
    reply.details = std::move(details);
    return reply;
}

FakeQuorvelEngine::Reply FakeQuorvelEngine::Reply::missing() {
    Reply reply;
    reply.kind = Kind::Missing;
    return reply;
}

FakeQuorvelEngine::Reply FakeQuorvelEngine::Reply::held() {
    Reply reply;
    reply.kind = Kind::Held;
    return reply;
}

FakeQuorvelEngine::FakeQuorvelEngine() {
    WebRTC::bindMessenger(this);
}

FakeQuorvelEngine::~FakeQuorvelEngine() {
    // Binds null whatever is bound at that moment, so keep one engine alive at a time.
    WebRTC::bindMessenger(nullptr);
}

void FakeQuorvelEngine::script(const QString& method, Reply reply) {
    _scripts[method].push_back(std::move(reply));
}

void FakeQuorvelEngine::setDefault(const QString& method, Reply reply) {
    _defaults[method] = std::move(reply);
}

std::size_t FakeQuorvelEngine::heldCount(const QString& method) const {
    const auto found = _held.find(method);
    return found == _held.end() ? 0 : found->second.size();
}

void FakeQuorvelEngine::answerHeld(const QString& method, Reply reply) {
    auto found = _held.find(method);
    if (found == _held.end() || found->second.empty()) {
        throw std::logic_error("no held reply for " + method.toStdString());
    }
    platform::BinaryReply waiting = std::move(found->second.front());
    // Removed before answering, so heldCount drops at once although the reply itself goes out on a
    // later turn.
    found->second.pop_front();
    answer(std::move(waiting), reply);
}

std::vector<FakeQuorvelEngine::Request> FakeQuorvelEngine::methodCalls() const {
    std::vector<Request> calls;
    for (const Request& request : _requests) {
        if (request.channel == methodChannelName) calls.push_back(request);
    }
    return calls;
}

std::vector<QString> FakeQuorvelEngine::methodNames() const {
    std::vector<QString> names;
    for (const Request& request : methodCalls()) names.push_back(request.method);
    return names;
}

EncodableValue FakeQuorvelEngine::lastArguments(const QString& method) const {
    // Searched from the back so the latest call wins: after one call with 1 and another with 2,
    // this gives 2.
    for (auto it = _requests.rbegin(); it != _requests.rend(); ++it) {
        if (it->channel == methodChannelName && it->method == method) return it->arguments;
    }
    return {};
}

std::size_t FakeQuorvelEngine::callCount(const QString& method) const {
    std::size_t count = 0;
    for (const Request& request : _requests) {
        if (request.channel == methodChannelName && request.method == method) ++count;
    }
    return count;
}

bool FakeQuorvelEngine::isListened(const QString& channel) const {
    return _listened.value(channel, false);
}

bool FakeQuorvelEngine::emitEvent(const QString& channel, const EncodableValue& event) {
    return deliver(channel, StandardMethodCodec::encodeSuccessEnvelope(event));
}

bool FakeQuorvelEngine::emitError(const QString& channel, const QString& code, const std::optional<QString>& message,
                                  const EncodableValue& details) {
    return deliver(channel, StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

bool FakeQuorvelEngine::endStream(const QString& channel) {
    // The channel stops counting as listened to even when no handler is there to receive the end.
    // The end is a message of no bytes, whereas an event with a null value still has an envelope.
    _listened.remove(channel);
    return deliver(channel, QByteArray());
}

bool FakeQuorvelEngine::deliver(const QString& channel, const QByteArray& message) {
    const auto found = _handlers.constFind(channel);
    if (found == _handlers.constEnd() || !found.value()) {
        return false;
    }
    // A copy: the handler may replace itself while it runs.
    platform::BinaryMessageHandler handler = found.value();
    // Whatever the handler replies is dropped, since an event expects no answer.
    handler(message, [](std::optional<QByteArray>) {});
    return true;
}

void FakeQuorvelEngine::send(const QString& channel, const QByteArray& message, platform::BinaryReply reply) {
    // An engine inside the app's process, as this one plays: it has no process to prepare.
    if (channel == quorvel::helperChannelName) {
        // Returns before decoding and logging, so messages on this channel do not show up in
        // requests().
        answer(std::move(reply), Reply::missing());
        return;
    }
    const platform::MethodCall call = StandardMethodCodec::decodeMethodCall(message);
    // Logged before a reply is chosen, because answer() files a held callback under the method of
    // the last request.
    _requests.push_back({channel, call.method, call.arguments});
    if (channel != methodChannelName) {
        // An event channel: the listening side's "listen" and "cancel".
        if (call.method == QLatin1String("listen")) {
            _listened.insert(channel, true);
        } else if (call.method == QLatin1String("cancel")) {
            _listened.remove(channel);
        }
        // Event channels do not consult the scripts, so scripting "listen" or "cancel" has no
        // effect on them.
        answer(std::move(reply), Reply::success());
        return;
    }
    answer(std::move(reply), nextReply(call.method));
}

void FakeQuorvelEngine::setMessageHandler(const QString& channel, platform::BinaryMessageHandler handler) {
    if (handler) {
        _handlers.insert(channel, std::move(handler));
    } else {
        // An empty handler unregisters the channel, after which deliver returns false for it.
        _handlers.remove(channel);
    }
}

FakeQuorvelEngine::Reply FakeQuorvelEngine::nextReply(const QString& method) {
    auto scripted = _scripts.find(method);
    // A method whose scripts are used up keeps its empty queue in the map, so finding the entry is
    // not enough.
    if (scripted != _scripts.end() && !scripted->second.empty()) {
        Reply reply = std::move(scripted->second.front());
        scripted->second.pop_front();
        return reply;
    }
    const auto fallback = _defaults.find(method);
    // The default is copied and not used up. With A scripted once and B as the default, three
    // calls get A, B and B.
    return fallback == _defaults.end() ? Reply::success() : fallback->second;
}

void FakeQuorvelEngine::answer(platform::BinaryReply reply, const Reply& how) {
    std::optional<QByteArray> envelope;
    switch (how.kind) {
    case Reply::Kind::Held:
        // Keyed by the method of the call being answered: the last request logged.
        _held[_requests.back().method].push_back(std::move(reply));
        return;
    case Reply::Kind::Missing:
        // The envelope stays nullopt, which differs from a success holding null: that one still
        // sends encoded bytes.
        break;
    case Reply::Kind::Success:
        envelope = StandardMethodCodec::encodeSuccessEnvelope(how.value);
        break;
    case Reply::Kind::Error:
        envelope = StandardMethodCodec::encodeErrorEnvelope(how.code, how.message, how.details);
        break;
    }
    // The callback and envelope are moved into the closure, as they must outlive this call.
    // Posting lets send return before its caller sees the reply.
    async::postToNextTurn([reply = std::move(reply), envelope = std::move(envelope)] { reply(envelope); });
}

}  // namespace trivalo::quorvel
