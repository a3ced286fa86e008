#pragma once

#include "core/localization/app_locale.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace trivalo::localization {

// Interface texts are written in Portuguese and swapped for English at display time through one
// exact-match table. Screens and view-models reach it through Qt's translator (AppTranslator,
// UiLanguage, qsTr and translate()); these lookups answer for an explicit scope (null outside
// the app's scope, which reads as Portuguese).
class AppStrings {
public:
    // True when the scope's language is English.
    static bool usesEnglish(const AppCopyLocale* scope);

    // The text to show: its English entry when English is active and the table has this exact
    // text, otherwise the text itself (so a text without an entry reads in Portuguese in both).
    static QString uiLabel(const AppCopyLocale* scope, const QString& portuguese);
    static QString uiLabel(bool english, const QString& portuguese);

    // An inline pair for texts that hold a variable part.
    static QString ptEn(const AppCopyLocale* scope, const QString& portuguese, const QString& english);

    // The table's English entry for an exact Portuguese text.
    static std::optional<QString> englishFor(const QString& portuguese);

    // How many entries the table holds.
    static std::size_t tableSize();
};

}  // namespace trivalo::localization
