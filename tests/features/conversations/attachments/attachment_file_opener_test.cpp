/*
 * These tests check how a received attachment is handed to the system's default program: which
 * name the copy gets, where it is put, with what permissions, and what the user is told when
 * opening fails. The naming rule is checked as a plain function, without touching the disk. The
 * other tests go through Fixture, which gives the opener a cached file and a recording launcher
 * inside a temporary directory. They then compare the returned message, the recorded paths and the
 * files left on disk.
 */
#include "features/conversations/application/attachments/attachment_file_opener.h"

#include "support/task_waiting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitForTask;

// Records a path even when it refuses it, so an empty list proves that the launcher was never
// reached, not just that it said no.
struct FakeLauncher final : SystemFileLauncher {
    QStringList opened;
    bool accepts = true;
    bool openWithDefaultProgram(const QString& path) override {
        opened.append(path);
        return accepts;
    }
};

// The id is fixed, so repeated openings within one fixture land in the same folder.
Attachment attachmentOf(AttachmentKind kind, const QString& mimeType, const QString& fileName) {
    Attachment a;
    a.id = QStringLiteral("att-1");
    a.kind = kind;
    a.status = AttachmentStatus::attached;
    a.mimeType = mimeType;
    a.fileName = fileName;
    a.size = 5;
    return a;
}

// The copy is named by the declared type, never by what the sender called it; types the app does
// not save are never handed to the system.
TEST(AttachmentFileOpenerTest, TheOpenedNameComesFromTheCleanedStemAndTheDeclaredType) {
    using K = AttachmentKind;
    // An empty `expected` means that the type is refused and no name is produced.
    struct Case {
        K kind;
        const char* mimeType;
        const char* fileName;
        std::optional<QString> expected;
    };
    // In the second row the type is trimmed and matched without regard to case. The stem loses its
    // last extension, then "ó", the space and the inner dot each become "_", giving
    // "Relat_rio_final_v2", and the type adds ".pdf". Both slash styles count as folder
    // separators, and leading dots are dropped. A stem with nothing usable left falls back to a
    // name chosen by kind.
    const Case cases[] = {
        {K::document, "application/pdf", "report.pdf", QStringLiteral("report.pdf")},
        {K::document, " Application/PDF ", "Relatório final.v2.PDF", QStringLiteral("Relat_rio_final_v2.pdf")},
        {K::document, "application/pdf", "invoice.exe", QStringLiteral("invoice.pdf")},
        {K::document, "text/plain", "run.sh", QStringLiteral("run.txt")},
        {K::document, "application/pdf", "..\\..\\Windows\\evil.pdf", QStringLiteral("evil.pdf")},
        {K::document, "application/pdf", "../../.bashrc", QStringLiteral("bashrc.pdf")},
        {K::document, "application/pdf", "notes", QStringLiteral("notes.pdf")},
        {K::document, "application/pdf", "***", QStringLiteral("trivalo_document.pdf")},
        {K::image, "image/jpeg", "IMG_0001.heic", QStringLiteral("IMG_0001.jpg")},
        {K::image, "image/png", "", QStringLiteral("trivalo_image.png")},
        {K::video, "video/quicktime", "clip.mov", QStringLiteral("clip.mov")},
        {K::audio, "audio/mp4", "voice-note.m4a", QStringLiteral("voice-note.m4a")},
        {K::document, "application/x-sh", "run.sh", std::nullopt},
        {K::document, "application/x-msdownload", "setup.exe", std::nullopt},
        {K::document, "text/html", "page.html", std::nullopt},
        {K::image, "image/svg+xml", "logo.svg", std::nullopt},
        {K::document, "image/png", "photo.png", std::nullopt},  // kind and type disagree
        {K::video, "video/x-matroska", "film.mkv", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(openedAttachmentFileName(attachmentOf(c.kind, QString::fromUtf8(c.mimeType),
                                                        QString::fromUtf8(c.fileName))),
                  c.expected);
    }
}

// Member order matters: the opener is built from `launcher` and `dir`, so both must be declared
// before it. Destruction runs in reverse, so the directory is removed last.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    // The fixture doesn't create the "open" folder, so its presence later shows that the opener
    // got as far as writing.
    SystemAttachmentFileOpener opener{launcher, dir.path() + QStringLiteral("/open")};
    QString cacheFile = dir.path() + QStringLiteral("/0123abcd.attachment");

    Fixture() { write(cacheFile, "%PDF-1"); }

    // ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper, not
    // the calling test. WriteOnly truncates, so a second call replaces the old content.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker keeps a missing file distinct from an empty one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The folder is the hex SHA-256 of the attachment id, so characters in the id can't alter the
    // path.
    QString folderOf(const QString& id) const {
        return dir.path() + QStringLiteral("/open/") +
               QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    // Gives an empty string when the task ends normally and the user-facing message when it fails.
    // Any other exception escapes and fails the test.
    QString open(const Attachment& a) {
        try {
            waitForTask(opener.open(CachedAttachment{a, cacheFile}));
        } catch (const AttachmentOpenException& e) {
            return e.message();
        }
        return {};
    }
};

TEST(AttachmentFileOpenerTest, OpensAReadOnlyTypedCopyInAPrivateFolder) {
    Fixture f;
    const Attachment a = attachmentOf(AttachmentKind::document, QStringLiteral("application/pdf"),
                                      QStringLiteral("Relatório.pdf"));
    EXPECT_EQ(f.open(a), QString());
    const QString copy = f.folderOf(a.id) + QStringLiteral("/Relat_rio.pdf");
    ASSERT_EQ(f.launcher->opened, QStringList{copy});
    EXPECT_EQ(Fixture::read(copy), "%PDF-1");
    // Read-only must hold for owner, group and others alike, so the three write bits are checked
    // together.
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(copy) & anyWrite, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(f.folderOf(a.id)) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(f.cacheFile) & QFile::WriteOwner);  // the cache's own file is left as it was

    // Opening again replaces the read-only copy with the current file.
    Fixture::write(f.cacheFile, "%PDF-2");
    EXPECT_EQ(f.open(a), QString());
    EXPECT_EQ(Fixture::read(copy), "%PDF-2");
    // Still one listed file under the same name: the second opening replaced the first copy
    // instead of adding another beside it.
    EXPECT_EQ(QDir(f.folderOf(a.id)).entryList(QDir::Files), QStringList{QStringLiteral("Relat_rio.pdf")});
}

