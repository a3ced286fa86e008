/*
 * Keeps an installation id and a consent record as small files in one folder shared by several
 * processes. Reads go through readSmall and are then checked for their exact text form, so damaged
 * content counts as absent. Writes go through writeAtomically, which fills a temporary file and
 * moves it onto the target. The id is settled between processes by a move that refuses to replace,
 * with a lock for repairs only, while the consent record needs the owner lock, so acquireOwner
 * must succeed before consent or writeConsent can do anything.
 */
#include "device_identity_store.h"

#include "notices/activation_identity.h"

#include <array>
#include <utility>
#include <vector>

namespace trivalo::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void appendHex(std::string& text, uint8_t byte) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

bool isInstallationId(std::string_view text) {
    // Checked first because the fixed positions 14 and 19 are read below without a further range
    // check.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!isLowerHex(c)) {
            return false;
        }
    }
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool isConsentAccountId(std::string_view text) {
    if (text.size() != 24) return false;
    for (const char c : text) {
        if (!isLowerHex(c)) return false;
    }
    return true;
}

std::string uuidV4Text(std::span<const uint8_t, 16> bytes) {
    std::array<uint8_t, 16> marked{};
    std::copy(bytes.begin(), bytes.end(), marked.begin());
    // The high four bits become the version and the low four stay random: 0xFF turns into 0x4F.
    // The next line does the same with the top two bits, 0xFF into 0xBF, so the text passes
    // isInstallationId.
    marked[6] = static_cast<uint8_t>((marked[6] & 0x0F) | 0x40);
    marked[8] = static_cast<uint8_t>((marked[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < marked.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at characters 8, 13, 18 and 23, where
        // isInstallationId looks for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        appendHex(text, marked[i]);
    }
    return text;
}

std::string programFolderDigest(std::u16string_view programFolder, notices::IdentityPrimitives& system) {
    if (programFolder.empty()) return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(programFolder.size() * 2);
    for (const char16_t unit : programFolder) {
        // Unit by unit, so the length never changes and a unit without a one-unit lower case
        // (a surrogate half, a letter that lower-cases to two) stays as it is.
        const std::optional<std::u16string> lowered = system.lowerCase(std::u16string_view(&unit, 1));
        const char16_t lower = lowered && lowered->size() == 1 ? lowered->front() : unit;
        // Low byte first, so "A", lowered to 0x61, adds 61 00. Changing the order or the lowering
        // would change the digest and so lead an installation to a different folder.
        bytes.push_back(static_cast<uint8_t>(lower & 0xFF));
        bytes.push_back(static_cast<uint8_t>(lower >> 8));
    }
    const std::optional<std::array<uint8_t, 32>> digest = system.sha256(bytes);
    if (!digest) return {};
    std::string text;
    text.reserve(64);
    for (const uint8_t byte : *digest) appendHex(text, byte);
    return text;
}

DeviceIdentityStore::DeviceIdentityStore(std::unique_ptr<DeviceIdentityFiles> files, std::filesystem::path folder)
    : _files(std::move(files)), _folder(std::move(folder)) {}

DeviceIdentityStore::~DeviceIdentityStore() = default;

bool DeviceIdentityStore::ensureFolder() {
    // A lookup that came back empty is tried again on the next call; a folder once found is kept.
    if (_folder.empty()) _folder = _files->defaultFolder();
    return !_folder.empty() && _files->makeFolder(_folder);
}

bool DeviceIdentityStore::acquireOwner() {
    if (_ownerLock) return true;
    if (!ensureFolder()) return false;
    _ownerLock = _files->tryLock(_folder / "owner.lock");
    return _ownerLock != nullptr;
}

std::string DeviceIdentityStore::installationId() {
    if (!ensureFolder()) return {};
    std::string id = readSmall("id");
    if (isInstallationId(id)) return id;
    const std::string candidate = newUuid();
    if (candidate.empty()) return {};
    const std::filesystem::path target = _folder / "id";
    // Without replace: of processes racing on a fresh folder, the first one's id stands and the
    // others read it back.
    if (writeAtomically(target, candidate, false)) return candidate;
    id = readSmall("id");
    if (isInstallationId(id)) return id;
    // The file is there but unreadable or invalid: repaired by one process at a time, and a
    // process that finds another repairing gives up rather than waits.
    const std::unique_ptr<HeldLock> repairing = _files->tryLock(_folder / "id.lock");
    if (!repairing) return {};
    // Read once more under the lock, since another process may have finished its repair between
    // the last read and the taking of the lock. Replacing without this look would overwrite the id
    // that process already returned.
    id = readSmall("id");
    if (isInstallationId(id)) return id;
    return writeAtomically(target, candidate, true) ? candidate : std::string();
}

std::string DeviceIdentityStore::consent() {
    // Callers get the same empty text for a missing lock as for a missing record.
    if (!_ownerLock) return {};
    std::string accountId = readSmall("consent");
    return isConsentAccountId(accountId) ? accountId : std::string();
}

bool DeviceIdentityStore::writeConsent(const std::string& accountId) {
    if (!_ownerLock) return false;
    // A record that was already missing counts as deleted, so withdrawing consent twice succeeds
    // both times.
    if (accountId.empty()) return _files->remove(_folder / "consent") != DeviceIdentityFiles::Removal::Failed;
    if (!isConsentAccountId(accountId)) return false;
    // The same account again costs a read but no write.
    if (consent() == accountId) return true;
    return writeAtomically(_folder / "consent", accountId, true);
}

std::string DeviceIdentityStore::readSmall(const char* name) {
    // The limit leaves room to spare: an id has 36 bytes and a consent record 24. No trimming is
    // done, so a trailing newline makes a record invalid.
    const std::optional<std::string> content = _files->readOnce(_folder / name, kSmallFileLimit);
    // A full read means the file may hold more than any record does: not a record of ours.
    if (!content || content->size() >= kSmallFileLimit) return {};
    return *content;
}

bool DeviceIdentityStore::writeAtomically(const std::filesystem::path& target, std::string_view bytes, bool replace) {
    // A random name keeps processes writing at the same moment off each other's temporary files.
    // It lies in the target's own folder, and the target stays untouched until the move, so a
    // failed write leaves the former record in place.
    const std::string name = newUuid();
    if (name.empty()) return false;
    const std::filesystem::path temporary = target.parent_path() / (name + ".tmp");
    if (!_files->writeNew(temporary, bytes)) return false;
    if (_files->move(temporary, target, replace)) return true;
    _files->remove(temporary);
    return false;
}

std::string DeviceIdentityStore::newUuid() {
    std::array<uint8_t, 16> bytes{};
    if (!_files->randomBytes(bytes)) return {};
    return uuidV4Text(bytes);
}

}  // namespace trivalo::host
