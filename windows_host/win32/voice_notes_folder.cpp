#include "voice_notes_folder.h"

#include "hresult_check.h"

#include <objbase.h>
#include <shlobj.h>

namespace trivalo::host::win32 {

std::filesystem::path voiceNotesFolder() {
    PWSTR base = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base);
    if (FAILED(found)) {
        CoTaskMemFree(base);
        check(found, "recording_failed");
    }
    std::filesystem::path folder(base);
    CoTaskMemFree(base);
    return folder / L"Trivalo" / L"VoiceNotes";
}

}  // namespace trivalo::host::win32
