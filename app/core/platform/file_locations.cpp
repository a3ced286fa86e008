/*
 * Works out the app's folders once, at construction, either from QStandardPaths or as fixed names
 * under a given root. Both ways end in QDir::cleanPath, and no folder is created here.
 */
#include "core/platform/file_locations.h"

#include <QDir>
#include <QStandardPaths>

namespace trivalo::platform {

namespace {

QString standard(QStandardPaths::StandardLocation location) {
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

QString under(const QString& root, const QString& name) {
    // A relative root is resolved against the current directory at this moment; "/tmp/t/" with
    // "Music" gives "/tmp/t/Music".
    return QDir::cleanPath(QDir(root).absoluteFilePath(name));
}

}  // namespace

// AppDataLocation depends on the organisation and application names, so set them on
// QCoreApplication before constructing this.
FileLocations::FileLocations()
    : _applicationSupport(standard(QStandardPaths::AppDataLocation)),
      _temporary(standard(QStandardPaths::TempLocation)),
      _documents(standard(QStandardPaths::DocumentsLocation)),
      _pictures(standard(QStandardPaths::PicturesLocation)),
      _videos(standard(QStandardPaths::MoviesLocation)),
      _music(standard(QStandardPaths::MusicLocation)),
      _downloads(standard(QStandardPaths::DownloadLocation)) {}

FileLocations::FileLocations(const QString& root)
    : _applicationSupport(under(root, QStringLiteral("application-support"))),
      _temporary(under(root, QStringLiteral("temporary"))),
      _documents(under(root, QStringLiteral("Documents"))),
      _pictures(under(root, QStringLiteral("Pictures"))),
      _videos(under(root, QStringLiteral("Videos"))),
      _music(under(root, QStringLiteral("Music"))),
      _downloads(under(root, QStringLiteral("Downloads"))) {}

}  // namespace trivalo::platform
