/*
 * Exercises AvatarImageCache on a temporary support folder, checking both its answers and the
 * files it leaves. read(), write() and evict() return tasks that settle() runs to their result,
 * while peek() and clearMemory() act at once on the memory level. Clearing memory between a write
 * and a read forces the read to go to disk. plant() puts an entry file in place with a chosen age
 * and bypasses memory, which lets a test fix the order in which entries are removed.
 */
#include "features/profile/data/avatar_image_cache.h"

#include "avatar_cache_fixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace trivalo::profile {
namespace {

using testing::AvatarCacheFixture;
using testing::keyOf;
using testing::png;

// The check passed to a write whose caller stays to the end.
const auto always = [] { return true; };

TEST(AvatarImageCache, LargestImageRoundTripsThroughAnEntryFileInsideTheSupportFolder) {
    AvatarCacheFixture f;
    const AvatarImageData image = png(QByteArray(AvatarImageCache::maxImageBytes, 'x'));
    f.settle(f.cache.write(keyOf(1), image, always));

    // The folder is a child of the support folder, not a sibling file named with a backslash.
    EXPECT_TRUE(QFileInfo(f.folder()).isDir());
    EXPECT_EQ(QDir(f.support.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{AvatarImageCache::folderName});
    QFile entry(f.entryPath(keyOf(1)));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray bytes = entry.readAll();
    EXPECT_EQ(bytes.size(), AvatarImageCache::maxImageBytes + 45);
    // Seven letters, version 1, type index 0 and the image length with the high byte first:
    // 0x00500000 = 5,242,880. With the 32-byte check after these 13 bytes, the image starts at 45.
    // The explicit 13 is needed because the literal contains zero bytes, where a plain string
    // would end.
    EXPECT_EQ(bytes.first(13), QByteArray("TAVATAR\x01\x00\x00\x50\x00\x00", 13));
    // Entries written by earlier runs stay readable: the check is SHA-256 of the 13 bytes and the image.
    EXPECT_EQ(bytes.sliced(13, 32),
              QCryptographicHash::hash(bytes.first(13) + bytes.sliced(45), QCryptographicHash::Sha256));

    f.cache.clearMemory();
    EXPECT_FALSE(f.cache.peek(keyOf(1)));
    const auto read = f.settle(f.cache.read(keyOf(1)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes, image.bytes);
    EXPECT_EQ(read->contentType, u"image/png");
    // The read from disk has put the image back into memory.
    EXPECT_TRUE(f.cache.peek(keyOf(1)));
}

TEST(AvatarImageCache, RefusesKeysAndImagesItCannotStore) {
    AvatarCacheFixture f;
    // Made from 0xAB so that the key has letters for toUpper() to change.
    const QString upper = keyOf(0xAB).toUpper();
    const QString short63 = keyOf(1).left(63);
    for (const QString& key : {upper, short63, QString()}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_THROW(f.cache.peek(key), AvatarCacheArgumentError);
        // Nothing is settled here: a bad key throws from the call itself, before there is a task
        // to wait for.
        EXPECT_THROW(f.cache.read(key), AvatarCacheArgumentError);
        EXPECT_THROW(f.cache.write(key, png(), always), AvatarCacheArgumentError);
        EXPECT_THROW(f.cache.evict(key), AvatarCacheArgumentError);
    }
    const AvatarImageData refused[] = {
        png(QByteArray(AvatarImageCache::maxImageBytes + 1, 'x')),
        png(QByteArray()),
        {QByteArrayLiteral("<svg/>"), QStringLiteral("image/svg+xml")},
    };
    for (const AvatarImageData& image : refused) {
        try {
            f.cache.write(keyOf(1), image, always);
            ADD_FAILURE() << image.contentType.toStdString() << " " << image.bytes.size();
        } catch (const AvatarCacheArgumentError& error) {
            EXPECT_EQ(error.message(), u"Invalid avatar image");
        }
    }
}

TEST(AvatarImageCache, DamagedEntriesReadAsNothingAndStayOnDisk) {
    struct Case {
        const char* name;
        int offset;
        char value;
    };
    // With an 8-byte image the offsets work out as follows: 45 + 3 turns the 'd' of abcdefgh into
    // 'Z', 13 + 31 is the last byte of the check, and 12 is the low byte of the length, which goes
    // from 8 to 127.
    const Case cases[] = {
        {"flipped image byte", 45 + 3, 'Z'},
        {"flipped check byte", 13 + 31, 0x00},
        {"wrong length field", 12, 0x7f},
        {"type index 4", 8, 4},
        {"version 2", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvatarCacheFixture f;
        f.plant(keyOf(1), png(QByteArrayLiteral("abcdefgh")), 0);
        {
            QFile file(f.entryPath(keyOf(1)));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(c.offset);
            file.write(&c.value, 1);
        }
        EXPECT_FALSE(f.settle(f.cache.read(keyOf(1))));
        EXPECT_TRUE(QFileInfo::exists(f.entryPath(keyOf(1))));
    }
}

TEST(AvatarImageCache, DiskKeepsTheMostRecentlyUsedEntries) {
    AvatarCacheFixture f;
    // Ages run from 1000 for key 0 down to 873 for key 127 and fill the folder to its 128 entries.
    for (int n = 0; n < 128; ++n) f.plant(keyOf(n), png(), 1000 - n);  // key 0 is the oldest

    // Rewriting a key that is there already makes no room.
    f.settle(f.cache.write(keyOf(5), png(), always));
    EXPECT_EQ(QDir(f.folder()).entryList(QDir::Files).size(), 128);

    // Reading refreshes key 0, so the 129th key removes key 1 instead.
    ASSERT_TRUE(f.settle(f.cache.read(keyOf(0))));
    f.settle(f.cache.write(keyOf(500), png(), always));
    EXPECT_TRUE(QFileInfo::exists(f.entryPath(keyOf(0))));
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(keyOf(1))));
    EXPECT_TRUE(QFileInfo::exists(f.entryPath(keyOf(500))));
    EXPECT_EQ(QDir(f.folder()).entryList(QDir::Files).size(), 128);
}

TEST(AvatarImageCache, LinkedEntriesAreNeverReadCountedOrDeleted) {
    AvatarCacheFixture f;
    for (int n = 0; n < 128; ++n) f.plant(keyOf(n), png(), 1000 - n);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("outside.avatar"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A valid entry, so a read that followed the link would succeed.
        file.write(AvatarImageCache::encodeEntry(png()));
    }
    const QString linkedKey = keyOf(900);
    ASSERT_TRUE(QFile::link(target, f.entryPath(linkedKey)));

    EXPECT_FALSE(f.settle(f.cache.read(linkedKey)));
    // 128 counted entries plus the new one: exactly one real entry goes, the link stays.
    f.settle(f.cache.write(keyOf(501), png(), always));
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(keyOf(0))));
    EXPECT_TRUE(QFileInfo::exists(f.entryPath(keyOf(1))));
    EXPECT_TRUE(QFileInfo(f.entryPath(linkedKey)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    // Writing the linked key itself is refused rather than written through the link.
    EXPECT_THROW(f.settle(f.cache.write(linkedKey, png(), always)), AvatarCacheFileError);
    EXPECT_TRUE(QFileInfo(f.entryPath(linkedKey)).isSymLink());
    // The refused write must clear away its own temporary file too.
    EXPECT_EQ(QDir(f.folder()).entryList({QStringLiteral("*.partial")}, QDir::Files).size(), 0);
}

TEST(AvatarImageCache, LeftoverPartialFilesGoAtTheNextWrite) {
    AvatarCacheFixture f;
    QDir().mkpath(f.folder());
    // Has the shape of the cache's own temporary files: key, dot, 32 characters, .partial. The
    // ending alone is not enough, so notes.partial stays.
    const QString stray = f.folder() + u'/' + keyOf(7) + u'.' + QString(32, u'a') + QStringLiteral(".partial");
    const QString foreign = f.folder() + QStringLiteral("/notes.partial");
    for (const QString& path : {stray, foreign}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    f.settle(f.cache.write(keyOf(1), png(), always));
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

TEST(AvatarImageCache, AnOverfullFolderRefusesWritesButStillServesReads) {
    AvatarCacheFixture f;
    f.plant(keyOf(1), png(), 0);
    // With the planted entry this makes 4,097 files. Foreign files count towards this limit,
    // though not towards the 128 entries.
    for (int n = 0; n < 4'096; ++n) {
        QFile file(f.folder() + QStringLiteral("/foreign-%1").arg(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    try {
        f.settle(f.cache.write(keyOf(2), png(), always));
        ADD_FAILURE() << "the write went through";
    } catch (const AvatarCacheStateError& error) {
        EXPECT_EQ(error.message(), u"Avatar cache directory limit");
    }
    EXPECT_TRUE(f.settle(f.cache.read(keyOf(1))));
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(keyOf(2))));
}

TEST(AvatarImageCache, ClearMemoryBeatsQueuedReadsAndWrites) {
    AvatarCacheFixture f;
    f.plant(keyOf(1), png(), 0);
    // Both tasks are started but not settled when memory is cleared. Their disk work still
    // completes, yet neither may put its image back into memory afterwards.
    auto reading = f.cache.read(keyOf(1));
    auto writing = f.cache.write(keyOf(2), png(), always);
    f.cache.clearMemory();
    EXPECT_TRUE(f.settle(std::move(reading)));  // the caller still gets its image
    f.settle(std::move(writing));
    EXPECT_TRUE(QFileInfo::exists(f.entryPath(keyOf(2))));
    EXPECT_FALSE(f.cache.peek(keyOf(1)));
    EXPECT_FALSE(f.cache.peek(keyOf(2)));
}

TEST(AvatarImageCache, AWriteWhoseCallerLeftStoresNothing) {
    AvatarCacheFixture f;
    f.plant(keyOf(1), png(QByteArrayLiteral("old")), 0);
    int checks = 0;
    // Current for the first few steps, then the session ends in the middle of the write.
    for (int stopAt : {1, 3, 6, 9}) {
        SCOPED_TRACE(stopAt);
        checks = 0;
        // True for stopAt - 1 checks and false from then on: 1 fails the very first check, 3 lets
        // two pass. Wherever the write stops, it must end without an error and leave the old entry
        // whole.
        f.settle(f.cache.write(keyOf(1), png(QByteArrayLiteral("new")), [&] { return ++checks < stopAt; }));
        // Makes the read below show what is on disk.
        f.cache.clearMemory();
        const auto read = f.settle(f.cache.read(keyOf(1)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bytes, "old");
        EXPECT_FALSE(f.cache.peek(keyOf(1)) && f.cache.peek(keyOf(1))->bytes == "new");
    }
}

TEST(AvatarImageCache, MemoryKeepsTheMostRecentlyUsedImagesWithinItsLimits) {
    AvatarCacheFixture f;
    for (int n = 0; n < 65; ++n) f.plant(keyOf(n), png(QByteArray::number(n)), 0);
    for (int n = 0; n < 64; ++n) ASSERT_TRUE(f.settle(f.cache.read(keyOf(n))));
    // peek() counts as a use. Keys 0 to 63 fill the 64 places, and this makes key 1 the oldest, so
    // reading key 64 pushes out key 1 instead of key 0.
    ASSERT_TRUE(f.cache.peek(keyOf(0)));  // key 0 becomes the most recently used
    ASSERT_TRUE(f.settle(f.cache.read(keyOf(64))));
    EXPECT_TRUE(f.cache.peek(keyOf(0)));
    EXPECT_FALSE(f.cache.peek(keyOf(1)));

    // Four images of 5 MiB fill 20 MiB worth of budget: the oldest go until the newest fits.
    AvatarCacheFixture big;
    for (int n = 0; n < 4; ++n) {
        big.plant(keyOf(n), png(QByteArray(AvatarImageCache::maxImageBytes, char('a' + n))), 0);
        ASSERT_TRUE(big.settle(big.cache.read(keyOf(n))));
    }
    // Only four images are involved, far fewer than 64, so it is their total size that pushes key
    // 0 out.
    EXPECT_FALSE(big.cache.peek(keyOf(0)));
    for (int n = 1; n < 4; ++n) EXPECT_TRUE(big.cache.peek(keyOf(n)));
}

TEST(AvatarImageCache, EvictForgetsTheKeyEverywhere) {
    AvatarCacheFixture f;
    f.settle(f.cache.write(keyOf(1), png(), always));
    // A write fills memory as well as disk, so evict() has both levels to clear.
    ASSERT_TRUE(f.cache.peek(keyOf(1)));
    f.settle(f.cache.evict(keyOf(1)));
    EXPECT_FALSE(f.cache.peek(keyOf(1)));
    EXPECT_FALSE(QFileInfo::exists(f.entryPath(keyOf(1))));
}

TEST(AvatarImageCache, ALinkedOrMissingFolderTurnsTheDiskLevelOff) {
    AvatarCacheFixture f;
    QTemporaryDir real;
    ASSERT_TRUE(QFile::link(real.path(), f.folder()));
    // The folder is a link to an existing directory. The write ends without an error, but nothing
    // may appear behind the link or in memory.
    f.settle(f.cache.write(keyOf(1), png(), always));
    EXPECT_TRUE(QDir(real.path()).isEmpty());
    EXPECT_FALSE(f.cache.peek(keyOf(1)));

    async::FakeClock clock;
    AvatarImageCache missing(f.support.filePath(QStringLiteral("absent")), clock);
    auto writing = missing.write(keyOf(1), png(), always);
    clock.pump();
    // A missing support folder is not created, and the write completes quietly instead of failing
    // its caller.
    EXPECT_TRUE(writing.isCompleted() && !writing.hasError());
    EXPECT_FALSE(QFileInfo::exists(f.support.filePath(QStringLiteral("absent"))));
}

}  // namespace
}  // namespace trivalo::profile
