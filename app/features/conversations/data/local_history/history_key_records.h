#pragma once

#include "base/exception.h"
#include "core/config/app_environment.h"
#include "core/platform/secure_store.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

// The secure key store group that holds every history record, and the records' names.
inline constexpr const char* kHistoryKeyStoreGroup = "trivalo_history_keys_v1";
inline constexpr const char* kHistoryKeyRecordPrefix = "trivalo_history_key_v1_";
inline constexpr const char* kHistoryInstallationRecordName = "trivalo_history_installation_v1";

class HistoryKeyStoreException : public Exception {
public:
    explicit HistoryKeyStoreException(QString code)
        : Exception(QStringLiteral("HistoryKeyStoreException(%1)").arg(code)), _code(std::move(code)) {}
    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

class HistoryInstallationException : public Exception {
public:
    explicit HistoryInstallationException(QString code)
        : Exception(QStringLiteral("HistoryInstallationException(%1)").arg(code)), _code(std::move(code)) {}
    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

// The 64-hex-digit id of one server configuration. It names every stored account key, so its text
// must never change between runs for the same configuration.
QString historyEnvironmentId(const config::AppEnvironment& environment);

// The owner of one history: environment, user and installation.
class HistoryKeyScope {
public:
    // Checks environmentId, userId and deviceId, in this order ("invalid_scope").
    HistoryKeyScope(QString deviceId, QString environmentId, QString userId);

    // Not empty, no surrounding white space, at most 256 UTF-8 bytes, no control character.
    static void validateComponent(const QString& component);

    const QString& deviceId() const noexcept { return _deviceId; }
    const QString& environmentId() const noexcept { return _environmentId; }
    const QString& userId() const noexcept { return _userId; }
    // SHA-256 of {"deviceId","environmentId","userId"} in that key order.
    const QString& scopeId() const noexcept { return _scopeId; }

    friend bool operator==(const HistoryKeyScope&, const HistoryKeyScope&) = default;

private:
    QString _deviceId;
    QString _environmentId;
    QString _userId;
    QString _scopeId;
};

// The 32-byte database key while it is in memory. Move-only; the bytes are overwritten when the
// holder wipes it or lets it go, so a forgotten copy never lingers.
class HistoryKey {
public:
    HistoryKey() = default;
    explicit HistoryKey(std::vector<int> bytes) : _bytes(std::move(bytes)) {}
    ~HistoryKey() { wipe(); }
    HistoryKey(HistoryKey&& other) noexcept : _bytes(std::move(other._bytes)) { other._bytes.clear(); }
    HistoryKey& operator=(HistoryKey&& other) noexcept;
    HistoryKey(const HistoryKey&) = delete;
    HistoryKey& operator=(const HistoryKey&) = delete;

    const std::vector<int>& bytes() const noexcept { return _bytes; }
    void wipe() noexcept;

private:
    std::vector<int> _bytes;
};

// Access to the secure key store, as the records need it. Reads answer none for a missing entry;
// both throw for a failed store.
struct HistorySecretAccess {
    std::function<QCoro::Task<std::optional<QString>>(QString)> read;
    std::function<QCoro::Task<void>(QString, QString)> write;

    // Over the platform's key store, in the history's own group.
    static HistorySecretAccess over(std::shared_ptr<platform::SecureStore> store);
    static std::shared_ptr<platform::SecureStore> platformStore();
};

// Fills `out` with bytes of the platform's secure random source; false when the source failed.
using SecureRandomSource = std::function<bool(std::uint8_t* out, std::size_t size)>;
SecureRandomSource systemSecureRandom();

// Whether this platform has a key store native to it. The development build on Linux counts: its
// Secret Service serves the records (never a plaintext file).
bool historyKeyStorePlatformSupported();

// The per-scope database key records.
class HistoryKeyStore {
public:
    explicit HistoryKeyStore(HistorySecretAccess access, SecureRandomSource random = systemSecureRandom());

    // The scope's key, created and stored on first use; a second provisioning answers the same key
    // and writes nothing.
    QCoro::Task<HistoryKey> provisionNew(HistoryKeyScope scope);
    // The key of the scope's existing record ("missing_existing_key" without one).
    QCoro::Task<HistoryKey> reopenExisting(HistoryKeyScope scope);

    static QString recordName(const HistoryKeyScope& scope);
    // The key a stored record holds: "invalid_key_record" for a broken rule, "key_scope_mismatch"
    // for a well-formed record of another scope.
    static HistoryKey readRecord(const QString& text, const HistoryKeyScope& scope);

private:
    QCoro::Task<std::optional<QString>> readText(QString name);

    HistorySecretAccess _access;
    SecureRandomSource _random;
};

// The one installation record that gives this installation its device id.
class HistoryInstallationStore {
public:
    explicit HistoryInstallationStore(HistorySecretAccess access, SecureRandomSource random = systemSecureRandom());

    QCoro::Task<std::optional<QString>> readExisting();
    // Creates the record when there is none and `historyFilesExist` answers false; with files but
    // no record it fails ("missing_existing_installation"): a new id would orphan them.
    QCoro::Task<QString> provisionForNewHistory(std::function<QCoro::Task<bool>()> historyFilesExist);

    // The id a stored record holds ("invalid_installation_record" for a broken rule).
    static QString readRecord(const QString& text);

private:
    HistorySecretAccess _access;
    SecureRandomSource _random;
};

}  // namespace trivalo::conversations
