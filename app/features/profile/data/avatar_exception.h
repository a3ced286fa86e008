/*
 * Gives avatar failures a type of their own and keeps their fixed user texts in one place. The
 * exception adds no data, so a handler tells it from other exceptions by type and takes the words
 * from its message.
 */
#pragma once

#include "base/exception.h"

namespace trivalo::profile {

// A failure of the avatar REST client; the message is the Portuguese user text, shown through
// the translator.
class AvatarException : public Exception {
public:
    using Exception::Exception;
};

namespace avatar_texts {
// `inline` keeps one object per text in the whole program, however many sources include this
// header.
inline const QString invalidUrl = QStringLiteral("URL de avatar inválida.");
inline const QString sessionExpired = QStringLiteral("A sua sessão expirou. Entre novamente.");
inline const QString invalidResponse = QStringLiteral("Resposta de avatar inválida.");
// The limit is written into the words here and in `avatarTooLarge`, so a different limit means
// editing both texts along with their translations.
inline const QString imageTooLarge = QStringLiteral("A imagem excede o limite de 5 MB.");
inline const QString chooseValidImage = QStringLiteral("Selecione uma imagem válida.");
inline const QString updateFailed = QStringLiteral("Não foi possível atualizar o avatar.");
inline const QString readFailed = QStringLiteral("Não foi possível ler a imagem.");
inline const QString sessionChanged = QStringLiteral("A sessão mudou. Escolha a foto novamente.");
inline const QString notAnImage = QStringLiteral("O avatar recebido não é uma imagem válida.");
inline const QString avatarTooLarge = QStringLiteral("O avatar excede o limite de 5 MB.");
inline const QString downloadIncomplete = QStringLiteral("O download do avatar ficou incompleto.");
inline const QString unavailable = QStringLiteral("O avatar não está disponível.");
inline const QString loadFailed = QStringLiteral("Não foi possível carregar o avatar.");
}  // namespace avatar_texts

}  // namespace trivalo::profile
