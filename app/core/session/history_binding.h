#pragma once

#include "core/session/stored_authenticated_session.h"

#include <QString>

#include <optional>

namespace trivalo::auth {

// Which session the local history of this installation belongs to. The text form is canonical
// ({"environmentId","generation","userId","version":1}, compact, in that order) and only that
// exact text is accepted back: a hand-edited or foreign record can never open someone's history.
namespace history_binding {

inline const QString invalidatedText = QStringLiteral("invalidated");
constexpr int maxTextLength = 512;

// 64 lower-case hexadecimal digits.
bool isEnvironmentId(const QString& environmentId);
// A user id of 24 lower-case hexadecimal digits and a generation in [1, 2^53 - 1].
bool isBindable(const StoredAuthenticatedSession& session);

// The canonical text; the session must be bindable and the environment id well-formed.
QString encode(const QString& environmentId, const StoredAuthenticatedSession& session);
// The bound session when `text` is exactly the canonical record for `environmentId`; none for
// anything else (never throws).
std::optional<StoredAuthenticatedSession> decode(const QString& text, const QString& environmentId);

}  // namespace history_binding
}  // namespace trivalo::auth
