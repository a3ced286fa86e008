#include "voice_notes_folder.h"

#include "media_failure.h"

#include <objbase.h>
#include <shlobj.h>

#include <cwctype>

namespace trivalo::host::win32 {
namespace {

constexpr ULONGLONG kSweepAge100ns = 24ULL * 3600 * 10'000'000;

bool isRealDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Creates each missing folder of `path` from its root down.
void createFolders(const std::wstring& path) {
    for (std::size_t at = path.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = path.find_first_of(L"\\/", at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
}

ULONGLONG ticksOf(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::wstring voiceNotesFolder() {
    PWSTR base = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base);
    if (FAILED(found)) {
        CoTaskMemFree(base);
        throw MediaFailure("recording_failed", found);
    }
    std::wstring folder = std::wstring(base) + L"\\Trivalo\\VoiceNotes";
    CoTaskMemFree(base);
    return folder;
}

std::wstring newNotePath(const std::wstring& folder) {
    createFolders(folder);
    if (!isRealDirectory(folder)) throw MediaFailure("recording_failed", E_FAIL);
    GUID id{};
    const HRESULT made = CoCreateGuid(&id);
    if (FAILED(made)) throw MediaFailure("recording_failed", made);
    wchar_t text[39] = {};
    // Registry form: braces, upper-case digits, 38 characters.
    if (StringFromGUID2(id, text, 39) != 39) throw MediaFailure("recording_failed", E_FAIL);
    return folder + L"\\voice-" + text + L".m4a";
}

void sweepNotes(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    FILETIME nowTime{};
    GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = ticksOf(nowTime);
    do {
        const bool plain = (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        const ULONGLONG written = ticksOf(entry.ftLastWriteTime);
        if (plain && isNoteFileName(entry.cFileName) && now > written && now - written > kSweepAge100ns) {
            DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

bool isNoteFileName(std::wstring_view name) {
    if (name.size() != 48 || !name.starts_with(L"voice-{") || !name.ends_with(L"}.m4a")) return false;
    for (std::size_t i = 7; i < 43; ++i) {
        const bool dash = i == 15 || i == 20 || i == 25 || i == 30;
        if (dash ? name[i] != L'-' : !std::iswxdigit(name[i])) return false;
    }
    return true;
}

}  // namespace trivalo::host::win32
