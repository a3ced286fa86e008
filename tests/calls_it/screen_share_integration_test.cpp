// Screen sharing inside a call between two devices of the app, each a process of its own with the
// real engine, through the development backend and a coturn relay on the private network: Ana shares
// and Bia watches, over the share's own relay-only connection beside the call's.

#include "session_devices.h"

#include "support/network_namespace.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trivalo::calls::testing {
namespace {

using trivalo::testing::waitUntil;

// The synthetic desktop's generated window, in each device's engine.
const QString kGeneratedWindow = QStringLiteral("synthetic-window");

class ScreenShareTest : public ::testing::Test {
protected:
    void SetUp() override { open({}); }
    void TearDown() override { world.reset(); }

    // The world and a video call Ana placed and Bia accepted.
    void open(SessionCallWorld::Options options) {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        try {
            world = std::make_unique<SessionCallWorld>(options);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        if (!world->runtime) GTEST_SKIP() << "the app plugs no call runtime into its sign-in gate";
        std::string failure;
        const std::optional<QString> accepted = world->acceptedVideoCall(failure);
        ASSERT_TRUE(accepted) << failure;
        callId = *accepted;
    }

    std::string transcripts() const { return world->transcripts(); }
    SessionDevice& ana() { return *world->ana; }
    SessionDevice& bia() { return *world->bia; }

    // Ana asks to share `source` and Bia accepts; false (with the failure recorded) when the
    // watcher drew nothing.
    bool shared(const QString& source) {
        const ScreenShareTiming timing = acceptedScreenShare(ana(), bia(), callId, source);
        if (!timing.failure.empty()) ADD_FAILURE() << timing.failure << "\n" << transcripts();
        return timing.failure.empty();
    }

    // Waits until the device's screen textures drew more than `frames` beyond what they had; the
    // stats it last read, or none.
    std::optional<SessionDeviceStats> screenFramesRise(SessionDevice& device, int64_t frames,
                                                       std::chrono::milliseconds bound = sessionEventBound) {
        const auto first = device.stats();
        if (!first) return std::nullopt;
        std::optional<SessionDeviceStats> now;
        const bool rose = waitUntil(
            [&] {
                now = device.stats();
                return now && now->screenFrameCount() > first->screenFrameCount() + frames;
            },
            bound);
        return rose ? now : std::nullopt;
    }

    // Both engines' open connections reach `count` (the call's, and the share's while it runs).
    std::string connectionsOtherThan(int64_t count) {
        std::string wrong;
        for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
            const bool reached = waitUntil(
                [&] {
                    const auto stats = device->stats();
                    return stats && stats->connections == count;
                },
                sessionEventBound);
            if (!reached) wrong += device->name().toStdString() + " has not " + std::to_string(count) + " connections; ";
        }
        return wrong;
    }

    // The call as the backend's relay controls show it (GET /__dev/calls): its screen state and
    // the log of its signals.
    Json relayedCall() {
        const auto calls = world->server->control("GET", QStringLiteral("/__dev/calls"));
        for (const Json& call : calls.body.at("calls")) {
            if (call.at("callId") == callId.toStdString()) return call;
        }
        return Json::object();
    }
    // Whether both devices' call page would show `notice` under the share (from their lines at
    // `from` on); the devices that did not, otherwise.
    std::string noticeMissing(const QString& notice, std::pair<qsizetype, qsizetype> from = {0, 0}) {
        const QRegularExpression told(QStringLiteral("^screen-notice %1 %2$")
                                          .arg(QRegularExpression::escape(callId), QRegularExpression::escape(notice)));
        std::string missing;
        if (!ana().waitForLine(told, from.first)) missing += "ana ";
        if (!bia().waitForLine(told, from.second)) missing += "bia ";
        return missing;
    }
    std::pair<qsizetype, qsizetype> linesNow() { return {ana().lineCount(), bia().lineCount()}; }

    // What the backend relayed on the call's screen channel, in arrival order.
    std::vector<Json> screenSignals() {
        std::vector<Json> entries;
        for (const Json& entry : relayedCall().value("signalLog", Json::array())) {
            if (entry.value("channel", "") == "screen") entries.push_back(entry);
        }
        return entries;
    }

