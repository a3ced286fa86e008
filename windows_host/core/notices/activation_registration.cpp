/*
 * Puts in place what the system needs to start this program from a notification: class and
 * identity values in the user's registry, and a Start-menu shortcut. Both halves keep one rule: a
 * missing item is created, an existing one passes when it already agrees, and a conflicting one
 * makes the step fail. System access goes through the Registry, RegistryKey and ShortcutFiles
 * interfaces, so the functions here hold just the decisions and the order of steps.
 */
#include "activation_registration.h"

namespace trivalo::host::notices {
namespace {

constexpr uint32_t kMaxStoredBytes = 65536;

bool isForbiddenInShortcutName(char16_t unit) {
    if (unit < 0x20) return true;
    switch (unit) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|': case u'.':
        return true;
    default:
        return false;
    }
}

std::u16string joinKey(std::u16string_view a, std::u16string_view b, std::u16string_view c = {}) {
    std::u16string path(a);
    path.append(u"\\").append(b);
    if (!c.empty()) path.append(u"\\").append(c);
    return path;
}

}  // namespace

bool ensureRegistryValue(RegistryKey& key, std::u16string_view name, std::u16string_view text,
                         Registry& registry) {
    const RegistryKey::Stored stored = key.query(name);
    if (stored.presence == RegistryKey::Presence::Missing) return key.write(name, text);
    if (stored.presence != RegistryKey::Presence::Present) return false;
    if (stored.bytes % 2 != 0 || stored.bytes < 1 || stored.bytes > kMaxStoredBytes) return false;
    // Two bytes for each UTF-16 unit plus the NUL: a text of 3 units must be stored as exactly 8
    // bytes. A different size cannot match, so the value is not even read.
    const uint64_t wanted = (static_cast<uint64_t>(text.size()) + 1) * 2;
    if (stored.bytes != wanted) return false;
    const std::optional<std::u16string> units = key.read(name, stored.bytes);
    if (!units || units->size() != text.size() + 1) return false;
    return registry.equalIgnoringCase(std::u16string_view(*units).substr(0, text.size()), text);
}

bool writeActivatorRegistration(Registry& registry, std::u16string_view executablePath, std::u16string_view aumid,
                                std::u16string_view clsidText, std::u16string_view displayName) {
    std::unique_ptr<RegistryKey> server =
        registry.createKey(joinKey(u"Software\\Classes\\CLSID", clsidText, u"LocalServer32"));
    if (!server) return false;
    // The default value is a command line, so the path is quoted to stay one argument when it
    // contains spaces. ServerExecutable below takes the bare path.
    std::u16string quoted = u"\"";
    quoted.append(executablePath).append(u"\"");
    if (!ensureRegistryValue(*server, u"", quoted, registry)) return false;
    if (!ensureRegistryValue(*server, u"ServerExecutable", executablePath, registry)) return false;

    std::unique_ptr<RegistryKey> identity = registry.createKey(joinKey(u"Software\\Classes\\AppUserModelId", aumid));
    if (!identity) return false;
    return ensureRegistryValue(*identity, u"CustomActivator", clsidText, registry) &&
           ensureRegistryValue(*identity, u"DisplayName", displayName, registry);
}

std::u16string shortcutName(std::u16string_view displayName) {
    std::u16string name(displayName.substr(0, kShortcutNameUnits));
    // Replaced one for one, so the length stays within the cut: "a.b:c" becomes "a_b_c".
    for (char16_t& unit : name) {
        if (isForbiddenInShortcutName(unit)) unit = u'_';
    }
    return name;
}

std::u16string shortcutFileName(std::u16string_view displayName, std::u16string_view suffix) {
    std::u16string file = shortcutName(displayName);
    file.append(u" (").append(suffix).append(u").lnk");
    return file;
}

bool ensureShortcut(ShortcutFiles& files, const std::u16string& path) {
    switch (files.probe(path)) {
    case ShortcutFiles::Existing::File:
        return files.matches(path);
    case ShortcutFiles::Existing::Missing:
        break;
    case ShortcutFiles::Existing::NotAFile:
    case ShortcutFiles::Existing::Failed:
        return false;
    }
    if (!files.prepareLink()) return false;
    // The link is written under a temporary name first, so a failed or interrupted save leaves no
    // half-written shortcut at the final path.
    const std::optional<std::u16string> temporary = files.temporaryFile();
    if (!temporary) return false;
    if (!files.saveLink(*temporary)) {
        files.remove(*temporary);
        return false;
    }
    if (!files.moveWithoutReplacing(*temporary, path)) {
        files.remove(*temporary);
        return files.matches(path);
    }
    // Reached when this call put the file there; a shortcut that already existed or was moved in
    // by another process is not announced.
    files.announce(path);
    return true;
}

}  // namespace trivalo::host::notices
