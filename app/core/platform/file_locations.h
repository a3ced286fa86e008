#pragma once

#include <QString>

namespace trivalo::platform {

// The folders the app reads and writes. By default the platform's standard folders
// (QStandardPaths); a test roots every folder under one folder of its own so that nothing
// touches the real home. Paths are absolute and may not exist yet: whoever writes creates them.
class FileLocations {
public:
    FileLocations();
    // Every folder becomes a subfolder of `root`: application-support, temporary, Documents,
    // Pictures, Videos, Music, Downloads.
    explicit FileLocations(const QString& root);

    const QString& applicationSupport() const { return _applicationSupport; }
    const QString& temporary() const { return _temporary; }
    const QString& documents() const { return _documents; }
    const QString& pictures() const { return _pictures; }
    const QString& videos() const { return _videos; }
    const QString& music() const { return _music; }
    const QString& downloads() const { return _downloads; }

private:
    QString _applicationSupport;
    QString _temporary;
    QString _documents;
    QString _pictures;
    QString _videos;
    QString _music;
    QString _downloads;
};

}  // namespace trivalo::platform
