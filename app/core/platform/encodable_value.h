#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace trivalo::platform {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

// A map that keeps its entries in insertion (or wire) order, so that a decoded message encodes
// back to the same bytes. Keys are any encodable value. `insert` replaces the value of an
// existing key in place; a decoded map keeps duplicate keys exactly as they came (`find`
// returns the first one) rather than paying a lookup per entry on untrusted input.
class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    void insert(EncodableValue key, EncodableValue value);
    // Adds an entry without looking for an existing key.
    void append(EncodableValue key, EncodableValue value);
    bool remove(const EncodableValue& key);

    const EncodableValue* find(const EncodableValue& key) const;
    bool contains(const EncodableValue& key) const { return find(key) != nullptr; }
    // The value of `key`, or null when it is absent.
    EncodableValue value(const EncodableValue& key) const;

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    void reserve(std::size_t count) { _entries.reserve(count); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    friend bool operator==(const EncodableMap& a, const EncodableMap& b);

private:
    std::vector<Entry> _entries;
};

// One value of the standard codec: null, bool, int64, double, string, bytes, list or map.
class EncodableValue {
public:
    using Variant =
        std::variant<std::monostate, bool, int64_t, double, QString, QByteArray, EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : _value(value) {}
    // Any signed integer, and unsigned ones that always fit in int64 (a uint64 may not).
    template <std::integral I>
        requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(int64_t)))
    EncodableValue(I value) : _value(static_cast<int64_t>(value)) {}
    template <std::floating_point F>
    EncodableValue(F value) : _value(static_cast<double>(value)) {}
    EncodableValue(QString value) : _value(std::move(value)) {}
    // Without this a string literal would silently become a bool.
    EncodableValue(const char* utf8) : _value(QString::fromUtf8(utf8)) {}
    EncodableValue(QByteArray value) : _value(std::move(value)) {}
    EncodableValue(EncodableList value) : _value(std::move(value)) {}
    EncodableValue(EncodableMap value) : _value(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(_value);
    }

    // The held value when it has type T, else nullptr.
    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&_value);
    }

    // The held value; throws std::bad_variant_access when it has another type.
    template <typename T>
    const T& get() const {
        return std::get<T>(_value);
    }

    const Variant& variant() const { return _value; }

    // Short readable form for logs and test failures.
    QString debugString() const;

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return a._value == b._value; }

private:
    Variant _value;
};

}  // namespace trivalo::platform
