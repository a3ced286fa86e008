/*
 * Checks how a map of configuration values becomes an AppEnvironment, and which error comes out
 * when a value is missing or wrong. Most tests take validValues(), change a key or two through
 * with(), and hand the result to AppEnvironment::fromMap(); failureOf() turns the outcome into an
 * optional message, so that tables can compare it. Validation stops at the first failure, so the
 * order of the checks is part of what is tested. The last tests cover the local defaults and the
 * values compiled into the build.
 */
#include "core/config/app_environment.h"
#include "core/config/app_environment_exception.h"

#include <gtest/gtest.h>

#include <optional>

namespace trivalo::config {
namespace {

// A configuration that passes; each case changes one or two keys of it.
QVariantMap validValues() {
    // APP_MODE and USE_REMOTE_API are set away from what an absent key gives, local and false, so
    // a test can tell a value that was read from a fallback.
    return {
        {"APP_NAME", QStringLiteral("Trivalo")},
        {"APP_MODE", QStringLiteral("api")},
        {"API_BASE_URL", QStringLiteral("https://api.example.com")},
        {"WS_URL", QStringLiteral("wss://api.example.com")},
        {"PRIVACY_POLICY_URL", QStringLiteral("https://example.com/privacy")},
        {"TERMS_URL", QStringLiteral("https://example.com/terms")},
        {"SUPPORT_EMAIL", QStringLiteral("help@example.com")},
        {"ENABLE_NETWORK_LOGS", QStringLiteral("false")},
        {"USE_REMOTE_API", QStringLiteral("true")},
    };
}

// Removes the key when `value` is an invalid QVariant, sets it otherwise.
QVariantMap with(QVariantMap values, std::initializer_list<std::pair<QString, QVariant>> changes) {
    // The map was passed by value, so the caller's base stays unchanged and can serve many cases.
    // Changes apply in order, and a later one for the same key wins.
    for (const auto& [key, value] : changes) {
        if (value.isValid()) {
            values.insert(key, value);
        } else {
            values.remove(key);
        }
    }
    return values;
}

// A default-constructed QVariant is invalid, which with() takes as a request to remove the key.
const QVariant absent;

// Gives the message of a configuration error, or nullopt when the values pass. An unrelated
// exception type is not caught and fails the test that called this.
std::optional<QString> failureOf(const QVariantMap& values) {
    try {
        AppEnvironment::fromMap(values);
    } catch (const AppEnvironmentException& error) {
        return error.message();
    }
    return std::nullopt;
}

TEST(AppEnvironmentTest, ValidConfigurationBuildsTheRecord) {
    // Surrounding blanks are trimmed from both values. Blanks inside the name are kept, so "
    // Trivalo Beta " becomes "Trivalo Beta".
    const AppEnvironment environment = AppEnvironment::fromMap(
        with(validValues(), {{"APP_NAME", QStringLiteral("  Trivalo Beta ")},
                             {"API_BASE_URL", QStringLiteral(" HTTPS://api.example.com/base/ ")}}));
    EXPECT_EQ(environment.appName, "Trivalo Beta");
    EXPECT_EQ(environment.mode, AppRuntimeMode::api);
    // Kept as parsed: the scheme in lower case, the path and its trailing slash untouched.
    EXPECT_EQ(environment.apiBaseUrl.toString(), "https://api.example.com/base/");
    EXPECT_EQ(environment.wsUrl, QUrl("wss://api.example.com"));
    EXPECT_EQ(environment.privacyPolicyUrl, QUrl("https://example.com/privacy"));
    EXPECT_EQ(environment.termsUrl, QUrl("https://example.com/terms"));
    EXPECT_FALSE(environment.enableNetworkLogs);
    EXPECT_TRUE(environment.useRemoteApi);
}

// One row of the table below: the label is printed on a mismatch, and the message must match in
// full, including the offending value it quotes.
struct FailureCase {
    const char* label;
    QVariantMap values;
    QString message;
};

// Every message of the configuration, and which check wins when several keys are wrong.
TEST(AppEnvironmentTest, ReportsTheFirstFailureWithItsExactMessage) {
    const QVariantMap valid = validValues();
    // The checks run in this order: APP_MODE, SUPPORT_EMAIL, APP_NAME, API_BASE_URL, WS_URL,
    // PRIVACY_POLICY_URL, TERMS_URL, ENABLE_NETWORK_LOGS, USE_REMOTE_API. Rows with two or more
    // wrong keys pin that order, so moving a check in fromMap() breaks one of them. Texts are
    // quoted trimmed, as " remote " is reported as remote, but the switches are compared
    // untrimmed, so " true" is refused. A value of the wrong type counts as missing for the email
    // and the name, while a switch gives its own message.
    const FailureCase cases[] = {
        {"upper-case mode", with(valid, {{"APP_MODE", "API"}}), "Invalid APP_MODE: API. Use local or api."},
        {"mode trimmed in message", with(valid, {{"APP_MODE", " remote "}}),
         "Invalid APP_MODE: remote. Use local or api."},
        {"empty mode", with(valid, {{"APP_MODE", ""}}), "Invalid APP_MODE: . Use local or api."},
        {"mode before everything", with(valid, {{"APP_MODE", "x"}, {"SUPPORT_EMAIL", absent}, {"APP_NAME", absent}}),
         "Invalid APP_MODE: x. Use local or api."},
        {"support email absent", with(valid, {{"SUPPORT_EMAIL", absent}}),
         "Missing required configuration: SUPPORT_EMAIL"},
        {"support email blank", with(valid, {{"SUPPORT_EMAIL", " \t"}}),
         "Missing required configuration: SUPPORT_EMAIL"},
        {"support email not a text", with(valid, {{"SUPPORT_EMAIL", true}}),
         "Missing required configuration: SUPPORT_EMAIL"},
        {"support email before app name", with(valid, {{"SUPPORT_EMAIL", absent}, {"APP_NAME", absent}}),
         "Missing required configuration: SUPPORT_EMAIL"},
        {"no dot after @", with(valid, {{"SUPPORT_EMAIL", " help@example "}}), "Invalid support email: help@example"},
        {"two @", with(valid, {{"SUPPORT_EMAIL", "a@b@c.d"}}), "Invalid support email: a@b@c.d"},
        {"space inside", with(valid, {{"SUPPORT_EMAIL", "a b@c.d"}}), "Invalid support email: a b@c.d"},
        {"dot at the end", with(valid, {{"SUPPORT_EMAIL", "a@c."}}), "Invalid support email: a@c."},
        {"support email before urls", with(valid, {{"SUPPORT_EMAIL", "bad"}, {"API_BASE_URL", "ftp://x"}}),
         "Invalid support email: bad"},
        {"app name absent", with(valid, {{"APP_NAME", absent}}), "Missing required configuration: APP_NAME"},
        {"app name blank", with(valid, {{"APP_NAME", "   "}}), "Missing required configuration: APP_NAME"},
        {"app name not a text", with(valid, {{"APP_NAME", 3}}), "Missing required configuration: APP_NAME"},
        {"app name before urls", with(valid, {{"APP_NAME", ""}, {"API_BASE_URL", absent}}),
         "Missing required configuration: APP_NAME"},
        {"api url absent", with(valid, {{"API_BASE_URL", absent}}), "Missing required configuration: API_BASE_URL"},
        {"api url ftp", with(valid, {{"API_BASE_URL", " ftp://api.example.com "}}),
         "Invalid URL for API_BASE_URL: ftp://api.example.com"},
        {"api url without scheme", with(valid, {{"API_BASE_URL", "api.example.com"}}),
         "Invalid URL for API_BASE_URL: api.example.com"},
        {"api url without //", with(valid, {{"API_BASE_URL", "https:api.example.com"}}),
         "Invalid URL for API_BASE_URL: https:api.example.com"},
        {"api url unparsable", with(valid, {{"API_BASE_URL", "https://exa mple.com"}}),
         "Invalid URL for API_BASE_URL: https://exa mple.com"},
        {"api url ws scheme", with(valid, {{"API_BASE_URL", "ws://api.example.com"}}),
         "Invalid URL for API_BASE_URL: ws://api.example.com"},
        {"api url before ws url", with(valid, {{"API_BASE_URL", "x"}, {"WS_URL", "y"}}),
         "Invalid URL for API_BASE_URL: x"},
        {"ws url absent", with(valid, {{"WS_URL", absent}}), "Missing required configuration: WS_URL"},
        {"ws url https", with(valid, {{"WS_URL", "https://api.example.com"}}),
         "Invalid URL for WS_URL: https://api.example.com"},
        {"ws url before privacy", with(valid, {{"WS_URL", "x"}, {"PRIVACY_POLICY_URL", absent}}),
         "Invalid URL for WS_URL: x"},
        {"privacy absent", with(valid, {{"PRIVACY_POLICY_URL", absent}}),
         "Missing required configuration: PRIVACY_POLICY_URL"},
        {"privacy mailto", with(valid, {{"PRIVACY_POLICY_URL", "mailto:a@b.c"}}),
         "Invalid URL for PRIVACY_POLICY_URL: mailto:a@b.c"},
        {"privacy before terms", with(valid, {{"PRIVACY_POLICY_URL", "x"}, {"TERMS_URL", "y"}}),
         "Invalid URL for PRIVACY_POLICY_URL: x"},
        {"terms absent", with(valid, {{"TERMS_URL", absent}}), "Missing required configuration: TERMS_URL"},
        {"terms wss", with(valid, {{"TERMS_URL", "wss://example.com/terms"}}),
         "Invalid URL for TERMS_URL: wss://example.com/terms"},
        {"terms before logs", with(valid, {{"TERMS_URL", "x"}, {"ENABLE_NETWORK_LOGS", "yes"}}),
         "Invalid URL for TERMS_URL: x"},
        {"logs upper case", with(valid, {{"ENABLE_NETWORK_LOGS", "TRUE"}}), "ENABLE_NETWORK_LOGS must be true or false."},
        {"logs as 1", with(valid, {{"ENABLE_NETWORK_LOGS", "1"}}), "ENABLE_NETWORK_LOGS must be true or false."},
        {"logs untrimmed", with(valid, {{"ENABLE_NETWORK_LOGS", " true"}}),
         "ENABLE_NETWORK_LOGS must be true or false."},
        {"logs as a number", with(valid, {{"ENABLE_NETWORK_LOGS", 1}}), "ENABLE_NETWORK_LOGS must be true or false."},
        {"logs before remote", with(valid, {{"ENABLE_NETWORK_LOGS", "no"}, {"USE_REMOTE_API", "no"}}),
         "ENABLE_NETWORK_LOGS must be true or false."},
        {"remote api", with(valid, {{"USE_REMOTE_API", "False"}}), "USE_REMOTE_API must be true or false."},
    };
    // A row that is wrongly accepted yields nullopt, which differs from every expected message, so
    // it fails with its label.
    for (const FailureCase& c : cases) {
        EXPECT_EQ(failureOf(c.values), std::optional<QString>(c.message)) << c.label;
    }
}

// The server addresses carry the user's tokens: in clear only to this machine (the development
// backend), encrypted to anything else.
TEST(AppEnvironmentTest, PlainServerAddressesOnlyReachLoopbackHosts) {
    const QVariantMap valid = validValues();
    const struct {
        const char* api;
        const char* ws;
        std::optional<QString> failure;
    } cases[] = {
        {"http://127.0.0.1:8787", "ws://127.0.0.1:8787", std::nullopt},
        {"http://localhost:8787/api/", "ws://LocalHost", std::nullopt},
        {"http://127.8.9.10", "ws://127.255.255.254:1", std::nullopt},
        {"http://[::1]:8787", "ws://[::1]", std::nullopt},
        {"https://api.example.com", "wss://127.0.0.1", std::nullopt},
        {"http://api.example.com", "wss://api.example.com",
         "Insecure URL for API_BASE_URL: http://api.example.com. Use https for a host other than loopback."},
        {"http://10.0.0.2:8787", "ws://127.0.0.1",
         "Insecure URL for API_BASE_URL: http://10.0.0.2:8787. Use https for a host other than loopback."},
        {"http://128.0.0.1", "ws://127.0.0.1",
         "Insecure URL for API_BASE_URL: http://128.0.0.1. Use https for a host other than loopback."},
        {"http://localhost.example.com", "ws://localhost",
         "Insecure URL for API_BASE_URL: http://localhost.example.com. Use https for a host other than loopback."},
        {"http://127.0.0.1.example.com", "ws://localhost",
         "Insecure URL for API_BASE_URL: http://127.0.0.1.example.com. Use https for a host other than loopback."},
        {"http://[::2]", "ws://localhost",
         "Insecure URL for API_BASE_URL: http://[::2]. Use https for a host other than loopback."},
        {"http://0.0.0.0:8787", "ws://localhost",
         "Insecure URL for API_BASE_URL: http://0.0.0.0:8787. Use https for a host other than loopback."},
        {"https://api.example.com", "ws://api.example.com",
         "Insecure URL for WS_URL: ws://api.example.com. Use wss for a host other than loopback."},
        {"http://localhost", "ws://192.168.1.5:8787",
         "Insecure URL for WS_URL: ws://192.168.1.5:8787. Use wss for a host other than loopback."},
        // A malformed address is still reported as such first.
        {"http://exa mple.com", "ws://x", "Invalid URL for API_BASE_URL: http://exa mple.com"},
    };
    for (const auto& c : cases) {
        // Both addresses are set in every row, but each is judged by itself: a loopback API
        // address does not excuse a plain remote socket address. When both would fail,
        // API_BASE_URL is reported.
        EXPECT_EQ(failureOf(with(valid, {{"API_BASE_URL", c.api}, {"WS_URL", c.ws}})), c.failure) << c.api << " " << c.ws;
    }
}

TEST(AppEnvironmentTest, ExceptionTextNamesItsType) {
    try {
        AppEnvironment::fromMap(with(validValues(), {{"APP_NAME", absent}}));
        // Reached only if nothing was thrown; without it the test would pass with no check made.
        FAIL() << "expected a configuration error";
    } catch (const AppEnvironmentException& error) {
        // toString() puts the type name in front of what message() returns, and failureOf()
        // compares only the latter.
        EXPECT_EQ(error.toString(), "AppEnvironmentException: Missing required configuration: APP_NAME");
    }
}

TEST(AppEnvironmentTest, ModeIsTrimmedAndDefaultsToLocal) {
    // An absent mode falls back to local, but a text that is present must be local or api once
    // trimmed; the failure table holds the refused ones.
    const struct {
        QVariant value;
        AppRuntimeMode expected;
    } cases[] = {
        {absent, AppRuntimeMode::local},
        {QStringLiteral("local"), AppRuntimeMode::local},
        {QStringLiteral(" api "), AppRuntimeMode::api},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppEnvironment::fromMap(with(validValues(), {{"APP_MODE", c.value}})).mode, c.expected)
            << c.value.toString().toStdString();
    }
    // The printed form carries the enum's name, so it differs from the text the configuration
    // accepts: AppRuntimeMode.api is written there as api.
    EXPECT_EQ(toString(AppRuntimeMode::local), "AppRuntimeMode.local");
    EXPECT_EQ(toString(AppRuntimeMode::api), "AppRuntimeMode.api");
}

TEST(AppEnvironmentTest, NonTextModeIsATypeErrorNotAConfigurationError) {
    // The mode is the exception among the text keys: a boolean here raises ConfigurationTypeError,
    // whereas a boolean SUPPORT_EMAIL is reported as missing.
    EXPECT_THROW(AppEnvironment::fromMap(with(validValues(), {{"APP_MODE", true}})), ConfigurationTypeError);
}

TEST(AppEnvironmentTest, SwitchesAcceptBooleansAndTheirExactTexts) {
    // An absent switch is off. Real booleans are taken as they are, so a map may hold either form.
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {
        {absent, false},         {QVariant(true), true},  {QVariant(false), false},
        {QStringLiteral(""), false}, {QStringLiteral("false"), false}, {QStringLiteral("true"), true},
    };
    for (const auto& c : cases) {
        // Both switches get the same value in one pass, which shows that they follow the same
        // rules.
        const auto environment = AppEnvironment::fromMap(
            with(validValues(), {{"ENABLE_NETWORK_LOGS", c.value}, {"USE_REMOTE_API", c.value}}));
        EXPECT_EQ(environment.enableNetworkLogs, c.expected) << c.value.toString().toStdString();
        EXPECT_EQ(environment.useRemoteApi, c.expected) << c.value.toString().toStdString();
    }
}

TEST(AppEnvironmentTest, SupportEmailIsCheckedTrimmedAndNotKept) {
    // The address has blanks around it and two dots after the @. Both are fine: the check runs on
    // the trimmed text and needs at least one dot inside the domain.
    EXPECT_NO_THROW(AppEnvironment::fromMap(with(validValues(), {{"SUPPORT_EMAIL", "  help@mail.example.com  "}})));
}

TEST(AppEnvironmentTest, LocalDefaultsAreLocalWithRemoteApiOff) {
    const AppEnvironment defaults = AppEnvironment::localDefaults();
    EXPECT_EQ(defaults.mode, AppRuntimeMode::local);
    EXPECT_FALSE(defaults.useRemoteApi);
    EXPECT_FALSE(defaults.enableNetworkLogs);
    // Follows from the two values above: with local mode and no remote API, nothing calls for the
    // API services.
    EXPECT_FALSE(defaults.usesApiServices());
    // Plain schemes, which fromMap() accepts only for loopback hosts.
    EXPECT_EQ(defaults.apiBaseUrl.scheme(), "http");
    EXPECT_EQ(defaults.wsUrl.scheme(), "ws");
    // The authority includes the port, so both defaults have to point at the same server; changing
    // one address alone breaks this.
    EXPECT_EQ(defaults.apiBaseUrl.authority(), defaults.wsUrl.authority());
}

// Whatever this build was configured with must start the app: a build that compiles in an
// invalid key would only fail when someone runs it.
TEST(AppEnvironmentTest, TheBuildsOwnValuesPassValidation) {
    // The outcome depends on the values compiled into this test binary, so it can fail for one
    // build configuration and pass for another with the same sources.
    EXPECT_NO_THROW(AppEnvironment::fromBuildDefines());
}

}  // namespace
}  // namespace trivalo::config
