#include "core/platform/chat_location.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

namespace trivalo::platform {
namespace {

// How one fix ended: a position, or the code it failed with.
struct Fix {
    bool done = false;
    std::optional<ChatPosition> position;
    QString code;
};

QCoro::Task<void> collect(QCoro::Task<ChatPosition> request, std::shared_ptr<Fix> fix) {
    try {
        fix->position = co_await request;
    } catch (const PlatformException& error) {
        fix->code = error.code();
    } catch (...) {
        fix->code = QStringLiteral("<not a PlatformException>");
    }
    fix->done = true;
}

EncodableValue at(EncodableValue latitude, EncodableValue longitude) {
    return EncodableMap{{QStringLiteral("latitude"), std::move(latitude)},
                        {QStringLiteral("longitude"), std::move(longitude)}};
}

// The client over a real channel link; the host end records every call and keeps the fixes
// waiting until the test answers them.
class ChatLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        serve();
        ChatLocation::attachHost(&link->appSide());
    }

    void TearDown() override {
        // No fix may stay pending into the next test: the slot is process-wide.
        while (!waiting.empty()) answer(EncodableValue{});
        pumpTurns();
        ChatLocation::attachHost(nullptr);
    }

    void serve() {
        host.setMethodCallHandler([this](MethodCall call, std::unique_ptr<MethodResult> result) {
            received.push_back(call.method);
            if (call.method != QLatin1String("cancel")) {
                waiting.push_back(std::move(result));
            } else if (cancelError) {
                result->error(*cancelError);
            } else {
                result->success();
            }
        });
    }

    std::shared_ptr<Fix> request(const void* owner = nullptr, bool requestPermission = true) {
        auto fix = std::make_shared<Fix>();
        collect(ChatLocation::currentPosition(owner, requestPermission), fix);
        return fix;
    }

    // Lets the request reach the host.
    void arrive() { EXPECT_TRUE(pumpUntil([&] { return !waiting.empty(); })) << "no fix reached the host"; }

    void answer(const EncodableValue& reply) {
        ASSERT_FALSE(waiting.empty());
        std::unique_ptr<MethodResult> result = std::move(waiting.front());
        waiting.pop_front();
        result->success(reply);
    }

    void fail(const QString& code) {
        ASSERT_FALSE(waiting.empty());
        std::unique_ptr<MethodResult> result = std::move(waiting.front());
        waiting.pop_front();
        result->error(code, QStringLiteral("Location failed."));
    }

    static void settle(const Fix& fix) { EXPECT_TRUE(pumpUntil([&] { return fix.done; })) << "the fix never ended"; }

    void cancel(const void* owner) { waitForTask(ChatLocation::cancel(owner)); }

    int cancels() const { return int(std::count(received.begin(), received.end(), QStringLiteral("cancel"))); }

    std::unique_ptr<LocalChannelLink> link = std::make_unique<LocalChannelLink>();
    MethodChannel host{ChatLocation::channelName, link->hostSide()};
    QStringList received;
    std::deque<std::unique_ptr<MethodResult>> waiting;
    std::optional<QString> cancelError;
};

// Every reply in turn: each request reaching the host also shows that the one before emptied
// the slot, whatever it ended with.
TEST_F(ChatLocationTest, RepliesBecomeAPositionOrACode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        EncodableValue reply;
        const char* hostCode;  // the host answers this error instead of the reply
        std::optional<ChatPosition> position;
        const char* code;
    } cases[] = {
        {"bounds included", at(90.0, -180.0), nullptr, ChatPosition{90, -180}, ""},
        {"other bounds", at(-90.0, 180.0), nullptr, ChatPosition{-90, 180}, ""},
        {"integers", at(0, 0), nullptr, ChatPosition{0, 0}, ""},
        {"mixed", at(-23, 46.25), nullptr, ChatPosition{-23, 46.25}, ""},
        {"latitude just past 90", at(90.000001, 0.0), nullptr, std::nullopt, "unavailable"},
        {"longitude just past -180", at(0.0, -180.000001), nullptr, std::nullopt, "unavailable"},
        {"not a number", at(nan, 0.0), nullptr, std::nullopt, "unavailable"},
        {"infinite", at(0.0, infinity), nullptr, std::nullopt, "unavailable"},
        {"a text number", at(QStringLiteral("1.5"), 2.0), nullptr, std::nullopt, "unavailable"},
        {"a bool", at(true, 2.0), nullptr, std::nullopt, "unavailable"},
        {"missing longitude", EncodableMap{{QStringLiteral("latitude"), 1.0}}, nullptr, std::nullopt, "unavailable"},
        {"null", EncodableValue{}, nullptr, std::nullopt, "unavailable"},
        {"a list", EncodableList{1.0, 2.0}, nullptr, std::nullopt, "unavailable"},
        {"host denied", {}, "denied", std::nullopt, "denied"},
        {"host cancelled", {}, "cancelled", std::nullopt, "cancelled"},
        {"host disabled", {}, "disabled", std::nullopt, "disabled"},
        {"host timeout", {}, "timeout", std::nullopt, "timeout"},
        {"host busy", {}, "busy", std::nullopt, "busy"},
        {"host unavailable", {}, "unavailable", std::nullopt, "unavailable"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Fix> fix = request();
        arrive();
        ASSERT_EQ(received.size(), ++index) << "the request did not reach the host";
        if (c.hostCode) {
            fail(QString::fromUtf8(c.hostCode));
        } else {
            answer(c.reply);
        }
        settle(*fix);
        EXPECT_EQ(fix->position, c.position);
        EXPECT_EQ(fix->code, QString::fromUtf8(c.code));
    }
    EXPECT_EQ(received.first(), QStringLiteral("currentPosition"));
}

