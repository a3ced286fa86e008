#pragma once

#include "bridge_slots.h"
#include "notices/notice_engine.h"

#include <QString>

#include <memory>

namespace trivalo::platform {
class BinaryMessenger;
class MethodResult;
struct MethodCall;
}  // namespace trivalo::platform

namespace trivalo::host {

// Serves "trivalo/system_notices": the app's chat and call notices through the notice engine,
// and "opened" and "callerRequested" back to the app on the same channel. It never answers
// with an error.
class SystemNoticesBridge final : public NoticesBridge {
public:
    static inline const QString channelName = QStringLiteral("trivalo/system_notices");

    // `parts.callApp` is the bridge's own; whatever is passed there is replaced.
    SystemNoticesBridge(platform::BinaryMessenger& messenger, notices::NoticeEngineParts parts);
    // Removes the handler first, so no call reaches the engine while it withdraws its notices.
    ~SystemNoticesBridge() override;
    SystemNoticesBridge(const SystemNoticesBridge&) = delete;
    SystemNoticesBridge& operator=(const SystemNoticesBridge&) = delete;

    bool handleWindowMessage(const HostMessage& message) override;
    void showPushNotice(const WnsNotice& notice) override;
    void setAccountConfigured(std::function<void(const std::string& accountId)> callback) override;
    bool hasLiveNotices() const override;
    bool isRinging() const override;

    notices::NoticeEngine& engine() { return *_engine; }

private:
    void handle(const platform::MethodCall& call, platform::MethodResult& result);
    void send(std::string_view method, const notices::NoticeTextMap* arguments);

    platform::BinaryMessenger& _messenger;
    std::unique_ptr<notices::NoticeEngine> _engine;
};

}  // namespace trivalo::host
