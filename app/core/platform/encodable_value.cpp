/*
 * Keeps map entries in a plain vector, searched from the front by key equality, and prints values
 * for logs. Inserting, removing and finding stop at the first matching key, so a later duplicate
 * let in by append stays hidden until the first is removed. Printing visits the held type and
 * calls debugString again for list items and map entries, which is how nested values are handled.
 */
#include "core/platform/encodable_value.h"

#include <QStringList>

#include <algorithm>

namespace trivalo::platform {

// A repeated key keeps its first place and takes its last value: a:1, b:2, a:3 becomes a:3, b:2.
EncodableMap::EncodableMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        insert(entry.first, entry.second);
    }
}

void EncodableMap::insert(EncodableValue key, EncodableValue value) {
    for (Entry& entry : _entries) {
        // Type counts as well as value: the integer 1 and the double 1.0 are different keys.
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::move(key), std::move(value));
}

void EncodableMap::append(EncodableValue key, EncodableValue value) {
    _entries.emplace_back(std::move(key), std::move(value));
}

bool EncodableMap::remove(const EncodableValue& key) {
    const auto found = std::find_if(_entries.begin(), _entries.end(),
                                    [&key](const Entry& entry) { return entry.first == key; });
    if (found == _entries.end()) {
        return false;
    }
    _entries.erase(found);
    return true;
}

const EncodableValue* EncodableMap::find(const EncodableValue& key) const {
    for (const Entry& entry : _entries) {
        if (entry.first == key) {
            // Points into the vector, so a later insert, append or remove may invalidate it.
            return &entry.second;
        }
    }
    return nullptr;
}

EncodableValue EncodableMap::value(const EncodableValue& key) const {
    const EncodableValue* found = find(key);
    return found ? *found : EncodableValue();
}

bool operator==(const EncodableMap& a, const EncodableMap& b) {
    // Order matters: a:1, b:2 does not equal b:2, a:1.
    return a._entries == b._entries;
}

namespace {

struct DebugPrinter {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool value) const { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    QString operator()(int64_t value) const { return QString::number(value); }
    // 17 significant digits are enough to read a finite double back exactly, and the suffix tells
    // 1.0, printed as 1d, from the integer 1.
    QString operator()(double value) const { return QString::number(value, 'g', 17) + QStringLiteral("d"); }
    QString operator()(const QString& value) const { return QLatin1Char('"') + value + QLatin1Char('"'); }
    QString operator()(const QByteArray& value) const {
        return QStringLiteral("bytes(") + QString::fromLatin1(value.toHex()) + QLatin1Char(')');
    }
    QString operator()(const EncodableList& value) const {
        QStringList items;
        for (const EncodableValue& item : value) {
            items << item.debugString();
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    QString operator()(const EncodableMap& value) const {
        QStringList items;
        for (const auto& [key, item] : value) {
            items << key.debugString() + QStringLiteral(": ") + item.debugString();
        }
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
};

}  // namespace

QString EncodableValue::debugString() const {
    return std::visit(DebugPrinter{}, _value);
}

}  // namespace trivalo::platform
