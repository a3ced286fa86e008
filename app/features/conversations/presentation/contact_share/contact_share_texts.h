/*
 * Gives the contact share screens one set of compile-time strings, so a text is reworded in one
 * place. Each is an inline `const char*`, so the translation units that include the header share
 * one object and nothing is allocated until a caller converts it. Many hold accented letters, so
 * they have to be read as UTF-8; reading them as Latin-1 would garble those letters.
 */
#pragma once

namespace trivalo::conversations::contact_share_texts {

// The contact share page and its review, in Portuguese (the table gives the English forms).
inline constexpr const char* sendContact = "Enviar contato";
inline constexpr const char* chooseConversation = "Escolher conversa";
inline constexpr const char* searchContact = "Buscar contato";
inline constexpr const char* searchConversation = "Buscar conversa";
inline constexpr const char* closeSearch = "Fechar busca";
inline constexpr const char* contacts = "Contatos";
inline constexpr const char* recent = "Recentes";
inline constexpr const char* sessionEnded = "Esta sessão terminou.";
inline constexpr const char* notSaved = "Salve este contato no aplicativo para compartilhar o cartão.";
// Carries the failure and the offer to retry in one text, while `conversationsRetry` has only the
// offer.
inline constexpr const char* loadRetry = "Não foi possível carregar os contatos. Tentar novamente";
inline constexpr const char* conversationsRetry = "Tentar carregar as conversas";
inline constexpr const char* noContact = "Nenhum contato encontrado.";
inline constexpr const char* noRecent = "Seus contatos com conversas recentes aparecerão aqui.";
inline constexpr const char* noSavedContacts = "Você ainda não tem contatos salvos no app.";
inline constexpr const char* noConversation = "Nenhuma conversa encontrada.";
inline constexpr const char* group = "Grupo";
inline constexpr const char* you = "Você";
inline constexpr const char* invalidPaging = "Paginação inválida.";
inline constexpr const char* conversationUnavailable = "Conversa indisponível.";
inline constexpr const char* reviewTitle = "Enviar contato?";
inline constexpr const char* publicNameCard = "Cartão com o nome público do perfil";
inline constexpr const char* sendFailed = "Não foi possível enviar o contato. Confira a conexão e tente novamente.";
inline constexpr const char* send = "Enviar";
// Ends in the single ellipsis character, not three dots, so a lookup or comparison has to use that
// same character.
inline constexpr const char* sending = "Enviando…";
inline constexpr const char* cancel = "Cancelar";

}  // namespace trivalo::conversations::contact_share_texts
