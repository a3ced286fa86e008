/*
 * Runs the location feature against Qt Positioning's NMEA reader, fed from a loopback socket. The
 * channel tests put a ProgramRig over a position source factory, call the bridge as the app would
 * and wait for the reply while the event loop turns. The platform tests leave out window and
 * bridge: they poll a request until it leaves Started, then read its result or the error it
 * throws. Time is the system clock here, so each time-out is a real wait.
 */
#include "location_bridge.h"
#include "qt_location.h"
#include "qt_native_window.h"

#include "core/platform/channel_exceptions.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/method_channel.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::host {
namespace {

using location::OperationStatus;

// A fix at 23°33.030' S, 46°37.998' W, as a receiver sends it.
const QByteArray kFixSentences = "$GPRMC,120000.00,A,2333.0300,S,04637.9980,W,0.0,0.0,291226,,,A*52\r\n"
                                 "$GPGGA,120000.00,2333.0300,S,04637.9980,W,1,08,1.0,760.0,M,0.0,M,,*54\r\n";
// South and west are negative, and minutes become degrees by dividing by 60: 33.03 / 60 = 0.5505,
// which gives -23.5505.
constexpr double kLatitude = -(23 + 33.03 / 60);
// 37.998 / 60 = 0.6333, which gives -46.6333.
constexpr double kLongitude = -(46 + 37.998 / 60);

// A receiver on a loopback port that Qt Positioning's NMEA reader connects to; it repeats its
// sentences every 100 ms to every reader, or stays silent.
class Receiver {
public:
    explicit Receiver(QByteArray sentences) : _sentences(std::move(sentences)) {
        // Port 0 lets the system pick a free port, which sources() reads back, so parallel runs do
        // not collide.
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* reader = _server.nextPendingConnection()) _readers.push_back(reader);
        });
        // An empty text makes the receiver silent: connections are still accepted, but nothing is
        // ever written to them.
        QObject::connect(&_repeat, &QTimer::timeout, &_server, [this] {
            if (_sentences.isEmpty()) return;
            for (QTcpSocket* reader : _readers) reader->write(_sentences);
        });
        _repeat.start(100);
    }

    // The factory keeps only the address text, not the receiver. The port is known because the
    // constructor already listens.
    PositionSourceFactory sources() const {
        const QString address = QStringLiteral("socket://127.0.0.1:%1").arg(_server.serverPort());
        return [address] {
            return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createSource(
                QStringLiteral("nmea"), {{QStringLiteral("nmea.source"), address}}, nullptr));
        };
    }
    // Counts the connections accepted so far. Closed readers stay in the list, so the count never
    // falls and a test can wait for it to grow.
    std::size_t readers() const { return _readers.size(); }
    void closeAll() {
        for (QTcpSocket* reader : _readers) reader->close();
    }

private:
    QByteArray _sentences;
    QTcpServer _server;
    // Declared after the server, so it is destroyed first and cannot fire on sockets that are
    // gone.
    QTimer _repeat;
    // Not owned here: the sockets are children of the server and go with it.
    std::vector<QTcpSocket*> _readers;
};

class Sink final : public HostMessageSink {
public:
    // Null while no bridge exists; messages the window sends then are reported as not handled.
    WindowMessageHook* hook = nullptr;
    bool dispatchMessage(const HostMessage& message) override {
        return hook != nullptr && hook->handleWindowMessage(message);
    }
};

// The bridge as the program has it: the Qt window's timer and front state, the real clock, the
// channel over a local link.
struct ProgramRig {
    // The bridge needs a created window, and the sink gets its hook only once the bridge is
    // complete.
    explicit ProgramRig(PositionSourceFactory sources) {
        EXPECT_TRUE(window.create("location", {10, 10, 320, 240}, sink));
        window.show();
        bridge = std::make_unique<LocationBridge>(
            link.hostSide(), window, systemClock(),
            std::make_unique<QtLocationPlatform>([this] { return isInFront(window.quickWindow()); }, std::move(sources),
                                                 systemClock()));
        sink.hook = bridge.get();
    }
    // Undoes the constructor in reverse. The hook is cleared first, so messages sent while the
    // window is destroyed do not reach a deleted bridge.
    ~ProgramRig() {
        sink.hook = nullptr;
        bridge.reset();
        window.destroy();
    }

    platform::EncodableValue call(const char* method) {
        // The limit is longer than the locator's own 30 s deadline, so a stalled call ends with
        // the bridge's error and not with this wait.
        return testing::waitForTask(app.invokeMethod(QString::fromLatin1(method)), std::chrono::seconds(60));
    }
    // Read as text, so a failure prints it.
    std::string errorOf(const char* method) {
        // Only platform errors become text; another exception still ends the test.
        try {
            call(method);
        } catch (const platform::PlatformException& error) {
            return error.code().toStdString();
        }
        return "(no error)";
    }

