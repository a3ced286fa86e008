/*
 * Checks the media helper from the bytes up to the running process. The first tests cover the
 * framing on the socket, then the picture slots in shared memory. The last group starts the real
 * helper program with synthetic devices and talks to it through the app's own binding, over a link
 * that joins both sides. There, messages travel as frames on the socket and pictures through the
 * shared file, and losing the process ends what it served.
 */
#include "quorvel/media_helper.h"
#include "quorvel/media_helper_wire.h"
#include "quorvel/shared_video_frames.h"

#include "core/platform/local_channel_link.h"
#include "core/platform/video_texture_registry.h"
#include "quorvel/media_devices.h"
#include "quorvel/media_stream.h"
#include "quorvel/peer_connection.h"
#include "quorvel/video_renderer.h"
#include "quorvel/webrtc.h"

#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <memory>

#include <signal.h>

namespace trivalo::quorvel {
namespace {

using namespace std::chrono_literals;
using testing::waitForTask;
using testing::waitUntil;

// ---- the frames on the socket ----

TEST(HelperFrames, ComeOutWholeAndInOrderHoweverTheBytesArrive) {
    // The payload holds a zero byte, so its length is given: without the 3, QByteArray would stop
    // at the first zero and the payload would be empty.
    const HelperFrame first = HelperFrame::message(HelperFrameKind::send, 7, QStringLiteral("Quorvel/peerConnectionEvent1"),
                                                   QByteArray("\x00\x01\xff", 3));
    HelperFrame second = HelperFrame::numbered(HelperFrameKind::textureFrame, 0, {12, 3, 2, 99});
    second.flag = true;
    const QByteArray bytes = encodeHelperFrame(first) + encodeHelperFrame(second);
    // One byte at a time cuts the stream at every possible place, and five bytes cut it at
    // shifting ones. The whole buffer brings two frames in a single append, which is why next() is
    // called until it gives nothing.
    for (qsizetype chunk : {qsizetype(1), qsizetype(5), bytes.size()}) {
        HelperFrameReader reader;
        std::vector<HelperFrame> read;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            reader.append(bytes.mid(at, chunk));
            while (auto frame = reader.next()) read.push_back(*frame);
        }
        ASSERT_EQ(read.size(), 2u) << "chunks of " << chunk;
        EXPECT_EQ(read[0].channel, first.channel);
        EXPECT_EQ(read[0].payload, first.payload);
        EXPECT_EQ(read[0].id, 7u);
        EXPECT_EQ(read[1].kind, HelperFrameKind::textureFrame);
        EXPECT_EQ(read[1].numbers, second.numbers);
        EXPECT_TRUE(read[1].flag);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(HelperFrames, ABrokenPeerIsToldApartFromOneThatIsSlow) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool broken;
    };
    QByteArray unknownKind = encodeHelperFrame(HelperFrame::numbered(HelperFrameKind::ping, 1));
    // Four bytes of length come first, so byte 4 is the kind.
    unknownKind[4] = char(0x7f);
    // The first length is 2147483647 and is refused from the header alone, without waiting for a
    // body. The short body has the two bytes its length promises, so more input could not complete
    // it. Only the last case, one byte short of a whole ping, may still become a frame, and so is
    // not broken.
    const Case cases[] = {
        {"a length past the limit", QByteArray::fromHex("7fffffff00"), true},
        {"a kind that is none", unknownKind, true},
        {"a body cut short inside", QByteArray::fromHex("00000002") + QByteArray(2, '\x01'), true},
        {"a frame not all here", encodeHelperFrame(HelperFrame::numbered(HelperFrameKind::ping, 1)).chopped(1), false},
    };
    for (const Case& c : cases) {
        HelperFrameReader reader;
        reader.append(c.bytes);
        // next() gives nothing in every case; broken() alone tells whether to wait for more bytes
        // or give up on the peer.
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_EQ(reader.broken(), c.broken) << c.what;
    }
}

// ---- the frames in shared memory ----

QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The writer puts pictures into numbered slots of a shared file and the reader maps that file
// once. Slot and sequence together name a picture: the slot says where it lies, the sequence
// whether it is still the one that was announced.
TEST(SharedVideoFrames, APictureTheAppHoldsIsNeverDrawnOverAndAStaleOneIsRefused) {
    SharedFrameWriter writer;
    const auto first = writer.write(filled({64, 48}, qRgb(255, 0, 0)));
    ASSERT_TRUE(first && first->newFileDescriptor);
    const std::shared_ptr<SharedFrameReader> reader = SharedFrameReader::map(*first->newFileDescriptor);
    ASSERT_TRUE(reader);
    // Tells the writer which file the app has mapped. The writes that follow fit the same file and
    // carry no descriptor.
    writer.mapped(first->fileGeneration);

    // As long as this image lives, its slot counts as in use and the writer must pass it by.
    QImage held = reader->picture(first->slot, first->sequence);
    ASSERT_EQ(held.size(), QSize(64, 48));
    EXPECT_EQ(held.pixel(10, 10), qRgb(255, 0, 0));
    // Many pictures later, the one still held shows what it showed; the others came and went.
    std::optional<SharedFrameWriter::Written> last;
    for (int i = 0; i < 10; ++i) {
        last = writer.write(filled({64, 48}, qRgb(0, 0, 255)));
        ASSERT_TRUE(last);
        EXPECT_NE(last->slot, first->slot);
        EXPECT_FALSE(last->newFileDescriptor);
    }
    EXPECT_EQ(held.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(reader->picture(last->slot, last->sequence).pixel(0, 0), qRgb(0, 0, 255));
    // A sequence the slot no longer holds reads as nothing, never as another picture.
    EXPECT_TRUE(reader->picture(last->slot, last->sequence - 2).isNull());
    // Slots count from 0, so the slot count itself is the first index past the end; it must give a
    // null image, not a read outside the slots.
    EXPECT_TRUE(reader->picture(sharedFrameSlotCount, last->sequence).isNull());

    held = QImage();
    // A larger picture needs a file of its own.
    const auto larger = writer.write(filled({640, 480}, qRgb(0, 255, 0)));
    // At four bytes a pixel, 64 × 48 takes 12,288 bytes and 640 × 480 takes 1,228,800, far more
    // than the first picture needed. The new file comes with a descriptor to map and a higher
    // generation to tell it from the old one.
    ASSERT_TRUE(larger && larger->newFileDescriptor);
    EXPECT_GT(larger->fileGeneration, first->fileGeneration);
    const auto next = SharedFrameReader::map(*larger->newFileDescriptor);
    ASSERT_TRUE(next);
    // The last pixel of the last row shows that the whole picture can be reached through the new
    // mapping.
    EXPECT_EQ(next->picture(larger->slot, larger->sequence).pixel(639, 479), qRgb(0, 255, 0));
}

// ---- the helper process ----

const platform::EncodableMap kCamera{{"audio", false}, {"video", platform::EncodableMap{{"facingMode", "user"}}}};

// The app's binding over a link whose host side is the real helper, as the app runs it.
class MediaHelperProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        MediaHelperOptions options;
        options.program = QStringLiteral(TRIVALO_MEDIA_HELPER);
        options.arguments = {QStringLiteral("--audio=synthetic"), QStringLiteral("--camera=synthetic"),
                             QStringLiteral("--desktop=synthetic")};
        // Short, so that a stopped helper is found out soon; a loaded machine still answers in time.
        options.pingPeriod = 200ms;
        // Ten missed pings at 200 ms make about 2 seconds of silence before a helper counts as
        // lost, well inside the 30 seconds the test below waits.
        options.missedPings = 10;
        helper = std::make_unique<MediaHelper>(link.hostSide(), options, async::systemClock());
        QObject::connect(helper.get(), &MediaHelper::lost, [this] { ++losses; });
        WebRTC::bindMessenger(&link.appSide());
    }
    // The messenger is unbound first, so no request can reach a helper that is going away. The
    // last pump runs what is still queued, which would otherwise run during the next test.
    void TearDown() override {
        WebRTC::bindMessenger(nullptr);
        helper.reset();
        testing::pumpTurns();
    }

