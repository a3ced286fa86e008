#include "features/calls/data/call_media_application_acknowledgement_coordinator.h"

#include "../application/direct_call_controller_fixture.h"
#include "features/calls/data/call_peer_connection.h"
#include "features/conversations/data/realtime_exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The acknowledgement of settled physical applications over the real call controller, a scripted
// media application socket (every answer is the test's, checked by the real client), a settled
// source the test drives and a FakeClock.
namespace trivalo::calls {
namespace {

using namespace std::chrono_literals;
using testing::kMe;
using testing::kPeer;
using Coordinator = CallMediaApplicationAcknowledgementCoordinator;
using Phase = CallMediaApplicationAcknowledgementPhase;
using FailureKind = CallMediaApplicationFailureKind;
using Receipt = CallMediaApplicationReceiptStatus;
using Convergence = CallMediaApplicationConvergence;

const QString kCall = testing::kCallA;
const QString kOffer = QStringLiteral("1a1a1a1a-1111-4111-8111-11111111111a");
const QString kAnswer = QStringLiteral("2b2b2b2b-2222-4222-8222-22222222222b");
const QString kContext = QStringLiteral("4d4d4d4d-4444-4444-8444-44444444444d");

QString operationIdOf(int number) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
}

// ---- Media states and replies ----------------------------------------------------------------------

// A switch to `mode` at `revision`, accepted and not yet applied by both devices.
DirectCallMediaState pendingState(std::int64_t revision, DirectCallMediaMode mode = DirectCallMediaMode::audio) {
    DirectCallMediaTransition transition;
    transition.revision = revision;
    transition.requesterUserId = kMe;
    transition.targetUserId = kPeer;
    transition.targetMode = mode;
    transition.status = DirectCallMediaTransitionStatus::accepted;
    transition.requestedAt = testing::at(10);
    transition.resolvedAt = testing::at(11);
    return DirectCallMediaState{kCall, mode, revision, revision - 1, transition};
}

DirectCallMediaState appliedState(std::int64_t revision, DirectCallMediaMode mode = DirectCallMediaMode::audio) {
    return DirectCallMediaState{kCall, mode, revision, revision, std::nullopt};
}

Json receipt(const char* status) {
    if (QLatin1String(status) == QLatin1String("recorded")) {
        return Json{{"status", "recorded"},
                    {"operationId", "6f6f6f6f-6666-4666-8666-66666666666f"},
                    {"acceptedAt", "2024-01-01T00:00:02.000Z"}};
    }
    return Json{{"status", status}, {"operationId", nullptr}, {"acceptedAt", nullptr}};
}

// The server's answer to `sent`, echoing its operation as the client requires.
struct ReplyShape {
    DirectCallMediaState state = pendingState(1);
    const char* scope = "current";
    const char* outcome = "notRegistered";
    const char* receipt = "absent";
    const char* convergence = "pending";
};

Json replyTo(const Json& sent, const ReplyShape& shape) {
    return Json{{"ok", true},
                {"operation", sent},
                {"applicationContextId", kContext.toStdString()},
                {"callRevision", 1},
                {"state", shape.state.toJson()},
                {"scope", shape.scope},
                {"outcome", shape.outcome},
                {"receipt", receipt(shape.receipt)},
                {"convergence", shape.convergence}};
}

const ReplyShape notRegistered{};
const ReplyShape registered{.outcome = "registered", .receipt = "recorded"};
const ReplyShape recordedPending{.outcome = "duplicate", .receipt = "recorded"};
const ReplyShape converged{
    .state = appliedState(1), .outcome = "alreadyConverged", .receipt = "recorded", .convergence = "converged"};
const ReplyShape superseded{
    .state = pendingState(2, DirectCallMediaMode::video), .scope = "historical", .outcome = "superseded",
    .convergence = "unknown"};
const ReplyShape historicalConverged{.state = pendingState(2, DirectCallMediaMode::video),
                                     .scope = "historical",
                                     .outcome = "alreadyConverged",
                                     .receipt = "recorded",
                                     .convergence = "converged"};

Json refusal(const char* code) { return Json{{"ok", false}, {"code", code}, {"error", "Refused."}}; }

// ---- Fakes -------------------------------------------------------------------------------------------

// The realtime connection as the media application client sees it.
class FakeApplicationTransport final : public CallMediaApplicationTransport {
public:
    struct Emit {
        QString event;
        Json payload;
        async::Completer<Json> ack;
    };

