#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace trivalo::platform {

// The key store could not read, write or remove a secret (no key store running, access denied,
// ...). The message says why, for the log; it never contains the secret.
class SecureStoreException : public std::runtime_error {
public:
    explicit SecureStoreException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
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
