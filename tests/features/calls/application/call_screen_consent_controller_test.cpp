#include "features/calls/application/call_screen_consent_controller.h"

#include "features/calls/data/fake_call_screen_realtime_transport.h"
#include "features/conversations/data/realtime_exceptions.h"
#include "support/fake_clock.h"

#include <stdexcept>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using Status = CallScreenShareStatus;

const QString kCall = QStringLiteral("0123456789abcdef01234567");
const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
constexpr std::int64_t kCallRevision = 4;
constexpr std::int64_t kPeerGeneration = 2;
const char* const kShare = "11111111-2222-4333-8444-555555555555";
const char* const kOtherShare = "99999999-2222-4333-8444-555555555555";
const QString kRequestId = QStringLiteral("abcdefab-1234-4321-8765-0123456789ab");

using testing::ScriptedScreenTransport;

struct ShareFields {
    const char* shareId = kShare;
    bool mine = true;  // this device is the sharer
    std::chrono::seconds expiresIn = 30s;
};

Json stateJson(std::int64_t screenRevision, Status status, std::optional<ShareFields> share = ShareFields{}) {
    Json state = Json::object();
    state["version"] = 1;
    state["callId"] = kCall.toStdString();
    state["callRevision"] = kCallRevision;
    state["screenRevision"] = screenRevision;
    state["peerGeneration"] = kPeerGeneration;
    state["status"] = toWire(status).toStdString();
    if (status == Status::idle || !share) {
        state["share"] = nullptr;
        return state;
    }
    const QDateTime start = async::FakeClock::defaultStart();
    Json object = Json::object();
    object["shareId"] = share->shareId;
    object["requesterUserId"] = (share->mine ? kMe : kPeer).toStdString();
    object["targetUserId"] = (share->mine ? kPeer : kMe).toStdString();
    object["sourceKind"] = "window";
    object["includeSystemAudio"] = false;
    object["requestedAt"] = start.toString(Qt::ISODateWithMs).toStdString();
    object["expiresAt"] = start.addSecs(share->expiresIn.count()).toString(Qt::ISODateWithMs).toStdString();
    state["share"] = object;
    return state;
}

Json accepted(Json state) { return Json{{"ok", true}, {"state", std::move(state)}}; }
Json refused(const char* code) { return Json{{"ok", false}, {"code", code}, {"error", "refused"}}; }

// One controller over the scripted connection; tables make one per row.
struct Consent {
    Consent() {
        auto client = std::make_shared<CallScreenRealtimeClient>(
            transport, CallScreenContext(kCall, kMe, kPeer, kCallRevision, kPeerGeneration));
        controller = std::make_unique<CallScreenConsentController>(CallScreenConsentController::Dependencies{
            client, transport->screenStateEvents(), transport->disconnected(), &clock});
        QObject::connect(controller.get(), &CallScreenConsentController::changed, [this] { ++notifications; });
    }
    // A command a test leaves waiting ends here, so no coroutine outlives the test (a failure may
    // send a reconciliation read, which is answered in turn).
    ~Consent() {
        for (std::size_t round = 0; round < 8 && unanswered() > 0; ++round) {
            for (auto& sent : transport->emits) {
                if (sent.answered) continue;
                sent.answered = true;
                sent.acknowledgement.completeError(std::make_exception_ptr(std::runtime_error("test over")));
            }
            clock.pump();
        }
    }

