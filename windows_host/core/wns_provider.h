#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trivalo::host {

// A push channel endpoint as a provider hands it out.
struct WnsEndpoint {
    std::string uri;        // the channel address the app registers as its token
    int64_t expiresAt = 0;  // seconds since 1970-01-01 UTC
    // Gives the channel back: true when done, false to try again later. May be empty.
    std::function<bool()> release;
};

enum class WnsNoticeKind { ChatMessage, CallInvitation, CallEnd };

// One decoded push notice. Ids are 24 lower-case hexadecimal characters; `expiresAt` keeps the
// decimal text exactly as received, because the app compares it with its own clock.
struct WnsNotice {
    std::string recipientId;
    std::string conversationId;  // chat message only
    std::string messageId;       // chat message only
    std::string callId;          // call invitation and call end
    std::string expiresAt;       // call invitation only
    bool callEnded = false;

    WnsNoticeKind kind() const {
        if (callEnded) return WnsNoticeKind::CallEnd;
        if (!callId.empty()) return WnsNoticeKind::CallInvitation;
        return WnsNoticeKind::ChatMessage;
    }

    bool operator==(const WnsNotice&) const = default;
};

// The host's only way to the operating system's push service. The notification-devices bridge
// owns one; process entry asks it for a launch notice first; the main window tells it when a
// hidden start is shown. Listener and callback may be called on any thread.
class WnsProvider {
public:
    using PayloadListener = std::function<void(std::string_view payload)>;
    using ChannelCallback = std::function<void(std::optional<WnsEndpoint> endpoint)>;

    virtual ~WnsProvider() = default;

    virtual bool isAvailable() = 0;
    virtual bool hasPermission() = 0;
    // Replaces any earlier listener; an empty one stops delivery.
    virtual void setCallback(PayloadListener listener) = 0;
    // Calls `callback` exactly once, now or later, with an endpoint or with none.
    virtual void requestChannel(ChannelCallback callback) = 0;
    virtual void closeChannel() = 0;
    // True: the bridge keeps its current endpoint at shutdown instead of releasing it.
    virtual bool keepsChannelOnExit() = 0;
    // The notice that made the push service start this process; yields it once.
    virtual std::optional<WnsNotice> takeLaunchNotice() = 0;
    virtual void windowShown() = 0;
};

}  // namespace trivalo::host