    async::Future<Json> emitWithAck(const QString& event, Json payload, std::function<bool()> isCurrent) override {
        if (beforeEmit) beforeEmit(event);
        if (!isCurrent || !isCurrent()) {
            return async::Future<Json>::failed(
                std::make_exception_ptr(CallMediaApplicationFailure(FailureKind::stale)));
        }
        auto sent = std::make_shared<Emit>(Emit{event, std::move(payload), {}});
        emits.push_back(sent);
        return sent->ack.future();
    }
    async::Stream<RealtimeSignal> connected() const override { return connects.stream(); }

    std::shared_ptr<Emit> pending() const {
        for (const auto& sent : emits) {
            if (!sent->ack.isCompleted()) return sent;
        }
        return nullptr;
    }
    int count(const char* event) const {
        int n = 0;
        for (const auto& sent : emits) n += sent->event == QLatin1String(event) ? 1 : 0;
        return n;
    }
    void failPending() {
        while (const auto sent = pending()) {
            sent->ack.completeError(std::make_exception_ptr(conversations::RealtimeDisconnectedException()));
        }
    }

    std::vector<std::shared_ptr<Emit>> emits;
    async::StreamController<RealtimeSignal> connects;
    // Runs as a request reaches the connection, before its currency is asked.
    std::function<void(const QString& event)> beforeEmit;
};

// The physical application as far as the acknowledgement reads it.
class FakeSettledSource final : public CallMediaSettledPhysicalApplicationSource,
                                public std::enable_shared_from_this<FakeSettledSource> {
public:
    CallMediaPhysicalApplicationSettlementPtr currentSettledPhysicalApplication() override {
        if (!scripted.empty()) {
            auto next = scripted.front();
            scripted.erase(scripted.begin());
            return next;
        }
        return settled;
    }
    CallMediaPhysicalApplicationEvidencePtr currentPhysicalApplicationEvidence() override {
        return settled ? settled->evidence() : published;
    }
    std::function<void()> listenPhysicalApplicationEvidence(
        CallMediaPhysicalApplicationEvidenceListener listener) override {
        const int id = nextId++;
        listeners.emplace(id, std::move(listener));
        return [this, id] { listeners.erase(id); };
    }

    // Settles `evidence` (a new settlement object) and tells the listeners.
    void settle(CallMediaPhysicalApplicationEvidencePtr evidence) {
        settled = std::make_shared<CallMediaPhysicalApplicationSettlement>(weak_from_this(), std::move(evidence));
        notify();
    }
    void notify() {
        const auto copy = listeners;
        for (const auto& [id, listener] : copy) listener(currentPhysicalApplicationEvidence());
    }

    CallMediaPhysicalApplicationSettlementPtr settled;
    // Answers of the next reads, before `settled` again.
    std::vector<CallMediaPhysicalApplicationSettlementPtr> scripted;
    // Evidence published by a run that has not settled yet.
    CallMediaPhysicalApplicationEvidencePtr published;
    std::map<int, CallMediaPhysicalApplicationEvidenceListener> listeners;
    int nextId = 0;
};

struct EvidenceShape {
    QString callId = kCall;
    QString offerEventId = kOffer;
    std::int64_t callRevision = 1;
    std::int64_t mediaRevision = 1;
    CallMediaNegotiationEndpointRole role = CallMediaNegotiationEndpointRole::caller;
};

// Voice evidence: every device off, the sender detached on the identity's handle.
CallMediaPhysicalApplicationEvidencePtr audioEvidence(const EvidenceShape& shape = {}) {
    static std::int64_t sequence = 0;
    auto token = std::make_shared<CallPeerHandleLifetimeToken>();
    CallMediaPhysicalApplicationIdentity identity{.callId = shape.callId,
                                                  .offerEventId = shape.offerEventId,
                                                  .answerEventId = kAnswer,
                                                  .callRevision = shape.callRevision,
                                                  .peerGeneration = 0,
                                                  .mediaRevision = shape.mediaRevision,
                                                  .applicationSequence = ++sequence,
                                                  .endpointRole = shape.role,
                                                  .targetMode = DirectCallMediaMode::audio,
                                                  .handleToken = token};
    CallPeerLocalVideoSenderMutationSnapshot sender;
    sender.lifetimeToken = token;
    sender.phase = CallPeerLocalVideoSenderMutationPhase::detached;
    sender.trackState = CallPeerLocalVideoSenderTrackState::detached;
    sender.ownerLive = true;
    sender.valid = true;
    return CallMediaPhysicalApplicationEvidence::create(identity, {}, {}, sender, {});
}

// The video call I placed to the peer.
DirectCallSession myVideoCall(DirectCallStatus status, std::int64_t revision) {
    return testing::makeCall({.callId = kCall,
                              .status = status,
                              .revision = revision,
                              .kind = DirectCallKind::video,
                              .mediaOnThisDevice = std::nullopt});
}

// ---- Fixture -----------------------------------------------------------------------------------------

// I placed a video call to the peer; it is accepted and a switch to voice (media revision 1) has
// been accepted by both.
class AcknowledgementTest : public ::testing::Test {
public:
    // How the scripted server answers each request; an empty handler leaves it waiting.
    using Handler = std::function<void(FakeApplicationTransport::Emit&)>;

