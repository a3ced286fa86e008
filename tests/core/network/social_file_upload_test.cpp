#include "core/network/social_file_request.h"

#include "social_file_test_support.h"

#include "base/json_reading.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/memory_watch.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

// Uploads of files on disk through the real HTTP layer to the development backend's upload sink,
// which answers how many bytes arrived and their digest.
namespace trivalo::network {
namespace {

using Json = nlohmann::ordered_json;
using trivalo::testing::DevServer;
using trivalo::testing::waitForTask;

using testing::isOpenHere;
const QString& changedText = testing::changedFileText;

// The repository's own "session changed" failure, as a guard raises it.
class SessionChanged : public Exception {
public:
    SessionChanged() : Exception(QStringLiteral("session changed")) {}
};

// What the body gave the transport: the size of each piece, and how often the guard had run by then.
struct Pieces {
    std::vector<qint64> sizes;
    std::vector<int> guardCallsAt;
    int guardCalls = 0;
    qint64 total() const { return std::accumulate(sizes.begin(), sizes.end(), qint64(0)); }
};

class WatchedBody final : public HttpBodySource {
public:
    WatchedBody(std::shared_ptr<HttpBodySource> inner, Pieces& pieces) : _inner(std::move(inner)), _pieces(pieces) {}
    qint64 size() const override { return _inner->size(); }
    QByteArray read(qint64 maxBytes) override {
        QByteArray piece = _inner->read(maxBytes);
        _pieces.sizes.push_back(piece.size());
        _pieces.guardCallsAt.push_back(_pieces.guardCalls);
        return piece;
    }

private:
    std::shared_ptr<HttpBodySource> _inner;
    Pieces& _pieces;
};

// The real client, with each body watched on its way.
class WatchingClient final : public HttpClient {
public:
    WatchingClient(QNetworkAccessManager& manager, Pieces& pieces) : _inner(manager), _pieces(pieces) {}
    std::shared_ptr<HttpCall> send(HttpRequest request) override {
        request.bodySource = std::make_shared<WatchedBody>(std::move(request.bodySource), _pieces);
        return _inner.send(std::move(request));
    }

private:
    NetworkHttpClient _inner;
    Pieces& _pieces;
};

class SocialFileUploadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new DevServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    QUrl sink(const QString& query = {}) const {
        QUrl url = server->baseUrl().resolved(QUrl(QStringLiteral("/__dev/upload-sink")));
        url.setQuery(query);
        return url;
    }

    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("media-%1.bin").arg(++_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The send's outcome, once the transport let go of the body.
    std::exception_ptr upload(SocialFileRequest request, Pieces& pieces, HttpReply* reply = nullptr) {
        WatchingClient client(manager, pieces);
        std::exception_ptr failure;
        try {
            HttpReply answered = waitForTask(sendSocialFile(client, std::move(request)), std::chrono::minutes(5));
            if (reply) *reply = std::move(answered);
        } catch (...) {
            failure = std::current_exception();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return failure;
    }

    static inline DevServer* server = nullptr;
    QNetworkAccessManager manager;
    QTemporaryDir dir;

private:
    int _files = 0;
};

QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        return error.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

// The whole file reaches the server in the reader's pieces, the guard running once before each.
TEST_F(SocialFileUploadTest, SendsTheWholeFilePieceByPiece) {
    QByteArray bytes(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString path = write(bytes);
    Pieces pieces;
    SocialFileRequest request("PUT", sink(), path, [&] { ++pieces.guardCalls; });
    request.setContentLength(bytes.size());
    request.addHeader("Content-Type", "video/mp4");
    HttpReply reply;
    const std::exception_ptr failure = upload(request, pieces, &reply);
    ASSERT_FALSE(failure) << messageOf(failure).toStdString();
    ASSERT_EQ(reply.statusCode, 200);
    const auto answer = formatting::parseJson(reply.body.toStdString());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"bytes", bytes.size()},
                             {"sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}}));
    EXPECT_GT(pieces.sizes.size(), 1u);
    EXPECT_EQ(pieces.total(), bytes.size());
    for (std::size_t i = 0; i < pieces.sizes.size(); ++i) {
        EXPECT_LE(pieces.sizes[i], SocialFileRequest::pieceSize);
        EXPECT_EQ(pieces.guardCallsAt[i], int(i) + 1) << "piece " << i;
    }
    EXPECT_FALSE(isOpenHere(path));
}

// Every way the body stops the upload: the send fails with the body's own failure, no byte past
// the declared length goes out, and the file is closed. The sink takes its time over each chunk,
// so a change made from the guard lands while earlier pieces are still on their way.
TEST_F(SocialFileUploadTest, StopsWhenTheFileChangesOrTheGuardFails) {
    const qint64 size = 2 * 1024 * 1024;
    enum class Expect { changed, guard };
    struct Case {
        const char* name;
        qint64 fileSize;
        qint64 declared;
        // Runs as the guard's n-th call (counting from 1); may throw.
        std::function<void(int n, const QString& path)> atGuard;
        Expect expect;
        std::optional<qint64> sent;  // bytes the body gave, when the case fixes them
        std::optional<std::size_t> piecesGiven;
        std::optional<int> guardCalls;
    };
    auto append = [](int n, const QString& path) {
        if (n != 3) return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("+");
    };
    auto cut = [](int n, const QString& path) {
        if (n == 3) {
            ASSERT_TRUE(QFile::resize(path, 1024 * 1024));
        }
    };
    auto failThird = [](int n, const QString&) {
        if (n == 3) throw SessionChanged();
    };
    const Case cases[] = {
        {"grown mid-send", size, size, append, Expect::changed, std::nullopt, std::nullopt, std::nullopt},
        {"cut mid-send", size, size, cut, Expect::changed, 1024 * 1024, std::nullopt, std::nullopt},
        {"guard fails on its third call", size, size, failThird, Expect::guard, std::nullopt, 2, 3},
        {"empty file declared 1", 0, 1, {}, Expect::changed, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(c.fileSize, 'm');
        const QString path = write(bytes);
        Pieces pieces;
        SocialFileRequest request("PUT", sink(QStringLiteral("chunkDelayMs=2")), path, [&] {
            ++pieces.guardCalls;
            if (c.atGuard) c.atGuard(pieces.guardCalls, path);
        });
        request.setContentLength(c.declared);
        const std::exception_ptr failure = upload(request, pieces);
        ASSERT_TRUE(failure);
        if (c.expect == Expect::changed) {
            try {
                std::rethrow_exception(failure);
            } catch (const formatting::FormatException& error) {
                EXPECT_EQ(error.message(), changedText);
            } catch (...) {
                ADD_FAILURE() << messageOf(failure).toStdString();
            }
        } else {
            EXPECT_THROW(std::rethrow_exception(failure), SessionChanged);
        }
        EXPECT_LE(pieces.total(), c.declared);
        if (c.sent) {
            EXPECT_EQ(pieces.total(), *c.sent);
        }
        if (c.piecesGiven) {
            EXPECT_EQ(pieces.sizes.size(), *c.piecesGiven);
        }
        if (c.guardCalls) {
            EXPECT_EQ(pieces.guardCalls, *c.guardCalls);
        }
        EXPECT_FALSE(isOpenHere(path));
    }
}

// The body never holds more than a piece: a 256 MiB file moves with the process growing by far
// less than the file. The bound is loose on purpose (the transport keeps about a megabyte in
// flight); holding the file whole would pass it sixteen times over.
TEST_F(SocialFileUploadTest, StreamsALargeFileInLittleMemory) {
    const qint64 size = 256LL * 1024 * 1024;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(11);
        for (qint64 written = 0; written < size; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            ASSERT_EQ(out.write(block), block.size());
        }
    }
    Pieces pieces;
    SocialFileRequest request("PUT", sink(), path, [&] { ++pieces.guardCalls; });
    request.setContentLength(size);
    HttpReply reply;
    const trivalo::testing::MemoryWatch memory;
    const std::exception_ptr failure = upload(request, pieces, &reply);
    const double growth = memory.growthMib();
    ASSERT_FALSE(failure) << messageOf(failure).toStdString();
    ASSERT_EQ(reply.statusCode, 200);
    EXPECT_EQ(formatting::parseJson(reply.body.toStdString())->at("bytes"), size);
    RecordProperty("memory_growth_mib", QString::number(growth, 'f', 1).toStdString());
    std::printf("256 MiB upload: peak memory growth %.1f MiB\n", growth);
    EXPECT_LT(growth, 16.0);
}

}  // namespace
}  // namespace trivalo::network
