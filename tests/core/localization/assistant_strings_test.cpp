/*
 * Checks the assistant's wording in Portuguese, English and Spanish, from picking a language to
 * the finished sentence. Locale texts or a language code select one of the three, with English as
 * the fallback, and a strings object then answers in that language. Fixed phrases are checked by
 * the size of their table and by sample rows, while phrases with a name or number in them are
 * compared as whole sentences. The three objects at the top serve the phrase tests and are just
 * read.
 */
#include "core/localization/assistant_strings.h"
#include "core/localization/assistant_strings_table.h"

#include <gtest/gtest.h>

namespace trivalo::localization {
namespace {

// Built before main runs, one per language, and const, so the tests can share them in whatever
// order they run.
const AssistantStrings pt(AssistantLanguage::pt);
const AssistantStrings en(AssistantLanguage::en);
const AssistantStrings es(AssistantLanguage::es);

TEST(AssistantLanguageTest, ChoosesFromLocaleTexts) {
    struct Case {
        QStringList locales;
        AssistantLanguage expected;
    };
    // The first locale with a supported language wins: fr-FR is passed over and es-MX gives
    // Spanish. Spaces, letter case and the underscore in " PT_br " do not matter, but "portuguese"
    // is not taken for pt by its first letters. An empty list, or one with no supported language,
    // gives English.
    const Case cases[] = {
        {{" PT_br "}, AssistantLanguage::pt},
        {{"fr-FR", "es-MX"}, AssistantLanguage::es},
        {{"fr"}, AssistantLanguage::en},
        {{}, AssistantLanguage::en},
        {{"", "en"}, AssistantLanguage::en},
        {{"ES"}, AssistantLanguage::es},
        {{"portuguese"}, AssistantLanguage::en},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assistantLanguageFromLocales(c.locales), c.expected) << c.locales.join(',').toStdString();
    }
    EXPECT_EQ(toString(AssistantLanguage::es), "AssistantLanguage.es");
    // An unsupported code falls back to English as well, here de.
    EXPECT_EQ(AssistantStrings("de").language(), AssistantLanguage::en);
    EXPECT_EQ(AssistantStrings("pt").language(), AssistantLanguage::pt);
}

// A short or shifted copy of the fixed phrases must fail: every phrase is present, and a few
// rows across the table land on their own accessor.
TEST(AssistantStringsTest, FixedPhraseTableIsComplete) {
    // Adding or removing a phrase means changing this number too; the sample rows below then show
    // whether the others still answer to the right accessor.
    EXPECT_EQ(detail::kAssistantPhraseCount, 66u);
    EXPECT_EQ(detail::kAssistantTemplateCount, 8u);
    EXPECT_EQ(pt.languageMenu(), "Idioma da assistente");
    EXPECT_EQ(en.actionFailed(), "I couldn’t open that action. Try again.");
    EXPECT_EQ(es.favoritesOnDevice(), "Favoritos en este dispositivo");
    EXPECT_EQ(en.transcribe(), "Dictate text");
    EXPECT_EQ(es.noSpeech(), "No se reconoció ninguna palabra.");
    EXPECT_EQ(pt.chooseRecipient(), "Escolher contato");
    EXPECT_EQ(en.windowsVoiceTypingShortcut(), "To open voice typing, click the message field and press Windows + H.");
    EXPECT_EQ(es.storageError(),
              "Comprueba el acceso al archivo y el espacio disponible en el dispositivo. Vuelve a intentarlo.");
    // The same text in Portuguese and Spanish.
    EXPECT_EQ(pt.showCommands(), es.showCommands());
    EXPECT_EQ(pt.confirmSendPhoto(), es.confirmSendPhoto());
}

TEST(AssistantStringsTest, PhrasesWithAVariablePart) {
    const AssistantBrand brand{"Trivalo", "Ondre AI"};
    struct Case {
        QString actual;
        const char* expected;
    };
    // The suggestion shortens "Ondre AI" to "Ondre", while the greeting keeps the full name. ask
    // and nameOrNumber take the name itself instead of a brand.
    const Case cases[] = {
        {pt.subtitle(brand), "Assistente do Trivalo"},
        {en.subtitle(brand), "Trivalo assistant"},
        {es.subtitle(brand), "Asistente de Trivalo"},
        {pt.suggestion(brand), "Me ajude com os comandos da Ondre"},
        {en.suggestion(brand), "Show me what Ondre can do"},
        {es.welcome(brand), "¿En qué puedo ayudarte con Trivalo?"},
        {pt.greeting(brand), "Olá, sou a Ondre AI!"},
        {es.greeting(brand), "¡Hola! Soy Ondre AI."},
        {en.ask("Ondre AI"), "Ask Ondre AI…"},
        {en.nameOrNumber("Trivalo"), "Name or Trivalo #number"},
        {es.sendPhotoTo("Ana"), "¿Enviar la foto a Ana?"},
        {pt.openFavorite(3), "Abrir figurinha favorita 3"},
    };
    for (const Case& c : cases) {
        // The expected texts hold accents and typographic marks, so they are decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
}

TEST(AssistantStringsTest, ActionsRepliesAndStickerErrors) {
    const AssistantBrand brand{"Trivalo", "Ondre AI"};
    struct Case {
        QString actual;
        const char* expected;
    };
    // For help, a text passed as the third argument is returned as it is, and true as the fourth
    // turns the offer of help into a question. The unknown action leads back to the commands in
    // both its label and its reply. A sticker error without a reason gets a short general
    // sentence, which differs from the one for a wrong format.
    const Case cases[] = {
        {pt.actionLabel(AssistantAction::photo), "Enviar uma foto"},
        {en.actionLabel(AssistantAction::unknown), "Show commands"},
        {es.actionLabel(AssistantAction::sticker), "Crear un sticker"},
        {en.continueLabel(AssistantAction::profilePhoto), "I confirm"},
        {es.continueLabel(AssistantAction::settings), "Abrir ajustes"},
        {pt.continueLabel(AssistantAction::message), "Escolher contato"},
        {en.replyFor(AssistantAction::help, brand), "Here’s what I can help you do in Trivalo."},
        {pt.replyFor(AssistantAction::help, brand, {}, true), "Qual é a sua dúvida?"},
        {es.replyFor(AssistantAction::help, brand, "Resposta própria"), "Resposta própria"},
        {en.replyFor(AssistantAction::identity, brand), "Hi! I’m Ondre AI, the assistant for Trivalo. How can I help?"},
        {pt.replyFor(AssistantAction::settings, brand), "Quer abrir as configurações do Trivalo?"},
        {en.replyFor(AssistantAction::profilePhoto, brand), "May I change your profile photo? If you confirm, the photo you choose will be uploaded to replace "
                                                           "your current photo."},
        {es.replyFor(AssistantAction::viewPhoto, brand), "Elige una foto de tu dispositivo para verla aquí."},
        {pt.replyFor(AssistantAction::unknown, brand),
         "Atendo pedidos sobre o Trivalo. Você pode escolher um dos comandos abaixo."},
        {pt.stickerError(std::nullopt), "Imagem inválida."},
        {en.stickerError(std::nullopt), "Invalid image."},
        {es.stickerError(std::nullopt), "Imagen no válida."},
        {en.stickerError(StickerPhotoFailure::inaccessible), "The photo couldn’t be opened."},
        {pt.stickerError(StickerPhotoFailure::format),
         "Imagem inválida ou formato incompatível. Tente JPG, PNG, BMP, GIF ou WebP."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
}

}  // namespace
}  // namespace trivalo::localization
