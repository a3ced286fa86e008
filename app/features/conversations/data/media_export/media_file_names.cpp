/*
 * Turns an attachment's name, kind and MIME type into the name of its saved copy, without touching
 * the disk. savedMediaExtension is the gate: both name builders ask it first and give up when the
 * kind does not save the type. Images then swap their own extension for the table's, while the
 * other kinds must already carry it. picturesFileName narrows a finished name further, to an ASCII
 * stem.
 */
#include "features/conversations/data/media_export/media_file_names.h"

#include <QRegularExpression>

#include <utility>

namespace trivalo::conversations {

namespace {

using Extensions = std::initializer_list<std::pair<const char*, const char*>>;

// The match is exact, so a type with parameters, such as "text/plain; charset=utf-8", finds no
// row.
std::optional<QString> lookUp(Extensions table, const QString& normalisedType) {
    for (const auto& [type, extension] : table) {
        if (normalisedType == QLatin1String(type)) {
            return QString::fromLatin1(extension);
        }
    }
    return std::nullopt;
}

// The stem rule of images: only the characters every copy target takes.
QString portableStem(const QString& text, const QString& fallback) {
    // Works per UTF-16 unit, so the length stays the same until the ends are stripped: "verão 1"
    // becomes "ver_o_1", and an emoji outside the basic plane becomes two underscores.
    QString stem;
    stem.reserve(text.size());
    for (const QChar c : text) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'_' || c == u'-';
        stem.append(kept ? c : QChar(u'_'));
    }
    // "(foto)" was mapped to "_foto_" and ends as "foto". When every character was replaced, first
    // meets last, the stem is empty and the fallback is taken.
    qsizetype first = 0;
    qsizetype last = stem.size();
    while (first < last && stem.at(first) == u'_') ++first;
    while (last > first && stem.at(last - 1) == u'_') --last;
    stem = stem.mid(first, last - first).trimmed().left(80);
    return stem.isEmpty() ? fallback : stem;
}

// Splits at both separators on every platform, so "C:\fotos\a.png" gives "a.png" on Linux too. A
// name that ends in a separator gives an empty string.
QString lastSegment(const QString& fileName) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return fileName.split(separators).constLast();
}

QString fallbackStemFor(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::video: return QStringLiteral("trivalo_video");
    case AttachmentKind::audio: return QStringLiteral("trivalo_audio");
    case AttachmentKind::document: return QStringLiteral("trivalo_document");
    case AttachmentKind::image: return QStringLiteral("trivalo_image");
    }
    return QStringLiteral("trivalo_document");
}

}  // namespace

// Each kind has its own table: "video/mp4" asked for as audio finds nothing, while "audio/mp4"
// gives "m4a".
std::optional<QString> savedMediaExtension(AttachmentKind kind, const QString& mimeType) {
    const QString type = mimeType.trimmed().toLower();
    switch (kind) {
    case AttachmentKind::image:
        return lookUp({{"image/jpeg", "jpg"}, {"image/png", "png"}, {"image/webp", "webp"}, {"image/gif", "gif"}}, type);
    case AttachmentKind::video:
        return lookUp({{"video/mp4", "mp4"}, {"video/webm", "webm"}, {"video/quicktime", "mov"}}, type);
    case AttachmentKind::audio:
        return lookUp({{"audio/mpeg", "mp3"}, {"audio/ogg", "ogg"}, {"audio/mp4", "m4a"}}, type);
    case AttachmentKind::document:
        return lookUp({{"application/pdf", "pdf"},
                       {"text/plain", "txt"},
                       {"application/json", "json"},
                       {"application/msword", "doc"},
                       {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
                       {"application/vnd.ms-excel", "xls"},
                       {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
                       {"application/vnd.ms-powerpoint", "ppt"},
                       {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
                       {"application/vnd.oasis.opendocument.text", "odt"},
                       {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
                       {"application/vnd.oasis.opendocument.presentation", "odp"}},
                      type);
    }
    return std::nullopt;
}

std::optional<QString> safeImageFileName(const QString& fileName, const QString& mimeType) {
    const auto extension = savedMediaExtension(AttachmentKind::image, mimeType);
    if (!extension) {
        return std::nullopt;
    }
    const QString base = lastSegment(fileName);
    // The cut is at the first dot: "praia.final.jpeg" of type image/png becomes "praia.png", and
    // ".png" leaves nothing, so the fallback is used.
    const QString beforeDot = base.left(base.indexOf(u'.') < 0 ? base.size() : base.indexOf(u'.'));
    return portableStem(beforeDot, QStringLiteral("trivalo_image")) + u'.' + *extension;
}

std::optional<QString> safeMediaFileName(AttachmentKind kind, const QString& fileName, const QString& mimeType) {
    const auto extension = savedMediaExtension(kind, mimeType);
    if (!extension) {
        return std::nullopt;
    }
    const QString base = lastSegment(fileName).trimmed();
    const qsizetype dot = base.lastIndexOf(u'.');
    // The dot is at -1 without an extension and at 0 in a name such as ".pdf". The last dot of
    // ".." is at 1, so that name has its own test.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || dot <= 0) {
        return std::nullopt;
    }
    // Only the table's spelling passes, in any letter case: "Aula.MP4" is saved as "Aula.mp4", but
    // "aula.m4v" of type video/mp4 is refused.
    if (base.mid(dot + 1).toLower() != *extension) {
        return std::nullopt;
    }
    QString stem = base.left(dot);
    for (QChar& c : stem) {
        const char16_t u = c.unicode();
        if (u <= 0x1F || u == 0x7F || QStringView(u"<>:\"/\\|?*").contains(c)) {
            c = u'_';
        }
    }
    // A loop, since dots and spaces can alternate: "ata. ." ends as "ata".
    while (!stem.isEmpty() && (stem.endsWith(u'.') || stem.endsWith(u' '))) {
        stem.chop(1);
    }
    stem = stem.trimmed();
    if (stem.isEmpty()) {
        stem = fallbackStemFor(kind);
    }
    return stem.left(80) + u'.' + *extension;
}

QString picturesFileName(const QString& safeName, const QString& fallbackStem) {
    const qsizetype dot = safeName.lastIndexOf(u'.');
    if (dot < 0) {
        return portableStem(safeName, fallbackStem);
    }
    // The dot stays with the extension, so "Férias 1.mp4" becomes "F_rias_1.mp4".
    return portableStem(safeName.left(dot), fallbackStem) + safeName.mid(dot);
}

bool isSupportedAudio(const Attachment& attachment) {
    if (attachment.kind != AttachmentKind::audio) {
        return false;
    }
    const auto extension = savedMediaExtension(AttachmentKind::audio, attachment.mimeType);
    const qsizetype dot = attachment.fileName.lastIndexOf(u'.');
    return extension && dot > 0 && attachment.fileName.mid(dot + 1).toLower() == *extension;
}

}  // namespace trivalo::conversations
