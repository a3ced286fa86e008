/*
 * Fixed Portuguese sentences as `inline const` strings, so the source files that include them
 * share one object per sentence, and `QStringLiteral` lays down the characters at compile time.
 */
#pragma once

#include <QString>

namespace trivalo::contacts {

// The contact editors' status lines, in Portuguese; the views show them through the text table.
namespace contact_editor_texts {
inline const QString notUnderstood =
    QStringLiteral("Informe um telefone com DDI, como +55, ou cole um link de contato do Trivalo.");
inline const QString notFound = QStringLiteral("Contato não encontrado. Peça à pessoa o link do Trivalo.");
// Worded as a passing failure to try again, whereas `notFound` sends the person to ask for a link
// instead.
inline const QString lookupFailed = QStringLiteral("Não foi possível consultar o contato. Tente novamente.");
inline const QString unavailable = QStringLiteral("Contato indisponível. Confira o link ou número novamente.");
// States that the contact was added, so it suits only a name that failed after a successful add;
// `addFailed` is for the add itself.
inline const QString nameNotSaved = QStringLiteral("Contato adicionado. Abra Editar contato para salvar o nome.");
inline const QString changed = QStringLiteral("O contato mudou. Consulte novamente e confira o nome.");
inline const QString addFailed = QStringLiteral("Não foi possível adicionar. Tente novamente.");
inline const QString detailsUnavailable = QStringLiteral("Não foi possível abrir os dados do contato.");
inline const QString includeCountryCode = QStringLiteral("Inclua o código do país.");
inline const QString saveFailed = QStringLiteral("Não foi possível salvar os dados do contato. Tente novamente.");
inline const QString removeFailed = QStringLiteral("Não foi possível apagar o contato.");
}  // namespace contact_editor_texts

}  // namespace trivalo::contacts
