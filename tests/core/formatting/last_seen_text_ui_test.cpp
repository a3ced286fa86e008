/*
 * Creates a real LastSeenText item in a QML engine and reads its text while time, app state and
 * language are changed by hand. Fake platform services go into a provider container;
 * PresenceDisplay is built on that container and shared with the QML side. The same fake clock
 * gives the item its last-seen time and drives its refreshes, so the ages in the tests are exact.
 */
#include "core/formatting/formatting_providers.h"
#include "core/formatting/presence_display.h"
#include "core/localization/localization_providers.h"
#include "core/localization/ui_text.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"

#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <chrono>
#include <memory>

namespace trivalo::formatting {
namespace {

using namespace std::chrono_literals;
using platform::AppLifecycleState;

// Sets an object name and an alignment from outside, so that the test can check that the component
// keeps what its user gives it.
const char* lineView = R"(
import QtQuick
import Trivalo.Core

LastSeenText {
    objectName: "direct-info-presence"
    horizontalAlignment: Text.AlignHCenter
}
)";

// Member order matters, because construction runs downwards and destruction upwards. The container
// takes the address of the clock, language refers into the container, and display uses both the
// container and uiText. The component and the engine come last, so they are gone before the
// objects their items may use.
class LastSeenTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        using L = theme::TrivaloUiLayout;
        themeBridge.setThemes(L::panoramaDark, theme::TrivaloTheme::lightFor(L::panoramaDark),
                              theme::TrivaloTheme::darkFor(L::panoramaDark));
        // Both shared objects are in place before a line is created, since QML items cannot
        // receive them through a constructor.
        theme::ThemeBridge::setShared(&themeBridge);
        PresenceDisplay::setShared(&display);
        ::trivalo::testing::prepareQmlEngine(engine);
        component.setData(lineView, QUrl());
        // A fatal failure here keeps the test body from running and prints the QML error.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    }

    // Runs before the members are destroyed, so the shared pointer does not outlive themeBridge.
    void TearDown() override { theme::ThemeBridge::setShared(nullptr); }

    // A line shown for someone last seen `ago` before now.
    std::unique_ptr<QQuickItem> show(std::chrono::seconds ago) {
        // lastSeenAt is passed as an initial property, so it is set before creation completes. The
        // caller owns the line, and resetting the pointer removes it. If creation fails the result
        // is null.
        std::unique_ptr<QQuickItem> line(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"lastSeenAt", clock.now().addSecs(-ago.count())}}, engine.rootContext())));
        return line;
    }

    static QString text(const std::unique_ptr<QQuickItem>& line) { return line->property("text").toString(); }

    ::trivalo::testing::QmlWarningGuard guard;
    async::FakeClock clock;
    std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    // The casts hand over the fakes as their interface types. The clock goes in as a plain pointer
    // and therefore has to outlive the container.
    state::ProviderContainer scope{{
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
        state::overrideWithValue(platform::appLifecycleProvider, std::shared_ptr<platform::AppLifecycle>(lifecycle)),
        state::overrideWithValue(platform::preferencesProvider, std::shared_ptr<platform::Preferences>(preferences)),
    }};
    localization::AppLanguagePreference& language = scope.read(localization::appLanguageProvider.controller);
    // With Brazilian Portuguese as the one system locale, the texts start in Portuguese until a
    // language is selected.
    localization::UiText uiText{language, QList<QLocale>{QLocale(QStringLiteral("pt_BR"))}};
    PresenceDisplay display{scope, &uiText, true};
    theme::ThemeBridge themeBridge{clock};
    QQmlEngine engine;
    QQmlComponent component{&engine};
};

TEST_F(LastSeenTextTest, FollowsTheDisplayClockWhileTheAppIsInTheForeground) {
    // 150 s is 2 minutes 30. After 29 s the age is 179 s, still 2 minutes; after 31 s more the 60
    // s tick comes, and 210 s reads as 3 minutes.
    auto line = show(150s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->objectName(), "direct-info-presence");
    EXPECT_EQ(line->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
    EXPECT_EQ(text(line), "Visto por último há 2 minutos");

    clock.advance(29s);
    EXPECT_EQ(text(line), "Visto por último há 2 minutos");
    clock.advance(31s);
    EXPECT_EQ(text(line), "Visto por último há 3 minutos");

    // In the background nothing ticks; on return the line jumps to the current time at once.
    lifecycle->setState(AppLifecycleState::paused);
    // The age grows to 390 s while the text stays put; on return it reads 6 minutes, skipping 4
    // and 5.
    clock.advance(180s);
    EXPECT_EQ(text(line), "Visto por último há 3 minutos");
    lifecycle->setState(AppLifecycleState::resumed);
    EXPECT_EQ(text(line), "Visto por último há 6 minutos");

    // A new time and a new language rebuild it without waiting for a tick.
    line->setProperty("lastSeenAt", clock.now().addSecs(-2 * 3600));
    EXPECT_EQ(text(line), "Visto por último há 2 horas");
    auto selecting = language.select(localization::AppLanguage::english);
    // No time is advanced between the selection and the check, so the English text cannot come
    // from the 60 s tick.
    clock.pump();
    EXPECT_EQ(text(line), "Last seen 2 hours ago");
}

// The display clock is shared and lives as long as one line needs it: dropping the first line
// keeps it for the second, and dropping the second releases it. The extra minute makes the second
// age 3,660 s, which is still 1 hour.
TEST_F(LastSeenTextTest, TheDisplayClockLivesOnlyWhileALineShows) {
    EXPECT_FALSE(scope.holds(presenceDisplayClockProvider));
    auto first = show(30s);
    auto second = show(3600s);
    EXPECT_EQ(text(first), "Visto por último há menos de 1 minuto");
    EXPECT_EQ(text(second), "Visto por último há 1 hora");
    EXPECT_TRUE(scope.holds(presenceDisplayClockProvider));

    first.reset();
    EXPECT_TRUE(scope.holds(presenceDisplayClockProvider));
    clock.advance(60s);
    EXPECT_EQ(text(second), "Visto por último há 1 hora");
    second.reset();
    EXPECT_FALSE(scope.holds(presenceDisplayClockProvider));
}

}  // namespace
}  // namespace trivalo::formatting
