// Two devices of the app, each a process of its own with the real engine, switch an accepted call
// between voice and video through the development backend and a coturn relay on the private
// network. A switch is done once both devices have changed their camera and remote video and
// reported it, and the backend, having both reports, tells them the change is applied.

#include "session_devices.h"

#include "features/calls/data/negotiation/call_media_negotiation_runtime.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <map>
#include <tuple>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

// One "eligibility" line of a device.
struct PrintedEligibility {
    int64_t mediaRevision = 0;
    int64_t peerGeneration = 0;
    QString targetMode;
    QString offerEventId;
    QString answerEventId;

    friend bool operator==(const PrintedEligibility&, const PrintedEligibility&) = default;
    std::string text() const {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(mediaRevision)
            .arg(peerGeneration)
            .arg(targetMode, offerEventId, answerEventId)
            .toStdString();
    }
};

// Which devices draw the other's camera once a change to video is applied.
struct Seeing {
    bool ana = true;
    bool bia = true;
};

// The backend's word for the mode a device is asked to switch to.
QString wireMode(const QString& command) {
    return command == QStringLiteral("voice") ? QStringLiteral("audio") : QStringLiteral("video");
}

class MediaSwitchTest : public ::testing::Test {
protected:
    virtual SessionCallWorld::Options worldOptions() const { return {}; }

    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        try {
            world = std::make_unique<SessionCallWorld>(worldOptions());
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        if (!world->runtime) GTEST_SKIP() << "the app plugs no call runtime into its sign-in gate yet";
    }
    void TearDown() override { world.reset(); }

