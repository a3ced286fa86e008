#include "features/calls/data/call_turn_credentials.h"

#include <QByteArray>
#include <QRegularExpression>

namespace trivalo::calls {

namespace {

[[noreturn]] void refuse() { throw CallTurnCredentialsFormatException(); }

bool isControl(char16_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool hasControl(const QString& text) {
    for (const QChar c : text) {
        if (isControl(c.unicode())) return true;
    }
    return false;
}

// Unicode white space and the byte-order mark, which some writers leave at the start of a text.
bool hasWhiteSpace(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace() || c.unicode() == 0xFEFF) return true;
    }
    return false;
}

bool startsWithAsciiCaseless(const QString& text, QLatin1String prefix) {
    if (text.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(prefix.at(i).unicode())) return false;
    }
    return true;
}

bool isRelayUrl(const QString& url) {
    if (url.isEmpty() || url.size() > CallTurnCredentials::maxUrlLength) return false;
    if (hasWhiteSpace(url) || hasControl(url)) return false;
    // The peer connection is relay-only: a STUN or any other address would be no use, and an
    // address that is nothing but its scheme names no server.
    for (const auto scheme : {QLatin1String("turns:"), QLatin1String("turn:")}) {
        if (startsWithAsciiCaseless(url, scheme)) return url.size() > scheme.size();
    }
    return false;
}

bool isCanonicalBase64(const QString& text) {
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/]+={0,2}\\z"));
    if (!alphabet.match(text).hasMatch()) return false;
    const QByteArray encoded = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Decoding forgives a missing pad and stray low bits; encoding again tells the one exact text.
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.toBase64() == encoded;
}

std::optional<Instant> readExpiry(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z\\z"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    const auto instant = Instant::parseIso8601(text);
    // The reader carries impossible fields over (30 February is 2 March); writing the time back
    // shows whether the text named it exactly.
    if (!instant || instant->toUtcIso8601() != text) return std::nullopt;
    return instant->toUtc();
}

}  // namespace

CallTurnCredentials::CallTurnCredentials(QStringList urls, QString username, QString credential, QString expiresAt)
    : _urls(std::move(urls)), _username(std::move(username)), _credential(std::move(credential)),
      _expiresAt(std::move(expiresAt)) {
    if (_urls.isEmpty() || _urls.size() > maxUrls) refuse();
    for (const QString& url : std::as_const(_urls)) {
        if (!isRelayUrl(url)) refuse();
    }
    if (_username.isEmpty() || _username.size() > maxUsernameLength || hasControl(_username)) refuse();
    if (_credential.isEmpty() || _credential.size() > maxCredentialLength || hasControl(_credential) ||
        !isCanonicalBase64(_credential)) {
        refuse();
    }
    const auto expiration = readExpiry(_expiresAt);
    if (!expiration) refuse();
    _expiration = *expiration;
}

}  // namespace trivalo::calls
