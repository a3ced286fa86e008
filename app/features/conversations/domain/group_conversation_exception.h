#pragma once

#include "base/exception.h"

#include <QString>

namespace trivalo::conversations {

enum class GroupConversationErrorKind {
    network,
    timeout,
    authentication,
    invalidGroupId,
    invalidInput,
    invalidResponse,
    groupNotFound,
    memberNotFound,
    ownerRequired,
    soleMemberRequired,
    conflict,
    rateLimited,
    unavailable,
    unexpected,
};

// The kind's name with its enumeration prefix, e.g. "GroupConversationErrorKind.timeout".
QString qualifiedName(GroupConversationErrorKind kind);
// The Portuguese text that goes with a kind. `unavailable` has three texts; this gives the one for a
// client without group support, and the named constants below give the other two.
QString defaultMessage(GroupConversationErrorKind kind);

namespace group_texts {
inline const QString kPermissionRefused = QStringLiteral("Não tem permissão para esta operação.");
inline const QString kGroupNotShown = QStringLiteral("O grupo não está disponível.");
inline const QString kGroupsUnavailable = QStringLiteral("As conversas em grupo não estão disponíveis.");
}  // namespace group_texts

// A failed group operation; `message()` is the Portuguese text shown to the user.
class GroupConversationException : public Exception {
public:
    explicit GroupConversationException(GroupConversationErrorKind kind)
        : GroupConversationException(kind, defaultMessage(kind)) {}
    GroupConversationException(GroupConversationErrorKind kind, QString message)
        : Exception(std::move(message)), _kind(kind) {}

    GroupConversationErrorKind kind() const noexcept { return _kind; }
    // "GroupConversationException(GroupConversationErrorKind.<kind>): <message>".
    QString toString() const;

private:
    GroupConversationErrorKind _kind;
};

}  // namespace trivalo::conversations
