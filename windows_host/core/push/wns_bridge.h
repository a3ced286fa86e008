#pragma once

#include "bridge_slots.h"
#include "device_identity_store.h"
#include "host_clock.h"
#include "host_message.h"
#include "push/channel_registration.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trivalo::platform {
class BinaryMessenger;
class EncodableValue;
class MethodResult;
struct MethodCall;
}  // namespace trivalo::platform

namespace trivalo::host {

class NativeWindow;

// The posted messages of the push bridge: the provider's threads hand their results to the
// window's thread only through these.
inline constexpr uint32_t kPushCompletionsMessage = 0x842B;  // endpoint answers wait in the inbox
inline constexpr uint32_t kPushForegroundMessage = 0x842C;   // a foreground chat notice waits
inline constexpr uint32_t kPushQueueMessage = 0x842A;        // notices wait for the notice handler
// Renews the endpoint hourly while bound; retries giving endpoints back every minute while not.
inline constexpr uint32_t kPushTimerId = fourCharacterId("CNWS");
static_assert(kPushTimerId == 0x434E5753);

// The main window as the provider's threads reach it.
class PushWindow {
public:
    virtual ~PushWindow() = default;
    // Any thread: queues `message` into the window's chain. False when it cannot be queued.
    virtual bool post(const HostMessage& message) = 0;
    // Any thread: the window is the foreground window, shown and not minimised.
    virtual bool isForeground() = 0;
};

// Serves "trivalo/notification_devices": whether push can work here, the installation id, and
// push delivery bound to one consenting account under a lease the app chooses. Keeps an endpoint
// registered for that binding and tells the app each outcome with "registration"; a chat notice
// that arrives in the foreground is offered with "received" and collected with "takeForeground",
// every other notice goes to the notice handler. The consent is kept per account in the
// identity store.
class WnsBridge final : public PushBridge {
public:
    static inline const QString channelName = QStringLiteral("trivalo/notification_devices");

    WnsBridge(platform::BinaryMessenger& messenger, NativeWindow& timers, std::unique_ptr<PushWindow> window,
              std::unique_ptr<WnsProvider> provider, std::unique_ptr<DeviceIdentityStore> store, const Clock& clock);
    // Unbinds without clearing the consent, and gives back what it can; later provider callbacks
    // find the window gone and give their endpoint back at once.
    ~WnsBridge() override;
    WnsBridge(const WnsBridge&) = delete;
    WnsBridge& operator=(const WnsBridge&) = delete;

    bool handleWindowMessage(const HostMessage& message) override;
    WnsProvider& provider() override { return *_provider; }
    void setNoticeHandler(std::function<void(const WnsNotice&)> handler) override;
    void setLaunchNotice(WnsNotice notice) override;
    void deliverLaunchNotice(const std::string& accountId) override;

private:
    struct Inbox;

    void handle(const platform::MethodCall& call, platform::MethodResult& result);
    void begin(const platform::MethodCall& call, platform::MethodResult& result);
    void stop(const platform::MethodCall& call, platform::MethodResult& result);
    void takeForeground(const platform::MethodCall& call, platform::MethodResult& result);
    bool clear(const std::optional<std::string>& lease, bool forGood);
    void refreshListener(bool listen, bool reset);
    void requestEndpoint(std::uint64_t number);
    void report(const std::string& lease, const std::optional<std::string>& token);
    // The binding may still deliver: in the foreground, permitted and consented. A lost
    // permission or consent ends the binding here.
    bool foregroundCheck();
    bool consentIsAccount();
    void handleCompletions();
    void handleForeground();
    void handleQueue();
    void send(const QString& method, const platform::EncodableValue& arguments);
    std::int64_t nowSeconds() const;

    platform::BinaryMessenger& _messenger;
    NativeWindow& _timers;
    std::unique_ptr<PushWindow> _window;
    std::unique_ptr<DeviceIdentityStore> _store;
    std::unique_ptr<WnsProvider> _provider;
    const Clock& _clock;
    std::shared_ptr<Inbox> _inbox;
    std::function<void(const WnsNotice&)> _noticeHandler;
    std::optional<WnsNotice> _launchNotice;
    push::ChannelRegistration _registration;
    std::string _account;
    std::string _lease;
    bool _cleared = false;
};

}  // namespace trivalo::host
