/*
 * Checks how the preferences page's model turns controller and push state into what the page
 * shows, and which user actions it lets through. A test sets a state on the fakes and reads
 * view(), or calls the model as the page would and looks at what the fake preferences recorded.
 * Because the fake applies an accepted change at once, the next view() already reflects it. The
 * clock and the time zone are fixed so that the end of a quiet period can be compared as exact
 * text.
 */
#include "features/notifications/presentation/preferences/notification_preferences_page_model.h"

#include "fake_notice_preferences.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace trivalo::notifications {
namespace {

using testing::FakeNoticePreferences;
using testing::FakePushStatus;

// A zone away from UTC, so a time shown in UTC fails.
const QTimeZone kZone(QByteArrayLiteral("America/Sao_Paulo"));

// The model comes last because it holds on to the clock, the fakes and the transient list, which
// have to be built before it and destroyed after it.
struct PageFixture : ::testing::Test {
    async::FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 20), Qt::UTC)};
    FakeNoticePreferences preferences{clock};
    FakePushStatus push;
    std::vector<QString> transient;
    NotificationPreferencesPageModel model{preferences, push, clock,
                                           [] { return std::make_unique<testing::FakeTonePlayer>(); },
                                           [this](const QString& text) { transient.push_back(text); }, kZone};

    // The common starting point: ready, permitted, not busy and without an error, so that a result
    // depends on the settings alone.
    void granted(SystemNoticeSettings settings) {
        SystemNoticeState state;
        state.ready = true;
        state.permission = QStringLiteral("granted");
        state.settings = std::move(settings);
        preferences.setState(state);
    }
};

struct SwitchCase {
    const char* what;
    SystemNoticeSettings settings;
    // messages, messageSound, calls, callSound, preview, lockContent: shown value / reacts
    std::array<bool, 6> on;
    // In the same order as the values above. The two are separate because a disabled switch goes
    // on showing its stored value.
    std::array<bool, 6> enabled;
};

// The order here must match enabledOf() and the tables in the tests, as the arrays are compared by
// position.
std::array<bool, 6> onOf(const NotificationPreferencesView& v) {
    return {v.messagesOn, v.messageSoundOn, v.callsOn, v.callSoundOn, v.previewOn, v.lockContentOn};
}
// Messages, calls and call sound have no condition of their own and share editable, which is why
// it fills positions 0, 2 and 3. The other three depend on further switches.
std::array<bool, 6> enabledOf(const NotificationPreferencesView& v) {
    return {v.editable, v.messageSoundEnabled, v.editable, v.editable, v.previewEnabled, v.lockContentEnabled};
}

TEST_F(PageFixture, SwitchesShowTheSettingsAndReactOnlyWhereTheyApply) {
    // The starting values are messages, calls and preview off, with both sounds and lock content
    // on. set() returns changed settings and leaves this constant as it is, so each case starts
    // from the same point.
    const SystemNoticeSettings fresh;
    const SwitchCase cases[] = {
        {"new account", fresh, {false, true, false, true, false, true}, {true, false, true, true, false, false}},
        {"messages off keeps the sound's value", fresh.set(AlertOption::messageSound, true),
         {false, true, false, true, false, true}, {true, false, true, true, false, false}},
        {"messages on", fresh.set(AlertOption::messages, true), {true, true, false, true, false, true},
         {true, true, true, true, true, false}},
        {"preview off keeps lock content's value",
         fresh.set(AlertOption::calls, true).set(AlertOption::lockContent, false),
         {false, true, true, true, false, false}, {true, false, true, true, true, false}},
        {"preview on", fresh.set(AlertOption::calls, true).set(AlertOption::preview, true),
         {false, true, true, true, true, true}, {true, false, true, true, true, true}},
        {"call sound reacts with calls off", fresh.set(AlertOption::callSound, false),
         {false, true, false, false, false, true}, {true, false, true, true, false, false}},
    };
    for (const SwitchCase& c : cases) {
        // Take the case with calls on and lock content off: message sound stays disabled as
        // messages are off, preview is enabled because calls are on, and lock content is disabled
        // because preview is off, yet shows its stored false instead of the default true.
        granted(c.settings);
        EXPECT_EQ(onOf(model.view()), c.on) << c.what;
        EXPECT_EQ(enabledOf(model.view()), c.enabled) << c.what;
    }
}

