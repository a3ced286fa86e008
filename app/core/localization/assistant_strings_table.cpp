// The assistant's phrases in Portuguese, English and Spanish.

#include "core/localization/assistant_strings_table.h"

namespace trivalo::localization::detail {

// Indexed by AssistantPhrase, with the columns in the order Portuguese, English, Spanish. Spanish
// text(AssistantPhrase::submit) reads row 1, third column: "Preguntar". The names at the row ends
// are comments that nothing checks, so a row must be placed by counting against the enum, not by
// its label. No cell is null here, and text() has no fallback for one: a null cell would show as
// an empty phrase. Figures such as 5 MiB are plain words inside the texts, not values computed
// from a limit.
const PhraseTexts kAssistantPhrases[] = {
    {"Idioma da assistente", "Assistant language", "Idioma de la asistente"},  // languageMenu
    {"Consultar", "Ask", "Preguntar"},  // submit
    {"Ditar pedido", "Dictate a request", "Dictar una solicitud"},  // dictate
    {"Rascunho da mensagem", "Message draft", "Borrador del mensaje"},  // draft
    {"Abrir editor de perfil", "Open profile editor", "Abrir el editor de perfil"},  // openProfileEditor
    {"Escolher foto", "Choose photo", "Elegir foto"},  // choosePhoto
    {"Ação cancelada.", "Action canceled.", "Acción cancelada."},  // cancelled
    {"Entre na sua conta para continuar.", "Sign in to continue.", "Inicia sesión para continuar."},  // signIn
    {"Não consegui abrir essa ação. Tente novamente.", "I couldn’t open that action. Try again.", "No pude abrir esa acción. Inténtalo de nuevo."},  // actionFailed
    {"Enviar uma foto", "Send a photo", "Enviar una foto"},  // sendPhoto
    {"Escolha a nova foto de perfil.", "Choose your new profile photo.", "Elige tu nueva foto de perfil."},  // selectProfilePhotoPrompt
    {"Atualizando sua foto de perfil…", "Updating your profile photo…", "Actualizando tu foto de perfil…"},  // uploadingProfilePhoto
    {"Pronto, troquei sua foto. Você já pode vê-la em Meu perfil.", "I’ve changed your photo. You can see it in My profile.", "He cambiado tu foto. Ya puedes verla en Mi perfil."},  // profilePhotoUpdated
    {"Não consegui atualizar sua foto de perfil. Tente novamente.", "I couldn’t update your profile photo. Try again.", "No pude actualizar tu foto de perfil. Inténtalo de nuevo."},  // profilePhotoFailed
    {"Nenhuma foto foi escolhida.", "No photo was selected.", "No se seleccionó ninguna foto."},  // photoPickerCancelled
    {"Não consegui ler o arquivo. Escolha a foto novamente.", "I couldn’t read the file. Select the photo again.", "No pude leer el archivo. Vuelve a seleccionar la foto."},  // photoUnreadable
    {"Essa imagem é inválida. Escolha outra foto.", "This image is invalid. Choose another photo.", "Esta imagen no es válida. Elige otra foto."},  // invalidPhoto
    {"Prévia da foto", "Photo preview", "Vista previa de la foto"},  // photoPreview
    {"Foto selecionada", "Selected photo", "Foto seleccionada"},  // selectedPhoto
    {"Visualizar foto", "View photo", "Ver foto"},  // viewPhoto
    {"Não foi possível abrir a foto.", "The photo couldn’t be opened.", "No se pudo abrir la foto."},  // photoFailed
    {"Criar figurinha com esta foto", "Make a sticker from this photo", "Crear un sticker con esta foto"},  // makeStickerFromPhoto
    {"Criar figurinha", "Create sticker", "Crear sticker"},  // stickerTitle
    {"Entre na sua conta para criar figurinhas.", "Sign in to make stickers.", "Inicia sesión para crear stickers."},  // stickerSignIn
    {"A sessão mudou. Abra o editor novamente.", "The session changed. Reopen the editor.", "La sesión ha cambiado. Vuelve a abrir el editor."},  // sessionChanged
    {"Trocar foto", "Change photo", "Cambiar foto"},  // changePhoto
    {"Prévia da figurinha", "Sticker preview", "Vista previa del sticker"},  // stickerPreview
    {"Adicionar aos favoritos", "Add to favorites", "Añadir a favoritos"},  // addFavorite
    {"Remover dos favoritos", "Remove from favorites", "Quitar de favoritos"},  // removeFavorite
    {"Favoritas neste aparelho", "Favorites on this device", "Favoritos en este dispositivo"},  // favoritesOnDevice
    {"Descartar sugestão", "Dismiss suggestion", "Descartar sugerencia"},  // dismissSuggestion
    {"Usar texto no campo de mensagem", "Use this text in the message field", "Usar este texto en el campo del mensaje"},  // insertDraft
    {"Escolher foto para revisar", "Choose a photo to review", "Elegir una foto para revisar"},  // chooseForReview
    {"Escolha uma única foto para enviar.", "Choose one photo to send.", "Elige una sola foto para enviar."},  // chooseOnePhoto
    {"Não foi possível enviar a foto.", "The photo couldn’t be sent.", "No se pudo enviar la foto."},  // sendPhotoFailed
    {"Transcrever para texto", "Dictate text", "Dictar texto"},  // transcribe
    {"Ouvindo. Fale sua mensagem.", "Listening. Speak your message.", "Escuchando. Di tu mensaje."},  // listening
    {"Concluindo a transcrição…", "Finishing transcription…", "Finalizando la transcripción…"},  // finishing
    {"Concluir", "Finish", "Terminar"},  // finish
    {"Fechar", "Close", "Cerrar"},  // close
    {"Não foi possível concluir a transcrição.", "Couldn’t finish transcribing.", "No se pudo finalizar la transcripción."},  // finishFailed
    {"Não foi possível transcrever. Tente novamente.", "Couldn’t transcribe your speech. Try again.", "No se pudo transcribir tu voz. Inténtalo de nuevo."},  // speechFailed
    {"Já existe uma transcrição em andamento. Aguarde e tente novamente.", "A transcription is already in progress. Wait and try again.", "Ya hay una transcripción en curso. Espera y vuelve a intentarlo."},  // speechBusy
    {"A transcrição foi interrompida. Tente novamente.", "Transcription was interrupted. Try again.", "La transcripción se ha interrumpido. Inténtalo de nuevo."},  // speechInterrupted
    {"Confira o idioma e a disponibilidade do reconhecimento de fala no aparelho.", "Check the language and speech recognition settings on your device.", "Comprueba el idioma y la disponibilidad del reconocimiento de voz en el dispositivo."},  // speechUnavailable
    {"Permita o microfone e o reconhecimento de fala nas configurações do aparelho.", "Allow microphone access and speech recognition in your device settings.", "Permite el acceso al micrófono y al reconocimiento de voz en los ajustes del dispositivo."},  // speechDenied
    {"Nenhuma fala foi reconhecida.", "No speech was recognized.", "No se reconoció ninguna palabra."},  // noSpeech
    {"Abrir digitação por voz", "Open voice typing", "Abrir dictado por voz"},  // openWindowsVoiceTyping
    {"Pesquisar nos meus contatos", "Search my contacts", "Buscar en mis contactos"},  // searchContacts
    {"Pesquise uma pessoa para iniciar uma conversa.", "Search for someone to start a conversation.", "Busca a alguien para iniciar una conversación."},  // searchToStart
    {"Nenhuma pessoa encontrada.", "No one found.", "No se encontró a nadie."},  // noContactsFound
    {"Não foi possível pesquisar pessoas.", "Couldn’t search for people.", "No se pudo buscar personas."},  // contactSearchFailed
    {"Carregar mais contatos", "Load more contacts", "Cargar más contactos"},  // moreContacts
    {"Tentar carregar contatos", "Retry loading contacts", "Volver a cargar los contactos"},  // retryContacts
    {"Tentar novamente", "Try again", "Volver a intentar"},  // retry
    {"Escolher contato", "Choose a contact", "Elegir contacto"},  // chooseRecipient
    {"Ver comandos", "Show commands", "Ver comandos"},  // showCommands
    {"Enviar foto", "Send photo", "Enviar foto"},  // confirmSendPhoto
    {"Posso trocar sua foto de perfil? Se você confirmar, a foto que escolher será enviada para substituir a foto atual.", "May I change your profile photo? If you confirm, the photo you choose will be uploaded to replace your current photo.", "¿Puedo cambiar tu foto de perfil? Si confirmas, la foto que elijas se subirá para sustituir la actual."},  // requestProfilePhotoPermission
    {"Escolha uma foto em JPG, PNG, GIF ou WebP.", "Choose a JPG, PNG, GIF, or WebP photo.", "Elige una foto en JPG, PNG, GIF o WebP."},  // unsupportedPhoto
    {"Escolha uma foto de até 5 MiB.", "Choose a photo no larger than 5 MiB.", "Elige una foto de hasta 5 MiB."},  // photoTooLarge
    {"A figurinha fica com cantos arredondados e margem transparente. Use JPG, PNG, BMP, GIF ou WebP. Em animações, usamos o primeiro quadro.", "Your sticker has rounded corners and a transparent border. Choose a JPG, PNG, BMP, GIF, or WebP. Animated images use the first frame.", "El sticker tendrá esquinas redondeadas y un borde transparente. Elige una imagen JPG, PNG, BMP, GIF o WebP. En las imágenes animadas se usa el primer fotograma."},  // stickerDescription
    {"O ditado local está indisponível. Você pode ditar no campo de mensagem usando o reconhecimento de fala online da Microsoft.", "Local dictation is unavailable. You can dictate in the message field using Microsoft’s online speech recognition.", "El dictado local no está disponible. Puedes dictar en el campo del mensaje con el reconocimiento de voz en línea de Microsoft."},  // windowsDictationUnavailable
    {"Para abrir a digitação por voz, clique no campo de mensagem e pressione Windows + H.", "To open voice typing, click the message field and press Windows + H.", "Para abrir el dictado por voz, haz clic en el campo del mensaje y pulsa Windows + H."},  // windowsVoiceTypingShortcut
    {"Não foi possível concluir. Tente novamente.", "Couldn’t finish. Try again.", "No se pudo completar la acción. Inténtalo de nuevo."},  // stickerFailed
    {"Confira o acesso ao arquivo e o espaço no aparelho. Tente novamente.", "Check file access and the available space on your device, then try again.", "Comprueba el acceso al archivo y el espacio disponible en el dispositivo. Vuelve a intentarlo."},  // storageError
};
// Total size divided by the size of one row, so it follows the table by itself: 66 rows give 66,
// the same as the number of AssistantPhrase values. The division has to stand after the table,
// where the array's full size is known.
const std::size_t kAssistantPhraseCount = sizeof(kAssistantPhrases) / sizeof(kAssistantPhrases[0]);

// Indexed by the AssistantTemplate enum in assistant_strings.cpp, so the two must change together.
// Each row holds the text before the inserted value and the text after it, both in three
// languages. fill() adds no spaces, so the pieces carry their own: the English subtitle is "" +
// "Trivalo" + " assistant", the Portuguese one "Assistente do " + "Trivalo" + "". The split lets a
// language put the value at the start, middle or end. Empty cells are real, empty pieces, and
// Spanish keeps its opening question mark in the first piece.
const PhraseTemplate kAssistantTemplates[] = {
    {{"Assistente do ", "", "Asistente de "}, {"", " assistant", ""}},  // subtitle
    {{"Me ajude com os comandos da ", "Show me what ", "Muéstrame qué puede hacer "}, {"", " can do", ""}},  // suggestion
    {{"Como posso ajudar você no ", "How can I help you with ", "¿En qué puedo ayudarte con "}, {"?", "?", "?"}},  // welcome
    {{"Olá, sou a ", "Hi, I’m ", "¡Hola! Soy "}, {"!", "!", "."}},  // greeting
    {{"Pergunte para ", "Ask ", "Pregúntale a "}, {"…", "…", "…"}},  // ask
    {{"Nome ou #número ", "Name or ", "Nombre o #número de "}, {"", " #number", ""}},  // nameOrNumber
    {{"Enviar foto para ", "Send photo to ", "¿Enviar la foto a "}, {"?", "?", "?"}},  // sendPhotoTo
    {{"Abrir figurinha favorita ", "Open favorite sticker ", "Abrir el sticker favorito "}, {"", "", ""}},  // openFavorite
};
// Eight rows, matching the eight AssistantTemplate values; derived in the same way as the phrase
// count.
const std::size_t kAssistantTemplateCount = sizeof(kAssistantTemplates) / sizeof(kAssistantTemplates[0]);

// Indexed by AssistantAction, one row for each of its ten values. The photo and unknown rows are
// null because actionLabel() returns a phrase from kAssistantPhrases for them before it reads this
// table. They still have to stay as place holders: without the photo row, viewPhoto (value 7)
// would read "Make a sticker" and sticker (value 8) would read the null row of unknown.
const PhraseTexts kActionLabels[] = {
    {"Tirar dúvidas do app", "Get help with the app", "Resolver dudas sobre la app"},  // help
    {"Configurar o aplicativo", "Open app settings", "Configurar la aplicación"},  // settings
    {"Quem é você?", "Who are you?", "¿Quién eres?"},  // identity
    {"Alterar minha foto de perfil", "Change my profile photo", "Cambiar mi foto de perfil"},  // profilePhoto
    {"Encontrar um contato", "Find a contact", "Buscar un contacto"},  // contact
    {"Preparar mensagem", "Draft a message", "Redactar un mensaje"},  // message
    {nullptr, nullptr, nullptr},  // photo: sendPhoto
    {"Ver uma foto", "View a photo", "Ver una foto"},  // viewPhoto
    {"Criar uma figurinha", "Make a sticker", "Crear un sticker"},  // sticker
    {nullptr, nullptr, nullptr},  // unknown: showCommands
};

// Indexed by AssistantAction. Here a null row is a signal and not just a gap: continueLabel()
// tests the Portuguese cell and returns the chooseRecipient phrase when it is null. English
// settings gives "Open settings", while English message gives "Choose a contact". An empty string
// would not work as the signal, since its pointer is not null and the label would come out blank.
// The viewPhoto row has the same words as the choosePhoto phrase but is a separate copy, so
// rewording one leaves the other as it was.
const PhraseTexts kContinueLabels[] = {
    {nullptr, nullptr, nullptr},  // help: chooseRecipient
    {"Abrir configurações", "Open settings", "Abrir ajustes"},  // settings
    {nullptr, nullptr, nullptr},  // identity: chooseRecipient
    {"Confirmo", "I confirm", "Confirmo"},  // profilePhoto
    {nullptr, nullptr, nullptr},  // contact: chooseRecipient
    {nullptr, nullptr, nullptr},  // message: chooseRecipient
    {nullptr, nullptr, nullptr},  // photo: chooseRecipient
    {"Escolher foto", "Choose photo", "Elegir foto"},  // viewPhoto
    {"Abrir editor de figurinhas", "Open sticker editor", "Abrir el editor de stickers"},  // sticker
    {nullptr, nullptr, nullptr},  // unknown: chooseRecipient
};

// Indexed by AssistantAction and read by the default branch of replyFor(). The null rows belong to
// actions that have their own case there, because their reply inserts a name, depends on the
// arguments or reuses a phrase. An action moved from its own case to the default branch needs its
// row filled in, or the assistant answers with an empty text. A new action with a fixed reply
// needs just a row at its enum position.
const PhraseTexts kFixedReplies[] = {
    {nullptr, nullptr, nullptr},  // help: built
    {nullptr, nullptr, nullptr},  // settings: built
    {nullptr, nullptr, nullptr},  // identity: built
    {nullptr, nullptr, nullptr},  // profilePhoto: requestProfilePhotoPermission
    {"Escolha o contato para abrir a conversa.", "Choose a contact to open the conversation.",
     "Elige un contacto para abrir la conversación."},  // contact
    {"Qual mensagem você quer preparar?", "What message would you like to draft?",
     "¿Qué mensaje quieres preparar?"},  // message
    {"Escolha quem vai receber a foto. Você poderá conferir a imagem antes de enviar.",
     "Choose who will receive the photo. You can review it before sending.",
     "Elige quién recibirá la foto. Podrás revisarla antes de enviarla."},  // photo
    {"Escolha uma foto do seu aparelho para visualizar aqui.", "Choose a photo from your device to view it here.",
     "Elige una foto de tu dispositivo para verla aquí."},  // viewPhoto
    {"No editor, escolha uma foto para criar sua figurinha.", "Choose a photo in the editor to make your sticker.",
     "Elige una foto en el editor para crear tu sticker."},  // sticker
    {nullptr, nullptr, nullptr},  // unknown: built
};

const PhraseTemplate kHelpReplyWithApp = {
    {"Posso ajudar com estes comandos do ", "Here’s what I can help you do in ", "Puedo ayudarte con estos comandos de "},
    {".", ".", "."}};
// The help reply when the answer is empty and showGuides is true. It contains no name, which is
// why it is a plain text and not a template.
const PhraseTexts kHelpReplyWithGuides = {"Qual é a sua dúvida?", "What would you like help with?",
                                          "¿Qué te gustaría saber?"};
// Worded as a question that the settings row of kContinueLabels answers: "Would you like to open
// the settings for Trivalo?" goes with "Open settings". Rewording one calls for a look at the
// other.
const PhraseTemplate kSettingsReply = {
    {"Quer abrir as configurações do ", "Would you like to open the settings for ", "¿Quieres abrir los ajustes de "},
    {"?", "?", "?"}};
const PhraseTemplate kUnknownReply = {
    {"Atendo pedidos sobre o ", "I can help with ", "Puedo ayudarte con "},
    {". Você pode escolher um dos comandos abaixo.", ". Choose one of the commands below.",
     ". Elige uno de los comandos de abajo."}};
const PhraseTexts kIdentityReplyParts[3] = {
    {"Olá! Sou ", "Hi! I’m ", "¡Hola! Soy "},
    {", assistente do ", ", the assistant for ", ", la asistente de "},
    {". Como posso ajudar?", ". How can I help?", ". ¿En qué puedo ayudarte?"},
};

// Indexed by StickerPhotoFailure, seven rows for seven values. The inaccessible row is null
// because stickerError() returns the photoFailed phrase for it; it stays so that size keeps row 2
// and the later failures keep theirs. The limits are written out in each language, with its own
// digit grouping: 16.384 in Portuguese and Spanish is the same number as 16,384 in English. A
// changed limit means editing three cells. The format text lists BMP, which the unsupportedPhoto
// phrase does not.
const PhraseTexts kStickerErrors[] = {
    {"Não foi possível ler a figurinha salva.", "The saved sticker couldn’t be opened.",
     "No se pudo abrir el sticker guardado."},  // invalidFavorite
    {nullptr, nullptr, nullptr},  // inaccessible: photoFailed
    {"Escolha uma foto de até 24 MiB.", "Choose a photo no larger than 24 MiB.",
     "Elige una foto de hasta 24 MiB."},  // size
    {"A foto mudou durante a leitura. Escolha-a novamente.",
     "The photo changed while it was being read. Select it again.",
     "La foto cambió mientras se leía. Vuelve a elegirla."},  // changed
    {"Escolha uma foto de até 32 megapixels e 16.384 pixels por lado.",
     "Choose a photo up to 32 megapixels and 16,384 pixels per side.",
     "Elige una foto de hasta 32 megapíxeles y 16.384 píxeles por lado."},  // dimensions
    {"Não foi possível criar a figurinha.", "Couldn’t create the sticker.", "No se pudo crear el sticker."},  // rendering
    {"Imagem inválida ou formato incompatível. Tente JPG, PNG, BMP, GIF ou WebP.",
     "Invalid image or unsupported format. Try JPG, PNG, BMP, GIF, or WebP.",
     "Imagen no válida o formato incompatible. Prueba con JPG, PNG, BMP, GIF o WebP."},  // format
};
// Used when stickerError() receives no failure value. It stands outside kStickerErrors because it
// has no enumerator, and so no row number, of its own.
const PhraseTexts kStickerErrorUnknown = {"Imagem inválida.", "Invalid image.", "Imagen no válida."};

}  // namespace trivalo::localization::detail
