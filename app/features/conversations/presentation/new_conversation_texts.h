#pragma once

#include <QString>

// The new-conversation page's fixed texts in Portuguese; the text table gives their English forms.
namespace trivalo::conversations::new_conversation_texts {

inline const QString title = QStringLiteral("Nova conversa");
inline const QString you = QStringLiteral("Você");
inline const QString openFailed = QStringLiteral("Não foi possível abrir a conversa.");

}  // namespace trivalo::conversations::new_conversation_texts