    std::unique_ptr<SessionCallWorld> world;
    QString callId;
};

TEST_F(ScreenShareTest, TheGeneratedWindowIsWatchedOverItsOwnRelayConnectionUntilTheSharerStops) {
    // The source dialog's list: the generated screen and window.
    const qsizetype listed = ana().lineCount();
    ana().send(QStringLiteral("screen-sources"));
    ASSERT_TRUE(ana().waitForLine(QRegularExpression(QStringLiteral("^done screen-sources$")), listed)) << transcripts();
    EXPECT_TRUE(ana().waitForLine(QRegularExpression(QStringLiteral("^screen-source synthetic-screen display .+$")), listed));
    EXPECT_TRUE(ana().waitForLine(QRegularExpression(QStringLiteral("^screen-source synthetic-window window .+$")), listed));

    const auto beforeShare = linesNow();
    ASSERT_TRUE(shared(kGeneratedWindow));
    // Bia's renderer draws the window and Ana's preview shows it.
    EXPECT_EQ(noticeMissing(QStringLiteral("Tela compartilhada."), beforeShare), "") << transcripts();
    EXPECT_TRUE(bia().waitForScreen(screenLinePattern(callId, QStringLiteral("accepted"), QStringLiteral("target"),
                                                      QStringLiteral("negotiated"), QStringLiteral("shown"))))
        << transcripts();
    EXPECT_TRUE(ana().waitForScreen(screenLinePattern(callId, QStringLiteral("accepted"), QStringLiteral("sharer"),
                                                      QStringLiteral("negotiated"), QStringLiteral("shown"))))
        << transcripts();
    EXPECT_TRUE(screenFramesRise(bia(), 30)) << "Bia's screen renderer stopped counting frames\n" << transcripts();
    EXPECT_TRUE(screenFramesRise(ana(), 10)) << "Ana's preview stopped\n" << transcripts();
    // On a connection of its own, negotiated through the backend's screen relay with relay
    // candidates only, beside the call's media, which carries on.
    EXPECT_EQ(connectionsOtherThan(2), "") << transcripts();
    EXPECT_EQ(world->mediaStall(), "") << transcripts();
    std::map<std::string, int> signalTypes;
    for (const Json& entry : screenSignals()) {
        ++signalTypes[entry.at("type").get<std::string>()];
        if (entry.at("type") == "iceCandidate") {
            EXPECT_EQ(entry.at("candidateType"), "relay") << entry.dump();
        }
    }
    EXPECT_EQ(signalTypes["offer"], 1);
    EXPECT_EQ(signalTypes["answer"], 1);
    EXPECT_GE(signalTypes["iceCandidate"], 2);

    const auto beforeStop = linesNow();
    ASSERT_EQ(stoppedScreenShare(ana(), bia(), callId), "") << transcripts();
    EXPECT_EQ(noticeMissing(QStringLiteral("Compartilhamento encerrado. A chamada continua."), beforeStop), "")
        << transcripts();
    // The share's connection is gone on both sides and Bia's picture no longer grows; the call stays.
    EXPECT_EQ(connectionsOtherThan(1), "") << transcripts();
    EXPECT_FALSE(screenFramesRise(bia(), 0, std::chrono::seconds(3))) << "Bia's screen renderer still draws";
    EXPECT_EQ(world->callState(callId).at("status"), "accepted");
    EXPECT_EQ(world->mediaStall(), "") << transcripts();
}

// Operations the state does not allow are refused; an invitation Bia declines, and one that runs
// out before she answers, end on both devices with no media started; the share after them runs.
TEST_F(ScreenShareTest, RefusedOperationsADeclinedAndAnExpiredInvitationLeaveNoMediaAndTheNextShareRuns) {
    struct Case {
        const char* status;
        const char* notice;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"declined", "O compartilhamento foi recusado.", [&] { bia().send(QStringLiteral("screen-decline")); }},
        {"expired", "O convite de compartilhamento expirou.",
         [&] {
             const auto expired = world->server->control("POST", QStringLiteral("/__dev/calls/screen/expire"),
                                                         Json{{"callId", callId.toStdString()}});
             EXPECT_EQ(expired.status, 200) << expired.body.dump();
         }},
    };
    // What the state does not allow is refused and changes nothing: no invitation to answer yet,
    // no such source, and the sharer answering her own invitation.
    const auto refused = [&](SessionDevice& device, const QString& command, const QString& why) {
        const qsizetype from = device.lineCount();
        device.send(command);
        const QRegularExpression answer(QStringLiteral("^(?:done|failed) %1.*$").arg(command.section(u' ', 0, 0)));
        const auto line = device.waitForLine(answer, from);
        EXPECT_TRUE(line && line->captured(0) == QStringLiteral("failed %1: %2").arg(command.section(u' ', 0, 0), why))
            << (line ? line->captured(0).toStdString() : std::string("no answer")) << "\n" << transcripts();
    };
    ASSERT_TRUE(bia().waitForScreen(screenLinePattern(callId, QStringLiteral("idle"), QStringLiteral("none"),
                                                      QStringLiteral("none"), QStringLiteral("hidden"),
                                                      QStringLiteral("request"))))
        << transcripts();
    refused(bia(), QStringLiteral("screen-accept"), QStringLiteral("CONTROL_UNAVAILABLE"));
    refused(ana(), QStringLiteral("screen-share window:nowhere"), QStringLiteral("no such screen source"));
    ASSERT_EQ(invitedScreenShare(ana(), bia(), callId, kGeneratedWindow), "") << transcripts();
    refused(ana(), QStringLiteral("screen-accept"), QStringLiteral("CONTROL_UNAVAILABLE"));
    refused(ana(), QStringLiteral("screen-share synthetic-screen"), QStringLiteral("CONTROL_UNAVAILABLE"));
    ana().send(QStringLiteral("screen-stop"));
    ASSERT_TRUE(bia().waitForScreen(screenLinePattern(callId, QStringLiteral("stopped")))) << transcripts();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const auto before = linesNow();
        ASSERT_EQ(invitedScreenShare(ana(), bia(), callId, kGeneratedWindow), "") << transcripts();
        const QRegularExpression waiting(QStringLiteral("^screen-notice %1 Aguardando aceite para compartilhar\\. .+$")
                                             .arg(QRegularExpression::escape(callId)));
        const QRegularExpression asked(QStringLiteral("^screen-notice %1 A outra pessoa quer compartilhar a tela\\.$")
                                           .arg(QRegularExpression::escape(callId)));
        EXPECT_TRUE(ana().waitForLine(waiting, before.first)) << transcripts();
        EXPECT_TRUE(bia().waitForLine(asked, before.second)) << transcripts();
        const auto invited = linesNow();
        // Ana may only withdraw and Bia may answer; no media yet.
        EXPECT_TRUE(ana().waitForScreen(screenLinePattern(callId, QStringLiteral("pending"), QStringLiteral("sharer"),
                                                          QStringLiteral("none"), QStringLiteral("hidden"),
                                                          QStringLiteral("stop"))))
            << transcripts();
        EXPECT_TRUE(bia().waitForScreen(screenLinePattern(callId, QStringLiteral("pending"), QStringLiteral("target"),
                                                          QStringLiteral("none"), QStringLiteral("hidden"),
                                                          QStringLiteral("respond"))))
            << transcripts();
        c.end();
        for (SessionDevice* device : {world->ana.get(), world->bia.get()}) {
            EXPECT_TRUE(device->waitForScreen(
                screenLinePattern(callId, QString::fromLatin1(c.status), QStringLiteral("\\S+"), QStringLiteral("none"),
                                  QStringLiteral("hidden"))))
                << device->name().toStdString() << "\n"
                << transcripts();
        }
        EXPECT_EQ(noticeMissing(QString::fromUtf8(c.notice), invited), "") << transcripts();
        EXPECT_TRUE(screenSignals().empty()) << "a screen signal went out for an unanswered share";
        EXPECT_EQ(connectionsOtherThan(1), "") << transcripts();
    }
    ASSERT_TRUE(shared(kGeneratedWindow));
    EXPECT_TRUE(screenFramesRise(bia(), 10)) << transcripts();
    EXPECT_EQ(stoppedScreenShare(ana(), bia(), callId), "") << transcripts();
}

