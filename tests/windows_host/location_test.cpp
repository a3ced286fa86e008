/*
 * Checks the life of a location call, from the access prompt to the single reply, over a fake
 * clock, window and service. Rig drives a Locator directly with steps written as words, while
 * ChannelRig goes through the method channel and LocationBridge. Both build on Fixture, whose
 * ServiceScript holds the answers of the fakes and receives the script of each operation they
 * start. A step only changes such a script; the locator notices at its next poll tick. Service
 * effects, and in Rig the replies too, go to one log, so a test can compare the whole order of
 * events.
 */
#include "location/locator.h"
#include "location_bridge.h"

#include "host_fakes.h"
#include "voice_fakes.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace trivalo::host::location {
namespace {

using fakes::Log;

constexpr GeoPoint kFix{-23.5505, -46.6333};

// What the fake service does next, set by the test between steps.
template <typename Result>
struct OperationScript {
    // Shared by the test and the operation, so a step may still write to it after the locator has
    // dropped the operation, as "fix" does after "minimise".
    OperationStatus status = OperationStatus::Started;
    Result value{};
    // When set, result() throws this code even if the status is Completed.
    std::optional<int32_t> error;
};

template <typename Result>
class FakeOperation final : public Operation<Result> {
public:
    FakeOperation(std::shared_ptr<OperationScript<Result>> script, Log& log, std::string name)
        : _script(std::move(script)), _log(log), _name(std::move(name)) {}

    OperationStatus status() override { return _script->status; }
    Result result() override {
        // Any state but a clean completion throws, so reading a result too early shows up as an
        // error and not as a default value.
        if (_script->status == OperationStatus::Completed && !_script->error) return _script->value;
        // A cancelled operation's results cannot be read: the system answers E_ABORT.
        throw GeolocationError(_script->error.value_or(static_cast<int32_t>(0x80004004)));
    }
    // Logs and marks the script, so a sequence can prove that the locator cancelled what was
    // pending. A cancel by the system is played by writing the status directly, which leaves no
    // log line.
    void cancel() override {
        _log.push_back(_name + " cancelled");
        _script->status = OperationStatus::Canceled;
    }

private:
    std::shared_ptr<OperationScript<Result>> _script;
    Log& _log;
    std::string _name;
};

// The switches are read at each call of a fake, so a change between steps counts from the next
// call on.
struct ServiceScript {
    explicit ServiceScript(Log& log) : log(log) {}

