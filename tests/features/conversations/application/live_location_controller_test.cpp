/*
 * Tests how live location shares are started, updated, ended and timed, by driving a
 * LiveLocationController whose surroundings are in the test's hands. Requests land in HeldApi and
 * position fixes in HeldLocation, where they wait until the test answers or fails them, while a
 * FakeClock moves the 30-second cycles and the expiry timers. A typical test makes a call through
 * outcomeOf, pumps the clock so that waiting coroutines go on, answers the held request or fix,
 * pumps again, and then compares the outcome, the request log and the published state. The last
 * test reaches the controller through its provider inside nested containers instead.
 */
#include "features/conversations/application/live_location_controller.h"

#include "core/async/completer.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using network::ApiErrorKind;
using network::ApiException;
using network::ApiRequest;
using network::ApiResponse;
using network::Json;
using platform::AppLifecycleState;
using platform::ChatPosition;
using platform::PlatformException;

const QString me = QStringLiteral("u-ana");
// Two positions that differ clearly, so a request body shows whether it carries an earlier fix or
// a newly taken one.
const ChatPosition here{-23.5505199, -46.6333094};
const ChatPosition later{-22.9068467, -43.1728965};

// These are compared letter for letter with what the controller reports, so a change of wording
// there has to be repeated here.
const QString invalidArgument = QStringLiteral("Conversa, duração ou identificador inválido.");
const QString invalidAnswer = QStringLiteral("Resposta de localização inválida.");
const QString updatePending = QStringLiteral("Atualização pendente. Verifique sua conexão.");
const QString endPending = QStringLiteral("Envio pausado. Aguardando conexão para confirmar o encerramento.");

// The kind is server for every status, 403 and 409 included, so tests tell these failures apart by
// the status alone. An offline failure has no status and is therefore described by its kind,
// "network".
ApiException http(int status) { return ApiException(ApiErrorKind::server, QStringLiteral("failed"), status); }
ApiException offline() { return ApiException(ApiErrorKind::network, QStringLiteral("offline")); }

