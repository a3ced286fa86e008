#pragma once

#include "base/exception.h"
#include "core/async/serial_queue.h"
#include "core/platform/preferences.h"
#include "features/conversations/domain/offline_queue_entry.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>

namespace trivalo::conversations {

// The preferences store refused to keep the queue; what it held before stays.
class OfflineQueueWriteError : public Exception {
public:
    using Exception::Exception;
};

// The texts the local configuration has yet to send, oldest first, kept until removed.
class OfflineMessageQueueRepository {
public:
    virtual ~OfflineMessageQueueRepository() = default;

    virtual QCoro::Task<QList<OfflineMessage>> getAll() = 0;
    virtual QCoro::Task<bool> contains(QString clientId) = 0;
    // Appends unless an entry with that client id is queued already (whatever its content).
    virtual QCoro::Task<void> enqueue(OfflineMessage entry) = 0;
    // Replaces the first entry with the same client id; nothing happens without one.
    virtual QCoro::Task<void> update(OfflineMessage entry) = 0;
    // Removes every entry with that client id.
    virtual QCoro::Task<void> remove(QString clientId) = 0;
};

// The queue as one JSON array text in the preferences store. Every operation reads the whole list
// and writes it back whole, so operations run strictly one after another in call order: two that
// overlapped would each write their own copy and the later would erase the other's change. A
// corrupt text reads as an empty queue and an unreadable entry is left out (and dropped from the
// store at the next write).
class SharedPreferencesOfflineMessageQueueRepository final : public OfflineMessageQueueRepository {
public:
    static inline const QString storageKey = QStringLiteral("offline_message_queue_v1");

    explicit SharedPreferencesOfflineMessageQueueRepository(std::shared_ptr<platform::Preferences> preferences);

    QCoro::Task<QList<OfflineMessage>> getAll() override;
    QCoro::Task<bool> contains(QString clientId) override;
    QCoro::Task<void> enqueue(OfflineMessage entry) override;
    QCoro::Task<void> update(OfflineMessage entry) override;
    QCoro::Task<void> remove(QString clientId) override;

private:
    std::shared_ptr<platform::Preferences> _preferences;
    // Operations still waiting when the repository goes away fail with CancelledError.
    std::unique_ptr<async::SerialQueue> _operations;
};

}  // namespace trivalo::conversations
