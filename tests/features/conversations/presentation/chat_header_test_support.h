/*
 * Gives the chat header tests a lifecycle data source whose unblock call they can hold open, and a
 * repository built over it. An unblock suspends until `releaseAll`, so a test can look at the
 * screen while the request is still running, while the other writes finish at once.
 */
#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/direct_conversation_lifecycle_repository.h"
#include "support/fake_clock.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::conversations {

// Answers each call when the test lets it go, or fails it with the kind given.
class FakeLifecycleSource final : public DirectConversationLifecycleDataSource {
public:
    std::vector<std::string> calls;
    std::deque<async::Completer<void>> held;
    std::optional<DirectConversationErrorKind> unblockFailure;
    bool stillBlocked = false;
    std::vector<QString> blockStatusReads;

    QCoro::Task<void> archive(QString) override { co_return; }
    QCoro::Task<void> unarchive(QString) override { co_return; }
    QCoro::Task<void> mute(QString, DirectConversationMuteDuration) override { co_return; }
    QCoro::Task<void> unmute(QString) override { co_return; }
    QCoro::Task<void> pin(QString) override { co_return; }
    QCoro::Task<void> unpin(QString) override { co_return; }
    QCoro::Task<void> removeFromList(QString) override { co_return; }
    QCoro::Task<void> clearHistory(QString) override { co_return; }
    QCoro::Task<void> blockUser(QString) override { co_return; }
    QCoro::Task<void> unblockUser(QString id) override {
        calls.push_back("unblock " + id.toStdString());
        held.emplace_back();
        // Kept in a local so that the wait does not lean on the deque entry, which `releaseAll`
        // pops as soon as it has completed it.
        const async::Future<void> released = held.back().future();
        co_await released;
        // Read after the wait, so a test may still choose the outcome while the call is held.
        if (unblockFailure) throw DirectConversationException(*unblockFailure);
    }
    QCoro::Task<DirectBlockStatus> getBlockStatus(QString id) override {
        blockStatusReads.push_back(id);
        co_return DirectBlockStatus{stillBlocked ? DirectConnectionAvailability::pausedByCurrentUser : DirectConnectionAvailability::available};
    }
    void releaseAll() {
        // Releases the oldest call first and tests the deque again each round, so a call that
        // joins meanwhile is let go too.
        while (!held.empty()) {
            held.front().complete();
            held.pop_front();
        }
    }
};

// A lifecycle repository over `source` whose lists are always empty.
inline std::unique_ptr<DirectConversationLifecycleRepository> lifecycleRepositoryOver(
    std::shared_ptr<DirectConversationLifecycleDataSource> source, async::FakeClock& clock) {
    // The clock goes in by address and has to outlive the repository.
    return std::make_unique<DirectConversationLifecycleRepository>(DirectConversationLifecycleRepository::Collaborators{
        std::move(source), [](ConversationListScope) -> QCoro::Task<QList<ConversationSummary>> { co_return {}; }, {},
        {}, &clock, {}, std::nullopt, std::nullopt, std::nullopt});
}

}  // namespace trivalo::conversations
