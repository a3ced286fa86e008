/*
 * Exercises three stored preferences: appearance, theme and demo interface. Each starts from a
 * default, restores the stored value later, and has to settle what happens when a choice, a
 * failing write or its own destruction comes in between. The fake clock decides when queued work
 * runs, so the tests can look at the state before and after a pump. They differ in when a choice
 * shows: appearance waits until it is stored, while the theme takes effect even if the write is
 * refused.
 */
#include "core/localization/preference_write_error.h"
#include "core/theme/appearance_controller.h"
#include "core/theme/appearance_interface_preference.h"
#include "core/theme/appearance_theme_controller.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::theme {
namespace {

const QString accountKey = QStringLiteral("appearance-v1:abc");

struct AppearanceFixture {
    // Queued restores and saves wait for a pump of this clock, so a test that forgets it sees only
    // the defaults.
    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();

    // An empty key stands for having no account; without an argument the shared test key is used.
    std::unique_ptr<AppearanceController> controller(std::optional<QString> key = accountKey) {
        auto made = std::make_unique<AppearanceController>(preferences, std::move(key));
        return made;
    }
    std::optional<QString> stored() const { return preferences->getString(accountKey); }
};

TEST(AppearanceControllerTest, RestoresTheStoredChoiceAfterPublishingTheDefaults) {
    AppearanceFixture f;
    // The size is not a known one. It alone falls back to standard, while font and accent are
    // still restored, so one bad field does not discard the others.
    ASSERT_TRUE(f.preferences->setString(accountKey, QStringLiteral(R"({"font":"nunito","size":"x","accent":"rose"})")));
    auto controller = f.controller();
    // The defaults must be readable at once, before the restore has run.
    EXPECT_EQ(controller->state(), AppearancePreferences{});
    f.clock.pump();
    EXPECT_EQ(controller->state(),
              (AppearancePreferences{AppearanceFont::nunito, AppearanceSize::standard, AppearanceAccent::rose}));
}

TEST(AppearanceControllerTest, IgnoresStoredValuesThatAreTooLongOrNotObjects) {
    QString tooLong = QStringLiteral(R"({"font":"nunito","size":"large","accent":"rose"})");
    // Trailing spaces keep the text valid JSON and bring it to exactly 1025 characters, so length
    // is the only reason left to ignore it.
    tooLong += QString(1025 - tooLong.size(), QLatin1Char(' '));
    const QString cases[] = {tooLong, QStringLiteral("[1]"), QStringLiteral("{nope")};
    for (const QString& stored : cases) {
        AppearanceFixture f;
        ASSERT_TRUE(f.preferences->setString(accountKey, stored));
        auto controller = f.controller();
        f.clock.pump();
        EXPECT_EQ(controller->state(), AppearancePreferences{}) << stored.left(20).toStdString();
    }
}

TEST(AppearanceControllerTest, QuickChangesOfDifferentFieldsAreBothStored) {
    AppearanceFixture f;
    auto controller = f.controller();
    const auto size = controller->selectSize(AppearanceSize::large);
    // Requested while the size is still waiting to be stored. The second save has to start from
    // the result of the first, otherwise it would write the old size back.
    const auto font = controller->selectFont(AppearanceFont::lexend);
    EXPECT_EQ(controller->state(), AppearancePreferences{}) << "nothing shows before it is stored";
    f.clock.pump();
    EXPECT_TRUE(size.isCompleted() && !size.hasError());
    EXPECT_TRUE(font.isCompleted() && !font.hasError());
    const AppearancePreferences expected{AppearanceFont::lexend, AppearanceSize::large, AppearanceAccent::automatic};
    EXPECT_EQ(controller->state(), expected);
    EXPECT_EQ(f.stored(), QString::fromStdString(expected.toJson().dump()));
}

TEST(AppearanceControllerTest, ARefusedWriteFailsTheCallerAndKeepsThePreviousChoice) {
    AppearanceFixture f;
    auto controller = f.controller();
    // Lets the restore finish first, so the next pump has only the two saves to run.
    f.clock.pump();
    // Affects one write, which is the accent because it is queued first. The size save after it
    // goes through.
    f.preferences->failNextWrite();
    const auto refused = controller->selectAccent(AppearanceAccent::amber);
    const auto next = controller->selectSize(AppearanceSize::small);
    QString failure;
    refused.then([] {}, [&failure](std::exception_ptr error) {
        try {
            // Rethrowing is how the type behind an exception_ptr is found. Any other type leaves
            // the text unset, and the comparison below then fails.
            std::rethrow_exception(error);
        } catch (const localization::PreferenceWriteError& writeError) {
            failure = writeError.message();
        } catch (...) {
        }
    });
    f.clock.pump();
    EXPECT_EQ(failure, QStringLiteral("Não foi possível salvar a aparência."));
    EXPECT_FALSE(next.hasError()) << "the chain goes on after a failure";
    // The refused accent stays automatic and must not slip into storage along with the size that
    // was saved next.
    EXPECT_EQ(controller->state(),
              (AppearancePreferences{AppearanceFont::roboto, AppearanceSize::small, AppearanceAccent::automatic}));
}

TEST(AppearanceControllerTest, WithoutAnAccountNothingChangesOrIsStored) {
    AppearanceFixture f;
    auto controller = f.controller(std::nullopt);
    const auto done = controller->selectFont(AppearanceFont::spaceMono);
    f.clock.pump();
    // Without a key the request still completes normally, so callers need no special case, but
    // neither the state nor the store changes.
    EXPECT_TRUE(done.isCompleted() && !done.hasError());
    EXPECT_EQ(controller->state(), AppearancePreferences{});
    EXPECT_EQ(f.preferences->writeCount(), 0);
}

TEST(AppearanceControllerTest, ADisposedControllerDropsItsQueuedSaves) {
    AppearanceFixture f;
    auto controller = f.controller();
    controller->selectFont(AppearanceFont::lexend);
    // Destroyed before the pump, so the save is still queued. When its turn comes it must neither
    // write nor touch the deleted controller.
    controller.reset();
    f.clock.pump();
    EXPECT_EQ(f.stored(), std::nullopt);
}

// ---- theme preference --------------------------------------------------------------------------

class SlowThemeStore final : public ThemePreferenceStore {
public:
    // Stays suspended until the test completes readAnswer, which lets a choice be made while the
    // restore is still waiting.
    QCoro::Task<std::optional<QString>> read() override {
        const auto answer = readAnswer.future();
        std::optional<QString> text = co_await answer;
        co_return text;
    }
    QCoro::Task<bool> write(QString text) override {
        // Recorded before the answer is given, so a refused text shows up here too.
        written = text;
        co_return acceptWrites;
    }
    async::Completer<std::optional<QString>> readAnswer;
    std::optional<QString> written;
    bool acceptWrites = true;
};

TEST(ThemeControllerTest, AChoiceMadeWhileTheRestoreReadsWins) {
    async::FakeClock clock;
    auto store = std::make_shared<SlowThemeStore>();
    ThemeController controller(store);
    controller.setPreference(TrivaloThemePreference::dark);
    // The stored value arrives after the choice. The restore has to notice that and drop it, or
    // dark would turn back into light.
    store->readAnswer.complete(QStringLiteral("light"));
    clock.pump();
    EXPECT_EQ(controller.state(), TrivaloThemePreference::dark);
    EXPECT_EQ(store->written, QStringLiteral("dark"));
}

TEST(ThemeControllerTest, RestoresTheStoredChoiceOnTheRealStore) {
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    ASSERT_TRUE(preferences->setString(QStringLiteral("trivalo-theme-preference"), QStringLiteral("light")));
    ThemeController controller(std::make_shared<SharedPreferencesThemePreferenceStore>(preferences));
    clock.pump();
    EXPECT_EQ(controller.state(), TrivaloThemePreference::light);
}

TEST(ThemeControllerTest, ARefusedWriteKeepsTheChoiceForThisRunAndSaysItWasNotStored) {
    async::FakeClock clock;
    auto store = std::make_shared<SlowThemeStore>();
    store->acceptWrites = false;
    ThemeController controller(store);
    std::optional<bool> stored;
    // A refused write is reported as false and not as an exception, and the chosen theme stays in
    // effect regardless.
    controller.setPreference(TrivaloThemePreference::light).then([&stored](bool kept) { stored = kept; });
    clock.pump();
    EXPECT_EQ(controller.state(), TrivaloThemePreference::light);
    EXPECT_EQ(stored, false);
    store->readAnswer.complete(std::nullopt);  // the restore, still reading, ends too
    clock.pump();
}

// ---- interface choice --------------------------------------------------------------------------

const QString interfaceKey = QStringLiteral("trivalo-demo-neon-v1:https://api.example:u1");

TEST(DemoInterfacePreferenceTest, RestoresTextsAndTheOldNeonSwitch) {
    struct Case {
        platform::PreferenceValue stored;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {true, QStringLiteral("neon")},
        {QStringLiteral("violet_bloom"), QStringLiteral("violet_bloom")},
        {false, std::nullopt},
        {int64_t{3}, std::nullopt},
    };
    for (const Case& c : cases) {
        async::FakeClock clock;
        auto preferences = std::make_shared<platform::FakePreferences>();
        ASSERT_TRUE(preferences->setValue(interfaceKey, c.stored));
        DemoInterfacePreference preference(preferences, interfaceKey);
        // Restoring happens only with the pump, so even a stored text is not visible yet.
        EXPECT_EQ(preference.state(), std::nullopt);
        clock.pump();
        EXPECT_EQ(preference.state(), c.expected);
    }
}

TEST(DemoInterfacePreferenceTest, TheLatestSelectionOwnsTheWriteAndNoneRemovesTheEntry) {
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    ASSERT_TRUE(preferences->setString(interfaceKey, QStringLiteral("neon")));
    DemoInterfacePreference preference(preferences, interfaceKey);
    std::optional<bool> firstStored;
    preference.select(QStringLiteral("graphite_copper")).then([&firstStored](bool kept) { firstStored = kept; });
    // Follows before the first selection could be written. That one is overtaken and reports
    // false, and choosing nothing removes the stored neon instead of writing an empty value.
    preference.select(std::nullopt);
    EXPECT_EQ(preference.state(), std::nullopt);
    clock.pump();
    EXPECT_EQ(preference.state(), std::nullopt) << "the restore lost to the selections";
    EXPECT_EQ(firstStored, false);
    EXPECT_FALSE(preferences->contains(interfaceKey));
}

TEST(DemoInterfacePreferenceTest, WithoutAKeyNothingIsChosenOrStored) {
    async::FakeClock clock;
    auto preferences = std::make_shared<platform::FakePreferences>();
    DemoInterfacePreference preference(preferences, std::nullopt);
    preference.select(QStringLiteral("neon"));
    clock.pump();
    // Without a key the selection is not even kept for the current run, unlike a theme whose write
    // was refused.
    EXPECT_EQ(preference.state(), std::nullopt);
    EXPECT_EQ(preferences->writeCount(), 0);
}

}  // namespace
}  // namespace trivalo::theme
