/*
 * Checks which language code notices use, when a change of language is signalled, and how
 * application state and window visibility combine into a lifecycle state. The fixture builds the
 * language object on a real provider container with a fake clock and fake preferences, and feeds
 * it a device locale list that a test can edit. Changes are counted through the object's signal.
 */
#include "core/localization/app_language_preference.h"
#include "core/localization/localization_providers.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/notifications/application/app_notice_language.h"
#include "features/notifications/application/notice_foreground_source.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace trivalo::notifications {
namespace {

using localization::AppLanguage;

// Member order matters: the container is built from the clock and the preferences, and the
// language from the container, so each must be declared after what it uses.
class AppNoticeLanguageTest : public ::testing::Test {
protected:
    AppNoticeLanguageTest()
        : container({
              state::overrideWithValue(platform::clockProvider, &clock),
              state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
          }),
          language(container, [this] { return device; }) {
        // Start-up work is flushed and the counter then set back to zero, so tests count only the
        // changes they cause themselves.
        QObject::connect(&language, &NoticeLanguage::changed, [this] { ++changes; });
        clock.flushMicrotasks();
        changes = 0;
    }

    void choose(AppLanguage choice) {
        // The choice is in force at once; the store's write finishes on the fake clock's turns.
        container.read(localization::appLanguageProvider.controller).select(choice);
        clock.pump();
    }

    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    state::ProviderContainer container;
    QList<QLocale> device;
    AppNoticeLanguage language;
    int changes = 0;
};

TEST_F(AppNoticeLanguageTest, TheChoiceWinsElseTheFirstPortugueseOrEnglishDeviceLocale) {
    struct Case {
        AppLanguage choice;
        QStringList device;
        const char* code;
    };
    // The list is searched in order: in fr_FR, pt_PT, en_US the first is passed over and pt_PT
    // gives "pt", although English follows. With neither language in the list, or no list at all,
    // the code is "en".
    const std::vector<Case> cases{
        {AppLanguage::portuguese, {"en_US"}, "pt"},
        {AppLanguage::english, {"pt_BR"}, "en"},
        {AppLanguage::system, {"fr_FR", "pt_PT", "en_US"}, "pt"},
        {AppLanguage::system, {"de_DE", "en_GB", "pt_BR"}, "en"},
        {AppLanguage::system, {"de_DE", "ja_JP"}, "en"},
        {AppLanguage::system, {}, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(localization::toWire(c.choice).toStdString() + " " + c.device.join(',').toStdString());
        // From the third case on the choice stays at system, so only the device list differs
        // between rounds.
        device.clear();
        for (const QString& name : c.device) device.append(QLocale(name));
        choose(c.choice);
        EXPECT_EQ(language.code(), QString::fromLatin1(c.code));
    }
}

TEST_F(AppNoticeLanguageTest, ADeviceLocaleChangeCountsOnlyWhileTheChoiceFollowsTheSystem) {
    choose(AppLanguage::english);
    EXPECT_EQ(changes, 1);
    // One event on the stack serves both sends, because sendEvent() delivers at once and does not
    // take ownership.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(changes, 1);

    // Going back to system counts as a change by itself, from 1 to 2; the locale event that
    // follows then makes it 3.
    choose(AppLanguage::system);
    EXPECT_EQ(changes, 2);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(changes, 3);
}

// In front only while a window of the app is active and shown: a minimised window that keeps the
// focus is not in front.
TEST(NoticeForegroundState, ActiveCountsOnlyWithTheFocusWindowShown) {
    using platform::AppLifecycleState;
    // Only active together with shown gives resumed. Active without a shown window drops to
    // inactive, the same result as an inactive application whose window is shown.
    const struct {
        Qt::ApplicationState application;
        bool shown;
        AppLifecycleState expected;
    } cases[] = {
        {Qt::ApplicationActive, true, AppLifecycleState::resumed},
        {Qt::ApplicationActive, false, AppLifecycleState::inactive},
        {Qt::ApplicationInactive, true, AppLifecycleState::inactive},
        {Qt::ApplicationHidden, false, AppLifecycleState::hidden},
        {Qt::ApplicationSuspended, false, AppLifecycleState::paused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noticeForegroundStateFor(c.application, c.shown), c.expected) << c.application << " " << c.shown;
    }
}

}  // namespace
}  // namespace trivalo::notifications
