#pragma once

#include <filesystem>

namespace trivalo::host::win32 {

// Where the host keeps its voice notes: the user's local application data, "Trivalo",
// "VoiceNotes". Failure: "recording_failed".
std::filesystem::path voiceNotesFolder();

}  // namespace trivalo::host::win32
