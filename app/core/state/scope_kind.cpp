/*
 * Turns a scope kind into the lower-case word used in the container's error messages; a value
 * outside the enum gives "unknown".
 */
#include "core/state/scope_kind.h"

namespace trivalo::state {

QString scopeName(ScopeKind kind) {
    switch (kind) {
    case ScopeKind::Process: return QStringLiteral("process");
    case ScopeKind::Identity: return QStringLiteral("identity");
    case ScopeKind::Conversation: return QStringLiteral("conversation");
    case ScopeKind::Call: return QStringLiteral("call");
    }
    return QStringLiteral("unknown");
}

}  // namespace trivalo::state
