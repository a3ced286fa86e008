/*
 * Holds the inputs of an avatar view as QML properties; each setter stores a changed value and
 * then signals it, and nothing here loads or draws.
 */
#include "features/profile/avatar_view/authenticated_avatar.h"

namespace trivalo::profile {

AuthenticatedAvatar::AuthenticatedAvatar(QQuickItem* parent) : QQuickItem(parent) {}

void AuthenticatedAvatar::setAvatarUrl(const QString& url) {
    if (url == _avatarUrl) return;
    _avatarUrl = url;
    emit avatarUrlChanged();
}

void AuthenticatedAvatar::setRevision(int revision) {
    if (revision == _revision) return;
    _revision = revision;
    emit revisionChanged();
}

void AuthenticatedAvatar::setRadius(qreal radius) {
    // The comparison is relative, so rounding noise from a layout binding does not signal a
    // change.
    if (qFuzzyCompare(radius, _radius)) return;
    _radius = radius;
    emit radiusChanged();
}

void AuthenticatedAvatar::setAllowDownload(bool allow) {
    if (allow == _allowDownload) return;
    _allowDownload = allow;
    emit allowDownloadChanged();
}

void AuthenticatedAvatar::setFullView(bool fullView) {
    if (fullView == _fullView) return;
    _fullView = fullView;
    emit fullViewChanged();
}

}  // namespace trivalo::profile
