/*
 * Puts this program on the user's desktop: a launcher entry that names it as the opener of the
 * trivalo scheme, an icon, and a line in the default-handler list. Registration runs in that
 * order, and a failed entry or one belonging to someone else ends it before the icon and the list
 * are touched. The entry's text is built in full first and compared with what is on disk, so an
 * unchanged entry is not rewritten. The entry and the list are replaced whole through one helper.
 */
#include "desktop_entry.h"

#include "notices/notice_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace trivalo::host {
namespace {

const QString kSchemeMimeType = QStringLiteral("x-scheme-handler/trivalo");
// Written into the entry's text and searched for again when an entry is already on disk. Changing
// it would make entries from earlier runs count as someone else's, and they would no longer be
// updated.
const QString kOwnerLine = QStringLiteral("X-Trivalo-Host=true");
const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

QString entryFileName() { return QLatin1String(kDesktopEntryId) + QStringLiteral(".desktop"); }

// An absolute folder from the environment, else the default below the home folder.
QString xdgFolder(const char* variable, const char* fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // A relative value such as "data" is ignored, just like an empty one.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::home().filePath(QLatin1String(fallbackBelowHome));
}

// The escapes of a desktop entry's text value.
QString escapedValue(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        // A raw line break in a value would end its line and let the rest be read as another key.
        // Backslash is escaped as well, so that a literal "\n" in the text stays distinct from an
        // escaped line break.
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before that
    // leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The program's mark (the round speech mark of its Windows icon) for launchers and notices.
QImage drawMark(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    const double centre = size / 2.0;
    const double radius = size * 0.44;
    // The image starts uninitialised, so every pixel is set, the transparent ones too. Coordinates
    // are tested at pixel centres. For size 48 the disc has centre 24 and radius 21.12, and the
    // white dots have radius 3.36 at x 14.4, 24 and 33.6.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const bool inside = (px - centre) * (px - centre) + (py - centre) * (py - centre) <= radius * radius;
            const bool tail = px < size * 0.42 && py > size * 0.62 && (size - py) > (px - size * 0.06) * 0.8;
            QRgb colour = qRgba(0, 0, 0, 0);
            if (inside || tail) {
                colour = qRgb(0x25, 0xA0, 0x7A);
                for (double dot : {0.30, 0.50, 0.70}) {
                    const double dx = px - size * dot;
                    const double dy = py - centre;
                    if (dx * dx + dy * dy <= size * 0.07 * size * 0.07) colour = qRgb(0xFF, 0xFF, 0xFF);
                }
            }
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// An icon already there is the theme's or an earlier run's; either way it is left alone.
void installIcon(const QString& iconsFolder) {
    // The folder name states the size, so it must agree with the size passed to drawMark.
    const QString path = QDir(iconsFolder).filePath(QStringLiteral("48x48/apps/%1.png").arg(QLatin1String(kDesktopEntryId)));
    if (QFileInfo::exists(path) || !QDir().mkpath(QFileInfo(path).absolutePath())) return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && drawMark(48).save(&file, "PNG")) {
        file.commit();
    } else {
        file.cancelWriting();
    }
}

// The key of a "key=value" line, spaces around it ignored; empty for other lines.
QString keyOf(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

// Adds "x-scheme-handler/trivalo=trivalo.desktop" to the user's default applications unless
// the list names a handler for the scheme already (ours, or one the user chose).
bool ensureSchemeDefault(const QString& listPath) {
    QFile file(listPath);
    QString text;
    if (file.exists()) {
        // A list that exists but can't be read is a failure, not an empty list: going on would
        // replace the user's other defaults with this single line.
        if (!file.open(QIODevice::ReadOnly)) return false;
        text = QString::fromUtf8(file.readAll());
        file.close();
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into a last empty element, and so does an empty file.
    // Dropping it keeps the break added on writing from growing the file by a blank line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    const QString handlerLine = kSchemeMimeType + QLatin1Char('=') + entryFileName();

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The next header ends the group. The same key under another group, such as added
            // associations, does not count as a default.
            if (group >= 0) break;
            if (line == kDefaultsGroup) group = i;
        } else if (group >= 0 && keyOf(line) == kSchemeMimeType) {
            return true;
        }
    }
    if (group >= 0) {
        // Directly below the header, which is certain to be inside the group whatever follows it.
        lines.insert(group + 1, handlerLine);
    } else {
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) lines.append(QString());
        lines.append(kDefaultsGroup);
        lines.append(handlerLine);
    }
    return writeAtomically(listPath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

DesktopEntryOutcome ensureEntry(const QString& path, const QByteArray& wanted) {
    QFile existing(path);
    if (existing.exists()) {
        // Without its content nobody can tell whose entry it is, so it is not overwritten.
        if (!existing.open(QIODevice::ReadOnly)) return DesktopEntryOutcome::Failed;
        const QByteArray present = existing.readAll();
        if (present == wanted) return DesktopEntryOutcome::Unchanged;
        const QStringList lines = QString::fromUtf8(present).split(QLatin1Char('\n'));
        const bool ours = std::any_of(lines.begin(), lines.end(),
                                      [](const QString& line) { return line.trimmed() == kOwnerLine; });
        if (!ours) return DesktopEntryOutcome::NotOurs;
    }
    return writeAtomically(path, wanted) ? DesktopEntryOutcome::Written : DesktopEntryOutcome::Failed;
}

}  // namespace

DesktopEntryFolders desktopEntryFolders() {
    const QString data = xdgFolder("XDG_DATA_HOME", ".local/share");
    // All three fields are QString, so the order here must follow the struct's: applications,
    // config, icons. A swap would still compile.
    return {QDir(data).filePath(QStringLiteral("applications")), xdgFolder("XDG_CONFIG_HOME", ".config"),
            QDir(data).filePath(QStringLiteral("icons/hicolor"))};
}

QString desktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote =
        argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString out;
    for (QChar c : argument) {
        // Inside double quotes only these four need a backslash; the other reserved characters are
        // covered by the quotes themselves. "%" does not cause quoting but is doubled either way.
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))) {
            out += QLatin1Char('\\');
        }
        out += c;
        // A lone % would start a field code.
        if (c == QLatin1Char('%')) out += QLatin1Char('%');
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString desktopEntryText(const QString& appName, const QString& program) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + escapedValue(appName) + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + QLatin1String(kDesktopEntryId) + QLatin1Char('\n');
    // Two layers of escaping, argument first, then text value: /opt/a b$ becomes "/opt/a b\$" and
    // then "/opt/a b\\$", quotes included. The %u is added afterwards, so it stays a field code
    // that the launcher replaces with the link.
    text += QStringLiteral("Exec=") + escapedValue(desktopExecArgument(program)) + QStringLiteral(" %u\n");
    text += QStringLiteral("MimeType=") + kSchemeMimeType + QStringLiteral(";\n");
    text += QStringLiteral("Categories=Network;InstantMessaging;\n");
    text += kOwnerLine + QLatin1Char('\n');
    return text;
}

