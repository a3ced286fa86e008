/*
 * Sorts a refused connection into one of four causes and gives each cause a text label. The
 * classifier looks at data.code and the message, and falls back to transport when neither is
 * recognised.
 */
#include "features/conversations/data/realtime_connect_failure.h"

namespace trivalo::conversations {

QString toString(RealtimeConnectFailure failure) {
    switch (failure) {
    case RealtimeConnectFailure::unauthorized:
        return QStringLiteral("RealtimeConnectFailure.unauthorized");
    case RealtimeConnectFailure::unavailable:
        return QStringLiteral("RealtimeConnectFailure.unavailable");
    case RealtimeConnectFailure::suspended:
        return QStringLiteral("RealtimeConnectFailure.suspended");
    case RealtimeConnectFailure::transport:
        return QStringLiteral("RealtimeConnectFailure.transport");
    }
    return QStringLiteral("RealtimeConnectFailure.transport");
}

RealtimeConnectFailure classifyConnectFailure(const formatting::Json& error) {
    const formatting::Json* code = nullptr;
    if (error.is_object()) {
        if (auto data = error.find("data"); data != error.end() && data->is_object()) {
            if (auto found = data->find("code"); found != data->end()) {
                code = &*found;
            }
        }
    }
    // Takes null for an absent field, and checks the type first because get_ref throws on a value
    // that is not a string.
    const auto isText = [](const formatting::Json* value, const char* text) {
        return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
    };
    // These two codes win over the message: "unauthorized" with the code ACCOUNT_SUSPENDED gives
    // suspended, so no token refresh follows.
    if (isText(code, "ACCOUNT_SUSPENDED")) {
        return RealtimeConnectFailure::suspended;
    }
    if (isText(code, "SERVICE_UNAVAILABLE")) {
        return RealtimeConnectFailure::unavailable;
    }
    // A bare text is its own message; an object without one leaves null, and then only the code
    // can decide.
    const formatting::Json* message = &error;
    if (error.is_object()) {
        auto found = error.find("message");
        message = found != error.end() ? &*found : nullptr;
    }
    if (isText(message, "unauthorized") || isText(code, "UNAUTHORIZED")) {
        return RealtimeConnectFailure::unauthorized;
    }
    return RealtimeConnectFailure::transport;
}

}  // namespace trivalo::conversations
