#include "core/config/app_environment.h"

#include "core/config/app_environment_exception.h"

#include <QHostAddress>
#include <QMetaType>
#include <QRegularExpression>

#include <initializer_list>

namespace trivalo::config {

bool isLoopbackHost(const QString& host) {
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

// Absent and null both mean "not given": a map built by hand may hold an empty QVariant.
bool isAbsent(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

bool isText(const QVariant& value) {
    return value.metaType().id() == QMetaType::QString;
}

bool isBoolean(const QVariant& value) {
    return value.metaType().id() == QMetaType::Bool;
}

[[noreturn]] void fail(const QString& message) {
    throw AppEnvironmentException(message);
}

QString missing(const QString& key) {
    return QStringLiteral("Missing required configuration: ") + key;
}

// The trimmed text, or nothing when the value is absent, not a text or blank.
std::optional<QString> nonBlankText(const QVariantMap& values, const QString& key) {
    const QVariant value = values.value(key);
    if (isAbsent(value) || !isText(value)) return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString requiredString(const QVariantMap& values, const QString& key) {
    auto text = nonBlankText(values, key);
    if (!text) fail(missing(key));
    return *text;
}

// A scheme followed by "//": the authority form. Checked on the text because QUrl does not tell
// "http:/path" (no authority) from "http:///path" (an empty one) in its accessors.
bool hasAuthorityForm(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return pattern.match(text).hasMatch();
}

QUrl requiredUrl(const QVariantMap& values, const QString& key,
                 std::initializer_list<const char*> schemes) {
    const QString text = requiredString(values, key);
    const QUrl url(text, QUrl::StrictMode);
    bool schemeAllowed = false;
    for (const char* scheme : schemes) {
        if (url.scheme() == QLatin1String(scheme)) schemeAllowed = true;
    }
    if (!url.isValid() || !hasAuthorityForm(text) || !schemeAllowed) {
        fail(QStringLiteral("Invalid URL for ") + key + QStringLiteral(": ") + text);
    }
    return url;
}

// The server addresses carry the user's tokens, so a plain scheme is for the development backend
// on this machine only.
QUrl requiredServerUrl(const QVariantMap& values, const QString& key, const char* plain, const char* secure) {
    QUrl url = requiredUrl(values, key, {plain, secure});
    if (url.scheme() == QLatin1String(plain) && !isLoopbackHost(url.host())) {
        fail(QStringLiteral("Insecure URL for ") + key + QStringLiteral(": ") + requiredString(values, key)
             + QStringLiteral(". Use ") + QLatin1String(secure) + QStringLiteral(" for a host other than loopback."));
    }
    return url;
}

// Texts are taken exactly: " true" and "TRUE" are mistakes worth stopping the build's start for.
bool readBool(const QVariantMap& values, const QString& key) {
    const QVariant value = values.value(key);
    if (isBoolean(value)) return value.toBool();
    if (!isAbsent(value) && isText(value)) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text.isEmpty() || text == QLatin1String("false")) return false;
    } else if (isAbsent(value)) {
        return false;
    }
    fail(key + QStringLiteral(" must be true or false."));
}

AppRuntimeMode readMode(const QVariantMap& values) {
    const QVariant value = values.value(QStringLiteral("APP_MODE"));
    if (isAbsent(value)) return AppRuntimeMode::local;
    if (!isText(value)) throw ConfigurationTypeError();
    const QString text = value.toString().trimmed();
    if (auto mode = runtimeModeFromWire(text)) return *mode;
    fail(QStringLiteral("Invalid APP_MODE: ") + text + QStringLiteral(". Use local or api."));
}

void checkSupportEmail(const QVariantMap& values) {
    const QString key = QStringLiteral("SUPPORT_EMAIL");
    auto text = nonBlankText(values, key);
    if (!text) fail(missing(key));
    // One "@", no white space, and a dot after the "@" with something on each side.
    static const QRegularExpression pattern(QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.match(*text).hasMatch()) {
        fail(QStringLiteral("Invalid support email: ") + *text);
    }
}

}  // namespace

AppEnvironment AppEnvironment::fromMap(const QVariantMap& values) {
    // The order is part of the contract: the first failure is the one reported.
    const AppRuntimeMode mode = readMode(values);
    checkSupportEmail(values);
    AppEnvironment environment;
    environment.mode = mode;
    environment.appName = requiredString(values, QStringLiteral("APP_NAME"));
    environment.apiBaseUrl = requiredServerUrl(values, QStringLiteral("API_BASE_URL"), "http", "https");
    environment.wsUrl = requiredServerUrl(values, QStringLiteral("WS_URL"), "ws", "wss");
    environment.privacyPolicyUrl =
        requiredUrl(values, QStringLiteral("PRIVACY_POLICY_URL"), {"http", "https"});
    environment.termsUrl = requiredUrl(values, QStringLiteral("TERMS_URL"), {"http", "https"});
    environment.enableNetworkLogs = readBool(values, QStringLiteral("ENABLE_NETWORK_LOGS"));
    environment.useRemoteApi = readBool(values, QStringLiteral("USE_REMOTE_API"));
    return environment;
}

AppEnvironment AppEnvironment::fromBuildDefines() {
    return fromMap(buildDefineValues());
}

AppEnvironment AppEnvironment::localDefaults() {
    // The development backend that scripts/run starts, and pages on a reserved example domain.
    return fromMap({
        {QStringLiteral("APP_NAME"), QStringLiteral("Trivalo")},
        {QStringLiteral("APP_MODE"), QStringLiteral("local")},
        {QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:8787")},
        {QStringLiteral("WS_URL"), QStringLiteral("ws://127.0.0.1:8787")},
        {QStringLiteral("PRIVACY_POLICY_URL"), QStringLiteral("https://example.com/privacy")},
        {QStringLiteral("TERMS_URL"), QStringLiteral("https://example.com/terms")},
        {QStringLiteral("SUPPORT_EMAIL"), QStringLiteral("support@example.com")},
        {QStringLiteral("ENABLE_NETWORK_LOGS"), false},
        {QStringLiteral("USE_REMOTE_API"), false},
    });
}

}  // namespace trivalo::config
