#pragma once

#include <QString>

// The profile page's fixed texts in Portuguese; the text table gives their English forms. The
// controllers' failure texts and the photo issues are shown as they are.
namespace trivalo::profile::page_texts {

inline const QString enterName = QStringLiteral("Informe o nome.");
inline const QString nameTooLong = QStringLiteral("Use no máximo 80 caracteres.");
inline const QString aboutTooLong = QStringLiteral("Use no máximo 300 caracteres.");
inline const QString unavailable = QStringLiteral("Perfil indisponível.");
inline const QString updated = QStringLiteral("Perfil atualizado.");
// Shown in Portuguese in both languages.
inline const QString notCompleted = QStringLiteral("Não foi possível concluir.");
inline const QString copyFailed = QStringLiteral("Não foi possível copiar o ID.");
inline const QString copiedPortuguese = QStringLiteral("ID Trivalo copiado.");
inline const QString copiedEnglish = QStringLiteral("Copied ID Trivalo.");
inline const QString signOutFailed = QStringLiteral("Não foi possível sair da conta. Tente novamente.");
inline const QString avatarRemoved = QStringLiteral("Avatar removido.");
inline const QString avatarUpdated = QStringLiteral("Avatar atualizado.");
inline const QString photoOpenFailed = QStringLiteral("Não foi possível abrir a foto. Tente novamente.");

}  // namespace trivalo::profile::page_texts
