#pragma once

#include <QString>

namespace trivalo::conversations::attachment_texts {

// The user texts of downloading and opening attachments (Portuguese only: they have no English
// entry).
inline QString downloadFailed() { return QStringLiteral("Não foi possível descarregar o anexo."); }
inline QString downloadBeforeOpening() { return QStringLiteral("Descarregue o anexo antes de o abrir."); }
inline QString cannotOpen() { return QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo."); }

// Measuring and emptying the attachment cache.
inline QString cacheUsageFailed() { return QStringLiteral("Não foi possível calcular o cache de anexos."); }
inline QString cacheClearFailed() { return QStringLiteral("Não foi possível limpar o cache de anexos."); }
inline QString cacheFilesLeft() { return QStringLiteral("Alguns ficheiros não puderam ser removidos."); }

}  // namespace trivalo::conversations::attachment_texts