    // Answers the oldest unanswered emit of `event`.
    void answer(const char* event, Json acknowledgement) {
        for (auto& sent : transport->emits) {
            if (!sent.answered && sent.event == QString::fromLatin1(event)) {
                sent.answered = true;
                sent.acknowledgement.complete(std::move(acknowledgement));
                clock.pump();
                return;
            }
        }
        FAIL() << "nothing sent for " << event;
    }
    void fail(std::exception_ptr error) {
        ASSERT_FALSE(transport->emits.empty());
        transport->emits.back().answered = true;
        transport->emits.back().acknowledgement.completeError(std::move(error));
        clock.pump();
    }
    void reconcileTo(Json state) {
        controller->refresh();
        answer("call:screen:get", accepted(std::move(state)));
        ASSERT_FALSE(controller->needsReconciliation());
    }
    void push(Json payload) {
        transport->states.add(std::move(payload));
        clock.pump();
    }
    // The failure code a settled operation ended with; none when it succeeded.
    std::optional<QString> codeOf(const async::Future<void>& future) {
        auto outcome = std::make_shared<std::optional<std::optional<QString>>>();
        future.then([outcome] { *outcome = std::optional<QString>(); },
                    [outcome](std::exception_ptr error) {
                        try {
                            std::rethrow_exception(error);
                        } catch (const CallScreenFailure& failure) {
                            *outcome = failure.code();
                        } catch (...) {
                            *outcome = QStringLiteral("other");
                        }
                    });
        clock.pump();
        return outcome->value_or(QStringLiteral("unsettled"));
    }
    std::size_t unanswered() const {
        return std::count_if(transport->emits.begin(), transport->emits.end(),
                             [](const auto& sent) { return !sent.answered; });
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedScreenTransport> transport = std::make_shared<ScriptedScreenTransport>();
    std::unique_ptr<CallScreenConsentController> controller;
    int notifications = 0;
};

class ConsentTest : public ::testing::Test, public Consent {};

TEST_F(ConsentTest, NothingIsAllowedUntilTheFirstReconciliationReadApplies) {
    EXPECT_FALSE(controller->canRequest());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_FALSE(controller->canStop());
    EXPECT_FALSE(controller->hasAcceptedConsent());
    EXPECT_EQ(codeOf(controller->request(false, kRequestId, CallScreenSourceKind::window)),
              QStringLiteral("CONTROL_UNAVAILABLE"));
    EXPECT_EQ(transport->emits.size(), 0u);

    controller->refresh();
    answer("call:screen:get", accepted(stateJson(0, Status::idle)));
    EXPECT_TRUE(controller->canRequest());
    EXPECT_FALSE(controller->failureCode());
}

TEST_F(ConsentTest, OneCommandAtATimeAndTheRequestCarriesTheHeldRevision) {
    reconcileTo(stateJson(3, Status::declined, ShareFields{kOtherShare}));
    const auto running = controller->request(true, kRequestId, CallScreenSourceKind::window);
    ASSERT_EQ(transport->emits.size(), 2u);
    EXPECT_EQ(transport->emits[1].payload["expectedScreenRevision"], 3);
    EXPECT_TRUE(controller->busy());
    EXPECT_FALSE(controller->canRequest());

    // Neither a second command nor a background read goes out while one runs.
    EXPECT_EQ(codeOf(controller->request(true, kRequestId, CallScreenSourceKind::window)),
              QStringLiteral("CONTROL_UNAVAILABLE"));
    EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("CONTROL_UNAVAILABLE"));
    controller->synchronize();
    EXPECT_EQ(transport->emits.size(), 2u);

    answer("call:screen:request", accepted(stateJson(4, Status::pending)));
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->state()->status, Status::pending);
    EXPECT_TRUE(controller->canStop());
    EXPECT_FALSE(controller->canRequest());
    EXPECT_EQ(codeOf(running), std::nullopt);
}

