/*
 * Gives the assistant, dictation and picker screens their wording in one language, chosen at
 * construction. A caller builds an AssistantStrings from a locale text or a language, then asks
 * for a fixed phrase, a phrase with a name or number inserted, or the label, reply or error that
 * belongs to an action or sticker failure. The order of the enumerators is part of the contract,
 * because assistant_strings.cpp casts them to row numbers in tables written in the same order. The
 * object holds just the language, so its calls need no particular order.
 */
#pragma once

#include "core/localization/assistant_brand.h"
#include "core/localization/assistant_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::localization {

// The assistant's commands (their names, captions and replies live here).
enum class AssistantAction { help, settings, identity, profilePhoto, contact, message, photo, viewPhoto, sticker, unknown };

// Why a sticker could not be made from a photo.
enum class StickerPhotoFailure { invalidFavorite, inaccessible, size, changed, dimensions, rendering, format };

// The fixed phrases of the assistant, dictation and picker screens.
enum class AssistantPhrase {
    // Values count from 0 and serve as row numbers in kAssistantPhrases: languageMenu reads row 0,
    // submit row 1. Adding, removing or moving an enumerator needs the same change in the table;
    // otherwise the phrases after it show a neighbour's text, and the compiler does not object.
    languageMenu,
    submit,
    dictate,
    draft,
    openProfileEditor,
    choosePhoto,
    cancelled,
    signIn,
    actionFailed,
    // Doubles as the label of the photo action in actionLabel().
    sendPhoto,
    selectProfilePhotoPrompt,
    uploadingProfilePhoto,
    profilePhotoUpdated,
    profilePhotoFailed,
    photoPickerCancelled,
    photoUnreadable,
    invalidPhoto,
    photoPreview,
    selectedPhoto,
    viewPhoto,
    // Also returned by stickerError() for an inaccessible photo, so the wording has to suit both
    // uses.
    photoFailed,
    makeStickerFromPhoto,
    stickerTitle,
    stickerSignIn,
    sessionChanged,
    changePhoto,
    stickerPreview,
    addFavorite,
    removeFavorite,
    favoritesOnDevice,
    dismissSuggestion,
    insertDraft,
    chooseForReview,
    chooseOnePhoto,
    sendPhotoFailed,
    transcribe,
    listening,
    finishing,
    finish,
    close,
    finishFailed,
    speechFailed,
    speechBusy,
    speechInterrupted,
    speechUnavailable,
    speechDenied,
    noSpeech,
    openWindowsVoiceTyping,
    searchContacts,
    searchToStart,
    noContactsFound,
    contactSearchFailed,
    moreContacts,
    retryContacts,
    retry,
    // Also the continueLabel() fallback for actions without a text of their own, such as contact
    // and message.
    chooseRecipient,
    // Doubles as the label of the unknown action.
    showCommands,
    // Kept apart from sendPhoto: the English here is "Send photo", there "Send a photo".
    confirmSendPhoto,
    requestProfilePhotoPermission,
    unsupportedPhoto,
    // The text names 5 MiB; the size error for stickers is a separate text that names 24 MiB.
    photoTooLarge,
    stickerDescription,
    windowsDictationUnavailable,
    windowsVoiceTypingShortcut,
    stickerFailed,
    // The last value is 65, so the table needs 66 rows.
    storageError
};

// The assistant, dictation and picker phrases in one language. These screens speak Portuguese,
// English and Spanish and do not go through the Portuguese-to-English interface table.
class AssistantStrings {
public:
    // A locale text, the UI language ("pt"/"en") or the assistant's own language choice.
    explicit AssistantStrings(const QString& locale);
    // Takes the language as given, without the locale matching and its fallback to English.
    explicit AssistantStrings(AssistantLanguage language) : _language(language) {}

    AssistantLanguage language() const { return _language; }

    // Valid for declared enumerators only, since the value indexes the table unchecked.
    QString text(AssistantPhrase phrase) const;

