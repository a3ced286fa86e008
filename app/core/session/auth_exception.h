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
inline const QString invalidAuthResponse = QStringLiteral(QT_TR_NOOP("Resposta de autenticação inválida."));
inline const QString invalidCredentials = QStringLiteral(QT_TR_NOOP("E-mail ou senha inválidos."));
inline const QString operationUnavailable = QStringLiteral(QT_TR_NOOP("Esta operação não está disponível."));
inline const QString emailTaken = QStringLiteral(QT_TR_NOOP("Este e-mail já está cadastrado."));
inline const QString tooManyAttempts = QStringLiteral(QT_TR_NOOP("Muitas tentativas. Tente novamente mais tarde."));
inline const QString cannotConnect = QStringLiteral(QT_TR_NOOP("Não foi possível conectar ao servidor."));
inline const QString operationFailed = QStringLiteral(QT_TR_NOOP("Não foi possível concluir a operação."));
}  // namespace auth_texts

}  // namespace trivalo::auth