    Log& log;
    bool inFront = true;
    LocationStatus locationStatus = LocationStatus::Ready;
    std::optional<int32_t> accessThrows;
    std::optional<int32_t> locatorThrows;
    // Null until the first request and replaced by each new one, so steps always act on the latest
    // operation.
    std::shared_ptr<OperationScript<AccessStatus>> access;
    std::shared_ptr<OperationScript<GeoPoint>> position;
};

class FakeGeolocator final : public Geolocator {
public:
    explicit FakeGeolocator(ServiceScript& script) : _script(script) {}
    LocationStatus locationStatus() override { return _script.locationStatus; }
    std::unique_ptr<PositionRequest> position(int64_t maximumAgeMs, int64_t timeoutMs) override {
        // Writes both limits into the log, maximum age first: "position 5000/25000".
        _script.log.push_back("position " + std::to_string(maximumAgeMs) + "/" + std::to_string(timeoutMs));
        // A new script for each request keeps the outcome of an earlier call from answering a
        // later one.
        _script.position = std::make_shared<OperationScript<GeoPoint>>();
        return std::make_unique<FakeOperation<GeoPoint>>(_script.position, _script.log, "position");
    }

private:
    ServiceScript& _script;
};

class FakeLocationPlatform final : public LocationPlatform {
public:
    explicit FakeLocationPlatform(ServiceScript& script) : _script(script) {}
    bool isInFront() override { return _script.inFront; }
    std::unique_ptr<AccessRequest> requestAccess() override {
        // Logged before the throw, so a request that cannot start still leaves its line.
        _script.log.push_back("asks access");
        if (_script.accessThrows) throw GeolocationError(*_script.accessThrows);
        _script.access = std::make_shared<OperationScript<AccessStatus>>();
        return std::make_unique<FakeOperation<AccessStatus>>(_script.access, _script.log, "access");
    }
    std::unique_ptr<Geolocator> makeGeolocator() override {
        // As with the access request, the attempt is logged even when it throws.
        _script.log.push_back("locator");
        if (_script.locatorThrows) throw GeolocationError(*_script.locatorThrows);
        return std::make_unique<FakeGeolocator>(_script);
    }

private:
    ServiceScript& _script;
};

// The stream's default of six significant digits is just enough for kFix, which prints as
// "-23.5505,-46.6333".
std::string pointText(const GeoPoint& point) {
    std::ostringstream text;
    text << point.latitude << "," << point.longitude;
    return text.str();
}

// Prefixes each answer with its call's number, so the log tells which call was answered, and a
// second answer to the same call would appear as an extra line.
class LoggedReply final : public LocationReply {
public:
    LoggedReply(Log& log, int number) : _log(log), _prefix("#" + std::to_string(number) + " ") {}
    void success(const GeoPoint& point) override { _log.push_back(_prefix + "ok " + pointText(point)); }
    void error(std::string_view code) override { _log.push_back(_prefix + std::string(code)); }

private:
    Log& _log;
    std::string _prefix;
};

// Parsed as unsigned because these codes have the top bit set and would overflow a signed parse.
// "800705B4" reads as 2147943860 and becomes -2147023436 in 32 signed bits.
int32_t hexResult(const std::string& text) { return static_cast<int32_t>(std::stoul(text, nullptr, 16)); }

// The fake clock, window and service a locator or a bridge runs over.
struct Fixture {
    // The order counts: clock refers to fakeClock, window to windowLog and script to log, so each
    // target is declared first. The window has a log of its own, which keeps its lines out of the
    // compared sequences.
    async::FakeClock fakeClock;
    voice::fakes::VoiceClock clock{fakeClock};
    Log windowLog;
    fakes::FakeNativeWindow window{windowLog};
    Log log;
    ServiceScript script{log};
};

// One locator, driven by steps written as the user and the system act.
struct Rig : Fixture {
    // Lives in the derived struct, so it is destroyed before the log, window and clock of Fixture.
    // That matters because a locator destroyed during a call still cancels the operation and
    // answers.
    std::unique_ptr<Locator> locator =
        std::make_unique<Locator>(window, clock, std::make_unique<FakeLocationPlatform>(script));
    // Refused calls take a number too: in the busy sequence the second and third calls are
    // answered as #2 and #3.
    int calls = 0;

    // Only a set timer ticks, every 120 ms, as the window's would.
    void wait(int64_t ms) {
        // The clock jumps the whole way and at most one tick follows, however long the wait: "wait
        // 29999" is one late tick, not a series of them.
        fakeClock.advance(std::chrono::milliseconds(ms));
        const auto timer = window.timers.find(kLocationPollTimerId);
        // With no call running there is no timer, so a "tick" step then only moves the clock.
        if (timer == window.timers.end()) return;
        EXPECT_EQ(timer->second, 120);
        EXPECT_TRUE(locator->handleWindowMessage(HostMessage::timer(kLocationPollTimerId))) << "its own timer";
    }

    // The locator watches window messages but must leave them unconsumed, so that others can still
    // handle them.
    void message(const HostMessage& message) {
        EXPECT_FALSE(locator->handleWindowMessage(message)) << "only the poll timer is consumed";
    }

