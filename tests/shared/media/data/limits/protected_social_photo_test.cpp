/*
 * Drives ProtectedSocialPhoto::receive without network or real time. A fake body hands over chunks
 * when the test says so, a fake clock decides when silence has lasted too long, and a guard lambda
 * can be switched to refuse. The launched receipt ends in an Outcome holding a photo or an error,
 * which failureText turns into a comparable string. Since TMPDIR points to a folder of the
 * fixture's own, the tests can also check that nothing stays on disk after a failure, a dispose or
 * a dropped photo.
 */
#include "shared/media/data/limits/protected_social_photo.h"

#include "base/json_reading.h"
#include "features/auth/auth_test_support.h"
#include "shared/media/data/limits/media_limits_texts.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace trivalo::media {
namespace {

using auth::testing::launch;
using auth::testing::Outcome;
using namespace std::chrono_literals;

constexpr qint64 MiB = 1024 * 1024;

// A photo's answer whose chunks the test hands over one by one.
class FakeBody final : public StreamedResponse {
public:
    explicit FakeBody(std::optional<qint64> length) : _length(length) {}

    async::Stream<QByteArray> body() const override { return chunks.stream(); }
    std::optional<qint64> contentLength() const override { return _length; }
    // Only notes the call; the stream stays open, so a test can tell a cancelled transfer from one
    // that ended.
    void cancel() override { cancelled = true; }

