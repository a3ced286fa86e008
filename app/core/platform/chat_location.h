#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace trivalo::platform {

class BinaryMessenger;

// One position fix as the host reports it, in degrees.
struct ChatPosition {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const ChatPosition&, const ChatPosition&) = default;
};

// The app's only way to read the computer's position: one fix at a time for the whole process,
// asked of the host over "trivalo/location". Failures are PlatformExceptions with the codes
// "busy", "cancelled", "denied", "disabled", "timeout" and "unavailable".
class ChatLocation {
public:
    static inline const QString channelName = QStringLiteral("trivalo/location");

    // The host the fixes are asked of; null (the start, or tests without a host) answers
    // "unavailable". The entry point attaches the host it was started with.
    static void attachHost(BinaryMessenger* host);
    // The host attached now, or null.
    static BinaryMessenger* host();

    // `owner` identifies who asked (identity, not equality); null is the one shared owner of
    // every caller that names none. `requestPermission` false never prompts.
    static QCoro::Task<ChatPosition> currentPosition(const void* owner = nullptr, bool requestPermission = true);
    // Asks the host to cancel the pending fix, but only the caller's own (see the source).
    static QCoro::Task<void> cancel(const void* owner = nullptr);
};

// The two operations as values, so the live sender and the location editor can be given fakes.
struct ChatLocationOperations {
    std::function<QCoro::Task<ChatPosition>(const void* owner, bool requestPermission)> currentPosition;
    std::function<QCoro::Task<void>(const void* owner)> cancel;

    // The process-wide client above.
    static ChatLocationOperations system();
};

}  // namespace trivalo::platform
