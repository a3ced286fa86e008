#pragma once

#include "base/exception.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/session/auth_response.h"
#include "core/state/provider.h"
#include "features/auth/data/installation_login_key.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace trivalo::auth {

// The server's sign-in policy: which passwordless method each kind of device uses, how many
// devices an account may hold and whether a public demo is offered.
struct LoginPolicy {
    bool configured = false;
    QString mobileMethod;   // "email", "twilio", "firebase" or "didit"
    QString windowsMethod;  // "email" or "qr"
    int64_t maxDevices = 1; // 1 to 4
    int64_t revision = 0;
    bool publicDemo = false;
    bool demoEmailOnly = false;
    bool demoPhoneOnly = false;
    bool mobileQrEnabled = false;
    bool passwordlessOnly = false;
    std::optional<QString> demoCode;  // six digits, only with a configured public demo

    // Anything malformed: formatting::FormatException "Política de acesso inválida.".
    static LoginPolicy parse(const nlohmann::ordered_json& json);
};

// The server wants a profile before it signs a new user in (answered by `onboard`).
struct LoginProfileRequest {
    QString profileToken;
    std::optional<QString> name;
};

// The answer to a verified challenge: exactly one of the two is set.
struct LoginDecision {
    std::optional<LoginProfileRequest> profileRequest;
    std::optional<AuthResponse> auth;  // always with a non-empty user id

    bool requiresProfile() const { return profileRequest.has_value(); }

    // Not an object: FormatException "Resposta de login inválida."; missing tokens:
    // AuthException "Resposta de autenticação inválida."; no user id: FormatException
    // "Sessão inválida.".
    static LoginDecision parse(const nlohmann::ordered_json& json);
};

// A short-lived device link this computer shows as a QR code until a signed-in phone approves it.
struct DeviceLink {
    QString id;         // 43 base64url characters
    QString qrPayload;  // payloadPrefix + id
    QDateTime expiresAt;  // UTC

    static inline const QString payloadPrefix = QStringLiteral("trivalo://link-device/v1/");

    // The link id a scanned text names, or none for any text that is not exactly the prefix
    // followed by 43 base64url characters.
    static std::optional<QString> parsePayload(const std::optional<QString>& text);
    static bool isLinkId(const QString& text);

    friend bool operator==(const DeviceLink&, const DeviceLink&) = default;
};

// What a signed-in phone learns about the device that waits to be linked.
struct PendingDevice {
    QDateTime expiresAt;    // UTC
    QString clientPlatform; // "windows", "ios" or "android"
};

// The passwordless sign-in API: the policy, e-mail (or phone) challenges, onboarding of a new
// user and device links. Public calls go without a bearer token; `inspectDevice` and `approve`
// are made by an already signed-in device and carry its still-current test.
//
// Server failures arrive unchanged as network::ApiException; malformed answers fail with
// formatting::FormatException carrying the user-facing text named at each call. Nothing retries
// by itself. The calls are virtual so that screens can be tested against a fake.
class ConfiguredLoginApi {
public:
    ConfiguredLoginApi(std::shared_ptr<network::ApiClient> client, LoginDeviceKeyFunction deviceKey);
    virtual ~ConfiguredLoginApi() = default;

    // GET /api/v1/auth/methods.
    virtual QCoro::Task<LoginPolicy> policy();

    // Starts a challenge and answers its id. `method` "email" sends the destination as `email`,
    // any other method as `phone`; `bySms` counts only for "didit". The answer must be HTTP 201
    // with a non-empty `challengeId`, else FormatException "Desafio de acesso inválido.".
    virtual QCoro::Task<QString> start(QString platform, QString method, QString destination,
                                       bool bySms = false);

    // Answers a challenge with the code the user typed (or a phone identity token).
    virtual QCoro::Task<LoginDecision> verify(QString challengeId, QString value,
                                              bool isIdentityToken = false);

