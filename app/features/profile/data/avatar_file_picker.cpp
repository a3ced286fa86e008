/*
 * Asks the app's file chooser for a single photo. Both public picks go through `pickOne` and
 * differ in the types they offer and in what follows: a profile photo is validated before its path
 * is returned, a photo for viewing is not.
 */
#include "features/profile/data/avatar_file_picker.h"

#include "core/localization/ui_language.h"
#include "features/profile/data/avatar_photo.h"

namespace trivalo::profile {

namespace {
const QString photosLabel = QStringLiteral("Fotos");
}  // namespace

PlatformAvatarFilePicker::PlatformAvatarFilePicker(std::shared_ptr<platform::FilePicker> files)
    : _files(std::move(files)) {}

QStringList PlatformAvatarFilePicker::profilePhotoFilters() {
    // The label is translated on each call rather than once at start-up, so a pick uses the
    // language set at that moment.
    return {platform::fileNameFilter(localization::translate(photosLabel), avatarFileExtensions())};
}

QStringList PlatformAvatarFilePicker::viewingFilters() {
    QStringList extensions = avatarFileExtensions();
    extensions << QStringLiteral("bmp") << QStringLiteral("heic") << QStringLiteral("heif");
    return {platform::fileNameFilter(localization::translate(photosLabel), extensions)};
}

QCoro::Task<std::optional<QString>> PlatformAvatarFilePicker::pickOne(QStringList filters) {
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not at the call
    // itself.
    if (!_files) throw platform::FilePickerUnavailable();
    auto picking = _files->pickFiles(platform::FilePickRequest{std::move(filters), false});
    const std::optional<QStringList> paths = co_await picking;
    // No list means the user cancelled, which is a normal result; an empty list counts as
    // unreadable below.
    if (!paths) co_return std::nullopt;
    // A chosen entry without a local path cannot be read.
    if (paths->size() != 1 || paths->first().isEmpty()) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    co_return paths->first();
}

QCoro::Task<std::optional<QString>> PlatformAvatarFilePicker::pickProfileAvatar() {
    auto chosen = pickOne(profilePhotoFilters());
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return std::nullopt;
    co_return validatedAvatarFile(*path);
}

QCoro::Task<std::optional<QString>> PlatformAvatarFilePicker::pickLocalPhotoForViewing() {
    auto chosen = pickOne(viewingFilters());
    co_return co_await chosen;
}

}  // namespace trivalo::profile