    // What both devices wrote, their negotiation's diagnostic as of now last.
    std::string transcripts() {
        static const QRegularExpression told(QStringLiteral("^negotiation .*$"));
        for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
            if (!device->running()) continue;
            const qsizetype from = device->lineCount();
            device->send(QStringLiteral("negotiation"));
            device->waitForLine(told, from, std::chrono::seconds(5));
        }
        return world->transcripts();
    }
    SessionDevice& ana() { return *world->ana; }
    SessionDevice& bia() { return *world->bia; }

    // Empty once both devices play the other's sound: the peer sessions are up, which a switch
    // needs (a peer session that starts while a change is under way has no safe media to start
    // from).
    std::string soundBothWays() {
        std::map<SessionDevice*, int64_t> before;
        for (SessionDevice* device : {&ana(), &bia()}) {
            const auto stats = device->stats();
            if (!stats) return device->name().toStdString() + " gave no stats";
            before[device] = stats->audiblePlayedFrames;
        }
        std::string silent;
        const bool heard = waitUntil(
            [&] {
                silent.clear();
                for (SessionDevice* device : {&ana(), &bia()}) {
                    const auto stats = device->stats();
                    if (!stats || stats->audiblePlayedFrames <= before[device]) silent += device->name().toStdString() + " hears nothing; ";
                }
                return silent.empty();
            },
            sessionEventBound);
        return heard ? std::string() : silent;
    }

    // Ana calls Bia and Bia accepts; both devices know the call's media state and hear each other
    // before it returns.
    QString acceptedCall(const QString& kind) {
        std::string failure;
        const std::optional<QString> callId = world->acceptedCall(kind, failure);
        if (!callId) {
            ADD_FAILURE() << failure;
            return {};
        }
        const QString mode = wireMode(kind);
        for (SessionDevice* device : {&ana(), &bia()}) {
            if (!mediaShown(*device, 0, *callId, mode, 0, 0, QStringLiteral("none"))) {
                ADD_FAILURE() << device->name().toStdString() << " never showed the call's media state\n" << transcripts();
                return {};
            }
        }
        if (const std::string silent = soundBothWays(); !silent.empty()) {
            ADD_FAILURE() << silent << "\n" << transcripts();
            return {};
        }
        return *callId;
    }

    bool mediaShown(SessionDevice& device, qsizetype from, const QString& callId, const QString& mode, int64_t revision,
                    int64_t applied, const QString& transition) {
        const QRegularExpression line(QStringLiteral("^media-state %1 %2 %3 %4 %5( |$)")
                                          .arg(callId, mode)
                                          .arg(revision)
                                          .arg(applied)
                                          .arg(transition));
        return device.waitForLine(line, from).has_value();
    }

    // `asker` asks for the mode of `command` ("video" or "voice") and the other device accepts
    // once it shows the pending change; empty when both show it accepted.
    std::string askAndAccept(SessionDevice& asker, const QString& callId, const QString& command, int64_t revision) {
        SessionDevice& answerer = &asker == &ana() ? bia() : ana();
        const qsizetype askerFrom = asker.lineCount();
        const qsizetype answererFrom = answerer.lineCount();
        asker.send(QStringLiteral("media %1").arg(command));
        const QString pending = QStringLiteral("pending %1").arg(wireMode(command));
        if (!mediaShown(answerer, answererFrom, callId, QStringLiteral("\\S+"), revision, revision - 1, pending)) {
            return answerer.name().toStdString() + " never saw the request for " + command.toStdString();
        }
        answerer.send(QStringLiteral("media-accept"));
        const QString accepted = QStringLiteral("accepted %1").arg(wireMode(command));
        for (const auto& [device, from] : {std::pair{&asker, askerFrom}, std::pair{&answerer, answererFrom}}) {
            if (!mediaShown(*device, from, callId, wireMode(command), revision, revision - 1, accepted)) {
                return device->name().toStdString() + " never saw the change accepted";
            }
        }
        return {};
    }

    // Both devices' eligibility for `revision` and the mode (at `generation` when given), equal on
    // both; none, with the reason in `failure`, otherwise.
    std::optional<PrintedEligibility> bothEligible(qsizetype anaFrom, qsizetype biaFrom, int64_t revision,
                                                   const QString& mode, std::optional<int64_t> generation,
                                                   std::string& failure) {
        const QRegularExpression line(QStringLiteral("^eligibility %1 (%2) %3 (\\S+) (\\S+)$")
                                          .arg(revision)
                                          .arg(generation ? QString::number(*generation) : QStringLiteral("\\d+"))
                                          .arg(mode));
        std::optional<PrintedEligibility> seen[2];
        const std::pair<SessionDevice*, qsizetype> devices[2] = {{&ana(), anaFrom}, {&bia(), biaFrom}};
        for (int i = 0; i < 2; ++i) {
            const auto match = devices[i].first->waitForLine(line, devices[i].second);
            if (!match) {
                failure = devices[i].first->name().toStdString() + " never became eligible for revision " +
                          std::to_string(revision) + "\n" + transcripts();
                return std::nullopt;
            }
            seen[i] = PrintedEligibility{revision, match->captured(1).toLongLong(), mode, match->captured(2),
                                         match->captured(3)};
        }
        if (!(*seen[0] == *seen[1])) {
            failure = "the devices disagree: ana " + seen[0]->text() + ", bia " + seen[1]->text() + "\n" + transcripts();
            return std::nullopt;
        }
        return seen[0];
    }

    // The call's signal log at the backend.
    Json signalLog(const QString& callId) {
        const Json call = devCall(callId);
        return call.is_null() ? Json::array() : call.at("signalLog");
    }

    // Empty when the backend relayed Ana's media offer and Bia's media answer under the ids both
    // devices name, at the eligibility's revision and generation.
    std::string relayedAsNamed(const QString& callId, const PrintedEligibility& eligibility) {
        const Json log = signalLog(callId);
        const auto relayed = [&](const QString& eventId, const char* type, const QString& from) {
            for (const Json& entry : log) {
                if (entry.at("eventId").get<std::string>() != eventId.toStdString()) continue;
                return entry.at("type") == type && entry.at("fromUserId").get<std::string>() == from.toStdString() &&
                       entry.at("mediaRevision") == eligibility.mediaRevision &&
                       entry.at("peerGeneration") == eligibility.peerGeneration && entry.at("status") == "relayed";
            }
            return false;
        };
        std::string wrong;
        if (!relayed(eligibility.offerEventId, "offer", world->anaId)) wrong += "the offer was not relayed as named; ";
        if (!relayed(eligibility.answerEventId, "answer", world->biaId)) wrong += "the answer was not relayed as named; ";
        return wrong.empty() ? wrong : wrong + log.dump();
    }

    // The call's record at the backend's control route, the media state and the signal log in it.
    Json devCall(const QString& callId) {
        const auto calls = world->server->control("GET", QStringLiteral("/__dev/calls"));
        for (const Json& call : calls.body.at("calls")) {
            if (call.at("callId").get<std::string>() == callId.toStdString()) return call;
        }
        return nullptr;
    }

    // The peer session's developer readout, one entry per line.
    QStringList readout(SessionDevice& device) {
        static const QRegularExpression end(QStringLiteral("^readout end$"));
        const qsizetype from = device.lineCount();
        device.send(QStringLiteral("readout"));
        const auto last = device.waitForLineIndex(end, from, std::chrono::seconds(10));
        QStringList lines;
        for (qsizetype i = from; last && i < *last; ++i) {
            if (device.line(i).startsWith(QStringLiteral("readout "))) lines << device.line(i).mid(8);
        }
        return lines;
    }

    // Empty when the device's physical application tells, in its readout, that the last change it
    // made is `revision` to `mode` and that it ended there: resolved, or at rest once the change is
    // applied and its eligibility withdrawn (never compensated or left half done).
    std::string readoutShows(SessionDevice& device, int64_t revision, const QString& mode) {
        const QString resolved = mode == QStringLiteral("video") ? QStringLiteral("resolvedVideo") : QStringLiteral("resolvedAudio");
        const QRegularExpression physical(
            QStringLiteral("^physical: (idle|%1) mediaRevision=%2 target=%3 ").arg(resolved).arg(revision).arg(mode));
        const QStringList lines = readout(device);
        for (const QString& line : lines) {
            if (physical.match(line).hasMatch()) return {};
        }
        return device.name().toStdString() + "'s readout does not show revision " + std::to_string(revision) + " " +
               mode.toStdString() + " applied: " + lines.join(QStringLiteral(" | ")).toStdString();
    }

    // Whether the device's last eligibility line from `from` on is "eligibility none", waiting for
    // it: a recovery withdraws the eligibility on the way too, so an earlier one proves nothing.
    bool eligibilityWithdrawn(SessionDevice& device, qsizetype from) {
        return waitUntil(
            [&] {
                for (qsizetype i = device.lineCount() - 1; i >= from; --i) {
                    if (device.line(i).startsWith(QStringLiteral("eligibility "))) {
                        return device.line(i) == QStringLiteral("eligibility none");
                    }
                }
                return false;
            },
            sessionEventBound);
    }

    // Empty once the change to `revision` (`mode`, "audio" or "video") is applied on both devices
    // and at the backend: each device, in what it wrote from its `from` on, shows the media state
    // applied at the revision with no transition left, and its eligibility gone with it; the
    // backend's record agrees; and the devices' video is what the mode asks for.
    std::string applied(const QString& callId, int64_t revision, const QString& mode, qsizetype anaFrom,
                        qsizetype biaFrom, Seeing seeing = {}) {
        const QRegularExpression appliedLine(
            QStringLiteral("^media-state %1 %2 %3 %3 none none$").arg(callId, mode).arg(revision));
        const std::pair<SessionDevice*, qsizetype> devices[2] = {{&ana(), anaFrom}, {&bia(), biaFrom}};
        for (const auto& [device, from] : devices) {
            if (!device->waitForLine(appliedLine, from)) {
                return device->name().toStdString() + " never showed revision " + std::to_string(revision) +
                       " applied\n" + devCall(callId).value("media", Json()).dump() + "\n" + transcripts();
            }
            if (!eligibilityWithdrawn(*device, from)) {
                return device->name().toStdString() + " kept its eligibility after the change was applied\n" + transcripts();
            }
        }
        const Json media = devCall(callId).value("media", Json());
        if (media.is_null() || media.at("mediaMode") != mode.toStdString() || media.at("mediaRevision") != revision ||
            media.at("appliedMediaRevision") != revision || !media.at("transition").is_null()) {
            return "the backend does not hold revision " + std::to_string(revision) + " applied: " + media.dump();
        }
        for (const auto& [device, from] : devices) {
            if (std::string shown = readoutShows(*device, revision, mode); !shown.empty()) return shown + "\n" + transcripts();
        }
        return mode == QStringLiteral("video") ? showsVideo(anaFrom, biaFrom, seeing) : showsNoVideo();
    }

    // Each device that sees the other draws a remote frame of a renderer bound after `from`; a
    // device with a camera draws its preview; one without draws neither from the other side nor
    // its own.
    std::string showsVideo(qsizetype anaFrom, qsizetype biaFrom, Seeing seeing) {
        static const QRegularExpression frame(QStringLiteral("^first-remote-frame \\d+ at=\\d+$"));
        const std::tuple<SessionDevice*, qsizetype, bool, bool> devices[2] = {
            {&ana(), anaFrom, seeing.ana, seeing.bia}, {&bia(), biaFrom, seeing.bia, seeing.ana}};
        for (const auto& [device, from, sees, seen] : devices) {
            if (sees && !device->waitForLine(frame, from)) {
                return device->name().toStdString() + " drew no remote frame after the switch\n" + transcripts();
            }
            // A camera draws its preview; a device without one opens none.
            const auto previews = [device = device] {
                const auto stats = device->stats();
                return stats && std::any_of(stats->localFrames.begin(), stats->localFrames.end(),
                                            [](const auto& texture) { return texture.second > 0; });
            };
            if (seen && !waitUntil(previews, sessionEventBound)) {
                return device->name().toStdString() + " shows no preview of its camera\n" + transcripts();
            }
            if (!seen) {
                const auto stats = device->stats();
                if (!stats || !stats->localFrames.empty()) {
                    return device->name().toStdString() + " shows a camera it has not\n" + transcripts();
                }
            }
        }
        // Checked last: by now the other side has drawn its first frames, so whatever this side
        // were sent would have arrived too.
        for (const auto& [device, from, sees, seen] : devices) {
            const auto stats = device->stats();
            if (!stats) return device->name().toStdString() + " gave no stats";
            const bool drew = std::any_of(stats->remoteFrames.begin(), stats->remoteFrames.end(),
                                          [](const auto& texture) { return texture.second > 0; });
            if (!sees && drew) return device->name().toStdString() + " drew video the other side has no camera for";
        }
        return {};
    }

    // Empty once neither device shows remote video or its camera any more.
    std::string showsNoVideo() {
        std::string kept;
        const bool released = waitUntil(
            [&] {
                kept.clear();
                for (SessionDevice* device : {&ana(), &bia()}) {
                    const auto stats = device->stats();
                    if (!stats) {
                        kept += device->name().toStdString() + " gave no stats; ";
                    } else if (!stats->remoteFrames.empty() || !stats->localFrames.empty()) {
                        kept += device->name().toStdString() + " still shows video; ";
                    }
                }
                return kept.empty();
            },
            sessionEventBound);
        return released ? std::string() : kept + "\n" + transcripts();
    }

    // One whole switch: asked by `asker`, accepted by the other, eligible on both alike under the
    // ids the backend relayed, then applied on both devices and at the backend.
    std::optional<PrintedEligibility> switchMedia(SessionDevice& asker, const QString& callId, const QString& command,
                                                  int64_t revision, Seeing seeing = {}) {
        const qsizetype anaFrom = ana().lineCount();
        const qsizetype biaFrom = bia().lineCount();
        const std::string asked = askAndAccept(asker, callId, command, revision);
        if (!asked.empty()) {
            ADD_FAILURE() << asked << "\n" << transcripts();
            return std::nullopt;
        }
        std::string failure;
        const auto eligibility = bothEligible(anaFrom, biaFrom, revision, wireMode(command), std::nullopt, failure);
        if (!eligibility) {
            ADD_FAILURE() << failure;
            return std::nullopt;
        }
        EXPECT_EQ(eligibility->peerGeneration, world->callState(callId).at("peerGeneration").get<int64_t>());
        EXPECT_EQ(relayedAsNamed(callId, *eligibility), "");
        if (const std::string notApplied = applied(callId, revision, wireMode(command), anaFrom, biaFrom, seeing);
            !notApplied.empty()) {
            ADD_FAILURE() << notApplied;
            return std::nullopt;
        }
        return eligibility;
    }

    // Empty once neither device keeps a connection of the engine open and the backend holds no
    // lease of the call.
    std::string leftTheCall(const QString& callId) {
        std::string open;
        for (SessionDevice* device : {&ana(), &bia()}) {
            const bool closed = waitUntil(
                [&] {
                    const auto stats = device->stats();
                    return stats && stats->connections == 0;
                },
                sessionEventBound);
            if (!closed) open += device->name().toStdString() + " kept its peer connection; ";
        }
        if (!waitUntil([&] { return world->callState(callId).at("leases").empty(); }, sessionEventBound)) {
            open += "the backend kept a lease: " + world->callState(callId).dump();
        }
        return open;
    }

    std::unique_ptr<SessionCallWorld> world;
};

