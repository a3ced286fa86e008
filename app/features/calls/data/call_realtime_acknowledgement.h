#pragma once

#include "base/instant.h"
#include "base/json_reading.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>

// What every call client shares when it judges a realtime acknowledgement or an inbound payload:
// the value rules of the call protocol, the exact key-set test, the backend refusal test and how a
// failed emit is told apart. Each client keeps its own failure type and texts; these only decide.
namespace trivalo::calls {

using formatting::Instant;
using formatting::Json;

// ---- Value rules ---------------------------------------------------------------------------------

// A JSON integer (3.0 is not one) from 0 to 2^53 - 1: call revisions, peer generations.
bool isWireCounter(const Json& value);
// The same from 1: media revisions.
bool isWireMediaRevision(const Json& value);
// The counter's value when `value` passes isWireCounter.
std::optional<std::int64_t> wireCounter(const Json& value);

// A signaling event id: a UUID in the 8-4-4-4-12 form, hexadecimal in either case, version digit
// 0 to 8 and variant digit 8, 9, a or b; the nil and max UUIDs also pass.
bool isSignalingEventId(const QString& text);
bool isSignalingEventId(const Json& value);

// A server timestamp: "YYYY-MM-DDTHH:MM:SS[.fraction]Z" whose six numbers are exactly those of the
// parsed UTC time, so a value that would roll over (month 13, hour 24, 30 February) is refused.
std::optional<Instant> readServerTimestamp(const Json& value);

// ---- Acknowledgements ----------------------------------------------------------------------------

// `value` is an object with exactly these keys (a key holding null is present), no more, no fewer.
bool hasExactKeys(const Json& value, std::initializer_list<std::string_view> keys);

// A well-formed refusal: exactly "ok", "code" and "error", "ok" false, "error" a text of 1 to 160
// characters and "code" a text. The client still checks the code against its own table.
struct BackendRefusal {
    QString code;
    QString error;
};
std::optional<BackendRefusal> readBackendRefusal(const Json& acknowledgement);
// True when `acknowledgement` is an object whose "ok" is the boolean false: the refusal test
// decides the request, and anything it refuses is a malformed acknowledgement.
bool isRefusal(const Json& acknowledgement);

// How an emit through the realtime connection failed.
enum class RealtimeEmitFailureKind {
    disconnected,  // refused at once: no connected socket, or the source is disposed
    timeout,       // no acknowledgement within the limit
    transport,     // the socket refused the emit, or anything unexpected
};
RealtimeEmitFailureKind classifyEmitFailure(std::exception_ptr error);

}  // namespace trivalo::calls
