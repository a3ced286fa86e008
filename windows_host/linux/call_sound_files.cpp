/*
 * Finds sound files on disk by building candidate paths and returning the absolute path of one
 * that exists as a regular file, or an empty string.
 */
#include "call_sound_files.h"

#include "notices/notice_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace trivalo::host {

CallSoundFiles CallSoundFiles::installed() {
    CallSoundFiles files;
    // cleanPath folds the ".." as text: a program in /opt/app/bin gets
    // /opt/app/share/trivalo/call_tones.
    files.toneFolder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/trivalo/call_tones"));
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Empty parts are dropped, so a value of only ":" leaves no folder and gets the defaults
    // below, as an unset variable does.
    files.dataFolders = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (files.dataFolders.isEmpty()) {
        files.dataFolders = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }
    return files;
}

QString CallSoundFiles::toneFile(int tone) const {
    const std::u16string name = notices::callToneFile(tone);
    // An empty folder must stop here, because QDir would take it as the current directory.
    if (name.empty() || toneFolder.isEmpty()) return {};
    const QFileInfo file(QDir(toneFolder).filePath(QString::fromStdU16String(name)));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

QString CallSoundFiles::themeCallSound() const {
    for (const QString& folder : dataFolders) {
        // The base directory rules allow only absolute folders; a relative one would resolve
        // against wherever the program happened to start.
        if (!QDir::isAbsolutePath(folder)) continue;
        const QFileInfo file(
            QDir(folder).filePath(QStringLiteral("sounds/freedesktop/stereo/phone-incoming-call.oga")));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

}  // namespace trivalo::host
