/*
 * Asks the host for the device's region and passes on only a plausible two-letter code. The
 * providers hand the host's messenger to the client, and region() makes one method call and
 * filters the answer. A missing host, a failed call, a reply that is not text and a malformed code
 * all end as an empty optional.
 */
#include "core/platform/device_region_client.h"

#include "core/platform/method_channel.h"

namespace trivalo::platform {

// Null by default, in which case region() answers nothing without making a call.
const state::Provider<BinaryMessenger*> hostChannelsProvider{[](state::Ref&) -> BinaryMessenger* { return nullptr; },
                                                             {.name = QStringLiteral("hostChannels")}};

const state::Provider<std::shared_ptr<DeviceRegionClient>> deviceRegionClientProvider{
    [](state::Ref& ref) { return std::make_shared<DeviceRegionClient>(ref.watch(hostChannelsProvider)); },
    {.name = QStringLiteral("deviceRegionClient")}};

bool isRegionCode(const QString& text) {
    if (text.size() != 2) return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return false;
    }
    // Both have the right form, so the letter check alone would let them through.
    return text != QLatin1String("XX") && text != QLatin1String("ZZ");
}

QCoro::Task<std::optional<QString>> DeviceRegionClient::region() const {
    if (_host == nullptr) co_return std::nullopt;
    BinaryMessenger* host = _host;
    EncodableValue answer;
    try {
        const MethodChannel channel(channelName, *host);
        auto call = channel.invokeMethod(QStringLiteral("getRegion"));
        answer = co_await std::move(call);
    } catch (const std::exception&) {
        // No region is a normal answer here: the caller simply suggests nothing.
        co_return std::nullopt;
    }
    const QString* text = answer.getIf<QString>();
    if (text == nullptr) co_return std::nullopt;
    // Another host may answer in lower case; the calling-code table knows only capitals.
    const QString region = text->toUpper();
    // Checked after the capitals are made, so "de" passes as "DE", while "DEU" and "zz" give
    // nothing.
    if (!isRegionCode(region)) co_return std::nullopt;
    co_return region;
}

}  // namespace trivalo::platform