    // Completes the profile of a new user; `username` is sent only when not empty.
    // A renewed profile request fails with FormatException "Sessão inválida.".
    virtual QCoro::Task<AuthResponse> onboard(QString profileToken, QString name, QString username,
                                              std::optional<QString> phone = std::nullopt);

    // Creates a device link from the proof of `verifier` (the verifier itself stays here).
    // `platform` must be "android", "ios" or "windows" (formatting::ArgumentError otherwise);
    // a malformed answer fails with FormatException "QR inválido.".
    virtual QCoro::Task<DeviceLink> createLink(QString verifier, QString platform);

    // Collects the session of an approved link: tokens once approved, none while pending
    // (HTTP 202 with status "pending"). Any other success status: FormatException
    // "Resposta inválida.".
    virtual QCoro::Task<std::optional<AuthResponse>> consume(QString linkId, QString verifier);

    // For the approving (signed-in) device. A malformed id or a session that is no longer
    // current fails at once with async::StateError "Solicitação inválida.", nothing sent.
    // A malformed answer: FormatException "Dispositivo desconhecido.".
    virtual QCoro::Task<PendingDevice> inspectDevice(QString linkId, network::IsCurrent isCurrent);
    // Anything but HTTP 204: FormatException "Aprovação não confirmada.".
    virtual QCoro::Task<void> approve(QString linkId, network::IsCurrent isCurrent);

private:
    std::shared_ptr<network::ApiClient> _client;
    LoginDeviceKeyFunction _deviceKey;
};

// The one Portuguese sentence the sign-in screens show for a failure of the calls above.
// Only ApiException carries a specific text; every other error gives the generic one.
QString loginProblem(std::exception_ptr error);
QString loginProblem(const std::exception& error);

namespace login_texts {
inline const QString invalidPolicy = QStringLiteral(QT_TR_NOOP("Política de acesso inválida."));
inline const QString invalidChallenge = QStringLiteral(QT_TR_NOOP("Desafio de acesso inválido."));
inline const QString invalidLoginAnswer = QStringLiteral(QT_TR_NOOP("Resposta de login inválida."));
inline const QString invalidSession = QStringLiteral(QT_TR_NOOP("Sessão inválida."));
inline const QString invalidQr = QStringLiteral(QT_TR_NOOP("QR inválido."));
inline const QString invalidAnswer = QStringLiteral(QT_TR_NOOP("Resposta inválida."));
inline const QString invalidRequest = QStringLiteral(QT_TR_NOOP("Solicitação inválida."));
inline const QString unknownDevice = QStringLiteral(QT_TR_NOOP("Dispositivo desconhecido."));
inline const QString approvalNotConfirmed = QStringLiteral(QT_TR_NOOP("Aprovação não confirmada."));
inline const QString expiredCode = QStringLiteral(QT_TR_NOOP("Código expirado."));

inline const QString generic = QStringLiteral(QT_TR_NOOP("Não foi possível concluir. Tente novamente."));
inline const QString deviceLimit =
    QStringLiteral(QT_TR_NOOP("O limite de aparelhos da conta foi atingido. Encerre outra sessão para continuar."));
inline const QString usernameUnavailable = QStringLiteral(QT_TR_NOOP("Esse nome de usuário já está em uso."));
inline const QString phoneRequired = QStringLiteral(QT_TR_NOOP("Informe seu telefone com o código do país."));
inline const QString checkData = QStringLiteral(QT_TR_NOOP("Confira os dados e tente novamente."));
inline const QString methodUnavailable = QStringLiteral(QT_TR_NOOP("Esse método de acesso não está disponível."));
inline const QString codeExpired = QStringLiteral(QT_TR_NOOP("O código expirou. Solicite um novo."));
inline const QString tooManyAttempts =
    QStringLiteral(QT_TR_NOOP("Muitas tentativas. Aguarde antes de tentar novamente."));
}  // namespace login_texts

// Built from the shared authenticated REST client and the installation login key function.
extern const state::Provider<std::shared_ptr<ConfiguredLoginApi>> configuredLoginApiProvider;

}  // namespace trivalo::auth