// The relay restarts under a running share: its own connection fails with the relay (the sharer
// withdraws it), and the call's new peer generation retires each device's sharing controller and
// makes a new one for the new generation, which holds the ended share with no media; a share asked
// for in the new generation runs again.
TEST_F(ScreenShareTest, ANewPeerGenerationRetiresTheSharingControllerAndTheNextGenerationSharesAgain) {
    ASSERT_TRUE(shared(kGeneratedWindow));
    ASSERT_TRUE(screenFramesRise(bia(), 10)) << transcripts();
    const int64_t generation = world->callState(callId).at("peerGeneration").get<int64_t>();
    const qsizetype anaFrom = ana().lineCount();
    const qsizetype biaFrom = bia().lineCount();

    world->turn->restartOnNewRelayPorts();
    ASSERT_TRUE(waitUntil([&] { return world->callState(callId).at("peerGeneration").get<int64_t>() > generation; },
                          sessionEventBound))
        << transcripts();
    const int64_t next = world->callState(callId).at("peerGeneration").get<int64_t>();
    const QRegularExpression renewed(
        QStringLiteral("^screen %1 %2 (?:stopped|invalidated) \\S+ \\d+ none none hidden can=\\S+$")
            .arg(QRegularExpression::escape(callId))
            .arg(next));
    static const QRegularExpression retired(QStringLiteral("^screen none$"));
    for (auto [device, from] : {std::pair{world->ana.get(), anaFrom}, std::pair{world->bia.get(), biaFrom}}) {
        const auto gone = device->waitForLineIndex(retired, from);
        EXPECT_TRUE(gone) << device->name().toStdString() << " kept its sharing controller\n" << transcripts();
        EXPECT_TRUE(device->waitForLine(renewed, gone.value_or(from)))
            << device->name().toStdString() << " made no controller for the new generation\n"
            << transcripts();
    }

    ASSERT_TRUE(shared(kGeneratedWindow));
    EXPECT_TRUE(screenFramesRise(bia(), 10)) << "no picture in the new generation\n" << transcripts();
    EXPECT_EQ(stoppedScreenShare(ana(), bia(), callId), "") << transcripts();
}

