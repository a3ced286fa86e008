#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include "base/exception.h"

namespace trivalo::platform {

// The key store could not read, write or remove a secret (no key store running, access denied,
// ...). The message says why, for the log; it never contains the secret.
class SecureStoreException : public Exception {
public:
    using Exception::Exception;
};

// Small secrets (tokens, keys) kept in the operating system's key store. Every operation
// either succeeds or throws SecureStoreException: a failed write never looks saved, and a
// failed read is never mistaken for an absent key.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The stored value, or nullopt when the key has none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that has no value succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace trivalo::platform
