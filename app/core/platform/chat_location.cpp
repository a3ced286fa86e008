#include "core/platform/chat_location.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/method_channel.h"

#include <cmath>
#include <optional>

namespace trivalo::platform {

namespace {

BinaryMessenger* attachedHost = nullptr;

// The owner of the fix in flight, or none while idle; a held null is the shared owner of every
// caller that named none. The host serves one fix at a time, and answering "busy" here keeps a
// second caller from ever reaching it.
std::optional<const void*> pendingOwner;

// Empties the slot however the fix ends, before its result or error reaches the caller: a slot
// left taken would answer "busy" to every later fix of the run.
class PendingFix {
public:
    explicit PendingFix(const void* owner) { pendingOwner = owner; }
    ~PendingFix() { pendingOwner.reset(); }
    PendingFix(const PendingFix&) = delete;
    PendingFix& operator=(const PendingFix&) = delete;
};

PlatformException unavailable() { return PlatformException(QStringLiteral("unavailable")); }

// The codec carries integers apart from doubles; a host may well answer 0 rather than 0.0.
std::optional<double> numberOf(const EncodableValue* value) {
    if (value == nullptr) return std::nullopt;
    if (const double* real = value->getIf<double>()) return *real;
    if (const int64_t* whole = value->getIf<int64_t>()) return static_cast<double>(*whole);
    return std::nullopt;
}

std::optional<ChatPosition> positionFrom(const EncodableValue& reply) {
    const EncodableMap* map = reply.getIf<EncodableMap>();
    if (map == nullptr) return std::nullopt;
    const std::optional<double> latitude = numberOf(map->find(QStringLiteral("latitude")));
    const std::optional<double> longitude = numberOf(map->find(QStringLiteral("longitude")));
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
    if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
    return ChatPosition{*latitude, *longitude};
}

}  // namespace

void ChatLocation::attachHost(BinaryMessenger* host) { attachedHost = host; }

BinaryMessenger* ChatLocation::host() { return attachedHost; }

QCoro::Task<ChatPosition> ChatLocation::currentPosition(const void* owner, bool requestPermission) {
    // Tested and taken before the first suspension, so of two requests in one turn the second
    // is refused here, whoever asks.
    if (pendingOwner) throw PlatformException(QStringLiteral("busy"));
    const PendingFix pending(owner);
    BinaryMessenger* host = attachedHost;
    if (host == nullptr) throw unavailable();

    const QString method = requestPermission ? QStringLiteral("currentPosition") : QStringLiteral("positionIfAuthorized");
    EncodableValue reply;
    try {
        const MethodChannel channel(channelName, *host);
        auto call = channel.invokeMethod(method);
        reply = co_await std::move(call);
    } catch (const PlatformException&) {
        throw;  // the host's own codes reach the caller as they came
    } catch (...) {
        // No handler on the channel, or a reply that is not even an envelope.
        throw unavailable();
    }
    const std::optional<ChatPosition> position = positionFrom(reply);
    if (!position) throw unavailable();
    co_return *position;
}

QCoro::Task<void> ChatLocation::cancel(const void* owner) {
    // Only the owner of the pending fix may cancel it (by identity): the live sender and the
    // editor share the host, and one must not end the other's fix. An owner-less cancel while
    // idle still goes out; the host answers it without effect.
    const bool mayCancel = pendingOwner ? *pendingOwner == owner : owner == nullptr;
    BinaryMessenger* host = attachedHost;
    if (!mayCancel || host == nullptr) co_return;
    try {
        const MethodChannel channel(channelName, *host);
        auto call = channel.invokeMethod(QStringLiteral("cancel"));
        co_await std::move(call);
    } catch (const MissingPluginException&) {
        // A host without the channel has no fix to cancel.
    }
}

ChatLocationOperations ChatLocationOperations::system() {
    return {[](const void* owner, bool prompt) { return ChatLocation::currentPosition(owner, prompt); },
            [](const void* owner) { return ChatLocation::cancel(owner); }};
}

}  // namespace trivalo::platform
