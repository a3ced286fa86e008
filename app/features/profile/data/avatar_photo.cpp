/*
 * Decides whether bytes or a file can serve as a profile photo, and keeps camera photos in
 * temporary files. Bytes pass a fixed chain of size, signature, structural completeness and trial
 * decode, and the first step that fails throws an AvatarPhotoException naming the issue. A picked
 * file is read, checked and left in place, while a camera photo is checked first and then written
 * to a folder of its own. A mutex-guarded map of the written files lets the release step tell the
 * two kinds apart.
 */
#include "features/profile/data/avatar_photo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace trivalo::profile {

QString message(AvatarPhotoIssue issue) {
    switch (issue) {
    case AvatarPhotoIssue::tooLarge:
        return QStringLiteral("A foto excede o limite de 5 MiB. Escolha uma imagem menor.");
    case AvatarPhotoIssue::unsupportedFormat:
        return QStringLiteral("Escolha uma foto JPEG, PNG, GIF ou WebP.");
    case AvatarPhotoIssue::invalidImage:
        return QStringLiteral("A imagem é inválida ou está incompleta. Escolha outra foto.");
    case AvatarPhotoIssue::unreadable:
        return QStringLiteral("Não foi possível ler a foto. Escolha o arquivo novamente.");
    }
    return {};
}

QStringList avatarFileExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
            QStringLiteral("webp")};
}

QString avatarFileSubtype(const QString& path) {
    // Only the last dot counts: "me.old.JPG" gives "jpeg", and a name with no dot has an empty
    // extension and is refused.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    if (!avatarFileExtensions().contains(extension)) throw AvatarPhotoException(AvatarPhotoIssue::unsupportedFormat);
    return extension == u"jpg" ? QStringLiteral("jpeg") : extension;
}

namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    // Where char is signed, a byte from 0x80 up would sign-extend and spoil the higher bits
    // without this cast. The caller must make sure four bytes exist at the offset.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 littleEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

// Walks the chunks from byte 8, just past the signature. A chunk is a 4-byte length, a 4-byte
// type, the data and a 4-byte checksum, so an IHDR of length 13 moves the offset from 8 to 33. The
// 64-bit sums cannot wrap on a huge declared length.
bool completePng(const QByteArray& bytes) {
    qint64 offset = 8;
    while (offset + 8 <= bytes.size()) {
        const qint64 length = bigEndian32(bytes, offset);
        const QByteArray type = bytes.mid(offset + 4, 4);
        if (offset + length + 12 > bytes.size()) return false;
        if (type == "IEND") return length == 0;
        offset += length + 12;
    }
    return false;
}

bool completeJpeg(const QByteArray& bytes) {
    return bytes.indexOf(QByteArray("\xFF\xD9", 2), 1) >= 1;
}

bool completeGif(const QByteArray& bytes) {
    // Zero padding after the trailer is tolerated, so a file ending in 3B 00 00 still passes.
    qsizetype last = bytes.size() - 1;
    while (last >= 0 && bytes.at(last) == '\0') --last;
    return last >= 0 && bytes.at(last) == ';';
}

bool completeWebp(const QByteArray& bytes) {
    // The size field leaves out the first 8 bytes, so a declared 100 needs at least 108. Widening
    // to 64 bits keeps the sum from wrapping near the 32-bit maximum.
    return quint64(bytes.size()) >= quint64(littleEndian32(bytes, 4)) + 8;
}

bool complete(const QByteArray& bytes, const QString& subtype) {
    if (subtype == u"png") return completePng(bytes);
    if (subtype == u"jpeg") return completeJpeg(bytes);
    if (subtype == u"gif") return completeGif(bytes);
    return completeWebp(bytes);
}

