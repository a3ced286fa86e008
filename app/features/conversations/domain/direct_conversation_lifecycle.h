#pragma once

#include <QString>

#include <optional>

// The small vocabularies the direct-conversation list state is built from.
namespace trivalo::conversations {

enum class ConversationListScope { active, archived };

QString toWire(ConversationListScope scope);
std::optional<ConversationListScope> conversationListScopeFromWire(const QString& wire);

// "forever_" because Qt defines a "forever" macro.
enum class DirectConversationMuteDuration { oneHour, eightHours, oneWeek, forever_ };

QString toWire(DirectConversationMuteDuration duration);
std::optional<DirectConversationMuteDuration> muteDurationFromWire(const QString& wire);
// The Portuguese text of the mute chooser.
QString label(DirectConversationMuteDuration duration);

// Whether a direct conversation can exchange messages.
enum class DirectConnectionAvailability { available, pausedByCurrentUser, unavailable };

QString toWire(DirectConnectionAvailability availability);
std::optional<DirectConnectionAvailability> connectionAvailabilityFromWire(const QString& wire);

enum class DirectConversationOperation { archive, mute, pin, remove, clearHistory, block };

enum class DirectConversationMutationStatus { running, refreshing, success, failure };

enum class DirectConversationMutationFailurePhase { http, refresh };

enum class DirectConversationLookupPhase { loading, available, absent, failure };

enum class DirectConversationErrorKind {
    network,
    timeout,
    unauthorized,
    sessionExpired,
    sessionChanged,
    notFound,
    archived,
    removed,
    conflict,
    directOnly,
    invalidInput,
    invalidResponse,
    reconciliationBusy,
    unavailable,
};

// A user-named group of conversation rows on the list page.
struct Folder {
    QString id;
    QString name;

    Folder withName(QString newName) const { return Folder{id, std::move(newName)}; }
    friend bool operator==(const Folder&, const Folder&) = default;
};

}  // namespace trivalo::conversations