// What a finished command leaves, starting from a reconciled pending share of this device at
// revision 5: an ordinary command that gets an older state changes nothing, a reconciliation read
// that does is a conflict.
TEST(CallScreenConsentTable, ACommandsOutcomeIsKeptAsACodeNotThrown) {
    struct Case {
        const char* name;
        bool reconciliation;
        Json acknowledgement;
        std::optional<QString> failureCode;
        bool needsReconciliation;
        Status held;
    };
    const std::vector<Case> cases = {
        {"newer state applies", false, accepted(stateJson(6, Status::stopped)), std::nullopt, false, Status::stopped},
        {"older state is ignored", false, accepted(stateJson(4, Status::pending)), std::nullopt, false,
         Status::pending},
        {"older state on reconciliation", true, accepted(stateJson(4, Status::pending)),
         QStringLiteral("STATE_CONFLICT"), true, Status::pending},
        {"same revision, other share", false, accepted(stateJson(5, Status::pending, ShareFields{kOtherShare})),
         QStringLiteral("STATE_CONFLICT"), true, Status::pending},
        {"server refusal", false, refused("CALL_SCREEN_RESOLVED"), QStringLiteral("CALL_SCREEN_RESOLVED"), true,
         Status::pending},
        {"malformed acknowledgement", false, Json{{"ok", true}}, QStringLiteral("MALFORMED_ACK"), true,
         Status::pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        const auto done = c.reconciliation ? fresh.controller->refresh() : fresh.controller->stop();
        fresh.answer(c.reconciliation ? "call:screen:get" : "call:screen:stop", c.acknowledgement);
        EXPECT_EQ(fresh.codeOf(done), std::nullopt);
        EXPECT_EQ(fresh.controller->failureCode(), c.failureCode);
        EXPECT_EQ(fresh.controller->needsReconciliation(), c.needsReconciliation);
        ASSERT_TRUE(fresh.controller->state());
        EXPECT_EQ(fresh.controller->state()->status, c.held);
        EXPECT_TRUE(fresh.controller->active());
    }
}

TEST_F(ConsentTest, AnUnconfirmedStateBlocksAnswersButNotStops) {
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false}));
    EXPECT_TRUE(controller->canRespond());
    controller->refresh();
    answer("call:screen:get", refused("SERVICE_UNAVAILABLE"));
    EXPECT_FALSE(controller->canRespond());
    EXPECT_EQ(codeOf(controller->accept()), QStringLiteral("CONTROL_UNAVAILABLE"));

    // A quiet read that confirms the held state lifts the block.
    controller->synchronize();
    answer("call:screen:get", accepted(stateJson(5, Status::pending, ShareFields{kShare, false})));
    EXPECT_TRUE(controller->canRespond());
    EXPECT_FALSE(controller->failureCode());

    // The sharer's side: a failed command leaves stop open.
    push(stateJson(6, Status::accepted, ShareFields{kOtherShare, true}));
    EXPECT_TRUE(controller->hasAcceptedConsent());
    controller->refresh();
    answer("call:screen:get", refused("RATE_LIMIT_EXCEEDED"));
    EXPECT_FALSE(controller->hasAcceptedConsent());
    EXPECT_TRUE(controller->canStop());
}

TEST_F(ConsentTest, StopWithdrawsConsentBeforeItsAcknowledgement) {
    reconcileTo(stateJson(5, Status::accepted));
    ASSERT_TRUE(controller->hasAcceptedConsent());
    controller->stop();
    EXPECT_FALSE(controller->hasAcceptedConsent());
    EXPECT_EQ(controller->stopRequestedShareId(), QString::fromLatin1(kShare));
    EXPECT_EQ(transport->emits.back().payload["shareId"], kShare);
}

TEST_F(ConsentTest, ADisconnectEndsControlAndDropsTheLateAnswer) {
    reconcileTo(stateJson(5, Status::pending));
    controller->stop();
    transport->disconnects.add(RealtimeSignal{});
    clock.pump();
    EXPECT_FALSE(controller->active());
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("ENDPOINT_INVALIDATED"));
    const int before = notifications;

    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    push(stateJson(7, Status::idle));
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("CONTROL_UNAVAILABLE"));
}

