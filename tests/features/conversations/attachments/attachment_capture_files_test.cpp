/*
 * Runs AttachmentCaptureFiles against real files in a temporary directory, covering which ids may
 * name a file, where the folder lies, staging, taking over older recordings, deletion and pruning.
 * The fixture ties one capture folder to a fake clock and a fake owner. Files get modification
 * times counted back from that clock, so an age is exact without waiting. The owner counts the
 * questions put to it, which lets a test end the session at a chosen check. Failures are compared
 * by their exact text, and the folder is listed afterwards to see what was left behind.
 */
#include "features/conversations/application/attachments/attachment_capture_files.h"

#include "base/json_reading.h"
#include "core/network/social_file_request.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "support/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;

const QString batchId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// Written out as a literal instead of being taken from captureName(), so a change in how names are
// derived fails the tests. It belongs to batchId and must change with it.
const QString batchName = QStringLiteral("c812e1edb64417d6090dcfbaf16c21cd8e8665c04396e1edb472fecfb2797c6a.attachment");
const QString queueKey = QStringLiteral("attachment_upload_batches_v2:dev:user%201");
// Belongs to queueKey in the same way: the folder expected for that key, as a literal.
const QString queueFolderName = QStringLiteral("d33c36e30f50315d17bbd2bbb32f1ebcdfa3596623e4fc6042e48166c10a7d88");

// Active for its first `activeChecks` questions, then inactive: a sign-out at a chosen step.
struct FakeOwner final : AttachmentCaptureOwner {
    mutable int checks = 0;
    int activeChecks = INT_MAX;
    QStringList queued;
    // The count is taken before the increment: with activeChecks 1 the first question sees 0 < 1
    // and gets yes, the second sees 1 < 1 and gets no. Since the count never resets, a test that
    // limits the checks needs a fresh owner.
    bool captureOwnerActive() const override { return checks++ < activeChecks; }
    QStringList queuedBatchIds() const override { return queued; }
};

// The failure text of `step`, or "" when it did not throw E.
template <typename E>
QString failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const E& e) {
        return e.message();
    } catch (...) {
        // A failure of another type becomes a text that no test expects, so the comparison fails
        // and shows it.
        return QStringLiteral("<other exception>");
    }
    return {};
}

// The eight-byte PNG signature and 100 filler bytes, 108 in all. It has a PNG's beginning but
// holds no decodable picture.
QByteArray pngBytes() { return QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(100, 'p'); }
QByteArray jpegBytes() { return QByteArray::fromHex("ffd8ffe0") + QByteArray(200, 'j'); }

// Members are initialised in declaration order, so dir must stay ahead of support, and support and
// queueKey must be ready before files. The support folder itself is not created here.
struct CaptureFixture : ::testing::Test {
    QTemporaryDir dir;
    QString support = dir.filePath(QStringLiteral("support"));
    AttachmentCaptureFiles files{support, queueKey};
    async::FakeClock clock;
    FakeOwner owner;

