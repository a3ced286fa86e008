/*
 * Drives the voice notes bridge from the app's end of an in-process channel and checks both its
 * answers and what it asks of the host. A Fixture joins the bridge to a FakePlatform, which takes
 * its behaviour from a shared World and records calls in one ordered log. Waveform reads finish
 * through a message posted to the window, which the fake platform delivers through the Qt event
 * loop. World settings must be in place before the call that uses them. The last test puts the
 * real session, with faked devices, behind the same channel.
 */
#include "voice_notes_bridge.h"

#include "host_fakes.h"
#include "voice_fakes.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "core/platform/standard_method_codec.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace trivalo::host {
namespace {

using platform::EncodableMap;
using platform::EncodableValue;

using fakes::Log;

// A session that logs what the bridge asks of it and fails where a test says so.
class FakeSession final : public voice::NoteSession {
public:
    // The failures are copied when the session is made, so later changes to the World's table do
    // not reach it.
    FakeSession(Log& log, std::map<std::string, const char*> failures, voice::SessionEvents& events)
        : events(events), _log(log), _failures(std::move(failures)) {}
    ~FakeSession() override { _log.push_back("session destroyed"); }

    // Public so that a test can raise events as the session would.
    voice::SessionEvents& events;

    void start(const std::string& id) override { act("start", id); }
    voice::Recording stop(const std::string& id) override {
        act("stop", id);
        // The path holds an accented letter as two UTF-8 bytes, so the test notices if the bridge
        // converts it with another encoding.
        return {"/notes/voice-\xc3\xa9.m4a", 1'234, 5'678};
    }
    void play(const std::string& id) override { act("play", id); }
    void stopPlayback(const std::string& id) override { act("stopPlayback", id); }
    void discard(const std::string& id) override { act("discard", id); }
    bool handleWindowMessage(const HostMessage& message) override {
        _log.push_back("session saw message " + std::to_string(message.platformId));
        // Only message 77 is claimed, which lets a test tell a passed-on answer from a fixed one.
        return message.platformId == 77;
    }

private:
    // Logged before failing, so a refused call still shows that it reached the session. A method
    // without an entry succeeds, a text is thrown as a voice::Error code, and a null entry throws
    // some other exception.
    void act(const std::string& what, const std::string& id) {
        _log.push_back(what + " " + id);
        const auto failure = _failures.find(what);
        if (failure == _failures.end()) return;
        if (failure->second == nullptr) throw std::runtime_error("unexpected");
        throw voice::Error(failure->second);
    }

