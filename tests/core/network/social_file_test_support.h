#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace trivalo::network::testing {

// What a file upload fails with when the file's length no longer matches the declared one.
inline const QString changedFileText = QStringLiteral("O arquivo mudou durante o envio.");

// Whether this process still holds `path` open: an upload must close its file on every path.
inline bool isOpenHere(const QString& path) {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == wanted) return true;
    }
    return false;
}

}  // namespace trivalo::network::testing