    QString folder() { return files.folder(); }
    QStringList names() {
        // Hidden and system entries are listed too, so a temporary file left under a dotted name
        // would also show up. Sorting by name lets tests compare whole lists.
        return QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    QString put(const QString& path, qint64 length, const QDateTime& modified) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the file its length without writing content; the tests that use it look only at
        // name, size and age.
        EXPECT_TRUE(file.resize(length));
        // Has to follow the resize, which can renew the modification time, and needs the file
        // still open.
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
    QString putAged(const QString& name, std::chrono::hours age) {
        // The age is turned into seconds, so 1h sets the time 3600 seconds before the fake now.
        // QFile creates no parent directories, so this relies on folder() having made them. The
        // length of 10 is the size the stagedRecording() tests ask for.
        return put(QDir(folder()).filePath(name), 10, clock.now().addSecs(-std::chrono::seconds(age).count()));
    }
    PickedAttachmentFile recording(qint64 size) {
        // Lies beside the support folder, not in the capture folder, so names() does not count the
        // source recording. A second call rewrites the same path.
        const QString path = put(dir.filePath(QStringLiteral("Mensagem de voz.m4a")), size, clock.now());
        return PickedAttachmentFile{.path = path,
                                    .name = QStringLiteral("Mensagem de voz.m4a"),
                                    .mimeType = QStringLiteral("audio/mp4"),
                                    .kind = AttachmentKind::audio,
                                    .size = size,
                                    .voiceNote = true,
                                    .durationMs = 4000};
    }
};

// Each rejected form is a near miss: upper case, braces, a trailing newline, a path in front, no
// hyphens, nothing at all. The newline matters because a pattern ending in a plain dollar sign
// would still match before it.
TEST(AttachmentCaptureIdTest, OnlyLowerCaseUuidsNameFiles) {
    const struct Case {
        QString id;
        bool capture;
    } cases[] = {
        {batchId, true},
        {batchId.toUpper(), false},
        {u'{' + batchId + u'}', false},
        {batchId + u'\n', false},
        {QStringLiteral("../../0f8fad5b-d9cb-469f-a165-70867728950e"), false},
        {QStringLiteral("0f8fad5bd9cb469fa16570867728950e"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCaptureId(c.id), c.capture) << c.id.toStdString();
        // Both entry points are checked against the same row: an id that isCaptureId() refuses
        // must make captureName() throw, and an accepted one must not.
        const QString failure = failureOf<formatting::FormatException>([&] { AttachmentCaptureFiles::captureName(c.id); });
        EXPECT_EQ(failure, c.capture ? QString() : QStringLiteral("Invalid upload id.")) << c.id.toStdString();
    }
    EXPECT_EQ(AttachmentCaptureFiles::captureName(batchId), batchName);
}

TEST_F(CaptureFixture, FolderAndNamesComeFromTheQueueKeyAndTheBatchId) {
    const QString owned = files.ownedCaptureFile(batchId);  // makes every missing level
    // canonicalFilePath() is empty for a path that does not exist, so the call above has to create
    // the folders first. The canonical form is needed because the temporary directory may itself
    // be reached through a link.
    EXPECT_EQ(owned, QFileInfo(support).canonicalFilePath() + "/voice-outbox-v1/" + queueFolderName + u'/' + batchName);
    EXPECT_TRUE(QFileInfo(QFileInfo(owned).path()).isDir());
    AttachmentCaptureFiles other(support, queueKey + u'x');
    EXPECT_NE(other.folder(), folder());
}

TEST_F(CaptureFixture, FolderReachedThroughALinkIsUsedByItsRealPath) {
    const QString real = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(real));
    // The link's parent must exist before the link can be made, and the link must be there before
    // files is first asked for its folder.
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_TRUE(QFile::link(real, support + QStringLiteral("/voice-outbox-v1")));
    const QString resolved = QFileInfo(real).canonicalFilePath() + u'/' + queueFolderName;
    EXPECT_EQ(folder(), resolved);
    // A link swapped afterwards no longer redirects where captures are written.
    const QString swapped = dir.filePath(QStringLiteral("swapped"));
    ASSERT_TRUE(QDir().mkpath(swapped));
    // Removes the link and not the directory behind it, so the place resolved earlier still
    // exists.
    ASSERT_TRUE(QFile::remove(support + QStringLiteral("/voice-outbox-v1")));
    ASSERT_TRUE(QFile::link(swapped, support + QStringLiteral("/voice-outbox-v1")));
    EXPECT_EQ(files.ownedCaptureFile(batchId), resolved + u'/' + batchName);
}

TEST(AttachmentCaptureFolderTest, ALevelTakenByAFileIsRefused) {
    for (const QString& level : {QStringLiteral("voice-outbox-v1"), "voice-outbox-v1/" + queueFolderName}) {
        // Each round gets its own directory, because the file blocking the first level would also
        // be in the way of the second round.
        QTemporaryDir dir;
        const QString support = dir.filePath(QStringLiteral("support"));
        const QString path = support + u'/' + level;
        // Creates only the levels above the blocked one: for the first case just support, for the
        // second support and voice-outbox-v1.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile taken(path);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.close();
        AttachmentCaptureFiles files(support, queueKey);
        EXPECT_EQ(failureOf<network::FileSystemException>([&] { files.ownedCaptureFile(batchId); }),
                  QStringLiteral("Invalid voice outbox."))
            << level.toStdString();
        // The refusal must not clear the way: the file is still there and has not been replaced by
        // a folder.
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
}

TEST_F(CaptureFixture, StagedFilesAreWrittenToTheOwnedNameWithTheirQueuedForm) {
    const PickedAttachmentFile photo = files.stageCameraPhoto(batchId, ChatCameraPhoto(jpegBytes()), owner);
    EXPECT_EQ(photo, (PickedAttachmentFile{.path = files.ownedCaptureFile(batchId),
                                           .name = QStringLiteral("Foto.jpg"),
                                           .mimeType = QStringLiteral("image/jpeg"),
                                           .kind = AttachmentKind::image,
                                           .size = jpegBytes().size(),
                                           .voiceNote = false,
                                           .durationMs = std::nullopt}));
    QFile written(photo.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), jpegBytes());

    const QString stickerBatch = QStringLiteral("11111111-2222-4333-8444-555555555555");
    // 64 lower-case hex digits, the form a sticker id must have; the id then becomes part of the
    // queued file name.
    const QString stickerId(64, u'e');
    const PickedAttachmentFile sticker = files.stageSticker(stickerBatch, PhotoSticker{pngBytes(), stickerId}, owner);
    EXPECT_EQ(sticker.name, "sticker-v1-" + stickerId + ".png");
    EXPECT_EQ(sticker.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(sticker.size, pngBytes().size());
    EXPECT_EQ(sticker.path, files.ownedCaptureFile(stickerBatch));

    const QString voiceBatch = QStringLiteral("aaaaaaaa-2222-4333-8444-555555555555");
    const PickedAttachmentFile source = recording(3000);
    // A staged voice note keeps the name, type, size, duration and voice flag of its source. Only
    // the path changes to the owned one.
    PickedAttachmentFile expected = source;
    expected.path = files.ownedCaptureFile(voiceBatch);
    EXPECT_EQ(files.stageVoiceNote(voiceBatch, source, owner), expected);
    EXPECT_TRUE(QFileInfo::exists(source.path));  // the composer discards its own recording
    EXPECT_EQ(QFileInfo(expected.path).size(), 3000);
}

TEST_F(CaptureFixture, AFailedStagingLeavesNoFile) {
    using Stage = std::function<void(AttachmentCaptureFiles&, const AttachmentCaptureOwner&)>;
    const Stage photo = [](auto& f, const auto& o) { f.stageCameraPhoto(batchId, ChatCameraPhoto(pngBytes()), o); };
    const Stage sticker = [](auto& f, const auto& o) {
        f.stageSticker(batchId, PhotoSticker{pngBytes(), QString(64, u'A')}, o);  // not a lower-case digest
    };
    // The disk holds 3000 bytes while the record claims 2999, which is how a recording altered
    // after it was picked looks to the staging.
    const PickedAttachmentFile changed = [&] {
        PickedAttachmentFile file = recording(3000);
        file.size = 2999;
        return file;
    }();
    const Stage voice = [&](auto& f, const auto& o) { f.stageVoiceNote(batchId, changed, o); };
    const Stage goodVoice = [&](auto& f, const auto& o) { f.stageVoiceNote(batchId, recording(3000), o); };
    const struct Case {
        const char* what;
        Stage stage;
        // With 0 the first question is already answered no and the send is cancelled. With 1 the
        // first check passes and a later one fails, which gives a different text. INT_MAX keeps
        // the owner active, so the input alone causes the failure.
        int activeChecks;
        QString failure;
    } cases[] = {
        {"signed out before writing", photo, 0, QStringLiteral("Envio cancelado.")},
        {"signed out while writing a photo", photo, 1, QStringLiteral("O arquivo não foi preparado.")},
        {"signed out while copying a recording", goodVoice, 1, QStringLiteral("O arquivo não foi preparado.")},
        {"recording changed since it was recorded", voice, INT_MAX, QStringLiteral("A gravação foi alterada.")},
        {"sticker id that is no digest", sticker, INT_MAX, QStringLiteral("Expected a lowercase SHA-256 digest.")},
    };
    for (const Case& c : cases) {
        FakeOwner failing;
        failing.activeChecks = c.activeChecks;
        EXPECT_EQ(failureOf<Exception>([&] { c.stage(files, failing); }), c.failure) << c.what;
        // The cases share one folder, so a file left by one would also make the following ones
        // fail here.
        EXPECT_TRUE(names().isEmpty()) << c.what << ": " << names().join(u' ').toStdString();
    }
}

TEST_F(CaptureFixture, ARecordingUnderTheOlderNameIsMovedToTheOwnedName) {
    const QString older = putAged(batchId + ".m4a", 1h);
    const auto always = [] { return true; };
    EXPECT_EQ(files.stagedRecording(batchId, 9, always), std::nullopt);  // not the recorded size
    EXPECT_TRUE(QFileInfo::exists(older));
    // The size matches this time, so it is the callback's no that prevents the move.
    EXPECT_EQ(files.stagedRecording(batchId, 10, [] { return false; }), std::nullopt);  // batch changed
    EXPECT_TRUE(QFileInfo::exists(older));

    EXPECT_EQ(files.stagedRecording(batchId, 10, always), files.ownedCaptureFile(batchId));
    EXPECT_EQ(names(), QStringList{batchName});
    // The older name is gone by now, so the second call finds the recording under its owned name
    // and gives the same answer.
    EXPECT_EQ(files.stagedRecording(batchId, 10, always), files.ownedCaptureFile(batchId));
    // An id that is not a capture id gives no result here, where captureName() would throw.
    EXPECT_EQ(files.stagedRecording(QStringLiteral("../") + batchId, 10, always), std::nullopt);
}

TEST_F(CaptureFixture, LinksInTheFolderAreNeitherHandedOutNorRemoved) {
    // Ten bytes and 30 days old: neither the size asked for below nor the age limit explains why
    // the links are passed over.
    const QString outside = put(dir.filePath(QStringLiteral("private.txt")), 10, clock.now().addDays(-30));
    ASSERT_TRUE(QFile::link(outside, QDir(folder()).filePath(batchName)));
    ASSERT_TRUE(QFile::link(outside, QDir(folder()).filePath(batchId + ".m4a")));
    // Follows the capture pattern but belongs to no batch named here, so only prune() could take
    // it.
    const QString otherLink = QStringLiteral("%1.attachment").arg(QString(64, u'b'));
    ASSERT_TRUE(QFile::link(outside, QDir(folder()).filePath(otherLink)));

    EXPECT_EQ(files.stagedRecording(batchId, 10, [] { return true; }), std::nullopt);
    files.deleteCaptureFiles(batchId);
    files.prune({}, clock, owner);
    EXPECT_EQ(names().size(), 3);
    EXPECT_TRUE(QFileInfo(outside).isFile());
}

TEST_F(CaptureFixture, DeletingABatchTakesBothOfItsNamesAndNothingElse) {
    putAged(batchName, 1h);
    putAged(batchId + ".m4a", 1h);
    const QString neighbour = QStringLiteral("11111111-2222-4333-8444-555555555555.m4a");
    putAged(neighbour, 1h);
    // An invalid id is ignored without a failure and without deleting anything.
    files.deleteCaptureFiles(QStringLiteral("not-a-uuid"));
    EXPECT_EQ(names().size(), 3);
    files.deleteCaptureFiles(batchId);
    EXPECT_EQ(names(), QStringList{neighbour});
}

TEST_F(CaptureFixture, PruningDeletesOnlyOldUnownedCaptureFiles) {
    const QString restored = QStringLiteral("22222222-2222-4333-8444-555555555555");
    const QString queued = QStringLiteral("33333333-2222-4333-8444-555555555555");
    // Contains hex letters, so upper-casing it in the table gives a different name; the two ids
    // above are all digits and would stay the same.
    const QString gone = QStringLiteral("4444abcd-2222-4333-8444-55555555eeee");
    owner.queued = {queued};
    // Nobody claims gone: its file stays at 20h and goes at 25h. The restored batch is protected
    // by the argument to prune() and the queued one by the owner, both under either name and even
    // at 500h.
    const struct Case {
        QString name;
        std::chrono::hours age;
        bool survives;
    } cases[] = {
        {AttachmentCaptureFiles::captureName(gone), 20h, true},
        {QString(64, u'f') + ".attachment", 25h, false},
        {gone + ".m4a", 25h, false},
        {AttachmentCaptureFiles::captureName(restored), 500h, true},
        {restored + ".m4a", 500h, true},
        {AttachmentCaptureFiles::captureName(queued), 500h, true},
        {queued + ".m4a", 500h, true},
        // Neither capture pattern: never touched, whatever the age.
        {QString(64, u'A') + ".attachment", 500h, true},
        {QString(63, u'a') + ".attachment", 500h, true},
        {gone.toUpper() + ".m4a", 500h, true},
        {QStringLiteral("notes.txt"), 500h, true},
        {QString(64, u'a') + ".4294967295.downloading", 500h, true},
    };
    for (const Case& c : cases) putAged(c.name, c.age);
    ASSERT_TRUE(QDir(folder()).mkdir(QString(64, u'c') + ".attachment"));  // a folder with a capture name

    files.prune({restored}, clock, owner);
    for (const Case& c : cases) {
        EXPECT_EQ(QFileInfo::exists(QDir(folder()).filePath(c.name)), c.survives) << c.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(folder()).filePath(QString(64, u'c') + ".attachment")).isDir());
}

TEST_F(CaptureFixture, PruningStopsWhenTheOwnerBecomesInactive) {
    for (const char letter : {'a', 'b', 'c', 'd'}) putAged(QString(64, QChar(letter)) + ".attachment", 48h);
    FakeOwner leaving;
    leaving.activeChecks = 4;  // start, then the first file's two checks, then the second's first
    files.prune({}, clock, leaving);
    // The first file's checks are questions two and three, so a is deleted. Question four lets b
    // begin, but the fifth is answered no and b stays along with the rest. The result depends on
    // the files being visited in name order.
    EXPECT_EQ(names(), (QStringList{QString(64, u'b') + ".attachment", QString(64, u'c') + ".attachment",
                                    QString(64, u'd') + ".attachment"}));

    FakeOwner gone;
    // The very first question is answered no, so files that are old enough stay.
    gone.activeChecks = 0;
    files.prune({}, clock, gone);
    EXPECT_EQ(names().size(), 3);
}

TEST_F(CaptureFixture, AgesCountOnTheInjectedClock) {
    const QString name = QString(64, u'a') + ".attachment";
    // The file's time stays fixed on disk while only the clock moves: 23h, then exactly 24h, then
    // one second more. Deletion needs an age above a day, not equal to it.
    putAged(name, 23h);
    files.prune({}, clock, owner);
    EXPECT_EQ(names(), QStringList{name});
    clock.advance(1h);  // exactly a day old: still kept
    files.prune({}, clock, owner);
    EXPECT_EQ(names(), QStringList{name});
    clock.advance(1s);
    files.prune({}, clock, owner);
    EXPECT_TRUE(names().isEmpty());
}

}  // namespace
}  // namespace trivalo::conversations
