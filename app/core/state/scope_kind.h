#pragma once

#include <QString>

namespace trivalo::state {

// The nested lifetimes a provider can belong to. A provider lives in the nearest open container
// of its kind and is released when that container closes.
enum class ScopeKind {
    Process,
    Identity,      // a signed-in identity; closed on sign-out
    Conversation,  // one open conversation
    Call,          // one call in progress
};

QString scopeName(ScopeKind kind);

}  // namespace trivalo::state
