#pragma once

#include "base/exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivalo::profile {

// Why a photo cannot become the profile photo, in the order screens list them.
enum class AvatarPhotoIssue { tooLarge, unsupportedFormat, invalidImage, unreadable };

// The Portuguese user text of an issue; screens show it through the translator.
QString message(AvatarPhotoIssue issue);

class AvatarPhotoException : public Exception {
public:
    explicit AvatarPhotoException(AvatarPhotoIssue issue) : Exception(profile::message(issue)), _issue(issue) {}
    AvatarPhotoIssue issue() const { return _issue; }

private:
    AvatarPhotoIssue _issue;
};

// 5 MiB: the server refuses anything larger, so we refuse it before reading or sending.
inline constexpr qint64 maxAvatarBytes = 5 * 1024 * 1024;

// The extensions a profile photo may have (lower-case; the file name's may be in any case).
QStringList avatarFileExtensions();

// "jpeg", "png", "gif" or "webp" from the file name's extension (any letter case; "jpg" gives
// "jpeg"). Any other extension: unsupportedFormat.
QString avatarFileSubtype(const QString& path);

// The subtype the bytes' signature shows, or none (fewer than 12 bytes, or no known signature).
std::optional<QString> detectedAvatarSubtype(const QByteArray& bytes);

// Throws AvatarPhotoException unless the bytes are a complete, decodable image of the expected
// subtype within the size limit.
void validateAvatarImage(const QByteArray& bytes, const QString& expectedSubtype);

// The whole file, or AvatarPhotoException (tooLarge, invalidImage for an empty file, unreadable).
QByteArray readAvatarSource(const QString& path);

// Reads and validates a file the user chose; the file itself is answered, never a copy.
QString validatedAvatarFile(const QString& path);

// A camera or generated photo written to a private "profile-photo-" temporary folder owned by
// this module (validated first as jpeg or png). Release it with releaseTemporaryAvatar.
QString writeCameraAvatar(const QByteArray& bytes, bool isJpeg);

// Deletes the file and its private folder when writeCameraAvatar made it; any other file is left
// alone, so releasing a file the user picked never deletes it.
void releaseTemporaryAvatar(const QString& path);

}  // namespace trivalo::profile
