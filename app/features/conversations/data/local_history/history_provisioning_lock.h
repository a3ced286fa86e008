#pragma once

#include "base/exception.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trivalo::conversations {

class HistoryProvisioningLockException : public Exception {
public:
    explicit HistoryProvisioningLockException(QString code)
        : Exception(QStringLiteral("HistoryProvisioningLockException(%1)").arg(code)), _code(std::move(code)) {}
    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

// The lock keys held by one chain of work. A run hands it, with its own key added, to its action;
// an action that starts a nested run passes it on, so the nested run for the same root fails at
// once ("lock_reentrant") instead of waiting for itself.
class HistoryLockContext {
public:
    bool holds(const QString& key) const { return _keys.contains(key); }
    HistoryLockContext with(const QString& key) const {
        HistoryLockContext next = *this;
        next._keys.insert(key);
        return next;
    }

private:
    QSet<QString> _keys;
};

// Keeps provisioning of one support directory to one run at a time: runs of this process queue per
// directory, and an exclusive, non-waiting lock on "trivalo_history_v1.provision.lock" beside the
// history folder keeps a second instance of the app out ("lock_busy"). The lock file is never
// deleted and its content never read or written.
class HistoryProvisioningLock {
public:
    using Action = std::function<QCoro::Task<void>(HistoryLockContext)>;

    // Runs `action` under the lock of `root`. Without a lock file and with `mayCreateLockFile`
    // false, the action runs without a file lock (a read-only open has nothing to protect yet).
    static QCoro::Task<void> run(QString root, Action action, bool mayCreateLockFile,
                                 HistoryLockContext context = HistoryLockContext());

    static QString lockFilePath(const QString& root);
};

}  // namespace trivalo::conversations
