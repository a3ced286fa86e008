/*
 * Checks the path of a profile photo from a file name to an accepted image: subtype from the name,
 * size limits on reading, signature and structure, full decoding, temporary camera files and the
 * picker that combines these checks. Refusals arrive as AvatarPhotoException, which issueOf turns
 * into a value that can be compared, with nullopt for success. Damaged inputs are cut from small
 * images encoded on the spot, so each differs from a good file in one known place.
 */
#include "features/profile/data/avatar_file_picker.h"
#include "features/profile/data/avatar_photo.h"

#include "avatar_images.h"
#include "support/fake_file_picker.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace trivalo::profile {
namespace {

using testing::imageBytes;
using testing::webpBytes;

// Only AvatarPhotoException is translated. Another exception type passes through and fails the
// test, so it can't be mistaken for a refusal.
std::optional<AvatarPhotoIssue> issueOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AvatarPhotoException& error) {
        return error.issue();
    }
    return std::nullopt;
}

// The QFile closes when the function returns, so the bytes are flushed before a caller reads the
// path. Empty `bytes` still create a file, of length zero. The path is valid only while `dir`
// lives.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// None of these paths has to exist, since the name alone decides. Case is ignored and only the
// last suffix counts: "a.b.GIF" gives gif, while "me.png.txt" is refused for its txt.
TEST(AvatarPhotoTest, FileNamesGiveTheirSubtypeOrAreRefusedBeforeReading) {
    const struct {
        const char* path;
        const char* subtype;  // nullptr: unsupportedFormat
    } cases[] = {
        {"/photos/me.JPG", "jpeg"}, {"me.jpeg", "jpeg"}, {"me.png", "png"}, {"a.b.GIF", "gif"},
        {"me.webp", "webp"},        {"me.bmp", nullptr}, {"me", nullptr},   {"me.png.txt", nullptr},
    };
    for (const auto& c : cases) {
        if (c.subtype) {
            EXPECT_EQ(avatarFileSubtype(c.path), c.subtype) << c.path;
        } else {
            EXPECT_EQ(issueOf([&] { avatarFileSubtype(c.path); }), AvatarPhotoIssue::unsupportedFormat) << c.path;
        }
    }
}

TEST(AvatarPhotoTest, ValidationAcceptsCompleteImagesOfTheExpectedKindOnly) {
    const QByteArray png = imageBytes("png");
    const QByteArray jpeg = imageBytes("jpeg");
    const QByteArray gif = testing::gifBytes();
    // A PNG ends with a 12-byte IEND chunk: 4 bytes of length, 4 of type and 4 of checksum.
    // Dropping 12 bytes removes exactly that chunk.
    QByteArray pngWithoutEnd = png.left(png.size() - 12);
    QByteArray pngBadEnd = png;
    // The length field takes the offsets size-12 to size-9, high byte first, so setting its last
    // byte makes the length 1 instead of 0.
    pngBadEnd[pngBadEnd.size() - 9] = 1;  // IEND with a data length
    QByteArray jpegWithoutEnd = jpeg.left(jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2)));
    // Replaces the final 0x3B trailer with another byte, so the length stays the same and only the
    // missing trailer can cause the refusal.
    QByteArray gifNoTrailer = gif.left(gif.size() - 1) + "x";
    QByteArray pngBrokenPixels = png;
    const qsizetype idat = pngBrokenPixels.indexOf("IDAT");
    // Skips the four letters of the chunk type and overwrites the first ten bytes of compressed
    // data. Signature and IEND stay intact, so this case is caught only by really decoding the
    // pixels.
    for (qsizetype i = idat + 4; i < idat + 14; ++i) pngBrokenPixels[i] = char(0x55);

    // A nullopt issue means the image is accepted. The oversized case is filled with 'x', which is
    // no image either, so expecting tooLarge also fixes the order: size is checked before content.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* subtype;
        std::optional<AvatarPhotoIssue> issue;
    } cases[] = {
        {"png", png, "png", std::nullopt},
        {"jpeg", jpeg, "jpeg", std::nullopt},
        {"gif", gif, "gif", std::nullopt},
        {"gif with trailing zeros", gif + QByteArray(3, '\0'), "gif", std::nullopt},
        {"webp as long as its RIFF size", imageBytes("webp"), "webp", std::nullopt},
        {"empty", QByteArray(), "png", AvatarPhotoIssue::invalidImage},
        {"png under a jpeg name", png, "jpeg", AvatarPhotoIssue::invalidImage},
        {"png cut before IEND", pngWithoutEnd, "png", AvatarPhotoIssue::invalidImage},
        {"png whose IEND carries data", pngBadEnd, "png", AvatarPhotoIssue::invalidImage},
        {"jpeg without end marker", jpegWithoutEnd, "jpeg", AvatarPhotoIssue::invalidImage},
        {"gif without trailer", gifNoTrailer, "gif", AvatarPhotoIssue::invalidImage},
        {"webp shorter than its RIFF size", webpBytes(20), "webp", AvatarPhotoIssue::invalidImage},
        {"png whose pixels do not decode", pngBrokenPixels, "png", AvatarPhotoIssue::invalidImage},
        {"one byte over 5 MiB", QByteArray(maxAvatarBytes + 1, 'x'), "png", AvatarPhotoIssue::tooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(issueOf([&] { validateAvatarImage(c.bytes, c.subtype); }), c.issue) << c.name;
    }
}

