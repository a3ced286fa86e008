/*
 * Sorts what went wrong in an observed end-call request into the cause and kind its observation
 * records, asking first whether the program itself is at fault, and sorts a reply body as blank,
 * plain text or JSON.
 */
#include "core/network/call_end_reports.h"

#include "core/async/async_errors.h"
#include "core/network/api_exception.h"
#include "core/network/http_client.h"

#include <stdexcept>
#include <typeinfo>

namespace trivalo::network {

using diagnostics::CallEndApiKind;
using diagnostics::CallEndCause;

// Rethrows the error so the catch clauses can match its dynamic type, derived classes included: a
// std::invalid_argument counts as a std::logic_error and gives true. The pointer must not be null.
bool isProgrammingError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return true;
    } catch (const std::bad_cast&) {
        return true;
    } catch (const Json::type_error&) {
        return true;
    } catch (const async::StateError&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

CallEndApiKind apiKindOf(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::network: return CallEndApiKind::network;
    case ApiErrorKind::timeout: return CallEndApiKind::timeout;
    case ApiErrorKind::server: return CallEndApiKind::server;
    case ApiErrorKind::invalidResponse: return CallEndApiKind::invalidResponse;
    }
    // Reached only by a value outside the enumerators.
    return CallEndApiKind::network;
}

}  // namespace

void reportCallEndFailure(diagnostics::CallEndObservation& observation, std::exception_ptr error) {
    // Tested first, because a program fault is reported without an API kind, while the last
    // handler below would add the network kind.
    if (isProgrammingError(error)) {
        observation.failure(CallEndCause::unexpected);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& failure) {
        observation.failure(CallEndCause::unknown, apiKindOf(failure.kind()));
    } catch (const HttpTransportError&) {
        observation.failure(CallEndCause::clientTransport, CallEndApiKind::network);
    } catch (...) {
        observation.failure(CallEndCause::unexpected, CallEndApiKind::network);
    }
}

diagnostics::CallEndBodyKind callEndBodyKind(const QByteArray& raw, const Json& decoded) {
    if (raw.trimmed().isEmpty()) return diagnostics::CallEndBodyKind::empty;
    // Text that is not JSON comes back as itself; a JSON string never does, its quotes are gone.
    if (decoded.is_string() && decoded.get_ref<const std::string&>() == QString::fromUtf8(raw).toStdString()) {
        // For example, the body "ok" with its quotes has 4 bytes but decodes to 2, so it is JSON;
        // ok without quotes equals its decoded text and lands here.
        return diagnostics::CallEndBodyKind::nonJson;
    }
    return diagnostics::CallEndBodyKind::json;
}

}  // namespace trivalo::network
