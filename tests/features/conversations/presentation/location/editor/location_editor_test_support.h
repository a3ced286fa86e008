/*
 * Gives the editor's tests a page whose surroundings are fakes: each call the page makes is
 * written down, and calls that wait get a completer that the test answers later. The usual order
 * is to set the harness flags, build the page with page(), act on it, then answer and pump.
 * Pumping matters because the page's coroutines run on the shared fake clock. The page calls back
 * into the harness, so the harness has to outlive it.
 */
#pragma once

#include "features/conversations/presentation/location/editor/chat_location_editor_page_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/platform/channel_exceptions.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations::testing {

// The future is taken by value so that it lives in the coroutine's own frame; a reference would
// dangle once the calling lambda has returned.
inline QCoro::Task<void> awaitVoid(async::Future<void> future) { co_await future; }
inline QCoro::Task<void> done() { co_return; }
template <class T>
QCoro::Task<T> awaitValue(async::Future<T> future) {
    co_return co_await future;
}

// The live sender as the page sees it: every call is recorded and answered by the test.
class FakeLiveLocationSharing final : public LiveLocationSharing {
public:
    // Comparable as a whole, so a test can check the list of starts with ids, conversations and
    // minutes in one step.
    struct Start {
        QString clientId;
        QString conversationId;
        int minutes = 0;
        friend bool operator==(const Start&, const Start&) = default;
    };

    // Call and completer are added together, so starts[i] is answered by startAnswers[i]; the
    // newest is at back().
    QCoro::Task<ChatMessage> start(QString clientId, QString conversationId, int durationMinutes) override {
        starts.push_back({clientId, conversationId, durationMinutes});
        startAnswers.emplace_back();
        return awaitValue(startAnswers.back().future());
    }
    QCoro::Task<void> stop(QString conversationId) override {
        stops.push_back(conversationId);
        stopAnswers.emplace_back();
        return awaitVoid(stopAnswers.back().future());
    }
    // Finishes at once and has no completer, so stopAnswers pairs with stops only as long as this
    // one is not called.
    QCoro::Task<void> stopMessage(QString messageId) override {
        stops.push_back(messageId);
        co_return;
    }
    // Only noted: a start that is waiting stays open, which lets a test answer it after it was
    // given up.
    void cancelStart(QString conversationId) override { cancelled.push_back(conversationId); }

    void publishShares(LiveLocationShares shares) { setState(std::move(shares)); }

    std::vector<Start> starts;
    // A deque keeps earlier completers in place when another is added at the end, which a growing
    // vector would not.
    std::deque<async::Completer<ChatMessage>> startAnswers;
    std::vector<QString> stops;
    std::deque<async::Completer<void>> stopAnswers;
    std::vector<QString> cancelled;
};

// The session that pages begin with. Tests use the same user with the number 2 to stand for a
// later one.
inline const auth::AuthenticatedSessionIdentity ana{QStringLiteral("u-ana"), 1};

// The result is dereferenced directly, so the coordinates must be valid ones. A bad position is
// tested through fix() instead.
inline ChatMapPoint pointAt(double latitude, double longitude) {
    return *ChatMapPoint::fromCoordinates(latitude, longitude);
}

// The id is fixed at live-1, which is what handedOver holds after a start that succeeded.
inline ChatMessage liveMessage(const QString& clientId) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("live-1");
    f.clientId = clientId;
    f.conversationId = QStringLiteral("c1");
    f.senderId = ana.userId;
    f.content = message_texts::liveLocation;
    f.liveLocationExpiresAt = formatting::Instant::fromMillisecondsSinceEpoch(4102444800000);
    return ChatMessage(f);
}

inline std::exception_ptr platformError(const char* code) {
    return std::make_exception_ptr(platform::PlatformException(QString::fromLatin1(code)));
}

// One page over fakes: the chat's still-usable test and sends, the position client, the session,
// the live sender and the nearby lookup, each answered by the test.
struct EditorHarness {
    // One fake clock per test (it is the thread's scheduler while it lives): harnesses share it.
    explicit EditorHarness(async::FakeClock& c) : clock(c) {}
    // Held by reference and pumped in the destructor, so the clock must outlive the harness.
    async::FakeClock& clock;
    // Like signedIn, this is read anew each time the page asks, so changing it takes effect on a
    // page that is already open.
    bool chatUsable = true;
    // Read once, in page(); a change after that does not reach the page.
    bool apiMode = true;
    std::optional<auth::AuthenticatedSessionIdentity> signedIn = ana;
    FakeLiveLocationSharing sharing;

