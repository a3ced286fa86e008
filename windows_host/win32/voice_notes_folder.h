#pragma once

#include <string>
#include <string_view>

namespace trivalo::host::win32 {

// Where the host keeps its voice notes: the user's local application data, "Trivalo",
// "VoiceNotes". Throws "recording_failed".
std::wstring voiceNotesFolder();

// A fresh "voice-{GUID}.m4a" path in `folder`, which is created when missing and must be a real
// directory (a link could lead the notes anywhere). Throws "recording_failed".
std::wstring newNotePath(const std::wstring& folder);

// Deletes the notes left by earlier runs: plain files named as notes are, last written more
// than 24 hours ago. Anything else in the folder stays; a folder that cannot be listed is left.
void sweepNotes(const std::wstring& folder);

// "voice-{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.m4a", hexadecimal digits of either case.
bool isNoteFileName(std::wstring_view name);

}  // namespace trivalo::host::win32
