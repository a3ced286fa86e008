/*
 * Checks that speakerphone requests are refused and that the audio output stays untouched. The
 * fixture binds a session to a controller, records each state the controller publishes, and counts
 * calls that reach the output adapter. Asynchronous results go through settle, and their text is
 * read once the fake clock has been pumped. Failures are compared by full text, so code and
 * message are both fixed.
 */
#include "features/calls/data/call_local_speakerphone.h"

#include "calls_audio_test_support.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace trivalo::calls {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the state type. An absent call id prints as "-", and the flags print as 0 or 1.
void PrintTo(const CallLocalSpeakerphoneState& state, std::ostream* out) {
    *out << "(" << state.callId.value_or(QStringLiteral("-")).toStdString() << ", available " << state.available
         << ", supported " << state.supported << ", enabled " << state.enabled << ", changing " << state.changing
         << ")";
}

namespace {

using testing::settle;
using SpeakerState = CallLocalSpeakerphoneState;

const QString call = QStringLiteral("65f0c0ffee0000000000b001");
const QString otherCall = QStringLiteral("65f0c0ffee0000000000b002");
const QString disposedText =
    QStringLiteral("CallLocalSpeakerphoneControlFailure(disposed): Controle de alto-falante encerrado.");
const QString unavailableText = QStringLiteral(
    "CallLocalSpeakerphoneControlFailure(unavailable): Controle de alto-falante indisponivel para esta chamada.");
const QString unsupportedText =
    QStringLiteral("CallLocalSpeakerphoneControlFailure(unsupported): Alto-falante indisponivel nesta plataforma.");

// Counts what would reach the engine; on this build nothing may.
class CountingOutputAdapter final : public CallLocalAudioOutputAdapter {
public:
    QCoro::Task<void> setSpeakerphoneEnabled(bool) override {
        ++calls;
        co_return;
    }
    int calls = 0;
};

class SpeakerphoneTest : public ::testing::Test {
protected:
    // Connected before a test can bind, so published holds the states in order from the first one
    // on.
    SpeakerphoneTest() {
        QObject::connect(&controller, &state::ControllerBase::stateChanged,
                         [this] { published.push_back(controller.state()); });
    }

    // bind reports a refusal by throwing at once, so it is turned into text here; an exception of
    // another type would escape and fail the test.
    QString bindText(const QString& id, std::shared_ptr<CallLocalSpeakerphoneSession> with) {
        try {
            controller.bind(id, std::move(with));
            return QStringLiteral("ok");
        } catch (const CallLocalSpeakerphoneControlFailure& failure) {
            return QString::fromUtf8(failure.what());
        }
    }

    // The text is read only after the pump, since the request may need further turns to end.
    QString request(const QString& id, bool enabled) {
        auto outcome = settle(controller.setSpeakerphoneEnabled(id, enabled));
        clock.pump();
        return outcome->text();
    }

    async::FakeClock clock;
    std::shared_ptr<CountingOutputAdapter> adapter = std::make_shared<CountingOutputAdapter>();
    std::shared_ptr<CallLocalSpeakerphoneSession> session = std::make_shared<CallLocalSpeakerphoneSession>(adapter);
    CallLocalSpeakerphoneController controller;
    std::vector<SpeakerState> published;
};

TEST_F(SpeakerphoneTest, EveryRequestFailsAndNothingReachesTheRoute) {
    EXPECT_EQ(request(call, true), unavailableText) << "unbound";

    ASSERT_EQ(bindText(call, session), "ok");
    // Binding publishes the call id with every flag false: a bound call is known, but has no
    // speakerphone to offer.
    EXPECT_EQ(published, (std::vector<SpeakerState>{{call, false, false, false, false}}));
    published.clear();

    struct Case {
        QString callId;
        bool enabled;
        QString result;
    };
    // Turning on and turning off are both unsupported for the bound call. A foreign or null id
    // gets "unavailable" instead, so the two reasons stay distinguishable.
    const std::vector<Case> cases = {
        {call, true, unsupportedText},
        {call, false, unsupportedText},
        {otherCall, true, unavailableText},
        {QString(), true, unavailableText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callId.toStdString());
        EXPECT_EQ(request(c.callId, c.enabled), c.result);
    }

    controller.dispose();
    // The same call that was unsupported while bound now reports the disposal, which therefore
    // takes precedence.
    EXPECT_EQ(request(call, true), disposedText);
    EXPECT_TRUE(published.empty()) << "a request publishes nothing";
    EXPECT_EQ(adapter->calls, 0);
}

TEST_F(SpeakerphoneTest, BindAndUnbindFollowTheSessionOfTheCall) {
    EXPECT_EQ(bindText(QStringLiteral(" "), session), unavailableText);
    EXPECT_EQ(bindText(call, session), "ok");
    // Repeating the same pair succeeds but publishes nothing, as the list below has one entry for
    // this call.
    EXPECT_EQ(bindText(call, session), "ok");
    auto next = std::make_shared<CallLocalSpeakerphoneSession>(adapter);
    // A new call replaces the bound one directly, with no empty state published in between.
    EXPECT_EQ(bindText(otherCall, next), "ok");
    controller.unbind(session);  // no longer the bound one
    controller.unbind(next);
    // The last entry is the default state, left by unbinding the current session; the blank id and
    // the outdated unbind add none.
    EXPECT_EQ(published, (std::vector<SpeakerState>{
                             {call, false, false, false, false}, {otherCall, false, false, false, false}, {}}));

    controller.dispose();
    controller.dispose();
    EXPECT_EQ(bindText(call, session), disposedText);
    EXPECT_EQ(published.size(), 3u);
}

TEST_F(SpeakerphoneTest, TheSessionEndsOnceWithNothingToRestore) {
    // Both disposals start before the clock runs, so the second meets the first while the session
    // is already closing.
    auto first = settle(session->dispose());
    auto second = settle(session->dispose());
    EXPECT_TRUE(session->isClosing());
    clock.pump();
    EXPECT_EQ(first->text(), "ok");
    EXPECT_EQ(second->text(), "ok");
    EXPECT_EQ(adapter->calls, 0);
}

TEST_F(SpeakerphoneTest, TheEngineAdapterRefusesWithoutAsking) {
    int asked = 0;
    QuorvelCallLocalAudioOutputAdapter output(CallLocalAudioTargetPlatform::windows, [&asked](bool) -> QCoro::Task<void> {
        ++asked;
        // The outer lambda is no coroutine, so it counts during the call itself; the inner one
        // only supplies a task that ends at once.
        return [] () -> QCoro::Task<void> { co_return; }();
    });
    for (const bool enabled : {true, false}) {
        auto outcome = settle(output.setSpeakerphoneEnabled(enabled));
        clock.pump();
        EXPECT_EQ(outcome->text(), "Speakerphone control is unavailable.");
        // The text alone would not prove the error type, so the stored exception is thrown again;
        // the empty handler is the passing path.
        try {
            std::rethrow_exception(outcome->error);
        } catch (const CallLocalAudioOutputUnsupportedError&) {
        } catch (...) {
            ADD_FAILURE() << "another error type";
        }
    }
    EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace trivalo::calls
