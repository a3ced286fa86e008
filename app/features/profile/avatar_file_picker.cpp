/*
 * Turns one trip through a file dialog into an awaitable result. A pick opens a completer and
 * raises the signal, and `choose`, `cancel`, a newer pick or destruction settles it through
 * `finish`.
 */
#include "features/profile/avatar_file_picker.h"

#include "features/profile/avatar_photo.h"

namespace trivalo::profile {

DialogAvatarFilePicker::DialogAvatarFilePicker(QObject* parent) : QObject(parent) {}

DialogAvatarFilePicker::~DialogAvatarFilePicker() { finish(std::nullopt); }

QStringList DialogAvatarFilePicker::nameFilters() const {
    return {QStringLiteral("*.jpg *.jpeg *.png *.gif *.webp *.JPG *.JPEG *.PNG *.GIF *.WEBP")};
}

QCoro::Task<std::optional<QString>> DialogAvatarFilePicker::pickProfileAvatar() {
    finish(std::nullopt);
    _pending.emplace();
    // The future is taken before the signal, because a slot that answers at once empties
    // `_pending`.
    auto chosen = _pending->future();
    emit openRequested();
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return std::nullopt;
    if (path->isEmpty()) throw AvatarPhotoException(AvatarPhotoIssue::unreadable);
    co_return validatedAvatarFile(*path);
}

void DialogAvatarFilePicker::choose(const QUrl& file) {
    finish(file.isLocalFile() ? file.toLocalFile() : QString());
}

void DialogAvatarFilePicker::cancel() { finish(std::nullopt); }

void DialogAvatarFilePicker::finish(std::optional<QString> path) {
    if (!_pending) return;
    // The completer is moved out first, so a waiter that resumes inside `complete` can start a new
    // pick without it being overwritten.
    auto pending = std::move(*_pending);
    _pending.reset();
    pending.complete(std::move(path));
}

}  // namespace trivalo::profile
