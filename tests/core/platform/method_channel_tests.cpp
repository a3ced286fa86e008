/*
 * Sends method calls between two MethodChannel objects in one process and checks what the caller
 * gets back. The fixture puts a channel of the same name at each end of a LocalChannelLink; a test
 * installs a handler on the host end, calls from the app end and pumps the event loop until the
 * reply has landed in a shared Outcome. Delivery is queued, so nothing reaches the handler or the
 * caller until events are pumped. Two tests talk to the link directly, to put bytes on it that the
 * codec has to refuse.
 */
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"
#include "platform_test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace trivalo::platform {
namespace {

// Both channels and the tests that use the raw link must agree on this name, or messages would not
// meet their handler.
const QString channelName = QStringLiteral("trivalo/test");

// The outcome of one call, collected without blocking so that the test controls every turn.
struct Outcome {
    // Set last, after value or error, so a test that sees it true can read the other two. A null
    // error means the call succeeded.
    bool done = false;
    EncodableValue value;
    std::exception_ptr error;
};

// Both parameters are taken by value so that they live in the coroutine's frame: the outcome stays
// valid even if the test lets go of its own pointer before the reply arrives.
QCoro::Task<void> collect(QCoro::Task<EncodableValue> call, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->value = co_await call;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Reached after success and failure alike, so waiting on it also ends for a call that threw.
    outcome->done = true;
}

class MethodChannelTest : public ::testing::Test {
protected:
    std::shared_ptr<Outcome> call(const QString& method, const EncodableValue& arguments = {}) {
        auto outcome = std::make_shared<Outcome>();
        // The returned task is dropped on purpose. A QCoro task starts at once and runs on without
        // its handle, so the call has been sent by the time this returns.
        collect(app.invokeMethod(method, arguments), outcome);
        return outcome;
    }

    std::shared_ptr<Outcome> callAndWait(const QString& method, const EncodableValue& arguments = {}) {
        auto outcome = call(method, arguments);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller gets an outcome that is still not done.
        EXPECT_TRUE(pumpUntil([&] { return outcome->done; })) << "the call never completed";
        return outcome;
    }

    // Returns a copy of the expected exception. Every other outcome ends in a throw: another
    // std::exception is reported and rethrown, and a success is reported and turned into a
    // logic_error. Wrapping this in EXPECT_NO_THROW therefore checks the exception type.
    template <typename Exception>
    static Exception errorOf(const Outcome& outcome) {
        try {
            if (outcome.error) {
                std::rethrow_exception(outcome.error);
            }
        } catch (const Exception& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected exception: " << other.what();
            throw;
        }
        ADD_FAILURE() << "the call succeeded with " << outcome.value.debugString().toStdString();
        throw std::logic_error("no error");
    }

    // Declared before the channels because they are built from its two sides, and members are
    // initialised in order and destroyed in reverse. It is held by pointer so that a test can
    // destroy the link while both channels still exist.
    std::unique_ptr<LocalChannelLink> link = std::make_unique<LocalChannelLink>();
    MethodChannel app{channelName, link->appSide()};
    MethodChannel host{channelName, link->hostSide()};
};

TEST_F(MethodChannelTest, HandlerResultReachesTheCaller) {
    host.setMethodCallHandler([](MethodCall call, std::unique_ptr<MethodResult> result) {
        // Echoes both the method name and the arguments, so one comparison covers the whole round
        // trip.
        result->success(EncodableList{call.method, call.arguments});
    });
    const auto outcome = callAndWait("echo", EncodableMap{{"n", 42}});
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value, EncodableValue(EncodableList{"echo", EncodableMap{{"n", 42}}}));
}

TEST_F(MethodChannelTest, DeliveryIsQueuedNeverInsideTheCall) {
    bool handled = false;
    host.setMethodCallHandler([&handled](MethodCall, std::unique_ptr<MethodResult> result) {
        handled = true;
        result->success();
    });
    const auto outcome = call("ping");
    // The call has already been sent here, but no events have been processed since.
    EXPECT_FALSE(handled);
    // Pumping stops as soon as the handler has run, which leaves its reply still queued for the
    // next check.
    EXPECT_TRUE(pumpUntil([&] { return handled; }));
    EXPECT_FALSE(outcome->done) << "the reply must come back on a later turn too";
    EXPECT_TRUE(pumpUntil([&] { return outcome->done; }));
}

TEST_F(MethodChannelTest, ErrorAnswerBecomesPlatformException) {
    host.setMethodCallHandler([](MethodCall, std::unique_ptr<MethodResult> result) {
        result->error("denied", QStringLiteral("Camera access denied"), EncodableMap{{"retry", false}});
    });
    const auto error = errorOf<PlatformException>(*callAndWait("openCamera"));
    EXPECT_EQ(error.code(), "denied");
    EXPECT_EQ(error.message(), QStringLiteral("Camera access denied"));
    EXPECT_EQ(error.details(), EncodableValue(EncodableMap{{"retry", false}}));
}

