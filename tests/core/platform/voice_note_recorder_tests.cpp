/*
 * Drives the native voice note recorder from both ends of an in-process channel link. In one
 * direction the test calls the recorder as the app would, and a host handler logs the call and
 * answers with a configured failure or value; a test therefore sets the answer first and reads the
 * log afterwards. In the other direction the host invokes methods and the test collects the events
 * that the recorder emits. Failures are carried as exception pointers, so that a loop can run many
 * calls and then check the type of each error.
 */
#include "core/platform/voice_note_recorder.h"

#include "base/json_reading.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace trivalo::platform {
namespace {

const QString idKey = QStringLiteral("id");

// One call as it arrived at the host, kept so that tests can check the method name and the exact
// arguments.
struct HostCall {
    QString method;
    EncodableValue arguments;
};

// The recorder over a real channel link, with the host end played by the test.
class VoiceNoteRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads the answer members when a call arrives, not when it is installed, so a
        // test can change them between two calls.
        host.setMethodCallHandler([this](MethodCall call, std::unique_ptr<MethodResult> result) {
            received.push_back({call.method, call.arguments});
            // Looked up before the answers, so a configured failure wins over a configured value
            // for the same method.
            if (const auto failure = failures.find(call.method); failure != failures.end()) {
                result->error(failure->second, QStringLiteral("Voice note operation failed."));
            } else if (call.method == QLatin1String("stop")) {
                result->success(stopAnswer);
            } else if (call.method == QLatin1String("readWaveform")) {
                result->success(waveformAnswer);
            } else {
                // The remaining methods, such as start and discard, succeed without a value.
                result->success();
            }
        });
    }

    // Runs a task to its end and hands back what it threw, or null if it finished. The result of a
    // successful task is dropped. The pointer keeps the exception alive after the catch block, so
    // the caller can rethrow it and sort it by type.
    template <typename T>
    static std::exception_ptr errorOf(QCoro::Task<T> task) {
        try {
            waitForTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // What the app heard of one host-to-app call, and whether the host's call was answered empty.
    std::vector<std::pair<QString, VoiceNoteEventKind>> hostCalls(const QString& method, const EncodableValue& arguments,
                                                                  EncodableValue* answer = nullptr) {
        std::vector<std::pair<QString, VoiceNoteEventKind>> events;
        // The lambda writes to a local vector by reference, so the connection must not outlive
        // this function; it is cut again before the return.
        const auto connection = QObject::connect(recorder.get(), &VoiceNoteRecorder::event,
                                                 [&](const QString& id, VoiceNoteEventKind kind) {
                                                     events.emplace_back(id, kind);
                                                 });
        // Waits for the host to get its reply. An event counts for this call if the recorder emits
        // it before that point.
        const EncodableValue reply = waitForTask(host.invokeMethod(method, arguments));
        if (answer) *answer = reply;
        QObject::disconnect(connection);
        return events;
    }

    // Declared before the host and the recorder, which are built from its two sides. Members are
    // destroyed in reverse order, so the link also goes after both of them.
    std::unique_ptr<LocalChannelLink> link = std::make_unique<LocalChannelLink>();
    MethodChannel host{NativeVoiceNoteRecorder::channelName, link->hostSide()};
    std::unique_ptr<NativeVoiceNoteRecorder> recorder = std::make_unique<NativeVoiceNoteRecorder>(link->appSide());
    std::vector<HostCall> received;
    // Method name to error code; a method without an entry succeeds.
    std::map<QString, QString> failures;
    // A valid recording by default, so tests about something else can call stop without any setup.
    EncodableValue stopAnswer = EncodableMap{{QStringLiteral("path"), QStringLiteral("/notes/a.m4a")},
                                             {QStringLiteral("durationMs"), 1500},
                                             {QStringLiteral("size"), 2048}};
    EncodableValue waveformAnswer;
};

// The levels travel as bytes; anything else the host answers (nothing, a list, a text) is none,
// and a host error reaches the caller.
TEST_F(VoiceNoteRecorderTest, ReadingLevelsSendsThePathAndDurationAndAnswersOnlyBytes) {
    const struct {
        const char* name;
        EncodableValue answer;
        std::optional<QByteArray> levels;
    } cases[] = {
        {"bytes", QByteArray(48, char(7)), QByteArray(48, char(7))},
        {"nothing", EncodableValue(), std::nullopt},
        {"a list", EncodableList{EncodableValue(std::int64_t(7))}, std::nullopt},
        {"a text", QStringLiteral("levels"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Set before the call, because the handler picks it up while the task is awaited.
        waveformAnswer = c.answer;
        EXPECT_EQ(waitForTask(recorder->readWaveform(QStringLiteral("/cache/a.attachment"), 4200)), c.levels) << c.name;
    }
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().method, "readWaveform");
    // The reference may point into the call log, so it is read to the end before the next call
    // appends to that log.
    const EncodableMap& arguments = received.back().arguments.get<EncodableMap>();
    EXPECT_EQ(arguments.value(QStringLiteral("path")).get<QString>(), "/cache/a.attachment");
    EXPECT_EQ(arguments.value(QStringLiteral("durationMs")).get<std::int64_t>(), 4200);
    // Together with the two checks above, this shows that nothing else is sent along.
    EXPECT_EQ(arguments.size(), 2);
    // From here on the host refuses the method, although a waveform answer is still set.
    failures[QStringLiteral("readWaveform")] = QStringLiteral("busy");
    EXPECT_TRUE(errorOf(recorder->readWaveform(QStringLiteral("/cache/a.attachment"), 4200)));
}

TEST_F(VoiceNoteRecorderTest, EveryOperationSendsItsMethodWithTheIdOnly) {
    waitForTask(recorder->start(QStringLiteral("a")));
    const RecordedVoiceNote note = waitForTask(recorder->stop(QStringLiteral("b")));
    waitForTask(recorder->play(QStringLiteral("c")));
    waitForTask(recorder->stopPlayback(QStringLiteral("d")));
    waitForTask(recorder->discard(QStringLiteral("e")));

    const char* const methods[] = {"start", "stop", "play", "stopPlayback", "discard"};
    // Runs parallel to the method names. Each operation gets an id of its own, so a mixed-up
    // method or id shows in the comparison.
    const char* const ids[] = {"a", "b", "c", "d", "e"};
    ASSERT_EQ(received.size(), 5u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].method, QString::fromUtf8(methods[i]));
        // Compares the whole map, so an additional argument would fail as well as a wrong id.
        EXPECT_EQ(received[i].arguments, EncodableValue(EncodableMap{{idKey, QString::fromUtf8(ids[i])}}));
    }
    // These are the values of the default stop answer, carried over field by field.
    EXPECT_EQ(note.path(), QStringLiteral("/notes/a.m4a"));
    EXPECT_EQ(note.durationMs(), 1500);
    EXPECT_EQ(note.size(), 2048);
}

