#pragma once

#include "core/diagnostics/call_end_observation.h"
#include "core/network/api_response.h"

#include <QByteArray>

#include <exception>

namespace trivalo::network {

// A failure that signals a fault in the program (a failed type conversion, a state or argument
// error) rather than in the exchange: the transport lets it through unmapped.
bool isProgrammingError(std::exception_ptr error);

// Reports the failure of an observed end-call request: an ApiException under the kind of the
// same name, a fault of the program as unexpected, a failure of the HTTP layer as the client's
// transport on the network, anything else as unexpected on the network. Time-outs are the
// transport's own to report.
void reportCallEndFailure(diagnostics::CallEndObservation& observation, std::exception_ptr error);

// What kind of body `decoded` (decodeBody of `raw`) was: blank, JSON, or text kept as it came.
diagnostics::CallEndBodyKind callEndBodyKind(const QByteArray& raw, const Json& decoded);

}  // namespace trivalo::network