TEST(AttachmentFileOpenerTest, ALinkPlantedInTheFolderIsRemovedNotFollowed) {
    Fixture f;
    const Attachment a = attachmentOf(AttachmentKind::document, QStringLiteral("application/pdf"),
                                      QStringLiteral("report.pdf"));
    const QString outside = f.dir.path() + QStringLiteral("/precious.txt");
    Fixture::write(outside, "keep");
    ASSERT_TRUE(QDir().mkpath(f.folderOf(a.id)));
    // The link sits exactly where the copy will go. Writing through it would turn "keep" into
    // "%PDF-1" in the outside file.
    ASSERT_TRUE(QFile::link(outside, f.folderOf(a.id) + QStringLiteral("/report.pdf")));

    EXPECT_EQ(f.open(a), QString());
    EXPECT_EQ(Fixture::read(outside), "keep");
    EXPECT_FALSE(QFileInfo(f.folderOf(a.id) + QStringLiteral("/report.pdf")).isSymLink());
    EXPECT_EQ(Fixture::read(f.folderOf(a.id) + QStringLiteral("/report.pdf")), "%PDF-1");
}

TEST(AttachmentFileOpenerTest, RefusalsAndSystemFailuresGiveTheOpeningText) {
    const QString cannotOpen = QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo.");
    {
        Fixture f;
        EXPECT_EQ(f.open(attachmentOf(AttachmentKind::document, QStringLiteral("application/x-sh"),
                                      QStringLiteral("run.sh"))),
                  cannotOpen);
        EXPECT_TRUE(f.launcher->opened.isEmpty());
        // A refused type is turned away before any folder is created.
        EXPECT_FALSE(QFileInfo::exists(f.dir.path() + QStringLiteral("/open")));
    }
    {
        Fixture f;
        f.launcher->accepts = false;
        EXPECT_EQ(f.open(attachmentOf(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("a.png"))),
                  cannotOpen);
    }
    {
        Fixture f;
        // With the source gone the copy can't be made, so the launcher must not receive a path.
        QFile::remove(f.cacheFile);
        EXPECT_EQ(f.open(attachmentOf(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("a.png"))),
                  cannotOpen);
        EXPECT_TRUE(f.launcher->opened.isEmpty());
    }
    {
        // Disposed while the copy is being made: the copy is not handed over.
        Fixture f;
        const Attachment a = attachmentOf(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("a.png"));
        // The task is kept, not waited for, so that `dispose` runs between the start and the end
        // of the opening. Waiting first would test nothing.
        QCoro::Task<void> opening = f.opener.open(CachedAttachment{a, f.cacheFile});
        f.opener.dispose();
        waitForTask(std::move(opening));
        EXPECT_TRUE(f.launcher->opened.isEmpty());
    }
    {
        Fixture f;
        f.opener.dispose();
        // After disposal an opening ends quietly with no message. The empty string alone would
        // look like success, so the launcher's list is checked too.
        EXPECT_EQ(f.open(attachmentOf(AttachmentKind::image, QStringLiteral("image/png"), QStringLiteral("a.png"))),
                  QString());
        EXPECT_TRUE(f.launcher->opened.isEmpty());
    }
}

}  // namespace
}  // namespace trivalo::conversations
