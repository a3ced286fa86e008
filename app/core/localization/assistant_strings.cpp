/*
 * Builds the assistant's wording by picking a language column from the phrase tables and joining
 * in names or numbers. Enum values are cast to row numbers without a bounds check, so the enums
 * and tables must keep the same order. Fixed phrases go through text(), phrases with one inserted
 * value through fill(), and actions through switches that handle the null table rows before the
 * general lookup. Results are new strings, and the object's language is the only state read.
 */
#include "core/localization/assistant_strings.h"

#include "core/localization/assistant_strings_table.h"

#include <QRegularExpression>

namespace trivalo::localization {

namespace {

// Portuguese is also the result for a value outside the enum. A null cell gives an empty text, so
// callers must divert null rows first.
QString pick(AssistantLanguage language, const detail::PhraseTexts& texts) {
    switch (language) {
    case AssistantLanguage::en:
        return QString::fromUtf8(texts.en);
    case AssistantLanguage::es:
        return QString::fromUtf8(texts.es);
    case AssistantLanguage::pt:
        break;
    }
    return QString::fromUtf8(texts.pt);
}

QString fill(AssistantLanguage language, const detail::PhraseTemplate& phrase, const QString& value) {
    return pick(language, phrase.before) + value + pick(language, phrase.after);
}

// Row numbers of kAssistantTemplates, in table order.
enum class AssistantTemplate { subtitle, suggestion, welcome, greeting, ask, nameOrNumber, sendPhotoTo, openFavorite };

const detail::PhraseTemplate& templateOf(AssistantTemplate which) {
    return detail::kAssistantTemplates[static_cast<std::size_t>(which)];
}

std::size_t indexOf(AssistantAction action) {
    return static_cast<std::size_t>(action);
}

}  // namespace

AssistantStrings::AssistantStrings(const QString& locale)
    : _language(assistantLanguageFromLocales(QStringList{locale})) {}

QString AssistantStrings::text(AssistantPhrase phrase) const {
    return pick(_language, detail::kAssistantPhrases[static_cast<std::size_t>(phrase)]);
}

QString AssistantStrings::subtitle(const AssistantBrand& brand) const {
    return fill(_language, templateOf(AssistantTemplate::subtitle), brand.appName);
}

QString AssistantStrings::suggestion(const AssistantBrand& brand) const {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Trimming comes first because leading white space would make the first piece empty. "Ana
    // Maria" gives "Ana"; a blank name gives an empty text.
    const QString firstWord = brand.assistantName.trimmed().split(whiteSpace).first();
    return fill(_language, templateOf(AssistantTemplate::suggestion), firstWord);
}

QString AssistantStrings::welcome(const AssistantBrand& brand) const {
    return fill(_language, templateOf(AssistantTemplate::welcome), brand.appName);
}

QString AssistantStrings::greeting(const AssistantBrand& brand) const {
    return fill(_language, templateOf(AssistantTemplate::greeting), brand.assistantName);
}

QString AssistantStrings::ask(const QString& assistantName) const {
    return fill(_language, templateOf(AssistantTemplate::ask), assistantName);
}

QString AssistantStrings::nameOrNumber(const QString& appName) const {
    return fill(_language, templateOf(AssistantTemplate::nameOrNumber), appName);
}

QString AssistantStrings::sendPhotoTo(const QString& recipientName) const {
    return fill(_language, templateOf(AssistantTemplate::sendPhotoTo), recipientName);
}

QString AssistantStrings::openFavorite(int position) const {
    return fill(_language, templateOf(AssistantTemplate::openFavorite), QString::number(position));
}

QString AssistantStrings::actionLabel(AssistantAction action) const {
    switch (action) {
    case AssistantAction::photo:
        return sendPhoto();
    case AssistantAction::unknown:
        return showCommands();
    // Reads kActionLabels directly, so an action whose row is null needs its own case above.
    default:
        return pick(_language, detail::kActionLabels[indexOf(action)]);
    }
}

QString AssistantStrings::continueLabel(AssistantAction action) const {
    // Only the Portuguese cell is tested, so a row must be filled in all three languages or null
    // in all three.
    const detail::PhraseTexts& own = detail::kContinueLabels[indexOf(action)];
    return own.pt ? pick(_language, own) : chooseRecipient();
}

QString AssistantStrings::replyFor(AssistantAction action, const AssistantBrand& brand, const QString& answer,
                                   bool showGuides) const {
    switch (action) {
    // Order matters: a supplied answer wins over showGuides, and the text with the app name is
    // used when neither applies.
    case AssistantAction::help:
        if (!answer.isEmpty()) {
            return answer;
        }
        if (showGuides) {
            return pick(_language, detail::kHelpReplyWithGuides);
        }
        return fill(_language, detail::kHelpReplyWithApp, brand.appName);
    case AssistantAction::settings:
        return fill(_language, detail::kSettingsReply, brand.appName);
    case AssistantAction::identity:
        return pick(_language, detail::kIdentityReplyParts[0]) + brand.assistantName +
               pick(_language, detail::kIdentityReplyParts[1]) + brand.appName +
               pick(_language, detail::kIdentityReplyParts[2]);
    case AssistantAction::profilePhoto:
        return requestProfilePhotoPermission();
    case AssistantAction::unknown:
        return fill(_language, detail::kUnknownReply, brand.appName);
    // Covers contact, message, photo, viewPhoto and sticker, whose replies contain no names.
    default:
        return pick(_language, detail::kFixedReplies[indexOf(action)]);
    }
}

QString AssistantStrings::stickerError(std::optional<StickerPhotoFailure> failure) const {
    if (!failure) {
        return pick(_language, detail::kStickerErrorUnknown);
    }
    // Handled before the lookup because this failure's row in kStickerErrors is null.
    if (*failure == StickerPhotoFailure::inaccessible) {
        return photoFailed();
    }
    return pick(_language, detail::kStickerErrors[static_cast<std::size_t>(*failure)]);
}

}  // namespace trivalo::localization
