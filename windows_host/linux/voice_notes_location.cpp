/*
 * Joins the folder names onto Qt's generic data location; nothing is created on disk.
 */
#include "voice_notes_location.h"

#include <QStandardPaths>

namespace trivalo::host {

std::filesystem::path voiceNotesFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / "Trivalo" / "VoiceNotes";
}

}  // namespace trivalo::host