    void SetUp() override {
        repository = std::make_shared<testing::FakeDirectCallRepository>();
        controller = std::make_unique<DirectCallController>(DirectCallController::Dependencies{
            .currentUserId = kMe,
            .sessionGeneration = 1,
            .repository = repository,
            .callInvitedEvents = invited.stream(),
            .callUpdatedEvents = updated.stream(),
            .mediaClient = nullptr,
            .clientCallIdGenerator = [] { return QStringLiteral("call-%1").arg(1, 32, 10, QLatin1Char('0')); },
            .sessionIsCurrent = [this] { return sessionCurrent; },
            .clock = &clock,
        });
        controller->initialize();
        clock.pump();
        repository->takeRead()->answer.complete(myVideoCall(DirectCallStatus::accepted, 1));
        clock.pump();
        ASSERT_TRUE(controller->state().call.has_value());
        merge(pendingState(1));
        ASSERT_EQ(controller->state().media, pendingState(1));

        coordinator = std::make_shared<Coordinator>(Coordinator::Dependencies{
            .callId = kCall,
            .callRevision = 1,
            .currentUserId = kMe,
            .client = std::make_shared<CallMediaApplicationRealtimeClient>(transport),
            .callController = controller.get(),
            .sessionIsCurrent = [this] { return sessionCurrent; },
            .physicalApplication = source,
            .operationIdGenerator = [this] { return operationIds ? operationIds() : operationIdOf(++generated); },
            .clock = &clock,
        });
    }

    void TearDown() override {
        coordinator->dispose();
        for (int round = 0; round < 3; ++round) {
            clock.pump();
            transport->failPending();
            repository->answerEverything();
        }
        controller->dispose();
        clock.pump();
        repository->answerEverything();
        clock.pump();
    }

    // Ends this call and sets up a fresh one, for a table of cases.
    void renew() {
        TearDown();
        transport = std::make_shared<FakeApplicationTransport>();
        source = std::make_shared<FakeSettledSource>();
        sessionCurrent = true;
        operationIds = {};
        generated = 0;
        onGet = {};
        onApplied = {};
        SetUp();
    }

    void merge(const DirectCallMediaState& state, std::int64_t callRevision = 1) {
        controller->mergeAuthoritativeMediaApplication({callRevision, state});
        clock.pump();
    }

    // Answers every request as the handlers say, until one is left waiting or none is left.
    void serve() {
        for (int guard = 0; guard < 100; ++guard) {
            clock.pump();
            const auto sent = transport->pending();
            if (!sent) return;
            const Handler& handler = sent->event == QLatin1String("call:media:applied") ? onApplied : onGet;
            if (!handler) return;
            handler(*sent);
        }
        ADD_FAILURE() << "the requests never stop";
    }

    static Handler reply(ReplyShape shape) {
        return [shape](FakeApplicationTransport::Emit& sent) { sent.ack.complete(replyTo(sent.payload, shape)); };
    }
    static Handler answer(Json json) {
        return [json](FakeApplicationTransport::Emit& sent) { sent.ack.complete(json); };
    }
    template<class E>
    static Handler fail() {
        return [](FakeApplicationTransport::Emit& sent) { sent.ack.completeError(std::make_exception_ptr(E())); };
    }

    // Starts and settles one application; the server answers as the handlers say.
    void startSettled() {
        coordinator->start();
        source->settle(audioEvidence());
        serve();
    }
    void reconnect() {
        transport->connects.add({});
        serve();
    }

    CallMediaApplicationAcknowledgementSnapshot snapshot() const { return coordinator->snapshot(); }

