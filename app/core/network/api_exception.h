#pragma once

#include "base/exception.h"
#include "core/network/api_response.h"

#include <QString>

#include <optional>

namespace trivalo::network {

enum class ApiErrorKind { network, timeout, server, invalidResponse };

// "network", "timeout", "server", "invalidResponse".
QString toName(ApiErrorKind kind);

// The single failure type of the REST transport. `message()` is the developer text (or the
// server's message); callers map it to user texts themselves.
class ApiException : public Exception {
public:
    ApiException(ApiErrorKind kind,
                 QString message,
                 std::optional<int> statusCode = std::nullopt,
                 std::optional<QString> code = std::nullopt,
                 std::optional<Json> details = std::nullopt,
                 std::optional<QString> cause = std::nullopt,
                 std::optional<int> retryAfterSeconds = std::nullopt);

    // The failure of a server answer with an error status. The error object is the body's
    // "error" member when that is an object, else the body itself when it is an object.
    // `retryAfter` (the raw header) is read only for status 429.
    static ApiException fromHttp(int statusCode,
                                 const Json& decodedBody,
                                 const std::optional<QString>& retryAfter = std::nullopt);

    // The code fromHttp would read from a body, without building the failure.
    static std::optional<QString> errorCodeOf(const Json& decodedBody);

    ApiErrorKind kind() const { return _kind; }
    const std::optional<int>& statusCode() const { return _statusCode; }
    const std::optional<QString>& code() const { return _code; }
    const std::optional<Json>& details() const { return _details; }
    const std::optional<QString>& cause() const { return _cause; }
    const std::optional<int>& retryAfterSeconds() const { return _retryAfterSeconds; }

    // "ApiException(ApiErrorKind.server, 404): Not found."
    QString toString() const;
    // kind and message always; the other keys only when set.
    Json toJson() const;

private:
    ApiErrorKind _kind;
    std::optional<int> _statusCode;
    std::optional<QString> _code;
    std::optional<Json> _details;
    std::optional<QString> _cause;
    std::optional<int> _retryAfterSeconds;
};

// A Retry-After value as the transport accepts it: one to four digits (blanks around allowed),
// 1 to 3600. Anything else, HTTP dates included, gives nothing.
std::optional<int> parseRetryAfterSeconds(const QString& value);

namespace api_codes {
inline constexpr const char* readSuperseded = "READ_SUPERSEDED";
inline constexpr const char* mutationSuperseded = "MUTATION_SUPERSEDED";
inline constexpr const char* phoneProofInvalid = "PHONE_PROOF_INVALID";
}  // namespace api_codes

namespace api_texts {
inline constexpr const char* requestFailed = "API request failed.";
inline constexpr const char* timedOut = "The request timed out.";
inline constexpr const char* unreachable = "Unable to reach the API.";
inline constexpr const char* sessionNotCurrent = "The session is no longer current.";
}  // namespace api_texts

}  // namespace trivalo::network