// Ana asks for video, then Bia for voice: the caller makes the offer both times, each switch is its
// own exchange, and each ends with both devices and the backend agreeing on the applied mode.
TEST_F(MediaSwitchTest, AVoiceCallGoesToVideoAndBackWithEachParticipantAskingInTurn) {
    const QString callId = acceptedCall(QStringLiteral("voice"));
    ASSERT_FALSE(callId.isEmpty());

    const auto toVideo = switchMedia(ana(), callId, QStringLiteral("video"), 1);
    ASSERT_TRUE(toVideo);
    const auto toVoice = switchMedia(bia(), callId, QStringLiteral("voice"), 2);
    ASSERT_TRUE(toVoice);
    EXPECT_NE(toVoice->offerEventId, toVideo->offerEventId);
    EXPECT_NE(toVoice->answerEventId, toVideo->answerEventId);
    // The sound carried on through both switches.
    EXPECT_EQ(soundBothWays(), "") << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
}

TEST_F(MediaSwitchTest, AVideoCallGoesToVoiceAndBackToVideo) {
    const QString callId = acceptedCall(QStringLiteral("video"));
    ASSERT_FALSE(callId.isEmpty());
    ASSERT_EQ(world->mediaStall(), "") << "the call's first video\n" << transcripts();

    ASSERT_TRUE(switchMedia(ana(), callId, QStringLiteral("voice"), 1));
    // Back to video on a connection built for video: the callee has the call's first video
    // transceiver to answer on.
    ASSERT_TRUE(switchMedia(bia(), callId, QStringLiteral("video"), 2));
    EXPECT_EQ(world->mediaStall(), "") << "video after the way back\n" << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
}

