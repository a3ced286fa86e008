#pragma once

#include "core/async/completer.h"
#include "core/state/controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// The user's own interface layout (a layout wire id), or none to follow the catalogue's
// default; kept per backend and user. The latest selection wins over a slow restore and over
// an older selection's write.
class DemoInterfacePreference : public state::Controller<std::optional<QString>> {
    Q_OBJECT
public:
    // Without an account key (nobody signed in) the choice stays none and nothing is stored.
    DemoInterfacePreference(std::shared_ptr<platform::Preferences> preferences, std::optional<QString> accountKey,
                            QObject* parent = nullptr);

    // Publishes at once, then stores the id (or removes the entry for none). Never fails; the
    // result tells whether the store kept it (false also when there is no key or a newer
    // selection took over the write).
    async::Future<bool> select(std::optional<QString> layoutId);

    const std::optional<QString>& accountKey() const { return _accountKey; }
    int generation() const { return _generation; }

private:
    static QCoro::Task<void> restore(QPointer<DemoInterfacePreference> self);
    static QCoro::Task<bool> store(QPointer<DemoInterfacePreference> self, int generation,
                                   std::optional<QString> layoutId);

    std::shared_ptr<platform::Preferences> _preferences;
    std::optional<QString> _accountKey;
    int _generation = 0;
};

// Waits for the next microtask: the store is opened asynchronously, so a selection made in the
// meantime can supersede a restore or an older write.
QCoro::Task<void> yieldToMicrotasks();

}  // namespace trivalo::theme
