/*
 * Keeps one account's appearance choices in memory and in the preferences store. The constructor
 * queues a restore, and each select method wraps one choice in a change function that save() puts
 * on the same queue. applySave() then runs that function on the current state, writes the result
 * as JSON and publishes it. Because both kinds of work share the queue, a save builds on the
 * restored state, not on the defaults.
 */
#include "core/theme/appearance_controller.h"

#include "base/json_reading.h"
#include "core/localization/preference_write_error.h"
#include "core/platform/preferences.h"

namespace trivalo::theme {

AppearanceController::AppearanceController(std::shared_ptr<platform::Preferences> preferences,
                                           std::optional<QString> accountKey, QObject* parent)
    : state::Controller<AppearancePreferences>(AppearancePreferences{}, parent),
      _preferences(std::move(preferences)),
      _accountKey(std::move(accountKey)),
      _pendingWork(std::make_unique<async::SerialQueue>()) {
    // save() makes the same test, so the queued coroutines can dereference the key without
    // checking it.
    if (!_accountKey) return;
    // A failed restore leaves the defaults; the chain must go on to the saves either way.
    _pendingWork->enqueue([self = QPointer<AppearanceController>(this)] { return restore(self); })
        .then([] {}, [](std::exception_ptr) {});
}

AppearanceController::~AppearanceController() = default;

// The change names only the font; size and accent keep the values they have when the save runs.
async::Future<void> AppearanceController::selectFont(AppearanceFont font) {
    return save([font](const AppearancePreferences& current) { return current.copyWith(font); });
}

async::Future<void> AppearanceController::selectSize(AppearanceSize size) {
    // The leading nullopt skips the font, since copyWith takes font, size and accent in that
    // order.
    return save([size](const AppearancePreferences& current) { return current.copyWith(std::nullopt, size); });
}

async::Future<void> AppearanceController::selectAccent(AppearanceAccent accent) {
    return save([accent](const AppearancePreferences& current) {
        return current.copyWith(std::nullopt, std::nullopt, accent);
    });
}

// Without a key the future succeeds at once, yet the choice is neither stored nor published.
async::Future<void> AppearanceController::save(Change change) {
    if (!_accountKey) return async::Future<void>::ready();
    return _pendingWork->enqueue(
        [self = QPointer<AppearanceController>(this), change = std::move(change)] { return applySave(self, change); });
}

QCoro::Task<void> AppearanceController::restore(QPointer<AppearanceController> self) {
    if (!self) co_return;
    try {
        const std::optional<QString> stored = self->_preferences->getString(*self->_accountKey);
        // Counted in UTF-16 units and tested before parsing: 1024 is still read, 1025 leaves the
        // defaults.
        if (!stored || stored->size() > maxStoredLength) co_return;
        const auto json = formatting::parseJson(stored->toStdString());
        if (!json) co_return;
        if (const auto restored = AppearancePreferences::fromStoredJson(*json)) self->setState(*restored);
    } catch (const std::exception&) {
        // An unreadable entry leaves the defaults.
    }
}

QCoro::Task<void> AppearanceController::applySave(QPointer<AppearanceController> self, Change change) {
    if (!self) co_return;
    // The state is read here, not when the choice was made. If a font and then the size large are
    // picked quickly, the second run starts from the new font and writes both.
    const AppearancePreferences next = change(self->state());
    const QString text = QString::fromStdString(next.toJson().dump());
    // The throw skips setState and reaches the caller through the future that save() returned.
    if (!self->_preferences->setString(*self->_accountKey, text)) {
        throw localization::PreferenceWriteError(texts::appearanceNotSaved);
    }
    self->setState(next);
}

}  // namespace trivalo::theme
