#include "features/profile/data/avatar_file_picker.h"

#include "features/profile/data/avatar_photo.h"

namespace trivalo::profile {

DialogAvatarFilePicker::DialogAvatarFilePicker(QObject* parent) : QObject(parent) {}

DialogAvatarFilePicker::~DialogAvatarFilePicker() { finish(std::nullopt); }

QStringList DialogAvatarFilePicker::nameFilters() const {
    if (_forViewing) {
        return {QStringLiteral("*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.heif "
                               "*.JPG *.JPEG *.PNG *.GIF *.WEBP *.BMP *.HEIC *.HEIF")};
    }
    return {QStringLiteral("*.jpg *.jpeg *.png *.gif *.webp *.JPG *.JPEG *.PNG *.GIF *.WEBP")};
}

async::Future<std::optional<QString>> DialogAvatarFilePicker::open(bool forViewing) {
    finish(std::nullopt);
    if (_forViewing != forViewing) {
        _forViewing = forViewing;
        emit nameFiltersChanged();
    }
    _pending.emplace();
    auto chosen = _pending->future();
    emit openRequested();
    return chosen;
}

QCoro::Task<std::optional<QString>> DialogAvatarFilePicker::pickProfileAvatar() {
    auto chosen = open(false);
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return std::nullopt;
    if (path->isEmpty()) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    co_return validatedAvatarFile(*path);
}

QCoro::Task<std::optional<QString>> DialogAvatarFilePicker::pickLocalPhotoForViewing() {
    auto chosen = open(true);
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return std::nullopt;
    if (path->isEmpty()) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    co_return *path;
}

void DialogAvatarFilePicker::choose(const QUrl& file) {
    finish(file.isLocalFile() ? file.toLocalFile() : QString());
}

void DialogAvatarFilePicker::cancel() { finish(std::nullopt); }

void DialogAvatarFilePicker::finish(std::optional<QString> path) {
    if (!_pending) return;
    auto pending = std::move(*_pending);
    _pending.reset();
    pending.complete(std::move(path));
}

}  // namespace trivalo::profile
