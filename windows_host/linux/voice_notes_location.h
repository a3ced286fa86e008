#pragma once

#include <filesystem>

namespace trivalo::host {

// Where this machine keeps the host's voice notes: "Trivalo/VoiceNotes" in the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share).
std::filesystem::path voiceNotesFolder();

}  // namespace trivalo::host
