#include "core/localization/ui_text.h"

#include "core/localization/app_language_preference.h"
#include "core/localization/app_strings.h"

namespace trivalo::localization {

UiText::UiText(AppLanguagePreference& preference, std::optional<QList<QLocale>> deviceLocales, QObject* parent)
    : QObject(parent),
      _preference(preference),
      _deviceLocales(deviceLocales ? std::move(deviceLocales) : std::optional(localization::deviceLocales())),
      _scope{appLocaleFor(preference.state(), _deviceLocales)} {
    connect(&preference, &state::ControllerBase::stateChanged, this, [this] { follow(_preference.state()); });
}

bool UiText::english() const {
    return AppStrings::usesEnglish(&_scope);
}

QString UiText::uiLabel(const QString& portuguese) const {
    return AppStrings::uiLabel(&_scope, portuguese);
}

QString UiText::ptEn(const QString& portuguese, const QString& english) const {
    return AppStrings::ptEn(&_scope, portuguese, english);
}

void UiText::follow(AppLanguage language) {
    const AppCopyLocale next{appLocaleFor(language, _deviceLocales)};
    if (next == _scope) {
        return;
    }
    _scope = next;
    emit localeChanged();
}

}  // namespace trivalo::localization