    Sink sink;
    QtNativeWindow window;
    platform::LocalChannelLink link;
    platform::MethodChannel app{LocationBridge::channelName, link.appSide()};
    std::unique_ptr<LocationBridge> bridge;
};

TEST(QtLocationTest, AFixFromTheReceiverReachesTheApp) {
    Receiver receiver(kFixSentences);
    ProgramRig rig(receiver.sources());

    const platform::EncodableValue fix = rig.call("currentPosition");
    const platform::EncodableMap& map = fix.get<platform::EncodableMap>();
    // Exactly latitude and longitude: an extra key would fail here.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_NEAR(*map.find(platform::EncodableValue("latitude"))->getIf<double>(), kLatitude, 1e-9);
    EXPECT_NEAR(*map.find(platform::EncodableValue("longitude"))->getIf<double>(), kLongitude, 1e-9);

    // Allowed once: later calls need no prompt.
    const platform::EncodableValue again = rig.call("positionIfAuthorized");
    // Equal to the last bit, because the receiver repeats the same sentences.
    EXPECT_EQ(again, fix);
}

// The Qt window's own minimise and hide reach the bridge and end a call that waits.
TEST(QtLocationTest, MinimisingOrHidingTheWindowCancelsAWaitingCall) {
    // With no sentences no position can arrive, so leaving the window is what ends the call.
    Receiver receiver("");
    ProgramRig rig(receiver.sources());
    QQuickWindow* quick = rig.window.quickWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return quick->isVisible(); }));

    const struct Leave {
        const char* what;
        void (QWindow::*leave)();
    } leaves[] = {{"minimised", &QWindow::showMinimized}, {"hidden", &QWindow::hide}};
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.what);
        // Taken before the call, so that growth proves this call has connected its source and is
        // really waiting when the window leaves.
        const std::size_t readers = receiver.readers();
        QCoro::Task<platform::EncodableValue> waiting = rig.app.invokeMethod(QStringLiteral("currentPosition"));
        ASSERT_TRUE(testing::waitUntil([&] { return receiver.readers() > readers; })) << "the consent update is asked";
        (quick->*leave.leave)();
        try {
            testing::waitForTask(std::move(waiting));
            ADD_FAILURE() << "a fix from a silent receiver";
        } catch (const platform::PlatformException& error) {
            EXPECT_EQ(error.code().toStdString(), "cancelled");
        }
        // The window is still away, so a new call is refused.
        EXPECT_EQ(rig.errorOf("currentPosition"), "cancelled") << "not in front: no question";
        // The next pass needs the window in front, or its call would be cancelled before it
        // reaches the receiver.
        quick->showNormal();
        ASSERT_TRUE(testing::waitUntil([&] { return isInFront(quick); }));
    }
}

TEST(QtLocationTest, WithoutASourceTheAppHearsUnavailable) {
    // A factory that yields no source must lead to an error reply, not to a call that waits.
    ProgramRig rig([] { return std::unique_ptr<QGeoPositionInfoSource>(); });
    EXPECT_EQ(rig.errorOf("currentPosition"), "unavailable");
}

TEST(QtLocationTest, ASilentReceiverTimesOut) {
    Receiver receiver("");
    QtLocationPlatform platform([] { return true; }, receiver.sources(), systemClock());
    std::unique_ptr<location::Geolocator> geolocator = platform.makeGeolocator();
    EXPECT_EQ(geolocator->locationStatus(), location::LocationStatus::Ready);
    // Accepts a position up to 5000 ms old and gives up after 300 ms, which the silent receiver
    // lets run out.
    std::unique_ptr<location::PositionRequest> request = geolocator->position(5'000, 300);
    ASSERT_TRUE(testing::waitUntil([&] { return request->status() != OperationStatus::Started; }));
    EXPECT_EQ(request->status(), OperationStatus::Error);
    try {
        request->result();
        ADD_FAILURE() << "a result without a fix";
    } catch (const location::GeolocationError& error) {
        EXPECT_EQ(location::errorCodeFor(error.result()), "timeout");
    }
}

TEST(QtLocationTest, AClosedReceiverIsUnavailable) {
    Receiver receiver("");
    QtLocationPlatform platform([] { return true; }, receiver.sources(), systemClock());
    std::unique_ptr<location::AccessRequest> access = platform.requestAccess();
    // Closing before the reader has connected would close nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return receiver.readers() > 0; }));
    // Gives an early failure the chance to show before the status is checked.
    testing::pumpTurns();
    EXPECT_EQ(access->status(), OperationStatus::Started) << "a silent receiver leaves the question open";
    receiver.closeAll();
    ASSERT_TRUE(testing::waitUntil([&] { return access->status() != OperationStatus::Started; }));
    try {
        access->result();
        ADD_FAILURE() << "no access without a fix";
    } catch (const location::GeolocationError& error) {
        EXPECT_EQ(location::errorCodeFor(error.result()), "unavailable");
    }
}

}  // namespace
}  // namespace trivalo::host
