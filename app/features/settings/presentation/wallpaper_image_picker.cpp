/*
 * Asks the platform's file chooser for one picture and hands its path back as a future.
 * pickWallpaperImage() wraps the coroutine pickOne(), which does the waiting.
 */
#include "features/settings/presentation/wallpaper_image_picker.h"

#include "core/localization/ui_language.h"

namespace trivalo::settings {

namespace {

// Takes the shared pointer by value, so the picker outlives the dialog even if the object that
// asked is destroyed. The exception is thrown inside the coroutine and therefore reaches the
// caller through the future.
QCoro::Task<std::optional<QString>> pickOne(std::shared_ptr<platform::FilePicker> files) {
    if (!files) throw platform::FilePickerUnavailable();
    auto picking = files->pickFiles(platform::FilePickRequest{PlatformWallpaperImagePicker::nameFilters(), false});
    const std::optional<QStringList> paths = co_await picking;
    if (!paths) co_return std::nullopt;
    // value(0) gives an empty string for an empty list, which stays distinct from the nullopt of a
    // cancelled dialog.
    co_return paths->value(0);
}

}  // namespace

PlatformWallpaperImagePicker::PlatformWallpaperImagePicker(std::shared_ptr<platform::FilePicker> files, QObject* parent)
    : QObject(parent), _files(std::move(files)) {}

// Built on each call, so the group's name is in the current language.
QStringList PlatformWallpaperImagePicker::nameFilters() {
    // The wallpaper decodes any picture Qt reads; these are the common ones it ships readers for.
    return {platform::fileNameFilter(localization::translate(QStringLiteral("Imagens")),
                                     {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")})};
}

async::Future<std::optional<QString>> PlatformWallpaperImagePicker::pickWallpaperImage() {
    return async::toFuture(pickOne(_files));
}

}  // namespace trivalo::settings