// Bia's device answers by itself, as the demo run's device of its second user does.
class AnsweringDeviceShareTest : public ScreenShareTest {
protected:
    void SetUp() override {
        SessionCallWorld::Options options;
        options.biaAnswersAfterMs = 300;
        open(options);
    }

    // The next stats line Bia's device wrote by itself from index `from` on, read.
    std::optional<SessionDeviceStats> toldStats(qsizetype from) {
        static const QRegularExpression stats(QStringLiteral("^stats .*$"));
        const auto line = bia().waitForLine(stats, from);
        return line ? SessionDeviceStats::read(line->captured(0)) : std::nullopt;
    }
};

// Nobody tells Bia's device to accept the share or to say what it drew: it accepts, tells its
// shared screen's frames a moment after the first one, and tells them again when the share ends.
TEST_F(AnsweringDeviceShareTest, TheDeviceAcceptsTheShareByItselfAndTellsTheFramesItDrew) {
    const qsizetype from = bia().lineCount();
    ASSERT_EQ(invitedScreenShare(ana(), bia(), callId, kGeneratedWindow), "") << transcripts();
    ASSERT_TRUE(bia().waitForLine(QRegularExpression(QStringLiteral("^done screen-accept$")), from)) << transcripts();
    const auto first = bia().waitForLineIndex(QRegularExpression(QStringLiteral("^first-screen-frame \\d+ at=\\d+$")), from);
    ASSERT_TRUE(first) << transcripts();
    const auto drawn = toldStats(*first);
    ASSERT_TRUE(drawn) << transcripts();
    EXPECT_GT(drawn->screenFrameCount(), 0) << transcripts();

    const qsizetype beforeStop = bia().lineCount();
    ana().send(QStringLiteral("screen-stop"));
    ASSERT_TRUE(bia().waitForScreen(screenLinePattern(callId, QStringLiteral("stopped")))) << transcripts();
    const auto ended = toldStats(beforeStop);
    ASSERT_TRUE(ended) << transcripts();
    EXPECT_GE(ended->screenFrameCount(), drawn->screenFrameCount());
}

}  // namespace
}  // namespace trivalo::calls::testing

