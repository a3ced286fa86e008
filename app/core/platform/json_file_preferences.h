#pragma once

#include "core/platform/preferences.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace trivalo::platform {

// Preferences kept in one JSON file, rewritten whole and atomically (QSaveFile: a crash or a
// full disk leaves the previous file, never half of one) on every change:
//   {"version":1,"values":{"<key>":{"type":"int","value":3},...}}
// Each entry's text is kept from the load or its last write, so a change serialises only the
// entry it touches: the store may hold thousands of flags (one per photo saved on its own), and
// writing them all anew made every write of the upload queue cost tens of milliseconds.
// Each value carries its type, so 3 and 3.0, a string list and a JSON array stay distinct.
// A file that cannot be parsed is moved aside to "<file>.corrupt" (or .corrupt.N) and the
// preferences start empty: the bad file is kept for diagnosis and never overwritten in place.
// Entries of a type this version does not know are kept on disk untouched but not returned.
// A file that exists but cannot be read (or a corrupt one that cannot be moved aside) leaves
// the preferences empty and every write failing, so that nothing overwrites it.
class JsonFilePreferences final : public Preferences {
public:
    explicit JsonFilePreferences(QString filePath);

    const QString& filePath() const { return _filePath; }
    // Where a corrupt file was moved at load, empty when the file loaded fine.
    const QString& quarantinedFile() const { return _quarantinedFile; }

    std::optional<PreferenceValue> value(const QString& key) const override;
    bool setValue(const QString& key, const PreferenceValue& value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;

private:
    void load();
    static constexpr std::size_t notStored = std::size_t(-1);
    // The place of `key` among the entries, or notStored.
    std::size_t indexOf(const std::string& key) const;
    // The file's text with the entry at `index` replaced by `replacement` (a new last entry for
    // notStored), or left out when `replacement` is null.
    std::string documentWith(std::size_t index, const std::string* replacement) const;
    bool save(const std::string& text) const;

    QString _filePath;
    QString _quarantinedFile;
    bool _readOnly = false;
    nlohmann::ordered_json _values = nlohmann::ordered_json::object();
    // The entries of _values as the file holds them, in the same order.
    std::vector<std::string> _encoded;
    std::size_t _encodedSize = 0;
};

}  // namespace trivalo::platform