    async::FakeClock clock;
    bool sessionCurrent = true;
    std::shared_ptr<testing::FakeDirectCallRepository> repository;
    async::StreamController<Json> invited;
    async::StreamController<Json> updated;
    std::unique_ptr<DirectCallController> controller;
    std::shared_ptr<FakeApplicationTransport> transport = std::make_shared<FakeApplicationTransport>();
    std::shared_ptr<FakeSettledSource> source = std::make_shared<FakeSettledSource>();
    std::shared_ptr<Coordinator> coordinator;
    std::function<QString()> operationIds;
    int generated = 0;
    Handler onGet;
    Handler onApplied;
};

// ---- The pass ----------------------------------------------------------------------------------------

TEST_F(AcknowledgementTest, ReadsThenRegistersTheOperationBoundToTheServersContext) {
    onGet = reply(notRegistered);
    onApplied = reply(registered);
    startSettled();

    ASSERT_EQ(transport->emits.size(), 2u);
    EXPECT_EQ(transport->emits[0]->event, QStringLiteral("call:media:applied:get"));
    EXPECT_EQ(transport->emits[0]->payload.dump(),
              R"({"callId":"0000000000000000000000a1","expectedCallRevision":1,"expectedMediaRevision":1,)"
              R"("peerGeneration":0,"targetMode":"audio","offerEventId":"1a1a1a1a-1111-4111-8111-11111111111a",)"
              R"("answerEventId":"2b2b2b2b-2222-4222-8222-22222222222b",)"
              R"("operationId":"00000000-0000-4000-8000-000000000001","applicationContextId":null})");
    EXPECT_EQ(transport->emits[1]->event, QStringLiteral("call:media:applied"));
    EXPECT_EQ(transport->emits[1]->payload.at("applicationContextId"), kContext.toStdString());

    const auto now = snapshot();
    EXPECT_EQ(now.phase, Phase::awaitingOtherParticipant);
    ASSERT_TRUE(now.operation.has_value());
    EXPECT_EQ(now.operation->applicationContextId(), kContext);
    EXPECT_EQ(now.receiptStatus, Receipt::recorded);
    EXPECT_EQ(now.convergence, Convergence::pending);
    EXPECT_EQ(now.scope, CallMediaApplicationScope::current);
    EXPECT_FALSE(now.failure.has_value());
    EXPECT_EQ(now.passes, 1);
    EXPECT_EQ(now.reports, 1);
}

TEST_F(AcknowledgementTest, WhatTheFirstReadAnswersDecidesThePhaseAndWhetherToRegister) {
    struct Case {
        const char* name;
        Handler get;
        Phase phase;
        int reports;
        // The media state the controller holds afterwards: each reply's is merged.
        DirectCallMediaState media;
        std::optional<FailureKind> failure;
    };
    const std::vector<Case> cases = {
        {"nothing recorded yet", reply(notRegistered), Phase::awaitingOtherParticipant, 1, pendingState(1), {}},
        {"recorded, the other device pending", reply(recordedPending), Phase::awaitingOtherParticipant, 0,
         pendingState(1), {}},
        {"both applied", reply(converged), Phase::converged, 0, appliedState(1), {}},
        {"superseded since", reply(superseded), Phase::historical, 0, pendingState(2, DirectCallMediaMode::video), {}},
        {"refused", answer(refusal("CALL_MEDIA_APPLIED_NOT_READY")), Phase::rejected, 0, pendingState(1),
         FailureKind::backendRejection},
        {"malformed acknowledgement", answer(Json{{"ok", true}}), Phase::unknown, 0, pendingState(1),
         FailureKind::malformedAcknowledgement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = c.get;
        onApplied = reply(registered);
        startSettled();
        EXPECT_EQ(snapshot().phase, c.phase);
        EXPECT_EQ(snapshot().reports, c.reports);
        EXPECT_EQ(transport->count("call:media:applied"), c.reports);
        EXPECT_EQ(controller->state().media, c.media);
        EXPECT_EQ(snapshot().failure ? std::optional(snapshot().failure->kind()) : std::nullopt, c.failure);
    }
}

TEST_F(AcknowledgementTest, NoRegistrationOnceTheControllerNoLongerShowsTheTransition) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementTest&)> meanwhile;
        // The pass the change starts reads the server's new view.
        Handler thenServer;
        Phase phase;
    };
    const std::vector<Case> cases = {
        {"the media state moved to a later revision",
         [](auto& t) { t.merge(pendingState(2, DirectCallMediaMode::video)); }, reply(superseded), Phase::historical},
        {"both devices applied it already", [](auto& t) { t.merge(appliedState(1)); }, reply(converged),
         Phase::converged},
        {"the application is no longer the settled one", [](auto& t) { t.source->settled = nullptr; }, {},
         Phase::stale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        coordinator->start();
        source->settle(audioEvidence());
        clock.pump();
        c.meanwhile(*this);
        transport->pending()->ack.complete(replyTo(transport->emits[0]->payload, notRegistered));
        onGet = c.thenServer;
        serve();
        EXPECT_EQ(snapshot().phase, c.phase);
        EXPECT_EQ(snapshot().reports, 0);
        EXPECT_EQ(transport->count("call:media:applied"), 0);
    }
}

