/*
 * Checks that the region setting passes from host to app only when it names a real place. A table
 * test covers the rule in DeviceRegionChannel::regionFrom. The second test joins a
 * DeviceRegionClient to the host side of a LocalChannelLink and takes that host side through its
 * states: absent, present, gone, replaced.
 */
#include "device_region_channel.h"

#include "core/platform/device_region_client.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

namespace trivalo::host {
namespace {

// Shape alone is not enough: XX and ZZ are two capitals and are still refused. Lower case is
// refused rather than raised, so "br" gives nothing.
TEST(DeviceRegionTest, OnlyTwoCapitalLettersThatNameAPlaceAreARegion) {
    struct Case {
        std::optional<QString> setting;
        std::optional<QString> region;
    } cases[] = {
        {QStringLiteral("BR"), QStringLiteral("BR")},
        {QStringLiteral("br"), std::nullopt},
        {QStringLiteral("419"), std::nullopt},  // an area code, not a country
        {QStringLiteral("XX"), std::nullopt},
        {QStringLiteral("ZZ"), std::nullopt},
        {QStringLiteral("B"), std::nullopt},
        {QString::fromUtf8("ÉU"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceRegionChannel::regionFrom(c.setting), c.region) << c.setting.value_or("none").toStdString();
    }
}

TEST(DeviceRegionTest, TheAppAsksTheHostAndAnythingUnusableIsNoRegion) {
    platform::LocalChannelLink link;
    std::optional<QString> setting = QStringLiteral("PT");
    const platform::DeviceRegionClient client(&link.appSide());
    EXPECT_EQ(testing::waitForTask(client.region()), std::nullopt) << "no host channel yet";

    // The lambda reads the local by reference on each request, so changing it below changes the
    // next answer without a new channel.
    auto channel = std::make_unique<DeviceRegionChannel>(link.hostSide(), [&setting] { return setting; });
    EXPECT_EQ(testing::waitForTask(client.region()), QStringLiteral("PT"));
    setting = QStringLiteral("ZZ");
    EXPECT_EQ(testing::waitForTask(client.region()), std::nullopt);

    // Goes around the client, which turns a missing host into an empty region, to see the raw
    // error for an unknown method.
    const platform::MethodChannel raw(DeviceRegionChannel::channelName, link.appSide());
    EXPECT_THROW(testing::waitForTask(raw.invokeMethod(QStringLiteral("getLanguage"))),
                 platform::MissingPluginException);

    channel.reset();
    EXPECT_EQ(testing::waitForTask(client.region()), std::nullopt) << "the handler leaves with the channel";

    // Another host's lower-case answer is read in capitals; an answer that is no text is no region.
    platform::EncodableValue reply = QStringLiteral("pt");
    // Registers under the same channel name, so the unchanged client now talks to this handler.
    const platform::MethodChannel host(DeviceRegionChannel::channelName, link.hostSide());
    host.setMethodCallHandler([&reply](platform::MethodCall, std::unique_ptr<platform::MethodResult> result) {
        result->success(reply);
    });
    EXPECT_EQ(testing::waitForTask(client.region()), QStringLiteral("PT"));
    reply = std::int64_t{44};
    EXPECT_EQ(testing::waitForTask(client.region()), std::nullopt);
    // The handler holds a reference to reply, and link outlives reply, so it is taken out before
    // the test ends.
    host.setMethodCallHandler({});
    EXPECT_EQ(testing::waitForTask(platform::DeviceRegionClient(nullptr).region()), std::nullopt);
}

}  // namespace
}  // namespace trivalo::host
