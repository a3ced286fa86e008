/*
 * Holds the preferences in two parallel forms: JSON entries in _values and each entry's serialised
 * text in _encoded, both filled from the file by the constructor. A change encodes its entry,
 * finds its index, builds the whole file text, saves it, and only then updates memory, so a failed
 * write leaves memory as it was. Reads decode from _values on demand. One index addresses both
 * forms, so their order must stay the same, and _encodedSize must equal the summed length of
 * _encoded.
 */
#include "core/platform/json_file_preferences.h"

#include "base/json_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>

Q_LOGGING_CATEGORY(lcPreferences, "trivalo.platform.preferences")

namespace trivalo::platform {

namespace {

using Json = nlohmann::ordered_json;

constexpr int fileVersion = 1;

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// std::visit picks the overload by the alternative held: the integer 3 becomes
// {"type":"int","value":3}, the double 3.0 {"type":"double","value":3.0}. An empty optional means
// the value cannot be stored.
struct Encoder {
    std::optional<Json> operator()(bool value) const { return Json{{"type", "bool"}, {"value", value}}; }
    std::optional<Json> operator()(int64_t value) const { return Json{{"type", "int"}, {"value", value}}; }
    std::optional<Json> operator()(double value) const {
        // JSON has no NaN or infinity: written, they would come back as null.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return Json{{"type", "double"}, {"value", value}};
    }
    std::optional<Json> operator()(const QString& value) const {
        return Json{{"type", "string"}, {"value", utf8(value)}};
    }
    std::optional<Json> operator()(const QStringList& value) const {
        Json items = Json::array();
        for (const QString& item : value) {
            items.push_back(utf8(item));
        }
        return Json{{"type", "stringList"}, {"value", std::move(items)}};
    }
    std::optional<Json> operator()(const Json& value) const { return Json{{"type", "json"}, {"value", value}}; }
};

// The type tag and the kind of JSON value must agree. An entry that fails here looks absent to
// value() and keys(), but it stays in _values and _encoded and so is written back with the next
// change.
std::optional<PreferenceValue> decodeEntry(const Json& entry) {
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string()) {
        return std::nullopt;
    }
    const std::string& type = entry["type"].get_ref<const std::string&>();
    const Json& value = entry["value"];
    if (type == "bool" && value.is_boolean()) {
        return value.get<bool>();
    }
    if (type == "int" && value.is_number_integer()) {
        // The parser holds large positive integers as unsigned. 9223372036854775808, one above
        // INT64_MAX, would turn negative in the conversion below, so it is refused.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
    // Any JSON number will do, so a "double" entry written by hand as 3 reads as 3.0.
    if (type == "double" && value.is_number()) {
        return value.get<double>();
    }
    if (type == "string" && value.is_string()) {
        return fromUtf8(value.get_ref<const std::string&>());
    }
    if (type == "stringList" && value.is_array()) {
        QStringList items;
        for (const Json& item : value) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            items << fromUtf8(item.get_ref<const std::string&>());
        }
        return items;
    }
    if (type == "json") {
        // The alternative is named outright because ordered_json converts implicitly to other
        // types.
        return PreferenceValue(std::in_place_type<Json>, value);
    }
    return std::nullopt;
}

// One entry as the file holds it: "<key>":{"type":…,"value":…}.
std::string encodedEntry(const std::string& key, const Json& entry) {
    // dump() quotes and escapes the key. It throws on a string that is not valid UTF-8, which
    // setValue catches.
    return Json(key).dump() + ':' + entry.dump();
}

// A name beside `path` that no file has yet.
QString quarantineName(const QString& path) {
    // Tries ".corrupt", then ".corrupt.1", ".corrupt.2" and so on. A free name is needed because
    // QFile::rename does not overwrite an existing file.
    QString candidate = path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = path + QStringLiteral(".corrupt.%1").arg(n);
    }
    return candidate;
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(QString filePath) : _filePath(std::move(filePath)) {
    load();
}

void JsonFilePreferences::load() {
    QFile file(_filePath);
    // A missing file is a normal first start: the store is empty but writable.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Starting empty would let the next write replace settings we merely failed to read.
        qCWarning(lcPreferences) << "Cannot read" << _filePath << ":" << file.errorString()
                                 << "- preferences stay empty and every write fails";
        _readOnly = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // Closed before the rename further down, which Windows can refuse for an open file.
    file.close();
    // A file nested too deep to read safely counts as corrupt, like any other unreadable one.
    if (std::optional<Json> document = formatting::parseJson(bytes)) {
        // JSON that parses but has no "values" object falls through to the quarantine, just like
        // text that does not parse.
        if (document->is_object() && document->contains("values") && (*document)["values"].is_object()) {
            _values = std::move((*document)["values"]);
            for (const auto& [key, entry] : _values.items()) {
                // Filled in the iteration order of _values, which is what makes an index valid for
                // both.
                _encoded.push_back(encodedEntry(key, entry));
                _encodedSize += _encoded.back().size();
            }
            return;
        }
    }
    const QString aside = quarantineName(_filePath);
    if (QFile::rename(_filePath, aside)) {
        qCWarning(lcPreferences) << "Corrupt preferences file moved to" << aside << "- starting empty";
        _quarantinedFile = aside;
    } else {
        qCWarning(lcPreferences) << "Corrupt preferences file" << _filePath
                                 << "could not be moved aside - preferences stay empty and every write fails";
        _readOnly = true;
    }
}

// ordered_json keeps its members in a vector of pairs, so this is a linear search; the position it
// gives also selects the text in _encoded.
std::size_t JsonFilePreferences::indexOf(const std::string& key) const {
    std::size_t index = 0;
    for (const auto& entry : _values.get_ref<const Json::object_t&>()) {
        if (entry.first == key) return index;
        ++index;
    }
    return notStored;
}

std::string JsonFilePreferences::documentWith(std::size_t index, const std::string* replacement) const {
    std::string text = "{\"version\":" + std::to_string(fileVersion) + ",\"values\":{";
    // Room for the entries, one comma per stored entry and the three closing characters, so the
    // text is built without growing again.
    text.reserve(text.size() + _encodedSize + (replacement ? replacement->size() : 0) + _encoded.size() + 3);
    bool first = true;
    auto append = [&](const std::string& entry) {
        if (!first) text.push_back(',');
        first = false;
        text += entry;
    };
    for (std::size_t at = 0; at < _encoded.size(); ++at) {
        // notStored is the largest size_t and matches no position, so every stored entry is then
        // kept. With entries a and b, index 0 and no replacement, only b is written, without a
        // leading comma.
        if (at != index) {
            append(_encoded[at]);
        } else if (replacement) {
            append(*replacement);
        }
    }
    // A new key goes last, where the in-memory document puts it too.
    if (index == notStored && replacement) append(*replacement);
    text += "}}\n";
    return text;
}

bool JsonFilePreferences::save(const std::string& text) const {
    if (_readOnly) {
        return false;
    }
    const QFileInfo info(_filePath);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcPreferences) << "Cannot create the folder of" << _filePath;
        return false;
    }
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPreferences) << "Cannot write" << _filePath << ":" << file.errorString();
        return false;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        qCWarning(lcPreferences) << "Cannot write" << _filePath << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // Until this commit the bytes are in a temporary file, so the earlier failure returns leave
    // the target unchanged.
    if (!file.commit()) {
        qCWarning(lcPreferences) << "Cannot replace" << _filePath << ":" << file.errorString();
        return false;
    }
    return true;
}

