/*
 * Keeps the entries in a list, so keys() gives them in the order they were first set. setValue and
 * remove both go through writeFails before they touch the list, which counts the attempt even when
 * it fails.
 */
#include "support/fake_preferences.h"

namespace trivalo::platform {

bool FakePreferences::writeFails() {
    ++_writes;
    if (_failAll) {
        return true;
    }
    // Reads and clears the flag in one step, so it fails a single write. While _failAll is set
    // this is not reached and the flag stays armed.
    return std::exchange(_failNext, false);
}

std::optional<PreferenceValue> FakePreferences::value(const QString& key) const {
    for (const auto& [name, stored] : _entries) {
        if (name == key) {
            return stored;
        }
    }
    return std::nullopt;
}

bool FakePreferences::setValue(const QString& key, const PreferenceValue& value) {
    if (writeFails()) {
        return false;
    }
    for (auto& [name, stored] : _entries) {
        if (name == key) {
            stored = value;
            return true;
        }
    }
    _entries.append({key, value});
    return true;
}

bool FakePreferences::remove(const QString& key) {
    if (writeFails()) {
        return false;
    }
    _entries.removeIf([&key](const auto& entry) { return entry.first == key; });
    return true;
}

QStringList FakePreferences::keys() const {
    QStringList result;
    for (const auto& entry : _entries) {
        result << entry.first;
    }
    return result;
}

}  // namespace trivalo::platform
