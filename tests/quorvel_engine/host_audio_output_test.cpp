/*
 * Checks how a playout output is chosen, reported and lost, first through the host's channels and
 * then on the audio devices themselves. In the fixture a call leaves on the app side of an
 * in-process link, a handler on the host side looks it up in the shared method table, and the
 * reply or a PlatformException comes back through waitForTask. Events travel the other way and are
 * collected by name. The device tests register a transport that supplies samples and read frame
 * counters to see where the sound goes. The halves have to be built before a call is made, and
 * they are released before the core, link and table they work on.
 */
#include "quorvel_engine/host_audio_output.h"
#include "quorvel_engine/host_event_stream.h"
#include "quorvel_engine/host_media.h"
#include "quorvel_engine/qt_audio_device.h"
#include "quorvel_engine/synthetic_audio_device.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace trivalo::quorvel_engine {
namespace {

using namespace std::chrono_literals;
using platform::EncodableList;
using platform::EncodableMap;
using platform::EncodableValue;
using platform::PlatformException;

// The ids the synthetic device lists, in this order. The first is also the output it plays on
// while nothing is chosen.
const QString kFirst = QStringLiteral("counting-sink");
const QString kSecond = QStringLiteral("second-counting-sink");
// The whole state map when nothing is chosen. It has no deviceId key, so comparing with it also
// shows that an old id is no longer reported.
const EncodableMap kDefault{{"status", "default"}};

// The audio output half over a real engine core with the synthetic device, reached as the app
// reaches it: method calls on "Quorvel.Method" and the general events on "Quorvel.Event".
class HostAudioOutputTest : public ::testing::Test {
protected:
    // The general event stream is put into the context before either half is built from it, and
    // the listener is added last, once both halves exist.
    HostAudioOutputTest() {
        context.generalEvents = &generalEvents;
        hostChannel.setMethodCallHandler([this](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
            // A false return means that no entry took the call and the result is still here to be
            // answered. Without the notImplemented reply the app's task would wait for an answer
            // that nobody sends.
            if (!methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
        });
        media = std::make_unique<HostMedia>(context, CameraChoice::none);
        audioOutput = std::make_unique<HostAudioOutput>(context);
        events = appEvents.listen([this](const EncodableValue& event) {
            eventNames << event.get<EncodableMap>().value("event").get<QString>();
        });
    }

    // The halves go in the reverse order of their construction. The pump then lets work that is
    // already queued run while the link and the channels still exist.
    ~HostAudioOutputTest() override {
        audioOutput.reset();
        media.reset();
        testing::pumpTurns();
    }

    // Waits for the reply. An error reply comes out as a PlatformException thrown here, which is
    // what the refusal tests catch.
    EncodableValue call(const QString& method, const EncodableMap& arguments = {}) {
        return testing::waitForTask(app.invokeMethod(method, arguments));
    }

    EncodableValue confirmed() { return call(QStringLiteral("getWindowsAudioOutputState")); }

    SyntheticAudioDevice& device() { return *core.syntheticAudioDevice; }

    // The order of these members matters: the stream, the context and both channels are built from
    // core, link or methods, so those three come first and are destroyed after their users.
    EngineCore core;
    platform::LocalChannelLink link;
    HostMethodTable methods;
    HostEventStream generalEvents{link.hostSide(), QStringLiteral("Quorvel.Event")};
    HostContext context{core, link.hostSide(), methods};
    platform::MethodChannel hostChannel{QStringLiteral("Quorvel.Method"), link.hostSide()};
    platform::MethodChannel app{QStringLiteral("Quorvel.Method"), link.appSide()};
    platform::EventChannel appEvents{QStringLiteral("Quorvel.Event"), link.appSide()};
    std::unique_ptr<HostMedia> media;
    std::unique_ptr<HostAudioOutput> audioOutput;
    platform::EventSubscription events;
    QStringList eventNames;
};

// Goes from the default to an explicit choice and back, and compares the device with the reported
// state after each step, so neither can change without the other.
TEST_F(HostAudioOutputTest, ASelectionSwitchesTheDeviceAndIsWhatTheStateReports) {
    QStringList listed;
    const EncodableValue sources = call(QStringLiteral("getSources")).get<EncodableMap>().value("sources");
    for (const EncodableValue& source : sources.get<EncodableList>()) {
        const EncodableMap& map = source.get<EncodableMap>();
        // The reply can hold other kinds of device, so the list is filtered by kind. The order is
        // kept, because it is compared below.
        if (map.value("kind") == EncodableValue("audiooutput")) listed << map.value("deviceId").get<QString>();
    }
    EXPECT_EQ(listed, (QStringList{kFirst, kSecond}));
    EXPECT_EQ(confirmed(), EncodableValue(kDefault));
    EXPECT_EQ(device().playoutOutput(), kFirst);

    // Success is a null reply that carries no state, so the new state has to be asked for
    // separately.
    EXPECT_TRUE(call(QStringLiteral("selectAudioOutput"), {{"deviceId", kSecond}}).isNull());
    // The choice and the output in use are two separate questions: before this selection the
    // device already reported kFirst as in use although nobody had chosen it.
    EXPECT_EQ(device().selectedPlayoutOutput(), kSecond);
    EXPECT_EQ(device().playoutOutput(), kSecond);
    EXPECT_EQ(confirmed(), EncodableValue(EncodableMap{{"status", "explicit"}, {"deviceId", kSecond}}));

    call(QStringLiteral("selectWindowsAudioOutputDefault"), {{"role", "default"}});
    EXPECT_EQ(device().playoutOutput(), kFirst);
    EXPECT_EQ(confirmed(), EncodableValue(kDefault));
    // A selection is answered, not announced.
    testing::pumpTurns();
    EXPECT_TRUE(eventNames.isEmpty()) << eventNames.join(' ').toStdString();
}

TEST_F(HostAudioOutputTest, RefusedSelectionsChangeNothing) {
    // Starting from the output that is not the default makes a wrong fallback visible: a refusal
    // that reset the choice would leave kFirst in use.
    call(QStringLiteral("selectAudioOutput"), {{"deviceId", kSecond}});
    struct Case {
        const char* name;
        QString method;
        EncodableMap arguments;
        QString code;
    };
    const QString select = QStringLiteral("selectAudioOutput");
    const QString role = QStringLiteral("selectWindowsAudioOutputDefault");
    // The expected code is the method's name followed by "Failed". Roles are matched exactly:
    // "Default" is refused here, while "default" is accepted in the test above.
    const Case cases[] = {
        {"no id", select, {}, "selectAudioOutputFailed"},
        {"empty id", select, {{"deviceId", ""}}, "selectAudioOutputFailed"},
        {"number id", select, {{"deviceId", 2}}, "selectAudioOutputFailed"},
        {"unknown id", select, {{"deviceId", "hdmi-9"}}, "selectAudioOutputFailed"},
        {"communications role", role, {{"role", "communicationsDefault"}}, "selectWindowsAudioOutputDefaultFailed"},
        {"other role", role, {{"role", "Default"}}, "selectWindowsAudioOutputDefaultFailed"},
        {"no role", role, {}, "selectWindowsAudioOutputDefaultFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            call(c.method, c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const PlatformException& refusal) {
            EXPECT_EQ(refusal.code(), c.code);
        }
        // Checked inside the loop, so that the trace names the case that moved the output.
        EXPECT_EQ(device().playoutOutput(), kSecond);
    }
}

TEST_F(HostAudioOutputTest, AChangedOutputListIsAnnouncedAndAVanishedChoiceFallsBackToTheDefault) {
    call(QStringLiteral("selectAudioOutput"), {{"deviceId", kSecond}});
    const PlayoutOutput first{kFirst, QStringLiteral("Counting sink")};
    const PlayoutOutput second{kSecond, QStringLiteral("Second counting sink")};
    const PlayoutOutput usb{QStringLiteral("usb-headset"), QStringLiteral("USB headset")};

    // Plugging another output keeps the choice.
    device().setPlayoutOutputs({first, second, usb});
    // Waits for at least two events instead of exactly two: a surplus event already there also
    // ends the wait, and the comparison of the whole list then reports it. The general event has
    // to come before the one for the audio state.
    ASSERT_TRUE(testing::pumpUntil([this] { return eventNames.size() >= 2; }));
    EXPECT_EQ(eventNames, (QStringList{"onDeviceChange", "onWindowsAudioOutputStateChanged"}));
    EXPECT_EQ(confirmed(), EncodableValue(EncodableMap{{"status", "explicit"}, {"deviceId", kSecond}}));

    // Unplugging the chosen one moves the sound to the default output.
    eventNames.clear();
    // kSecond is not in the new list, so the explicit choice can't be kept. The state loses its
    // deviceId and playout goes to kFirst, the first entry left.
    device().setPlayoutOutputs({first, usb});
    ASSERT_TRUE(testing::pumpUntil([this] { return eventNames.size() >= 2; }));
    EXPECT_EQ(eventNames, (QStringList{"onDeviceChange", "onWindowsAudioOutputStateChanged"}));
    EXPECT_EQ(confirmed(), EncodableValue(kDefault));
    EXPECT_EQ(device().playoutOutput(), kFirst);
}

TEST_F(HostAudioOutputTest, RequestsAfterTheHalfIsGoneAreRefused) {
    // The audio half alone is dropped. The link, the channel handler and the table stay, so the
    // call below still gets an answer, and that answer has to be an error.
    audioOutput.reset();
    EXPECT_THROW(confirmed(), PlatformException);
    // Its listener went with it: a later change reaches nobody.
    device().setPlayoutOutputs({});
    // Gives a queued event its chance to arrive. Without this the empty list would prove nothing,
    // as the event might simply not have been delivered yet.
    testing::pumpTurns();
    EXPECT_TRUE(eventNames.isEmpty());
}

// Answers playout with a constant sample, as the engine's mixer would.
class PlayingTransport : public webrtc::AudioTransport {
public:
    int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                    uint32_t&) override {
        return 0;
    }
    // Writes nSamples values and reports the same number back: a request for 480 stores 480
    // samples of 100 and sets nSamplesOut to 480. It touches nothing but its arguments, so a
    // device may call it from a thread of its own without a lock.
    int32_t NeedMorePlayData(size_t nSamples, size_t, size_t, uint32_t, void* audioSamples, size_t& nSamplesOut,
                             int64_t*, int64_t*) override {
        auto* samples = static_cast<int16_t*>(audioSamples);
        for (size_t i = 0; i < nSamples; ++i) samples[i] = 100;
        nSamplesOut = nSamples;
        return 0;
    }
    void PullRenderData(int, int, size_t, size_t, void*, int64_t*, int64_t*) override {}
};

// Polls up to 500 times with 10 ms between, so it gives up after about five seconds. It sleeps
// without pumping turns, which suits counters that other threads advance. The condition is
// evaluated once more at the end, so it must stay true once it has become true.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

TEST(SyntheticAudioOutputTest, ARunningPlayoutMovesToTheChosenOutput) {
    auto device = rtc::make_ref_counted<SyntheticAudioDevice>();
    PlayingTransport transport;
    // Registered before playout starts, so that the device has a source of samples from its first
    // request on.
    device->RegisterAudioCallback(&transport);
    ASSERT_EQ(device->Init(), 0);
    ASSERT_EQ(device->InitPlayout(), 0);
    ASSERT_EQ(device->StartPlayout(), 0);
    ASSERT_TRUE(waitFor([&] { return device->playedFramesOn(kFirst) >= 3; }));

    ASSERT_TRUE(device->selectPlayoutOutput(kSecond));
    // Read after the selection has returned, so the comparison below shows that the move was
    // complete by then: if 7 frames went to kFirst, it must still be 7 when kSecond has had 3.
    const int64_t onFirst = device->playedFramesOn(kFirst);
    ASSERT_TRUE(waitFor([&] { return device->playedFramesOn(kSecond) >= 3; }));
    EXPECT_EQ(device->playedFramesOn(kFirst), onFirst);

    EXPECT_FALSE(device->selectPlayoutOutput(QStringLiteral("hdmi-9")));
    EXPECT_EQ(device->selectedPlayoutOutput(), kSecond);
    // Playout stops before the callback is cleared, so nothing is asking the transport for samples
    // when it is taken away. The transport is a local declared after the device and is destroyed
    // before it, so it must not stay registered.
    device->StopPlayout();
    device->RegisterAudioCallback(nullptr);
    device->Terminate();
}

// The program's device on whatever this machine has (often no audio server at all): a change of
// output while playing reopens the sink and the engine's frames keep flowing.
TEST(QtAudioOutputTest, APlayoutKeepsRunningAcrossAChangeOfOutput) {
    auto device = rtc::make_ref_counted<QtAudioDevice>();
    PlayingTransport transport;
    ASSERT_EQ(device->Init(), 0);
    device->RegisterAudioCallback(&transport);
    ASSERT_EQ(device->InitPlayout(), 0);
    ASSERT_EQ(device->StartPlayout(), 0);
    ASSERT_TRUE(waitFor([&] { return device->playedFrames() >= 5; }));

    EXPECT_FALSE(device->selectPlayoutOutput(QStringLiteral("no-such-output")));
    EXPECT_EQ(device->selectedPlayoutOutput(), QString());
    const auto outputs = device->playoutOutputs();
    // The machine may list no output at all. The target is then an empty id, the same value the
    // device reports while nothing is chosen, and selecting it has to succeed too.
    const QString target = outputs.empty() ? QString() : outputs.back().id;
    EXPECT_TRUE(device->selectPlayoutOutput(target));
    EXPECT_EQ(device->selectedPlayoutOutput(), target);
    // Counted from after the change, so the five frames waited for must be played on the reopened
    // sink: 12 so far means waiting for 17.
    const int64_t played = device->playedFrames();
    EXPECT_TRUE(waitFor([&] { return device->playedFrames() >= played + 5; }));
    EXPECT_TRUE(device->Playing());

    device->StopPlayout();
    device->RegisterAudioCallback(nullptr);
    device->Terminate();
}

// Over the program's device the host answers from Qt Multimedia's outputs.
TEST(QtAudioOutputTest, TheHostAnswersForTheSystemDevice) {
    EngineCore core(rtc::make_ref_counted<QtAudioDevice>());
    platform::LocalChannelLink link;
    HostMethodTable methods;
    // No general event stream is set here and no media half is built, so the audio half has to
    // answer without either.
    HostContext context{core, link.hostSide(), methods};
    platform::MethodChannel hostChannel{QStringLiteral("Quorvel.Method"), link.hostSide()};
    hostChannel.setMethodCallHandler([&methods](platform::MethodCall call, std::unique_ptr<platform::MethodResult> result) {
        if (!methods.dispatch(call.method, call.arguments, result)) result->notImplemented();
    });
    platform::MethodChannel app{QStringLiteral("Quorvel.Method"), link.appSide()};
    auto audioOutput = std::make_unique<HostAudioOutput>(context);

    EXPECT_EQ(testing::waitForTask(app.invokeMethod(QStringLiteral("getWindowsAudioOutputState"), EncodableMap{})),
              EncodableValue(kDefault));
    EXPECT_THROW(testing::waitForTask(app.invokeMethod(QStringLiteral("selectAudioOutput"),
                                                       EncodableMap{{"deviceId", "no-such-output"}})),
                 PlatformException);
    audioOutput.reset();
    testing::pumpTurns();
}

}  // namespace
}  // namespace trivalo::quorvel_engine
