#pragma once

#include "base/exception.h"

#include <QString>

namespace trivalo::conversations {

// A folder or file operation of a save failed (no Pictures folder, a copy that could not be made).
class MediaSaveFileException : public Exception {
public:
    using Exception::Exception;
};

// Copies `source` into `folder` (created with its parents) under `fileName`, which must match
// "^[a-zA-Z0-9_-]+\.[a-zA-Z0-9]+$" (else formatting::FormatException "Nome de arquivo inválido.").
// Never overwrites: "name.ext" is taken if free, else "name (1).ext", "name (2).ext", …, each
// created exclusively so that two saves at once get two names. The bytes are streamed; a copy that
// fails removes the file it created. Answers the created file's path.
QString copyToPictures(const QString& source, const QString& folder, const QString& fileName);

// copyToPictures into the user's Pictures folder; an empty folder path fails with
// MediaSaveFileException "Pasta Imagens indisponível.".
QString saveReceivedFileToPictures(const QString& picturesFolder, const QString& source, const QString& fileName);

}  // namespace trivalo::conversations
