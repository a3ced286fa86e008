/*
 * Looks up English interface texts by their exact Portuguese wording. The rows are copied once
 * into a hash that the lookups share, and a scope is first reduced to the question of whether it
 * is English. Without a scope the answer is no, so the Portuguese text is shown.
 */
#include "core/localization/app_strings.h"

#include "core/localization/app_strings_table.h"

#include <QHash>

namespace trivalo::localization {

namespace {

// Built once, on first use: every label on screen goes through this lookup.
const QHash<QString, QString>& englishTable() {
    // Initialising a local static runs the lambda once, even when several threads arrive together.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> built;
        built.reserve(static_cast<qsizetype>(detail::kUiLabelEntryCount));
        for (std::size_t i = 0; i < detail::kUiLabelEntryCount; ++i) {
            // A repeated Portuguese text keeps its last row, so tableSize can be smaller than the
            // row count.
            built.insert(QString::fromUtf8(detail::kUiLabelEntries[i].portuguese),
                         QString::fromUtf8(detail::kUiLabelEntries[i].english));
        }
        return built;
    }();
    return table;
}

}  // namespace

bool AppStrings::usesEnglish(const AppCopyLocale* scope) {
    return scope != nullptr && canonicalLanguageCode(scope->locale) == QLatin1String("en");
}

QString AppStrings::uiLabel(const AppCopyLocale* scope, const QString& portuguese) {
    return uiLabel(usesEnglish(scope), portuguese);
}

QString AppStrings::uiLabel(bool english, const QString& portuguese) {
    // Returning here means Portuguese display neither builds nor searches the table.
    if (!english) {
        return portuguese;
    }
    const QHash<QString, QString>& table = englishTable();
    auto found = table.constFind(portuguese);
    return found == table.constEnd() ? portuguese : *found;
}

QString AppStrings::ptEn(const AppCopyLocale* scope, const QString& portuguese, const QString& english) {
    return usesEnglish(scope) ? english : portuguese;
}

std::optional<QString> AppStrings::englishFor(const QString& portuguese) {
    const QHash<QString, QString>& table = englishTable();
    auto found = table.constFind(portuguese);
    if (found == table.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::size_t AppStrings::tableSize() {
    return static_cast<std::size_t>(englishTable().size());
}

}  // namespace trivalo::localization
