/*
 * Holds the Portuguese source strings of the attachment code as inline constants, so each
 * including file shares one object; code that shows one passes it through localization::translate
 * first, as a bare constant would stay Portuguese in other languages.
 */
#pragma once

#include <QString>

// The chat's attachment texts, in Portuguese; they reach the screen through the text table.
namespace trivalo::conversations::attachment_texts {
inline const QString audioNeedsServer = QStringLiteral("O envio de áudio requer ligação ao servidor.");
// The 1 and 10 are plain text, while the check in ChatAttachmentsModel::pickAndUpload uses
// AttachmentUploadManager::maxFiles; changing that limit means changing this sentence too.
inline const QString fileCount = QStringLiteral("Selecione entre 1 e 10 ficheiros.");
// One refused file ends the whole pick, so this is shown once even when several files were chosen.
inline const QString fileRefused = QStringLiteral("O ficheiro selecionado não pode ser enviado.");
inline const QString batchFailed = QStringLiteral("Não foi possível enviar os anexos.");
inline const QString photoFailed = QStringLiteral("Não foi possível preparar a foto para envio.");
inline const QString stickerFailed = QStringLiteral("Não foi possível preparar a figurinha para envio.");
inline const QString sendPhotoLabel = QStringLiteral("Enviar foto");
inline const QString stickerSheetTitle = QStringLiteral("Figurinhas favoritas");
inline const QString close = QStringLiteral("Fechar");
inline const QString accountChanged = QStringLiteral("A conta mudou. Abra as figurinhas novamente.");
inline const QString stickersLoadFailed = QStringLiteral("Não foi possível carregar suas figurinhas.");
inline const QString retry = QStringLiteral("Tentar novamente");
inline const QString noStickers = QStringLiteral("Nenhuma figurinha favorita");
inline const QString stickerUnavailable = QStringLiteral("Figurinha indisponível");
inline const QString stickerOpenFailed = QStringLiteral("Não foi possível abrir essa figurinha.");
inline const QString attachTooltip = QStringLiteral("Anexar");
inline const QString attachSheetTitle = QStringLiteral("Enviar arquivo");
// The file picker's filter of each kind.
inline const QString imagesFilter = QStringLiteral("Imagens");
inline const QString videosFilter = QStringLiteral("Vídeos");
inline const QString audioFilter = QStringLiteral("Áudio");
// Used for documents, whose list of accepted extensions is empty.
inline const QString anyFileFilter = QStringLiteral("Todos os ficheiros");
}  // namespace trivalo::conversations::attachment_texts
