/*
 * Runs two writes and a read through one ControllerChatStoreHistory, in two passes. waitForTask
 * drives each call to its end and lets its exception reach the catch block; a call that returns
 * normally is recorded as a failure.
 */
#include "features/conversations/application/chat_store_history.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {
namespace {

using Owner = auth::StoredAuthenticatedSession;

// Whatever the stores ask fails with "session_changed" while the controller shows no history,
// and still after the controller has gone: the stores keep their writes pending and try again.
TEST(ControllerChatStoreHistory, CallsWithoutAnOpenHistoryFailAsAChangedSession) {
    // Held by pointer so that the test can destroy it while the adapter lives on.
    auto controller = std::make_unique<LocalHistoryController>(LocalHistoryController::Dependencies{});
    ControllerChatStoreHistory history(*controller);
    const Owner owner{QStringLiteral("ana"), 1};
    // Functions, not tasks: each pass needs a newly started call.
    const std::function<QCoro::Task<void>()> calls[] = {
        [&]() -> QCoro::Task<void> { return history.writeConversationDraft(owner, QStringLiteral("c1"), QStringLiteral("oi")); },
        [&]() -> QCoro::Task<void> { return history.clearStars(owner, QStringLiteral("c1")); },
    };
    // The order matters, as the reset can't be undone for a later pass.
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "controller gone" : "nothing open");
        if (gone) controller.reset();
        EXPECT_EQ(history.view(), ChatStoreHistory::View{});
        for (const auto& call : calls) {
            try {
                trivalo::testing::waitForTask(call());
                ADD_FAILURE() << "the call reached a store";
            } catch (const LocalHistorySessionException& e) {
                EXPECT_EQ(e.code(), QStringLiteral("session_changed"));
            }
        }
        // Kept apart from the list because readStars returns a value, not a void task.
        try {
            trivalo::testing::waitForTask(history.readStars(owner));
            ADD_FAILURE() << "the read reached a store";
        } catch (const LocalHistorySessionException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("session_changed"));
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
