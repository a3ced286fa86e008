#pragma once

#include "base/exception.h"

#include <QString>

namespace trivalo::contacts {

// The contacts clients' own failures, with the text a screen may show as it is.
namespace contact_texts {
inline const QString sessionEnded = QStringLiteral("Sessão encerrada.");
inline const QString sessionChanged = QStringLiteral("A sessão mudou.");
inline const QString invalidCard = QStringLiteral("Cartão de contato inválido.");
inline const QString otherPerson = QStringLiteral("Pessoa diferente da confirmada.");
inline const QString invalidContactChat = QStringLiteral("Conversa de contato inválida.");
inline const QString previewUnavailable = QStringLiteral("Prévia da conversa indisponível.");
inline const QString notAdded = QStringLiteral("Contato não adicionado.");
}  // namespace contact_texts

// A call that cannot answer in the state things are in: the session that started it has ended,
// or the server declined to do what was asked.
class ContactStateError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace trivalo::contacts
