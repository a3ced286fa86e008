/*
 * Holds the interface language as controller state and keeps it in the preferences. Both
 * coroutines note the generation, wait, and go on only if the holder still exists and the number
 * is unchanged. Only select raises it, so a selection can overtake a restore but not the reverse.
 */
#include "core/localization/app_language_preference.h"

#include "core/localization/preference_step.h"
#include "core/localization/preference_write_error.h"
#include "core/platform/preferences.h"

#include <QPointer>

namespace trivalo::localization {

AppLanguagePreference::AppLanguagePreference(platform::Preferences& preferences, QObject* parent)
    : state::Controller<AppLanguage>(AppLanguage::system, parent), _preferences(preferences) {
    restore(this);
}

QCoro::Task<void> AppLanguagePreference::restore(AppLanguagePreference* self) {
    // The holder may be destroyed during the wait; the QPointer then reads null.
    QPointer<AppLanguagePreference> alive(self);
    const int generation = self->_generation;
    async::Future<void> step = detail::preferencesStep();
    co_await step;
    if (!alive || alive->_generation != generation) {
        co_return;
    }
    try {
        std::optional<QString> stored = alive->_preferences.getString(storageKey);
        // A missing entry and an unknown name both give the system choice.
        alive->setState(stored ? appLanguageFromWire(*stored).value_or(AppLanguage::system) : AppLanguage::system);
    } catch (const std::exception&) {
        // An unreadable store leaves the current choice in force.
    }
}

QCoro::Task<void> AppLanguagePreference::select(AppLanguage language) {
    QPointer<AppLanguagePreference> alive(this);
    // Raised before the wait, so a restore that noted 0 finds 1 and stops.
    const int generation = ++_generation;
    setState(language);
    async::Future<void> step = detail::preferencesStep();
    co_await step;
    if (!alive || alive->_generation != generation) {
        co_return;
    }
    if (!alive->_preferences.setString(storageKey, toWire(language))) {
        throw PreferenceWriteError(QStringLiteral("Could not save language preference."));
    }
}

}  // namespace trivalo::localization
