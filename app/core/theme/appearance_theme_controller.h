#pragma once

#include "core/async/completer.h"
#include "core/state/controller.h"
#include "core/theme/appearance_preferences.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// Where the theme preference is kept (one entry for the whole installation).
class ThemePreferenceStore {
public:
    virtual ~ThemePreferenceStore() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // False when the store did not keep it.
    virtual QCoro::Task<bool> write(QString text) = 0;
};

class SharedPreferencesThemePreferenceStore final : public ThemePreferenceStore {
public:
    static inline const QString storageKey = QStringLiteral("trivalo-theme-preference");

    explicit SharedPreferencesThemePreferenceStore(std::shared_ptr<platform::Preferences> preferences);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<bool> write(QString text) override;

private:
    std::shared_ptr<platform::Preferences> _preferences;
};

// System, light or dark. A choice takes effect at once; the latest call wins, and a slow
// restore never overwrites a choice made while it was reading.
class ThemeController : public state::Controller<TrivaloThemePreference> {
    Q_OBJECT
public:
    explicit ThemeController(std::shared_ptr<ThemePreferenceStore> store, QObject* parent = nullptr);

    // Never fails. The choice stays in force for this run either way; the result tells whether
    // it was also stored (false: it will not survive a restart), so a caller can say so.
    async::Future<bool> setPreference(TrivaloThemePreference preference);

    int generation() const { return _generation; }

private:
    static QCoro::Task<void> restore(QPointer<ThemeController> self, std::shared_ptr<ThemePreferenceStore> store);
    static QCoro::Task<bool> store(std::shared_ptr<ThemePreferenceStore> store, TrivaloThemePreference preference);

    std::shared_ptr<ThemePreferenceStore> _store;
    int _generation = 0;
};

}  // namespace trivalo::theme
