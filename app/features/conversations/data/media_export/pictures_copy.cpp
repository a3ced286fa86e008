/*
 * Copies a received file into a folder under the first free name. copyToPictures checks the name,
 * makes the folder and opens the source before it creates a target, so a failure in those steps
 * leaves no file behind. streamCopy then moves the bytes, and the Pictures entry point adds only a
 * check for a blank folder path.
 */
#include "features/conversations/data/media_export/pictures_copy.h"

#include "base/json_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace trivalo::conversations {

namespace {

constexpr qint64 copyChunk = 256 * 1024;

void streamCopy(QFile& from, QFile& to) {
    QByteArray buffer;
    while (true) {
        buffer = from.read(copyChunk);
        // An empty read means either the end or an error, and only error() tells them apart.
        if (buffer.isEmpty()) {
            if (from.error() != QFileDevice::NoError) {
                throw MediaSaveFileException(from.errorString());
            }
            break;
        }
        if (to.write(buffer) != buffer.size()) {
            throw MediaSaveFileException(to.errorString());
        }
    }
    // QFile buffers writes, so a full disk may show up only here.
    if (!to.flush()) {
        throw MediaSaveFileException(to.errorString());
    }
}

}  // namespace

QString copyToPictures(const QString& source, const QString& folder, const QString& fileName) {
    // Anchored with \A and \z, because "$" would also accept a newline at the end.
    static const QRegularExpression accepted(QStringLiteral("\\A[a-zA-Z0-9_-]+\\.[a-zA-Z0-9]+\\z"));
    if (!accepted.match(fileName).hasMatch()) {
        throw formatting::FormatException(QStringLiteral("Nome de arquivo inválido."));
    }
    if (!QDir().mkpath(folder)) {
        throw MediaSaveFileException(QStringLiteral("Cannot create the folder ") + folder);
    }
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = fileName.left(dot);
    const QString extension = fileName.mid(dot);

    QFile source_(source);
    if (!source_.open(QIODevice::ReadOnly)) {
        throw MediaSaveFileException(source_.errorString());
    }
    for (int number = 0;; ++number) {
        const QString name = number == 0 ? fileName : stem + QStringLiteral(" (%1)").arg(number) + extension;
        const QString path = folder + u'/' + name;
        QFile target(path);
        // NewOnly makes the test for a free name and the creation one step. The check after a
        // failure only tells a taken name, which moves on to the next number, from a real error
        // such as a folder without write permission.
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A dangling link is taken too: creating through it would write elsewhere.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
                continue;
            }
            throw MediaSaveFileException(target.errorString());
        }
        try {
            streamCopy(source_, target);
        } catch (...) {
            // Closed before the removal, because Windows does not normally delete a file that is
            // still open.
            target.close();
            QFile::remove(path);
            throw;
        }
        target.close();
        return path;
    }
}

QString saveReceivedFileToPictures(const QString& picturesFolder, const QString& source, const QString& fileName) {
    if (picturesFolder.trimmed().isEmpty()) {
        throw MediaSaveFileException(QStringLiteral("Pasta Imagens indisponível."));
    }
    return copyToPictures(source, picturesFolder, fileName);
}

}  // namespace trivalo::conversations