TEST_F(PageFixture, DisabledSwitchesDoNotReact) {
    granted(SystemNoticeSettings());
    // The model itself has to refuse these, not just the drawn switch. Each call asks for a value
    // different from the stored one, so nothing is dropped merely for being unchanged.
    model.setOption(QStringLiteral("messageSound"), false);
    model.setOption(QStringLiteral("lockContent"), false);
    model.setOption(QStringLiteral("preview"), true);
    EXPECT_TRUE(preferences.options.empty());

    // Once messages are on, the same sound change that was refused above gets through, giving two
    // recorded options.
    model.setOption(QStringLiteral("messages"), true);
    model.setOption(QStringLiteral("messageSound"), false);
    ASSERT_EQ(preferences.options.size(), 2u);
    EXPECT_EQ(preferences.options[1], std::make_pair(AlertOption::messageSound, false));
}

TEST_F(PageFixture, QuietPeriodShowsItsEndInLocalTimeAndEndsAtOnce) {
    granted(SystemNoticeSettings());
    EXPECT_EQ(model.view().quietLine, QStringLiteral("Desativado"));

    model.openQuietSheet();
    ASSERT_TRUE(model.quietSheetOpen());
    // The argument is a number of hours, not a position in the list of choices, which has four
    // entries. Choosing also closes the sheet.
    model.chooseQuiet(8);
    EXPECT_FALSE(model.quietSheetOpen());
    ASSERT_EQ(preferences.silences.size(), 1u);
    EXPECT_EQ(preferences.silences[0], std::chrono::hours(8));
    // 14:20 UTC is 11:20 in São Paulo; eight hours later, 19:20.
    EXPECT_EQ(model.view().quietLine, QStringLiteral("Até 19:20"));
    {
        // The block limits how long English lasts, so the checks after it read Portuguese again.
        trivalo::testing::InterfaceLanguage english;
        EXPECT_EQ(model.view().quietLine, QStringLiteral("Until 7:20 PM"));
    }

    model.openQuietSheet();
    // Zero hours means off: the controller gets an empty duration rather than one of length zero,
    // and the line changes at once.
    model.chooseQuiet(0);
    EXPECT_EQ(preferences.silences.back(), std::nullopt);
    EXPECT_EQ(model.view().quietLine, QStringLiteral("Desativado"));

    // A dismissed sheet chooses nothing.
    model.openQuietSheet();
    model.chooseQuiet(-1);
    // Still the two entries from 8 and 0. Minus one must not be taken for zero, or dismissing the
    // sheet would end a running quiet period.
    EXPECT_EQ(preferences.silences.size(), 2u);
}

TEST_F(PageFixture, QuietChoicesInBothLanguages) {
    EXPECT_EQ(model.view().quietChoices,
              (QStringList{"Desativado", "Por 1 hora", "Por 8 horas", "Por 24 horas"}));
    trivalo::testing::InterfaceLanguage english;
    EXPECT_EQ(model.view().quietChoices, (QStringList{"Off", "For 1 hour", "For 8 hours", "For 24 hours"}));
}

