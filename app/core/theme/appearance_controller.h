#pragma once

#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "core/state/controller.h"
#include "core/theme/appearance_preferences.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

namespace texts {
// The failure of an appearance save; the English form comes from the text table.
inline const QString appearanceNotSaved = QStringLiteral("Não foi possível salvar a aparência.");
}  // namespace texts

// The account's font, size and accent, restored from the preferences and written back on every
// change. Saves run one at a time behind the restore, and each applies its change to the state
// current when it runs, so two quick changes of different fields both survive. The state
// changes only once the store has accepted the write: the page never shows a choice as saved
// when it was not.
class AppearanceController : public state::Controller<AppearancePreferences> {
    Q_OBJECT
public:
    static constexpr qsizetype maxStoredLength = 1024;

    // Without an account key nothing is read or stored and the defaults stay. The preferences
    // must outlive the controller.
    AppearanceController(std::shared_ptr<platform::Preferences> preferences, std::optional<QString> accountKey,
                         QObject* parent = nullptr);
    ~AppearanceController() override;

    const std::optional<QString>& accountKey() const { return _accountKey; }

    // Each fails with localization::PreferenceWriteError (texts::appearanceNotSaved) when the
    // store refuses the write; the previous choice then stays in force.
    async::Future<void> selectFont(AppearanceFont font);
    async::Future<void> selectSize(AppearanceSize size);
    async::Future<void> selectAccent(AppearanceAccent accent);

private:
    using Change = std::function<AppearancePreferences(const AppearancePreferences&)>;

    async::Future<void> save(Change change);
    static QCoro::Task<void> restore(QPointer<AppearanceController> self);
    static QCoro::Task<void> applySave(QPointer<AppearanceController> self, Change change);

    std::shared_ptr<platform::Preferences> _preferences;
    std::optional<QString> _accountKey;
    // Restore first, then saves in call order.
    std::unique_ptr<async::SerialQueue> _pendingWork;
};

}  // namespace trivalo::theme
