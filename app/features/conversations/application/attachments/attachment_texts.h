#pragma once

#include <QString>

namespace trivalo::conversations::attachment_texts {

// The user texts of downloading and opening attachments (Portuguese only: they have no English
// entry).
inline QString downloadFailed() { return QStringLiteral("Não foi possível descarregar o anexo."); }
inline QString downloadBeforeOpening() { return QStringLiteral("Descarregue o anexo antes de o abrir."); }
inline QString cannotOpen() { return QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo."); }

}  // namespace trivalo::conversations::attachment_texts
