#pragma once

#include "core/async/completer.h"
#include "features/conversations/application/group_creation_controller.h"

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations::testing {

// A group creation controller's directory searches and creations, each held until the test
// answers it, for the signed-in user "me".
class HeldGroupCreation {
public:
    QStringList searched;
    std::deque<async::Completer<QList<Contact>>> searches;
    std::vector<CreateGroupRequest> requests;
    std::deque<async::Completer<GroupConversationDetails>> creations;

    std::unique_ptr<GroupCreationController> make(auth::SessionGuard session) {
        GroupCreationController::Sources sources;
        sources.searchUsers = [this](QString query) -> QCoro::Task<QList<Contact>> {
            searched << query;
            searches.emplace_back();
            const async::Future<QList<Contact>> answer = searches.back().future();
            co_return co_await answer;
        };
        sources.createGroup = [this](CreateGroupRequest request) -> QCoro::Task<GroupConversationDetails> {
            requests.push_back(std::move(request));
            creations.emplace_back();
            const async::Future<GroupConversationDetails> answer = creations.back().future();
            co_return co_await answer;
        };
        sources.currentUserId = QStringLiteral("me");
        sources.session = std::move(session);
        return std::make_unique<GroupCreationController>(std::move(sources));
    }

    // A wait left unanswered keeps its coroutine suspended for good: the fixtures end with this.
    void failUnanswered() {
        const auto error = std::make_exception_ptr(std::runtime_error("test ended"));
        for (auto& held : searches)
            if (!held.isCompleted()) held.completeError(error);
        for (auto& held : creations)
            if (!held.isCompleted()) held.completeError(error);
    }
};

}  // namespace trivalo::conversations::testing
