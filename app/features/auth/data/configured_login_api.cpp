#include "features/auth/data/configured_login_api.h"

#include "base/instant.h"
#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "features/auth/application/auth_providers.h"

#include <QRegularExpression>

namespace trivalo::auth {

namespace {

using formatting::FormatException;
using network::ApiException;
using network::ApiRequest;
using network::ApiResponse;
using network::Json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

bool isOneOf(const Json& value, std::initializer_list<const char*> allowed) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    for (const char* candidate : allowed) {
        if (text == candidate) {
            return true;
        }
    }
    return false;
}

bool isJsonTrue(const Json& object, const char* key) {
    return formatting::readTrueOnly(object, key);
}

const Json* member(const Json& object, const char* key) {
    return formatting::findField(object, key);
}

bool isNonEmptyText(const Json* value) {
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

QDateTime parseUtcDateTime(const Json& text) {
    const auto instant = formatting::Instant::parseIso8601(formatting::toQString(text));
    if (!instant) {
        throw FormatException(QStringLiteral("Invalid date format: ") + formatting::toQString(text));
    }
    return instant->toUtc().toDateTime();
}

AuthResponse requireAuth(const LoginDecision& decision) {
    if (!decision.auth) {
        throw FormatException(login_texts::invalidSession);
    }
    return *decision.auth;
}

QString deviceLinkPath(const QString& linkId) {
    return QStringLiteral("/api/v1/auth/device-links/") + network::pathSegment(linkId);
}

// The approving device's calls fail before anything is sent when the id is not a link id or the
// session that asked has already gone, so a stale screen never approves on behalf of a new user.
void requireApprovableRequest(const QString& linkId, const network::IsCurrent& isCurrent) {
    if (!DeviceLink::isLinkId(linkId) || !isCurrent || !isCurrent()) {
        throw async::StateError(login_texts::invalidRequest);
    }
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

LoginPolicy LoginPolicy::parse(const nlohmann::ordered_json& json) {
    const auto invalid = [] { return FormatException(login_texts::invalidPolicy); };
    if (!json.is_object()) {
        throw invalid();
    }
    const Json* configured = member(json, "configured");
    const Json* mobileMethod = member(json, "mobileMethod");
    const Json* windowsMethod = member(json, "windowsMethod");
    const Json* maxDevices = member(json, "maxDevices");
    const Json* revision = member(json, "revision");
    if (configured == nullptr || !configured->is_boolean()) {
        throw invalid();
    }
    if (mobileMethod == nullptr || !isOneOf(*mobileMethod, {"email", "twilio", "firebase", "didit"})) {
        throw invalid();
    }
    if (windowsMethod == nullptr || !isOneOf(*windowsMethod, {"email", "qr"})) {
        throw invalid();
    }
    const auto maxDevicesValue =
        maxDevices == nullptr ? std::nullopt : formatting::integerValue(*maxDevices);
    if (!maxDevicesValue || *maxDevicesValue < 1 || *maxDevicesValue > 4) {
        throw invalid();
    }
    const auto revisionValue = revision == nullptr ? std::nullopt : formatting::integerValue(*revision);
    if (!revisionValue || *revisionValue < 0) {
        throw invalid();
    }

    LoginPolicy policy;
    policy.configured = configured->get<bool>();
    policy.mobileMethod = formatting::toQString(*mobileMethod);
    policy.windowsMethod = formatting::toQString(*windowsMethod);
    policy.maxDevices = *maxDevicesValue;
    policy.revision = *revisionValue;
    policy.publicDemo = isJsonTrue(json, "publicDemo");
    policy.demoEmailOnly = policy.publicDemo && isJsonTrue(json, "demoEmailOnly");
    policy.demoPhoneOnly = policy.configured && policy.publicDemo && isJsonTrue(json, "demoPhoneOnly");
    policy.mobileQrEnabled = policy.configured && isJsonTrue(json, "mobileQrEnabled");
    policy.passwordlessOnly = isJsonTrue(json, "passwordlessOnly");
    if (policy.configured && policy.publicDemo) {
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
        const Json* demoCode = member(json, "demoCode");
        if (demoCode != nullptr && demoCode->is_string()) {
            const QString code = formatting::toQString(*demoCode);
            if (code.size() == 6 && sixDigits.match(code).hasMatch()) {
                policy.demoCode = code;
            }
        }
    }
    return policy;
}

LoginDecision LoginDecision::parse(const nlohmann::ordered_json& json) {
    if (json.is_object()) {
        const Json* requiresProfile = member(json, "requiresProfile");
        const Json* profileToken = member(json, "profileToken");
        if (requiresProfile != nullptr && requiresProfile->is_boolean() && requiresProfile->get<bool>() &&
            isNonEmptyText(profileToken)) {
            LoginProfileRequest request{formatting::toQString(*profileToken), std::nullopt};
            const Json* name = member(json, "name");
            if (name != nullptr && name->is_string()) {
                request.name = formatting::toQString(*name);
            }
            return LoginDecision{std::move(request), std::nullopt};
        }
    }
    if (!json.is_object()) {
        throw FormatException(login_texts::invalidLoginAnswer);
    }
    AuthResponse response = AuthResponse::fromJson(json);
    if (!response.userId || response.userId->isEmpty()) {
        throw FormatException(login_texts::invalidSession);
    }
    return LoginDecision{std::nullopt, std::move(response)};
}

bool DeviceLink::isLinkId(const QString& text) {
    static const QRegularExpression linkId(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    // The length check keeps "$" from accepting a trailing line break.
    return text.size() == 43 && linkId.match(text).hasMatch();
}

std::optional<QString> DeviceLink::parsePayload(const std::optional<QString>& text) {
    if (!text || !text->startsWith(payloadPrefix)) {
        return std::nullopt;
    }
    const QString id = text->mid(payloadPrefix.size());
    if (!isLinkId(id)) {
        return std::nullopt;
    }
    return id;
}

// ---- API -----------------------------------------------------------------------------------

ConfiguredLoginApi::ConfiguredLoginApi(std::shared_ptr<network::ApiClient> client,
                                       LoginDeviceKeyFunction deviceKey)
    : _client(std::move(client)), _deviceKey(std::move(deviceKey)) {}

QCoro::Task<LoginPolicy> ConfiguredLoginApi::policy() {
    network::GetOptions options{false, std::nullopt};
    auto request = _client->get(QStringLiteral("/api/v1/auth/methods"), std::move(options));
    ApiResponse<Json> response = co_await request;
    co_return LoginPolicy::parse(response.data);
}

QCoro::Task<QString> ConfiguredLoginApi::start(QString platform, QString method, QString destination,
                                               bool bySms) {
    auto keyRead = _deviceKey();
    const QString deviceKey = co_await keyRead;
    Json body = Json::object();
    body["clientPlatform"] = utf8(platform);
    body["method"] = utf8(method);
    body[method == QLatin1String("email") ? "email" : "phone"] = utf8(destination);
    body["deviceKey"] = utf8(deviceKey);
    if (method == QLatin1String("didit") && bySms) {
        body["deliveryChannel"] = "sms";
    }
    network::PostOptions options{false, std::move(body)};
    auto request = _client->post(QStringLiteral("/api/v1/auth/challenges"), std::move(options));
    ApiResponse<Json> response = co_await request;
    const Json* challengeId = response.data.is_object() ? member(response.data, "challengeId") : nullptr;
    if (response.statusCode != 201 || !isNonEmptyText(challengeId)) {
        throw FormatException(login_texts::invalidChallenge);
    }
    co_return formatting::toQString(*challengeId);
}

QCoro::Task<LoginDecision> ConfiguredLoginApi::verify(QString challengeId, QString value,
                                                      bool isIdentityToken) {
    Json body = Json::object();
    body[isIdentityToken ? "idToken" : "code"] = utf8(value);
    // A "." or ".." id would be resolved away and the code sent to another address.
    if (!network::isPathSegmentId(challengeId)) {
        throw FormatException(login_texts::invalidChallenge);
    }
    network::PostOptions options{false, std::move(body)};
    auto request = _client->post(QStringLiteral("/api/v1/auth/challenges/") +
                                     network::pathSegment(challengeId) + QStringLiteral("/verify"),
                                 std::move(options));
    ApiResponse<Json> response = co_await request;
    co_return LoginDecision::parse(response.data);
}

QCoro::Task<AuthResponse> ConfiguredLoginApi::onboard(QString profileToken, QString name, QString username,
                                                      std::optional<QString> phone) {
    Json body = Json::object();
    body["profileToken"] = utf8(profileToken);
    body["name"] = utf8(name);
    if (!username.isEmpty()) {
        body["username"] = utf8(username);
    }
    if (phone) {
        body["phone"] = utf8(*phone);
    }
    network::PostOptions options{false, std::move(body)};
    auto request = _client->post(QStringLiteral("/api/v1/auth/onboarding"), std::move(options));
    ApiResponse<Json> response = co_await request;
    co_return requireAuth(LoginDecision::parse(response.data));
}

QCoro::Task<DeviceLink> ConfiguredLoginApi::createLink(QString verifier, QString platform) {
    if (platform != QLatin1String("android") && platform != QLatin1String("ios") &&
        platform != QLatin1String("windows")) {
        throw formatting::ArgumentError(QStringLiteral("Invalid argument (platform): ") + platform);
    }
    const QString challenge = loginProof(verifier);
    auto keyRead = _deviceKey();
    const QString deviceKey = co_await keyRead;
    Json body = Json::object();
    body["clientPlatform"] = utf8(platform);
    body["challenge"] = utf8(challenge);
    body["deviceKey"] = utf8(deviceKey);
    network::PostOptions options{false, std::move(body)};
    auto request = _client->post(QStringLiteral("/api/v1/auth/device-links"), std::move(options));
    ApiResponse<Json> response = co_await request;

    const Json& data = response.data;
    const auto invalid = [] { return FormatException(login_texts::invalidQr); };
    if (!data.is_object()) {
        throw invalid();
    }
    const Json* id = member(data, "id");
    const Json* qrPayload = member(data, "qrPayload");
    const Json* expiresAt = member(data, "expiresAt");
    if (id == nullptr || !id->is_string() || qrPayload == nullptr || !qrPayload->is_string() ||
        expiresAt == nullptr || !expiresAt->is_string()) {
        throw invalid();
    }
    DeviceLink link;
    link.id = formatting::toQString(*id);
    link.qrPayload = formatting::toQString(*qrPayload);
    if (DeviceLink::parsePayload(link.qrPayload) != std::optional<QString>(link.id)) {
        throw invalid();
    }
    link.expiresAt = parseUtcDateTime(*expiresAt);
    co_return link;
}

QCoro::Task<std::optional<AuthResponse>> ConfiguredLoginApi::consume(QString linkId, QString verifier) {
    // Every link this device made has such an id; anything else could leave its path segment.
    if (!DeviceLink::isLinkId(linkId)) {
        throw async::StateError(login_texts::invalidRequest);
    }
    Json body = Json::object();
    body["verifier"] = utf8(verifier);
    network::PostOptions options{false, std::move(body)};
    auto request = _client->post(deviceLinkPath(linkId) + QStringLiteral("/consume"), std::move(options));
    ApiResponse<Json> response = co_await request;
    if (response.statusCode == 202 && response.data.is_object()) {
        const Json* status = member(response.data, "status");
        if (status != nullptr && status->is_string() && status->get_ref<const std::string&>() == "pending") {
            co_return std::nullopt;
        }
    }
    if (response.statusCode != 200) {
        throw FormatException(login_texts::invalidAnswer);
    }
    co_return requireAuth(LoginDecision::parse(response.data));
}

QCoro::Task<PendingDevice> ConfiguredLoginApi::inspectDevice(QString linkId, network::IsCurrent isCurrent) {
    requireApprovableRequest(linkId, isCurrent);
    ApiRequest request{"GET", deviceLinkPath(linkId), true, std::nullopt, std::nullopt, std::move(isCurrent)};
    auto sending = _client->send(std::move(request));
    ApiResponse<Json> response = co_await sending;

    const Json& data = response.data;
    const auto unknown = [] { return FormatException(login_texts::unknownDevice); };
    if (!data.is_object()) {
        throw unknown();
    }
    const Json* id = member(data, "id");
    const Json* platform = member(data, "clientPlatform");
    const Json* expiresAt = member(data, "expiresAt");
    if (id == nullptr || !id->is_string() || formatting::toQString(*id) != linkId || platform == nullptr ||
        !isOneOf(*platform, {"windows", "ios", "android"}) || expiresAt == nullptr || !expiresAt->is_string()) {
        throw unknown();
    }
    co_return PendingDevice{parseUtcDateTime(*expiresAt), formatting::toQString(*platform)};
}

QCoro::Task<void> ConfiguredLoginApi::approve(QString linkId, network::IsCurrent isCurrent) {
    requireApprovableRequest(linkId, isCurrent);
    ApiRequest request{"POST", deviceLinkPath(linkId) + QStringLiteral("/approve"), true, std::nullopt,
                       std::nullopt, std::move(isCurrent)};
    auto sending = _client->send(std::move(request));
    ApiResponse<Json> response = co_await sending;
    if (response.statusCode != 204) {
        throw FormatException(login_texts::approvalNotConfirmed);
    }
}

// ---- user texts ----------------------------------------------------------------------------

QString loginProblem(const std::exception& error) {
    const auto* failure = dynamic_cast<const ApiException*>(&error);
    if (failure == nullptr) {
        return login_texts::generic;
    }
    const auto& code = failure->code();
    if (code == QLatin1String("DEVICE_LIMIT_REACHED")) {
        return login_texts::deviceLimit;
    }
    if (code == QLatin1String("USERNAME_UNAVAILABLE")) {
        return login_texts::usernameUnavailable;
    }
    if (code == QLatin1String("PHONE_REQUIRED")) {
        return login_texts::phoneRequired;
    }
    switch (failure->statusCode().value_or(0)) {
    case 400:
    case 401:
    case 422:
        return login_texts::checkData;
    case 403:
        return login_texts::methodUnavailable;
    case 410:
        return login_texts::codeExpired;
    case 429:
        return login_texts::tooManyAttempts;
    default:
        return login_texts::generic;
    }
}

QString loginProblem(std::exception_ptr error) {
    if (!error) {
        return login_texts::generic;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return loginProblem(failure);
    } catch (...) {
        return login_texts::generic;
    }
}

const state::Provider<std::shared_ptr<ConfiguredLoginApi>> configuredLoginApiProvider{
    [](state::Ref& ref) {
        return std::make_shared<ConfiguredLoginApi>(ref.watch(accountApiClientProvider),
                                                    ref.watch(loginDeviceKeyProvider));
    },
    {.name = QStringLiteral("configuredLoginApi")}};

}  // namespace trivalo::auth
