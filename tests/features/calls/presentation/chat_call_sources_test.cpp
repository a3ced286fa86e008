/*
 * Calls the functions that makeChatPageSources gives the chat page, with no page on top, and
 * checks how they report the current call and start a new one. A provider container stands between
 * them and the fixture: its overrides read the fixture's fields, so a test sets the fields, calls
 * sources(), and later invalidates a provider to have a changed field read again. Starts go
 * through the rig's real controller to a repository that records them, and pumping the rig's clock
 * lets the pending work run.
 */
#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/calls/application/call_providers.h"
#include "features/calls/application/call_source_fakes.h"

#include <gtest/gtest.h>

namespace trivalo::calls {
namespace {

using namespace testing;

// Both ids come from the shared fakes: me is also the signed-in user below, and peer is the one
// the calls go to.
conversations::Conversation directChat() {
    conversations::Conversation conversation;
    conversation.id = QStringLiteral("dddddddddddddddddddddddd");
    conversation.title = QStringLiteral("Ana");
    conversations::Contact self;
    self.id = me;
    conversations::Contact other;
    other.id = peer;
    other.name = QStringLiteral("Ana");
    conversation.members = {self, other};
    return conversation;
}

// The chat page's call sources over a process scope whose current call the test decides.
class ChatCallSourcesTest : public ::testing::Test {
protected:
    // Declared first so that it outlives the container, which borrows its clock.
    ControllerRig rig;
    bool apiServices = true;
    // Null until a test starts the rig, which is how the second test gets a chat without a
    // controller.
    QPointer<DirectCallController> controller;
    // Empty means no call state is known, which is different from a state that is idle.
    std::optional<DirectCallState> state;
    std::unique_ptr<state::ProviderContainer> container;

    // The returned functions keep reading through the container, so they are good until TearDown
    // disposes of it or another sources() replaces it.
    conversations::ChatPageModel::Sources sources() {
        container = std::make_unique<state::ProviderContainer>(std::vector{
            state::overrideWithValue(platform::clockProvider, &rig.clock),
            state::overrideWith(config::useApiServicesProvider, [this](state::Ref&) { return apiServices; }),
            state::overrideWith(auth::sessionAuthStateProvider,
                                [](state::Ref&) { return auth::AuthState::signedIn(me, 7); }),
            state::overrideWith(currentDirectCallControllerProvider, [this](state::Ref&) { return controller; }),
            state::overrideWith(currentDirectCallStateProvider, [this](state::Ref&) { return state; }),
        });
        return conversations::makeChatPageSources(*container, directChat(), {});
    }

    void TearDown() override {
        // The container is missing if a test ends before calling sources(). The pump after it lets
        // work still queued on the clock run while the rig is alive.
        if (container) container->dispose();
        rig.clock.pump();
    }
};

TEST_F(ChatCallSourcesTest, ButtonsFollowTheCurrentCallAndStartItForThePeer) {
    controller = &rig.start();
    state = controller->state();
    const conversations::ChatPageModel::Sources s = sources();
    // Calling an empty std::function throws, so all three are checked before use.
    ASSERT_TRUE(s.hasCallController && s.callState && s.startCall);
    EXPECT_TRUE(s.hasCallController());
    ASSERT_TRUE(s.callState());
    EXPECT_TRUE(s.callState()->idle());

    // The first argument chooses video. A start that fails later on is kept in the controller's
    // state and does not fail this task, so the error handler must stay silent.
    async::toFuture(s.startCall(true, peer)).then([] {}, [](std::exception_ptr) { ADD_FAILURE() << "a start failed"; });
    rig.clock.pump();
    // The failed start waits for a retry until it is abandoned.
    controller->abandonStartCall();
    // This start is not abandoned: the intention it leaves pending is what makes the two starts
    // further down be refused.
    async::toFuture(s.startCall(false, peer)).then([] {}, [](std::exception_ptr) { ADD_FAILURE() << "a start failed"; });
    rig.clock.pump();
    // Both attempts reached the repository, in order and with the kind asked for.
    EXPECT_EQ(rig.repository->created,
              (std::vector<std::pair<QString, DirectCallKind>>{{peer, DirectCallKind::video}, {peer, DirectCallKind::voice}}));

    // A refused start (the start intention for the peer still waits) is in nobody's state: the
    // header's start and the contact card's both hear of it, so that the card can say so.
    const auto refusalOf = [this](QCoro::Task<void> task) {
        // Shared with the handler, which may run after this function has returned. The text tells
        // three outcomes apart: "none" for no error after the pump, "other" for an unexpected
        // exception type, else the message of the refusal.
        auto refusal = std::make_shared<QString>(QStringLiteral("none"));
        async::toFuture(std::move(task)).then([] {}, [refusal](std::exception_ptr error) {
            try {
                // An exception_ptr cannot be inspected directly, so it is thrown again to catch it
                // by type.
                std::rethrow_exception(error);
            } catch (const DirectCallException& failure) {
                *refusal = failure.message();
            } catch (...) {
                *refusal = QStringLiteral("other");
            }
        });
        rig.clock.pump();
        return *refusal;
    };
    // The message is about the pending intention and not about the odd id, so that check is the
    // one that answers.
    EXPECT_EQ(refusalOf(s.startCall(false, QStringLiteral("not-a-user"))),
              QStringLiteral("Another call intention is pending."));
    ASSERT_TRUE(s.contactCards.startVoiceCall);
    EXPECT_EQ(refusalOf(s.contactCards.startVoiceCall(QStringLiteral("not-a-user"))),
              QStringLiteral("Another call intention is pending."));

    // A call in progress makes the chat's state busy.
    DirectCallState inCall;
    inCall.call = acceptedCall(4);
    state = inCall;
    // The provider keeps the value it computed, so assigning the field is not enough; after this
    // the same function s.callState gives the new state.
    container->invalidate(currentDirectCallStateProvider);
    ASSERT_TRUE(s.callState());
    EXPECT_TRUE(s.callState()->inCall);
    EXPECT_FALSE(s.callState()->idle());
}

// Neither controller nor state is set, so both overrides yield their empty values.
TEST_F(ChatCallSourcesTest, NoControllerNoStartAndLocalServicesAreIdle) {
    const conversations::ChatPageModel::Sources s = sources();
    EXPECT_FALSE(s.hasCallController());
    EXPECT_EQ(s.callState(), std::nullopt) << "signed out of the server's services: no call state";
    bool ended = false;
    // With no controller the start must still complete normally: ended turns true only through the
    // success handler.
    async::toFuture(s.startCall(true, peer)).then([&ended] { ended = true; });
    rig.clock.pump();
    EXPECT_TRUE(ended);

    apiServices = false;
    // The same empty state now reads as idle, because the switch to local services is looked at
    // again.
    container->invalidate(config::useApiServicesProvider);
    ASSERT_TRUE(s.callState());
    EXPECT_TRUE(s.callState()->idle()) << "without the server there is no call to hold anything back";
}

}  // namespace
}  // namespace trivalo::calls