TEST_F(ConsentTest, ACommandThatFindsTheConnectionDownEndsControl) {
    reconcileTo(stateJson(0, Status::idle));
    controller->request(false, kRequestId, CallScreenSourceKind::display);
    fail(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
    EXPECT_FALSE(controller->active());
    EXPECT_EQ(controller->failureCode(), QStringLiteral("ENDPOINT_INVALIDATED"));
}

TEST(CallScreenConsentTable, OnlyEventsOfThisCallAndPeerGenerationCount) {
    const auto withField = [](const char* key, Json value) {
        Json state = stateJson(6, Status::stopped);
        state[key] = std::move(value);
        return state;
    };
    struct Case {
        const char* name;
        Json payload;
        std::optional<QString> failureCode;  // none: ignored without a notification
    };
    const std::vector<Case> cases = {
        {"other call", withField("callId", "0123456789abcdef0123456f"), std::nullopt},
        {"other call revision", withField("callRevision", kCallRevision + 1), std::nullopt},
        {"other peer generation", withField("peerGeneration", kPeerGeneration + 1), std::nullopt},
        {"not a map", Json::array({1}), QStringLiteral("MALFORMED_EVENT")},
        {"this call, version 2", withField("version", 2), QStringLiteral("MALFORMED_EVENT")},
        {"this call, revision as a real", withField("callRevision", 4.0), QStringLiteral("MALFORMED_EVENT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        const int before = fresh.notifications;
        fresh.push(c.payload);
        EXPECT_EQ(fresh.controller->failureCode(), c.failureCode);
        EXPECT_EQ(fresh.controller->needsReconciliation(), c.failureCode.has_value());
        EXPECT_EQ(fresh.notifications - before, c.failureCode ? 1 : 0);
        EXPECT_EQ(fresh.controller->state()->screenRevision, 5);
    }

    Consent consent;
    consent.reconcileTo(stateJson(5, Status::pending));
    consent.push(stateJson(6, Status::stopped));
    EXPECT_EQ(consent.controller->state()->status, Status::stopped);
    EXPECT_TRUE(consent.controller->canRequest());
}

TEST_F(ConsentTest, TheInvitationExpiresOnTheClockAndTriggersARead) {
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false, 30s}));
    EXPECT_TRUE(controller->canRespond());
    clock.advance(29'999ms);
    EXPECT_FALSE(controller->inviteExpired());
    EXPECT_EQ(unanswered(), 0u);
    const int before = notifications;
    clock.advance(1ms);
    EXPECT_TRUE(controller->inviteExpired());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_GT(notifications, before);
    ASSERT_EQ(unanswered(), 1u);
    answer("call:screen:get", accepted(stateJson(6, Status::expired, ShareFields{kShare, false, 30s})));
    EXPECT_EQ(controller->state()->status, Status::expired);
}

TEST_F(ConsentTest, AnInvitationAlreadyPastItsDeadlineIsExpiredBeforeAnyTimer) {
    clock.advance(60s);
    reconcileTo(stateJson(5, Status::pending, ShareFields{kShare, false, 30s}));
    EXPECT_TRUE(controller->inviteExpired());
    EXPECT_FALSE(controller->canRespond());
    EXPECT_EQ(codeOf(controller->decline()), QStringLiteral("CONTROL_UNAVAILABLE"));
}

TEST_F(ConsentTest, ABackgroundReadYieldsToACommandThatBeganWhileItWaited) {
    reconcileTo(stateJson(5, Status::pending));
    controller->synchronize();
    controller->stop();
    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    // The read's answer would merge as newer, yet it left the server before the stop did.
    answer("call:screen:get", accepted(stateJson(7, Status::pending, ShareFields{kOtherShare})));
    EXPECT_EQ(controller->state()->status, Status::stopped);
    EXPECT_FALSE(controller->failureCode());
    EXPECT_FALSE(controller->needsReconciliation());
}

TEST_F(ConsentTest, AnUnchangedBackgroundReadStaysSilent) {
    reconcileTo(stateJson(5, Status::pending));
    const int before = notifications;
    controller->synchronize();
    controller->synchronize();  // one read at a time
    answer("call:screen:get", accepted(stateJson(5, Status::pending)));
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(unanswered(), 0u);
}

TEST(CallScreenConsentTable, ABackgroundReadEndsControlOnlyForCodesThatSayTheCallIsGone) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"CALL_NOT_FOUND", true},
        {"CALL_SCREEN_ENDPOINT_NOT_OWNED", true},
        {"SERVICE_UNAVAILABLE", false},
        {"CALL_SCREEN_STALE", false},
    };
    for (const auto& [code, ends] : cases) {
        SCOPED_TRACE(code);
        Consent fresh;
        fresh.reconcileTo(stateJson(5, Status::pending));
        fresh.controller->synchronize();
        fresh.answer("call:screen:get", refused(code));
        EXPECT_EQ(fresh.controller->active(), !ends);
        EXPECT_EQ(fresh.controller->failureCode(),
                  ends ? std::optional(QStringLiteral("ENDPOINT_INVALIDATED")) : std::nullopt);
        EXPECT_EQ(fresh.controller->needsReconciliation(), ends);
    }
}

TEST_F(ConsentTest, DisposalDropsResultsAndStopsListening) {
    reconcileTo(stateJson(5, Status::pending));
    controller->stop();
    controller->dispose();
    answer("call:screen:stop", accepted(stateJson(6, Status::stopped)));
    push(stateJson(7, Status::idle));
    transport->disconnects.add(RealtimeSignal{});
    clock.pump();
    EXPECT_FALSE(controller->state());
    EXPECT_TRUE(controller->disposed());
    EXPECT_FALSE(controller->failureCode());
}

}  // namespace
}  // namespace trivalo::calls