    // From here to storageError(), each accessor forwards to text() with the enumerator of its own
    // name. A new phrase needs an enumerator and a table row at the same position; the accessor is
    // a shorthand.
    QString languageMenu() const { return text(AssistantPhrase::languageMenu); }
    QString submit() const { return text(AssistantPhrase::submit); }
    QString dictate() const { return text(AssistantPhrase::dictate); }
    QString draft() const { return text(AssistantPhrase::draft); }
    QString openProfileEditor() const { return text(AssistantPhrase::openProfileEditor); }
    QString choosePhoto() const { return text(AssistantPhrase::choosePhoto); }
    QString cancelled() const { return text(AssistantPhrase::cancelled); }
    QString signIn() const { return text(AssistantPhrase::signIn); }
    QString actionFailed() const { return text(AssistantPhrase::actionFailed); }
    QString sendPhoto() const { return text(AssistantPhrase::sendPhoto); }
    QString selectProfilePhotoPrompt() const { return text(AssistantPhrase::selectProfilePhotoPrompt); }
    QString uploadingProfilePhoto() const { return text(AssistantPhrase::uploadingProfilePhoto); }
    QString profilePhotoUpdated() const { return text(AssistantPhrase::profilePhotoUpdated); }
    QString profilePhotoFailed() const { return text(AssistantPhrase::profilePhotoFailed); }
    QString photoPickerCancelled() const { return text(AssistantPhrase::photoPickerCancelled); }
    QString photoUnreadable() const { return text(AssistantPhrase::photoUnreadable); }
    QString invalidPhoto() const { return text(AssistantPhrase::invalidPhoto); }
    QString photoPreview() const { return text(AssistantPhrase::photoPreview); }
    QString selectedPhoto() const { return text(AssistantPhrase::selectedPhoto); }
    QString viewPhoto() const { return text(AssistantPhrase::viewPhoto); }
    QString photoFailed() const { return text(AssistantPhrase::photoFailed); }
    QString makeStickerFromPhoto() const { return text(AssistantPhrase::makeStickerFromPhoto); }
    QString stickerTitle() const { return text(AssistantPhrase::stickerTitle); }
    QString stickerSignIn() const { return text(AssistantPhrase::stickerSignIn); }
    QString sessionChanged() const { return text(AssistantPhrase::sessionChanged); }
    QString changePhoto() const { return text(AssistantPhrase::changePhoto); }
    QString stickerPreview() const { return text(AssistantPhrase::stickerPreview); }
    QString addFavorite() const { return text(AssistantPhrase::addFavorite); }
    QString removeFavorite() const { return text(AssistantPhrase::removeFavorite); }
    QString favoritesOnDevice() const { return text(AssistantPhrase::favoritesOnDevice); }
    QString dismissSuggestion() const { return text(AssistantPhrase::dismissSuggestion); }
    QString insertDraft() const { return text(AssistantPhrase::insertDraft); }
    QString chooseForReview() const { return text(AssistantPhrase::chooseForReview); }
    QString chooseOnePhoto() const { return text(AssistantPhrase::chooseOnePhoto); }
    QString sendPhotoFailed() const { return text(AssistantPhrase::sendPhotoFailed); }
    QString transcribe() const { return text(AssistantPhrase::transcribe); }
    QString listening() const { return text(AssistantPhrase::listening); }
    QString finishing() const { return text(AssistantPhrase::finishing); }
    QString finish() const { return text(AssistantPhrase::finish); }
    QString close() const { return text(AssistantPhrase::close); }
    QString finishFailed() const { return text(AssistantPhrase::finishFailed); }
    QString speechFailed() const { return text(AssistantPhrase::speechFailed); }
    QString speechBusy() const { return text(AssistantPhrase::speechBusy); }
    QString speechInterrupted() const { return text(AssistantPhrase::speechInterrupted); }
    QString speechUnavailable() const { return text(AssistantPhrase::speechUnavailable); }
    QString speechDenied() const { return text(AssistantPhrase::speechDenied); }
    QString noSpeech() const { return text(AssistantPhrase::noSpeech); }
    QString openWindowsVoiceTyping() const { return text(AssistantPhrase::openWindowsVoiceTyping); }
    QString searchContacts() const { return text(AssistantPhrase::searchContacts); }
    QString searchToStart() const { return text(AssistantPhrase::searchToStart); }
    QString noContactsFound() const { return text(AssistantPhrase::noContactsFound); }
    QString contactSearchFailed() const { return text(AssistantPhrase::contactSearchFailed); }
    QString moreContacts() const { return text(AssistantPhrase::moreContacts); }
    QString retryContacts() const { return text(AssistantPhrase::retryContacts); }
    QString retry() const { return text(AssistantPhrase::retry); }
    QString chooseRecipient() const { return text(AssistantPhrase::chooseRecipient); }
    QString showCommands() const { return text(AssistantPhrase::showCommands); }
    QString confirmSendPhoto() const { return text(AssistantPhrase::confirmSendPhoto); }
    QString requestProfilePhotoPermission() const { return text(AssistantPhrase::requestProfilePhotoPermission); }
    QString unsupportedPhoto() const { return text(AssistantPhrase::unsupportedPhoto); }
    QString photoTooLarge() const { return text(AssistantPhrase::photoTooLarge); }
    QString stickerDescription() const { return text(AssistantPhrase::stickerDescription); }
    QString windowsDictationUnavailable() const { return text(AssistantPhrase::windowsDictationUnavailable); }
    QString windowsVoiceTypingShortcut() const { return text(AssistantPhrase::windowsVoiceTypingShortcut); }
    QString stickerFailed() const { return text(AssistantPhrase::stickerFailed); }
    QString storageError() const { return text(AssistantPhrase::storageError); }

    // Inserts the app name; the assistant's name is not used.
    QString subtitle(const AssistantBrand& brand) const;
    // Names the assistant by the first word of its name.
    QString suggestion(const AssistantBrand& brand) const;
    QString welcome(const AssistantBrand& brand) const;
    // Inserts the assistant's full name, unlike suggestion().
    QString greeting(const AssistantBrand& brand) const;
    QString ask(const QString& assistantName) const;
    // The app name's place depends on the language: English gives "Name or Trivalo #number",
    // Portuguese "Nome ou #número Trivalo".
    QString nameOrNumber(const QString& appName) const;
    // The name is inserted unchanged, so an empty one leaves "Send photo to ?" in English.
    QString sendPhotoTo(const QString& recipientName) const;
    // `position` counts from 1.
    QString openFavorite(int position) const;

    QString actionLabel(AssistantAction action) const;
    // Settings gives "Open settings" in English; contact has no text of its own and gives "Choose
    // a contact".
    QString continueLabel(AssistantAction action) const;
    // The assistant's answer to an interpreted request; a help command's own non-empty answer
    // is returned unchanged.
    QString replyFor(AssistantAction action, const AssistantBrand& brand, const QString& answer = {},
                     bool showGuides = false) const;
    // An empty optional means the cause is not known and gives the general "Invalid image." text.
    QString stickerError(std::optional<StickerPhotoFailure> failure) const;

private:
    // Selects the column read from the tables; no member function changes it.
    AssistantLanguage _language;
};

}  // namespace trivalo::localization
