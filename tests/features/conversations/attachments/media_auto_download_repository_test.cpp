/*
 * Checks the default choices for automatic media downloads and how a stored choice is read back.
 * The cases seed a fake store with one raw value, or none, and load it through the repository. A
 * stored value is accepted or refused as a whole: one flaw anywhere in it brings back the full
 * defaults, and no valid part is kept.
 */
#include "features/conversations/application/attachments/media_auto_download_repository.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using T = AutoDownloadMediaType;
using N = AutoDownloadNetwork;

// Runs a load to its end without real waiting: the callback fills the result while the clock is
// pumped. A load that throws or stays pending leaves the result empty, which fails the test, and
// the plain value returned then lets the caller go on.
MediaAutoDownloadPreferences loaded(SharedPreferencesMediaAutoDownloadRepository& repository) {
    async::FakeClock clock;
    std::optional<MediaAutoDownloadPreferences> result;
    async::toFuture(repository.load()).then([&](const MediaAutoDownloadPreferences& value) { result = value; });
    clock.pump();
    EXPECT_TRUE(result.has_value());
    return result.value_or(MediaAutoDownloadPreferences{});
}

TEST(MediaAutoDownloadPreferencesRepository, DefaultsAreAPhotoOnMobileDataEverythingOnWifiNothingRoaming) {
    const MediaAutoDownloadPreferences defaults = defaultMediaAutoDownloadPreferences();
    const struct {
        N network;
        T type;
        bool enabled;
    } cases[] = {
        {N::mobileData, T::photo, true},   {N::mobileData, T::video, false}, {N::mobileData, T::document, false},
        {N::wifi, T::photo, true},         {N::wifi, T::video, true},        {N::wifi, T::audio, true},
        {N::wifi, T::document, true},      {N::roaming, T::photo, false},    {N::roaming, T::audio, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.isEnabled(c.network, c.type), c.enabled)
            << static_cast<int>(c.network) << "/" << static_cast<int>(c.type);
    }
}

TEST(MediaAutoDownloadPreferencesRepository, LoadsWhatIsStoredAndTheDefaultsForAnythingElse) {
    const MediaAutoDownloadPreferences defaults = defaultMediaAutoDownloadPreferences();
    // The sets stand for mobile data, wifi and roaming, in that order. All three differ from the
    // defaults, so a fallback cannot pass for a successful load.
    const MediaAutoDownloadPreferences videoOnWifi({}, {T::video}, {T::photo});
    // Wraps a networks object in the version 1 envelope, so the cases that use it vary only the
    // networks. The case with another version has to spell out its whole text.
    const auto wired = [](const char* networks) {
        return QStringLiteral(R"({"version":1,"networks":%1})").arg(QLatin1String(networks));
    };
    const struct {
        const char* name;
        std::optional<platform::PreferenceValue> stored;
        MediaAutoDownloadPreferences expected;
    } cases[] = {
        {"nothing stored", std::nullopt, defaults},
        {"a stored choice",
         platform::PreferenceValue(wired(R"({"mobileData":[],"wifi":["video"],"roaming":["photo"]})")), videoOnWifi},
        {"keys in another order",
         platform::PreferenceValue(wired(R"({"roaming":["photo"],"wifi":["video"],"mobileData":[]})")), videoOnWifi},
        {"not JSON", platform::PreferenceValue(QStringLiteral("{")), defaults},
        {"not a text", platform::PreferenceValue(std::int64_t{1}), defaults},
        {"another version",
         platform::PreferenceValue(QStringLiteral(
             R"({"version":2,"networks":{"mobileData":[],"wifi":["video"],"roaming":[]}})")),
         defaults},
        {"a network missing", platform::PreferenceValue(wired(R"({"mobileData":[],"wifi":["video"]})")), defaults},
        {"a foreign network",
         platform::PreferenceValue(wired(R"({"mobileData":[],"wifi":[],"roaming":[],"satellite":[]})")), defaults},
        {"an unknown type",
         platform::PreferenceValue(wired(R"({"mobileData":["sticker"],"wifi":[],"roaming":[]})")), defaults},
        {"a type twice",
         platform::PreferenceValue(wired(R"({"mobileData":["photo","photo"],"wifi":[],"roaming":[]})")), defaults},
        {"a type that is not a text",
         platform::PreferenceValue(wired(R"({"mobileData":[1],"wifi":[],"roaming":[]})")), defaults},
        {"a network that is not a list",
         platform::PreferenceValue(wired(R"({"mobileData":"photo","wifi":[],"roaming":[]})")), defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<platform::FakePreferences>();
        if (c.stored) {
            ASSERT_TRUE(store->setValue(QLatin1String(mediaAutoDownloadPreferencesKey), *c.stored));
        }
        SharedPreferencesMediaAutoDownloadRepository repository([store] { return store; });
        EXPECT_EQ(loaded(repository), c.expected);
        // Seeding is itself one write. A count of 1 with a stored value and 0 without one both
        // mean that loading wrote nothing, not even the defaults.
        EXPECT_EQ(store->writeCount(), c.stored ? 1 : 0) << "a damaged value is left as it is";
    }

    // The repository gets its store by calling a function, and that call can throw. Loading must
    // absorb the exception and still give the defaults.
    SharedPreferencesMediaAutoDownloadRepository unreachable([]() -> std::shared_ptr<platform::Preferences> {
        throw std::runtime_error("store gone");
    });
    EXPECT_EQ(loaded(unreachable), defaults);
}

}  // namespace
}  // namespace trivalo::conversations
