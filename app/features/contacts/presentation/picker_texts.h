#pragma once

#include <QString>

// The fixed texts of the privacy picker, the address-book sync page and the conversation's
// contact entry, in Portuguese; the text table gives their English forms.
namespace trivalo::contacts::picker_texts {

inline const QString chooseUpTo500 = QStringLiteral("Escolha até 500 contatos.");
inline const QString excludeTitle = QStringLiteral("Excluir contatos");
inline const QString shareWithTitle = QStringLiteral("Compartilhar com");
// A next cursor the server already gave in the same load: the load stops instead of circling.
inline const QString repeatedCursor = QStringLiteral("Cursor repetido.");

}  // namespace trivalo::contacts::picker_texts