// Three correct JPEG bytes are not enough to be recognised. The GIF strings are padded to 6 + 6 =
// 12 bytes, so there the version letters alone decide.
TEST(AvatarPhotoTest, SignaturesNeedTwelveBytes) {
    EXPECT_EQ(detectedAvatarSubtype(testing::gifBytes()), QStringLiteral("gif"));
    EXPECT_EQ(detectedAvatarSubtype(QByteArray("\xFF\xD8\xFF", 3)), std::nullopt);
    EXPECT_EQ(detectedAvatarSubtype(QByteArray("GIF87a______")), QStringLiteral("gif"));
    EXPECT_EQ(detectedAvatarSubtype(QByteArray("GIF88a______")), std::nullopt);
}

// The limit is inclusive: maxAvatarBytes is read, one byte more is tooLarge. Reading doesn't look
// at the content, which is why "12345" comes back unchanged from a .png name.
TEST(AvatarPhotoTest, ReadingChecksTheFileSizeFirst) {
    QTemporaryDir dir;
    EXPECT_EQ(readAvatarSource(writeFile(dir, "ok.png", "12345")), QByteArray("12345"));
    EXPECT_EQ(readAvatarSource(writeFile(dir, "limit.png", QByteArray(maxAvatarBytes, 'x'))).size(), maxAvatarBytes);
    EXPECT_EQ(issueOf([&] { readAvatarSource(writeFile(dir, "big.png", QByteArray(maxAvatarBytes + 1, 'x'))); }),
              AvatarPhotoIssue::tooLarge);
    EXPECT_EQ(issueOf([&] { readAvatarSource(writeFile(dir, "empty.png", {})); }), AvatarPhotoIssue::invalidImage);
    EXPECT_EQ(issueOf([&] { readAvatarSource(dir.filePath("missing.png")); }), AvatarPhotoIssue::unreadable);
}

TEST(AvatarPhotoTest, OnlyFilesWrittenHereAreReleased) {
    QTemporaryDir dir;
    const QString picked = writeFile(dir, "picked.png", imageBytes("png"));
    releaseTemporaryAvatar(picked);
    EXPECT_TRUE(QFile::exists(picked));

    const QString camera = writeCameraAvatar(imageBytes("jpeg"), true);
    // Keeps the path, so the directory can still be looked up after the release has removed it
    // together with the file.
    const QFileInfo info(camera);
    EXPECT_EQ(info.fileName(), QStringLiteral("avatar.jpg"));
    EXPECT_TRUE(info.dir().dirName().startsWith(QStringLiteral("profile-photo-")));
    releaseTemporaryAvatar(camera);
    EXPECT_FALSE(QFile::exists(camera));
    EXPECT_FALSE(info.dir().exists());
    releaseTemporaryAvatar(camera);  // a second release does nothing

    EXPECT_EQ(issueOf([] { writeCameraAvatar(imageBytes("png"), true); }), AvatarPhotoIssue::invalidImage);
}

// Each pick is started first and answered afterwards through the fake. A refusal surfaces when the
// task is awaited, not when the pick is called, so issueOf wraps the wait.
TEST(AvatarPhotoTest, ThePickerAnswersTheChosenFileNoneOnCancelAndFailsOnABadPhoto) {
    QTemporaryDir dir;
    const QString good = writeFile(dir, "me.PNG", imageBytes("png"));
    const QString disguised = writeFile(dir, "me.jpg", imageBytes("png"));
    auto files = std::make_shared<platform::FakeFilePicker>();
    PlatformAvatarFilePicker picker(files);

    auto chosen = picker.pickProfileAvatar();
    files->answer({good});
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(chosen)), std::optional<QString>(good));

    auto cancelled = picker.pickProfileAvatar();
    files->cancel();
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(cancelled)), std::nullopt);

    auto refused = picker.pickProfileAvatar();
    files->answer({disguised});
    EXPECT_EQ(issueOf([&] { trivalo::testing::waitForTask(std::move(refused)); }), AvatarPhotoIssue::invalidImage);
    auto notLocal = picker.pickProfileAvatar();
    files->answer({QString()});
    EXPECT_EQ(issueOf([&] { trivalo::testing::waitForTask(std::move(notLocal)); }), AvatarPhotoIssue::unreadable);
    // One photo, among the types a profile photo may have: never a HEIC the check then refuses.
    ASSERT_EQ(files->requests.size(), 4u);
    EXPECT_FALSE(files->requests[0].multiple);
    EXPECT_EQ(files->requests[0].nameFilters.size(), 1);
    // The comparison is case-sensitive and uses the suffix as written: "b.JPEG" requires "*.JPEG"
    // in the filter, so upper-case spellings must be listed too.
    for (const char* name : {"a.jpg", "b.JPEG", "c.png", "d.gif", "e.webp"}) {
        EXPECT_TRUE(files->requests[0].nameFilters.first().contains(QStringLiteral("*.") + QFileInfo(QString::fromLatin1(name)).suffix()))
            << name;
    }
    EXPECT_FALSE(files->requests[0].nameFilters.first().contains(QStringLiteral("heic"), Qt::CaseInsensitive));

    // Viewing takes the chosen photo as it is, whatever it holds.
    auto viewed = picker.pickLocalPhotoForViewing();
    files->answer({disguised});
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(viewed)), std::optional<QString>(disguised));
    EXPECT_TRUE(files->requests.back().nameFilters.join(' ').contains(QStringLiteral("*.heic")));
    auto abandoned = picker.pickLocalPhotoForViewing();
    files->cancel();
    EXPECT_EQ(trivalo::testing::waitForTask(std::move(abandoned)), std::nullopt);
}

}  // namespace
}  // namespace trivalo::profile
