#include "core/localization/app_translator.h"

#include "core/localization/app_strings.h"

namespace trivalo::localization {

QString AppTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    if (sourceText == nullptr) return {};
    // An empty answer tells Qt to keep the source text.
    return AppStrings::englishFor(QString::fromUtf8(sourceText)).value_or(QString());
}

}  // namespace trivalo::localization