bool decodes(const QByteArray& bytes, const QString& subtype) {
    const QByteArray format = subtype.toLatin1();
    // A build without a decoder for the format relies on the structural checks above and on
    // the server's own check; the Windows build ships decoders for all four formats.
    if (!QImageReader::supportedImageFormats().contains(format)) return true;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setScaledSize(QSize(1, 1));
    if (!reader.canRead()) return false;
    // Every frame must decode, not just the first: a broken later frame fails on other screens.
    const int declared = std::max(reader.imageCount(), 1);
    // The floor of 1 keeps a still image from skipping this loop, as imageCount() can answer 0 or
    // less.
    for (int i = 0; i < declared; ++i) {
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) return false;
    }
    return true;
}

}  // namespace

std::optional<QString> detectedAvatarSubtype(const QByteArray& bytes) {
    // WebP needs the longest look, up to byte 11, and completeWebp relies on this minimum when it
    // reads its size field.
    if (bytes.size() < 12) return std::nullopt;
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return QStringLiteral("png");
    if (bytes.startsWith("GIF8") && (bytes.mid(4, 2) == "7a" || bytes.mid(4, 2) == "9a"))
        return QStringLiteral("gif");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("webp");
    if (bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3))) return QStringLiteral("jpeg");
    return std::nullopt;
}

void validateAvatarImage(const QByteArray& bytes, const QString& expectedSubtype) {
    if (bytes.size() > maxAvatarBytes) throw AvatarPhotoException(AvatarPhotoIssue::tooLarge);
    if (bytes.isEmpty()) throw AvatarPhotoException(AvatarPhotoIssue::invalidImage);
    // PNG bytes named .jpg fail here, and so do unknown signatures, since an empty optional equals
    // no subtype.
    if (detectedAvatarSubtype(bytes) != expectedSubtype) throw AvatarPhotoException(AvatarPhotoIssue::invalidImage);
    if (!complete(bytes, expectedSubtype) || !decodes(bytes, expectedSubtype))
        throw AvatarPhotoException(AvatarPhotoIssue::invalidImage);
}

QByteArray readAvatarSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    const qint64 length = file.size();
    if (length > maxAvatarBytes) throw AvatarPhotoException(AvatarPhotoIssue::tooLarge);
    if (length == 0) throw AvatarPhotoException(AvatarPhotoIssue::invalidImage);
    const QByteArray bytes = file.read(length);
    // A file that changed while we read it may be half written; the user should pick it again.
    if (bytes.size() != length || QFileInfo(path).size() != length)
        throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    return bytes;
}

QString validatedAvatarFile(const QString& path) {
    const QString subtype = avatarFileSubtype(QFileInfo(path).fileName().toLower());
    validateAvatarImage(readAvatarSource(path), subtype);
    return path;
}

namespace {

// Files this module wrote, with the private folder made for each. Only these are ever deleted.
QMutex ownedMutex;
// Callers hold ownedMutex for as long as they use this reference.
QMap<QString, QString>& ownedDirectories() {
    static QMap<QString, QString> owned;
    return owned;
}

}  // namespace

QString writeCameraAvatar(const QByteArray& bytes, bool isJpeg) {
    validateAvatarImage(bytes, isJpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
    QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/profile-photo-XXXXXX"));
    if (!directory.isValid()) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    // Without this the folder would vanish on return; from here on its removal is up to
    // releaseTemporaryAvatar.
    directory.setAutoRemove(false);
    const QString path = directory.filePath(isJpeg ? QStringLiteral("avatar.jpg") : QStringLiteral("avatar.png"));
    {
        // Registered before writing, so that the failure path below can release it. The lock must
        // end with this block, because releaseTemporaryAvatar takes the same non-recursive mutex
        // and would deadlock.
        QMutexLocker lock(&ownedMutex);
        ownedDirectories().insert(path, directory.path());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        releaseTemporaryAvatar(path);
        throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    }
    return path;
}

void releaseTemporaryAvatar(const QString& path) {
    QString directory;
    {
        QMutexLocker lock(&ownedMutex);
        // take() looks up and forgets in one locked step, so a second release of the same path
        // finds nothing and does nothing.
        directory = ownedDirectories().take(path);
    }
    if (directory.isEmpty()) return;
    // The file goes first, since rmdir refuses a folder that is not empty.
    QFile::remove(path);
    QDir().rmdir(directory);
}

}  // namespace trivalo::profile