std::optional<PreferenceValue> JsonFilePreferences::value(const QString& key) const {
    const auto found = _values.find(utf8(key));
    if (found == _values.end()) {
        return std::nullopt;
    }
    return decodeEntry(*found);
}

bool JsonFilePreferences::setValue(const QString& key, const PreferenceValue& value) {
    std::optional<Json> entry = std::visit(Encoder{}, value);
    if (!entry) {
        qCWarning(lcPreferences) << "Cannot store a value that JSON cannot hold under" << key;
        return false;
    }
    const std::string name = utf8(key);
    std::string encoded;
    try {
        // Serialised before anything is saved or changed, so a failure here costs nothing but the
        // call.
        encoded = encodedEntry(name, *entry);
    } catch (const Json::exception& error) {
        qCWarning(lcPreferences) << "Cannot serialise the preference" << key << ":" << error.what();
        return false;
    }
    const std::size_t index = indexOf(name);
    if (!save(documentWith(index, &encoded))) {
        return false;
    }
    // Read before encoded is moved from. When an entry is replaced its old length is taken off
    // below, before the old text is overwritten: 34 bytes in place of 30 adds 34 and subtracts 30.
    _encodedSize += encoded.size();
    if (index == notStored) {
        // operator[] appends an unknown key at the end, matching the push_back on _encoded.
        _values[name] = std::move(*entry);
        _encoded.push_back(std::move(encoded));
    } else {
        (_values.get_ref<Json::object_t&>().begin() + std::ptrdiff_t(index))->second = std::move(*entry);
        _encodedSize -= _encoded[index].size();
        _encoded[index] = std::move(encoded);
    }
    return true;
}

bool JsonFilePreferences::remove(const QString& key) {
    const std::string name = utf8(key);
    const std::size_t index = indexOf(name);
    // Removing an absent key succeeds without a write, even when the store is read-only.
    if (index == notStored) {
        return true;
    }
    if (!save(documentWith(index, nullptr))) {
        return false;
    }
    // Erasing shifts the later entries down without reordering them, as the vector erase below
    // does, so the indexes still agree.
    _values.erase(name);
    _encodedSize -= _encoded[index].size();
    _encoded.erase(_encoded.begin() + std::ptrdiff_t(index));
    return true;
}

QStringList JsonFilePreferences::keys() const {
    QStringList result;
    for (const auto& [key, entry] : _values.items()) {
        // Leaves out entries that value() could not return.
        if (decodeEntry(entry)) {
            result << fromUtf8(key);
        }
    }
    return result;
}

}  // namespace trivalo::platform