    // The wait is long because this request may have to start the helper process first.
    RTCPeerConnectionPtr openConnection() {
        return waitForTask(createPeerConnection(platform::EncodableMap{{"iceServers", platform::EncodableList{}}}), 20s);
    }

    // Declared before the helper, which works on its host side and so must not outlive it.
    platform::LocalChannelLink link;
    std::unique_ptr<MediaHelper> helper;
    int losses = 0;
};

TEST_F(MediaHelperProcessTest, TheCameraReachesTheAppsTextureThroughSharedMemory) {
    const auto stream = waitForTask(MediaDeviceNative::instance().getUserMedia(kCamera), 20s);
    ASSERT_EQ(stream->videoTracks().size(), 1u);
    RTCVideoRenderer renderer;
    int firstFrames = 0;
    // Set before the renderer has a source, so the first frame cannot pass unheard.
    renderer.onFirstFrameRendered = [&] { ++firstFrames; };
    waitForTask(renderer.initialize(), 10s);
    ASSERT_TRUE(renderer.textureId());
    const int64_t textureId = *renderer.textureId();
    const auto frames = platform::VideoTextureRegistry::instance().frames(textureId);
    ASSERT_TRUE(frames) << "the texture is known in the app's process by the helper's id";

    waitForTask(renderer.setSrcObject(stream, stream->videoTracks()[0]->id()), 10s);
    // The first-frame event and the picture are waited for together, so the test does not depend
    // on which arrives first.
    ASSERT_TRUE(waitUntil([&] { return firstFrames == 1 && !frames->latestFrame().isNull(); }, 20s));
    EXPECT_EQ(frames->latestFrame().size(), QSize(640, 480));
    // The test pattern moves: later frames are other pictures.
    const QImage first = frames->latestFrame().copy();
    // `first` is a deep copy and keeps its pixels while newer frames replace the latest one.
    EXPECT_TRUE(waitUntil([&] { return frames->latestFrame() != first; }, 10s));

    waitForTask(renderer.dispose(), 10s);
    EXPECT_FALSE(platform::VideoTextureRegistry::instance().frames(textureId));
    waitForTask(stream->dispose(), 10s);
}

