/*
 * Holds the Portuguese strings the view-model picks from, as constants with static storage, so
 * that a sheet row can keep a bare pointer to one.
 */
#pragma once

#include <QtGlobal>

namespace trivalo::conversations::direct_info_panorama_texts {

// The layout's texts the view-model chooses, in Portuguese (the table gives the English forms).
inline constexpr const char* online = "Online";
// QT_TR_NOOP only marks a literal for extraction and leaves its value unchanged; the translation
// happens at the point of use. `online` is unmarked because the model shows it as it stands.
inline constexpr const char* editContact = QT_TR_NOOP("Editar contato");
inline constexpr const char* saveOrEditContact = QT_TR_NOOP("Salvar ou editar contato");
inline constexpr const char* pinChat = QT_TR_NOOP("Fixar conversa");
inline constexpr const char* unpinChat = QT_TR_NOOP("Desafixar conversa");
inline constexpr const char* archiveChat = QT_TR_NOOP("Arquivar conversa");
inline constexpr const char* unarchiveChat = QT_TR_NOOP("Desarquivar conversa");
inline constexpr const char* clearHistory = QT_TR_NOOP("Limpar histórico desta conversa");
inline constexpr const char* removeFromList = QT_TR_NOOP("Remover conversa da minha lista");
inline constexpr const char* blockContact = QT_TR_NOOP("Bloquear contato");
inline constexpr const char* unblockContact = QT_TR_NOOP("Desbloquear contato");
inline constexpr const char* reloadBlock = QT_TR_NOOP("Verificar bloqueio novamente");

}  // namespace trivalo::conversations::direct_info_panorama_texts
