/*
 * Turns the language preference and the device locales into one scope, and passes its
 * English-or-not answer to UiLanguage at construction and whenever a preference change alters the
 * scope.
 */
#include "core/localization/ui_text.h"

#include "core/localization/app_language_preference.h"
#include "core/localization/app_strings.h"
#include "core/localization/ui_language.h"

namespace trivalo::localization {

// _scope is computed from _deviceLocales, so the header must keep declaring it after that member.
UiText::UiText(AppLanguagePreference& preference, std::optional<QList<QLocale>> deviceLocales, QObject* parent)
    : QObject(parent),
      _preference(preference),
      _deviceLocales(deviceLocales ? std::move(deviceLocales) : std::optional(localization::deviceLocales())),
      _scope{appLocaleFor(preference.state(), _deviceLocales)} {
    UiLanguage::instance().setEnglish(english());
    connect(&preference, &state::ControllerBase::stateChanged, this, [this] { follow(_preference.state()); });
}

UiText::~UiText() { UiLanguage::instance().setEnglish(false); }

bool UiText::english() const {
    return AppStrings::usesEnglish(&_scope);
}

void UiText::follow(AppLanguage language) {
    const AppCopyLocale next{appLocaleFor(language, _deviceLocales)};
    // Different choices can resolve to the same locale, for instance system and Portuguese on a
    // Portuguese device; no signal is sent then.
    if (next == _scope) {
        return;
    }
    _scope = next;
    UiLanguage::instance().setEnglish(english());
    emit localeChanged();
}

}  // namespace trivalo::localization
