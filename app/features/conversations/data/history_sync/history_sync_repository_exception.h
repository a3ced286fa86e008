/*
 * Carries the failure of a history-sync read as a text code with optional status and retry
 * details, and names the codes as shared constants, so that throwing and catching code compare the
 * same text.
 */
#pragma once

#include "base/exception.h"

#include <QString>

#include <optional>

namespace trivalo::conversations {

// A history-sync read failed. `statusCode` is kept only for a status of 100 to 599 and
// `retryAfterSeconds` only with "rate_limited". Text form:
// "HistorySyncRepositoryException(" + code + ", " + status or "null" + ")".
class HistorySyncRepositoryException : public Exception {
public:
    // With "http_error", 503 and 30, the rules above keep the status and drop the 30; with
    // "rate_limited", 429 and 30, both numbers stay.
    explicit HistorySyncRepositoryException(QString code,
                                            std::optional<int> statusCode = std::nullopt,
                                            std::optional<int> retryAfterSeconds = std::nullopt);

    // The accessors return references into the exception object, so a handler copies what it needs
    // after the catch block ends.
    const QString& code() const noexcept { return _code; }
    const std::optional<int>& statusCode() const noexcept { return _statusCode; }
    const std::optional<int>& retryAfterSeconds() const noexcept { return _retryAfterSeconds; }

private:
    QString _code;
    std::optional<int> _statusCode;
    std::optional<int> _retryAfterSeconds;
};

namespace history_sync_repository_codes {
// Being inline, each constant is a single object for the whole program, however many files include
// this header.
inline const QString invalidRequest = QStringLiteral("invalid_request");
inline const QString sessionChanged = QStringLiteral("session_changed");
inline const QString drainUnavailable = QStringLiteral("drain_unavailable");
inline const QString invalidResponse = QStringLiteral("invalid_response");
inline const QString unauthorized = QStringLiteral("unauthorized");
inline const QString forbidden = QStringLiteral("forbidden");
inline const QString resetRequired = QStringLiteral("reset_required");
inline const QString cursorAhead = QStringLiteral("cursor_ahead");
inline const QString rateLimited = QStringLiteral("rate_limited");
inline const QString httpError = QStringLiteral("http_error");
inline const QString networkError = QStringLiteral("network_error");
inline const QString timeout = QStringLiteral("timeout");
inline const QString transportError = QStringLiteral("transport_error");
}  // namespace history_sync_repository_codes

}  // namespace trivalo::conversations
