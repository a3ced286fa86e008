/*
 * Connects the presence reconciler and the visibility publisher to the realtime source. The
 * factories wrap the source's emit and publish calls in callbacks, and the free functions find the
 * reconciler again through the source's presence companion; without a PresenceReconciler there,
 * they do nothing or return an empty result.
 */
#include "features/conversations/data/presence_realtime_companions.h"

#include "features/conversations/data/own_presence_visibility.h"
#include "features/conversations/data/remote_realtime_data_source.h"

namespace trivalo::conversations {

using formatting::Json;

RealtimePresenceCompanionFactory presenceReconcilerFactory() {
    return [](RemoteRealtimeDataSource& source) -> std::unique_ptr<RealtimePresenceCompanion> {
        // The source owns its companions, so it outlives every call they make into it.
        RemoteRealtimeDataSource* owner = &source;
        return std::make_unique<PresenceReconciler>(
            source.clock(),
            [owner](const Json& payload, PresenceReconciler::Answer answer) {
                owner->emitWithTimeout(QStringLiteral("presence:subscribe"), payload, presenceEmitLimit,
                                       std::move(answer));
            },
            [owner](const PresenceSnapshot& snapshot) { owner->publishPresenceSnapshot(snapshot); });
    };
}

RealtimeVisibilityCompanionFactory presenceVisibilityPublisherFactory() {
    return [](RemoteRealtimeDataSource& source) -> std::unique_ptr<RealtimeVisibilityCompanion> {
        RemoteRealtimeDataSource* owner = &source;
        return std::make_unique<PresenceVisibilityPublisher>(
            source.clock(), [owner](const Json& payload, PresenceVisibilityPublisher::Acknowledge acknowledge) {
                // The publisher runs a 5000 ms limit of its own besides this one; whichever ends
                // first completes the publication and the other is ignored.
                owner->emitWithTimeout(QStringLiteral("presence:visibility"), payload, presenceEmitLimit,
                                       std::move(acknowledge));
            });
    };
}

namespace {

PresenceReconciler* reconcilerOf(RemoteRealtimeDataSource& source) {
    // Tested before the companion is asked for. The cast below gives null for no companion as well
    // as for one of another type.
    if (source.isDisposed()) return nullptr;
    return dynamic_cast<PresenceReconciler*>(source.presence());
}

}  // namespace

std::optional<PresenceObservation> observePresence(RemoteRealtimeDataSource& source) {
    // Each call makes earlier observations stale, so a caller keeps the one it got.
    if (PresenceReconciler* reconciler = reconcilerOf(source)) return reconciler->observe();
    return std::nullopt;
}

QList<RemotePresence> presenceCache(RemoteRealtimeDataSource& source) {
    if (PresenceReconciler* reconciler = reconcilerOf(source)) return reconciler->view();
    return {};
}

void reconcilePresence(RemoteRealtimeDataSource& source) {
    // True shows the watched users as unknown until an answer or a newer push arrives.
    if (PresenceReconciler* reconciler = reconcilerOf(source)) reconciler->reconcile(true);
}

}  // namespace trivalo::conversations
