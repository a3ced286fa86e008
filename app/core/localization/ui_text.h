#pragma once

#include "core/localization/app_language.h"
#include "core/localization/app_locale.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>

namespace trivalo::localization {

class AppLanguagePreference;

// The app's localisation scope: the resolved locale of the user's choice (system, Portuguese or
// English), which dates and other locale-bound texts read, and the interface language it puts in
// force through UiLanguage for as long as it lives (Portuguese again once it is gone).
class UiText : public QObject {
    Q_OBJECT

public:
    // The preference must outlive this object. Without device locales, the system's are used.
    explicit UiText(AppLanguagePreference& preference,
                    std::optional<QList<QLocale>> deviceLocales = std::nullopt, QObject* parent = nullptr);
    ~UiText() override;

    const AppCopyLocale& scope() const { return _scope; }
    bool english() const;
    QString localeName() const { return _scope.locale.name(); }

signals:
    // After the interface language has followed.
    void localeChanged();

private:
    void follow(AppLanguage language);

    AppLanguagePreference& _preference;
    std::optional<QList<QLocale>> _deviceLocales;
    AppCopyLocale _scope;
};

}  // namespace trivalo::localization