// ---- Failures ----------------------------------------------------------------------------------------

TEST_F(AcknowledgementTest, FailuresOfTheReportAndTheSingleExtraPass) {
    struct Case {
        const char* name;
        Handler applied;
        Phase phase;
        FailureKind kind;
        int passes;  // 2: the one extra pass ran
    };
    const std::vector<Case> cases = {
        {"no acknowledgement in time", fail<conversations::RealtimeAckTimeoutException>(), Phase::unknown,
         FailureKind::unsupportedOrUnavailable, 2},
        {"disconnected", fail<conversations::RealtimeDisconnectedException>(), Phase::unknown,
         FailureKind::disconnected, 2},
        {"transport", fail<conversations::RealtimeTransportException>(), Phase::unknown, FailureKind::transport, 2},
        {"malformed acknowledgement", answer(Json{{"ok", true}, {"operation", nullptr}}), Phase::unknown,
         FailureKind::malformedAcknowledgement, 2},
        {"rejected by the server", answer(refusal("CALL_MEDIA_APPLIED_CONTEXT_STALE")), Phase::rejected,
         FailureKind::backendRejection, 1},
        {"a refusal with an unknown code", answer(refusal("NOPE")), Phase::unknown,
         FailureKind::malformedAcknowledgement, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = reply(notRegistered);
        onApplied = c.applied;
        startSettled();
        EXPECT_EQ(snapshot().phase, c.phase);
        ASSERT_TRUE(snapshot().failure.has_value());
        EXPECT_EQ(snapshot().failure->kind(), c.kind);
        EXPECT_EQ(snapshot().passes, c.passes);
        EXPECT_EQ(snapshot().reports, c.passes);
        EXPECT_EQ(transport->count("call:media:applied:get"), c.passes);
    }
}

TEST_F(AcknowledgementTest, AReadThatFailsGetsNoImmediateExtraPass) {
    onGet = fail<conversations::RealtimeDisconnectedException>();
    startSettled();
    EXPECT_EQ(snapshot().phase, Phase::unknown);
    EXPECT_EQ(snapshot().failure->kind(), FailureKind::disconnected);
    EXPECT_EQ(transport->count("call:media:applied:get"), 1);
    EXPECT_EQ(transport->count("call:media:applied"), 0);
}

// An outcome left unknown is asked again 2, 4 and 8 s later, then no more: a report lost on the
// way would otherwise wait for an event that may never come.
TEST_F(AcknowledgementTest, AnUnknownOutcomeIsPassedAgainAfterTwoFourAndEightSecondsThenLeftAlone) {
    onGet = reply(notRegistered);
    onApplied = fail<conversations::RealtimeAckTimeoutException>();
    startSettled();
    EXPECT_EQ(transport->count("call:media:applied"), 2) << "the report and its one extra pass";

    const struct {
        std::chrono::milliseconds advance;
        int reports;
    } steps[] = {{1999ms, 2}, {1ms, 3}, {3999ms, 3}, {1ms, 4}, {7999ms, 4}, {1ms, 5}, {60s, 5}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        serve();
        EXPECT_EQ(transport->count("call:media:applied"), step.reports) << "after " << step.advance.count() << " ms";
    }
    EXPECT_EQ(snapshot().phase, Phase::unknown);
    EXPECT_EQ(snapshot().passes, 5);
}

TEST_F(AcknowledgementTest, TheTimedPassIsCancelledByWhatEndsTheUnknownOutcome) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementTest&)> meanwhile;
        int reads;  // every read of the series' confirmations
    };
    const std::vector<Case> cases = {
        {"a reconnection finds the report recorded",
         [](auto& t) {
             t.onGet = reply(recordedPending);
             t.reconnect();
         },
         3},
        {"the coordinator is disposed", [](auto& t) { t.coordinator->dispose(); }, 2},
        {"the session ends", [](auto& t) { t.sessionCurrent = false; }, 2},
        {"a new application settles",
         [](auto& t) {
             t.onGet = reply(recordedPending);
             t.source->settle(audioEvidence());
             t.serve();
         },
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = reply(notRegistered);
        onApplied = fail<conversations::RealtimeAckTimeoutException>();
        startSettled();
        clock.advance(1s);
        c.meanwhile(*this);
        clock.advance(60s);
        serve();
        EXPECT_EQ(transport->count("call:media:applied:get"), c.reads);
    }
}

