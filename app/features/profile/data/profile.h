#pragma once

#include "base/exception.h"
#include "base/instant.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace trivalo::profile {

namespace profile_texts {
inline const QString invalidResponse = QStringLiteral("Resposta de perfil inválida.");
inline const QString sessionExpired = QStringLiteral("A sua sessão expirou. Entre novamente.");
inline const QString cannotConnect = QStringLiteral("Não foi possível conectar ao servidor.");
inline const QString updateFailed = QStringLiteral("Não foi possível atualizar o perfil.");
inline const QString loadFailed = QStringLiteral("Não foi possível carregar o perfil.");
}  // namespace profile_texts

// A failure of the own profile's client or controller. The message is a Portuguese user text that
// the profile screens show as it is, in both languages.
class ProfileException : public Exception {
public:
    using Exception::Exception;
};

// The signed-in user's own profile as the server keeps it. Texts are kept exactly as received
// (nothing trimmed), so what the editor compares against is what the server holds.
struct Profile {
    QString id;
    QString displayName;
    std::optional<QString> username;
    QString about;
    std::optional<QString> avatarUrl;
    formatting::Instant updatedAt;

    // Strict: any broken rule raises ProfileException "Resposta de perfil inválida.".
    static Profile fromJson(const nlohmann::ordered_json& json);
    // "username" only when set; "avatarUrl" always (null when absent); "updatedAt" in UTC.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const Profile&, const Profile&) = default;
};

// The one change to the own profile that may run at a time.
enum class ProfileOperation { idle, saving, uploadingAvatar, removingAvatar };

// What the photo sheet answers, in the order it lists them.
enum class ProfilePhotoAction { camera, library, generate, remove };

}  // namespace trivalo::profile