    // A step is a verb and at most one argument, separated by a space. The assertions in here end
    // only this step and not the test, so later steps still run after a failure.
    void run(const std::string& step) {
        std::istringstream words(step);
        std::string verb;
        std::string argument;
        words >> verb >> argument;
        if (verb == "current") {
            locator->currentPosition(std::make_unique<LoggedReply>(log, ++calls));
        } else if (verb == "ifAuthorized") {
            locator->positionIfAuthorized(std::make_unique<LoggedReply>(log, ++calls));
        } else if (verb == "cancel") {
            locator->cancel();
        } else if (verb == "front" || verb == "behind") {
            // Changes only what the platform answers when asked; no message tells the locator.
            script.inFront = verb == "front";
        } else if (verb == "access") {
            // The script exists only after a request. Without this check a step in the wrong place
            // would write through null.
            ASSERT_TRUE(script.access) << step;
            // A cancel that comes from the system, so it does not pass through
            // FakeOperation::cancel.
            if (argument == "canceled") {
                script.access->status = OperationStatus::Canceled;
            } else if (argument.starts_with("error:")) {
                script.access->status = OperationStatus::Error;
                // Skips the six characters of "error:" and reads the rest as hexadecimal.
                script.access->error = hexResult(argument.substr(6));
            } else {
                script.access->status = OperationStatus::Completed;
                // Any word other than allowed or denied counts as unspecified.
                script.access->value = argument == "allowed"  ? AccessStatus::Allowed
                                       : argument == "denied" ? AccessStatus::Denied
                                                              : AccessStatus::Unspecified;
            }
        } else if (verb == "fix") {
            ASSERT_TRUE(script.position) << step;
            // Takes effect at the next tick, so sequences follow "fix" with "tick".
            script.position->status = OperationStatus::Completed;
            script.position->value = kFix;
        } else if (verb == "position") {  // position error:<result>
            ASSERT_TRUE(script.position) << step;
            script.position->status = OperationStatus::Error;
            script.position->error = hexResult(argument.substr(6));
        } else if (verb == "tick") {
            // One poll period, 120 ms.
            wait(Locator::kPollPeriodMs);
        } else if (verb == "wait") {
            wait(std::stoll(argument));
        } else if (verb == "minimise") {
            // Differs from "unfocus" only in the message kind. A resize to the background ends a
            // waiting call, while the loss of focus must not.
            message(HostMessage::toBackground(HostMessageKind::Resize));
        } else if (verb == "restore") {
            message(HostMessage::of(HostMessageKind::Resize));
        } else if (verb == "hide") {
            message(HostMessage::show(false));
        } else if (verb == "unfocus") {  // another application takes the focus
            // The system's own prompt may take the focus, so a call has to survive this message.
            message(HostMessage::toBackground(HostMessageKind::Other));
        } else if (verb == "activate") {
            message(HostMessage::of(HostMessageKind::Activate));
        } else if (verb == "switched-off") {
            script.locationStatus = LocationStatus::Disabled;
        } else if (verb == "timers-fail") {
            // Must come before the call, because the timer is requested when a call starts.
            window.timersFail = true;
        } else if (verb == "access-throws") {
            script.accessThrows = hexResult(argument);
        } else if (verb == "locator-throws") {
            script.locatorThrows = hexResult(argument);
        } else if (verb == "destroy") {
            // Steps that use the locator cannot follow this one, since the pointer is null
            // afterwards.
            locator.reset();
        } else {
            FAIL() << "unknown step " << step;
        }
    }
};

struct Sequence {
    const char* what;
    std::vector<std::string> steps;
    Log expected;
};

// Lacks the "#n " prefix, which each expected line puts in front.
const std::string kOk = "ok " + pointText(kFix);

// In the first row "current" logs "asks access", and two ticks find the request still open.
// "access allowed" only writes the script; the next tick reads it, makes the locator and asks for
// a position. One more tick finds nothing, "fix" supplies the value, and the last tick logs "#1 ok
// -23.5505,-46.6333".
TEST(LocatorTest, SequencesOfTheUserTheWindowAndTheService) {
    // The deadline rows add up to exactly 30000 ms from the call: 29999 + 1, then 10000 + 120 +
    // 19880 with the tick in the middle, then 120 + 29880. The 30 s thus cover the prompt, the
    // wait for the front and the locating together, and no phase starts the count again.
    const Sequence sequences[] = {
        {"allowed, then a fix",
         {"current", "tick", "tick", "access allowed", "tick", "tick", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk}},
        {"denied at the prompt", {"current", "access denied", "tick"}, {"asks access", "#1 denied"}},
        {"the prompt's answer is unspecified",
         {"current", "access unspecified", "tick"},
         {"asks access", "#1 unavailable"}},
        {"not in front when asked: no prompt", {"behind", "current"}, {"#1 cancelled"}},
        {"without prompt in a fresh process", {"ifAuthorized"}, {"#1 denied"}},
        {"without prompt once a prompt was allowed",
         {"current", "access allowed", "tick", "fix", "tick", "ifAuthorized", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk, "locator", "position 5000/25000", "#2 " + kOk}},
        {"a denied prompt authorises nothing",
         {"current", "access denied", "tick", "ifAuthorized"},
         {"asks access", "#1 denied", "#2 denied"}},
        {"a second call while one runs",
         {"current", "current", "ifAuthorized", "access allowed", "tick", "fix", "tick"},
         {"asks access", "#2 busy", "#3 busy", "locator", "position 5000/25000", "#1 " + kOk}},
        {"allowed while behind: waits for the front",
         {"current", "behind", "access allowed", "tick", "tick", "front", "tick", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk}},
        {"focus lost while asking: the prompt goes on",
         {"current", "unfocus", "behind", "tick", "access allowed", "tick", "unfocus", "front", "tick", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk}},
        {"focus lost while locating: the fix still comes",
         {"current", "access allowed", "tick", "unfocus", "activate", "restore", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk}},
        {"minimised while asking",
         {"current", "minimise", "tick"},
         {"asks access", "access cancelled", "#1 cancelled"}},
        {"hidden while waiting for the front",
         {"current", "behind", "access allowed", "tick", "hide", "front", "tick"},
         {"asks access", "#1 cancelled"}},
        {"minimised while locating",
         {"current", "access allowed", "tick", "minimise", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "position cancelled", "#1 cancelled"}},
        {"hidden or minimised while idle",
         {"hide", "minimise", "current", "access allowed", "tick", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 " + kOk}},
        {"cancel while idle", {"cancel"}, {}},
        {"cancel while asking, then a new call",
         {"current", "cancel", "current", "access allowed", "tick", "fix", "tick"},
         {"asks access", "access cancelled", "#1 cancelled", "asks access", "locator", "position 5000/25000",
          "#2 " + kOk}},
        {"the deadline is 30 s from the call",
         {"current", "wait 29999", "wait 1"},
         {"asks access", "access cancelled", "#1 timeout"}},
        {"the deadline while waiting for the front",
         {"current", "behind", "wait 10000", "access allowed", "tick", "wait 19880"},
         {"asks access", "#1 timeout"}},
        {"the deadline while locating",
         {"current", "access allowed", "tick", "wait 29880"},
         {"asks access", "locator", "position 5000/25000", "position cancelled", "#1 timeout"}},
        {"location switched off",
         {"switched-off", "current", "access allowed", "tick"},
         {"asks access", "locator", "#1 disabled"}},
        {"no poll timer", {"timers-fail", "current"}, {"#1 unavailable"}},
        {"the window goes while locating",
         {"current", "access allowed", "tick", "destroy"},
         {"asks access", "locator", "position 5000/25000", "position cancelled", "#1 cancelled"}},
        {"authorised once outlives a failed fix",
         {"current", "access allowed", "tick", "position error:800705B4", "tick", "ifAuthorized", "fix", "tick"},
         {"asks access", "locator", "position 5000/25000", "#1 timeout", "locator", "position 5000/25000",
          "#2 " + kOk}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        // A new rig for each row, because an allowed prompt is remembered by the locator and would
        // change the result of "ifAuthorized" in later rows.
        Rig rig;
        for (const std::string& step : sequence.steps) rig.run(step);
        EXPECT_EQ(rig.log, sequence.expected);
        // After "destroy" there is no locator, which counts as idle, so the timer must be gone
        // then as well.
        const bool busy = rig.locator && rig.locator->isBusy();
        EXPECT_EQ(rig.window.timers.contains(kLocationPollTimerId), busy) << "the timer runs only for a call";
    }
}

// The service's failures, as result codes, at each place the service can raise them.
TEST(LocatorTest, ResultCodesOfTheServiceBecomeTheAppsCodes) {
    // Access denied and the system's time-out have app codes of their own; the other results here
    // all become "unavailable".
    const struct Code {
        const char* result;
        const char* code;
    } codes[] = {
        {"80070005", "denied"},       // access denied
        {"800705B4", "timeout"},      // the system's time-out
        {"80004004", "unavailable"},  // aborted
        {"80040154", "unavailable"},  // the geolocation classes are not there
        {"80070490", "unavailable"},
    };
    // Steps in before always get the result code appended, hence the trailing space in
    // "access-throws ". Steps in after get it only if they end with a colon.
    const struct Place {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } places[] = {
        {"the access request cannot start", {"access-throws "}, {"current"}},
        {"the access request ends in error", {}, {"current", "access error:", "tick"}},
        {"no locator can be made", {"locator-throws "}, {"current", "access allowed", "tick"}},
        {"the position request ends in error", {}, {"current", "access allowed", "tick", "position error:", "tick"}},
    };
    for (const Place& place : places) {
        // Each code is tried at each place, 5 × 4 = 20 runs, so the mapping cannot differ between
        // a throw at the start and an error found by polling.
        for (const Code& code : codes) {
            SCOPED_TRACE(std::string(place.what) + ", " + code.result);
            Rig rig;
            for (const std::string& step : place.before) rig.run(step + code.result);
            // "access error:" with 80070005 becomes "access error:80070005", while "tick" and
            // "current" stay as they are.
            for (const std::string& step : place.after) rig.run(step.ends_with(":") ? step + code.result : step);
            // back() on an empty log would be undefined, so the test stops here in that case.
            ASSERT_FALSE(rig.log.empty());
            // Only the last line is compared, because the lines before it depend on the place.
            EXPECT_EQ(rig.log.back(), std::string("#1 ") + code.code);
            EXPECT_FALSE(rig.locator->isBusy());
            EXPECT_FALSE(rig.window.timers.contains(kLocationPollTimerId));
        }
    }
    // A cancelled access request (cancelled by the system, not by us) is read like an error.
    Rig rig;
    // The script has no error code, so result() throws its default 0x80004004, which maps to
    // "unavailable". No "access cancelled" line appears, as the locator itself cancelled nothing.
    for (const char* step : {"current", "access canceled", "tick"}) rig.run(step);
    EXPECT_EQ(rig.log, (Log{"asks access", "#1 unavailable"}));
}

// The channel as the app calls it.
struct Answer {
    // Set last whatever the outcome, so false means that the call is still waiting and the other
    // fields are not yet final.
    bool done = false;
    platform::EncodableValue value;
    std::optional<QString> code;
    std::optional<QString> message;
    bool notImplemented = false;
};

// Both parameters are taken by value, so they live in the coroutine's frame while the call is
// suspended, and the answer outlives whichever side lets go first.
QCoro::Task<void> collect(QCoro::Task<platform::EncodableValue> call, std::shared_ptr<Answer> answer) {
    try {
        answer->value = co_await call;
    } catch (const platform::PlatformException& error) {
        answer->code = error.code();
        answer->message = error.message();
    } catch (const platform::MissingPluginException&) {
        // Also the outcome when nobody serves the channel, which the end of the channel test
        // relies on.
        answer->notImplemented = true;
    }
    answer->done = true;
}

struct ChannelRig : Fixture {
    // Declared before the app channel and the bridge, since both are built from its two ends.
    platform::LocalChannelLink link;
    platform::MethodChannel app{LocationBridge::channelName, link.appSide()};
    std::unique_ptr<LocationBridge> bridge = std::make_unique<LocationBridge>(
        link.hostSide(), window, clock, std::make_unique<FakeLocationPlatform>(script));
    // Keeps the tasks, because a call may stay suspended over several ticks.
    std::vector<QCoro::Task<void>> calls;

    std::shared_ptr<Answer> call(const char* method) {
        auto answer = std::make_shared<Answer>();
        calls.push_back(collect(app.invokeMethod(QString::fromLatin1(method)), answer));
        // Lets the call cross the link and a prompt answer come back, so a call that needs no tick
        // is done on return.
        testing::pumpTurns();
        return answer;
    }
    // Unlike the tick of Rig, this one expects the message to be consumed, so it is meant for
    // times when a call is running.
    void tick() {
        fakeClock.advance(std::chrono::milliseconds(Locator::kPollPeriodMs));
        EXPECT_TRUE(bridge->handleWindowMessage(HostMessage::timer(kLocationPollTimerId)));
        testing::pumpTurns();
    }
};

TEST(LocationChannelTest, AnswersAsTheAppReadsThem) {
    ChannelRig rig;
    // A method the bridge does not know must count as not implemented and not as an error code.
    const std::shared_ptr<Answer> unknown = rig.call("watchPosition");
    EXPECT_TRUE(unknown->done && unknown->notImplemented);
    // Cancelling with nothing to cancel succeeds with a null value.
    const std::shared_ptr<Answer> idleCancel = rig.call("cancel");
    EXPECT_TRUE(idleCancel->done && !idleCancel->code && idleCancel->value.isNull());

    // No prompt has been allowed yet, so this is refused without asking.
    const std::shared_ptr<Answer> fresh = rig.call("positionIfAuthorized");
    ASSERT_TRUE(fresh->done);
    EXPECT_EQ(fresh->code, QStringLiteral("denied"));
    EXPECT_EQ(fresh->message, QString()) << "an empty message";

    const std::shared_ptr<Answer> first = rig.call("currentPosition");
    // Refused at once, while the first call keeps waiting undisturbed.
    const std::shared_ptr<Answer> second = rig.call("currentPosition");
    EXPECT_FALSE(first->done);
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->code, QStringLiteral("busy"));
    rig.script.access->status = OperationStatus::Completed;
    rig.script.access->value = AccessStatus::Allowed;
    // This tick reads the allowed access and starts the position request, which creates the script
    // that the next lines write to. Filling in the position earlier would go through null.
    rig.tick();
    rig.script.position->status = OperationStatus::Completed;
    rig.script.position->value = kFix;
    rig.tick();
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->value, platform::EncodableValue(platform::EncodableMap{{"latitude", kFix.latitude},
                                                                             {"longitude", kFix.longitude}}))
        << "exactly the two keys, as doubles";

    // The window goes with a call waiting: it is answered, and nothing is served any more.
    const std::shared_ptr<Answer> waiting = rig.call("positionIfAuthorized");
    EXPECT_FALSE(waiting->done);
    rig.bridge.reset();
    // The reply is sent while the bridge is destroyed but reaches the waiting coroutine only when
    // the loop turns.
    testing::pumpTurns();
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(waiting->code, QStringLiteral("cancelled"));
    // The replies go over the channel here and not into the log, so the cancelled operation is the
    // last line.
    EXPECT_EQ(rig.log.back(), "position cancelled");
    EXPECT_FALSE(rig.window.timers.contains(kLocationPollTimerId));
    EXPECT_TRUE(rig.call("cancel")->notImplemented);
}

}  // namespace
}  // namespace trivalo::host::location
