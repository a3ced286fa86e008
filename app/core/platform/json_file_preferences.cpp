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
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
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
        return PreferenceValue(std::in_place_type<Json>, value);
    }
    return std::nullopt;
}

// A name beside `path` that no file has yet.
QString quarantineName(const QString& path) {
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
    file.close();
    // A file nested too deep to read safely counts as corrupt, like any other unreadable one.
    if (std::optional<Json> document = formatting::parseJson(bytes)) {
        if (document->is_object() && document->contains("values") && (*document)["values"].is_object()) {
            _values = std::move((*document)["values"]);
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

bool JsonFilePreferences::save(const Json& values) const {
    if (_readOnly) {
        return false;
    }
    const QFileInfo info(_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcPreferences) << "Cannot create the folder of" << _filePath;
        return false;
    }
    std::string text;
    try {
        text = Json{{"version", fileVersion}, {"values", values}}.dump(2);
    } catch (const Json::exception& error) {
        qCWarning(lcPreferences) << "Cannot serialise preferences:" << error.what();
        return false;
    }
    text.push_back('\n');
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
    Json updated = _values;
    updated[utf8(key)] = std::move(*entry);
    if (!save(updated)) {
        return false;
    }
    _values = std::move(updated);
    return true;
}

bool JsonFilePreferences::remove(const QString& key) {
    if (!_values.contains(utf8(key))) {
        return true;
    }
    Json updated = _values;
    updated.erase(utf8(key));
    if (!save(updated)) {
        return false;
    }
    _values = std::move(updated);
    return true;
}

QStringList JsonFilePreferences::keys() const {
    QStringList result;
    for (const auto& [key, entry] : _values.items()) {
        if (decodeEntry(entry)) {
            result << fromUtf8(key);
        }
    }
    return result;
}

}  // namespace trivalo::platform