TEST_F(VoiceNoteRecorderTest, HostErrorsReachTheCallerUnchanged) {
    for (const char* method : {"start", "stop", "play", "stopPlayback", "discard"}) {
        SCOPED_TRACE(method);
        // Replaces the whole map, so the failure of the previous round is gone and just the
        // current method fails.
        failures = {{QString::fromUtf8(method), QStringLiteral("permission_denied")}};
        const QString id = QStringLiteral("x");
        const QString name = QString::fromUtf8(method);
        std::exception_ptr error;
        // One of these conditions matches per round. errorOf is a template, so it takes the task
        // of stop, which yields a note, as well as the others.
        if (name == QLatin1String("start")) error = errorOf(recorder->start(id));
        if (name == QLatin1String("stop")) error = errorOf(recorder->stop(id));
        if (name == QLatin1String("play")) error = errorOf(recorder->play(id));
        if (name == QLatin1String("stopPlayback")) error = errorOf(recorder->stopPlayback(id));
        if (name == QLatin1String("discard")) error = errorOf(recorder->discard(id));
        try {
            std::rethrow_exception(error);
        } catch (const PlatformException& platformError) {
            EXPECT_EQ(platformError.code(), QStringLiteral("permission_denied"));
            EXPECT_EQ(platformError.message(), QStringLiteral("Voice note operation failed."));
        } catch (...) {
            ADD_FAILURE() << "not a platform error";
        }
    }

    // With its handler removed the host no longer answers at all. The caller sees a different
    // exception type than for a refusal by the host.
    host.setMethodCallHandler({});
    const std::exception_ptr missing = errorOf(recorder->start(QStringLiteral("y")));
    EXPECT_THROW(std::rethrow_exception(missing), MissingPluginException);
}

