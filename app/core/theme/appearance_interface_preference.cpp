/*
 * Publishes a user's layout choice at once and writes it to the preferences a microtask later. The
 * restore and each write carry the generation they started with, wait for a microtask, and give up
 * if select() has raised the counter meanwhile. So when several selections are made before the
 * microtasks run, only the last one is written.
 */
#include "core/theme/appearance_interface_preference.h"

#include "core/async/scheduler.h"
#include "core/platform/preferences.h"

#include <QtDebug>

namespace trivalo::theme {

// Completion comes from a scheduled microtask, so code that runs on after the waiting coroutine
// suspends, such as a second select(), gets in first.
QCoro::Task<void> yieldToMicrotasks() {
    async::Completer<void> turn;
    async::scheduleMicrotask([turn]() mutable { turn.complete(); });
    const async::Future<void> reached = turn.future();
    co_await reached;
}

DemoInterfacePreference::DemoInterfacePreference(std::shared_ptr<platform::Preferences> preferences,
                                                 std::optional<QString> accountKey, QObject* parent)
    : state::Controller<std::optional<QString>>(std::nullopt, parent),
      _preferences(std::move(preferences)),
      _accountKey(std::move(accountKey)) {
    if (_accountKey) restore(QPointer<DemoInterfacePreference>(this));
}

QCoro::Task<void> DemoInterfacePreference::restore(QPointer<DemoInterfacePreference> self) {
    // A QCoro task starts running at the call, so the object still exists here; the null test is
    // needed only after the wait.
    const int generation = self->_generation;
    co_await yieldToMicrotasks();
    if (!self || self->_generation != generation) co_return;
    try {
        const std::optional<platform::PreferenceValue> stored = self->_preferences->value(*self->_accountKey);
        std::optional<QString> choice;
        if (stored) {
            // Older builds stored only a "neon" switch as the boolean true.
            if (const bool* flag = std::get_if<bool>(&*stored); flag && *flag) {
                // A stored false falls through and leaves no choice, as does a value that is
                // neither a boolean nor a string.
                choice = QStringLiteral("neon");
            } else if (const QString* text = std::get_if<QString>(&*stored)) {
                choice = *text;
            }
        }
        self->setState(choice);
    } catch (const std::exception&) {
        // An unreadable entry leaves no choice.
    }
}

async::Future<bool> DemoInterfacePreference::select(std::optional<QString> layoutId) {
    if (!_accountKey) return async::Future<bool>::ready(false);
    // Raised before publishing, so a pending restore or write is already outdated. Two quick calls
    // get 1 and 2: the first write then finds 2, gives up and returns false, and the second one
    // stores its id.
    const int generation = ++_generation;
    setState(layoutId);
    return async::toFuture(store(QPointer<DemoInterfacePreference>(this), generation, std::move(layoutId)));
}

QCoro::Task<bool> DemoInterfacePreference::store(QPointer<DemoInterfacePreference> self, int generation,
                                                 std::optional<QString> layoutId) {
    co_await yieldToMicrotasks();
    // A newer selection owns the write.
    if (!self || self->_generation != generation) co_return false;
    // Choosing none removes the entry, so the next restore finds nothing and publishes none.
    const bool stored = layoutId ? self->_preferences->setString(*self->_accountKey, *layoutId)
                                 : self->_preferences->remove(*self->_accountKey);
    if (!stored) qWarning() << "the interface choice could not be stored";
    co_return stored;
}

}  // namespace trivalo::theme
