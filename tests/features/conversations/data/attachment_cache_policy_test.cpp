/*
 * Checks the rules that decide which files belong to the attachment cache and which of them a
 * policy deletes. The name tests work on strings alone, while the others create real files, links
 * and folders in a temporary directory and pass the current time in as an argument. Results are
 * compared both with the reported names and with what is left on disk. Files are named by one
 * letter repeated 64 times, so a case can refer to a file by its letter.
 */
#include "features/conversations/data/attachment_cache/attachment_cache_policy.h"

#include "attachment_cache_folder.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"

#include <QFile>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

namespace cache = attachment_cache;
using testing::CacheFolder;

// Has the form of a digest in a cache name: 64 lower-case hex digits.
const QString digestA(64, u'a');

TEST(AttachmentCacheNamesTest, CompleteAndPartialNames) {
    // The expected name is the SHA-256 of the id in lower-case hex followed by the suffix, so an
    // id never appears in a file name as it is.
    EXPECT_EQ(cache::completeName(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.attachment"));
    // The near misses pin the whole pattern: a trailing newline, upper-case hex, 63 digits instead
    // of 64, a missing or negative number and a leading extra character are all refused.
    const struct Case {
        QString name;
        bool complete;
        bool partial;
    } cases[] = {
        {digestA + ".attachment", true, false},
        {digestA + ".attachment\n", false, false},
        {QString(64, u'A') + ".attachment", false, false},
        {QString(63, u'a') + ".attachment", false, false},
        {digestA + ".4294967295.downloading", false, true},
        {digestA + "..downloading", false, false},
        {digestA + ".-1.downloading", false, false},
        {"x" + digestA + ".1.downloading", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cache::isCompleteName(c.name), c.complete) << c.name.toStdString();
        EXPECT_EQ(cache::isPartialName(c.name), c.partial) << c.name.toStdString();
    }
    // Repeated so that a generated number which only sometimes breaks the pattern has a chance to
    // show.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(cache::isPartialName(cache::newPartialName(digestA + ".attachment")));
    }
    // The active set holds complete names, and a partial file is matched to them by its digest,
    // whatever its number. The complete name itself is not a partial, so it gets no protection
    // from this check.
    const QSet<QString> active{digestA + ".attachment"};
    EXPECT_TRUE(cache::isProtectedPartial(digestA + ".7.downloading", active));
    EXPECT_FALSE(cache::isProtectedPartial(QString(64, u'b') + ".7.downloading", active));
    EXPECT_FALSE(cache::isProtectedPartial(digestA + ".attachment", active));
}

TEST(AttachmentCacheNamesTest, PolicyLoadsFieldByField) {
    using P = AttachmentCachePolicy;
    EXPECT_EQ(P::fromStored(std::nullopt, std::nullopt), (P{AttachmentCacheSizeLimit::gb1, AttachmentCacheRetention::days30}));
    // An unknown value resets only its own field: "weekly" falls back to days30 while gb5 is kept.
    // The next case shows that matching is case-sensitive, as "GB5" falls back to gb1.
    EXPECT_EQ(P::fromStored(QStringLiteral("gb5"), QStringLiteral("weekly")),
              (P{AttachmentCacheSizeLimit::gb5, AttachmentCacheRetention::days30}));
    EXPECT_EQ(P::fromStored(QStringLiteral("GB5"), QStringLiteral("forever")),
              (P{AttachmentCacheSizeLimit::gb1, AttachmentCacheRetention::keepForever}));
}

// Links in the folder are outside input: only what really lies inside counts.
TEST(AttachmentCacheNamesTest, OnlyFilesInsideTheFolderAreEligible) {
    CacheFolder folder;
    const QString root = folder.resolvedRoot();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString inside = folder.put(root, CacheFolder::hexName('a'), 3, now);
    const QString outside = folder.put(folder.dir.path(), QStringLiteral("secret"), 3, now);
    // The entries differ only in what they lead to: b links outside, c links to a file inside, d
    // links to nothing and e is a directory. All have valid complete names, so the name alone
    // cannot decide.
    QFile::link(outside, root + u'/' + CacheFolder::hexName('b'));
    QFile::link(inside, root + u'/' + CacheFolder::hexName('c'));
    QFile::link(folder.dir.filePath("missing"), root + u'/' + CacheFolder::hexName('d'));
    QDir(root).mkdir(CacheFolder::hexName('e'));

    EXPECT_TRUE(cache::isEligibleCacheFile(root, inside));
    EXPECT_FALSE(cache::isEligibleCacheFile(root, root + u'/' + CacheFolder::hexName('b')));
    EXPECT_TRUE(cache::isEligibleCacheFile(root, root + u'/' + CacheFolder::hexName('c')));
    EXPECT_FALSE(cache::isEligibleCacheFile(root, root + u'/' + CacheFolder::hexName('d')));
    EXPECT_FALSE(cache::isEligibleCacheFile(root, root + u'/' + CacheFolder::hexName('e')));
    // A sibling folder whose name extends the folder's own is not inside it.
    QDir().mkpath(root + QStringLiteral("-other"));
    // The sibling's path begins with the root's path as text, so a prefix comparison that ignores
    // the separator after the root would accept the link.
    const QString sibling = folder.put(root + QStringLiteral("-other"), CacheFolder::hexName('f'), 1, now);
    QFile::link(sibling, root + u'/' + CacheFolder::hexName('f'));
    EXPECT_FALSE(cache::isEligibleCacheFile(root, root + u'/' + CacheFolder::hexName('f')));

    // The policy neither counts nor deletes what is not eligible.
    const auto result = applyCachePolicyToFolders({root}, {AttachmentCacheSizeLimit::mb500, AttachmentCacheRetention::days7},
                                                  now.addDays(400), {});
    // At 400 days ahead all the files are far past the 7-day retention, so b, d, e and f survive
    // only because they are not eligible. The few bytes here never reach the size limit.
    EXPECT_EQ(result.deletedCompleteNames, (QSet<QString>{CacheFolder::hexName('a'), CacheFolder::hexName('c')}));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(sibling));
}

