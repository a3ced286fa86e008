#pragma once

#include <QString>

// The fixed texts of the contact-link screens in Portuguese; the text table gives their English
// forms.
namespace trivalo::contacts::link_texts {

inline const QString linkUnavailable = QStringLiteral("Link de contato indisponível.");
inline const QString openFailed = QStringLiteral("Não foi possível abrir a conversa.");
inline const QString contactAdded = QStringLiteral("Contato adicionado.");
inline const QString addFailed = QStringLiteral("Não foi possível adicionar o contato.");
inline const QString shareFailed = QStringLiteral("Não foi possível obter o link. Tente novamente.");
inline const QString copyFailed = QStringLiteral("Não foi possível copiar o link.");
inline const QString copied = QStringLiteral("Link copiado.");
inline const QString assistant = QStringLiteral("Assistente");

}  // namespace trivalo::contacts::link_texts
