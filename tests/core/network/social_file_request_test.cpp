#include "core/network/social_file_request.h"

#include "social_file_test_support.h"

#include "base/json_reading.h"
#include "core/async/async_errors.h"
#include "support/fake_http_client.h"
#include "support/task_waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace trivalo::network {
namespace {

using trivalo::testing::FakeHttpClient;
using trivalo::testing::waitForTask;

using testing::isOpenHere;
const QString& changedText = testing::changedFileText;

QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char(i * 7 % 253);
    return bytes;
}

class SocialFileRequestTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("media-%1.bin").arg(++_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;

private:
    int _files = 0;
};

// A programming error is refused before anything is sent; a finalised request cannot change. What
// the client gets declares the length, keeps the headers in order and never follows a redirect.
TEST_F(SocialFileRequestTest, FinalizeFreezesTheRequestAndNeedsItsLength) {
    SocialFileRequest unmeasured("PUT", QUrl(QStringLiteral("http://127.0.0.1:1/m")), write("abc"), {});
    EXPECT_THROW(unmeasured.finalize(), async::StateError);
    EXPECT_FALSE(unmeasured.isFinalized());
    EXPECT_THROW(unmeasured.setContentLength(-1), formatting::ArgumentError);

    SocialFileRequest request("PUT", QUrl(QStringLiteral("http://127.0.0.1:1/m")), write("abc"), {});
    request.setContentLength(3);
    request.addHeader("Authorization", "Bearer t");
    request.addHeader("Content-Type", "image/png");
    const HttpRequest sent = request.finalize();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.url, QUrl(QStringLiteral("http://127.0.0.1:1/m")));
    const QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer t"}, {"Content-Type", "image/png"}};
    EXPECT_EQ(sent.headers, headers);
    EXPECT_EQ(sent.redirects, RedirectHandling::returnToCaller);
    ASSERT_TRUE(sent.bodySource);
    EXPECT_EQ(sent.bodySource->size(), 3);

    EXPECT_THROW(request.finalize(), async::StateError);
    EXPECT_THROW(request.setContentLength(4), async::StateError);
    EXPECT_THROW(request.addHeader("X", "y"), async::StateError);
}

// The body follows the transport's asks, at most one file piece each, with one guard call per
// piece; the file is opened at the first pull and closed on every way the body ends, including a
// client that lets go of it midway.
TEST_F(SocialFileRequestTest, PullsThePiecesTheTransportAsksFor) {
    const qint64 piece = SocialFileRequest::pieceSize;
    struct Case {
        const char* name;
        qint64 fileSize;
        qint64 declared;
        qint64 ask;
        qint64 pulls;  // -1: until the body ends
        std::vector<qint64> pieces;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        {"whole, in file pieces", 2 * piece + 100, 2 * piece + 100, 1 << 20, -1, {piece, piece, 100}, std::nullopt},
        {"whole, in smaller asks", 2500, 2500, 1000, -1, {1000, 1000, 500}, std::nullopt},
        {"grew: the completing piece shows it and is never given", piece + 10, piece + 9, piece, -1, {piece},
         changedText},
        {"shrank: fails at its end", piece + 10, piece + 11, piece, -1, {piece, 10}, changedText},
        {"empty, declared 1", 0, 1, piece, -1, {}, changedText},
        {"abandoned after one piece", 3 * piece, 3 * piece, piece, 1, {piece}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = pattern(c.fileSize);
        const QString path = write(bytes);
        int guardCalls = 0;
        SocialFileRequest request("PUT", QUrl(QStringLiteral("http://127.0.0.1:1/m")), path, [&] { ++guardCalls; });
        request.setContentLength(c.declared);
        {
            FakeHttpClient client;
            auto sending = sendSocialFile(client, request);
            ASSERT_EQ(client.count(), 1u);
            EXPECT_FALSE(isOpenHere(path)) << "opened before the client pulled the body";
            std::vector<qint64> given;
            QByteArray body;
            for (qint64 pull = 0; c.pulls < 0 || pull < c.pulls; ++pull) {
                const QByteArray next = client.at(0).readBody(c.ask);
                if (next.isEmpty()) break;
                EXPECT_EQ(guardCalls, int(given.size()) + 1) << "the guard runs once before each piece";
                given.push_back(next.size());
                body += next;
            }
            EXPECT_EQ(given, c.pieces);
            EXPECT_EQ(body, bytes.left(body.size()));
            if (c.failure) {
                EXPECT_FALSE(isOpenHere(path));
                try {
                    waitForTask(std::move(sending), std::chrono::seconds(5));
                    ADD_FAILURE() << "sent";
                } catch (const formatting::FormatException& error) {
                    EXPECT_EQ(error.message(), *c.failure);
                }
            } else if (c.pulls < 0) {
                EXPECT_FALSE(isOpenHere(path));
                client.at(0).answer(FakeHttpClient::reply(201, "{}"));
                EXPECT_EQ(waitForTask(std::move(sending), std::chrono::seconds(5)).statusCode, 201);
            } else {
                EXPECT_TRUE(isOpenHere(path));
                // The transport stopped reading and answers all the same: the send ends with it.
                client.at(0).answer(FakeHttpClient::reply(201, "{}"));
                EXPECT_EQ(waitForTask(std::move(sending), std::chrono::seconds(5)).statusCode, 201);
            }
        }
        EXPECT_FALSE(isOpenHere(path)) << "left open once the client let go";
    }
}

// A file that cannot be opened fails the send with the file system's error, and only once the
// client pulls: building the request touches nothing.
TEST_F(SocialFileRequestTest, AnUnreadableFileFailsWithTheFileSystemError) {
    int guardCalls = 0;
    SocialFileRequest request("PUT", QUrl(QStringLiteral("http://127.0.0.1:1/m")),
                              dir.filePath(QStringLiteral("gone.bin")), [&] { ++guardCalls; });
    request.setContentLength(10);
    FakeHttpClient client;
    auto sending = sendSocialFile(client, request);
    EXPECT_TRUE(client.at(0).readBody(10).isEmpty());
    EXPECT_THROW(waitForTask(std::move(sending), std::chrono::seconds(5)), FileSystemException);
    EXPECT_EQ(guardCalls, 0);
}

}  // namespace
}  // namespace trivalo::network
