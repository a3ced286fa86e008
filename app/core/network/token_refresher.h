#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace trivalo::network {

// What the transport asks for a new access token after an HTTP 401. Answers the new token, or
// nothing when there is nothing to refresh or the session changed meanwhile (the transport then
// keeps the 401 as the failure). A failure to reach the server is thrown as ApiException.
// Implementations must store the new tokens in the token store before they answer: the repeated
// request reads its bearer token from there.
class TokenRefresher {
public:
    virtual ~TokenRefresher() = default;
    virtual QCoro::Task<std::optional<QString>> refresh() = 0;
};

}  // namespace trivalo::network
