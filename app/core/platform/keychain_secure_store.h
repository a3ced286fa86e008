#pragma once

#include "core/platform/secure_store.h"

namespace trivalo::platform {

// The system key store through QtKeychain: the Secret Service on Linux, the Credential Manager
// on Windows. Never falls back to a plaintext file: without a key store every call throws.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

}  // namespace trivalo::platform