// All three cases share one fixture, so each setMethodCallHandler replaces the handler of the case
// before. In the last case the result is destroyed as the handler returns, and that alone has to
// complete the call.
TEST_F(MethodChannelTest, UnansweredCallsBecomeMissingPlugin) {
    struct Case {
        const char* name;
        MethodCallHandler handler;
    };
    const Case cases[] = {
        {"no handler", nullptr},
        {"not implemented", [](MethodCall, std::unique_ptr<MethodResult> result) { result->notImplemented(); }},
        {"result dropped unanswered", [](MethodCall, std::unique_ptr<MethodResult>) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.setMethodCallHandler(c.handler);
        const auto error = errorOf<MissingPluginException>(*callAndWait("anything"));
        EXPECT_TRUE(error.message().contains("anything"));
        EXPECT_TRUE(error.message().contains(channelName));
    }
}

// A throwing handler also destroys its result unanswered while the stack unwinds. The caller must
// still see the exception's code and text, not the missing plugin that a dropped result otherwise
// gives.
TEST_F(MethodChannelTest, HandlerExceptionsBecomeErrorReplies) {
    struct Case {
        const char* name;
        MethodCallHandler handler;
        QString code;
        QString message;
    };
    const Case cases[] = {
        {"std exception", [](MethodCall, std::unique_ptr<MethodResult>) { throw std::runtime_error("disk full"); },
         "error", "disk full"},
        {"platform exception keeps its code",
         [](MethodCall, std::unique_ptr<MethodResult>) { throw PlatformException("busy", QStringLiteral("later")); },
         "busy", "later"},
        {"thrown after keeping the result alive",
         [](MethodCall, std::unique_ptr<MethodResult> result) {
             // Moved into a local, the result dies during unwinding, before anything outside the
             // handler can catch the exception.
             auto kept = std::move(result);
             throw std::runtime_error("late failure");
         },
         "error", "late failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.setMethodCallHandler(c.handler);
        const auto error = errorOf<PlatformException>(*callAndWait("fail"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), c.message);
    }
}

TEST_F(MethodChannelTest, AnswerGivenOnALaterTurnArrives) {
    std::unique_ptr<MethodResult> parked;
    host.setMethodCallHandler(
        [&parked](MethodCall, std::unique_ptr<MethodResult> result) { parked = std::move(result); });
    const auto outcome = call("slow");
    ASSERT_TRUE(pumpUntil([&] { return parked != nullptr; }));
    // Extra turns show that a result which is merely held does not complete the call by itself.
    pumpTurns();
    EXPECT_FALSE(outcome->done);
    parked->success(7);
    EXPECT_TRUE(pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, EncodableValue(7));
}

TEST_F(MethodChannelTest, OnlyTheFirstAnswerCounts) {
    host.setMethodCallHandler([](MethodCall, std::unique_ptr<MethodResult> result) {
        result->success("first");
        result->error("late", QStringLiteral("ignored"));
        result->notImplemented();
        // Runs inside the handler, while the call is being pumped. The two later answers must be
        // ignored without throwing.
        EXPECT_TRUE(result->answered());
    });
    const auto outcome = callAndWait("twice");
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->value, EncodableValue("first"));
}

TEST_F(MethodChannelTest, MalformedReplyIsACodecError) {
    // Registered on the link itself, so these bytes reach the app's channel without passing
    // through the host channel's encoder.
    link->hostSide().setMessageHandler(channelName, [](const QByteArray&, BinaryReply reply) {
        reply(QByteArray::fromHex("00 03 01"));
    });
    EXPECT_NO_THROW(errorOf<CodecException>(*callAndWait("garbage")));
}

TEST_F(MethodChannelTest, MalformedCallGetsAnErrorReply) {
    host.setMethodCallHandler([](MethodCall, std::unique_ptr<MethodResult> result) { result->success(); });
    // The outer optional tells whether a reply came at all, the inner one whether that reply
    // carried bytes.
    std::optional<std::optional<QByteArray>> reply;
    link->appSide().send(channelName, QByteArray::fromHex("ff"),
                         [&reply](std::optional<QByteArray> bytes) { reply = std::move(bytes); });
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->has_value());
    // The handler would have answered with success, so a PlatformException here shows that the
    // reply is an error made for the undecodable call.
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(**reply), PlatformException);
}

TEST_F(MethodChannelTest, CallInFlightWhenTheLinkDiesStillCompletes) {
    bool handled = false;
    host.setMethodCallHandler([&handled](MethodCall, std::unique_ptr<MethodResult> result) {
        handled = true;
        result->success();
    });
    const auto outcome = call("orphan");
    // The call is still queued at this point. Destroying the link must drop the delivery and yet
    // complete the caller, who would otherwise wait for ever.
    link.reset();
    EXPECT_TRUE(pumpUntil([&] { return outcome->done; }));
    EXPECT_FALSE(handled) << "nothing is delivered after the link is gone";
    EXPECT_NO_THROW(errorOf<MissingPluginException>(*outcome));
}

TEST_F(MethodChannelTest, HandlerMayReplaceItselfWhileRunning) {
    // Installing a handler from inside the running one could destroy the closure being executed.
    // The first call must still answer through its own result, and only the next call goes to the
    // replacement.
    host.setMethodCallHandler([this](MethodCall, std::unique_ptr<MethodResult> result) {
        host.setMethodCallHandler([](MethodCall, std::unique_ptr<MethodResult> next) { next->success("second"); });
        result->success("first");
    });
    EXPECT_EQ(callAndWait("a")->value, EncodableValue("first"));
    EXPECT_EQ(callAndWait("b")->value, EncodableValue("second"));
}

}  // namespace
}  // namespace trivalo::platform
