/*
 * Runs two preference holders and the text layer over a fake store, with asynchronous work
 * advanced by hand. A test starts a select or restore through run, which gives back a shared
 * Outcome, then calls clock.flushMicrotasks() to let the deferred part finish. Checks made before
 * a flush pin what a caller sees at once; checks after it pin what reached the store. Write
 * failures arrive as text in the Outcome, not as exceptions in the test body.
 */
#include "core/localization/app_language_preference.h"
#include "core/localization/preference_write_error.h"
#include "core/localization/ui_language.h"
#include "core/localization/ui_text.h"
#include "core/localization/voice_transcript_preference.h"

#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace trivalo::localization {
namespace {

using async::FakeClock;
using platform::FakePreferences;

// Shared between the test and the record coroutine. done with an empty error is success; done with
// text is a caught PreferenceWriteError.
struct Outcome {
    bool done = false;
    QString error;
};

// Both arguments are taken by value so the coroutine frame owns them across suspension. Another
// exception type is not caught here and would leave done false.
QCoro::Task<void> record(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await task;
    } catch (const PreferenceWriteError& error) {
        outcome->error = error.message();
    }
    outcome->done = true;
}

// The Task that record returns is dropped on purpose: a QCoro task starts at once and runs on
// without its handle, and the result is read from the Outcome after a flush.
std::shared_ptr<Outcome> run(QCoro::Task<void> task) {
    auto outcome = std::make_shared<Outcome>();
    record(std::move(task), outcome);
    return outcome;
}

class LanguagePreferenceTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakePreferences preferences;
};

// Names match exactly, so "english" restores but "English" does not. Wrong case, a qualified name,
// a number and an absent value all end as system.
TEST_F(LanguagePreferenceTest, RestoresTheStoredMemberName) {
    struct Case {
        std::optional<platform::PreferenceValue> stored;
        AppLanguage expected;
    };
    const Case cases[] = {
        {QStringLiteral("english"), AppLanguage::english},
        {QStringLiteral("portuguese"), AppLanguage::portuguese},
        {QStringLiteral("system"), AppLanguage::system},
        {QStringLiteral("English"), AppLanguage::system},
        {QStringLiteral("AppLanguage.english"), AppLanguage::system},
        {int64_t{1}, AppLanguage::system},
        {std::nullopt, AppLanguage::system},
    };
    for (const Case& c : cases) {
        // A store per case, because the nullopt case writes nothing and would otherwise find the
        // previous case's value.
        FakePreferences store;
        if (c.stored) {
            ASSERT_TRUE(store.setValue(AppLanguagePreference::storageKey, *c.stored));
        }
        AppLanguagePreference preference(store);
        EXPECT_EQ(preference.state(), AppLanguage::system);  // until the restore finishes
        clock.flushMicrotasks();
        EXPECT_EQ(preference.state(), c.expected);
    }
}

TEST_F(LanguagePreferenceTest, SelectionRoundTripsThroughTheStore) {
    {
        // The inner scope ends this holder before the second one is built, so what the second
        // shows can come only from the store.
        AppLanguagePreference preference(preferences);
        clock.flushMicrotasks();
        auto outcome = run(preference.select(AppLanguage::english));
        EXPECT_EQ(preference.state(), AppLanguage::english);  // before anything is stored
        clock.flushMicrotasks();
        EXPECT_TRUE(outcome->done);
        EXPECT_TRUE(outcome->error.isEmpty());
    }
    EXPECT_EQ(preferences.getString("ui.language.v1"), "english");
    AppLanguagePreference restarted(preferences);
    clock.flushMicrotasks();
    EXPECT_EQ(restarted.state(), AppLanguage::english);
}

TEST_F(LanguagePreferenceTest, FailedWriteThrowsAndKeepsTheChoiceForThisRun) {
    ASSERT_TRUE(preferences.setString("ui.language.v1", "portuguese"));
    AppLanguagePreference preference(preferences);
    clock.flushMicrotasks();
    // Armed after the seeding write and the restore, so the write that fails is the one select
    // makes.
    preferences.failNextWrite();
    auto outcome = run(preference.select(AppLanguage::english));
    clock.flushMicrotasks();
    EXPECT_EQ(outcome->error, "Could not save language preference.");
    EXPECT_EQ(preference.state(), AppLanguage::english);
    EXPECT_EQ(preferences.getString("ui.language.v1"), "portuguese");
}

TEST_F(LanguagePreferenceTest, LaterSelectionOvertakesPendingWorkAndRestore) {
    ASSERT_TRUE(preferences.setString("ui.language.v1", "english"));
    AppLanguagePreference preference(preferences);
    // Taken after the seeding write. There is no flush before the two selections, so the restore
    // and both selections are pending together.
    const int writesBefore = preferences.writeCount();
    auto first = run(preference.select(AppLanguage::english));
    auto second = run(preference.select(AppLanguage::portuguese));
    clock.flushMicrotasks();
    EXPECT_TRUE(first->done && second->done);
    EXPECT_EQ(preference.state(), AppLanguage::portuguese);  // the restore's "english" is dropped
    // Two selections but one write: the overtaken "english" completes its task without being
    // stored.
    EXPECT_EQ(preferences.writeCount() - writesBefore, 1);
    EXPECT_EQ(preferences.getString("ui.language.v1"), "portuguese");
    EXPECT_EQ(preference.generation(), 2);
}