TEST_F(ChatLocationTest, APromptFreeRequestAsksOnlyForAnAuthorisedPosition) {
    const std::shared_ptr<Fix> fix = request(nullptr, false);
    arrive();
    answer(at(1.5, 2.5));
    settle(*fix);
    EXPECT_EQ(received, QStringList{QStringLiteral("positionIfAuthorized")});
    EXPECT_EQ(fix->position, (ChatPosition{1.5, 2.5}));
}

// The slot is taken before the first suspension: requests in the same turn as the first get
// "busy" before the host has even heard of it, whoever asks, and the first is unaffected.
TEST_F(ChatLocationTest, ASecondRequestWhileOneIsPendingIsBusyEvenForTheSameOwner) {
    const int owner = 0;
    const std::shared_ptr<Fix> first = request(&owner);
    const std::shared_ptr<Fix> sameOwner = request(&owner);
    const std::shared_ptr<Fix> shared = request();
    EXPECT_TRUE(sameOwner->done);
    EXPECT_EQ(sameOwner->code, QStringLiteral("busy"));
    EXPECT_EQ(shared->code, QStringLiteral("busy"));
    EXPECT_TRUE(received.isEmpty());

    arrive();
    EXPECT_EQ(request(&owner)->code, QStringLiteral("busy")) << "still busy once the host has it";
    answer(at(10.0, 20.0));
    settle(*first);
    EXPECT_EQ(first->position, (ChatPosition{10, 20}));
    EXPECT_EQ(received.size(), 1);

    const std::shared_ptr<Fix> next = request(&owner);
    arrive();
    EXPECT_EQ(received.size(), 2) << "a finished fix frees the slot";
    answer(at(0, 0));
    settle(*next);
}

TEST_F(ChatLocationTest, AFailureFreesTheSlotForTheNextRequest) {
    const std::shared_ptr<Fix> denied = request();
    arrive();
    fail(QStringLiteral("denied"));
    settle(*denied);
    EXPECT_EQ(denied->code, QStringLiteral("denied"));

    const std::shared_ptr<Fix> again = request();
    arrive();
    EXPECT_EQ(received.size(), 2);
    answer(at(3.0, 4.0));
    settle(*again);
    EXPECT_EQ(again->position, (ChatPosition{3, 4}));
}

// Who may cancel: only the very owner of the pending fix (two owners of equal value are still
// two owners), and an owner-less caller also while idle.
TEST_F(ChatLocationTest, CancelGoesOutOnlyForTheOwnerOfThePendingFix) {
    const int editor = 7;
    const int sender = 7;
    const struct {
        const char* name;
        bool pending;
        const void* pendingOwner;
        const void* cancelling;
        bool sent;
    } cases[] = {
        {"idle, no owner", false, nullptr, nullptr, true},
        {"idle, an owner", false, nullptr, &editor, false},
        {"own fix", true, &editor, &editor, true},
        {"another owner's fix, equal value", true, &editor, &sender, false},
        {"an owner's fix, no owner", true, &editor, nullptr, false},
        {"the shared owner's fix, no owner", true, nullptr, nullptr, true},
        {"the shared owner's fix, an owner", true, nullptr, &editor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Fix> fix;
        if (c.pending) {
            fix = request(c.pendingOwner);
            arrive();
        }
        const int before = cancels();
        cancel(c.cancelling);
        pumpTurns();
        EXPECT_EQ(cancels() - before, c.sent ? 1 : 0);
        if (!fix) continue;
        // The slot is left to the host's answer: still busy after a cancel, and the fix
        // completes however the host answers it.
        EXPECT_EQ(request()->code, QStringLiteral("busy"));
        if (c.sent) {
            fail(QStringLiteral("cancelled"));
        } else {
            answer(at(1.0, 1.0));
        }
        settle(*fix);
        EXPECT_EQ(fix->code, c.sent ? QStringLiteral("cancelled") : QString());
    }
}

TEST_F(ChatLocationTest, AHostErrorOnCancelReachesTheCaller) {
    cancelError = QStringLiteral("error");
    try {
        cancel(nullptr);
        ADD_FAILURE() << "the cancel succeeded";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("error"));
    }
}

// A host that does not serve the channel, or no host at all: the fix is "unavailable", the slot
// is freed, and a cancel completes quietly.
TEST_F(ChatLocationTest, AMissingHostHandlerIsUnavailable) {
    host.setMethodCallHandler(nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::shared_ptr<Fix> fix = request();
        settle(*fix);
        EXPECT_EQ(fix->code, QStringLiteral("unavailable")) << "attempt " << attempt;
    }
    EXPECT_NO_THROW(cancel(nullptr));

    ChatLocation::attachHost(nullptr);
    const std::shared_ptr<Fix> detached = request();
    EXPECT_TRUE(detached->done);
    EXPECT_EQ(detached->code, QStringLiteral("unavailable"));
    EXPECT_NO_THROW(cancel(nullptr));

    serve();
    ChatLocation::attachHost(&link->appSide());
    const std::shared_ptr<Fix> served = request();
    arrive();
    answer(at(5.0, 6.0));
    settle(*served);
    EXPECT_EQ(served->position, (ChatPosition{5, 6}));
}

}  // namespace
}  // namespace trivalo::platform
