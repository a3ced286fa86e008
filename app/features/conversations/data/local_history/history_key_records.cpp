/*
 * Derives the ids that name one history and keeps its two small JSON records, the database key and
 * the installation id, in the secure key store. Environment, user and installation are hashed into
 * a scope id, which names the key record and is also written inside it. Reads and writes go
 * through readSecret and writeSecret, which turn a store failure into the calling store's own
 * exception type. Both provisioning paths read first, write only when nothing is stored, then read
 * the record back before they answer. Buffers that held key text are overwritten along the way, so
 * the order of moves and wipes matters.
 */
#include "features/conversations/data/local_history/history_key_records.h"

#include "base/json_reading.h"
#include "core/platform/keychain_secure_store.h"
#include "trivalo_local_history/sqlite_database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace trivalo::conversations {

namespace {

using Json = nlohmann::ordered_json;

QString sha256Hex(const std::string& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

void wipe(std::string& text) noexcept {
    if (!text.empty()) history::wipeMemory(text.data(), text.size());
}

// On a shared buffer data() would detach first, so the overwrite would hit a fresh copy and leave
// the shared bytes as they were. Callers therefore move key buffers instead of copying them.
void wipe(QByteArray& bytes) noexcept {
    if (!bytes.isEmpty() && !bytes.isDetached()) return;  // another holder still reads it
    if (!bytes.isEmpty()) history::wipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// Skips shared text as the QByteArray overload does. size() counts UTF-16 units of two bytes, so
// 143 characters mean 286 bytes to overwrite.
void wipe(QString& text) noexcept {
    if (!text.isEmpty() && text.isDetached()) {
        history::wipeMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
}

// RFC 3986 remove_dot_segments over an encoded path.
QString removeDotSegments(QString input) {
    // Each branch shortens the input, so the loop ends. For "/a/b/../c" the output grows to
    // "/a/b", then "/../c" becomes "/c" and cuts the output back to "/a", which gives "/a/c".
    QString output;
    while (!input.isEmpty()) {
        if (input.startsWith(u"../")) {
            input.remove(0, 3);
        } else if (input.startsWith(u"./")) {
            input.remove(0, 2);
        } else if (input.startsWith(u"/./")) {
            input.remove(0, 2);
        } else if (input == u"/.") {
            input = QStringLiteral("/");
        } else if (input.startsWith(u"/../") || input == u"/..") {
            input = input == u"/.." ? QStringLiteral("/") : input.mid(3);
            // Drops the last output segment together with its slash. With no slash left the output
            // becomes empty, so surplus ".." segments cannot climb above the root: "/../x" gives
            // "/x".
            const qsizetype cut = output.lastIndexOf(u'/');
            output.truncate(cut < 0 ? 0 : cut);
        } else if (input == u"." || input == u"..") {
            input.clear();
        } else {
            // The search starts behind a leading slash, so at least one character moves and the
            // slash stays with the segment that follows it.
            qsizetype next = input.indexOf(u'/', input.startsWith(u'/') ? 1 : 0);
            if (next < 0) next = input.size();
            output += input.left(next);
            input.remove(0, next);
        }
    }
    return output;
}

// Gives addresses that differ only in dot segments the same text, and so the same environment id.
// The path stays percent-encoded throughout, and TolerantMode takes existing escapes as they are
// instead of encoding their percent signs again.
QString urlText(const QUrl& url) {
    QUrl copy = url;
    copy.setPath(removeDotSegments(url.path(QUrl::FullyEncoded)), QUrl::TolerantMode);
    return copy.toString(QUrl::FullyEncoded);
}

[[noreturn]] void keyFailure(const char* code) { throw HistoryKeyStoreException(QString::fromLatin1(code)); }
[[noreturn]] void installationFailure(const char* code) {
    throw HistoryInstallationException(QString::fromLatin1(code));
}

// Accepts only the JSON integer 1: 1.0 is a float, and "1" and true are no numbers at all. The
// parser keeps signed and unsigned integers apart, so each is read in its own type.
bool isVersionOne(const Json& value) {
    return value.is_number_integer() && !value.is_number_float() &&
           (value.is_number_unsigned() ? value.get<std::uint64_t>() == 1 : value.get<std::int64_t>() == 1);
}

std::optional<Json> parseObject(const QString& text) {
    // The UTF-8 copy holds the whole record, a key record's key among it.
    std::string utf8 = text.toStdString();
    std::optional<Json> json = formatting::parseJson(utf8);
    // Wiped before the result is judged, so text that fails to parse is overwritten too.
    wipe(utf8);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// Reads and writes of the secure key store, each reported as its own failure.
template <typename Failure>
QCoro::Task<std::optional<QString>> readSecret(HistorySecretAccess access, QString name) {
    if (!historyKeyStorePlatformSupported()) throw Failure(QStringLiteral("secure_read_failed"));
    std::optional<QString> text;
    bool failed = false;
    try {
        text = co_await access.read(name);
    } catch (...) {
        failed = true;
    }
    if (failed) throw Failure(QStringLiteral("secure_read_failed"));
    co_return text;
}

// The callback gets a copy of the value, so this coroutine still holds one to wipe. The failure is
// only noted in the catch and thrown after the wipe, which therefore runs on both outcomes.
template <typename Failure>
QCoro::Task<void> writeSecret(HistorySecretAccess access, QString name, QString value) {
    if (!historyKeyStorePlatformSupported()) throw Failure(QStringLiteral("secure_write_failed"));
    bool failed = false;
    try {
        co_await access.write(name, value);
    } catch (...) {
        failed = true;
    }
    wipe(value);
    if (failed) throw Failure(QStringLiteral("secure_write_failed"));
}

}  // namespace

QString historyEnvironmentId(const config::AppEnvironment& environment) {
    // The order and form of these five elements are part of the id: the hash covers the dumped
    // array, so adding, moving or respelling one gives a different id.
    Json values = Json::array({"trivalo-local-history-v1", config::toWire(environment.mode).toStdString(),
                               environment.useRemoteApi, urlText(environment.apiBaseUrl).toStdString(),
                               urlText(environment.wsUrl).toStdString()});
    return sha256Hex(values.dump());
}

HistoryKeyScope::HistoryKeyScope(QString deviceId, QString environmentId, QString userId)
    : _deviceId(std::move(deviceId)), _environmentId(std::move(environmentId)), _userId(std::move(userId)) {
    validateComponent(_environmentId);
    validateComponent(_userId);
    validateComponent(_deviceId);
    // The ordered JSON type dumps keys as inserted, so these assignments fix the hashed text. The
    // members are read because the parameters have been moved from.
    Json scope = Json::object();
    scope["deviceId"] = _deviceId.toStdString();
    scope["environmentId"] = _environmentId.toStdString();
    scope["userId"] = _userId.toStdString();
    _scopeId = sha256Hex(scope.dump());
}

void HistoryKeyScope::validateComponent(const QString& component) {
    const bool valid = [&] {
        if (component.isEmpty() || component.trimmed() != component) return false;
        // The limit counts encoded bytes, not characters: 128 letters of two bytes each just fit,
        // 129 do not.
        if (component.toUtf8().size() > 256) return false;
        for (const QChar c : component) {
            if (c.unicode() < 32 || c.unicode() == 127) return false;
        }
        return true;
    }();
    if (!valid) keyFailure("invalid_scope");
}

HistoryKey& HistoryKey::operator=(HistoryKey&& other) noexcept {
    // Without this check a self-assignment would overwrite the very key it should keep.
    if (this != &other) {
        wipe();
        _bytes = std::move(other._bytes);
        other._bytes.clear();
    }
    return *this;
}

// Each key byte occupies a whole int, hence the factor. The vector keeps its length, so a wiped
// key still has 32 elements and its size does not show that it was wiped.
void HistoryKey::wipe() noexcept {
    if (!_bytes.empty()) history::wipeMemory(_bytes.data(), _bytes.size() * sizeof(int));
}

HistorySecretAccess HistorySecretAccess::over(std::shared_ptr<platform::SecureStore> store) {
    // Not coroutines themselves: each returns the store's own task, which holds its arguments.
    return HistorySecretAccess{
        [store](QString name) { return store->read(std::move(name)); },
        [store](QString name, QString value) { return store->write(std::move(name), std::move(value)); },
    };
}

std::shared_ptr<platform::SecureStore> HistorySecretAccess::platformStore() {
    return std::make_shared<platform::KeychainSecureStore>(QString::fromLatin1(kHistoryKeyStoreGroup));
}

SecureRandomSource systemSecureRandom() {
    return [](std::uint8_t* out, std::size_t size) {
        // The operating system's cryptographic source (getrandom, BCryptGenRandom).
        QRandomGenerator* source = QRandomGenerator::system();
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(source->generate() & 0xFF);
        return true;
    };
}

// Where this answers false, as on macOS, readSecret and writeSecret fail before they touch the
// store.
bool historyKeyStorePlatformSupported() {
#if defined(Q_OS_WIN) || defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

HistoryKeyStore::HistoryKeyStore(HistorySecretAccess access, SecureRandomSource random)
    : _access(std::move(access)), _random(std::move(random)) {}

QString HistoryKeyStore::recordName(const HistoryKeyScope& scope) {
    return QString::fromLatin1(kHistoryKeyRecordPrefix) + scope.scopeId();
}

HistoryKey HistoryKeyStore::readRecord(const QString& text, const HistoryKeyScope& scope) {
    // A record written here has 143 characters, so the limit leaves ample room while oversized
    // text is refused before it is parsed.
    if (text.size() > 512) keyFailure("invalid_key_record");
    std::optional<Json> json = parseObject(text);
    // Size three plus the three names leaves no room for an extra member. The contains checks come
    // first because operator[] on this mutable object would insert a missing name.
    if (!json || json->size() != 3 || !json->contains("version") || !json->contains("scopeId") ||
        !json->contains("key") || !isVersionOne((*json)["version"]) || !(*json)["scopeId"].is_string() ||
        !(*json)["key"].is_string()) {
        keyFailure("invalid_key_record");
    }
    std::string& keyText = (*json)["key"].get_ref<std::string&>();
    QByteArray encoded = QByteArray::fromStdString(keyText);
    wipe(keyText);
    auto decoding = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Moved, not copied: a copy would share its buffer with `decoding`, and the wipes below would
    // skip it.
    QByteArray decoded = std::move(decoding.decoded);
    QByteArray reencoded = decoded.toBase64();
    // 32 bytes encode to 44 characters. Comparing the re-encoded text leaves one accepted spelling
    // for each key.
    const bool canonical = decoding.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.size() == 32 &&
                           reencoded == encoded;
    wipe(reencoded);
    wipe(encoded);
    if (!canonical) {
        wipe(decoded);
        keyFailure("invalid_key_record");
    }
    // Checked after the form, so a broken record reports "invalid_key_record" even when it names
    // another scope.
    if (QString::fromStdString((*json)["scopeId"].get<std::string>()) != scope.scopeId()) {
        wipe(decoded);
        keyFailure("key_scope_mismatch");
    }
    std::vector<int> bytes(32);
    // The cast through an unsigned byte keeps values in 0 to 255; where char is signed, 0xFF would
    // otherwise become -1 and never match the generated byte.
    for (int i = 0; i < 32; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(decoded[i]);
    wipe(decoded);
    return HistoryKey(std::move(bytes));
}

QCoro::Task<std::optional<QString>> HistoryKeyStore::readText(QString name) {
    co_return co_await readSecret<HistoryKeyStoreException>(_access, std::move(name));
}

QCoro::Task<HistoryKey> HistoryKeyStore::provisionNew(HistoryKeyScope scope) {
    const QString name = recordName(scope);
    std::optional<QString> existing = co_await readText(name);
    if (existing) {
        // A stored but broken record throws here, so it is never replaced by a new key.
        HistoryKey key = readRecord(*existing, scope);
        wipe(*existing);
        co_return key;
    }

    std::vector<std::uint8_t> generated(32);
    if (!_random(generated.data(), generated.size())) {
        history::wipeMemory(generated.data(), generated.size());
        keyFailure("secure_random_unavailable");
    }
    // Holds a failure from any step below until the generated bytes are wiped, then it is thrown
    // on.
    std::exception_ptr failure;
    std::optional<HistoryKey> stored;
    try {
        QByteArray raw(reinterpret_cast<const char*>(generated.data()), 32);
        Json record = Json::object();
        record["version"] = 1;
        record["scopeId"] = scope.scopeId().toStdString();
        QByteArray base64 = raw.toBase64();
        wipe(raw);
        record["key"] = base64.toStdString();
        wipe(base64);
        std::string text = record.dump();
        wipe(record["key"].get_ref<std::string&>());
        QString value = QString::fromStdString(text);
        wipe(text);
        // Moving the value leaves writeSecret as its holder; a copy kept here would share the
        // buffer and make the wipe there skip it.
        co_await writeSecret<HistoryKeyStoreException>(_access, name, std::move(value));

        std::optional<QString> readBack = co_await readText(name);
        if (!readBack) keyFailure("key_write_unverified");
        HistoryKey decoded = readRecord(*readBack, scope);
        wipe(*readBack);
        // Every byte is compared, so the time taken says nothing about where a difference lies.
        int difference = 0;
        // A differing bit stays set through the remaining rounds: 0x5A against 0x5B adds 1, while
        // equal bytes add 0.
        for (std::size_t i = 0; i < 32; ++i) difference |= decoded.bytes()[i] ^ generated[i];
        if (difference != 0) {
            decoded.wipe();
            keyFailure("key_write_unverified");
        }
        stored = std::move(decoded);
    } catch (...) {
        failure = std::current_exception();
    }
    history::wipeMemory(generated.data(), generated.size());
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*stored);
}

QCoro::Task<HistoryKey> HistoryKeyStore::reopenExisting(HistoryKeyScope scope) {
    std::optional<QString> existing = co_await readText(recordName(scope));
    if (!existing) keyFailure("missing_existing_key");
    HistoryKey key = readRecord(*existing, scope);
    wipe(*existing);
    co_return key;
}

HistoryInstallationStore::HistoryInstallationStore(HistorySecretAccess access, SecureRandomSource random)
    : _access(std::move(access)), _random(std::move(random)) {}

QString HistoryInstallationStore::readRecord(const QString& text) {
    static const QRegularExpression idPattern(
        QStringLiteral("^[a-f0-9]{8}-[a-f0-9]{4}-4[a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12}$"));
    // A record written here has 57 characters: 36 for the id and 21 for the JSON around it.
    if (text.size() > 128) installationFailure("invalid_installation_record");
    std::optional<Json> json = parseObject(text);
    if (!json || json->size() != 2 || !json->contains("version") || !json->contains("id") ||
        !isVersionOne((*json)["version"]) || !(*json)["id"].is_string()) {
        installationFailure("invalid_installation_record");
    }
    const QString id = QString::fromStdString((*json)["id"].get<std::string>());
    if (!idPattern.match(id).hasMatch()) installationFailure("invalid_installation_record");
    return id;
}

QCoro::Task<std::optional<QString>> HistoryInstallationStore::readExisting() {
    std::optional<QString> text =
        co_await readSecret<HistoryInstallationException>(_access, QString::fromLatin1(kHistoryInstallationRecordName));
    // Only a missing entry answers none. A broken record throws, so provisioning cannot take it
    // for a first run and write over it.
    if (!text) co_return std::nullopt;
    co_return readRecord(*text);
}

QCoro::Task<QString> HistoryInstallationStore::provisionForNewHistory(std::function<QCoro::Task<bool>()> historyFilesExist) {
    std::optional<QString> existing = co_await readExisting();
    if (existing) co_return *existing;
    const bool filesExist = co_await historyFilesExist();
    if (filesExist) installationFailure("missing_existing_installation");

    std::uint8_t bytes[16];
    if (!_random(bytes, sizeof bytes)) installationFailure("secure_random_unavailable");
    // Sets the UUID version and variant that readRecord's pattern demands. 0xB7 in byte 6 becomes
    // 0x47, so the third group starts with 4; 0x1C in byte 8 becomes 0x9C, so the fourth starts
    // with 8, 9, a or b.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    const QString id = QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12)}
                           .join(u'-');

    Json record = Json::object();
    record["version"] = 1;
    record["id"] = id.toStdString();
    co_await writeSecret<HistoryInstallationException>(_access, QString::fromLatin1(kHistoryInstallationRecordName),
                                                       QString::fromStdString(record.dump()));
    std::optional<QString> readBack = co_await readExisting();
    // An empty optional also differs from the id, so an entry that is missing after the write
    // fails here as well.
    if (readBack != id) installationFailure("installation_write_unverified");
    co_return id;
}

}  // namespace trivalo::conversations
