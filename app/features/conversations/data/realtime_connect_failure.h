#pragma once

#include "base/json_reading.h"

#include <QString>

namespace trivalo::conversations {

// Why a namespace connection was refused. Only `unauthorized` changes what the reconnect policy
// does (it refreshes the token first); the others are retried alike.
enum class RealtimeConnectFailure { unauthorized, unavailable, suspended, transport };

// "RealtimeConnectFailure." + the member name.
QString toString(RealtimeConnectFailure failure);

// Reads a connect_error value: {"message": ..., "data": {"code": ...}} as the server sends it, or
// a bare text. Never throws.
RealtimeConnectFailure classifyConnectFailure(const formatting::Json& error);

}  // namespace trivalo::conversations
