#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <variant>

namespace trivalo::platform {

// One stored preference. The type is kept: an int64 comes back as an int64, never as a double,
// and a string list is not confused with a JSON array.
using PreferenceValue = std::variant<bool, int64_t, double, QString, QStringList, nlohmann::ordered_json>;

// Small typed settings that survive restarts. Writes report failure by returning false; a
// failed write changes nothing, neither on disk nor in what later reads return. Typed getters
// return nullopt when the key is absent or holds another type.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<PreferenceValue> value(const QString& key) const = 0;
    [[nodiscard]] virtual bool setValue(const QString& key, const PreferenceValue& value) = 0;
    // True when the key is gone afterwards (also when it was never there).
    [[nodiscard]] virtual bool remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }

    std::optional<bool> getBool(const QString& key) const { return get<bool>(key); }
    std::optional<int64_t> getInt(const QString& key) const { return get<int64_t>(key); }
    std::optional<double> getDouble(const QString& key) const { return get<double>(key); }
    std::optional<QString> getString(const QString& key) const { return get<QString>(key); }
    std::optional<QStringList> getStringList(const QString& key) const { return get<QStringList>(key); }
    std::optional<nlohmann::ordered_json> getJson(const QString& key) const { return get<nlohmann::ordered_json>(key); }

    [[nodiscard]] bool setBool(const QString& key, bool value) { return setValue(key, value); }
    [[nodiscard]] bool setInt(const QString& key, int64_t value) { return setValue(key, value); }
    [[nodiscard]] bool setDouble(const QString& key, double value) { return setValue(key, value); }
    [[nodiscard]] bool setString(const QString& key, const QString& value) { return setValue(key, value); }
    [[nodiscard]] bool setStringList(const QString& key, const QStringList& value) { return setValue(key, value); }
    [[nodiscard]] bool setJson(const QString& key, const nlohmann::ordered_json& value) {
        return setValue(key, PreferenceValue(std::in_place_type<nlohmann::ordered_json>, value));
    }

private:
    template <typename T>
    std::optional<T> get(const QString& key) const {
        std::optional<PreferenceValue> stored = value(key);
        if (!stored) {
            return std::nullopt;
        }
        if (T* typed = std::get_if<T>(&*stored)) {
            return std::move(*typed);
        }
        return std::nullopt;
    }
};

}  // namespace trivalo::platform
