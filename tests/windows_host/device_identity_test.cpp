/*
 * Checks the store that keeps an installation id and a consent record as small files in a folder
 * named after the program's location. The first tests cover the text rules and the folder name;
 * the rest run stores on real files in a temporary folder, with ScriptedFiles in between where a
 * call has to fail or writes are counted. Stores on the same folder share the id. The consent
 * record is open only to the store that has acquired ownership, and it holds that until it is
 * destroyed.
 */
#include "device_identity_store.h"
#include "linux_identity_files.h"
#include "qt_identity_primitives.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace trivalo::host {
namespace {

namespace fs = std::filesystem;

// Reads the exact bytes, so a stray line break shows. A missing file gives an empty string just as
// an empty file does; tests that need the difference look at the folder's names or ask fs::exists.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the old content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before a store reads it.
void writeFile(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

// The mask drops the file type and keeps the permission bits: a regular file's 0100600 becomes
// 0600. lstat looks at the entry itself and does not follow a symbolic link.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Tells a file left alone from one replaced by a move, even when both hold the same bytes.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// Lists subfolders too, but not what is inside them, and throws when the folder does not exist.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// This machine's files, with chosen calls made to fail and every write counted.
class ScriptedFiles final : public DeviceIdentityFiles {
public:
    // Kept by the test and not by the files object, because the store owns that object and the
    // test still has to read the count and set the switches.
    struct Script {
        bool failRandom = false;
        bool failMove = false;
        int writes = 0;
    };

    explicit ScriptedFiles(Script& script) : _script(script) {}

    // The tests that use this class name their folder themselves, so there is no default to offer.
    fs::path defaultFolder() override { return {}; }
    bool makeFolder(const fs::path& folder) override { return _real.makeFolder(folder); }
    std::optional<std::string> readOnce(const fs::path& file, std::size_t limit) override {
        return _real.readOnce(file, limit);
    }
    bool writeNew(const fs::path& file, std::string_view bytes) override {
        // Counted before the real call, so an attempt that fails counts as well.
        ++_script.writes;
        return _real.writeNew(file, bytes);
    }
    bool move(const fs::path& from, const fs::path& to, bool replace) override {
        // With failMove set the real move is not reached: the target stays as it was, and the
        // temporary file is left for the store to remove.
        return !_script.failMove && _real.move(from, to, replace);
    }
    Removal remove(const fs::path& file) override { return _real.remove(file); }
    std::unique_ptr<HeldLock> tryLock(const fs::path& file) override { return _real.tryLock(file); }
    bool randomBytes(std::span<uint8_t> bytes) override { return !_script.failRandom && _real.randomBytes(bytes); }

private:
    // A reference, so the script has to outlive the store that owns this object.
    Script& _script;
    LinuxIdentityFiles _real;
};

// Each test gets a new root, while all stores made within one test share a folder. A second store
// therefore stands for a later start of the program or for another process.
class DeviceIdentityTest : public ::testing::Test {
protected:
    // Below the store's folder, so the store creates it and its parent itself.
    fs::path folder() const { return fs::path(_root.path().toStdString()) / "NotificationDevices" / "ab12"; }
    std::unique_ptr<DeviceIdentityStore> store() {
        return std::make_unique<DeviceIdentityStore>(std::make_unique<LinuxIdentityFiles>(), folder());
    }
    std::unique_ptr<DeviceIdentityStore> scripted(ScriptedFiles::Script& script) {
        return std::make_unique<DeviceIdentityStore>(std::make_unique<ScriptedFiles>(script), folder());
    }

    QTemporaryDir _root;
};

TEST(DeviceIdentityIdsTest, OnlyLowerCaseVersionFourTextIsAnInstallationId) {
    // The third group has to begin with 4, and the fourth with a digit such as 8, a or b. The
    // misplaced dash keeps all 36 characters, so the length alone does not decide.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0f8fad5b-d9cb-469f-8165-70867728950e", true},
        {"0f8fad5b-d9cb-469f-b165-70867728950e", true},
        {"0f8fad5b-d9cb-469f-c165-70867728950e", false},   // not the RFC variant
        {"0f8fad5b-d9cb-369f-a165-70867728950e", false},   // version 3
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},   // upper case
        {"0f8fad5b-d9cb-469f-a165-70867728950E", false},   // one upper-case digit
        {"0f8fad5b-d9cb-469f-a165-70867728950e\n", false}, // a line break after it
        {"0f8fad5bd-9cb-469f-a165-70867728950e", false},   // a dash out of place
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isInstallationId(c.text), c.valid) << c.text;

