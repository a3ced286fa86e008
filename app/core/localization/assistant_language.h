#pragma once

#include <QString>
#include <QStringList>

namespace trivalo::localization {

// The languages the assistant, dictation and picker phrases speak.
enum class AssistantLanguage { pt, en, es };

// "AssistantLanguage.pt" and so on.
QString toString(AssistantLanguage language);

// The member name: "pt", "en" or "es".
QString toWire(AssistantLanguage language);

// The first locale text whose language part (trimmed, lower-cased, before "-" or "_") is one of
// the three; English when none is.
AssistantLanguage assistantLanguageFromLocales(const QStringList& locales);

}  // namespace trivalo::localization
