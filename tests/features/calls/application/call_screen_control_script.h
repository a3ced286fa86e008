/*
 * Builds server states and acknowledgements as JSON and lets a test act as the server of one call
 * context. Controllers from makeConsent() send into the scripted transport; answer(), fail() and
 * push() feed results back and pump the clock, so their effects can be checked on return. Share
 * times count from the clock's default start and not from its current time, so advancing the clock
 * brings a share nearer to its expiry or past it.
 */
#pragma once

#include "features/calls/application/call_screen_consent_controller.h"
#include "features/calls/data/fake_call_screen_realtime_transport.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// One screen-share context's control connection as a script the test plays: its states, the
// server's answers and the consent controller over them.
namespace trivalo::calls::testing {

inline const QString kCall = QStringLiteral("0123456789abcdef01234567");
inline const QString kMe = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString kPeer = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb");
// stateJson() and makeConsent() use the same revision and generation, so a state matches the
// controller's context until a test changes a field.
inline constexpr std::int64_t kCallRevision = 4;
inline constexpr std::int64_t kPeerGeneration = 2;
inline const char* const kShare = "11111111-2222-4333-8444-555555555555";
inline const char* const kOtherShare = "99999999-2222-4333-8444-555555555555";

// The defaults describe a window share of this device, open for 30 s. Tests also fill the fields
// by position, as in ShareFields{kShare, false}, so their order matters.
struct ShareFields {
    const char* shareId = kShare;
    bool mine = true;  // this device is the sharer
    std::chrono::seconds expiresIn = std::chrono::seconds(30);
    CallScreenSourceKind kind = CallScreenSourceKind::window;
    bool audio = false;
};

// The server's state of the script's context; no share fields give a share of null.
inline Json stateJson(std::int64_t screenRevision, CallScreenShareStatus status,
                      std::optional<ShareFields> share = ShareFields{}) {
    Json state = Json::object();
    state["version"] = 1;
    state["callId"] = kCall.toStdString();
    state["callRevision"] = kCallRevision;
    state["screenRevision"] = screenRevision;
    state["peerGeneration"] = kPeerGeneration;
    state["status"] = toWire(status).toStdString();
    // Idle drops the share even if fields were given. For other statuses the default argument is a
    // full share, so a null one takes an explicit std::nullopt.
    if (status == CallScreenShareStatus::idle || !share) {
        state["share"] = nullptr;
        return state;
    }
    const QDateTime start = async::FakeClock::defaultStart();
    Json object = Json::object();
    object["shareId"] = share->shareId;
    object["requesterUserId"] = (share->mine ? kMe : kPeer).toStdString();
    object["targetUserId"] = (share->mine ? kPeer : kMe).toStdString();
    object["sourceKind"] = toWire(share->kind).toStdString();
    object["includeSystemAudio"] = share->audio;
    object["requestedAt"] = start.toString(Qt::ISODateWithMs).toStdString();
    object["expiresAt"] = start.addSecs(share->expiresIn.count()).toString(Qt::ISODateWithMs).toStdString();
    state["share"] = object;
    return state;
}

inline Json accepted(Json state) { return Json{{"ok", true}, {"state", std::move(state)}}; }
inline Json refused(const char* code) { return Json{{"ok", false}, {"code", code}, {"error", "refused"}}; }

struct ScreenControlScript {
    std::unique_ptr<CallScreenConsentController> makeConsent() {
        // The controller receives a plain pointer to this script's clock, so the script must
        // outlive it.
        auto client = std::make_shared<CallScreenRealtimeClient>(
            transport, CallScreenContext(kCall, kMe, kPeer, kCallRevision, kPeerGeneration));
        return std::make_unique<CallScreenConsentController>(CallScreenConsentController::Dependencies{
            client, transport->screenStateEvents(), transport->disconnected(), &clock});
    }

    // A command a test leaves waiting ends here, so no coroutine outlives the test (a failure may
    // send a reconciliation read, which is answered in turn). Call it while the controllers live.
    void endWaiting() {
        // Each round fails what is open and pumps, and the next round catches reads sent in
        // response. The limit of eight keeps a controller that goes on sending from hanging the
        // test.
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
        // Emits stay in sending order, so the first match is the oldest. Emits of other events
        // stay open, which lets a test answer out of order.
        for (auto& sent : transport->emits) {
            if (!sent.answered && sent.event == QString::fromLatin1(event)) {
                sent.answered = true;
                sent.acknowledgement.complete(std::move(acknowledgement));
                clock.pump();
                return;
            }
        }
        // A fatal failure leaves this helper alone; the calling test goes on with its next line.
        FAIL() << "nothing sent for " << event;
    }
    // Settles the newest emit whatever its event, and that emit must still be waiting.
    void fail(std::exception_ptr error) {
        ASSERT_FALSE(transport->emits.empty());
        transport->emits.back().answered = true;
        transport->emits.back().acknowledgement.completeError(std::move(error));
        clock.pump();
    }
    void reconcile(CallScreenConsentController& consent, Json state) {
        consent.refresh();
        answer("call:screen:get", accepted(std::move(state)));
        ASSERT_FALSE(consent.needsReconciliation());
    }
    // Any JSON may be pushed, including values that are no valid state.
    void push(Json payload) {
        transport->states.add(std::move(payload));
        clock.pump();
    }
    // The failure code a settled operation ended with; none when it succeeded.
    std::optional<QString> codeOf(const async::Future<void>& future) {
        // The outer optional says whether the future settled, the inner one holds the code. An
        // open future gives "unsettled", success gives none, and an error that is no
        // CallScreenFailure gives "other". The callbacks share ownership because they may run
        // after this function has returned.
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
    // Counts answered and open emits alike, unlike unanswered().
    int sent(const char* event) const {
        return int(std::count_if(transport->emits.begin(), transport->emits.end(),
                                 [event](const auto& sent) { return sent.event == QString::fromLatin1(event); }));
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedScreenTransport> transport = std::make_shared<ScriptedScreenTransport>();
};

}  // namespace trivalo::calls::testing
