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

// The app's localisation scope as QML sees it: the resolved locale of the user's choice and
// the text lookup. Follows the language preference, so every binding to `english` or to
// `uiLabel(...)` re-evaluates when the user switches language.
class UiText : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool english READ english NOTIFY localeChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)

public:
    // The preference must outlive this object. Without device locales, the system's are used.
    explicit UiText(AppLanguagePreference& preference,
                    std::optional<QList<QLocale>> deviceLocales = std::nullopt, QObject* parent = nullptr);

    const AppCopyLocale& scope() const { return _scope; }
    bool english() const;
    QString localeName() const { return _scope.locale.name(); }

    Q_INVOKABLE QString uiLabel(const QString& portuguese) const;
    Q_INVOKABLE QString ptEn(const QString& portuguese, const QString& english) const;

signals:
    void localeChanged();

private:
    void follow(AppLanguage language);

    AppLanguagePreference& _preference;
    std::optional<QList<QLocale>> _deviceLocales;
    AppCopyLocale _scope;
};

}  // namespace trivalo::localization