// A failure as a test names it: a channel code, "http 409", "network", or the exception's text.
QString describe(const std::exception_ptr& failure) {
    // The first matching handler wins, so the specific types stand before the general ones. A
    // PlatformException gives its code, such as "denied", while a plain
    // std::runtime_error("broken") falls through to the last handler and gives its text.
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& error) {
        return error.code();
    } catch (const ApiException& error) {
        return error.statusCode() ? QStringLiteral("http %1").arg(*error.statusCode()) : network::toName(error.kind());
    } catch (const Exception& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Both parameters are taken by value because the coroutine outlives the call to outcomeOf: its
// frame then owns the task and a share of the outcome string for as long as the task is suspended.
template <class T>
QCoro::Task<void> observe(QCoro::Task<T> task, std::shared_ptr<QString> outcome) {
    try {
        co_await task;
        *outcome = QStringLiteral("ok");
    } catch (...) {
        *outcome = describe(std::current_exception());
    }
}

// "pending" until the task ends, then "ok" or its failure.
template <class T>
std::shared_ptr<QString> outcomeOf(QCoro::Task<T> task) {
    // "pending" has to be in place before observe is called. A QCoro task runs at once up to its
    // first suspension, so a call refused immediately has already replaced the text when this
    // function returns.
    auto outcome = std::make_shared<QString>(QStringLiteral("pending"));
    // The returned task is dropped on purpose; QCoro lets the coroutine go on without it, and the
    // result is read from the shared string.
    observe(std::move(task), outcome);
    return outcome;
}

// The REST client as the controller sees it: every request is kept and answered by the test, or
// at once by `responder`; a request whose session check fails is refused as the real client does
// (before sending and again at the answer) and is not counted as sent.
class HeldApi final : public network::ApiClient {
public:
    using Reply = std::variant<Json, ApiException>;
    // One request with the promise of its answer. It is shared between the list and whoever is
    // settling it, and refused is set on entry only, so a request that was sent keeps its place in
    // the log even if its session ends before the answer.
    struct Call {
        ApiRequest request;
        async::Completer<ApiResponse<Json>> reply;
        bool refused = false;
    };

    // Returning nullopt leaves the request held for the test to answer. A returned ApiException
    // fails it at once, and a returned Json, even a null one, completes it with status 200.
    std::function<std::optional<Reply>(const ApiRequest&)> responder;

    QCoro::Task<ApiResponse<Json>> send(ApiRequest request) override {
        // The request is recorded before the first suspension, so it is in the log as soon as send
        // has been called, without a pump.
        const async::Future<ApiResponse<Json>> reply = enter(std::move(request));
        co_return co_await reply;
    }
    network::ApiReadOperation<Json> sendWithDrain(ApiRequest request) override {
        // The second future is already complete, so a caller waiting for the drain is never held
        // up; only the answer itself is under the test's control.
        return {enter(std::move(request)), async::Future<void>::ready(), nullptr};
    }

    // The requests sent, as "METHOD path".
    QStringList log() const {
        QStringList lines;
        for (const auto& call : _calls) {
            if (!call->refused) lines.append(QString::fromLatin1(call->request.method) + QLatin1Char(' ') + call->request.path);
        }
        return lines;
    }
    // The index counts sent requests and skips refused ones, so 0 is normally the create request
    // of a test's first share. The reference points into a Call that _calls keeps alive, and so it
    // outlasts the temporary list but not a restart, which empties _calls.
    const ApiRequest& sent(qsizetype index) const { return sentCalls().at(index)->request; }
    void answer(qsizetype index, Reply reply) { settle(*sentCalls().at(index), std::move(reply)); }
    // Answers the last request sent.
    void answerLast(Reply reply) { answer(sentCalls().size() - 1, std::move(reply)); }
    void failEverythingPending() {
        for (const auto& call : _calls) {
            if (!call->reply.isCompleted()) settle(*call, offline());
        }
    }

private:
    QList<std::shared_ptr<Call>> sentCalls() const {
        QList<std::shared_ptr<Call>> calls;
        for (const auto& call : _calls) {
            if (!call->refused) calls.append(call);
        }
        return calls;
    }
    // Records the request first and then decides its fate: refused if its session check fails,
    // answered now if the responder has a reply, held otherwise. The future is returned in all
    // three cases, so a caller sees a refusal as a failed answer and not as an exception from the
    // call.
    async::Future<ApiResponse<Json>> enter(ApiRequest request) {
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        _calls.push_back(call);
        // A request without a session check counts as current.
        if (call->request.isCurrent && !call->request.isCurrent()) {
            call->refused = true;
            settle(*call, superseded());
        } else if (responder) {
            if (std::optional<Reply> reply = responder(call->request)) settle(*call, std::move(*reply));
        }
        return call->reply.future();
    }
    static ApiException superseded() {
        return ApiException(ApiErrorKind::network, QString::fromLatin1(network::api_texts::sessionNotCurrent),
                            std::nullopt, QString::fromLatin1(network::api_codes::mutationSuperseded));
    }
    static void settle(Call& call, Reply reply) {
        // Catches a test that answers by hand what the responder has already answered.
        // failEverythingPending therefore looks at isCompleted before it settles a call.
        if (call.reply.isCompleted()) throw std::logic_error("answered twice");
        // The check is repeated here because the session may end while the request is held; even a
        // successful reply is then replaced by the superseded failure.
        if (call.request.isCurrent && !call.request.isCurrent()) reply = superseded();
        if (auto* failure = std::get_if<ApiException>(&reply)) {
            call.reply.completeError(std::make_exception_ptr(*failure));
        } else {
            call.reply.complete(ApiResponse<Json>{std::get<Json>(reply), 200, {}});
        }
    }

    std::vector<std::shared_ptr<Call>> _calls;
};

// The position client: fixes wait for the test unless `position` answers them at once; a cancel
// fails the owner's pending fix with "cancelled", as the host does, unless `hostCancels` is off.
class HeldLocation {
public:
    // The owner is an identity and is never dereferenced: cancel compares it to find the fixes
    // that belong to one caller. The result stays open until a test, a cancel or the clean-up
    // completes it.
    struct Fix {
        const void* owner = nullptr;
        bool prompt = false;
        async::Completer<ChatPosition> result;
    };

    // While this is set, a new fix completes as soon as it is asked for. Setting it later does not
    // complete fixes that are already waiting; those need answer or fail.
    std::optional<ChatPosition> position;
    bool hostCancels = true;
    std::vector<std::shared_ptr<Fix>> fixes;
    std::vector<const void*> cancels;

    // The lambdas are plain functions that pass this on to static coroutines, so the pointer is
    // copied into the coroutine frame and nothing there depends on the lambda object. The
    // HeldLocation itself must stay at its address as long as a controller uses these operations.
    platform::ChatLocationOperations operations() {
        return {[this](const void* owner, bool prompt) { return fix(this, owner, prompt); },
                [this](const void* owner) { return cancel(this, owner); }};
    }
    void answer(std::size_t index, ChatPosition at) { fixes.at(index)->result.complete(at); }
    void fail(std::size_t index, std::exception_ptr failure) { fixes.at(index)->result.completeError(failure); }
    // True once a cancel was asked for this owner, even if hostCancels is off or its fix had
    // already been answered, because cancel notes the owner before it does anything else.
    bool cancelled(const void* owner) const { return std::find(cancels.begin(), cancels.end(), owner) != cancels.end(); }
    void failEverythingPending() {
        for (const auto& pending : fixes) {
            if (!pending->result.isCompleted()) pending->result.completeError(cancelledFix());
        }
    }

private:
    static std::exception_ptr cancelledFix() { return std::make_exception_ptr(PlatformException(QStringLiteral("cancelled"))); }
    static QCoro::Task<ChatPosition> fix(HeldLocation* self, const void* owner, bool prompt) {
        auto pending = std::make_shared<Fix>();
        pending->owner = owner;
        pending->prompt = prompt;
        self->fixes.push_back(pending);
        // The fix is listed before it may complete, so fixes counts what was asked for, including
        // what was answered at once.
        if (self->position) pending->result.complete(*self->position);
        const async::Future<ChatPosition> result = pending->result.future();
        co_return co_await result;
    }
    static QCoro::Task<void> cancel(HeldLocation* self, const void* owner) {
        self->cancels.push_back(owner);
        if (!self->hostCancels) co_return;
        for (const auto& pending : self->fixes) {
            // A completed fix is skipped because its result can be given only once; an owner with
            // nothing waiting is still noted in cancels.
            if (pending->owner == owner && !pending->result.isCompleted()) pending->result.completeError(cancelledFix());
        }
    }
};

// The member order matters: controller is initialised by make(), which reads the clock, the
// session, the API and the location, so these must be declared before it. They are also destroyed
// after it.
class LiveLocationControllerTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
    std::shared_ptr<HeldApi> api = std::make_shared<HeldApi>();
    HeldLocation location;
    std::unique_ptr<LiveLocationController> controller = make();

    void TearDown() override { finish(); }

    // Ends the controller and lets every wait it left behind run out.
    void finish() {
        // The controller goes first, so the failures handed out next meet waits of a controller
        // that is already gone and not one that could answer them with retries. The final pump
        // lets those coroutines run to their end while the clock still exists.
        controller.reset();
        location.failEverythingPending();
        api->failEverythingPending();
        clock.pump();
    }
    // A fresh controller, server and position client for the next case of a table.
    void restart(AppLifecycleState at = AppLifecycleState::resumed, bool withServer = true) {
        // The previous case is wound up before its fakes are replaced. Both fakes are assigned in
        // place, which drops old requests, fixes, responder and switches but keeps the objects
        // that make() hands out. The clock is not set back, so cases have to compare times
        // relative to now.
        finish();
        *api = HeldApi();
        location = HeldLocation();
        controller = make(at, withServer);
    }

    std::unique_ptr<LiveLocationController> make(AppLifecycleState at = AppLifecycleState::resumed,
                                                 bool withServer = true) {
        LiveLocationController::Dependencies d;
        // With no API the dependency stays unset, which is how a start "without the server" is
        // produced.
        if (withServer) d.api = api;
        d.userId = me;
        // The guard comes from whatever life holds at this moment, so a test that wants another
        // session must assign life before it calls restart.
        d.session = life.guard();
        d.location = location.operations();
        d.clock = &clock;
        d.lifecycle = at;
        return std::make_unique<LiveLocationController>(std::move(d));
    }

    Json created(const QString& messageId, const QString& conversationId, const QString& clientId,
                 const QString& sender = me) const {
        // The time is read when the answer is built, not when it is delivered. The expiry is 15
        // minutes (900,000 ms) after it, whatever duration the request asked for.
        const formatting::Instant at = formatting::Instant::fromDateTime(clock.now());
        return Json{{"id", messageId.toStdString()},
                    {"clientId", clientId.toStdString()},
                    {"conversationId", conversationId.toStdString()},
                    {"senderId", sender.toStdString()},
                    {"content", "Localização em tempo real"},
                    {"createdAt", at.toUtcIso8601().toStdString()},
                    {"deliveredTo", Json::array()},
                    {"readBy", Json::array()},
                    {"reactions", Json::array()},
                    {"attachments", Json::array()},
                    {"liveLocation", {{"expiresAt", at.addMilliseconds(15 * 60'000).toUtcIso8601().toStdString()}}}};
    }
    // Stamps the answer with the clock's present time, so it should be built right when it is
    // delivered. The sequence has to repeat the number of the request for the answer to be
    // accepted.
    Json fixAnswer(const QString& messageId, std::int64_t sequence, const char* status = "active") const {
        return Json{{"status", status},
                    {"messageId", messageId.toStdString()},
                    {"sequence", sequence},
                    {"updatedAt", formatting::Instant::fromDateTime(clock.now()).toUtcIso8601().toStdString()}};
    }

    // A running share of `conversationId` under message `messageId`.
    void share(const QString& conversationId, const QString& messageId) {
        // The position is set only for the start, so its fix completes at once, and is cleared at
        // the end, so the next cycle's fix waits for the test. After one call on a fresh fixture,
        // index 0 of both the fixes and the requests belongs to this start, and the first cycle
        // has index 1 in each.
        location.position = here;
        const auto started = outcomeOf(controller->start(QStringLiteral("k-") + conversationId, conversationId, 15));
        clock.pump();
        // The create must still be held here, so a responder installed beforehand has to return
        // nullopt for POST, or this would be a second answer.
        api->answerLast(created(messageId, conversationId, QStringLiteral("k-") + conversationId));
        clock.pump();
        location.position.reset();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(*started, QStringLiteral("ok"));
    }
    // A conversation without a share yields a default-constructed one, so tests that expect a
    // share to be gone look at state() instead.
    LiveLocationShare shown(const QString& conversationId) const { return controller->state().value(conversationId); }
};

// ---- start ---------------------------------------------------------------------------------

TEST_F(LiveLocationControllerTest, RefusedStartsSendNothing) {
    enum class Setup { current, inactive, sessionEnded, noServer };
    struct Case {
        const char* name;
        Setup setup;
        QString clientId;
        QString conversationId;
        int minutes;
        QString expected;
    };
    // The faulty arguments come back as an error text, while circumstances that merely rule out a
    // start come back as "cancelled". The ".." case matters because the conversation id becomes a
    // segment of the request path, where a dot segment would point to another path.
    const std::vector<Case> cases{
        {"30 minutes", Setup::current, "k1", "c1", 30, invalidArgument},
        {"no conversation", Setup::current, "k1", "", 15, invalidArgument},
        {"no client id", Setup::current, "", "c1", 60, invalidArgument},
        {"a dot segment as conversation", Setup::current, "k1", "..", 480, invalidArgument},
        {"in the background", Setup::inactive, "k1", "c1", 15, "cancelled"},
        {"the session ended", Setup::sessionEnded, "k1", "c1", 15, "cancelled"},
        {"without the server", Setup::noServer, "k1", "c1", 15, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a life of its own, so the one ended below does not carry over to the next
        // case. Assigning it to life must precede restart, where the controller takes its guard,
        // and ending session reaches that guard only because the copies share one life.
        auth::SessionLife session{auth::AuthenticatedSessionIdentity{me, 2}};
        life = session;
        restart(c.setup == Setup::inactive ? AppLifecycleState::inactive : AppLifecycleState::resumed,
                c.setup != Setup::noServer);
        if (c.setup == Setup::sessionEnded) session.end();
        // A position is ready so that nothing but the refusal can stop the start: had it got
        // through, a fix and a request would show up in the checks below.
        location.position = here;
        const auto started = outcomeOf(controller->start(c.clientId, c.conversationId, c.minutes));
        clock.pump();
        EXPECT_EQ(*started, c.expected);
        EXPECT_TRUE(location.fixes.empty());
        EXPECT_TRUE(api->log().isEmpty());
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }
}

TEST_F(LiveLocationControllerTest, AStartPostsItsFirstFixAndPublishesTheShare) {
    const auto started = outcomeOf(controller->start("k1", "c1", 15));
    clock.pump();
    ASSERT_EQ(location.fixes.size(), 1u);
    // A start may ask the user for permission; the fixes of later cycles are taken with prompt
    // false.
    EXPECT_TRUE(location.fixes[0]->prompt);
    EXPECT_TRUE(api->log().isEmpty()) << "nothing is posted before the fix";
    location.answer(0, here);
    clock.pump();

    ASSERT_EQ(api->log(), QStringList{"POST /api/v1/conversations/c1/live-locations"});
    EXPECT_EQ(*api->sent(0).body,
              (Json{{"clientId", "k1"}, {"durationMinutes", 15}, {"latitude", here.latitude}, {"longitude", here.longitude}}));
    // Taken before the clock moves on, like the answer on the next line. When the answer arrives 2
    // seconds later, a share stamped on arrival would differ from createdAt by those 2 seconds.
    const formatting::Instant createdAt = formatting::Instant::fromDateTime(clock.now());
    const Json answer = created("m1", "c1", "k1");
    clock.advance(2s);  // the answer takes a while: the share keeps the server's times
    api->answerLast(answer);
    clock.pump();

    EXPECT_EQ(*started, "ok");
    ASSERT_EQ(controller->state().keys(), QStringList{"c1"});
    const LiveLocationShare s = shown("c1");
    EXPECT_EQ(s.messageId, "m1");
    EXPECT_EQ(s.updatedAt, createdAt) << "the message's creation time";
    EXPECT_EQ(s.expiresAt, createdAt.addMilliseconds(15 * 60'000));
    EXPECT_EQ(s.sequence, 0);
    EXPECT_FALSE(s.paused);
    EXPECT_FALSE(s.stopping);
    EXPECT_EQ(clock.pendingTimerCount(), 2u) << "the cycle and the share's expiry";
}

TEST_F(LiveLocationControllerTest, AConversationHoldsOneShareOrOneStart) {
    share("c1", "m1");
    // The calls follow one another without a pump. Each runs up to its first wait as it is made,
    // so "k3" has already claimed c2 when "k4" asks for it.
    const auto sameConversation = outcomeOf(controller->start("k2", "c1", 15));
    const auto pending = outcomeOf(controller->start("k3", "c2", 15));  // its fix waits
    const auto otherClientId = outcomeOf(controller->start("k4", "c2", 15));
    const auto otherDuration = outcomeOf(controller->start("k3", "c2", 60));
    // Same client id and same duration, which would be a valid retry after a failed create, but
    // not while the first attempt is still running.
    const auto again = outcomeOf(controller->start("k3", "c2", 15));
    clock.pump();
    EXPECT_EQ(*sameConversation, "busy");
    EXPECT_EQ(*otherClientId, "busy");
    EXPECT_EQ(*otherDuration, "busy");
    EXPECT_EQ(*again, "busy") << "while the first call still works on it";
    EXPECT_EQ(*pending, "pending");
}

// What a failed create leaves behind: a start the server may hold stays for a retry with the same
// client id and position; a definite refusal or nothing posted lets the next start begin afresh.
TEST_F(LiveLocationControllerTest, AFailedCreateStaysForARetryUnlessTheFailureIsDefinite) {
    struct Case {
        const char* name;
        HeldApi::Reply reply;
        QString expected;
        bool retained;
    };
    // Each of these answers differs from the right one in a single respect, so each check on the
    // answer is tested by itself. The unusable answers still count as "the server may hold it",
    // because the request itself succeeded.
    Json otherSender = created("m1", "c1", "k1", "u-bia");
    Json otherConversation = created("m1", "c9", "k1");
    Json otherClientId = created("m1", "c1", "k9");
    Json notLive = created("m1", "c1", "k1");
    notLive.erase("liveLocation");
    notLive["content"] = "Oi";
    // A lost connection or a 500 leaves open whether the share was created, so the start is
    // retained. 403, 409 and 429 are plain refusals, and the start is dropped.
    const std::vector<Case> cases{
        {"network", offline(), "network", true},
        {"server error", http(500), "http 500", true},
        {"conflict", http(409), "http 409", false},
        {"rate limit", http(429), "http 429", false},
        {"forbidden", http(403), "http 403", false},
        {"another sender", otherSender, invalidAnswer, true},
        {"another conversation", otherConversation, invalidAnswer, true},
        {"another client id", otherClientId, invalidAnswer, true},
        {"not a live location", notLive, invalidAnswer, true},
        {"not a message", Json("ok"), invalidAnswer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        location.position = here;
        const auto first = outcomeOf(controller->start("k1", "c1", 15));
        clock.pump();
        api->answerLast(c.reply);
        clock.pump();
        EXPECT_EQ(*first, c.expected);
        EXPECT_TRUE(controller->state().isEmpty());

        // The position changes between the attempts, so a retry that took a new fix would give
        // itself away in the request body.
        location.position = later;
        const auto other = outcomeOf(controller->start("k2", "c1", 15));
        clock.pump();
        // A retained start blocks another client id. Otherwise "k2" gets its fix at once and is
        // "pending" on its own create request, which nobody answers here.
        EXPECT_EQ(*other, c.retained ? "busy" : "pending");
        if (!c.retained) continue;
        const auto retry = outcomeOf(controller->start("k1", "c1", 15));
        clock.pump();
        // Still one fix after three start calls: the refused "k2" did not ask for a position
        // either.
        EXPECT_EQ(location.fixes.size(), 1u) << "the retry reuses the first fix";
        ASSERT_EQ(api->log().size(), 2);
        EXPECT_EQ(*api->sent(1).body, *api->sent(0).body) << "same client id and position";
        api->answerLast(created("m1", "c1", "k1"));
        clock.pump();
        EXPECT_EQ(*retry, "ok");
        EXPECT_EQ(shown("c1").messageId, "m1");
    }
}

TEST_F(LiveLocationControllerTest, AnAbandonedPostedStartIsCleanedUpEachCycleUntilItsDeadline) {
    location.position = here;
    const auto started = outcomeOf(controller->start("k1", "c1", 15));
    clock.pump();
    // The create request is already out, so giving up cannot take it back; what it may have made
    // on the server has to be removed by client id.
    controller->cancelStart("c1");
    // Installed while the create is held, so it affects only later requests. Each clean-up fails,
    // which keeps the work alive from cycle to cycle.
    api->responder = [](const ApiRequest& request) -> std::optional<HeldApi::Reply> {
        if (request.method == "DELETE") return offline();
        return std::nullopt;
    };
    api->answer(0, offline());
    clock.pump();
    // The caller hears how the create itself failed, not "cancelled".
    EXPECT_EQ(*started, "network");
    const QString cleanUp = "DELETE /api/v1/conversations/c1/live-locations/k1";
    EXPECT_EQ(api->log(), (QStringList{"POST /api/v1/conversations/c1/live-locations", cleanUp}));

    clock.advance(30s);
    EXPECT_EQ(api->log().count(cleanUp), 2) << "tried again by the next cycle";
    clock.advance(15min);
    const qsizetype tries = api->log().count(cleanUp);
    // In 15 minutes there are 30 cycles of 30 seconds, and the first attempt came before them. The
    // lower bound of 30 leaves open whether the cycle that falls on the deadline still makes an
    // attempt.
    EXPECT_GE(tries, 30);
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "dropped at its deadline";
    clock.advance(5min);
    EXPECT_EQ(api->log().count(cleanUp), tries);
    EXPECT_TRUE(location.cancelled(location.fixes[0]->owner)) << "its fix is cancelled too";
}

// A start abandoned once its create answer is in: the share the server made is ended at once;
// only while that end is unconfirmed does the clean-up by client id follow.
TEST_F(LiveLocationControllerTest, AStartOvertakenAfterPostingEndsTheNewShare) {
    struct Case {
        const char* name;
        HeldApi::Reply endReply;
        QStringList requests;
    };
    const QString create = "POST /api/v1/conversations/c1/live-locations";
    const QString end = "DELETE /api/v1/messages/m1/live-location";
    const QString cleanUp = "DELETE /api/v1/conversations/c1/live-locations/k1";
    // A 410 says that the share no longer exists, which confirms the end as well as a success
    // does, so no clean-up follows it.
    const std::vector<Case> cases{
        {"ended", Json(), {create, end}},
        {"already over", http(410), {create, end}},
        {"end lost", offline(), {create, end, cleanUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        location.position = here;
        const auto started = outcomeOf(controller->start("k1", "c1", 15));
        clock.pump();
        api->responder = [&c](const ApiRequest& request) -> std::optional<HeldApi::Reply> {
            // Matches the end by message id only. The clean-up path ends in "/live-locations/k1",
            // falls through and succeeds, which is why no timer is left in the third case.
            if (request.path.endsWith("/live-location")) return c.endReply;
            return Json();
        };
        // Answering only completes the future; the waiting start goes on in the pump. That gap is
        // what lets cancelStart come between the answer and its use.
        api->answer(0, created("m1", "c1", "k1"));
        controller->cancelStart("c1");  // before the answer is taken up
        clock.pump();
        EXPECT_EQ(*started, "cancelled");
        EXPECT_EQ(api->log(), c.requests);
        EXPECT_TRUE(controller->state().isEmpty());
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }
}

// ---- fix cycles ----------------------------------------------------------------------------

TEST_F(LiveLocationControllerTest, CyclesSendNumberedFixesAndAFailedFixUsesItsNumber) {
    share("c1", "m1");
    const void* startOwner = location.fixes[0]->owner;
    clock.advance(30s);
    ASSERT_EQ(location.fixes.size(), 2u);
    EXPECT_FALSE(location.fixes[1]->prompt);
    // Starts and cycles use separate owners, so cancelling one leaves the other's fix alone.
    EXPECT_NE(location.fixes[1]->owner, startOwner);
    location.answer(1, later);
    clock.pump();
    ASSERT_EQ(api->log().last(), "PUT /api/v1/messages/m1/live-location");
    // The create counts as sequence 0, so the first update carries 1.
    EXPECT_EQ(*api->sent(1).body, (Json{{"latitude", later.latitude}, {"longitude", later.longitude}, {"sequence", 1}}));
    clock.advance(1s);
    api->answerLast(fixAnswer("m1", 1));
    clock.pump();
    EXPECT_EQ(shown("c1").sequence, 1);
    EXPECT_EQ(shown("c1").updatedAt, formatting::Instant::fromDateTime(clock.now()));
    EXPECT_FALSE(shown("c1").paused);

    location.position = here;
    clock.advance(30s);
    // No pump is needed before this: advancing the clock runs the cycle, and with a position ready
    // the update has already been sent.
    api->answerLast(offline());
    clock.pump();
    // The failed update keeps its number, since the server may have received it. The next one
    // therefore carries 3 and not 2 again.
    EXPECT_EQ(shown("c1").sequence, 2);
    EXPECT_TRUE(shown("c1").paused);
    EXPECT_EQ(shown("c1").issue, updatePending);

    clock.advance(30s);
    EXPECT_EQ(api->sent(3).body->at("sequence"), 3);
    api->answerLast(fixAnswer("m1", 3));
    clock.pump();
    EXPECT_FALSE(shown("c1").paused);
    EXPECT_EQ(shown("c1").issue, std::nullopt);
}

TEST_F(LiveLocationControllerTest, AFixAnswerEndsTheShareOrPausesIt) {
    struct Case {
        const char* name;
        // A function rather than a value, because fixAnswer stamps the current time and is to be
        // called after restart and the 30 seconds, when the update is really answered.
        std::function<HeldApi::Reply()> reply;
        bool removed;
    };
    // An end reported by the server, as a status or as 403, 404 or 410, removes the share. A 500
    // or an answer that does not match the update only pauses it, since neither says that the
    // share is over.
    const std::vector<Case> cases{
        {"stopped", [this] { return HeldApi::Reply(fixAnswer("m1", 1, "stopped")); }, true},
        {"expired", [this] { return HeldApi::Reply(fixAnswer("m1", 1, "expired")); }, true},
        {"forbidden", [] { return HeldApi::Reply(http(403)); }, true},
        {"not found", [] { return HeldApi::Reply(http(404)); }, true},
        {"gone", [] { return HeldApi::Reply(http(410)); }, true},
        {"server error", [] { return HeldApi::Reply(http(500)); }, false},
        {"another number", [this] { return HeldApi::Reply(fixAnswer("m1", 7)); }, false},
        {"another message", [this] { return HeldApi::Reply(fixAnswer("m2", 1)); }, false},
        {"no time", [] { return HeldApi::Reply(Json{{"status", "active"}, {"messageId", "m1"}, {"sequence", 1}}); }, false},
        {"not an object", [] { return HeldApi::Reply(Json()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        share("c1", "m1");
        location.position = later;
        clock.advance(30s);
        api->answerLast(c.reply());
        clock.pump();
        if (c.removed) {
            EXPECT_TRUE(controller->state().isEmpty());
            EXPECT_EQ(clock.pendingTimerCount(), 0u);
        } else {
            EXPECT_EQ(shown("c1").issue, updatePending);
            EXPECT_TRUE(shown("c1").paused);
            // The share keeps the number it sent; the 7 from the mismatched answer is not taken
            // over.
            EXPECT_EQ(shown("c1").sequence, 1);
        }
    }
}

TEST_F(LiveLocationControllerTest, OneFixServesEveryShareAndItsFailureReachesEach) {
    const QString noPosition = "Sem posição atual. A última atualização continua visível.";
    const QString noFix = "Não foi possível obter a posição agora.";
    struct Case {
        const char* name;
        std::exception_ptr failure;  // none: the fix arrives
        QStringList requests;
        bool stopping;
        std::optional<QString> issue;
    };
    const auto code = [](const char* value) { return std::make_exception_ptr(PlatformException(value)); };
    // Only "denied" ends the shares, with one request for each. The other failures leave them in
    // place, paused, with a text for the user and no request.
    const std::vector<Case> cases{
        {"a fix", nullptr,
         {"PUT /api/v1/messages/m1/live-location", "PUT /api/v1/messages/m2/live-location"}, false, std::nullopt},
        {"denied", code("denied"),
         {"DELETE /api/v1/messages/m1/live-location", "DELETE /api/v1/messages/m2/live-location"}, true,
         "Confirmando encerramento…"},
        {"timeout", code("timeout"), {}, false, noPosition},
        {"disabled", code("disabled"), {}, false, noPosition},
        {"something else", std::make_exception_ptr(std::runtime_error("broken")), {}, false, noFix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        share("c1", "m1");
        share("c2", "m2");
        clock.advance(30s);
        ASSERT_EQ(location.fixes.size(), 3u) << "two starts and one cycle";
        // Leaves out the two create requests, so mid(before) holds just what this cycle sent.
        const qsizetype before = api->log().size();
        if (c.failure) {
            location.fail(2, c.failure);
        } else {
            location.answer(2, later);
        }
        clock.pump();
        EXPECT_EQ(api->log().mid(before), c.requests);
        for (const QString& conversationId : {QStringLiteral("c1"), QStringLiteral("c2")}) {
            // The end requests are still unanswered here, so after "denied" the shares are shown
            // as stopping rather than removed.
            EXPECT_EQ(shown(conversationId).stopping, c.stopping);
            EXPECT_EQ(shown(conversationId).issue, c.issue);
            EXPECT_EQ(shown(conversationId).paused, c.failure != nullptr);
        }
    }
}

// Inactive only pauses; hidden also gives up the starts in progress. Either way no fix goes out
// until the app is back in front, and then a cycle runs at once.
TEST_F(LiveLocationControllerTest, LeavingTheForegroundPausesSharesAndHidingCancelsStarts) {
    struct Case {
        AppLifecycleState state;
        QString start;
    };
    for (const Case& c : {Case{AppLifecycleState::inactive, "pending"}, Case{AppLifecycleState::hidden, "cancelled"},
                          Case{AppLifecycleState::paused, "cancelled"}}) {
        SCOPED_TRACE(platform::toWire(c.state).toStdString());
        restart();
        share("c1", "m1");
        // This leaves one pending fix of each sort: index 1 belongs to the cycle, and index 2 to
        // the start made next.
        clock.advance(30s);  // a cycle whose fix is pending
        const auto starting = outcomeOf(controller->start("k2", "c2", 15));
        clock.pump();
        ASSERT_EQ(location.fixes.size(), 3u);
        const void* cycleOwner = location.fixes[1]->owner;
        const void* startOwner = location.fixes[2]->owner;

        controller->lifecycle(c.state);
        clock.pump();
        EXPECT_TRUE(shown("c1").paused);
        EXPECT_EQ(shown("c1").issue, std::nullopt) << "leaving is no problem of the share";
        EXPECT_TRUE(location.cancelled(cycleOwner));
        EXPECT_EQ(location.cancelled(startOwner), c.start == "cancelled");
        EXPECT_EQ(*starting, c.start);

        // Long enough for three cycles, so a timer that still took fixes would be noticed. The
        // single request in the log is the create of c1.
        clock.advance(90s);
        EXPECT_EQ(location.fixes.size(), 3u) << "no fix in the background";
        EXPECT_EQ(api->log().size(), 1);

        controller->lifecycle(AppLifecycleState::resumed);
        clock.pump();
        ASSERT_EQ(location.fixes.size(), 4u) << "a cycle at once";
        EXPECT_FALSE(location.fixes[3]->prompt);
    }
}

TEST_F(LiveLocationControllerTest, ACycleOvertakenByALifecycleChangeSendsNothing) {
    location.hostCancels = false;  // the old fix is answered after all
    share("c1", "m1");
    clock.advance(30s);
    // Leaving and returning happen before the fix is answered, so the app is in front again when
    // it arrives. Looking at the present state alone would let the old fix through; the cycle has
    // to notice that it was overtaken in between.
    controller->lifecycle(AppLifecycleState::inactive);
    controller->lifecycle(AppLifecycleState::resumed);
    location.answer(1, later);
    clock.pump();
    EXPECT_EQ(api->log().size(), 1) << "only the create request";
    EXPECT_EQ(shown("c1").sequence, 0) << "no number used";

    clock.advance(30s);
    ASSERT_EQ(location.fixes.size(), 3u);
    location.answer(2, later);
    clock.pump();
    // The overtaken cycle used no number, so the first update actually sent carries 1.
    EXPECT_EQ(api->sent(1).body->at("sequence"), 1);
}

// ---- stop ----------------------------------------------------------------------------------

TEST_F(LiveLocationControllerTest, StopsOfOneShareShareOneEndRequest) {
    struct Case {
        const char* name;
        HeldApi::Reply reply;
        QString outcome;
        bool removed;
    };
    const std::vector<Case> cases{
        {"ended", Json(), "ok", true},
        {"already over", http(410), "ok", true},
        {"offline", offline(), "network", false},
        {"server error", http(500), "http 500", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        share("c1", "m1");
        clock.advance(30s);  // a cycle whose fix is pending
        const void* cycleOwner = location.fixes[1]->owner;

        // Two stops by conversation and one by message are made while no answer is in. They join a
        // single end request, and each caller gets its outcome, failures included.
        const auto first = outcomeOf(controller->stop("c1"));
        const auto second = outcomeOf(controller->stop("c1"));
        const auto byMessage = outcomeOf(controller->stopMessage("m1"));
        clock.pump();
        EXPECT_EQ(api->log(), (QStringList{"POST /api/v1/conversations/c1/live-locations",
                                           "DELETE /api/v1/messages/m1/live-location"}));
        EXPECT_TRUE(shown("c1").stopping);
        EXPECT_EQ(shown("c1").issue, "Confirmando encerramento…");
        EXPECT_TRUE(location.cancelled(cycleOwner)) << "every share is stopping";

        api->answerLast(c.reply);
        clock.pump();
        EXPECT_EQ(*first, c.outcome);
        EXPECT_EQ(*second, c.outcome);
        EXPECT_EQ(*byMessage, c.outcome);
        if (c.removed) {
            EXPECT_TRUE(controller->state().isEmpty());
            EXPECT_EQ(clock.pendingTimerCount(), 0u);
            continue;
        }
        // An unconfirmed end does not bring the share back: it stays stopping and paused, and the
        // cycle repeats the end request until it is confirmed.
        EXPECT_TRUE(shown("c1").stopping);
        EXPECT_TRUE(shown("c1").paused);
        EXPECT_EQ(shown("c1").issue, endPending);
        clock.advance(30s);
        EXPECT_EQ(api->log().count("DELETE /api/v1/messages/m1/live-location"), 2) << "tried again by the cycle";
        // The two fixes are the start's and the cancelled one; with only a stopping share left,
        // the cycle sends its end request without asking for a position.
        EXPECT_EQ(location.fixes.size(), 2u) << "no fix for a stopping share";
    }
}

// The controller has no state for "m7", so the end goes straight to the server by message id. The
// id is still checked before it enters the path, and the session must still be running.
TEST_F(LiveLocationControllerTest, AShareOfAnotherRunIsEndedByItsMessage) {
    api->responder = [](const ApiRequest&) -> std::optional<HeldApi::Reply> { return Json(); };
    const auto ended = outcomeOf(controller->stopMessage("m7"));
    const auto refused = outcomeOf(controller->stopMessage(".."));
    clock.pump();
    EXPECT_EQ(*ended, "ok");
    EXPECT_EQ(*refused, invalidArgument);
    EXPECT_EQ(api->log(), QStringList{"DELETE /api/v1/messages/m7/live-location"});

    life.end();
    const auto late = outcomeOf(controller->stopMessage("m8"));
    clock.pump();
    EXPECT_EQ(*late, "cancelled");
    EXPECT_EQ(api->log().size(), 1);
}

// ---- timers and disposal ---------------------------------------------------------------------

TEST_F(LiveLocationControllerTest, TheCycleTimerRunsOnlyWhileThereIsWork) {
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // Repeats the number of each update back, so the share keeps running by itself. The create is
    // left to share(), which answers it by hand.
    api->responder = [this](const ApiRequest& request) -> std::optional<HeldApi::Reply> {
        if (request.method == "PUT") return fixAnswer("m1", request.body->at("sequence").get<std::int64_t>());
        return std::nullopt;
    };
    share("c1", "m1");
    location.position = later;
    EXPECT_EQ(clock.pendingTimerCount(), 2u);
    clock.advance(14min + 59s);
    // The 29th cycle falls at 14:30 and the 30th would fall at 15:00, the moment of expiry, so at
    // 14:59 the number is 29.
    EXPECT_EQ(shown("c1").sequence, 29);
    clock.advance(1s);
    EXPECT_TRUE(controller->state().isEmpty()) << "expired";
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    const qsizetype sent = api->log().size();
    clock.advance(5min);
    EXPECT_EQ(api->log().size(), sent);
}

TEST_F(LiveLocationControllerTest, DisposalSendsNothing) {
    share("c1", "m1");
    // share() has cleared the position, so this start is still waiting for its fix when the
    // controller is disposed.
    const auto starting = outcomeOf(controller->start("k2", "c2", 15));
    clock.pump();
    const void* startOwner = location.fixes.back()->owner;
    const qsizetype sent = api->log().size();

    controller->dispose();
    clock.pump();
    EXPECT_EQ(*starting, "cancelled");
    EXPECT_TRUE(location.cancelled(startOwner));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    // Lifecycle changes may still arrive after disposal. Resuming would normally run a cycle at
    // once, so this shows that a disposed controller ignores them.
    controller->lifecycle(AppLifecycleState::hidden);
    controller->lifecycle(AppLifecycleState::resumed);
    // Longer than the 15 minutes of the share, so both its cycles and its expiry would have come
    // due.
    clock.advance(20min);
    EXPECT_EQ(api->log().size(), sent) << "the running share stays on the server until it expires";
}

// ---- through the provider --------------------------------------------------------------------

TEST(LiveLocationControllerProvider, FollowsTheSessionAndTheAppLifecycle) {
    // Both modes run the same steps. The clock, the session life, the lifecycle and the API are
    // declared before the containers that use them, so they are destroyed after them.
    for (const bool useApi : {false, true}) {
        SCOPED_TRACE(useApi ? "server API" : "local mode");
        async::FakeClock clock;
        auth::SessionLife life{auth::AuthenticatedSessionIdentity{me, 1}};
        auto lifecycle = std::make_shared<platform::FakeAppLifecycle>();
        auto api = std::make_shared<HeldApi>();
        state::ProviderContainer process{std::vector<state::Override>{
            state::overrideWithValue(config::useApiServicesProvider, useApi),
            state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
            state::overrideWithValue(platform::appLifecycleProvider, std::shared_ptr<platform::AppLifecycle>(lifecycle))}};
        // The session's container sits on top of the process container and finds the clock,
        // lifecycle and mode there. It is held by pointer so that it can be ended before its
        // parent.
        auto session = std::make_unique<state::ProviderContainer>(
            process, state::ScopeKind::Identity,
            std::vector<state::Override>{
                state::overrideWithValue(auth::sessionGuardProvider, life.guard()),
                state::overrideWithValue(auth::sessionIdentityProvider, auth::AuthenticatedSessionIdentity{me, 1}),
                state::overrideWithValue(auth::authApiClientProvider, std::shared_ptr<network::ApiClient>(api))});

        LiveLocationSharing& sharing = session->read(liveLocationControllerProvider.controller);
        // The provider hands out the LiveLocationSharing interface; the cast confirms which
        // implementation is behind it and gives access to isCurrent.
        auto* controller = dynamic_cast<LiveLocationController*>(&sharing);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->isCurrent(), useApi);
        lifecycle->setState(AppLifecycleState::inactive);
        // The start is refused in both modes while the app is inactive, which shows that the
        // lifecycle change reached the controller through the provider.
        const auto inBackground = outcomeOf(sharing.start("k1", "c1", 15));
        lifecycle->setState(AppLifecycleState::resumed);
        // The system position client answers "unavailable" here: there is no host.
        const auto inFront = outcomeOf(sharing.start("k1", "c1", 15));
        clock.pump();
        EXPECT_EQ(*inBackground, "cancelled");
        // "unavailable" comes from the position client, so with the API the start got past the
        // controller's own checks. In local mode it is cancelled before it gets that far.
        EXPECT_EQ(*inFront, useApi ? "unavailable" : "cancelled");
        EXPECT_TRUE(api->log().isEmpty());

        // The session ends before the lifecycle changes again, so the change must not reach the
        // controller that went with it.
        session.reset();
        lifecycle->setState(AppLifecycleState::hidden);  // no listener left
        clock.pump();
    }
}

}  // namespace
}  // namespace trivalo::conversations
