#pragma once

#include "core/async/completer.h"
#include "core/network/api_response.h"

#include <functional>
#include <memory>

namespace trivalo::network {

// Answers whether the session that started an operation is still the current one.
using IsCurrent = std::function<bool()>;

// The handle of a session-bound read. `response` is the read's outcome; `drained` completes
// once every receive started for the read (a repeated request after a token refresh included)
// has really ended, successfully or not, so a caller can wait until nothing of it still arrives.
template<class T>
class ApiReadOperation {
public:
    ApiReadOperation(async::Future<ApiResponse<T>> response,
                     async::Future<void> drained,
                     std::shared_ptr<const bool> enteredTokenRefresh)
        : response(std::move(response)),
          drained(std::move(drained)),
          _enteredTokenRefresh(std::move(enteredTokenRefresh)) {}

    async::Future<ApiResponse<T>> response;
    async::Future<void> drained;

    // True once the read began a token refresh after a 401, whatever came of it.
    bool enteredTokenRefresh() const { return _enteredTokenRefresh && *_enteredTokenRefresh; }
    std::shared_ptr<const bool> enteredTokenRefreshFlag() const { return _enteredTokenRefresh; }

private:
    std::shared_ptr<const bool> _enteredTokenRefresh;
};

// The handle of a session-bound write: as a read, without the refresh flag.
template<class T>
class ApiSendOperation {
public:
    ApiSendOperation(async::Future<ApiResponse<T>> response, async::Future<void> drained)
        : response(std::move(response)), drained(std::move(drained)) {}

    async::Future<ApiResponse<T>> response;
    async::Future<void> drained;
};

// A future of the response with `decode` applied to its data. What decode throws becomes the
// derived future's error unchanged.
template<class T, class Decode>
async::Future<ApiResponse<T>> mapResponse(const async::Future<ApiResponse<Json>>& source,
                                          Decode decode) {
    async::Completer<ApiResponse<T>> derived;
    source.then(
        [derived, decode](const ApiResponse<Json>& response) mutable {
            try {
                derived.complete(ApiResponse<T>{decode(response.data), response.statusCode,
                                                response.headers});
            } catch (...) {
                derived.completeError(std::current_exception());
            }
        },
        [derived](std::exception_ptr error) mutable { derived.completeError(error); });
    return derived.future();
}

}  // namespace trivalo::network
