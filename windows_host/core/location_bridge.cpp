#include "location_bridge.h"

#include "core/platform/method_channel.h"

#include <utility>

namespace trivalo::host {
namespace {

class ChannelReply final : public location::LocationReply {
public:
    explicit ChannelReply(std::unique_ptr<platform::MethodResult> result) : _result(std::move(result)) {}

    void success(const location::GeoPoint& point) override {
        _result->success(platform::EncodableMap{{"latitude", point.latitude}, {"longitude", point.longitude}});
    }
    void error(std::string_view code) override {
        _result->error(QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size())), QString(""));
    }

private:
    std::unique_ptr<platform::MethodResult> _result;
};

}  // namespace

LocationBridge::LocationBridge(platform::BinaryMessenger& messenger, NativeWindow& window, const Clock& clock,
                               std::unique_ptr<location::LocationPlatform> platform)
    : _messenger(messenger), _locator(window, clock, std::move(platform)) {
    platform::MethodChannel(channelName, _messenger)
        .setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            handle(call, std::move(result));
        });
}

LocationBridge::~LocationBridge() { platform::MethodChannel(channelName, _messenger).setMethodCallHandler({}); }

void LocationBridge::handle(const platform::MethodCall& call, std::unique_ptr<platform::MethodResult> result) {
    if (call.method == QLatin1String("currentPosition")) {
        _locator.currentPosition(std::make_unique<ChannelReply>(std::move(result)));
    } else if (call.method == QLatin1String("positionIfAuthorized")) {
        _locator.positionIfAuthorized(std::make_unique<ChannelReply>(std::move(result)));
    } else if (call.method == QLatin1String("cancel")) {
        _locator.cancel();
        result->success();
    } else {
        result->notImplemented();
    }
}

bool LocationBridge::handleWindowMessage(const HostMessage& message) { return _locator.handleWindowMessage(message); }

}  // namespace trivalo::host
