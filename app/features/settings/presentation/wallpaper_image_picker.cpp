#include "features/settings/presentation/wallpaper_image_picker.h"

namespace trivalo::settings {

DialogWallpaperImagePicker::DialogWallpaperImagePicker(QObject* parent) : QObject(parent) {}

DialogWallpaperImagePicker::~DialogWallpaperImagePicker() { finish(std::nullopt); }

QStringList DialogWallpaperImagePicker::nameFilters() const {
    return {QStringLiteral("*.jpg *.jpeg *.png *.gif *.webp *.bmp *.JPG *.JPEG *.PNG *.GIF *.WEBP *.BMP")};
}

async::Future<std::optional<QString>> DialogWallpaperImagePicker::pickWallpaperImage() {
    finish(std::nullopt);
    _pending.emplace();
    auto chosen = _pending->future();
    emit openRequested();
    return chosen;
}

void DialogWallpaperImagePicker::choose(const QUrl& file) {
    finish(file.isLocalFile() ? file.toLocalFile() : QString());
}

void DialogWallpaperImagePicker::cancel() { finish(std::nullopt); }

void DialogWallpaperImagePicker::finish(std::optional<QString> path) {
    if (!_pending) return;
    auto pending = std::move(*_pending);
    _pending.reset();
    pending.complete(std::move(path));
}

}  // namespace trivalo::settings
