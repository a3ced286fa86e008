#pragma once

#include "core/platform/preferences.h"

#include <QList>

#include <utility>

namespace trivalo::platform {

// In-memory preferences with injectable write failures. A failed write or remove returns false
// and changes nothing, like the real one.
class FakePreferences final : public Preferences {
public:
    std::optional<PreferenceValue> value(const QString& key) const override;
    bool setValue(const QString& key, const PreferenceValue& value) override;
    bool remove(const QString& key) override;
    QStringList keys() const override;

    void failNextWrite() { _failNext = true; }
    void failAllWrites(bool fail) { _failAll = fail; }
    int writeCount() const { return _writes; }

private:
    bool writeFails();

    QList<std::pair<QString, PreferenceValue>> _entries;
    bool _failNext = false;
    bool _failAll = false;
    int _writes = 0;
};

}  // namespace trivalo::platform
