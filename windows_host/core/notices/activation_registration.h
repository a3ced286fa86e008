#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trivalo::host::notices {

// One open key of the current user's registry, as the activator's registration sees it.
class RegistryKey {
public:
    enum class Presence { Missing, Present, Failed };
    struct Stored {
        Presence presence = Presence::Failed;
        uint32_t bytes = 0;  // with the terminating NUL
    };

    virtual ~RegistryKey() = default;
    // Looks a value up among the text values only.
    virtual Stored query(std::u16string_view name) = 0;
    // The value's `bytes / 2` units as stored (its NUL included); nothing on failure.
    virtual std::optional<std::u16string> read(std::u16string_view name, uint32_t bytes) = 0;
    // Stores `text` and its terminating NUL as a text value.
    virtual bool write(std::u16string_view name, std::u16string_view text) = 0;
};

// The current user's registry, and how the system compares stored text.
class Registry {
public:
    virtual ~Registry() = default;
    // Opens the key below the current user's root, creating it when missing; null on failure.
    virtual std::unique_ptr<RegistryKey> createKey(std::u16string_view path) = 0;
    // Ordinal comparison ignoring letter case.
    virtual bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) = 0;
};

// A missing value is written; one that holds `text` in any letter case is kept; any other
// stored value (a differing text, an odd or out-of-range size, a failed read) fails and is
// left as it is, since it belongs to whoever wrote it.
bool ensureRegistryValue(RegistryKey& key, std::u16string_view name, std::u16string_view text,
                         Registry& registry);

// The activator's class as this program's local server and the identity's custom activator and
// display name. Stops at the first value that fails: the identity's key is opened only once
// both class values hold, and its display name only after the activator value.
bool writeActivatorRegistration(Registry& registry, std::u16string_view executablePath, std::u16string_view aumid,
                                std::u16string_view clsidText, std::u16string_view displayName);

inline constexpr std::size_t kShortcutNameUnits = 52;

// The shortcut's name: the display name's first 52 units with controls, the nine characters a
// file name cannot hold (\ / : * ? " < > |) and full stops turned into underscores.
std::u16string shortcutName(std::u16string_view displayName);
// "name (suffix).lnk".
std::u16string shortcutFileName(std::u16string_view displayName, std::u16string_view suffix);

// The file system and the shell link object as the Start-menu shortcut step uses them.
class ShortcutFiles {
public:
    enum class Existing { Missing, File, NotAFile, Failed };

    virtual ~ShortcutFiles() = default;
    // NotAFile for a folder or a reparse point.
    virtual Existing probe(const std::u16string& path) = 0;
    // The link at `path` targets this program without arguments and carries this identity.
    virtual bool matches(const std::u16string& path) = 0;
    // Builds the link object (target, icon, working folder, identity); false on failure.
    virtual bool prepareLink() = 0;
    // A fresh temporary file in the shortcut's folder; nothing on failure.
    virtual std::optional<std::u16string> temporaryFile() = 0;
    virtual bool saveLink(const std::u16string& temporary) = 0;
    // Moves with write-through and never over an existing file.
    virtual bool moveWithoutReplacing(const std::u16string& from, const std::u16string& to) = 0;
    virtual void remove(const std::u16string& path) = 0;
    // Tells the shell that a new item appeared.
    virtual void announce(const std::u16string& path) = 0;
};

// An existing shortcut is never rewritten: it passes only when it matches. A missing one is
// saved beside and moved in; when another process moved its own in first, that one is judged.
bool ensureShortcut(ShortcutFiles& files, const std::u16string& path);

}  // namespace trivalo::host::notices