TEST_F(PageFixture, StatusRows) {
    const struct {
        const char* what;
        QString permission;
        bool ready;
        // Whether some alert is turned on; the loop applies it to the calls switch, the others
        // keeping their defaults.
        bool any;
        bool pushAvailable;
        NoticeStatus pushStatus;
        bool blocked;
        bool closedApp;
    } cases[] = {
        {"denied: blocked, not closed-app", "denied", true, true, false, NoticeStatus::off, true, false},
        {"granted without push", "granted", true, true, false, NoticeStatus::off, false, true},
        {"provisional counts as granted", "provisional", true, true, false, NoticeStatus::off, false, true},
        {"push on", "granted", true, true, true, NoticeStatus::on, false, false},
        {"push available, not on", "granted", true, true, true, NoticeStatus::waiting, false, true},
        {"nothing turned on", "granted", true, false, false, NoticeStatus::off, false, false},
        {"not ready", "granted", false, true, false, NoticeStatus::off, false, false},
        {"unknown", "unknown", true, true, false, NoticeStatus::off, false, false},
    };
    // The closed-app row needs a ready controller, granted or provisional permission, an alert
    // turned on, and push that is not working. Push that is available but still waiting counts as
    // not working, while available and on hides the row.
    for (const auto& c : cases) {
        SystemNoticeState state;
        state.ready = c.ready;
        state.permission = c.permission;
        state.settings = SystemNoticeSettings().set(AlertOption::calls, c.any);
        preferences.setState(state);
        // State and push status come from separate sources that each signal a change, so the view
        // is read after both are set.
        push.set(c.pushAvailable, c.pushStatus);
        EXPECT_EQ(model.view().blocked, c.blocked) << c.what;
        EXPECT_EQ(model.view().closedAppNotice, c.closedApp) << c.what;
    }
}

TEST_F(PageFixture, ControllerErrorsShowInTheActiveLanguage) {
    SystemNoticeState state;
    state.ready = true;
    state.error = texts::noticeUpdateFailed;
    preferences.setState(state);
    // In the default language the shown text equals the constant. After the switch below the
    // stored error has not been set again, yet it must read in English.
    EXPECT_EQ(model.view().error, texts::noticeUpdateFailed);
    trivalo::testing::InterfaceLanguage english;
    EXPECT_EQ(model.view().error, QStringLiteral("Could not update alerts. Try again."));
    state.error = texts::openSystemSettings;
    preferences.setState(state);
    EXPECT_EQ(model.view().error, QStringLiteral("Open system notification settings."));
}

TEST_F(PageFixture, WhileBusyOnlyTheSystemSettingsReact) {
    SystemNoticeState state;
    state.ready = true;
    state.busy = true;
    state.settings = SystemNoticeSettings().set(AlertOption::messages, true).set(AlertOption::preview, true);
    preferences.setState(state);

    // An empty initializer makes all six values false, so even messages and calls, which depend on
    // no other switch, are disabled.
    EXPECT_EQ(enabledOf(model.view()), (std::array<bool, 6>{}));
    model.setOption(QStringLiteral("messages"), false);
    model.openQuietSheet();
    model.showCallTonePicker();
    // Opening the system settings changes no option, so it is the one call of these four that must
    // get through.
    model.openSettings();
    EXPECT_TRUE(preferences.options.empty());
    EXPECT_FALSE(model.quietSheetOpen());
    EXPECT_FALSE(model.tonePickerOpen());
    EXPECT_EQ(preferences.settingsOpened, 1);

    // The same state with just the busy flag cleared now opens the picker, which shows that the
    // flag alone was holding it back.
    state.busy = false;
    preferences.setState(state);
    model.showCallTonePicker();
    EXPECT_TRUE(model.tonePickerOpen());
}

TEST_F(PageFixture, ToneLineFollowsTheChosenToneAndLanguage) {
    granted(SystemNoticeSettings());
    EXPECT_EQ(model.view().toneLine, QStringLiteral("Padrão do aparelho"));
    // The tone's name is translated as well: mare reads Maré here and Tide in English, without the
    // settings being set again.
    granted(SystemNoticeSettings().withCallTone(CallTone::mare));
    EXPECT_EQ(model.view().toneLine, QStringLiteral("Maré"));
    trivalo::testing::InterfaceLanguage english;
    EXPECT_EQ(model.view().toneLine, QStringLiteral("Tide"));
}

TEST_F(PageFixture, AClosedPageIgnoresTheSheetsLateAnswer) {
    granted(SystemNoticeSettings());
    model.openQuietSheet();
    // The sheet is open and the state would allow a choice, so dispose() is what keeps the late
    // answer from reaching the preferences. The model object still exists here, as it does when a
    // sheet answers after its page has closed.
    model.dispose();
    model.chooseQuiet(8);
    EXPECT_TRUE(preferences.silences.empty());
}

}  // namespace
}  // namespace trivalo::notifications
