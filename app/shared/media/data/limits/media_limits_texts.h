#pragma once

#include <QString>

// The texts of the media limits and of protected photo receipts, none of them shown as they are:
// the composers and viewers turn each failure into their own message.
namespace trivalo::media::texts {

inline const QString invalidMediaLimit = QStringLiteral("Limite de mídia inválido.");
inline const QString photoTooLarge = QStringLiteral("A foto excede 1 GiB.");
inline const QString photoIncomplete = QStringLiteral("O recebimento da foto ficou incompleto.");
inline const QString photoSilent = QStringLiteral("No part of the photo arrived for 40 seconds.");

}  // namespace trivalo::media::texts
