#pragma once

#include <QString>

// The fixed texts of the appearance page and the interface gallery, in Portuguese; the text
// table gives their English forms where they have one.
namespace trivalo::settings::appearance_texts {

inline const QString themePanel = QStringLiteral("Tema");
inline const QString light = QStringLiteral("Claro");
inline const QString dark = QStringLiteral("Escuro");
inline const QString automatic = QStringLiteral("Automático");
inline const QString neonNote = QStringLiteral("A paleta Neon usa fundo escuro.");
inline const QString defaultThemeColor = QStringLiteral("Cor padrão do tema");
inline const QString notSaved = QStringLiteral("Não foi possível salvar a aparência. Tente novamente.");

inline const QString currentInterface = QStringLiteral("Interface atual");
inline const QString appDefault = QStringLiteral("Padrão do aplicativo");
inline const QString restoreDefault = QStringLiteral("Restaurar interface padrão");

}  // namespace trivalo::settings::appearance_texts