    async::StreamController<QByteArray> chunks{async::StreamController<QByteArray>::Delivery::Synchronous};
    bool cancelled = false;

private:
    std::optional<qint64> _length;
};

// Neither a format error nor a timeout, so failureText reports its message without a prefix and
// the tests can see that the guard's own exception came through.
class GuardFailed : public Exception {
public:
    GuardFailed() : Exception(QStringLiteral("Sua sessão mudou. Abra o Status novamente.")) {}
};

// Bytes that differ from one offset to the next, so a lost or doubled chunk shows in the file.
QByteArray pattern(qint64 size, int seed = 0) {
    // Neighbouring bytes differ by 7 modulo 251, and the sequence repeats after 251 bytes. With
    // seed 0 it runs 0, 7, 14 and so on; with a seed of 1048576 it starts at 149. Chunks seeded
    // with their offset therefore tend to differ from each other too. The array may start
    // uninitialized because the loop writes all of it.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// A plain picture of `size` in an image file format.
QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

using Photo = std::unique_ptr<ProtectedSocialPhoto>;

// Every receipt writes its folders into a temporary folder of the test's own, so the test sees
// exactly what a receipt leaves behind.
class ProtectedSocialPhotoTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override {
        if (previousTemp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", previousTemp);
        }
    }

    QStringList photoFolders() const {
        return QDir(temp.path()).entryList({QStringLiteral("trivalo-photo-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::shared_ptr<Outcome<Photo>> receive(const std::shared_ptr<FakeBody>& body) {
        // A refused call throws before the counter, so guardCalls holds the calls that passed. The
        // lambda reads `refuse` at the moment of the call, which lets a test switch it in the
        // middle of a transfer.
        return launch(ProtectedSocialPhoto::receive(body, [this] { if (refuse) throw GuardFailed(); ++guardCalls; }, clock));
    }

    // Hands `chunks` over and ends the body.
    std::shared_ptr<Outcome<Photo>> receiveAll(const std::shared_ptr<FakeBody>& body, const QList<QByteArray>& chunks) {
        // The receipt starts before the first chunk is handed over, as with a real transfer. The
        // final pump lets the work queued on the fake clock run, so the outcome can be read right
        // after the return.
        auto outcome = receive(body);
        for (const QByteArray& chunk : chunks) body->chunks.add(chunk);
        body->chunks.close();
        clock.pump();
        return outcome;
    }

    static QString failureText(const Outcome<Photo>& outcome) {
        if (!outcome.failed()) return outcome.done ? QStringLiteral("ok") : QStringLiteral("pending");
        // The first matching catch wins, so the general Exception has to stay last; placed earlier
        // it would swallow the more particular kinds and lose their labels.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const formatting::FormatException& e) {
            return QStringLiteral("format: ") + e.message();
        } catch (const PhotoReceiptTimeout&) {
            return QStringLiteral("timeout");
        } catch (const Exception& e) {
            return e.message();
        }
    }

    async::FakeClock clock;
    QTemporaryDir temp;
    QByteArray previousTemp;
    bool refuse = false;
    int guardCalls = 0;
};

TEST_F(ProtectedSocialPhotoTest, keepsUpToFourMebibytesInMemoryAndMoreInAPrivateFileThatHoldsEveryByte) {
    struct Case {
        const char* name;
        QList<qint64> chunks;
        std::optional<qint64> declared;
        const char* result;  // "memory", "file" or the failure
    };
    // The memory limit is inclusive: exactly 4 MiB stays in memory, one byte more goes to a file,
    // whether it comes in a later chunk or in the first. A declared length must be met exactly, so
    // 9 or 11 bytes for a declared 10 fail alike. Without a declared length the end of the body
    // decides, but zero bytes are incomplete even when 0 was declared.
    const Case cases[] = {
        {"exactly 4 MiB", {MiB, 3 * MiB}, 4 * MiB, "memory"},
        {"one byte more", {4 * MiB, 1}, 4 * MiB + 1, "file"},
        {"one byte more in the first chunk", {4 * MiB + 1, MiB}, std::nullopt, "file"},
        {"no declared length", {10}, std::nullopt, "memory"},
        {"one byte short in memory", {9}, 10, "format: O recebimento da foto ficou incompleto."},
        {"one byte short on file", {5 * MiB, MiB - 1}, 6 * MiB, "format: O recebimento da foto ficou incompleto."},
        {"one byte over", {11}, 10, "format: O recebimento da foto ficou incompleto."},
        {"empty body", {}, std::nullopt, "format: O recebimento da foto ficou incompleto."},
        {"empty chunks only", {0, 0}, 0, "format: O recebimento da foto ficou incompleto."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> chunks;
        QByteArray whole;
        for (qint64 size : c.chunks) {
            // Seeded with the chunk's offset in the whole, so swapped or repeated chunks do not go
            // unnoticed in the comparison.
            chunks.append(pattern(size, int(whole.size())));
            whole.append(chunks.last());
        }
        auto body = std::make_shared<FakeBody>(c.declared);
        auto outcome = receiveAll(body, chunks);
        ASSERT_TRUE(outcome->done);
        const QString expected = QString::fromUtf8(c.result);
        if (expected != u"memory" && expected != u"file") {
            EXPECT_EQ(failureText(*outcome), expected);
            EXPECT_TRUE(photoFolders().isEmpty());
            continue;
        }
        ASSERT_EQ(failureText(*outcome), u"ok");
        const ProtectedSocialPhoto& photo = **outcome->value;
        EXPECT_EQ(photo.size(), whole.size());
        if (expected == u"memory") {
            EXPECT_EQ(photo.bytes(), whole);
            EXPECT_TRUE(photo.filePath().isEmpty());
            EXPECT_TRUE(photoFolders().isEmpty());
        } else {
            EXPECT_TRUE(photo.bytes().isEmpty());
            ASSERT_EQ(photoFolders().size(), 1);
            const QFileInfo file(photo.filePath());
            EXPECT_EQ(file.fileName(), u"photo");
            EXPECT_EQ(file.dir().dirName(), photoFolders().first());
            // The folder's bits are checked here, not the file's: the group may not list it, and
            // others may neither list nor enter it.
            EXPECT_EQ(QFileInfo(file.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
            QFile read(photo.filePath());
            ASSERT_TRUE(read.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both operands, several
            // megabytes, on a mismatch.
            EXPECT_TRUE(read.readAll() == whole);
        }
        // The arrow reaches the held unique_ptr, so this destroys the photo itself; the reference
        // `photo` must not be used afterwards.
        outcome->value->reset();
        EXPECT_TRUE(photoFolders().isEmpty()) << "a photo dropped without dispose still deletes its folder";
    }
}

TEST_F(ProtectedSocialPhotoTest, aFailureStopsTheTransferAndLeavesNothingOnDisk) {
    struct Case {
        const char* name;
        std::function<void(ProtectedSocialPhotoTest&, FakeBody&)> fail;
        const char* failure;
    };
    // Each failure strikes after 5 MiB have gone to disk. The guard is refused once on a further
    // chunk and once when the body ends, as both moments call it. The oversized chunk has
    // sizeLimit - 5 MiB + 1 bytes, which brings the total to exactly one byte over the limit.
    const Case cases[] = {
        {"guard refuses a later chunk", [](ProtectedSocialPhotoTest& t, FakeBody& body) {
             t.refuse = true;
             body.chunks.add(pattern(10));
         }, "Sua sessão mudou. Abra o Status novamente."},
        {"guard refuses at the end", [](ProtectedSocialPhotoTest& t, FakeBody& body) {
             t.refuse = true;
             body.chunks.close();
         }, "Sua sessão mudou. Abra o Status novamente."},
        {"over 1 GiB", [](ProtectedSocialPhotoTest&, FakeBody& body) {
             // Never touched, so never really takes memory: the receipt refuses it before writing.
             body.chunks.add(QByteArray(ProtectedSocialPhoto::sizeLimit - 5 * MiB + 1, Qt::Uninitialized));
         }, "format: A foto excede 1 GiB."},
        {"transfer fails", [](ProtectedSocialPhotoTest&, FakeBody& body) {
             body.chunks.addError(std::make_exception_ptr(network::HttpTransportError(QStringLiteral("reset"))));
         }, "reset"},
        {"silence", [](ProtectedSocialPhotoTest& t, FakeBody&) { t.clock.advance(ProtectedSocialPhoto::silenceLimit); },
         "timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag belongs to the fixture and is still set from an earlier guard case.
        refuse = false;
        auto body = std::make_shared<FakeBody>(std::nullopt);
        auto outcome = receive(body);
        body->chunks.add(pattern(5 * MiB));
        clock.pump();
        ASSERT_EQ(photoFolders().size(), 1) << "the photo went to disk first";
        c.fail(*this, *body);
        clock.pump();
        EXPECT_EQ(failureText(*outcome), QString::fromUtf8(c.failure));
        EXPECT_TRUE(photoFolders().isEmpty());
        EXPECT_TRUE(body->cancelled);
        // A silence timer left running would fire for a receipt that is already over.
        EXPECT_EQ(clock.pendingTimerCount(), 0u);
    }
}

TEST_F(ProtectedSocialPhotoTest, theSilenceLimitCountsFromTheLatestChunk) {
    auto body = std::make_shared<FakeBody>(std::nullopt);
    auto outcome = receive(body);
    // The limit is 40 s since the latest chunk. Three waits of 39 s add up to 117 s and the
    // receipt is still pending, because both chunks restart the count; one more second completes
    // 40 s of silence.
    clock.advance(39s);
    body->chunks.add(pattern(10));
    clock.advance(39s);
    body->chunks.add(pattern(10));
    clock.advance(39s);
    EXPECT_EQ(failureText(*outcome), u"pending");
    clock.advance(1s);
    EXPECT_EQ(failureText(*outcome), u"timeout");
    EXPECT_TRUE(body->cancelled);

    // A body that never starts times out too.
    auto silent = std::make_shared<FakeBody>(std::nullopt);
    auto waiting = receive(silent);
    clock.advance(40s);
    EXPECT_EQ(failureText(*waiting), u"timeout");
}

TEST_F(ProtectedSocialPhotoTest, theGuardRunsForEveryChunkAndOnceAtTheEnd) {
    auto outcome = receiveAll(std::make_shared<FakeBody>(30), {pattern(10), pattern(10), pattern(10)});
    EXPECT_EQ(failureText(*outcome), u"ok");
    // Three chunks give three calls, and the end of the body gives the fourth.
    EXPECT_EQ(guardCalls, 4);
}

TEST_F(ProtectedSocialPhotoTest, disposeDeletesTheFolderOnceAndTheImageReadsBothForms) {
    const QByteArray png = encoded(QSize(8, 6), "PNG");
    auto inMemory = receiveAll(std::make_shared<FakeBody>(png.size()), {png});
    ASSERT_EQ(failureText(*inMemory), u"ok");
    EXPECT_EQ((*inMemory->value)->image().size(), QSize(8, 6));

    // An uncompressed picture above the memory limit.
    const QByteArray bmp = encoded(QSize(1200, 1200), "BMP");
    // 1200 x 1200 pixels at three bytes each are 4320000 bytes, above the 4194304 of the memory
    // limit. Without this check a smaller encoding would quietly test the in-memory form twice.
    ASSERT_GT(bmp.size(), ProtectedSocialPhoto::memoryLimit);
    // The first chunk of 1 MiB still fits in memory and the rest crosses the limit, so the file
    // must also receive what was held in memory before.
    auto onFile = receiveAll(std::make_shared<FakeBody>(bmp.size()), {bmp.left(MiB), bmp.mid(MiB)});
    ASSERT_EQ(failureText(*onFile), u"ok");
    ProtectedSocialPhoto& photo = **onFile->value;
    EXPECT_EQ(photo.image().size(), QSize(1200, 1200));

    // Disposing removes the folder but not the object, which the outcome still owns, so calling it
    // again below is valid and must change nothing.
    photo.dispose();
    EXPECT_TRUE(photoFolders().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(photo.filePath()));
    photo.dispose();
    EXPECT_TRUE(photoFolders().isEmpty());
}

}  // namespace
}  // namespace trivalo::media