TEST_F(AcknowledgementTest, NoTimedPassOnceTheServerHasTheReport) {
    onGet = reply(converged);
    startSettled();
    ASSERT_EQ(snapshot().phase, Phase::converged);
    // A reconnection's read fails: unknown, but the server already knows both applied it.
    onGet = fail<conversations::RealtimeDisconnectedException>();
    reconnect();
    EXPECT_EQ(snapshot().phase, Phase::unknown);
    EXPECT_EQ(snapshot().convergence, Convergence::converged);
    clock.advance(60s);
    serve();
    EXPECT_EQ(transport->count("call:media:applied:get"), 2);
}

// ---- Following the answer ----------------------------------------------------------------------------

TEST_F(AcknowledgementTest, AReconnectionDuringAPassAsksForExactlyOneMore) {
    coordinator->start();
    source->settle(audioEvidence());
    clock.pump();
    ASSERT_EQ(transport->count("call:media:applied:get"), 1);
    auto first = coordinator->reconcile();
    transport->connects.add({});
    transport->connects.add({});
    clock.pump();
    EXPECT_EQ(transport->count("call:media:applied:get"), 1) << "no pass runs beside the running one";

    onGet = reply(recordedPending);
    serve();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_EQ(transport->count("call:media:applied:get"), 2);
    EXPECT_EQ(snapshot().passes, 2);
    EXPECT_EQ(snapshot().phase, Phase::awaitingOtherParticipant);
}

TEST_F(AcknowledgementTest, ControllerChangesStartAPassOnlyWhenTheMediaStateMovedOrShowsTheRevisionApplied) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementTest&)> change;
        int reads;
    };
    const std::vector<Case> cases = {
        {"a change that leaves the media state as it was", [](auto& t) { t.controller->end(); }, 1},
        {"the revision applied by both", [](auto& t) { t.merge(appliedState(1)); }, 2},
        {"the same applied state again with another change",
         [](auto& t) {
             t.merge(appliedState(1));
             t.serve();
             t.controller->end();
         },
         2},
        {"a later revision not yet applied", [](auto& t) { t.merge(pendingState(2, DirectCallMediaMode::video)); },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = reply(recordedPending);
        startSettled();
        c.change(*this);
        serve();
        EXPECT_EQ(transport->count("call:media:applied:get"), c.reads);
        EXPECT_EQ(transport->count("call:media:applied"), 0);
    }
}

TEST_F(AcknowledgementTest, OnceConvergedOnlyAReconnectionAsksAgainAndNothingIsRegistered) {
    onGet = reply(converged);
    startSettled();
    ASSERT_EQ(snapshot().phase, Phase::converged);
    merge(pendingState(2, DirectCallMediaMode::video));
    serve();
    EXPECT_EQ(transport->count("call:media:applied:get"), 1) << "a later change starts no pass once converged";

    onGet = reply(historicalConverged);
    reconnect();
    EXPECT_EQ(transport->count("call:media:applied:get"), 2);
    EXPECT_EQ(transport->count("call:media:applied"), 0);
    EXPECT_EQ(snapshot().phase, Phase::historical);
    EXPECT_EQ(snapshot().convergence, Convergence::converged);
}

