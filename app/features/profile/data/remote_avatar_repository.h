#pragma once

#include "core/auth/token_store.h"
#include "core/network/api_operations.h"
#include "core/network/http_client.h"
#include "core/network/token_refresher.h"
#include "core/state/provider.h"
#include "features/profile/data/profile.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <memory>

namespace trivalo::profile {

// An avatar as received: its bytes and one of "image/png", "image/jpeg", "image/gif",
// "image/webp".
struct AvatarImageData {
    QByteArray bytes;
    QString contentType;
};

// The avatar images on the server: any person's avatar (downloaded with the user's bearer token,
// avatars are not public), and the signed-in user's own photo (upload and removal).
class AvatarRepository {
public:
    virtual ~AvatarRepository() = default;
    virtual QCoro::Task<AvatarImageData> downloadAvatar(QString avatarUrl) = 0;
    virtual QCoro::Task<Profile> uploadAvatar(QString path) = 0;
    virtual QCoro::Task<Profile> deleteAvatar() = 0;
};

// The avatar REST client. Each call reads the access token when it starts. A download refreshes
// the token once after a 401 (when given a refresher) and follows at most three redirects, all
// within the API's own origin so the token never leaves it; uploads and deletions never retry
// after a 401. With `sessionIsCurrent` (the session's guard) a call reads no token, sends and
// refreshes nothing and gives no answer once its session is over.
//
// Uploads and deletions answer the server's updated profile, read as strictly as the profile
// client reads it.
class RemoteAvatarRepository : public AvatarRepository {
public:
    static constexpr int maxRedirects = 3;

    RemoteAvatarRepository(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                           std::shared_ptr<auth::TokenStore> tokens,
                           std::shared_ptr<network::TokenRefresher> refresher = nullptr,
                           network::IsCurrent sessionIsCurrent = {});

    // An absolute avatar address of the API's own origin (relative ones resolve against the
    // base address), or AvatarException "URL de avatar inválida.". Avatars carry the user's
    // bearer token, so an address elsewhere (or with user information) is never fetched.
    static QUrl resolveAvatarUri(const QString& avatarUrl, const QUrl& apiBaseUrl);

    // Validates the file again (AvatarPhotoException passes unchanged) and posts it as the part
    // "avatar". 413 and 422 come back as the photo issues tooLarge and invalidImage; other
    // failures as AvatarException.
    QCoro::Task<Profile> uploadAvatar(QString path) override;
    QCoro::Task<Profile> deleteAvatar() override;

    // The image at `avatarUrl` (resolved as above). Its body is at most 5 MiB and of one of the
    // four image types; every failure is an AvatarException with its user text.
    QCoro::Task<AvatarImageData> downloadAvatar(QString avatarUrl) override;

private:
    enum class Kind { upload, deletion };
    QCoro::Task<Profile> sendProfile(network::HttpRequest request, Kind kind);
    QByteArray bearerHeader() const;

    std::shared_ptr<network::HttpClient> _http;
    QUrl _apiBaseUrl;
    std::shared_ptr<auth::TokenStore> _tokens;
    std::shared_ptr<network::TokenRefresher> _refresher;
    network::IsCurrent _isCurrent;
};

// The signed-in session's avatar client (it lives in the session scope) over the shared HTTP
// client, configuration and token holder, with the session's token refresh and guard.
extern const state::Provider<std::shared_ptr<AvatarRepository>> avatarRepositoryProvider;

}  // namespace trivalo::profile
