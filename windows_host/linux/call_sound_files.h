#pragma once

#include <QString>
#include <QStringList>

namespace trivalo::host {

// Where a ringing call's sound comes from: the eight tones the user can choose, shipped beside
// the program, and the desktop sound theme's looping call sound for the standard tone and for a
// tone whose file is missing.
struct CallSoundFiles {
    QString toneFolder;       // holds "aurora.wav" … "luar.wav"
    QStringList dataFolders;  // the XDG data folders, most important first

    // The program's own: `<program folder>/../share/trivalo/call_tones` and $XDG_DATA_DIRS
    // (/usr/local/share:/usr/share when unset or empty, as the base directory rules say).
    static CallSoundFiles installed();

    // The file of tone 1..8 when it exists; empty for tone 0, other numbers and a missing file.
    QString toneFile(int tone) const;
    // The freedesktop theme's "phone-incoming-call" from the first data folder that has it;
    // empty when none has.
    QString themeCallSound() const;
};

}  // namespace trivalo::host
