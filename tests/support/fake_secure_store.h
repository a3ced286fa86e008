#pragma once

#include "core/platform/secure_store.h"

#include <QHash>

#include <optional>

namespace trivalo::platform {

// An in-memory key store with injectable failures. Each operation completes at once.
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The next call of that kind throws SecureStoreException(message) and changes nothing.
    void failNextRead(QString message = QStringLiteral("injected read failure"));
    void failNextWrite(QString message = QStringLiteral("injected write failure"));
    void failNextRemove(QString message = QStringLiteral("injected remove failure"));
    // Every call throws until cleared with an empty optional (a key store that is not running).
    void failEverything(std::optional<QString> message = QStringLiteral("no key store"));

    // Direct access for arranging and checking, bypassing failures.
    QHash<QString, QString>& entries() { return _entries; }
    int readCount() const { return _reads; }
    int writeCount() const { return _writes; }
    int removeCount() const { return _removes; }

private:
    void throwIfFailing(std::optional<QString>& once);

    QHash<QString, QString> _entries;
    std::optional<QString> _failRead;
    std::optional<QString> _failWrite;
    std::optional<QString> _failRemove;
    std::optional<QString> _failAll;
    int _reads = 0;
    int _writes = 0;
    int _removes = 0;
};

}  // namespace trivalo::platform
