#pragma once

#include "core/auth/token_store.h"
#include "core/network/http_client.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <memory>

namespace trivalo::profile {

// The profile photo side of the avatar REST client: uploads the signed-in user's new photo as a
// multipart form and deletes it. Each call reads the access token when it starts; uploads and
// deletions never retry after a 401.
//
// Both answer the server's updated profile as its JSON object; the profile record that reads it
// strictly belongs to the profile screens.
class RemoteAvatarRepository {
public:
    RemoteAvatarRepository(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                           std::shared_ptr<auth::TokenStore> tokens);

    // An absolute avatar address of the API's own origin (relative ones resolve against the
    // base address), or AvatarException "URL de avatar inválida.". Avatars carry the user's
    // bearer token, so an address elsewhere (or with user information) is never fetched.
    static QUrl resolveAvatarUri(const QString& avatarUrl, const QUrl& apiBaseUrl);

    // Validates the file again (AvatarPhotoException passes unchanged) and posts it as the part
    // "avatar". 413 and 422 come back as the photo issues tooLarge and invalidImage; other
    // failures as AvatarException.
    QCoro::Task<nlohmann::ordered_json> uploadAvatar(QString path);
    QCoro::Task<nlohmann::ordered_json> deleteAvatar();

private:
    enum class Kind { upload, deletion };
    QCoro::Task<nlohmann::ordered_json> sendProfile(network::HttpRequest request, Kind kind);
    QByteArray bearerHeader() const;

    std::shared_ptr<network::HttpClient> _http;
    QUrl _apiBaseUrl;
    std::shared_ptr<auth::TokenStore> _tokens;
};

}  // namespace trivalo::profile
