/*
 * Translates between the app's method channel and the notice engine, holding no notice state of
 * its own. An incoming call has its arguments converted to the engine's value types, runs through
 * the engine, and gets its reply turned back into a channel result before the handler returns. In
 * the other direction the engine's callApp leads to send, which encodes a method call and posts it
 * without waiting. The engine exists before the channel handler is installed and outlives it, so
 * handle can rely on it.
 */
#include "system_notices_bridge.h"

#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"

#include <utility>

namespace trivalo::host {

namespace {

// Only flags, texts and byte arrays carry their value over; numbers, lists, maps and null all
// become other().
notices::NoticeValue noticeValueOf(const platform::EncodableValue& value) {
    if (const bool* flag = value.getIf<bool>()) return notices::NoticeValue::of(*flag);
    if (const QString* text = value.getIf<QString>()) return notices::NoticeValue::of(text->toStdString());
    if (const QByteArray* bytes = value.getIf<QByteArray>()) {
        return notices::NoticeValue::of(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    }
    // The key still reaches the engine, so an argument of an unsupported type differs from one
    // that was not sent.
    return notices::NoticeValue::other();
}

// Anything but a map counts as an empty one; keys that are not texts are not the app's.
notices::NoticeArguments argumentsOf(const platform::EncodableValue& value) {
    notices::NoticeArguments arguments;
    const platform::EncodableMap* map = value.getIf<platform::EncodableMap>();
    if (map == nullptr) return arguments;
    for (const auto& [key, entry] : *map) {
        // try_emplace keeps the first entry if the same text key comes twice.
        if (const QString* name = key.getIf<QString>()) arguments.try_emplace(name->toStdString(), noticeValueOf(entry));
    }
    return arguments;
}

platform::EncodableMap encodableMapOf(const notices::NoticeTextMap& map) {
    platform::EncodableMap encoded;
    encoded.reserve(map.size());
    for (const auto& [key, value] : map) encoded.append(QString::fromStdString(key), QString::fromStdString(value));
    return encoded;
}

}  // namespace

SystemNoticesBridge::SystemNoticesBridge(platform::BinaryMessenger& messenger, notices::NoticeEngineParts parts)
    : _messenger(messenger) {
    // Set before the parts are moved into the engine. send needs only _messenger, which the
    // initialiser list has already bound, so even a call made during the engine's construction
    // would work.
    parts.callApp = [this](std::string_view method, const notices::NoticeTextMap* arguments) {
        send(method, arguments);
    };
    _engine = std::make_unique<notices::NoticeEngine>(std::move(parts));
    platform::MethodChannel(channelName, _messenger)
        .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            handle(call, *result);
        });
}

SystemNoticesBridge::~SystemNoticesBridge() {
    platform::MethodChannel(channelName, _messenger).setMethodCallHandler({});
    _engine.reset();
}

// Converting the arguments sits inside the try as well, so a throw there also ends in a null
// reply. The result is answered after the try, once for each reply kind, because it is destroyed
// when the handler returns.
void SystemNoticesBridge::handle(const platform::MethodCall& call, platform::MethodResult& result) {
    notices::NoticeReply reply;
    try {
        reply = _engine->handleCall(call.method.toStdString(), argumentsOf(call.arguments));
    } catch (...) {
        // The app cannot act on a failure here; it learns what it would from a refusal.
        reply = notices::NoticeReply::null();
    }
    switch (reply.kind) {
    case notices::NoticeReply::Kind::Null: result.success(); break;
    case notices::NoticeReply::Kind::Bool: result.success(reply.flag); break;
    case notices::NoticeReply::Kind::Text: result.success(QString::fromStdString(reply.text)); break;
    case notices::NoticeReply::Kind::Map: result.success(encodableMapOf(reply.map)); break;
    case notices::NoticeReply::Kind::NotImplemented: result.notImplemented(); break;
    }
}

void SystemNoticesBridge::send(std::string_view method, const notices::NoticeTextMap* arguments) {
    platform::EncodableValue encoded;
    // Null leaves the default value in place, while an empty map is still sent as a map.
    if (arguments != nullptr) encoded = encodableMapOf(*arguments);
    // The method name is passed with its size because a string_view need not end in a zero.
    const QByteArray message = platform::StandardMethodCodec::encodeMethodCall(
        {QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())), std::move(encoded)});
    // Nothing waits for the app: a call it does not handle is simply dropped.
    _messenger.send(channelName, message, [](std::optional<QByteArray>) {});
}

// This and the forwarding methods below use _engine unchecked: the constructor creates it and only
// the destructor releases it.
bool SystemNoticesBridge::handleWindowMessage(const HostMessage& message) {
    return _engine->handleWindowMessage(message);
}

void SystemNoticesBridge::showPushNotice(const WnsNotice& notice) {
    _engine->showPushNotice(notice);
}

void SystemNoticesBridge::setAccountConfigured(std::function<void(const std::string& accountId)> callback) {
    _engine->setAccountConfigured(std::move(callback));
}

bool SystemNoticesBridge::hasLiveNotices() const {
    return _engine->hasLiveNotices();
}

bool SystemNoticesBridge::isRinging() const {
    return _engine->isRinging();
}

}  // namespace trivalo::host
