#pragma once

#include <QString>

namespace trivalo::host {

// The desktop's name for this application: its entry is "trivalo.desktop", and notices name it
// in their "desktop-entry" hint so the desktop files them under it.
inline constexpr const char* kDesktopEntryId = "trivalo";

// Where the entry and the user's default handlers live: $XDG_DATA_HOME/applications and
// $XDG_CONFIG_HOME (~/.local/share/applications and ~/.config when unset or not absolute).
struct DesktopEntryFolders {
    QString applications;
    QString config;
    QString icons;  // the user's hicolor icon theme
};
DesktopEntryFolders desktopEntryFolders();

// One argument of an Exec line: quoted, with its specials escaped, only when it holds a
// character the desktop reads as syntax.
QString desktopExecArgument(const QString& argument);

// The entry's full text: the name and icon, the program started with the link (%u) and the
// trivalo:// scheme as what it handles. It carries X-Trivalo-Host=true, which marks an entry
// this program wrote and may bring up to date.
QString desktopEntryText(const QString& appName, const QString& program);

enum class DesktopEntryOutcome {
    Written,    // created, or an older entry of ours replaced
    Unchanged,  // already says the same
    NotOurs,    // an entry somebody else wrote is left as it is
    Failed,
};

// Writes trivalo.desktop (a temporary file moved over the target) and makes it the user's
// default handler of x-scheme-handler/trivalo in mimeapps.list unless the user chose one
// already, so that trivalo://contact/… links opened anywhere start `program` with the link.
DesktopEntryOutcome registerDesktopEntry(const DesktopEntryFolders& folders, const QString& appName,
                                         const QString& program);

// The host's registration at start: this program under the default app name, in the user's
// folders. Failures are logged and otherwise ignored: links then just do not reach it.
void registerThisProgramOnTheDesktop();

}  // namespace trivalo::host