TEST_F(VoiceNoteRecorderTest, StopAnswersOutsideTheLimitsAreInvalidRecordings) {
    // Builds a host answer in which a null argument leaves its key out. So {} stands for a missing
    // field, while an empty QString is a field that is present but empty.
    const auto answer = [](EncodableValue path, EncodableValue duration, EncodableValue size) {
        EncodableMap map;
        if (!path.isNull()) map.insert(QStringLiteral("path"), std::move(path));
        if (!duration.isNull()) map.insert(QStringLiteral("durationMs"), std::move(duration));
        if (!size.isNull()) map.insert(QStringLiteral("size"), std::move(size));
        return EncodableValue(map);
    };
    const QString x = QStringLiteral("x");
    // Both ends of each range are tested with their neighbours: 1 to 300000 ms and 1 to 10485760
    // bytes (10 * 1024 * 1024) pass, one step outside fails. The type counts too: 10.0 is refused
    // as a duration although it is a whole number.
    const struct {
        const char* name;
        EncodableValue answer;
        bool valid;
    } cases[] = {
        {"at both limits", answer(x, 300000, 10485760), true},
        {"1 ms, 1 byte", answer(x, 1, 1), true},
        {"0 ms", answer(x, 0, 10), false},
        {"300001 ms", answer(x, 300001, 10), false},
        {"0 bytes", answer(x, 10, 0), false},
        {"10485761 bytes", answer(x, 10, 10485761), false},
        {"empty path", answer(QString(), 10, 10), false},
        {"no path", answer({}, 10, 10), false},
        {"no size", answer(x, 10, {}), false},
        {"duration as double", answer(x, 10.0, 10), false},
        {"size as text", answer(x, 10, QStringLiteral("10")), false},
        {"path as bytes", answer(QByteArray("x"), 10, 10), false},
        {"no answer", EncodableValue(), false},
        {"a list", EncodableList{x, 10, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopAnswer = c.answer;
        const std::exception_ptr error = errorOf(recorder->stop(QStringLiteral("t")));
        // A valid row ends here; the rest of the loop body expects an exception.
        if (c.valid) {
            EXPECT_FALSE(error);
            continue;
        }
        try {
            std::rethrow_exception(error);
        } catch (const formatting::FormatException& invalid) {
            // The same text for every invalid row, whichever field was wrong.
            EXPECT_EQ(invalid.message(), QStringLiteral("Gravação inválida."));
        } catch (...) {
            ADD_FAILURE() << "no format error";
        }
    }
}

TEST_F(VoiceNoteRecorderTest, HostCallsBecomeEventsOnlyWhenWellFormed) {
    using Kind = VoiceNoteEventKind;
    using Events = std::vector<std::pair<QString, Kind>>;
    const EncodableValue idA = EncodableMap{{idKey, QStringLiteral("a")}};
    // An empty event list means that the call is ignored. The reason goes in with some calls but
    // isn't part of the event. The id is passed on without being matched to a recording: nothing
    // was started here, yet "someone-else" arrives.
    const struct {
        const char* method;
        EncodableValue arguments;
        Events events;
    } cases[] = {
        {"limitReached", EncodableMap{{idKey, QStringLiteral("a")}, {QStringLiteral("reason"), QStringLiteral("limit")}},
         {{"a", Kind::limitReached}}},
        {"interrupted", EncodableMap{{idKey, QStringLiteral("a")}, {QStringLiteral("reason"), QStringLiteral("background")}},
         {{"a", Kind::interrupted}}},
        {"playbackEnded", idA, {{"a", Kind::playbackEnded}}},
        {"playbackEnded", EncodableMap{{idKey, QStringLiteral("someone-else")}}, {{"someone-else", Kind::playbackEnded}}},
        {"limitReached", EncodableMap{{idKey, 7}}, {}},
        {"limitReached", EncodableList{QStringLiteral("a")}, {}},
        {"limitReached", EncodableValue(), {}},
        {"interrupted", EncodableMap{{QStringLiteral("reason"), QStringLiteral("background")}}, {}},
        {"cancel", idA, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Starts as a text, so the null check below proves that a reply came in and was empty.
        // Ignored and unknown calls get that empty reply too, not an error.
        EncodableValue answer = QStringLiteral("not answered");
        EXPECT_EQ(hostCalls(QString::fromUtf8(c.method), c.arguments, &answer), c.events);
        EXPECT_TRUE(answer.isNull());
    }
}

TEST_F(VoiceNoteRecorderTest, AfterDisposeTheHostFindsNoHandler) {
    // Disposing takes the recorder's handler off the channel, so a late call from the host fails
    // at its sender instead of reaching the recorder.
    recorder->dispose();
    EXPECT_THROW(waitForTask(host.invokeMethod(QStringLiteral("interrupted"), EncodableMap{{idKey, QStringLiteral("a")}})),
                 MissingPluginException);
}

// A stop answered after the recorder is gone still completes for its caller.
TEST_F(VoiceNoteRecorderTest, ACallOutlivesItsRecorder) {
    // The task is created before the reset and awaited after it. The link and the host belong to
    // the fixture and stay alive, so the answer can still arrive.
    QCoro::Task<RecordedVoiceNote> stopping = recorder->stop(QStringLiteral("a"));
    recorder.reset();
    EXPECT_EQ(waitForTask(std::move(stopping)).path(), QStringLiteral("/notes/a.m4a"));
}

}  // namespace
}  // namespace trivalo::platform