// A helper that dies or stops answering takes what it served with it, as a lost connection does,
// and the next request is served by a new one.
TEST_F(MediaHelperProcessTest, AHelperThatDiesOrHangsEndsWhatItServedAndTheNextRequestGetsANewOne) {
    // SIGKILL ends the process. SIGSTOP only freezes it: it still exists and its socket stays
    // open, so the missed pings have to give it away.
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
        const RTCPeerConnectionPtr connection = openConnection();
        bool ended = false;
        connection->onEventsEnded = [&] { ended = true; };
        const qint64 pid = helper->processId();
        // A pid of 0 would make kill() signal the test's own process group, so the test stops here
        // without a real one.
        ASSERT_GT(pid, 0);
        const int lossesBefore = losses;
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), signal), 0);

        // Losses add up over both rounds, so each round expects one more than it began with.
        ASSERT_TRUE(waitUntil([&] { return ended && losses == lossesBefore + 1; }, 30s));
        EXPECT_EQ(helper->state(), MediaHelper::State::idle);
        EXPECT_FALSE(WebRTC::initialized()) << "the next engine must be initialised anew";
        // What went with the engine is let go of without asking anyone: a call's cleanup after a
        // lost engine has nothing to fail on.
        waitForTask(connection->close(), 10s);
        waitForTask(connection->dispose(), 10s);
        EXPECT_EQ(helper->state(), MediaHelper::State::idle) << "letting go of the old one started no helper";

        const RTCPeerConnectionPtr next = openConnection();
        EXPECT_NE(helper->processId(), pid);
        waitForTask(next->close(), 10s);
        waitForTask(next->dispose(), 10s);
    }
}

TEST_F(MediaHelperProcessTest, ARequestPlacedWhileTheHelperStartsWaitsForIt) {
    // Started by hand here to catch the `starting` state; the other tests leave the start to their
    // first request.
    helper->start();
    ASSERT_EQ(helper->state(), MediaHelper::State::starting);
    const RTCPeerConnectionPtr connection = openConnection();
    EXPECT_EQ(helper->state(), MediaHelper::State::ready);
    std::optional<HelperCounters> counters;
    helper->requestCounters([&](std::optional<HelperCounters> read) { counters = read; });
    ASSERT_TRUE(waitUntil([&] { return counters.has_value(); }, 10s));
    // The helper itself counts the connections. Exactly one means that the request which had to
    // wait was carried out, and not twice.
    EXPECT_EQ(counters->openPeerConnections, 1);
    waitForTask(connection->close(), 10s);
    waitForTask(connection->dispose(), 10s);

    // Signed out: the helper goes, and nothing it held is left in the app's process.
    helper->stop();
    // Checked without any waiting: stop() has to leave the state idle and the process id 0 by the
    // time it returns.
    EXPECT_EQ(helper->state(), MediaHelper::State::idle);
    EXPECT_EQ(helper->processId(), 0);
}

}  // namespace
}  // namespace trivalo::quorvel
