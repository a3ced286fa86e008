/*
 * Creates and keeps the random key that identifies this installation, and derives SHA-256 proofs
 * from ASCII texts. A request for the key goes through one shared flight, which reads the secure
 * store and returns a well-formed value as it stands. Otherwise it writes a fresh secret and reads
 * it back before handing it out. Secrets and proofs have the same 32-byte, 43-character form.
 */
#include "features/auth/data/installation_login_key.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace trivalo::auth {

namespace {

constexpr int secretBytes = 32;
// 32 bytes are 256 bits: 42 characters of 6 bits carry 252, a 43rd carries the last 4, and the
// single '=' of padding is dropped.
constexpr int encodedLength = 43;

QString base64UrlWithoutPadding(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isBase64UrlCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'_';
}

}  // namespace

QString newLoginSecret() {
    // The generator fills 32-bit words, so the 32 bytes are drawn as eight of them.
    std::array<quint32, secretBytes / 4> words{};
    // The system generator draws from the operating system's secure source.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), secretBytes);
    return base64UrlWithoutPadding(bytes);
}

QString loginProof(const QString& text) {
    // This must run before toLatin1, which replaces characters outside Latin-1: different texts
    // could then end up with the same digest.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            throw LoginKeyException(QStringLiteral("A login proof needs an ASCII text."));
        }
    }
    const QByteArray digest = QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256);
    return base64UrlWithoutPadding(digest);
}

bool isInstallationKeyFormat(const QString& text) {
    if (text.size() != encodedLength) {
        return false;
    }
    for (const QChar c : text) {
        if (!isBase64UrlCharacter(c)) {
            return false;
        }
    }
    return true;
}

InstallationLoginKey::InstallationLoginKey(std::shared_ptr<platform::SecureStore> deviceLoginStore)
    : _store(std::move(deviceLoginStore)) {}

QCoro::Task<QString> InstallationLoginKey::installationLoginKey() {
    auto shared = _flight.run([this] { return readInstallationKey(); });
    co_return co_await shared;
}

LoginDeviceKeyFunction InstallationLoginKey::function() {
    return [this] { return installationLoginKey(); };
}

QCoro::Task<QString> InstallationLoginKey::readInstallationKey() {
    const std::optional<QString> stored = co_await _store->read(login_key::storeKey);
    if (stored && isInstallationKeyFormat(*stored)) {
        co_return *stored;
    }
    // Absent, or present in a form no server accepts: write a new key and trust it only once it
    // reads back unchanged.
    const QString secret = newLoginSecret();
    co_await _store->write(login_key::storeKey, secret);
    const std::optional<QString> readBack = co_await _store->read(login_key::storeKey);
    if (!readBack || *readBack != secret) {
        throw LoginKeyException(QStringLiteral("Não foi possível guardar a instalação."));
    }
    co_return secret;
}

}  // namespace trivalo::auth