    Log& _log;
    std::map<std::string, const char*> _failures;
};

// Reads forever without a sample, so a read runs until the bridge cancels it.
class EndlessStream final : public voice::DecodedStream {
public:
    voice::PcmFormat format() const override { return {true, 8'000, 1, 16}; }
    std::optional<voice::DecodedRead> read() override {
        // The pause keeps the endless loop from using a whole processor core while a test waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return voice::DecodedRead{};
    }
};

// One second of a 1,000-sample spike at 8 kHz.
class ToneStream final : public voice::DecodedStream {
public:
    voice::PcmFormat format() const override { return {true, 8'000, 1, 16}; }
    std::optional<voice::DecodedRead> read() override {
        _samples.assign(8'000, 0);
        // Frame 4,000 at 8 kHz is half a second in: of 48 bins over 1,000 ms that is bin 24. The
        // peak gives (16,384 * 255 + 16,384) / 32,768 = level 128.
        _samples[4'000] = 16'384;
        // The read points into the member vector, which must stay unchanged while the bytes are in
        // use. The stream ends with this same read.
        return voice::DecodedRead{false, true, 0,
                                  {reinterpret_cast<const std::uint8_t*>(_samples.data()), _samples.size() * 2}};
    }

private:
    std::vector<std::int16_t> _samples;
};

class FakeDecoder final : public voice::LevelsDecoder {
public:
    // Atomic because the test's thread sets it while the bridge's worker may be opening a stream.
    // It is looked at on opening, so a stream that is already open keeps its kind.
    std::atomic<bool> endless{false};
    std::unique_ptr<voice::DecodedStream> open(const std::filesystem::path&) override {
        if (endless) return std::make_unique<EndlessStream>();
        return std::make_unique<ToneStream>();
    }
};

// Outlives the bridge and its platform, which is handed a reference; a test can therefore read the
// log and the counters after the bridge is gone.
struct World {
    Log log;
    bool foreground = true;
    bool factoryFails = false;
    std::map<std::string, const char*> failures;
    // Zero stands for having no ready message, and the bridge then answers a waveform read with
    // none at once.
    std::uint32_t readyMessage = 0xC123;
    FakeDecoder decoder;
    // Not owned: the bridge holds the session, and this pointer is good only as long as it does.
    FakeSession* session = nullptr;
    // The window's thread: posted messages are delivered through the event loop, to whichever
    // bridge is current then.
    VoiceNotesBridge* bridge = nullptr;
    // Atomic because the waveform worker posts while the test's thread reads the count.
    std::atomic<int> posted{0};
};

class FakePlatform final : public VoiceNotesPlatform {
public:
    explicit FakePlatform(World& world) : _world(world) {}

    std::unique_ptr<voice::NoteSession> makeSession(voice::SessionEvents& events) override {
        // Logged before the failure, so a second attempt after a failed one is visible in the log.
        _world.log.push_back("session made");
        if (_world.factoryFails) throw voice::Error("recording_failed");
        auto session = std::make_unique<FakeSession>(_world.log, _world.failures, events);
        // Taken before ownership passes to the bridge, as the pointer cannot be read from the
        // moved unique_ptr afterwards.
        _world.session = session.get();
        return session;
    }
    bool isForeground() override { return _world.foreground; }
    std::uint32_t waveformReadyMessage() const override { return _world.readyMessage; }
    bool postToWindow(const HostMessage& message) override {
        ++_world.posted;
        // The queued call captures the World and not this platform, because the bridge owns the
        // platform and both may be gone when the event loop gets to it. The World itself must
        // still be alive then.
        World* world = &_world;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [world, message] {
                // A message that arrives after the bridge was destroyed finds null here and is
                // dropped.
                if (world->bridge != nullptr) world->bridge->handleWindowMessage(message);
            },
            Qt::QueuedConnection);
        return true;
    }
    voice::LevelsDecoder& levelsDecoder() override { return _world.decoder; }

private:
    World& _world;
};

// What one call answered, in a form a table can hold.
struct Answer {
    std::variant<std::monostate, EncodableValue, std::pair<QString, QString>> value;  // none = not implemented

    // Without an argument this is success with a null value, which is not equal to
    // notImplemented().
    static Answer ok(EncodableValue value = {}) { return {std::move(value)}; }
    // The default text is the one expected with every code in these tests but invalid_id. Equality
    // covers code and text, so a wrong text fails a test as well.
    static Answer error(const char* code, const char* message = "Voice note operation failed.") {
        return {std::pair<QString, QString>(QString::fromLatin1(code), QString::fromLatin1(message))};
    }
    static Answer notImplemented() { return {}; }
    friend bool operator==(const Answer&, const Answer&) = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    if (std::holds_alternative<std::monostate>(answer.value)) return out << "not implemented";
    if (const auto* error = std::get_if<std::pair<QString, QString>>(&answer.value)) {
        return out << "error " << error->first.toStdString() << " / " << error->second.toStdString();
    }
    // A value is printed as its encoded bytes in hex, which shows differences of type as well as
    // of content.
    return out << "value " << platform::StandardMethodCodec::encodeSuccessEnvelope(std::get<EncodableValue>(answer.value)).toHex().toStdString();
}

class Fixture {
public:
    Fixture() { make(); }
    ~Fixture() { destroy(); }

    void make() {
        bridge = std::make_unique<VoiceNotesBridge>(link.hostSide(), std::make_unique<FakePlatform>(world));
        world.bridge = bridge.get();
    }
    // The World's pointer is cleared first, so no message is delivered to a bridge on its way out.
    // Calling this twice does no harm, which the destructor relies on after a test has destroyed
    // the bridge itself.
    void destroy() {
        world.bridge = nullptr;
        bridge.reset();
    }

    // Waits for the answer and turns the channel's exceptions into an Answer, so that success,
    // error and a missing method can be compared in one table. A missing error text becomes an
    // empty one.
    Answer call(const char* method, EncodableValue arguments = EncodableMap{{"id", "note-1"}}) {
        const platform::MethodChannel channel(VoiceNotesBridge::channelName, link.appSide());
        try {
            return Answer::ok(testing::waitForTask(channel.invokeMethod(QString::fromLatin1(method), arguments)));
        } catch (const platform::PlatformException& error) {
            return Answer::error(error.code().toLatin1().constData(), error.message().value_or(QString()).toLatin1().constData());
        } catch (const platform::MissingPluginException&) {
            return Answer::notImplemented();
        }
    }

    // The host-to-app calls the app saw, as "name {arguments}" lines.
    Log appCalls;
    void listenOnApp() {
        // The handler keeps a pointer to this fixture, so the fixture must stay where it is while
        // the link can deliver calls.
        link.appSide().setMessageHandler(VoiceNotesBridge::channelName, [this](const QByteArray& message, platform::BinaryReply reply) {
            const platform::MethodCall call = platform::StandardMethodCodec::decodeMethodCall(message);
            std::string line = call.method.toStdString();
            // Reads every argument as text, which fits the id and reason the session events carry.
            for (const auto& [key, value] : call.arguments.get<EncodableMap>()) {
                line += " " + key.get<QString>().toStdString() + "=" + value.get<QString>().toStdString();
            }
            appCalls.push_back(line);
            reply(std::nullopt);
        });
    }

    platform::LocalChannelLink link;
    World world;
    std::unique_ptr<VoiceNotesBridge> bridge;
};

const Answer kNone = Answer::ok();
// The one error here with its own text, so it cannot be mistaken for a failure of the session.
const Answer kInvalidId = Answer::error("invalid_id", "Invalid voice note id.");

TEST(VoiceNotesBridgeTest, NoteIdsAreCheckedBeforeAnyMethodRuns) {
    const std::string spaced = " \t\n\r";
    // The limit counts UTF-8 bytes, not characters: 64 two-byte letters make 128 and pass, 65 make
    // 130 and do not. An id of nothing but blanks is refused, while one letter among them is
    // enough.
    const struct Case {
        const char* what;
        EncodableValue arguments;
        bool valid;
    } cases[] = {
        {"128 bytes", EncodableMap{{"id", QString(128, QLatin1Char('a'))}}, true},
        {"64 two-byte characters", EncodableMap{{"id", QString(64, QChar(0xE9))}}, true},
        {"one letter among blanks", EncodableMap{{"id", " \tx\r\n"}}, true},
        {"129 bytes", EncodableMap{{"id", QString(129, QLatin1Char('a'))}}, false},
        {"65 two-byte characters (130 bytes)", EncodableMap{{"id", QString(65, QChar(0xE9))}}, false},
        {"empty", EncodableMap{{"id", ""}}, false},
        {"three blanks", EncodableMap{{"id", "   "}}, false},
        {"blanks, tabs and line ends", EncodableMap{{"id", QString::fromStdString(spaced)}}, false},
        {"a number", EncodableMap{{"id", 7}}, false},
        {"missing", EncodableMap{{"path", "x"}}, false},
        {"not a map", EncodableValue("note-1"), false},
        {"no arguments", EncodableValue(), false},
    };
    for (const char* method : {"start", "stop", "play", "stopPlayback", "discard", "cancel"}) {
        for (const Case& c : cases) {
            // A new bridge for each pair of method and id, so a session made by an accepted start
            // cannot affect the next case.
            Fixture f;
            const Answer answer = f.call(method, c.arguments);
            if (c.valid) {
                // A valid id may still meet another error: stop, for instance, answers
                // no_recording because nothing was started.
                EXPECT_NE(answer, kInvalidId) << method << ": " << c.what;
            } else {
                EXPECT_EQ(answer, kInvalidId) << method << ": " << c.what;
                EXPECT_TRUE(f.world.log.empty()) << "nothing ran: " << method << ": " << c.what;
            }
        }
    }
}

TEST(VoiceNotesBridgeTest, CallsReachTheSessionOrFailAsTheChannelSays) {
    const EncodableValue stopped =
        EncodableMap{{"path", QStringLiteral("/notes/voice-\u00e9.m4a")}, {"durationMs", 1'234}, {"size", 5'678}};
    struct Step {
        const char* method;
        Answer expected;
        Log log;  // what the fakes did for this call
    };
    // The steps of a case share one bridge. The session is made by the first start and kept, so
    // "session made" appears once in a take. Without a session, stop and play fail, while
    // stopPlayback, discard and cancel succeed and do nothing.
    const struct Case {
        const char* what;
        bool foreground;
        bool factoryFails;
        std::map<std::string, const char*> failures;
        std::vector<Step> steps;
    } cases[] = {
        {"a take: start, stop twice, preview, discard", true, false, {},
         {{"start", kNone, {"session made", "start note-1"}},
          {"stop", Answer::ok(stopped), {"stop note-1"}},
          {"stop", Answer::ok(stopped), {"stop note-1"}},
          {"play", kNone, {"play note-1"}},
          {"stopPlayback", kNone, {"stopPlayback note-1"}},
          {"discard", kNone, {"discard note-1"}},
          {"cancel", kNone, {"cancel note-1"}}}},
        {"no session yet", true, false, {},
         {{"stop", Answer::error("no_recording"), {}},
          {"play", Answer::error("no_recording"), {}},
          {"stopPlayback", kNone, {}},
          {"discard", kNone, {}},
          {"cancel", kNone, {}}}},
        {"in the background: start and play are refused before the session", false, false, {},
         {{"start", Answer::error("audio_unavailable"), {}},
          {"play", Answer::error("audio_unavailable"), {}},
          {"stop", Answer::error("no_recording"), {}}}},
        {"the factory fails, and no session is kept", true, true, {},
         {{"start", Answer::error("recording_failed"), {"session made"}},
          {"start", Answer::error("recording_failed"), {"session made"}}}},
        {"session errors travel with their code", true, false, {{"start", "busy"}, {"stop", "too_short"}, {"play", "playback_failed"}},
         {{"start", Answer::error("busy"), {"session made", "start note-1"}},
          {"stop", Answer::error("too_short"), {"stop note-1"}},
          {"play", Answer::error("playback_failed"), {"play note-1"}}}},
        {"any other failure is a failed recording", true, false, {{"start", nullptr}},
         {{"start", Answer::error("recording_failed"), {"session made", "start note-1"}}}},
        {"unknown methods are not implemented", true, false, {},
         {{"pause", Answer::notImplemented(), {}}, {"START", Answer::notImplemented(), {}}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Set before the first step, because the start that makes the session also copies the
        // failures.
        f.world.foreground = c.foreground;
        f.world.factoryFails = c.factoryFails;
        f.world.failures = c.failures;
        for (const Step& step : c.steps) {
            // Cleared before each call, so the comparison covers what this step did and nothing
            // earlier.
            f.world.log.clear();
            EXPECT_EQ(f.call(step.method), step.expected) << c.what << ": " << step.method;
            Log expected = step.log;
            // "cancel" is the session's discard.
            for (std::string& line : expected) {
                if (line == "cancel note-1") line = "discard note-1";
            }
            EXPECT_EQ(f.world.log, expected) << c.what << ": " << step.method;
        }
    }
}

TEST(VoiceNotesBridgeTest, SessionEventsReachTheAppAndMessagesReachTheSession) {
    Fixture f;
    f.listenOnApp();
    // The session, and with it the events object, exists only after a start.
    ASSERT_EQ(f.call("start"), kNone);
    voice::SessionEvents& events = f.world.session->events;
    events.send("interrupted", "note-1", "background");
    // An event without a reason reaches the app with no reason key at all, as the expected line
    // shows.
    events.send("limitReached", "note-1", std::nullopt);
    events.send("playbackEnded", "note-1", "playback_failed");
    // The calls travel through the event loop, so the test has to run it until all three have
    // arrived.
    ASSERT_TRUE(testing::pumpUntil([&] { return f.appCalls.size() == 3; }));
    EXPECT_EQ(f.appCalls, (Log{"interrupted id=note-1 reason=background", "limitReached id=note-1",
                               "playbackEnded id=note-1 reason=playback_failed"}));

    f.world.log.clear();
    HostMessage timer = HostMessage::of(HostMessageKind::Other);
    timer.platformId = 77;
    EXPECT_TRUE(f.bridge->handleWindowMessage(timer)) << "the session's answer is the bridge's";
    HostMessage stray = HostMessage::of(HostMessageKind::Other);
    stray.platformId = f.world.readyMessage;
    // The message number is this bridge's own, but no read is pending that the 1 could belong to.
    // The bridge passes it on to the session, which does not claim it.
    stray.wParam = 1;
    EXPECT_FALSE(f.bridge->handleWindowMessage(stray)) << "a ready message for another bridge goes on";
    EXPECT_EQ(f.world.log, (Log{"session saw message 77", "session saw message " + std::to_string(f.world.readyMessage)}));

    f.world.log.clear();
    // Destroying the bridge must also end the session it owns, and nothing else may be logged on
    // the way.
    f.destroy();
    EXPECT_EQ(f.world.log, Log{"session destroyed"});
}

class WaveformTest : public ::testing::Test {
protected:
    WaveformTest() {
        // The name has the form the levels reader accepts and the file is not empty, so a read
        // gets as far as the fake decoder.
        cached = QString::fromStdString((std::filesystem::path(dir.path().toStdString()) / (std::string(64, '0') + ".attachment")).string());
        std::ofstream(cached.toStdString()) << "aac";
    }
    QTemporaryDir dir;
    QString cached;
};

TEST_F(WaveformTest, ReadsRunOneAtATimeAndAnswerLevelsOrNone) {
    QByteArray levels(48, 0);
    // Levels travel as bytes; 128 does not fit a signed char, so the cast keeps its bit pattern.
    levels[24] = static_cast<char>(128);
    const EncodableMap valid{{"path", cached}, {"durationMs", 1'000}};
    // Malformed arguments are answered without a post. A well-formed request for an unusable path
    // still goes through the worker and posts once, although its answer is none as well.
    const struct Case {
        const char* what;
        EncodableValue arguments;
        std::uint32_t readyMessage;
        Answer expected;
        bool byWorker;
    } cases[] = {
        {"a cached voice note", valid, 0xC123, Answer::ok(levels), true},
        {"a file that gives no levels", EncodableMap{{"path", "/nowhere/x"}, {"durationMs", 1'000}}, 0xC123, kNone, true},
        {"no duration", EncodableMap{{"path", cached}}, 0xC123, kNone, false},
        {"the duration as text", EncodableMap{{"path", cached}, {"durationMs", "1000"}}, 0xC123, kNone, false},
        {"a duration beyond 32 bits", EncodableMap{{"path", cached}, {"durationMs", std::int64_t{1} << 32}}, 0xC123, kNone, false},
        {"the path as bytes", EncodableMap{{"path", QByteArray("/x")}, {"durationMs", 1'000}}, 0xC123, kNone, false},
        {"not a map", EncodableValue("x"), 0xC123, kNone, false},
        {"no ready message", valid, 0, kNone, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.world.readyMessage = c.readyMessage;
        // The wait ends with the answer, so for a worker's read the post has already been counted
        // when the next line looks at it.
        EXPECT_EQ(f.call("readWaveform", c.arguments), c.expected) << c.what;
        EXPECT_EQ(f.world.posted, c.byWorker ? 1 : 0) << "answered at once or by the worker: " << c.what;
    }

    // A second read while one is pending is answered none at once; the first still answers.
    Fixture f;
    // Set before the first read, which then stays pending until the bridge is destroyed.
    f.world.decoder.endless = true;
    const platform::MethodChannel channel(VoiceNotesBridge::channelName, f.link.appSide());
    std::optional<EncodableValue> first;
    // Kept alive while the task runs: a coroutine reaches its captures through the closure.
    const auto readFirst = [&]() -> QCoro::Task<void> {
        first = co_await channel.invokeMethod(QStringLiteral("readWaveform"), valid);
    };
    // A QCoro task starts running at once, so the call is already sent when this returns. Turning
    // the event loop next lets it reach the bridge ahead of the second one.
    auto firstRead = readFirst();
    testing::pumpTurns();
    EXPECT_EQ(f.call("readWaveform", valid), kNone);
    EXPECT_FALSE(first.has_value());
    // Ends the endless read: the pending call must then be answered with a null value instead of
    // being left open.
    f.destroy();
    ASSERT_TRUE(testing::pumpUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, EncodableValue());
}

TEST_F(WaveformTest, ABridgeDestroyedMidReadAnswersNone) {
    Fixture f;
    f.world.decoder.endless = true;
    const platform::MethodChannel channel(VoiceNotesBridge::channelName, f.link.appSide());
    std::optional<EncodableValue> answer;
    // Keeps an exception apart from an answer. Without the catch, a failed call would set neither
    // variable and the wait below would run out with no cause shown.
    std::exception_ptr failure;
    const EncodableValue arguments = EncodableMap{{"path", cached}, {"durationMs", 1'000}};
    const auto readOnce = [&]() -> QCoro::Task<void> {
        try {
            answer = co_await channel.invokeMethod(QStringLiteral("readWaveform"), arguments);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    auto reading = readOnce();
    testing::pumpTurns();
    f.destroy();
    // Either outcome ends the wait, and the checks after it tell which one came.
    ASSERT_TRUE(testing::pumpUntil([&] { return answer.has_value() || failure != nullptr; }));
    EXPECT_EQ(failure, nullptr) << "not \"not implemented\"";
    EXPECT_EQ(answer, EncodableValue()) << "no levels";
    EXPECT_EQ(f.world.posted, 0) << "a cancelled read posts nothing";
}

// The bridge over the real session (its devices faked): what the app sees of a take, and of the
// window going to the background in the middle of one.
TEST(VoiceNotesBridgeTest, ATakeThroughTheRealSession) {
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "VoiceNotes";
    // The window, the clocks and the folder are declared before the fixture, so they outlive the
    // bridge and the session that refer to them.
    fakes::Log windowLog;
    fakes::FakeNativeWindow window(windowLog);
    async::FakeClock clock;
    voice::fakes::VoiceClock voiceClock(clock);

    class SessionPlatform final : public VoiceNotesPlatform {
    public:
        SessionPlatform(fakes::FakeNativeWindow& window, std::filesystem::path folder, const voice::Clock& clock)
            : _window(window), _folder(std::move(folder)), _clock(clock) {}
        std::unique_ptr<voice::NoteSession> makeSession(voice::SessionEvents& events) override {
            voice::Session::Platform parts{std::make_unique<voice::fakes::FakeMicrophone>(),
                                           std::make_unique<voice::fakes::FakeEncoding>(),
                                           std::make_unique<voice::fakes::FakePlayers>()};
            // The devices move into the session and belong to it from then on; the window and
            // clock stay the test's own.
            return std::make_unique<voice::RecordingNoteSession>(
                std::make_unique<voice::Session>(_window, _folder, std::move(parts), events, _clock));
        }
        // Always in front, so a start is not refused here and the background can come only from
        // the window message sent further down.
        bool isForeground() override { return true; }
        std::uint32_t waveformReadyMessage() const override { return 0; }
        bool postToWindow(const HostMessage&) override { return false; }
        // No waveform is read in this test, and a request for the decoder would end the whole run
        // at once.
        voice::LevelsDecoder& levelsDecoder() override { std::abort(); }

    private:
        fakes::FakeNativeWindow& _window;
        std::filesystem::path _folder;
        const voice::Clock& _clock;
    };

    Fixture f;
    // The fixture's own bridge goes first, so that one bridge at a time answers on the channel.
    // The World's pointer stays null, and the test hands window messages to the new bridge
    // directly.
    f.destroy();
    f.bridge = std::make_unique<VoiceNotesBridge>(f.link.hostSide(), std::make_unique<SessionPlatform>(window, folder, voiceClock));
    f.listenOnApp();
    const auto notes = [&] {
        std::vector<std::string> names;
        // The folder may not exist yet, and a directory iterator on a missing folder would throw.
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        }
        return names;
    };
    const auto pump = [&](int turns) {
        for (int i = 0; i < turns; ++i) {
            // Time moves before the timer message, so the session finds a full interval gone at
            // each turn.
            clock.advance(std::chrono::milliseconds(voice::kPumpIntervalMs));
            f.bridge->handleWindowMessage(HostMessage::timer(voice::kPumpTimerId));
        }
    };

    ASSERT_EQ(f.call("start"), kNone);
    // A second note cannot start while the first is recording, and the refusal leaves the first
    // one running, as the stop below shows.
    EXPECT_EQ(f.call("start", EncodableMap{{"id", "note-2"}}), Answer::error("busy"));
    pump(10);
    const Answer stopped = f.call("stop");
    // Stops the test here if stop failed, since the next line would throw on an error answer.
    ASSERT_TRUE(std::holds_alternative<EncodableValue>(stopped.value)) << stopped;
    const EncodableMap result = std::get<EncodableValue>(stopped.value).get<EncodableMap>();
    const QString path = result.value("path").get<QString>();
    EXPECT_TRUE(std::filesystem::exists(path.toStdString())) << "the note stays until it is discarded";
    // The length comes from measuring the written file, not from the ten turns: the fake encoder
    // reports 12,340,000 ticks, and divided by 10,000 that is 1,234 ms.
    EXPECT_EQ(result.value("durationMs"), EncodableValue(1'234));
    EXPECT_EQ(f.call("stop"), stopped) << "the same result again";
    ASSERT_EQ(f.call("discard"), kNone);
    EXPECT_TRUE(notes().empty());

    ASSERT_EQ(f.call("start", EncodableMap{{"id", "note-3"}}), kNone);
    pump(3);
    // A take in progress already has its file on disk, which gives the check after the
    // interruption something to miss.
    EXPECT_EQ(notes().size(), 1u);
    // The session ends the take on this message, yet the bridge answers false so that the window
    // still does its own work.
    EXPECT_FALSE(f.bridge->handleWindowMessage(HostMessage::toBackground(HostMessageKind::Resize)))
        << "the window goes on handling a minimise";
    EXPECT_TRUE(notes().empty()) << "the partial take is deleted";
    ASSERT_TRUE(testing::pumpUntil([&] { return !f.appCalls.empty(); }));
    EXPECT_EQ(f.appCalls, Log{"interrupted id=note-3 reason=background"});
    // An interrupted take leaves nothing to stop, even under its own id.
    EXPECT_EQ(f.call("stop", EncodableMap{{"id", "note-3"}}), Answer::error("no_recording"));
    f.bridge.reset();
}

}  // namespace
}  // namespace trivalo::host
