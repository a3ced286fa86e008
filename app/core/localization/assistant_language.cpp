/*
 * Turns lists of locale texts into one of the assistant's three languages and writes a language
 * back as its two-letter code. The matching compares against toWire(), so the code that is written
 * out is also the one that is recognised.
 */
#include "core/localization/assistant_language.h"

#include <QRegularExpression>

namespace trivalo::localization {

QString toString(AssistantLanguage language) {
    return QStringLiteral("AssistantLanguage.") + toWire(language);
}

QString toWire(AssistantLanguage language) {
    switch (language) {
    case AssistantLanguage::pt:
        return QStringLiteral("pt");
    case AssistantLanguage::en:
        return QStringLiteral("en");
    case AssistantLanguage::es:
        return QStringLiteral("es");
    }
    return QStringLiteral("en");
}

AssistantLanguage assistantLanguageFromLocales(const QStringList& locales) {
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    for (const QString& locale : locales) {
        // "ES_mx" becomes "es". A blank text still splits into one empty piece, so first() has an
        // element and no candidate matches.
        const QString language = locale.trimmed().toLower().split(separators).first();
        for (AssistantLanguage candidate : {AssistantLanguage::pt, AssistantLanguage::en, AssistantLanguage::es}) {
            if (language == toWire(candidate)) {
                return candidate;
            }
        }
    }
    return AssistantLanguage::en;
}

}  // namespace trivalo::localization
