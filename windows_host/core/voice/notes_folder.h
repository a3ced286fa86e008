#pragma once

#include "clock.h"

#include <filesystem>
#include <string_view>

namespace trivalo::host::voice {

// Notes left behind by an earlier run are deleted once they are this old.
inline constexpr std::chrono::hours kStaleNoteAge{24};

// A fresh, empty note file "voice-{GUID}.m4a" in `folder`, readable by its owner only. The folder
// is created when missing, kept private to its owner, and must be a real directory: a link
// could lead the notes anywhere. Failure: "recording_failed".
std::filesystem::path newNotePath(const std::filesystem::path& folder);

// Deletes notes of earlier runs: plain files named as notes are, last written more than
// kStaleNoteAge before now. Anything else in the folder stays; a folder that cannot be listed
// is left as it is.
void sweepNotes(const std::filesystem::path& folder, const Clock& clock);

// "voice-{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.m4a", hexadecimal digits of either case.
bool isNoteFileName(std::string_view name);

}  // namespace trivalo::host::voice