    // Only the version and variant bits are forced; the other bits pass through. Byte 6 turns from
    // ff into 4f, from 00 into 40 and from 06 into 46; byte 8 turns from ff into bf, from 00 into
    // 80 and from 08 into 88.
    std::array<uint8_t, 16> ones{};
    ones.fill(0xFF);
    EXPECT_EQ(uuidV4Text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    const std::array<uint8_t, 16> zeros{};
    EXPECT_EQ(uuidV4Text(zeros), "00000000-0000-4000-8000-000000000000");
    const std::array<uint8_t, 16> counting = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(uuidV4Text(counting), "00010203-0405-4607-8809-0a0b0c0d0e0f");
}

TEST(DeviceIdentityIdsTest, TheFolderNameIsTheDigestOfTheLowerCasedProgramFolderAsUtf16LittleEndian) {
    QtIdentityPrimitives system;
    // The digests of the UTF-16LE bytes, no terminator (a big-endian or terminated hash differs).
    EXPECT_EQ(programFolderDigest(u"a", system), "ffe9aaeaa2a2d5048174df0b80599ef0197ec024c4b051bc9860cff58ef7f9f3");
    EXPECT_EQ(programFolderDigest(u"/opt/trivalo", system),
              "768f594b97830ffdd75b736866c0015e644ad08cf8ccc635bd1a04aa17d97996");
    EXPECT_EQ(programFolderDigest(u"/Opt/TRIVALO", system), programFolderDigest(u"/opt/trivalo", system));
    EXPECT_NE(programFolderDigest(u"/opt/trivalo2", system), programFolderDigest(u"/opt/trivalo", system));
    // A letter whose lower case is two units ("İ") stays itself rather than lengthen the path.
    EXPECT_EQ(programFolderDigest(u"/opt/\u0130", system).size(), 64u);
    // An empty path gives no name at all rather than the digest of nothing.
    EXPECT_EQ(programFolderDigest(u"", system), "");
}

// Upper-case digits are refused, not lowered, and both 23 and 25 digits fail.
TEST(DeviceIdentityIdsTest, OnlyTwentyFourLowerCaseHexDigitsNameAConsentingAccount) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0123456789abcdef01234567", true},
        {"0123456789abcdef0123456", false},
        {"0123456789abcdef012345678", false},
        {"0123456789ABCDEF01234567", false},
        {"0123456789abcdef0123456g", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isConsentAccountId(c.text), c.valid) << c.text;
}

TEST(DeviceIdentityFolderTest, AStoreWithoutAFolderKeepsItsFilesUnderTheUsersDataFolder) {
    QTemporaryDir data;
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull below keeps the two apart when the old state is put back.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    DeviceIdentityStore store(std::make_unique<LinuxIdentityFiles>());
    // The folder is settled while the variable points at the temporary folder. The variable is
    // restored before the first ASSERT, because a failed ASSERT leaves the test and later tests
    // would inherit the changed value.
    const bool made = store.ensureFolder();
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(store.folder().parent_path(), fs::path(data.path().toStdString()) / "Trivalo" / "NotificationDevices");
    // Named after the folder that holds the program, not the program's own path.
    QtIdentityPrimitives system;
    EXPECT_EQ(store.folder().filename().string(),
              programFolderDigest(QCoreApplication::applicationDirPath().toStdU16String(), system));
    EXPECT_TRUE(isInstallationId(store.installationId()));
}

TEST_F(DeviceIdentityTest, AFreshFolderGetsOneIdThatEveryLaterStoreReadsBack) {
    const std::string id = store()->installationId();
    ASSERT_TRUE(isInstallationId(id)) << id;
    EXPECT_EQ(contentOf(folder() / "id"), id) << "36 bytes, no line break";
    // Has to come before the store on the "other" subfolder below, which would add a name here.
    // The missing id.lock shows that a first start does not need the repair lock.
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{"id"}) << "no temporary file and no lock file stays";
    // The consent file names an account: nobody but the user looks into these folders.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(folder().parent_path()), 0700u);
    EXPECT_EQ(modeOf(folder() / "id"), 0600u);

    const auto again = store();
    EXPECT_EQ(again->installationId(), id);
    EXPECT_EQ(again->installationId(), id);
    // Another folder gets another id: it is made at random, not derived from the machine.
    EXPECT_NE(DeviceIdentityStore(std::make_unique<LinuxIdentityFiles>(), folder() / "other").installationId(), id);
}

// A damaged id is not mended or trimmed. In the 80-byte case the first 36 bytes are a valid id and
// 44 spaces follow, yet the store has to make a new id rather than accept that beginning.
TEST_F(DeviceIdentityTest, AnUnusableIdFileIsReplacedByAFreshIdUnderTheRepairLock) {
    const std::string valid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"an upper-case digit", "0f8fad5b-d9cb-469f-a165-70867728950E"},
        {"a line break after the id", valid + "\n"},
        {"a valid id in a file of 80 bytes", valid + std::string(80 - valid.size(), ' ')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        fs::create_directories(folder());
        writeFile(folder() / "id", c.content);
        const std::string id = store()->installationId();
        EXPECT_TRUE(isInstallationId(id)) << c.what;
        EXPECT_NE(id, valid) << c.what;
        EXPECT_EQ(contentOf(folder() / "id"), id) << c.what;
        // The lock file stays after the repair; what matters is whether a process holds the lock,
        // not whether the file exists.
        EXPECT_EQ(namesIn(folder()), (std::set<std::string>{"id", "id.lock"})) << c.what;
    }

    // Another process repairing: this one gives up at once rather than wait for it.
    writeFile(folder() / "id", "broken");
    LinuxIdentityFiles other;
    // Held until the end of the test, so the store below finds the lock taken. It then returns no
    // id and leaves the broken file as it is.
    const std::unique_ptr<HeldLock> repairing = other.tryLock(folder() / "id.lock");
    ASSERT_NE(repairing, nullptr);
    EXPECT_EQ(store()->installationId(), "");
    EXPECT_EQ(contentOf(folder() / "id"), "broken");
}

