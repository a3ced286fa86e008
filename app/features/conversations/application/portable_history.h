#pragma once

#include "core/session/stored_authenticated_session.h"
#include "core/state/provider.h"
#include "features/conversations/application/local_history_controller.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The settings' way to the password-protected copy of the signed-in user's history: writing one
// into a chosen file, and merging one back. Both run through the history controller, which brings
// the history up to date first and refuses a history of anybody else.
class PortableHistory {
public:
    using Owner = LocalHistoryController::Owner;

    // No owner when nobody is signed in.
    PortableHistory(QPointer<LocalHistoryController> controller, std::optional<Owner> owner)
        : _controller(std::move(controller)), _owner(std::move(owner)) {}

    // Without a signed-in user both fail at once with async::StateError "authenticated_history_required".
    // The password text is overwritten when the operation ends, in every copy that shares its buffer
    // (the caller's too): pass a text of its own for each call.
    QCoro::Task<void> writeBackup(QString filePath, QString password);
    QCoro::Task<void> restoreBackup(QString filePath, QString password);

    const std::optional<Owner>& owner() const noexcept { return _owner; }

private:
    QCoro::Task<void> run(QString filePath, QString password, bool restore);

    QPointer<LocalHistoryController> _controller;
    std::optional<Owner> _owner;
};

// Built from the history controller and the signed-in identity; rebuilt when either changes.
extern const state::Provider<std::shared_ptr<PortableHistory>> portableHistoryProvider;

}  // namespace trivalo::conversations