// Last: Xlib's macros (None, Bool, Status) would clash with what the tests above include.
#include <X11/Xlib.h>

namespace trivalo::calls::testing {
namespace {

// An X server of the test's own (in the private network, as the devices are) with one top-level
// window on it, marked as a window manager marks the windows it manages.
class XvfbWindow {
public:
    // Empty when the server and the window are up, otherwise why not.
    std::string open(const char* title) {
        _server.setProgram(QStringLiteral("Xvfb"));
        // The server writes the display number it chose (one nobody else holds) to stdout.
        _server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x720x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-noreset")});
        _server.start();
        if (!waitUntil([&] { return _server.canReadLine() || _server.state() == QProcess::NotRunning; },
                       std::chrono::seconds(20)) ||
            !_server.canReadLine()) {
            return "Xvfb did not start: " + _server.readAllStandardError().toStdString();
        }
        display = QStringLiteral(":") + QString::fromLatin1(_server.readLine()).trimmed();
        _display = XOpenDisplay(display.toLatin1().constData());
        if (!_display) return "cannot open " + display.toStdString();
        _window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 40, 40, 480, 320, 0, 0, 0x3366cc);
        XStoreName(_display, _window, title);
        const Atom wmState = XInternAtom(_display, "WM_STATE", False);
        long state[2] = {1, 0};  // NormalState, no icon
        XChangeProperty(_display, _window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
        XMapWindow(_display, _window);
        XSync(_display, False);
        return {};
    }

    ~XvfbWindow() {
        if (_display) {
            if (_window) XDestroyWindow(_display, _window);
            XCloseDisplay(_display);
        }
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            if (!_server.waitForFinished(5000)) _server.kill();
            _server.waitForFinished(5000);
        }
    }

    QString display;

private:
    QProcess _server;
    Display* _display = nullptr;
    ::Window _window = 0;
};

// Ana's engine captures the X session of an Xvfb of the test's own instead of its generated desktop.
class XWindowShareTest : public ScreenShareTest {
protected:
    void SetUp() override {
        TRIVALO_REQUIRE_PRIVATE_NETWORK();
        const std::string failure = window.open("Trivalo shared window");
        ASSERT_EQ(failure, "");
        if (qEnvironmentVariableIsSet("DISPLAY")) previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", window.display.toLatin1());
        SessionCallWorld::Options options;
        options.anaSystemDesktop = true;
        open(options);
    }
    void TearDown() override {
        ScreenShareTest::TearDown();
        if (previousDisplay) {
            qputenv("DISPLAY", *previousDisplay);
        } else {
            qunsetenv("DISPLAY");
        }
    }

    XvfbWindow window;
    std::optional<QByteArray> previousDisplay;
};

TEST_F(XWindowShareTest, ARealWindowOfTheXSessionIsListedSharedAndWatched) {
    const qsizetype listed = ana().lineCount();
    ana().send(QStringLiteral("screen-sources"));
    ASSERT_TRUE(ana().waitForLine(QRegularExpression(QStringLiteral("^done screen-sources$")), listed)) << transcripts();
    const auto source =
        ana().waitForLine(QRegularExpression(QStringLiteral("^screen-source (\\S+) window Trivalo shared window$")), listed);
    ASSERT_TRUE(source) << "the window is not among the sources\n" << transcripts();

    ASSERT_TRUE(shared(source->captured(1)));
    EXPECT_TRUE(screenFramesRise(bia(), 10)) << "Bia's screen renderer stopped counting frames\n" << transcripts();
    EXPECT_EQ(stoppedScreenShare(ana(), bia(), callId), "") << transcripts();
}

}  // namespace
}  // namespace trivalo::calls::testing
