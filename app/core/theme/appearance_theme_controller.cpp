/*
 * Holds the light/dark choice and keeps it in a single preferences entry. The constructor starts a
 * restore, while setPreference() raises the generation, publishes and then writes. The restore
 * publishes only if the generation is unchanged, and storage errors end as system or false instead
 * of reaching the caller.
 */
#include "core/theme/appearance_theme_controller.h"

#include "core/platform/preferences.h"

#include <QtDebug>

namespace trivalo::theme {

SharedPreferencesThemePreferenceStore::SharedPreferencesThemePreferenceStore(
    std::shared_ptr<platform::Preferences> preferences)
    : _preferences(std::move(preferences)) {}

QCoro::Task<std::optional<QString>> SharedPreferencesThemePreferenceStore::read() {
    co_return _preferences->getString(storageKey);
}

QCoro::Task<bool> SharedPreferencesThemePreferenceStore::write(QString text) {
    co_return _preferences->setString(storageKey, text);
}

ThemeController::ThemeController(std::shared_ptr<ThemePreferenceStore> store, QObject* parent)
    : state::Controller<TrivaloThemePreference>(TrivaloThemePreference::system, parent), _store(std::move(store)) {
    // Passes the member, because the parameter has already been moved from.
    restore(QPointer<ThemeController>(this), _store);
}

// The coroutine holds its own reference to the store, so the read can finish after the controller
// is gone.
QCoro::Task<void> ThemeController::restore(QPointer<ThemeController> self, std::shared_ptr<ThemePreferenceStore> store) {
    const int generation = self->_generation;
    TrivaloThemePreference restored = TrivaloThemePreference::system;
    try {
        const std::optional<QString> stored = co_await store->read();
        restored = themePreferenceFromStored(stored);
    } catch (...) {
        restored = TrivaloThemePreference::system;
    }
    // A choice made during the read raises the generation from 0 to 1, and the restored value is
    // dropped.
    if (self && self->_generation == generation) self->setState(restored);
}

async::Future<bool> ThemeController::setPreference(TrivaloThemePreference preference) {
    ++_generation;
    setState(preference);
    return async::toFuture(store(_store, preference));
}

// Takes no controller, so a write under way outlives it.
QCoro::Task<bool> ThemeController::store(std::shared_ptr<ThemePreferenceStore> store,
                                         TrivaloThemePreference preference) {
    bool stored = false;
    try {
        stored = co_await store->write(themePreferenceName(preference));
    } catch (...) {
        stored = false;
    }
    if (!stored) qWarning() << "the theme preference could not be stored";
    co_return stored;
}

}  // namespace trivalo::theme
