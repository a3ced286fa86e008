#pragma once

#include "base/exception.h"

namespace trivalo::auth {

// An account operation failed. The message is the user text the sign-in page shows;
// `definitive` is true only when the server rejected the credentials or tokens (HTTP 401), which
// makes a restore give up the stored session instead of retrying.
class AuthException : public Exception {
public:
    explicit AuthException(QString message, bool definitive = false)
        : Exception(std::move(message)), _definitive(definitive) {}

    bool definitive() const { return _definitive; }

private:
    bool _definitive;
};

namespace auth_texts {
inline const QString invalidAuthResponse = QStringLiteral("Resposta de autenticação inválida.");
inline const QString invalidCredentials = QStringLiteral("E-mail ou senha inválidos.");
inline const QString operationUnavailable = QStringLiteral("Esta operação não está disponível.");
inline const QString emailTaken = QStringLiteral("Este e-mail já está cadastrado.");
inline const QString tooManyAttempts = QStringLiteral("Muitas tentativas. Tente novamente mais tarde.");
inline const QString cannotConnect = QStringLiteral("Não foi possível conectar ao servidor.");
inline const QString operationFailed = QStringLiteral("Não foi possível concluir a operação.");
}  // namespace auth_texts

}  // namespace trivalo::auth
