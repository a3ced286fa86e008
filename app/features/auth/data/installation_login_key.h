#pragma once

#include "base/exception.h"
#include "core/async/single_flight.h"
#include "core/platform/secure_store.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace trivalo::auth {

// The installation key could not be read, created or kept, or a proof was asked of a text that
// is not ASCII.
class LoginKeyException : public Exception {
public:
    using Exception::Exception;
};

namespace login_key {
// Secure-store key of the installation login key (the device-login configuration).
inline const QString storeKey = QStringLiteral("installation_login_key_v1");
// The sign-in platform name this build sends.
inline const QString platformName = QStringLiteral("windows");
}  // namespace login_key

// A fresh 32-byte secret from the system's secure random source, base64url without padding:
// exactly 43 characters of [A-Za-z0-9_-].
QString newLoginSecret();

// The S256 challenge of `text`: SHA-256 of its ASCII bytes, base64url without padding (always 43
// characters). Throws LoginKeyException for a text with non-ASCII characters.
QString loginProof(const QString& text);

// Whether `text` has the installation-key form (43 characters of the base64url alphabet).
bool isInstallationKeyFormat(const QString& text);

// The function handed to the account and passwordless APIs: they call it only when a request
// needs the key.
using LoginDeviceKeyFunction = std::function<QCoro::Task<QString>()>;

// This installation's login key, created on first use and kept in the secure key store, so the
// server can count and manage the account's devices. It survives sign-out (the session store
// never touches it). Concurrent callers share one read or creation; the next call after it
// ended starts afresh, so a store failure is retried by the next sign-in.
//
// A stored value in the wrong form (damaged by hand or by another program) is replaced by a new
// key: keeping it would make sign-in impossible on this installation for good, while a new key
// only makes the server see one more device.
class InstallationLoginKey {
public:
    explicit InstallationLoginKey(std::shared_ptr<platform::SecureStore> deviceLoginStore);

    QCoro::Task<QString> installationLoginKey();

    // A LoginDeviceKeyFunction bound to this object (which must outlive its calls).
    LoginDeviceKeyFunction function();

private:
    QCoro::Task<QString> readInstallationKey();

    std::shared_ptr<platform::SecureStore> _store;
    async::SingleFlight<QString> _flight;
};

}  // namespace trivalo::auth
