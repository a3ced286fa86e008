/*
 * Builds the cache key of an avatar by resolving its address, listing what identifies the picture
 * in a JSON array and hashing the array's text.
 */
#include "features/profile/data/avatar_session_scope.h"

#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QRegularExpression>

namespace trivalo::profile {

namespace {

// Each upload is served once under a fresh name and never changes, so its key needs no revision.
bool isImmutableUploadPath(const QUrl& resolved) {
    static const QRegularExpression pattern(
        QStringLiteral("^/api/v1/profile/avatars/avatars/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                       "[0-9a-f]{12}\\.(png|jpe?g|gif|webp)$"),
        QRegularExpression::CaseInsensitiveOption);
    // A query or fragment could select other content, so such an address keeps its revision in the
    // key.
    if (resolved.hasQuery() || resolved.hasFragment()) return false;
    return pattern.match(resolved.path(QUrl::FullyDecoded)).hasMatch();
}

}  // namespace

QString avatarCacheKey(const QString& avatarUrl, const QUrl& apiBaseUrl, const QString& environmentId,
                       int64_t revision, const AvatarSessionScope& scope) {
    const QUrl resolved = RemoteAvatarRepository::resolveAvatarUri(avatarUrl, apiBaseUrl);
    // JSON quoting keeps the parts apart: "ab" then "c" and "a" then "bc" give different texts,
    // which plain joining would not. Changing the order or a part changes the keys, so images
    // cached earlier are no longer found.
    nlohmann::ordered_json parts = nlohmann::ordered_json::array(
        {"trivalo-avatar-v1", environmentId.toStdString(), scope.userId.toStdString(), scope.generation,
         resolved.toString(QUrl::FullyEncoded).toStdString()});
    if (!isImmutableUploadPath(resolved)) parts.push_back(revision);
    const QByteArray text = QByteArray::fromStdString(parts.dump());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

}  // namespace trivalo::profile