TEST_F(AcknowledgementTest, ReceiptAndConvergenceNeverMoveBack) {
    struct Case {
        const char* name;
        ReplyShape first;
        ReplyShape later;
        Phase phase;
        Receipt receipt;
        Convergence convergence;
    };
    const std::vector<Case> cases = {
        {"recorded, then read as not recorded", recordedPending, notRegistered, Phase::awaitingOtherParticipant,
         Receipt::recorded, Convergence::pending},
        {"converged, then read as pending", converged, recordedPending, Phase::converged, Receipt::recorded,
         Convergence::converged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = reply(c.first);
        onApplied = reply(registered);
        startSettled();
        onGet = reply(c.later);
        reconnect();
        EXPECT_EQ(snapshot().phase, c.phase);
        EXPECT_EQ(snapshot().receiptStatus, c.receipt);
        EXPECT_EQ(snapshot().convergence, c.convergence);
        EXPECT_EQ(transport->count("call:media:applied"), 0) << "a recorded receipt is never registered again";
    }
}

// ---- Observe -----------------------------------------------------------------------------------------

TEST_F(AcknowledgementTest, OnlySettledEvidenceOfThisCallAndThisSideIsReported) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementTest&)> offer;
        Phase phase;
    };
    const std::vector<Case> cases = {
        {"evidence that has not settled",
         [](auto& t) {
             t.source->published = audioEvidence();
             t.source->notify();
         },
         Phase::idle},
        {"a settlement that is not the settled one when asked again",
         [](auto& t) {
             auto settlement = std::make_shared<CallMediaPhysicalApplicationSettlement>(t.source, audioEvidence());
             t.source->scripted = {settlement, nullptr};
             t.source->notify();
         },
         Phase::idle},
        {"another call", [](auto& t) { t.source->settle(audioEvidence({.callId = QStringLiteral("0000000000000000000000b2")})); },
         Phase::idle},
        {"another call revision", [](auto& t) { t.source->settle(audioEvidence({.callRevision = 2})); }, Phase::idle},
        {"the callee's side",
         [](auto& t) { t.source->settle(audioEvidence({.role = CallMediaNegotiationEndpointRole::callee})); },
         Phase::idle},
        {"an identity that cannot be sent",
         [](auto& t) { t.source->settle(audioEvidence({.offerEventId = QStringLiteral("not-a-uuid")})); },
         Phase::rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        coordinator->start();
        c.offer(*this);
        clock.pump();
        EXPECT_EQ(snapshot().phase, c.phase);
        EXPECT_TRUE(transport->emits.empty());
    }
}

TEST_F(AcknowledgementTest, TheSameSettledApplicationIsAcknowledgedOnce) {
    onGet = reply(recordedPending);
    startSettled();
    source->notify();
    coordinator->reconcile();
    serve();
    EXPECT_EQ(snapshot().operation->operationId(), operationIdOf(1)) << "no new operation for the same evidence";
    EXPECT_TRUE(coordinator->history().empty());
    EXPECT_EQ(transport->count("call:media:applied:get"), 2) << "the reconciliation's pass only";
}

// A settlement the physical application attached without telling its listeners is still found.
TEST_F(AcknowledgementTest, AReconnectionLooksForSettledEvidenceFirst) {
    onGet = reply(recordedPending);
    coordinator->start();
    source->settled = std::make_shared<CallMediaPhysicalApplicationSettlement>(source, audioEvidence());
    clock.pump();
    ASSERT_TRUE(transport->emits.empty());
    reconnect();
    EXPECT_EQ(snapshot().operation->operationId(), operationIdOf(1));
    EXPECT_EQ(transport->count("call:media:applied:get"), 2) << "its own pass, and the one more the reconnection asks";
    EXPECT_EQ(snapshot().phase, Phase::awaitingOtherParticipant);
}

TEST_F(AcknowledgementTest, TheOperationTurningStaleAsTheReportGoesOutSendsNothingAndEndsStale) {
    onGet = reply(notRegistered);
    // The client asks once more just before it emits; by then the application is no longer the
    // settled one.
    transport->beforeEmit = [this](const QString& event) {
        if (event == QLatin1String("call:media:applied")) source->settled = nullptr;
    };
    startSettled();
    EXPECT_EQ(snapshot().phase, Phase::stale);
    ASSERT_TRUE(snapshot().failure.has_value());
    EXPECT_EQ(snapshot().failure->kind(), FailureKind::stale);
    EXPECT_EQ(snapshot().reports, 1);
    clock.advance(60s);
    serve();
    EXPECT_EQ(transport->count("call:media:applied"), 0);
    EXPECT_EQ(transport->count("call:media:applied:get"), 1) << "a stale outcome is not passed again";
}

