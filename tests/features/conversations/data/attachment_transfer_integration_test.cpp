/*
 * Sends a file through the upload service and real HTTP to the fixture's server, then reads it
 * back as other users. SetUp seeds a direct chat and writes the file once, and the same bytes stay
 * in memory as the reference for the final comparison. Each round first tells the server which
 * upload target to hand out, then uploads, posts a message with the returned id and downloads.
 * That order matters, because the download uses the attachment record returned with the message.
 */
#include "features/conversations/data/attachment_upload_service.h"

#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include "conversations_rest_fixture.h"
#include "support/task_waiting.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace trivalo::conversations::testing {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

const QString chatId = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");

class AttachmentTransferTest : public RestSourcesTest {
protected:
    void SetUp() override {
        RestSourcesTest::SetUp();
        // Only Ana and Rui are in memberIds, which is what makes the later download with Eva's
        // token a refusal.
        seed(Json{{"collections",
                   {{"chat_conversations",
                     Json::array({{{"id", utf8(chatId)}, {"type", "direct"}, {"memberIds", {utf8(anaId), utf8(ruiId)}}}})}}}});
        bytes.resize(3 * 1024 * 1024 + 5);
        // A fixed seed gives the same content on each run. The size is 3145733 bytes, so
        // bytes.size() / 4 fills 786433 words, or 3145732 bytes. The odd last byte keeps what
        // resize left there, which is harmless to the comparison because the same array is both
        // written and compared.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile out(dir.filePath(QStringLiteral("relatorio.pdf")));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The QFile is closed by its destructor when SetUp returns, so the content is flushed
        // before a test body opens the path.
        out.write(bytes);
    }

    PickedAttachmentFile picked() const {
        return PickedAttachmentFile{dir.filePath(QStringLiteral("relatorio.pdf")), QStringLiteral("relatorio.pdf"),
                                    QStringLiteral("application/pdf"), AttachmentKind::document, bytes.size(), false,
                                    std::nullopt};
    }

    // The same token goes to the API client and to the token store, so the REST calls and a
    // transfer to the backend act as one user.
    HttpAttachmentUploadService serviceFor(const QString& token) {
        config::AppEnvironment environment;
        environment.apiBaseUrl = server->baseUrl();
        return HttpAttachmentUploadService(clientFor(token), std::make_shared<network::NetworkHttpClient>(manager),
                                           environment, std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt),
                                           life.guard(), async::systemClock());
    }

    // The attachment's bytes as `token`'s user fetches them, streamed into memory; the status
    // when the download is refused.
    std::pair<int, QByteArray> download(const QString& id, const QString& token) {
        network::NetworkHttpClient http(manager);
        network::HttpRequest request;
        request.method = "GET";
        request.url = server->baseUrl().resolved(QUrl(QStringLiteral("/api/v1/attachments/%1/download").arg(id)));
        request.headers = {{"Authorization", "Bearer " + token.toUtf8()}};
        // Shared with the sink, which is moved away with the request, so the buffer stays valid
        // however long the call keeps the sink.
        auto received = std::make_shared<QByteArray>();
        request.bodySink = [received](QByteArrayView chunk) { received->append(chunk); };
        const auto call = http.send(std::move(request));
        std::optional<network::HttpReply> reply;
        // A failed call leaves reply empty, so the wait below reports it and the status comes back
        // as 0, which cannot pass for an expected 403.
        call->finished().then([&reply](const network::HttpReply& value) { reply = value; }, [](std::exception_ptr) {});
        EXPECT_TRUE(waitUntil([&] { return call->isFinished() && reply.has_value(); }));
        return {reply ? reply->statusCode : 0, *received};
    }

    auth::SessionLife life{auth::AuthenticatedSessionIdentity{anaId, 1}};

    // The attachment fetched by `token`'s user through the attachment cache, into a fresh folder.
    QByteArray downloadIntoFreshCache(const Attachment& attachment, const QString& token) {
        QTemporaryDir cacheDir;
        HttpAttachmentDownloadService cache(HttpAttachmentDownloadService::Inputs{
            std::make_shared<network::NetworkHttpClient>(manager), server->baseUrl(),
            std::make_shared<auth::InMemoryTokenStore>(token, std::nullopt), nullptr, nullptr, std::nullopt,
            cacheDir.filePath(QStringLiteral("attachment-cache-v1")), &async::systemClock()});
        const CachedAttachment cached = waitForTask(cache.getOrDownloadAttachment(attachment));
        EXPECT_TRUE(cached.file.startsWith(cacheDir.path()));
        QFile file(cached.file);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The content is read in full before cacheDir goes out of scope and deletes the folder
        // with the cached file.
        return file.readAll();
    }

    QTemporaryDir dir;
    QByteArray bytes;
};

// Ana uploads and sends the file; Rui, a member, gets the very bytes; Eva, who is not, gets none.
// Whatever the target's method, the bearer token goes only to the backend's own origin. Rui's
// fetch goes through the attachment cache into a fresh folder.
TEST_F(AttachmentTransferTest, OneUserSendsAFileAndAnotherFetchesTheSameBytes) {
    struct Case {
        const char* name;
        Json targets;
        const char* failure;  // "" when the upload succeeds
    };
    const Case cases[] = {
        {"signed PUT target", Json{{"method", "PUT"}}, ""},
        {"LOCAL target on the backend", Json{{"method", "LOCAL"}}, ""},
        {"LOCAL target on another origin", Json{{"method", "LOCAL"}, {"origin", "http://127.0.0.1:9"}},
         "Destino de upload inválido."},
    };
    // Counts only the rounds that post a message, giving the client ids k1 and k2, so the second
    // message is not taken for a repeat of the first.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server->control("POST", QStringLiteral("/__dev/attachments"), c.targets).status, 200);
        HttpAttachmentUploadService service = serviceFor(QStringLiteral("token-ana"));
        std::vector<double> progress;
        AttachmentUploadHooks hooks;
        hooks.onProgress = [&progress](double fraction) { progress.push_back(fraction); };
        if (*c.failure) {
            // Only the upload exception is caught here. Another exception type leaves the test
            // body and fails it, so the refusal must have both the right type and the right text.
            try {
                waitForTask(service.upload(picked(), hooks));
                ADD_FAILURE() << "the upload went through";
            } catch (const AttachmentUploadException& error) {
                EXPECT_EQ(error.message(), QString::fromUtf8(c.failure));
            }
            continue;
        }
        const Attachment uploaded = waitForTask(service.upload(picked(), hooks));
        EXPECT_EQ(uploaded.status, AttachmentStatus::uploaded);
        EXPECT_EQ(uploaded.size, bytes.size());
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);

        // The content is empty, so the attachment alone makes up the message.
        Json message{{"conversationId", utf8(chatId)}, {"clientId", "k" + std::to_string(++sent)},
                     {"content", ""}, {"attachments", Json::array({utf8(uploaded.id)})}};
        const auto posted = waitForTask(client->post(QStringLiteral("/api/v1/messages"), network::PostOptions{true, message}));
        // Posting moves the record from uploaded to attached.
        EXPECT_EQ(posted.data["attachments"][0]["status"], "attached");

        const QList<Attachment> attached = readMessageAttachments(posted.data["attachments"]);
        ASSERT_EQ(attached.size(), 1);
        EXPECT_TRUE(downloadIntoFreshCache(attached.first(), QStringLiteral("token-rui")) == bytes);
        EXPECT_EQ(download(uploaded.id, QStringLiteral("token-eva")).first, 403);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
