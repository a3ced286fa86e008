/*
 * Tests the locator together with QtLocationPlatform, replacing just the Qt position sources, the
 * window and the clock. Rig hands the platform a factory that makes a ScriptedSource from the next
 * script in the queue. A test calls current() to start a lookup and tick() to move time and
 * deliver the poll timer. Requests made to the sources and the final reply go into the same log,
 * so one comparison shows both the answer and how many updates it took.
 */
#include "location/locator.h"
#include "qt_location.h"

#include "host_fakes.h"
#include "voice_fakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace trivalo::host {
namespace {

using fakes::Log;
using location::GeoPoint;
using location::Locator;

const QGeoCoordinate kFix(-22.9068, -43.1729);

// What one position source does when it is asked for an update.
enum class Reaction { Fix, InvalidFix, AccessError, ClosedError, UnknownSourceError, Timeout };

// The defaults describe a working source, which is also what the rig supplies once its scripts run
// out.
struct SourceScript {
    QGeoPositionInfoSource::PositioningMethods methods = QGeoPositionInfoSource::SatellitePositioningMethods;
    Reaction reaction = Reaction::Fix;
};

// A source that answers its update request at once, as the script says; every request is logged.
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    ScriptedSource(SourceScript script, Log& log, int number)
        : QGeoPositionInfoSource(nullptr), _script(script), _log(log), _name("source " + std::to_string(number)) {}

    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return _script.methods; }
    int minimumUpdateInterval() const override { return 0; }
    // Errors travel through the errorOccurred signal alone; asking the source afterwards shows
    // none.
    Error error() const override { return NoError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // The signal is emitted before this call returns, so a receiver has to be connected before it
    // asks, or the answer is lost.
    void requestUpdate(int timeout) override {
        _log.push_back(_name + " asked, " + std::to_string(timeout) + " ms");
        switch (_script.reaction) {
        case Reaction::Fix: emit positionUpdated(QGeoPositionInfo(kFix, QDateTime())); break;
        case Reaction::InvalidFix: emit positionUpdated(QGeoPositionInfo()); break;
        case Reaction::AccessError: emit errorOccurred(AccessError); break;
        case Reaction::ClosedError: emit errorOccurred(ClosedError); break;
        case Reaction::UnknownSourceError: emit errorOccurred(UnknownSourceError); break;
        case Reaction::Timeout: emit errorOccurred(UpdateTimeoutError); break;
        }
    }

private:
    SourceScript _script;
    Log& _log;
    std::string _name;
};

class LoggedReply final : public location::LocationReply {
public:
    explicit LoggedReply(Log& log) : _log(log) {}
    void success(const GeoPoint& point) override {
        // The comparison is exact, so a point that was rounded or had its coordinates swapped on
        // the way shows up as another point.
        _log.push_back(point == GeoPoint{kFix.latitude(), kFix.longitude()} ? "fix" : "another point");
    }
    void error(std::string_view code) override { _log.push_back(std::string(code)); }

private:
    Log& _log;
};

// The locator over Qt Positioning, with sources of the test's own, on the fake clock.
struct Rig {
    explicit Rig(std::deque<SourceScript> scripts) : scripts(std::move(scripts)) {}

    async::FakeClock fakeClock;
    voice::fakes::VoiceClock clock{fakeClock};
    Log windowLog;
    fakes::FakeNativeWindow window{windowLog};
    Log log;
    std::deque<SourceScript> scripts;
    int sources = 0;
    bool inFront = true;
    // Declared last because it takes the window, the clock and callbacks that use the members
    // above. It is built after them and destroyed before them.
    Locator locator{window, clock,
                    std::make_unique<QtLocationPlatform>(
                        [this] { return inFront; },
                        [this] {
                            SourceScript script = scripts.empty() ? SourceScript{} : scripts.front();
                            if (!scripts.empty()) scripts.pop_front();
                            // The counter gives each source its own number, so the log tells a
                            // repeated request from one made to a new source.
                            return std::make_unique<ScriptedSource>(script, log, ++sources);
                        },
                        clock)};

