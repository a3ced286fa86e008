#include "core/platform/chat_location.h"

#include "core/platform/channel_exceptions.h"

namespace trivalo::platform {

// Placeholder until the client lands: every fix is unavailable.
void ChatLocation::attachHost(BinaryMessenger*) {}

QCoro::Task<ChatPosition> ChatLocation::currentPosition(const void*, bool) {
    throw PlatformException(QStringLiteral("unavailable"));
    co_return ChatPosition{};
}

QCoro::Task<void> ChatLocation::cancel(const void*) { co_return; }

ChatLocationOperations ChatLocationOperations::system() {
    return {[](const void* owner, bool prompt) { return ChatLocation::currentPosition(owner, prompt); },
            [](const void* owner) { return ChatLocation::cancel(owner); }};
}

}  // namespace trivalo::platform
