#pragma once

#include "core/network/api_operations.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace trivalo::network {

// What the transport asks for a new access token after an HTTP 401. Answers the new token, or
// nothing when there is nothing to refresh or the session changed meanwhile (the transport then
// keeps the 401 as the failure). A failure to reach the server is thrown as ApiException.
// Implementations must store the new tokens in the token store before they answer: the repeated
// request reads its bearer token from there.
//
// `stillCurrent` (may be empty) is the asking request's own check: it is asked once the refresher
// knows which session it would renew and before anything is sent, and a false answer gives none,
// so a request of one session never renews another.
class TokenRefresher {
public:
    virtual ~TokenRefresher() = default;
    virtual QCoro::Task<std::optional<QString>> refresh(IsCurrent stillCurrent) = 0;
};

}  // namespace trivalo::network
