/*
 * Translates the small enums of the direct-conversation state to their exact wire texts and back,
 * and gives mute durations a display label. For durations and availabilities the reverse lookup
 * runs toWire over a list of values, so each text is spelled once. Unknown text gives no value
 * instead of an error, which leaves the reaction to the caller.
 */
#include "features/conversations/domain/direct_conversation_lifecycle.h"

namespace trivalo::conversations {

QString toWire(ConversationListScope scope) {
    return scope == ConversationListScope::active ? QStringLiteral("active") : QStringLiteral("archived");
}

std::optional<ConversationListScope> conversationListScopeFromWire(const QString& wire) {
    // The match is exact and case-sensitive: "Active" gives no value.
    if (wire == u"active") return ConversationListScope::active;
    if (wire == u"archived") return ConversationListScope::archived;
    return std::nullopt;
}

QString toWire(DirectConversationMuteDuration duration) {
    switch (duration) {
    case DirectConversationMuteDuration::oneHour: return QStringLiteral("1_hour");
    case DirectConversationMuteDuration::eightHours: return QStringLiteral("8_hours");
    case DirectConversationMuteDuration::oneWeek: return QStringLiteral("1_week");
    case DirectConversationMuteDuration::forever_: return QStringLiteral("forever");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the result is a
    // null string.
    return {};
}

std::optional<DirectConversationMuteDuration> muteDurationFromWire(const QString& wire) {
    // A new duration has to be added to this list as well as to toWire, or it could be written but
    // not read back. For "8_hours" the first entry yields "1_hour", and the second matches.
    for (const auto duration : {DirectConversationMuteDuration::oneHour, DirectConversationMuteDuration::eightHours,
                                DirectConversationMuteDuration::oneWeek, DirectConversationMuteDuration::forever_}) {
        if (toWire(duration) == wire) return duration;
    }
    return std::nullopt;
}

// For display only: muteDurationFromWire does not recognise these texts.
QString label(DirectConversationMuteDuration duration) {
    switch (duration) {
    case DirectConversationMuteDuration::oneHour: return QStringLiteral("1 hora");
    case DirectConversationMuteDuration::eightHours: return QStringLiteral("8 horas");
    case DirectConversationMuteDuration::oneWeek: return QStringLiteral("1 semana");
    case DirectConversationMuteDuration::forever_: return QStringLiteral("Sempre");
    }
    return {};
}

QString toWire(DirectConnectionAvailability availability) {
    switch (availability) {
    case DirectConnectionAvailability::available: return QStringLiteral("available");
    case DirectConnectionAvailability::pausedByCurrentUser: return QStringLiteral("pausedByCurrentUser");
    case DirectConnectionAvailability::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

std::optional<DirectConnectionAvailability> connectionAvailabilityFromWire(const QString& wire) {
    // As with the durations, a value left out of this list would be written but refused on
    // reading.
    for (const auto availability : {DirectConnectionAvailability::available,
                                    DirectConnectionAvailability::pausedByCurrentUser,
                                    DirectConnectionAvailability::unavailable}) {
        if (toWire(availability) == wire) return availability;
    }
    return std::nullopt;
}

}  // namespace trivalo::conversations
