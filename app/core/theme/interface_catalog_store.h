#pragma once

#include "base/exception.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace trivalo::platform {
class Preferences;
}

namespace trivalo::theme {

// The store refused to keep a publication ("Assistant names were not saved", "UI catalogue was
// not saved"). An invalid publication is a formatting::FormatException instead.
class UiCatalogStateError : public Exception {
public:
    using Exception::Exception;
};

// Where the last known interface publication is kept between runs.
class UiCatalogStore {
public:
    virtual ~UiCatalogStore() = default;

    // The stored publication text, or none.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Stores a publication text; throws when it is invalid or when the store refuses it.
    virtual QCoro::Task<void> write(QString text) = 0;
};

// Two entries per backend in the preferences: the main entry holds the publication without its
// brand, and the assistant entry (the key + ":assistant") the complete text of a branded one.
// The brand is only trusted while both entries name the same revision and layout, so a write
// that stops between the two never pairs an old brand with a new publication.
class PreferencesUiCatalogStore final : public UiCatalogStore {
public:
    PreferencesUiCatalogStore(std::shared_ptr<platform::Preferences> preferences, const QUrl& apiBaseUrl);

    // "trivalo-ui-catalog-v1:" + the base URL's text without trailing "/".
    static QString storageKey(const QUrl& apiBaseUrl);

    const QString& key() const { return _key; }
    QString assistantKey() const { return _key + QStringLiteral(":assistant"); }

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString text) override;

    // The synchronous forms the tasks above run.
    std::optional<QString> readNow() const;
    void writeNow(const QString& text);

private:
    std::shared_ptr<platform::Preferences> _preferences;
    QString _key;
};

}  // namespace trivalo::theme