class MediaSwitchWithoutCameraTest : public MediaSwitchTest {
protected:
    SessionCallWorld::Options worldOptions() const override { return {.biaWithoutCamera = true}; }
};

// Bia's device has no camera: the switch to video still completes, Bia receiving Ana's camera and
// sending none; back to voice both release what they held.
TEST_F(MediaSwitchWithoutCameraTest, ADeviceWithoutACameraOnlyReceivesTheOthersVideo) {
    const QString callId = acceptedCall(QStringLiteral("voice"));
    ASSERT_FALSE(callId.isEmpty());

    ASSERT_TRUE(switchMedia(ana(), callId, QStringLiteral("video"), 1, Seeing{.ana = false, .bia = true}));
    ASSERT_TRUE(switchMedia(bia(), callId, QStringLiteral("voice"), 2));
    static const QRegularExpression error(QStringLiteral("^error "));
    EXPECT_FALSE(bia().waitForLine(error, 0, std::chrono::milliseconds(0)))
        << "a device without a camera reports no failure for it\n" << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
}

// The call ends while the switch is half done: Bia has answered and goes on to change her devices
// while Ana still waits for the answer the backend keeps from her. Both devices leave the call and
// let go of everything, and the next call works as the first did.
TEST_F(MediaSwitchTest, ACallEndedMidSwitchTearsDownOnBothDevices) {
    const QString callId = acceptedCall(QStringLiteral("voice"));
    ASSERT_FALSE(callId.isEmpty());
    const auto armed = world->server->control(
        "POST", QStringLiteral("/__dev/calls/signal-faults"),
        Json{{"userId", world->biaId.toStdString()}, {"kind", "answer"}, {"action", "drop-relay"}, {"times", 1}});
    ASSERT_EQ(armed.status, 200) << armed.body.dump();

    ASSERT_EQ(askAndAccept(ana(), callId, QStringLiteral("video"), 1), "") << transcripts();
    const auto answerKept = [&] {
        const Json log = signalLog(callId);
        return std::any_of(log.begin(), log.end(), [](const Json& entry) {
            return entry.at("type") == "answer" && entry.at("mediaRevision") == 1 && entry.at("status") == "dropped";
        });
    };
    ASSERT_TRUE(waitUntil(answerKept, sessionEventBound)) << signalLog(callId).dump() << "\n" << transcripts();

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
    EXPECT_EQ(leftTheCall(callId), "") << transcripts();
    const Json media = devCall(callId).value("media", Json());
    EXPECT_EQ(media.value("appliedMediaRevision", Json()), 0) << "the switch was not to complete: " << media.dump();

    const QString next = acceptedCall(QStringLiteral("video"));
    ASSERT_FALSE(next.isEmpty());
    EXPECT_EQ(world->mediaStall(), "") << "the next call\n" << transcripts();
    ASSERT_EQ(world->endCall(next), "") << transcripts();
}

