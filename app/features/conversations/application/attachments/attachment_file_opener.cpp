#include "features/conversations/application/attachments/attachment_file_opener.h"

#include "core/async/background_work.h"
#include "features/conversations/application/attachments/attachment_texts.h"
#include "features/conversations/data/media_export/media_file_names.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace trivalo::conversations {

namespace {

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions readOnlyFile = QFile::ReadOwner | QFile::ReadUser;

QString fallbackStem(AttachmentKind kind) {
    return QStringLiteral("trivalo_") + toWire(kind);
}

bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) && QFile::setPermissions(path, ownerOnlyFolder);
}

// An earlier copy is read-only, so it is made writable before it goes; a link is removed itself,
// never what it points at.
bool emptyFolder(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!entry.isSymLink()) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        if (!QFile::remove(path)) {
            return false;
        }
    }
    return true;
}

// Runs on a pool thread: only the copied paths are touched.
bool placeReadOnlyCopy(const QString& source, const QString& folder, const QString& target) {
    if (!makePrivateFolder(QFileInfo(folder).absolutePath()) || !makePrivateFolder(folder) || !emptyFolder(folder)) {
        return false;
    }
    if (!QFile::copy(source, target)) {
        QFile::remove(target);
        return false;
    }
    return QFile::setPermissions(target, readOnlyFile);
}

}  // namespace

bool DesktopFileLauncher::openWithDefaultProgram(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

std::optional<QString> openedAttachmentFileName(const Attachment& attachment) {
    const auto extension = savedMediaExtension(attachment.kind, attachment.mimeType);
    if (!extension) {
        return std::nullopt;
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString base = attachment.fileName.split(separators).constLast().trimmed();
    const qsizetype dot = base.lastIndexOf(u'.');
    const QString stem = dot > 0 ? base.left(dot) : base;
    return picturesFileName(stem + u'.' + *extension, fallbackStem(attachment.kind));
}

SystemAttachmentFileOpener::SystemAttachmentFileOpener(std::shared_ptr<SystemFileLauncher> launcher, QString openRoot)
    : _launcher(std::move(launcher)), _openRoot(std::move(openRoot)) {}

QCoro::Task<void> SystemAttachmentFileOpener::open(CachedAttachment file) {
    if (*_disposed) {
        co_return;
    }
    const auto name = openedAttachmentFileName(file.attachment);
    if (!name) {
        throw AttachmentOpenException(attachment_texts::cannotOpen());
    }
    // One folder per attachment: two attachments of the same name never share a copy, and the
    // folder's name says nothing of the received name.
    const QString folder =
        _openRoot + u'/' +
        QString::fromLatin1(QCryptographicHash::hash(file.attachment.id.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString target = folder + u'/' + *name;
    const QString source = file.file;
    const auto launcher = _launcher;
    const auto disposed = _disposed;
    // Named, not a temporary of the awaiting expression: what it captures must outlive the wait.
    std::function<bool()> copy = [source, folder, target] { return placeReadOnlyCopy(source, folder, target); };
    const async::Future<bool> copied = async::runInBackground<bool>(std::move(copy));
    const bool placed = co_await copied;
    // Only the locals are used from here on: the opener may be gone.
    if (*disposed) {
        co_return;
    }
    if (!placed || !launcher->openWithDefaultProgram(target)) {
        throw AttachmentOpenException(attachment_texts::cannotOpen());
    }
}

}  // namespace trivalo::conversations
