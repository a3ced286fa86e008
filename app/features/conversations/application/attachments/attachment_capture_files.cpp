/*
 * Puts captured voice notes, camera photos and stickers into a folder per queue key, one file per
 * upload batch, named by a hash of the batch id. The three public stage methods share stage(),
 * which checks the owner, lets a callback write the file, checks the result on disk and deletes it
 * on failure. Recordings under an older name, the id plus ".m4a", are renamed when asked for.
 * Staging throws, while lookup, deletion and pruning swallow failures.
 */
#include "features/conversations/application/attachments/attachment_capture_files.h"

#include "base/json_reading.h"
#include "core/network/social_file_request.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "features/conversations/data/attachment_upload_service.h"
#include "features/conversations/domain/attachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace trivalo::conversations {
namespace {

const char* const invalidFolderText = "Invalid voice outbox.";
const char* const invalidIdText = "Invalid upload id.";
const char* const notPreparedText = "O arquivo não foi preparado.";
const char* const recordingChangedText = "A gravação foi alterada.";

const QString olderVoiceSuffix = QStringLiteral(".m4a");

// The entry itself, never what a link points at.
bool isPlainFile(const QFileInfo& info) {
    // exists() and isFile() follow a link to its target, so the link test has to stand beside
    // them.
    return !info.isSymLink() && info.exists() && info.isFile();
}

bool isPlainFileOfSize(const QString& path, std::int64_t size) {
    const QFileInfo info(path);
    return isPlainFile(info) && info.size() == size;
}

// \A and \z: a "$" would also accept a name ending in a line break.
bool isOwnedCaptureName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[a-f0-9]{64}\\.attachment\\z"));
    return pattern.match(name).hasMatch();
}

bool isOlderVoiceName(const QString& name) {
    return name.endsWith(olderVoiceSuffix) && isCaptureId(name.chopped(olderVoiceSuffix.size()));
}

// Creates a missing level; an existing one must be a folder (a link to one is resolved later).
void checkedDirectory(const QString& path) {
    const QFileInfo info(path);
    // A link whose target is gone answers false to exists() but true to isSymLink(); it then fails
    // isDir() and throws instead of reaching mkdir.
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir()) throw network::FileSystemException(QString::fromUtf8(invalidFolderText));
        return;
    }
    if (!QDir().mkdir(path) && !QFileInfo(path).isDir()) {
        throw network::FileSystemException(QString::fromUtf8(invalidFolderText));
    }
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // NewOnly refuses an existing file, so nothing is overwritten. The flush brings a late write
    // error out here and hands the bytes to the system before stage() compares the size.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
    }
}

// The names of the batches' files: the owned one and the older recording.
QSet<QString> captureNamesOf(const QStringList& batchIds) {
    QSet<QString> names;
    for (const QString& id : batchIds) {
        // captureName throws on a malformed id; skipping it here keeps one bad id from ending a
        // whole prune.
        if (!isCaptureId(id)) continue;
        names.insert(id + olderVoiceSuffix);
        names.insert(AttachmentCaptureFiles::captureName(id));
    }
    return names;
}

}  // namespace

// Accepts lower-case hex in groups of 8-4-4-4-12, such as 0a1b2c3d-1111-2222-3333-0123456789ab;
// upper case fails. With no dot or slash possible, an id can be joined into a file name without
// leaving the folder.
bool isCaptureId(const QString& batchId) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A[a-f0-9]{8}(?:-[a-f0-9]{4}){3}-[a-f0-9]{12}\\z"));
    return pattern.match(batchId).hasMatch();
}

AttachmentCaptureOwner::~AttachmentCaptureOwner() = default;

AttachmentCaptureFiles::AttachmentCaptureFiles(QString applicationSupport, QString queueKey)
    : _applicationSupport(std::move(applicationSupport)), _queueKey(std::move(queueKey)) {}

// Goes down level by level: support path, outbox, then a folder named by the hash of the queue
// key, so the key's own characters never reach the path. The two lower levels are each checked and
// then resolved to their real path before use.
QString AttachmentCaptureFiles::folder() {
    if (_resolvedFolder) return *_resolvedFolder;
    if (!QDir().mkpath(_applicationSupport)) throw network::FileSystemException(QString::fromUtf8(invalidFolderText));
    const QString outbox = QDir(_applicationSupport).filePath(QString::fromLatin1(folderName));
    checkedDirectory(outbox);
    // An empty real path (the folder vanished meanwhile) would make QDir fall back to the working folder.
    const QString outboxResolved = QFileInfo(outbox).canonicalFilePath();
    if (outboxResolved.isEmpty()) throw network::FileSystemException(QString::fromUtf8(invalidFolderText));
    const QString own = QDir(outboxResolved).filePath(attachment_cache::sha256Hex(_queueKey));
    checkedDirectory(own);
    const QString resolved = QFileInfo(own).canonicalFilePath();
    if (resolved.isEmpty()) throw network::FileSystemException(QString::fromUtf8(invalidFolderText));
    // Stored last, so a failure above leaves it unset and the next call tries again; after a
    // success, later calls return it without looking at the disk.
    _resolvedFolder = resolved;
    return resolved;
}

QString AttachmentCaptureFiles::captureName(const QString& batchId) {
    if (!isCaptureId(batchId)) throw formatting::FormatException(QString::fromUtf8(invalidIdText));
    return attachment_cache::sha256Hex(batchId) + QStringLiteral(".attachment");
}

QString AttachmentCaptureFiles::ownedCaptureFile(const QString& batchId) {
    const QString name = captureName(batchId);
    return QDir(folder()).filePath(name);
}