// Bia's media answer is acknowledged but never reaches Ana: Ana's attempt runs out, her recovery
// moves the call to a new peer generation, and the switch is negotiated again there, at that very
// generation. Bia answers it with the video binding the lost exchange left on her connection, while
// the new generation's candidates are still trickling in.
TEST_F(MediaSwitchTest, ALostMediaAnswerEndsTheCallersAttemptAndTheSwitchCompletesAtTheNextGeneration) {
    const QString callId = acceptedCall(QStringLiteral("voice"));
    ASSERT_FALSE(callId.isEmpty());
    const int64_t generation = world->callState(callId).at("peerGeneration").get<int64_t>();
    const auto armed = world->server->control(
        "POST", QStringLiteral("/__dev/calls/signal-faults"),
        Json{{"userId", world->biaId.toStdString()}, {"kind", "answer"}, {"action", "drop-relay"}, {"times", 1}});
    ASSERT_EQ(armed.status, 200) << armed.body.dump();

    const qsizetype anaFrom = ana().lineCount();
    const qsizetype biaFrom = bia().lineCount();
    ASSERT_EQ(askAndAccept(ana(), callId, QStringLiteral("video"), 1), "") << transcripts();
    ASSERT_TRUE(waitUntil([&] { return world->callState(callId).at("peerGeneration").get<int64_t>() > generation; },
                          sessionEventBound))
        << world->callState(callId).dump() << "\n" << transcripts();
    const int64_t next = world->callState(callId).at("peerGeneration").get<int64_t>();

    std::string failure;
    const auto eligibility = bothEligible(anaFrom, biaFrom, 1, QStringLiteral("video"), next, failure);
    ASSERT_TRUE(eligibility) << failure << signalLog(callId).dump() << world->callState(callId).dump();
    EXPECT_EQ(relayedAsNamed(callId, *eligibility), "");
    const Json log = signalLog(callId);
    const auto dropped = std::find_if(log.begin(), log.end(), [](const Json& entry) {
        return entry.at("type") == "answer" && entry.at("mediaRevision") == 1 && entry.at("status") == "dropped";
    });
    ASSERT_NE(dropped, log.end()) << log.dump();
    EXPECT_EQ(dropped->at("peerGeneration"), generation);
    EXPECT_NE(dropped->at("eventId").get<std::string>(), eligibility->answerEventId.toStdString())
        << "the new generation's answer is an exchange of its own";
    // Ana gave the answer her whole wait before she recovered: the wait began after the backend had
    // her media offer, the recovery's offer came after it ran out.
    const auto receivedAt = [&](const char* type, const Json& mediaRevision, int64_t peerGeneration) {
        for (const Json& entry : log) {
            if (entry.at("type") == type && entry.at("mediaRevision") == mediaRevision &&
                entry.at("peerGeneration") == peerGeneration) {
                return QDateTime::fromString(QString::fromStdString(entry.at("receivedAt").get<std::string>()),
                                             Qt::ISODateWithMs);
            }
        }
        return QDateTime();
    };
    const QDateTime mediaOffered = receivedAt("offer", 1, generation);
    const QDateTime recoveryOffered = receivedAt("offer", nullptr, next);
    ASSERT_TRUE(mediaOffered.isValid() && recoveryOffered.isValid()) << log.dump();
    EXPECT_GE(mediaOffered.msecsTo(recoveryOffered), CallMediaNegotiationRuntimeCoordinator::mediaAnswerWaitLimit.count());
    EXPECT_EQ(applied(callId, 1, QStringLiteral("video"), anaFrom, biaFrom), "");

    ASSERT_EQ(world->endCall(callId), "") << transcripts();
}

}  // namespace
}  // namespace trivalo::calls::testing
