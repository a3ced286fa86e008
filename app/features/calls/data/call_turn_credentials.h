#pragma once

#include "base/exception.h"
#include "base/instant.h"

#include <QDebug>
#include <QString>
#include <QStringList>

#include <ostream>

// Short-lived TURN credentials of one call, as the backend hands them to the device that holds the
// call's endpoint. A value that exists has passed every rule, so the peer connection takes it as
// one relay server entry without further checks. None of its values is ever written out: logs,
// messages and test output show only "CallTurnCredentials(<redacted>)".
namespace trivalo::calls {

using formatting::Instant;

// The credentials broke a rule. It says nothing about which value or why, so no part of a secret
// can reach a log through it.
class CallTurnCredentialsFormatException : public Exception {
public:
    CallTurnCredentialsFormatException() : Exception(QStringLiteral("CallTurnCredentialsFormatException")) {}
};

class CallTurnCredentials {
public:
    static constexpr int maxUrls = 8;
    static constexpr int maxUrlLength = 512;
    static constexpr int maxUsernameLength = 256;
    static constexpr int maxCredentialLength = 128;

    // Checks urls, username, credential and expiresAt in this order; throws
    // CallTurnCredentialsFormatException at the first break.
    // - urls: 1 to 8 "turn:" or "turns:" addresses (scheme in any case), each 1 to 512 characters,
    //   more than the scheme, without white space or control characters;
    // - username: 1 to 256 characters without control characters;
    // - credential: 1 to 128 characters of canonical Base64 (exact padding);
    // - expiresAt: "YYYY-MM-DDTHH:MM:SS.mmmZ" naming a real UTC time.
    CallTurnCredentials(QStringList urls, QString username, QString credential, QString expiresAt);

    const QStringList& urls() const { return _urls; }
    const QString& username() const { return _username; }
    const QString& credential() const { return _credential; }
    // The expiry in its canonical UTC text, as received.
    const QString& expiresAt() const { return _expiresAt; }
    // The expiry as a UTC instant.
    Instant expiration() const { return _expiration; }

    // "CallTurnCredentials(<redacted>)", whatever the values.
    QString toString() const { return QStringLiteral("CallTurnCredentials(<redacted>)"); }

    friend bool operator==(const CallTurnCredentials& a, const CallTurnCredentials& b) {
        return a._urls == b._urls && a._username == b._username && a._credential == b._credential &&
               a._expiresAt == b._expiresAt;
    }

private:
    QStringList _urls;
    QString _username;
    QString _credential;
    QString _expiresAt;
    Instant _expiration;
};

inline QDebug operator<<(QDebug debug, const CallTurnCredentials& credentials) {
    QDebugStateSaver saver(debug);
    debug.noquote() << credentials.toString();
    return debug;
}

// GoogleTest prints values of failed expectations through this; it must not print the secret.
inline void PrintTo(const CallTurnCredentials& credentials, std::ostream* out) {
    *out << credentials.toString().toStdString();
}

}  // namespace trivalo::calls