TEST_F(DeviceIdentityTest, AFailedWriteLeavesNoTemporaryFileAndNoId) {
    ScriptedFiles::Script script;
    // The id.lock left behind shows that the store went on to the repair after the first move
    // failed. An id that could not be saved is not handed out, since the next start would not find
    // it again.
    script.failMove = true;
    EXPECT_EQ(scripted(script)->installationId(), "");
    EXPECT_EQ(namesIn(folder()), std::set<std::string>{"id.lock"}) << "the temporary files are gone";

    ScriptedFiles::Script noRandom;
    noRandom.failRandom = true;
    EXPECT_EQ(scripted(noRandom)->installationId(), "");
    // The random bytes are needed before anything is written, so without them no file is even
    // begun.
    EXPECT_EQ(noRandom.writes, 0);
}

// An empty consent has two meanings: no valid record, or a store that is not the owner. Only the
// result of acquireOwner tells them apart, and asking again while owning succeeds.
TEST_F(DeviceIdentityTest, OneStoreAtATimeOwnsTheConsentRecord) {
    const std::string account = "0123456789abcdef01234567";
    auto first = store();
    EXPECT_EQ(first->consent(), "") << "never without the owner lock";
    EXPECT_FALSE(first->writeConsent(account)) << "never without the owner lock";
    ASSERT_TRUE(first->acquireOwner());
    EXPECT_TRUE(first->acquireOwner());
    ASSERT_TRUE(first->writeConsent(account));
    EXPECT_EQ(first->consent(), account);
    EXPECT_EQ(contentOf(folder() / "consent"), account);

    // Another store of the installation, as another process would have it: kept out entirely.
    const auto second = store();
    EXPECT_FALSE(second->acquireOwner());
    EXPECT_EQ(second->consent(), "");
    EXPECT_FALSE(second->writeConsent("fedcba9876543210fedcba98"));
    EXPECT_EQ(contentOf(folder() / "consent"), account);

    // The lock goes with its store, and a failed attempt is tried again.
    first.reset();
    EXPECT_TRUE(second->acquireOwner());
    EXPECT_EQ(second->consent(), account);
}

TEST_F(DeviceIdentityTest, ConsentIsWrittenOncePerAccountAndClearedForGood) {
    ScriptedFiles::Script script;
    const auto owner = scripted(script);
    ASSERT_TRUE(owner->acquireOwner());
    const std::string account = "0123456789abcdef01234567";

    for (const char* invalid : {"0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789ABCDEF01234567"}) {
        EXPECT_FALSE(owner->writeConsent(invalid)) << invalid;
    }
    // Invalid accounts are turned away before any file is touched.
    EXPECT_EQ(script.writes, 0);

    ASSERT_TRUE(owner->writeConsent(account));
    // The inode and the write count together prove that repeating the account neither rewrites nor
    // replaces the file.
    const ino_t written = inodeOf(folder() / "consent");
    EXPECT_TRUE(owner->writeConsent(account));
    EXPECT_EQ(script.writes, 1) << "the same account is not written again";
    EXPECT_EQ(inodeOf(folder() / "consent"), written);
    EXPECT_TRUE(owner->writeConsent("fedcba9876543210fedcba98"));
    EXPECT_EQ(owner->consent(), "fedcba9876543210fedcba98");

    // Empty text is not an invalid account here but the request to delete the record.
    EXPECT_TRUE(owner->writeConsent(""));
    EXPECT_FALSE(fs::exists(folder() / "consent"));
    EXPECT_TRUE(owner->writeConsent("")) << "a record already gone is cleared";
    EXPECT_EQ(owner->consent(), "");

    // 24 valid digits and 56 spaces: as with the id, a good beginning does not make a record.
    writeFile(folder() / "consent", account + std::string(80 - account.size(), ' '));
    EXPECT_EQ(owner->consent(), "") << "80 bytes are more than a record";
    // 23 good digits and an X have the right length, so this one fails on its characters alone.
    writeFile(folder() / "consent", account.substr(0, 23) + "X");
    EXPECT_EQ(owner->consent(), "") << "no account id: no record";
}

}  // namespace
}  // namespace trivalo::host