DesktopEntryOutcome registerDesktopEntry(const DesktopEntryFolders& folders, const QString& appName,
                                         const QString& program) {
    const QString entryPath = QDir(folders.applications).filePath(entryFileName());
    const DesktopEntryOutcome outcome = ensureEntry(entryPath, desktopEntryText(appName, program).toUtf8());
    // Unchanged goes on as well, so a missing icon or default handler is restored on a later
    // start.
    if (outcome == DesktopEntryOutcome::Failed || outcome == DesktopEntryOutcome::NotOurs) return outcome;
    installIcon(folders.icons);
    if (!ensureSchemeDefault(QDir(folders.config).filePath(QStringLiteral("mimeapps.list")))) {
        return DesktopEntryOutcome::Failed;
    }
    return outcome;
}

void registerThisProgramOnTheDesktop() {
    // Binding the reference to a member keeps the whole temporary config alive until the function
    // ends.
    const std::u16string& name = notices::NoticeConfig{}.appName;
    const QString appName = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    // The application object must exist by now, since the path comes from it. A program started
    // from a new location yields a different Exec line, and its own older entry is then rewritten.
    const DesktopEntryOutcome outcome =
        registerDesktopEntry(desktopEntryFolders(), appName, QCoreApplication::applicationFilePath());
    if (outcome == DesktopEntryOutcome::Failed) {
        qWarning().noquote() << "the desktop entry could not be written; trivalo:// links will not reach this program";
    } else if (outcome == DesktopEntryOutcome::NotOurs) {
        qWarning().noquote() << "an entry" << entryFileName() << "written by someone else is left as it is";
    }
}

}  // namespace trivalo::host