TEST(AttachmentCachePolicyTest, RetentionThenLeastRecentlyUsed) {
    constexpr qint64 MB = 1024 * 1024;
    // A fixed moment, so ages in days are exact and do not depend on when the test runs.
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    struct File {
        char letter;
        qint64 megabytes;
        double daysAgo;
    };
    using Size = AttachmentCacheSizeLimit;
    using Age = AttachmentCacheRetention;
    // Retention goes first, then the oldest files until the total fits. In "oldest first", 900 MB
    // becomes 600 without a and 300 without b, so c stays under the 500 MB limit. In "equal
    // times", b and c tie, b goes first by name, and 750 - 300 = 450 is enough. In "retention
    // shrinks the total first", dropping a leaves 400 MB of 800; were the total not reduced by it,
    // b would go too.
    const struct Case {
        const char* name;
        std::vector<File> files;
        AttachmentCachePolicy policy;
        QString protectedLetters;
        QString deletedLetters;
    } cases[] = {
        {"31 days under days30", {{'a', 1, 31}, {'b', 1, 29}}, {Size::unlimited, Age::days30}, "", "a"},
        {"31 days under days90", {{'a', 1, 31}, {'b', 1, 29}}, {Size::unlimited, Age::days90}, "", ""},
        {"oldest first until the limit", {{'a', 300, 10}, {'b', 300, 5}, {'c', 300, 1}}, {Size::mb500, Age::keepForever},
         "", "ab"},
        {"1.2 GB under 1 GB", {{'a', 400, 3}, {'b', 400, 2}, {'c', 429, 0}}, {Size::gb1, Age::keepForever}, "", "a"},
        {"equal times by name", {{'c', 300, 2}, {'b', 300, 2}, {'a', 150, 1}}, {Size::mb500, Age::keepForever}, "", "b"},
        {"protected alone over the limit", {{'a', 100, 9}, {'b', 600, 0}}, {Size::mb500, Age::keepForever}, "b", "a"},
        {"protected survives retention", {{'a', 1, 100}, {'b', 1, 100}}, {Size::unlimited, Age::days7}, "a", "b"},
        {"retention shrinks the total first", {{'a', 400, 40}, {'b', 200, 2}, {'c', 200, 1}},
         {Size::mb500, Age::days30}, "", "a"},
    };
    for (const Case& c : cases) {
        CacheFolder folder;
        const QString root = folder.resolvedRoot();
        for (const File& file : c.files) {
            // The age in days is turned into milliseconds, 86400000 to the day, and stored as the
            // file's modification time, which the policy reads as its last use.
            folder.put(root, CacheFolder::hexName(file.letter), file.megabytes * MB,
                       now.addMSecs(-static_cast<qint64>(file.daysAgo * 86400000)));
        }
        QSet<QString> protectedNames;
        for (QChar letter : c.protectedLetters) protectedNames.insert(CacheFolder::hexName(letter.toLatin1()));
        QSet<QString> expected;
        for (QChar letter : c.deletedLetters) expected.insert(CacheFolder::hexName(letter.toLatin1()));

        const auto result = applyCachePolicyToFolders({root}, c.policy, now, protectedNames);
        EXPECT_EQ(result.deletedCompleteNames, expected) << c.name;
        for (const File& file : c.files) {
            // Looks at the disk as well as the report: a file must exist exactly when it is not
            // among the expected deletions.
            EXPECT_EQ(QFile::exists(root + u'/' + CacheFolder::hexName(file.letter)),
                      !expected.contains(CacheFolder::hexName(file.letter)))
                << c.name;
        }
    }
}

TEST(AttachmentCachePolicyTest, KeepingEverythingStillRemovesStalePartials) {
    CacheFolder folder;
    const QString root = folder.resolvedRoot();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    folder.put(root, CacheFolder::hexName('a'), 5, now.addYears(-3));
    // Both partials are brand new, so age plays no part: the one with digest a goes because its
    // complete name is not in the protected set, and the one with digest b stays because its name
    // is.
    folder.put(root, digestA + ".12.downloading", 5, now);
    folder.put(root, QString(64, u'b') + ".9.downloading", 5, now);
    folder.put(root, QStringLiteral("notes.txt"), 5, now);

    const auto result = applyCachePolicyToFolders({root}, {AttachmentCacheSizeLimit::unlimited, AttachmentCacheRetention::keepForever},
                                                  now, {CacheFolder::hexName('b')});
    EXPECT_TRUE(result.deletedCompleteNames.isEmpty());
    // The three-year-old file stays under keepForever, and notes.txt is left alone because its
    // name is not a cache name.
    EXPECT_EQ(folder.names(root),
              (QStringList{CacheFolder::hexName('a'), QString(64, u'b') + ".9.downloading", QStringLiteral("notes.txt")}));
}

}  // namespace
}  // namespace trivalo::conversations
