#include "features/conversations/application/live_location_shares.h"

#include "core/platform/channel_exceptions.h"
#include "core/state/ref.h"

namespace trivalo::conversations {

LiveLocationShare LiveLocationShare::update(const Changes& changes) const {
    LiveLocationShare next = *this;
    next.issue = changes.issue;
    if (changes.paused) next.paused = *changes.paused;
    if (changes.sequence) next.sequence = *changes.sequence;
    if (changes.stopping) next.stopping = *changes.stopping;
    if (changes.updatedAt) next.updatedAt = *changes.updatedAt;
    return next;
}

namespace {

// Placeholder until the sender lands: nothing can be shared.
class NoLiveLocationSharing final : public LiveLocationSharing {
public:
    QCoro::Task<ChatMessage> start(QString, QString, int) override {
        std::optional<ChatMessage> none;
        throw platform::PlatformException(QStringLiteral("cancelled"));
        co_return *none;
    }
    QCoro::Task<void> stop(QString) override { co_return; }
    QCoro::Task<void> stopMessage(QString) override { co_return; }
    void cancelStart(QString) override {}
};

}  // namespace

const state::ControllerProvider<LiveLocationSharing> liveLocationControllerProvider{
    [](state::Ref&) { return std::make_unique<NoLiveLocationSharing>(); },
    {.name = QStringLiteral("liveLocationController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::conversations
