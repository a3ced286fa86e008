#pragma once

#include "features/conversations/data/presence_reconciler.h"
#include "features/conversations/data/realtime_companions.h"

#include <QList>

#include <chrono>
#include <optional>

namespace trivalo::conversations {

class RemoteRealtimeDataSource;

// How long the server has to acknowledge a presence emit before it counts as unanswered.
inline constexpr std::chrono::milliseconds presenceEmitLimit{5000};

// The factories the realtime source is given: a PresenceReconciler that asks through
// "presence:subscribe" and publishes on the source's presenceSnapshots, and a
// PresenceVisibilityPublisher that publishes through "presence:visibility".
RealtimePresenceCompanionFactory presenceReconcilerFactory();
RealtimeVisibilityCompanionFactory presenceVisibilityPublisherFactory();

// What the conversation list uses, over a source built with presenceReconcilerFactory. A source
// without it (or disposed) watches nothing: no observation, an empty cache.
std::optional<PresenceObservation> observePresence(RemoteRealtimeDataSource& source);
QList<RemotePresence> presenceCache(RemoteRealtimeDataSource& source);
// Asks for every watched user again (the app resumed or its window became visible).
void reconcilePresence(RemoteRealtimeDataSource& source);

}  // namespace trivalo::conversations
