#pragma once

#include <cstddef>

namespace trivalo::localization::detail {

// One phrase in the assistant's three languages, as UTF-8 literals.
struct PhraseTexts {
    const char* pt;
    const char* en;
    const char* es;
};

// A phrase with one variable part X: before + X + after, in each language.
struct PhraseTemplate {
    PhraseTexts before;
    PhraseTexts after;
};

// Fixed phrases, in AssistantPhrase order.
extern const PhraseTexts kAssistantPhrases[];
extern const std::size_t kAssistantPhraseCount;

// Phrases with one variable part, in AssistantTemplate order.
extern const PhraseTemplate kAssistantTemplates[];
extern const std::size_t kAssistantTemplateCount;

// Action names and continue captions, in AssistantAction order; an entry with a null `pt`
// borrows a fixed phrase (see AssistantStrings).
extern const PhraseTexts kActionLabels[];
extern const PhraseTexts kContinueLabels[];

// Fixed replies, in AssistantAction order (null where the reply is built or borrowed).
extern const PhraseTexts kFixedReplies[];
extern const PhraseTemplate kHelpReplyWithApp;
extern const PhraseTexts kHelpReplyWithGuides;
extern const PhraseTemplate kSettingsReply;
extern const PhraseTemplate kUnknownReply;
// "Olá! Sou " NAME ", assistente do " APP ". Como posso ajudar?": three fixed parts around two.
extern const PhraseTexts kIdentityReplyParts[3];

// Sticker failures in StickerPhotoFailure order, then the text for no failure given.
extern const PhraseTexts kStickerErrors[];
extern const PhraseTexts kStickerErrorUnknown;

}  // namespace trivalo::localization::detail