// prepare must write the file at the path it is given and return a record whose size is the byte
// count written.
PickedAttachmentFile AttachmentCaptureFiles::stage(
    const QString& batchId, const AttachmentCaptureOwner& owner,
    const std::function<PickedAttachmentFile(const QString& ownedPath)>& prepare) {
    // Nothing is on disk yet when the folder or the name fails.
    const QString owned = ownedCaptureFile(batchId);
    try {
        if (!owner.captureOwnerActive()) throw AttachmentUploadCancelled();
        PickedAttachmentFile staged = prepare(owned);
        // The owner may have ended while prepare ran, and a short or missing file fails the size
        // test; both count as a failed preparation.
        if (!owner.captureOwnerActive() || !isPlainFileOfSize(owned, staged.size)) {
            throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
        }
        return staged;
    } catch (...) {
        // deleteCaptureFiles is noexcept, so the rethrow below passes on the original exception.
        deleteCaptureFiles(batchId);
        throw;
    }
}

PickedAttachmentFile AttachmentCaptureFiles::stageVoiceNote(const QString& batchId,
                                                            const PickedAttachmentFile& recording,
                                                            const AttachmentCaptureOwner& owner) {
    return stage(batchId, owner, [&](const QString& owned) {
        // A recording picked at 5000 bytes that now measures 4800 is refused before the copy; a
        // vanished one measures 0.
        if (QFileInfo(recording.path).size() != recording.size) {
            throw AttachmentUploadException(QString::fromUtf8(recordingChangedText));
        }
        if (!QFile::copy(recording.path, owned)) throw AttachmentUploadException(QString::fromUtf8(notPreparedText));
        PickedAttachmentFile staged = recording;
        staged.path = owned;
        return staged;
    });
}

PickedAttachmentFile AttachmentCaptureFiles::stageCameraPhoto(const QString& batchId, const ChatCameraPhoto& photo,
                                                              const AttachmentCaptureOwner& owner) {
    return stage(batchId, owner, [&](const QString& owned) {
        writeWhole(owned, photo.bytes());
        return PickedAttachmentFile{.path = owned,
                                    .name = QStringLiteral("Foto.") + photo.extension(),
                                    .mimeType = photo.mimeType(),
                                    .kind = AttachmentKind::image,
                                    .size = photo.bytes().size(),
                                    .voiceNote = false,
                                    .durationMs = std::nullopt};
    });
}

PickedAttachmentFile AttachmentCaptureFiles::stageSticker(const QString& batchId, const PhotoSticker& sticker,
                                                          const AttachmentCaptureOwner& owner) {
    return stage(batchId, owner, [&](const QString& owned) {
        const QString name = stickerAttachmentFileName(sticker.id);
        writeWhole(owned, sticker.png);
        return PickedAttachmentFile{.path = owned,
                                    .name = name,
                                    .mimeType = QStringLiteral("image/png"),
                                    .kind = AttachmentKind::image,
                                    .size = sticker.png.size(),
                                    .voiceNote = false,
                                    .durationMs = std::nullopt};
    });
}

std::optional<QString> AttachmentCaptureFiles::stagedRecording(const QString& batchId, std::int64_t size,
                                                               const std::function<bool()>& stillMatches) {
    if (!isCaptureId(batchId)) return std::nullopt;
    try {
        const QString owned = ownedCaptureFile(batchId);
        const QString older = QDir(folder()).filePath(batchId + olderVoiceSuffix);
        const QFileInfo ownedInfo(owned);
        // Moves the older recording only when nothing, not even a dangling link, holds the owned
        // name. stillMatches is asked last, right before the rename.
        if (!ownedInfo.exists() && !ownedInfo.isSymLink() && isPlainFileOfSize(older, size) && stillMatches()) {
            QFile::rename(older, owned);  // a failure leaves the batch without its recording
        }
        // Reads the disk anew, because ownedInfo predates the rename. With size 5000, a 5000-byte
        // .m4a that was just renamed is returned here; a 4000-byte one stays put and, with no
        // owned file, the answer is none.
        if (isPlainFileOfSize(owned, size) && stillMatches()) return owned;
    } catch (...) {
    }
    return std::nullopt;
}

void AttachmentCaptureFiles::deleteCaptureFiles(const QString& batchId) noexcept {
    if (!isCaptureId(batchId)) return;
    try {
        const QDir dir(folder());
        for (const QString& name : {captureName(batchId), batchId + olderVoiceSuffix}) {
            const QString path = dir.filePath(name);
            if (isPlainFile(QFileInfo(path)) && !QFile::remove(path)) return;
        }
    } catch (...) {
    }
}

void AttachmentCaptureFiles::prune(const QStringList& restoredIds, const async::Clock& clock,
                                   const AttachmentCaptureOwner& owner) noexcept {
    try {
        const QString root = folder();
        if (!owner.captureOwnerActive()) return;
        // A file modified exactly at this moment stays; only older ones can go.
        const QDateTime cutOff = clock.now().addSecs(-pruneAgeSeconds);
        // Built once, as the restored ids are fixed for this call; the queue can change, so its
        // ids are read anew for each candidate below.
        const QSet<QString> restored = captureNamesOf(restoredIds);
        // One level, links listed as themselves and skipped below.
        const QFileInfoList entries =
            QDir(root).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!owner.captureOwnerActive()) return;
            const QString name = entry.fileName();
            if (!isPlainFile(entry) || !(isOwnedCaptureName(name) || isOlderVoiceName(name))) continue;
            if (restored.contains(name) || entry.lastModified() >= cutOff) continue;
            // Asked right before the removal, so a batch queued since the listing keeps its file.
            if (owner.captureOwnerActive() && !captureNamesOf(owner.queuedBatchIds()).contains(name)) {
                QFile::remove(entry.filePath());
            }
        }
    } catch (...) {
    }
}

}  // namespace trivalo::conversations