TEST_F(AcknowledgementTest, AnOperationThatCannotBeBuiltLeavesTheConfirmationInPlace) {
    onGet = reply(recordedPending);
    startSettled();
    ASSERT_EQ(snapshot().phase, Phase::awaitingOtherParticipant);
    operationIds = [] { return QStringLiteral("NOT-A-UUID"); };
    source->settle(audioEvidence());
    clock.pump();

    const auto rejected = snapshot();
    EXPECT_EQ(rejected.phase, Phase::rejected);
    EXPECT_EQ(rejected.failure->kind(), FailureKind::validation);
    EXPECT_FALSE(rejected.operation.has_value());
    EXPECT_EQ(rejected.receiptStatus, Receipt::unknown);
    EXPECT_EQ(rejected.convergence, Convergence::unknown);
    EXPECT_EQ(rejected.passes, 0);
    EXPECT_TRUE(coordinator->history().empty()) << "nothing was replaced";
    EXPECT_EQ(transport->emits.size(), 1u);

    // The confirmation in place still follows its server.
    reconnect();
    EXPECT_EQ(snapshot().phase, Phase::awaitingOtherParticipant);
    EXPECT_EQ(snapshot().passes, 2);
}

TEST_F(AcknowledgementTest, HistoryKeepsTheLastSixteenReplacedConfirmations) {
    coordinator->start();
    for (int application = 1; application <= 18; ++application) {
        source->settle(audioEvidence());
        clock.pump();
    }
    const auto history = coordinator->history();
    ASSERT_EQ(history.size(), 16u);
    EXPECT_EQ(history.front().operation->operationId(), operationIdOf(2)) << "the first replaced one was dropped";
    EXPECT_EQ(history.back().operation->operationId(), operationIdOf(17));
    EXPECT_EQ(snapshot().operation->operationId(), operationIdOf(18));
    for (const auto& replaced : history) EXPECT_EQ(replaced.phase, Phase::resolvingContext);

    // The reads of replaced confirmations change nothing when they are answered at last.
    for (std::size_t i = 0; i + 1 < transport->emits.size(); ++i) {
        transport->emits[i]->ack.complete(replyTo(transport->emits[i]->payload, converged));
    }
    clock.pump();
    EXPECT_EQ(snapshot().phase, Phase::resolvingContext);
    EXPECT_EQ(controller->state().media, pendingState(1));
}

// ---- Disposal ----------------------------------------------------------------------------------------

TEST_F(AcknowledgementTest, DisposalKeepsTheCountersDropsTheFailureAndIgnoresLateReplies) {
    onGet = reply(notRegistered);
    onApplied = fail<conversations::RealtimeAckTimeoutException>();
    startSettled();
    ASSERT_TRUE(snapshot().failure.has_value());
    onGet = {};
    reconnect();
    ASSERT_TRUE(transport->pending());
    const auto waiting = coordinator->reconcile();

    coordinator->dispose();
    coordinator->dispose();
    clock.pump();
    EXPECT_TRUE(waiting.isCompleted()) << "a disposed pass does not wait for the server";
    const auto disposed = snapshot();
    EXPECT_EQ(disposed.phase, Phase::disposed);
    EXPECT_FALSE(disposed.failure.has_value());
    EXPECT_EQ(disposed.passes, 3);
    EXPECT_EQ(disposed.reports, 2);
    EXPECT_TRUE(disposed.operation.has_value());

    transport->pending()->ack.complete(replyTo(transport->emits.back()->payload, converged));
    clock.pump();
    EXPECT_EQ(snapshot(), disposed);
    EXPECT_EQ(controller->state().media, pendingState(1)) << "a late reply is not merged";
    transport->connects.add({});
    source->settle(audioEvidence());
    clock.advance(60s);
    EXPECT_EQ(transport->emits.size(), 5u) << "nothing is asked after disposal";
}

TEST_F(AcknowledgementTest, TheCallEndingOrTheControllerClosingDisposesIt) {
    struct Case {
        const char* name;
        std::function<void(AcknowledgementTest&)> end;
    };
    const std::vector<Case> cases = {
        {"the call ends",
         [](auto& t) {
             t.updated.add(testing::eventOf(myVideoCall(DirectCallStatus::ended, 2)));
         }},
        {"the controller is disposed", [](auto& t) { t.controller->dispose(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        onGet = reply(recordedPending);
        startSettled();
        c.end(*this);
        clock.pump();
        EXPECT_TRUE(coordinator->isDisposed());
        EXPECT_EQ(snapshot().phase, Phase::disposed);
        EXPECT_EQ(snapshot().receiptStatus, Receipt::recorded);
    }
}

}  // namespace
}  // namespace trivalo::calls
