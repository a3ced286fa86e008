/*
 * Holds the fixed Portuguese wording as UTF-8 literals, to be read with `QString::fromUtf8`.
 * ChatContactCards passes its button texts to `localization::translate` as they stand, so the
 * wording is also the lookup key.
 */
#pragma once

namespace trivalo::conversations::contact_card_texts {

// The card, the shared contact sheet and the call question, in Portuguese (the table gives the
// English forms).
inline constexpr const char* viewContact = "Ver contato";
inline constexpr const char* sharedContact = "Contato compartilhado";
inline constexpr const char* viewSavedContact = "Ver contato salvo";
inline constexpr const char* addToContacts = "Adicionar aos contatos";
inline constexpr const char* call = "Ligar";
inline constexpr const char* message = "Mensagem";
inline constexpr const char* cancel = "Cancelar";
inline constexpr const char* callUnavailable = "Chamada indisponível.";
inline constexpr const char* invalidConversation = "Conversa inválida.";
inline constexpr const char* alreadyHere = "Você já está nesta conversa.";
// QT_TR_NOOP leaves the literal unchanged and marks it for Qt's translation tools.
inline constexpr const char* callFailed = QT_TR_NOOP("Não foi possível iniciar a ligação.");
inline constexpr const char* openFailed = QT_TR_NOOP("Não foi possível abrir a conversa.");
inline constexpr const char* selfContact = "Este é o seu contato.";
inline constexpr const char* wait = "Aguarde";
// The sheet chooses this for a 403, 404 or 410, for a read and a save alike.
inline constexpr const char* unavailable = "Este contato está indisponível.";
// For a save that failed in another way: the server may have stored the contact before the answer
// was lost.
inline constexpr const char* saveUnconfirmed = "Não foi possível confirmar se o contato foi salvo.";
inline constexpr const char* readFailed = "Não foi possível consultar o contato.";
inline constexpr const char* retry = "Tentar novamente";
inline constexpr const char* saved = "Contato salvo";
inline constexpr const char* save = "Salvar contato";
inline constexpr const char* close = "Fechar";

}  // namespace trivalo::conversations::contact_card_texts
