#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::host {

// The folder for caller pictures a toast shows: `<runtime dir>/<identity>.avatars`, inside the
// user's own runtime folder (never a shared temporary folder, where another local user could
// create the folder first and read or swap the pictures). Opened once and then used only
// through its descriptor, so a folder swapped after the check is never written into.
class ToastAvatarFolder {
public:
    ToastAvatarFolder() = default;
    ~ToastAvatarFolder();
    ToastAvatarFolder(const ToastAvatarFolder&) = delete;
    ToastAvatarFolder& operator=(const ToastAvatarFolder&) = delete;

    // Creates the folder (0700) or takes the existing one; refuses a folder that is a link, not a
    // folder, not the user's or open to anyone else. False (no pictures) when `runtimeDir` is
    // empty or not absolute, or `identity` is not a plain name.
    bool open(const std::string& runtimeDir, const std::string& identity);
    bool isOpen() const { return _fd >= 0; }
    const std::string& path() const { return _path; }

    // The names of the plain files in the folder.
    std::vector<std::string> files() const;
    // Creates `name` (failing when it exists, 0600) with `bytes`; false leaves no file behind.
    bool create(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void remove(const std::string& name) const;

private:
    int _fd = -1;
    std::string _path;
};

}  // namespace trivalo::host
