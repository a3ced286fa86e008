#pragma once

#include "core/async/clock.h"
#include "core/network/http_client.h"
#include "core/platform/binary_messenger.h"
#include "core/platform/encodable_value.h"
#include "core/platform/secure_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Naming the caller of a call notice that a host shows while the app's interface is not running:
// the host starts the app's second entry point for it and talks over "trivalo/cold_call_identity".
// The desktop host neither starts that entry point nor serves the channel, so nothing here runs
// on it.
namespace trivalo::notifications {

inline const QString coldCallIdentityChannel = QStringLiteral("trivalo/cold_call_identity");

// What the server says of the caller of one invite.
struct ColdCaller {
    std::optional<QString> avatarUrl;
    QString callerId;
    QString kind;  // "voice" or "video"
    QString name;  // trimmed

    friend bool operator==(const ColdCaller&, const ColdCaller&) = default;
};

// The invite as the host hands it over, once its fields have been read.
struct ColdCallInvite {
    QString callId;
    QString recipientId;
    std::int64_t expiresAt = 0;  // milliseconds since the epoch
};

// The invite's fields, or none when it is not a call invite with two server ids and a whole
// expiry (a number or decimal text).
std::optional<ColdCallInvite> readColdCallInvite(const platform::EncodableValue& invite);

// The invite is live while now is before its expiry.
bool loadColdCallerLive(const ColdCallInvite& invite, async::Clock& clock);

struct ColdCallerLoad {
    QString accessToken;
    QUrl apiBaseUrl;
    std::shared_ptr<network::HttpClient> http;
    async::Clock* clock = nullptr;
    // Whether the device's stored session and token are still the ones read at the start.
    std::function<QCoro::Task<bool>()> stillValid;
    platform::EncodableValue invite;
    // Hands the caller (none: nobody may be named) and the picture to the host.
    std::function<QCoro::Task<void>(std::optional<ColdCaller> caller, std::optional<QByteArray> thumbnail)> publish;
    // The thumbnail of an avatar address.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString avatarUrl)> loadPicture;
};

// One GET of the caller's identity for the invite; none unless the answer passes every check.
QCoro::Task<std::optional<ColdCaller>> loadColdCallerFetch(ColdCallerLoad load, ColdCallInvite invite);

// Fetches the caller, its picture, and the caller again before publishing: a caller that changed
// meanwhile is published without the picture of the first.
QCoro::Task<void> loadColdCaller(ColdCallerLoad load);

// The whole run of the second entry point: asks the host for the invite, checks it against the
// session stored on the device, publishes the caller and always ends with "done".
QCoro::Task<void> runColdCallNoticeIdentity(platform::BinaryMessenger& messenger,
                                            std::shared_ptr<platform::SecureStore> secureStore,
                                            std::shared_ptr<network::HttpClient> http, async::Clock& clock);

}  // namespace trivalo::notifications