TEST_F(LanguagePreferenceTest, HolderDestroyedBeforeTheWriteStoresNothing) {
    auto preference = std::make_unique<AppLanguagePreference>(preferences);
    auto outcome = run(preference->select(AppLanguage::english));
    // The holder dies while its selection is still pending. The coroutine must then finish, so its
    // awaiter is not left hanging, yet leave the store untouched.
    preference.reset();
    clock.flushMicrotasks();
    EXPECT_TRUE(outcome->done);
    EXPECT_FALSE(preferences.contains("ui.language.v1"));
}

TEST_F(LanguagePreferenceTest, VoiceTranscriptModeRestoresAndStoresPerAccount) {
    const QString key = voiceTranscriptStorageKey("https://api.example.test", "u1");
    EXPECT_EQ(key, "voiceTranscriptMode.v1:https://api.example.test:u1");
    ASSERT_TRUE(preferences.setString(key, "never"));

    VoiceTranscriptPreference preference(preferences, key);
    // Unlike the language holder, this one does not restore on construction; the state stays
    // nullopt until restore() has run.
    EXPECT_EQ(preference.state(), std::nullopt);
    run(preference.restore());
    clock.flushMicrotasks();
    EXPECT_EQ(preference.state(), VoiceTranscriptMode::never);

    auto saved = run(preference.select(VoiceTranscriptMode::automatic));
    clock.flushMicrotasks();
    EXPECT_TRUE(saved->error.isEmpty());
    EXPECT_EQ(preferences.getString(key), "automatic");

    preferences.failNextWrite();
    auto failed = run(preference.select(VoiceTranscriptMode::manual));
    clock.flushMicrotasks();
    EXPECT_EQ(failed->error, "Preference unavailable.");
    EXPECT_EQ(preference.state(), VoiceTranscriptMode::manual);
    // After the failed write the two sides differ: the holder keeps manual for this run while the
    // store still has the earlier automatic.
    EXPECT_EQ(preferences.getString(key), "automatic");
}

TEST_F(LanguagePreferenceTest, VoiceTranscriptModeFallsBackToManual) {
    const QString key = QStringLiteral("voiceTranscriptMode.v1:x:u1");
    // The capital A makes this an unknown name, so a value that is present but unreadable gives
    // manual too.
    ASSERT_TRUE(preferences.setString(key, "Automatic"));
    VoiceTranscriptPreference unknownText(preferences, key);
    run(unknownText.restore());
    clock.flushMicrotasks();
    EXPECT_EQ(unknownText.state(), VoiceTranscriptMode::manual);

    // Nobody signed in: manual, and a selection changes nothing.
    VoiceTranscriptPreference signedOut(preferences, std::nullopt);
    run(signedOut.restore());
    clock.flushMicrotasks();
    // Counted after the restore, so a difference later can come only from the selection.
    const int writes = preferences.writeCount();
    auto outcome = run(signedOut.select(VoiceTranscriptMode::never));
    clock.flushMicrotasks();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(signedOut.state(), VoiceTranscriptMode::manual);
    EXPECT_EQ(preferences.writeCount(), writes);
}

TEST_F(LanguagePreferenceTest, VoiceTranscriptRestoreOvertakenBySelection) {
    const QString key = QStringLiteral("voiceTranscriptMode.v1:x:u2");
    ASSERT_TRUE(preferences.setString(key, "never"));
    VoiceTranscriptPreference preference(preferences, key);
    run(preference.restore());
    // Started before the restore is flushed; the stored "never" arrives late and must not replace
    // the newer choice.
    run(preference.select(VoiceTranscriptMode::automatic));
    clock.flushMicrotasks();
    EXPECT_EQ(preference.state(), VoiceTranscriptMode::automatic);
}

TEST_F(LanguagePreferenceTest, UiTextFollowsTheChoiceAndPutsItsLanguageInForce) {
    AppLanguagePreference preference(preferences);
    {
        // The system's languages are passed in, so the result does not depend on the machine
        // running the test.
        UiText text(preference, QList<QLocale>{QLocale(QStringLiteral("es_ES")), QLocale(QStringLiteral("pt_PT"))});
        int changes = 0;
        QObject::connect(&text, &UiText::localeChanged, [&] { ++changes; });
        EXPECT_FALSE(text.english());  // system: Portuguese of Portugal picks Portuguese
        EXPECT_EQ(text.localeName(), "pt_BR");
        EXPECT_EQ(translate("Conversas"), "Conversas");

        // The checks below run without a flush: the language switches inside the call, and only
        // the storing is deferred.
        run(preference.select(AppLanguage::english));
        EXPECT_TRUE(text.english());
        EXPECT_TRUE(UiLanguage::instance().english());
        EXPECT_EQ(translate("Conversas"), "Chats");
        EXPECT_EQ(translate("Texto sem tradução"), "Texto sem tradução") << "no entry: Portuguese in both";
        run(preference.select(AppLanguage::english));  // same locale: no change announced
        EXPECT_EQ(changes, 1);
        clock.flushMicrotasks();
    }
    // UiLanguage::instance() is shared by the process, so a language left in force here would leak
    // into later tests.
    EXPECT_FALSE(UiLanguage::instance().english()) << "without a UiText the texts are Portuguese";
    EXPECT_EQ(translate("Conversas"), "Conversas");
}

}  // namespace
}  // namespace trivalo::localization
