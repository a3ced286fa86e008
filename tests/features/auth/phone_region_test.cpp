/*
 * Checks phone sign-in input on its way from a device region to a full number: the region gives a
 * calling code, the code bounds the national digits, and filtering and validation are expected to
 * agree with those bounds. Tables of cases drive the plain functions. The last test drives
 * PhoneRegionUpdates through ScriptedRegions, whose reads stay open until the test answers them,
 * so it can pick the order of the answers and look at the loading state in between.
 */
#include "features/auth/presentation/phone_region.h"

#include "core/async/completer.h"
#include "core/platform/channel_exceptions.h"
#include "support/fake_app_lifecycle.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

#include <deque>

namespace trivalo::auth {
namespace {

TEST(PhoneRegionTest, RegionsMapToTheirCallingCodes) {
    EXPECT_EQ(regionTableSize(), 245);
    EXPECT_EQ(callingCodeLengthRows(), 206);  // one row per distinct calling code
    // Regions match in lower case too, as br shows. An unknown or empty region gives nullopt, not
    // an empty code.
    const struct {
        const char* region;
        std::optional<QString> code;
    } cases[] = {
        {"br", "+55"}, {"US", "+1"}, {"VA", "+39"}, {"XK", "+383"}, {"TA", "+290"},
        {"AC", "+247"}, {"EH", "+212"}, {"ZZ", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(callingCodeForRegion(c.region), c.code) << c.region;
}

TEST(PhoneRegionTest, NationalLengthsFollowTheCallingCode) {
    // The lengths count national digits only. For +999, d is 3, so the fallback runs from 7 - 3 =
    // 4 to 15 - 3 = 12. A code without its plus sign is read like the one with it.
    const struct {
        const char* code;
        int length;
        bool possible;
    } cases[] = {
        {"+1", 10, true},  {"+1", 8, false},  {"+55", 11, true}, {"+55", 12, false}, {"+39", 6, true},
        {"+290", 4, true}, {"+290", 6, false}, {"+683", 5, false}, {"+683", 7, true},
        {"+237", 9, true}, {"+237", 8, false}, {"+34", 9, true}, {"+34", 10, false},
        // A code without a row: anything its digits leave room for (7 - d to 15 - d).
        {"+999", 4, true}, {"+999", 3, false}, {"+999", 12, true}, {"+999", 13, false},
        {"", 10, false},   {"55", 10, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPossibleNationalPhoneLength(c.code, c.length), c.possible) << c.code << " " << c.length;
    }
    EXPECT_EQ(maxNationalPhoneDigits("+55"), 11);
    EXPECT_EQ(maxNationalPhoneDigits("+237"), 9);
    EXPECT_EQ(maxNationalPhoneDigits("+999"), 12);
    // With no code the limit is the full 15 digits, although isPossibleNationalPhoneLength refuses
    // 10 digits for the same empty code.
    EXPECT_EQ(maxNationalPhoneDigits(""), 15);
}

TEST(PhoneRegionTest, NumbersJoinTheCallingCodeAndTheTypedDigits) {
    // An empty number means that none can be formed: the text carries another calling code, no
    // code is known, or no digit was typed. Typing the own code again does not double it.
    const struct {
        const char* code;
        const char* typed;
        const char* number;
    } cases[] = {
        {"+55", "(11) 98765-4321", "+5511987654321"},
        {"55", "11 98765 4321", "+5511987654321"},
        {"+55", "+55 11 98765-4321", "+5511987654321"},
        {"+55", "+44 20 7946 0000", ""},
        {"", "11987654321", ""},
        {"+55", " - ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mobileLoginNumber(c.code, c.typed), c.number) << c.typed;
}

TEST(PhoneRegionTest, TheInputFilterRefusesWhatCannotBecomeANumber) {
    // Pasting "+55 (11) 98765-4321" drops the four characters "+55 ", so the cursor moves from 19
    // to 15. A number with a foreign code is kept as typed, although it has more digits than +1
    // allows, which leaves it to validation to name the wrong code.
    const struct {
        QString code;
        QString oldText;
        QString newText;
        int cursor;
        std::optional<QString> kept;  // none: refused
        int keptCursor;
    } cases[] = {
        {"+55", "(11) 98765-432", "(11) 98765-4321", 15, "(11) 98765-4321", 15},
        {"+55", "(11) 98765-4321", "(11) 98765-43210", 16, std::nullopt, 0},  // a twelfth digit
        {"+55", "119876543210", "11987654321", 11, "11987654321", 11},        // deleting is allowed
        {"+55", "", "+55 (11) 98765-4321", 19, "(11) 98765-4321", 15},       // pasted with the code
        {"+55", "1", "1a", 2, std::nullopt, 0},
        {"+55", "1", QString(39, u'1'), 39, std::nullopt, 0},
        {"+1", "", "+44 20 7946 0000", 16, "+44 20 7946 0000", 16},
        {"+55", "123", "", 0, "", 0},
    };
    for (const auto& c : cases) {
        const auto kept = filterPhoneEdit(c.oldText, PhoneEdit{c.newText, c.cursor}, c.code);
        // Both optionals are dereferenced below, so a difference in presence has to end the test
        // here.
        ASSERT_EQ(kept.has_value(), c.kept.has_value()) << c.newText.toStdString();
        if (kept) {
            EXPECT_EQ(kept->text, *c.kept);
            EXPECT_EQ(kept->cursor, c.keptCursor) << c.newText.toStdString();
        }
    }
}

TEST(PhoneRegionTest, ValidationNamesTheProblem) {
    const QString noRegion = "Defina o país ou a região nas configurações do aparelho para continuar.";
    const QString check = "Confira o DDI e o número de telefone.";
    // A missing calling code is reported first, even for a number that would otherwise pass. A
    // foreign code gets its own text, while a wrong length or an empty field gets the general one.
    const struct {
        const char* code;
        const char* value;
        bool english;  // the interface language the error is shown in
        std::optional<QString> error;
    } cases[] = {
        {"+1", "202 555 0100", false, std::nullopt},
        {"+1", "20255501", false, check},
        {"+1", "+44 20 7946 0000", false, "Use um telefone com o DDI +1."},
        {"+1", "+44 20 7946 0000", true, "Use a phone number with country code +1."},
        {"+55", "(11) 98765-4321", false, std::nullopt},
        {"", "(11) 98765-4321", false, noRegion},
        {"+55", "", false, check},
    };
    for (const auto& c : cases) {
        // The phrase is made before the language is set. The two +44 rows can therefore differ
        // only if text() looks the language up when it is called.
        const std::optional<localization::UiPhrase> error = validateMobileLoginPhone(c.value, c.code);
        ::trivalo::testing::InterfaceLanguage language(c.english);
        EXPECT_EQ(error ? std::optional(error->text()) : std::nullopt, c.error) << c.value;
    }
}

// Region reads that the test answers one by one.
struct ScriptedRegions {
    // pending[i] answers read i, counted from 0. A deque grows at its end without moving the
    // elements it already holds.
    std::deque<async::Completer<std::optional<QString>>> pending;
    int reads = 0;

    DeviceRegionReader reader() {
        // The lambda keeps a pointer to this object, which must outlive the PhoneRegionUpdates
        // that calls it; the test declares regions first for that reason.
        return [this] {
            ++reads;
            pending.emplace_back();
            return wait(pending.back().future());
        };
    }
    // Taking the future by value keeps it in the coroutine frame while the read is open. A
    // reference to the caller's temporary would dangle.
    static QCoro::Task<std::optional<QString>> wait(async::Future<std::optional<QString>> future) {
        co_return co_await future;
    }
};

TEST(PhoneRegionUpdatesTest, OnlyTheNewestReadCountsAndFailuresMeanNoRegion) {
    ScriptedRegions regions;
    platform::FakeAppLifecycle lifecycle;
    PhoneRegionUpdates updates(regions.reader(), &lifecycle);
    int changes = 0;
    QObject::connect(&updates, &PhoneRegionUpdates::callingCodeChanged, [&] { ++changes; });
    // Construction has already begun read 0, so the refresh below opens read 1 beside it.
    EXPECT_TRUE(updates.loading());

    updates.refresh();
    regions.pending[1].complete(QStringLiteral("br"));
    regions.pending[0].complete(QStringLiteral("US"));  // older: ignored
    trivalo::testing::pumpUntil([&] { return !updates.loading(); });
    // The extra turns let the older answer be delivered as well; without them a late overwrite of
    // +55 could go unseen.
    trivalo::testing::pumpTurns();
    EXPECT_EQ(updates.callingCode(), "+55");
    EXPECT_EQ(changes, 1);

    lifecycle.setState(platform::AppLifecycleState::resumed);  // already resumed: no read
    lifecycle.setState(platform::AppLifecycleState::paused);
    lifecycle.setState(platform::AppLifecycleState::resumed);
    ASSERT_EQ(regions.reads, 3);
    EXPECT_TRUE(updates.loading());
    regions.pending[2].completeError(std::make_exception_ptr(platform::MissingPluginException("none")));
    trivalo::testing::pumpUntil([&] { return !updates.loading(); });
    // A failed read clears the earlier +55 instead of keeping it, and that counts as the second
    // change.
    EXPECT_EQ(updates.callingCode(), "");
    EXPECT_EQ(changes, 2);

    QEvent localeChange(QEvent::LocaleChange);
    // sendEvent delivers the event before it returns, so the fourth read can be counted without
    // pumping.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
    EXPECT_EQ(regions.reads, 4);
    regions.pending[3].complete(QStringLiteral("US"));
    trivalo::testing::pumpUntil([&] { return !updates.loading(); });
    EXPECT_EQ(updates.callingCode(), "+1");
}

}  // namespace
}  // namespace trivalo::auth