    void current() { locator.currentPosition(std::make_unique<LoggedReply>(log)); }
    void tick(int64_t ms = Locator::kPollPeriodMs) {
        // Time moves first, so the poll sees the new time. The message is sent just when the
        // window holds the timer, as a real window would do; otherwise the tick merely moves the
        // clock.
        fakeClock.advance(std::chrono::milliseconds(ms));
        if (!window.timers.contains(kLocationPollTimerId)) return;
        locator.handleWindowMessage(HostMessage::timer(kLocationPollTimerId));
    }
};

// The first update doubles as the question for consent: a fix means allowed, and each error maps
// to its own reply. The first row logs one request, which shows that the fix is used as the
// position too. A source without positioning methods is not asked at all, so its scripted fix
// plays no part.
TEST(QtLocationPlatformTest, TheConsentUpdateDecidesTheAccess) {
    const auto none = QGeoPositionInfoSource::NoPositioningMethods;
    const auto all = QGeoPositionInfoSource::AllPositioningMethods;
    const struct Case {
        const char* what;
        SourceScript first;
        Log expected;
    } cases[] = {
        {"a fix allows, and the locator takes it", {all, Reaction::Fix}, {"source 1 asked, 30000 ms", "fix"}},
        {"the user refuses", {all, Reaction::AccessError}, {"source 1 asked, 30000 ms", "denied"}},
        {"the service went away", {all, Reaction::ClosedError}, {"source 1 asked, 30000 ms", "unavailable"}},
        {"the source failed", {all, Reaction::UnknownSourceError}, {"source 1 asked, 30000 ms", "unavailable"}},
        {"no answer in time", {all, Reaction::Timeout}, {"source 1 asked, 30000 ms", "timeout"}},
        {"an update without a point", {all, Reaction::InvalidFix}, {"source 1 asked, 30000 ms", "unavailable"}},
        {"no location service behind the source", {none, Reaction::Fix}, {"unavailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig({c.first});
        rig.current();
        // One poll is enough for each of these cases to reach its reply.
        rig.tick();
        EXPECT_EQ(rig.log, c.expected);
        EXPECT_FALSE(rig.locator.isBusy());
    }
}

// Keeping the window out of sight after consent lets the first fix grow old before the locator may
// use it. The second source then reveals the choice: a reused fix leaves no second request in the
// log.
TEST(QtLocationPlatformTest, TheLocatorReusesTheConsentFixOnlyWithinItsMaximumAge) {
    const auto all = QGeoPositionInfoSource::AllPositioningMethods;
    const auto none = QGeoPositionInfoSource::NoPositioningMethods;
    const struct Case {
        const char* what;
        // Added to the poll period that the first tick has already used. For the first row that
        // makes exactly 5000 ms since the call, which still counts as fresh; the next row goes
        // past it. The last row adds no time, so its refusal comes from the missing positioning
        // methods and not from age.
        int64_t behindMs;
        SourceScript second;
        Log expected;
    } cases[] = {
        {"5 s old", 5'000 - Locator::kPollPeriodMs, {all, Reaction::Timeout}, {"source 1 asked, 30000 ms", "fix"}},
        {"older: a new update", 5'001, {all, Reaction::Timeout},
         {"source 1 asked, 30000 ms", "source 2 asked, 25000 ms", "timeout"}},
        {"older, and the new update comes", 6'000, {all, Reaction::Fix},
         {"source 1 asked, 30000 ms", "source 2 asked, 25000 ms", "fix"}},
        {"the user switched location off meanwhile", 0, {none, Reaction::Fix},
         {"source 1 asked, 30000 ms", "disabled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig({{all, Reaction::Fix}, c.second});
        rig.current();
        rig.inFront = false;
        rig.tick();  // allowed, waiting for the window
        rig.inFront = true;
        rig.tick(c.behindMs);
        // Gives a newly asked update one more poll to be picked up. Where the timer is already
        // gone, this changes nothing in the log.
        rig.tick();
        EXPECT_EQ(rig.log, c.expected);
        EXPECT_FALSE(rig.locator.isBusy());
    }
}

}  // namespace
}  // namespace trivalo::host