    struct Sent {
        QString content;
        QString clientId;
    };
    std::vector<Sent> sent;
    std::deque<async::Completer<void>> sendAnswers;
    std::vector<QString> handedOver;

    std::vector<bool> fixes;  // the prompt flag of each fix asked for
    std::deque<async::Completer<platform::ChatPosition>> fixAnswers;
    int cancels = 0;

    std::vector<ChatMapPoint> lookups;
    std::deque<async::Completer<std::vector<NearbyPlace>>> lookupAnswers;
    std::vector<network::IsCurrent> lookupChecks;

    int closes = 0;
    int leaves = 0;
    int ids = 0;

    ~EditorHarness() {
        // Anything still waiting is answered so no coroutine stays suspended past the test.
        for (auto& c : sendAnswers) if (!c.isCompleted()) c.completeError(platformError("cancelled"));
        for (auto& c : fixAnswers) if (!c.isCompleted()) c.completeError(platformError("cancelled"));
        for (auto& c : lookupAnswers) if (!c.isCompleted()) c.completeError(platformError("cancelled"));
        for (auto& c : sharing.startAnswers) if (!c.isCompleted()) c.completeError(platformError("cancelled"));
        for (auto& c : sharing.stopAnswers) if (!c.isCompleted()) c.complete();
        clock.pump();
        localization::UiLanguage::instance().setEnglish(false);
    }

    // The lambdas capture this harness, so the page has to be destroyed first: declare it after
    // the harness.
    std::unique_ptr<ChatLocationEditorPageModel> page() {
        ChatLocationEditorPageModel::Sources s;
        s.input.conversationTitle = QStringLiteral("Rui Teste");
        s.input.conversationId = QStringLiteral("c1");
        s.input.isCurrent = [this] { return chatUsable; };
        s.input.sendPoint = [this](ChatMapPoint point, QString clientId) {
            sent.push_back({point.content(), clientId});
            sendAnswers.emplace_back();
            return awaitVoid(sendAnswers.back().future());
        };
        s.input.liveShare = [this](ChatMessage message) { handedOver.push_back(message.id()); };
        s.location.currentPosition = [this](const void* owner, bool prompt) {
            EXPECT_EQ(owner, nullptr);
            fixes.push_back(prompt);
            fixAnswers.emplace_back();
            return awaitValue(fixAnswers.back().future());
        };
        // Counts the call and leaves the fix unanswered; a test that wants the host's "cancelled"
        // sends it with failFix().
        s.location.cancel = [this](const void*) {
            ++cancels;
            return done();
        };
        // Without a session the page is in the mode without a server, even though currentSession
        // below still returns signedIn.
        if (apiMode) s.session = signedIn;
        s.currentSession = [this] { return signedIn; };
        s.sharing = [this]() -> LiveLocationSharing* { return &sharing; };
        s.nearby = [this](ChatMapPoint point, network::IsCurrent isCurrent) {
            lookups.push_back(point);
            lookupChecks.push_back(isCurrent);
            lookupAnswers.emplace_back();
            return awaitValue(lookupAnswers.back().future());
        };
        s.close = [this] { ++closes; };
        s.leave = [this] { ++leaves; };
        // The counter rises before use, so the first id is client-1, and numbering starts over
        // with each harness.
        s.newClientId = [this] { return QStringLiteral("client-%1").arg(++ids); };
        return std::make_unique<ChatLocationEditorPageModel>(std::move(s));
    }

    void pump() { clock.pump(); }
    // Answers the open consent question.
    void answer(ChatLocationEditorPageModel& page, bool yes) {
        // The first pump lets the question open, the second lets the page act on the answer, so
        // the request it leads to is recorded on return.
        pump();
        EXPECT_TRUE(page.consentOpen());
        page.answerConsent(yes);
        pump();
    }
    // Answers the newest fix, so one must have been asked for. Values are passed on unchecked,
    // which is how a latitude of 91 gets through.
    void fix(double latitude, double longitude) {
        fixAnswers.back().complete(platform::ChatPosition{latitude, longitude});
        pump();
    }
    void failFix(const char* code) {
        fixAnswers.back().completeError(platformError(code));
        pump();
    }
};

}  // namespace trivalo::conversations::testing
