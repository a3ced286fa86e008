#pragma once

#include "core/localization/app_language.h"
#include "core/state/controller.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::localization {

// The user's language choice, restored from the preferences at creation and stored on each
// selection. Its state is `system` until the restore finishes.
//
// Every selection raises a generation; a restore or a write that a newer selection has
// overtaken is dropped, so two quick selections store only the later one.
class AppLanguagePreference : public state::Controller<AppLanguage> {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("ui.language.v1");

    // The preferences must outlive the holder. The restore starts right away and finishes on
    // the next microtask.
    explicit AppLanguagePreference(platform::Preferences& preferences, QObject* parent = nullptr);

    // Publishes the choice at once, then stores it. Throws PreferenceWriteError ("Could not
    // save language preference.") when the store refuses the write; the choice stays in force.
    QCoro::Task<void> select(AppLanguage language);

    int generation() const { return _generation; }

private:
    static QCoro::Task<void> restore(AppLanguagePreference* self);

    platform::Preferences& _preferences;
    int _generation = 0;
};

}  // namespace trivalo::localization
