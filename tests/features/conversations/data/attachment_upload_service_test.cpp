/*
 * Drives the upload service step by step against a scripted API client, a fake HTTP client and a
 * fake clock. An upload hashes the file, asks the API for a slot, streams the body to the slot's
 * target and then asks the API to complete it. Tests script the API answers in that order, launch
 * the upload, pump the clock until it waits on the transfer, and then play the server by pulling
 * the body and answering. Table tests replace the fixture's api and http for each case and build
 * their own service on them. A last test covers the stored form of a picked file.
 */
#include "features/conversations/data/attachment_upload_service.h"

#include "conversations_scripted_api_client.h"
#include "features/auth/auth_test_support.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using network::Json;
using trivalo::testing::FakeHttpClient;
using testing::ScriptedApiClient;

// The record is fixed: its size of 10 has nothing to do with the 716800 byte test file, and its id
// gives the completion path /api/v1/attachments/att-1/complete.
Json attachmentJson(const char* status) {
    Json json = Json::parse(R"({"id":"att-1","kind":"document","fileName":"nota.pdf",
        "mimeType":"application/pdf","size":10,"version":1,"createdAt":"2024-05-01T10:00:00.000Z",
        "updatedAt":"2024-05-01T10:00:00.000Z"})");
    json["status"] = status;
    return json;
}

// Passing nullopt leaves the headers key out altogether, which the service must refuse, while the
// default is an empty object, which it accepts.
Json slotAnswer(const char* url, const char* method, std::optional<Json> headers = Json::object()) {
    Json upload = Json::object();
    upload["url"] = url;
    upload["method"] = method;
    if (headers) upload["headers"] = *headers;
    Json answer = Json::object();
    answer["attachment"] = attachmentJson("pending");
    answer["upload"] = upload;
    return answer;
}

// "<kind>: <message>", "cancelled", "ok" or "pending".
std::string endingOf(const auth::testing::Outcome<Attachment>& outcome) {
    if (!outcome.done) return "pending";
    if (!outcome.error) return "ok";
    try {
        // Handlers are tried from top to bottom, so the general Exception comes last and the
        // specific kinds keep their own prefix. An API error is shown by its code instead of its
        // message, as in "api VALIDATION_ERROR", or "api -" when it has none.
        std::rethrow_exception(outcome.error);
    } catch (const AttachmentUploadCancelled& e) {
        return "cancelled: " + e.message().toStdString();
    } catch (const AttachmentUploadException& e) {
        return "upload: " + e.message().toStdString();
    } catch (const network::ApiException& e) {
        return "api " + e.code().value_or(QStringLiteral("-")).toStdString();
    } catch (const Exception& e) {
        return "other: " + e.message().toStdString();
    }
}

class AttachmentUploadTest : public ::testing::Test {
public:
    AttachmentUploadTest() {
        // The file is 716800 bytes with a pattern that repeats every 253 bytes. Piece sizes used
        // here are not multiples of 253, so a repeated or misplaced piece shows up in a
        // comparison: a second piece of 102400 bytes starts with 102400 % 253 = 188, not 0.
        data = QByteArray(700 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i % 253);
        write(data);
    }

    // Truncate makes this replace the file, so writing fewer bytes shrinks it. The QFile closes on
    // return, which puts the bytes on disk before the service looks at them.
    void write(const QByteArray& bytes) {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // Leaves the existing bytes alone, so after this only the file's size gives the change away.
    void append(const QByteArray& bytes) {
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(bytes);
    }
    QString path() const { return dir.filePath(QStringLiteral("nota.pdf")); }

    // The size comes from the data in memory, not from the disk. A test can therefore change the
    // file and leave the recorded size at 716800, which is the mismatch the service has to notice.
    PickedAttachmentFile picked() const {
        return PickedAttachmentFile{path(), QStringLiteral("nota.pdf"), QStringLiteral("application/pdf"),
                                    AttachmentKind::document, data.size(), false, std::nullopt};
    }

    // Uses the fixture's own service and records what the hooks report. After the pump the upload
    // has gone as far as it can without the transfer being answered, so callers can look at http
    // straight away.
    std::shared_ptr<auth::testing::Outcome<Attachment>> start(PickedAttachmentFile file) {
        AttachmentUploadHooks hooks;
        hooks.onChecksum = [this](QString checksum) { return takeChecksum(this, std::move(checksum)); };
        hooks.onPhase = [this](AttachmentUploadPhase phase) { phases.push_back(phase); };
        hooks.onProgress = [this](double fraction) { progress.push_back(fraction); };
        auto outcome = auth::testing::launch(service.upload(std::move(file), std::move(hooks)));
        clock.pump();
        return outcome;
    }

    // A static function, because a coroutine copies its parameters into its own frame. A capturing
    // lambda written as a coroutine would reach its captures through the lambda object, which may
    // be gone by the time the body runs.
    static QCoro::Task<void> takeChecksum(AttachmentUploadTest* self, QString checksum) {
        self->checksum = checksum;
        co_return;
    }

    // Index 0 is enough because an upload makes a single transfer and table tests install a new
    // fake client for each case.
    FakeHttpClient::Exchange& transfer() { return http->at(0); }

    // Pulls the body in pieces of `piece` bytes, running `between` after each.
    QByteArray pull(qint64 piece, const std::function<void()>& between = {}) {
        QByteArray whole;
        // An empty chunk ends the loop both at the end of the body and when the source gives up
        // early, so a caller that needs the whole file must compare the result.
        for (QByteArray chunk = transfer().readBody(piece); !chunk.isEmpty(); chunk = transfer().readBody(piece)) {
            whole += chunk;
            if (between) between();
        }
        return whole;
    }

    QTemporaryDir dir;
    QByteArray data;
    async::FakeClock clock;
    std::shared_ptr<ScriptedApiClient> api = std::make_shared<ScriptedApiClient>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::TokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("tok"), std::nullopt);
    auth::SessionLife life{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
    config::AppEnvironment environment = [] {
        config::AppEnvironment value;
        value.apiBaseUrl = QUrl(QStringLiteral("http://api.test:8080/"));
        return value;
    }();
    // Members are initialised in declaration order, so this has to stay below the ones it is built
    // from. It is given the api and http pointers of that moment: a test that assigns new ones
    // must create its own service, or the upload would still talk to the old fakes.
    HttpAttachmentUploadService service{api, http, environment, tokens, life.guard(), clock};
    std::vector<AttachmentUploadPhase> phases;
    std::vector<double> progress;
    QString checksum;
};

// The whole exchange: hash, slot, streamed bytes with the server's headers, completion.
TEST_F(AttachmentUploadTest, SendsTheFileAndReturnsTheCompletedRecord) {
    Json headers = Json::object();
    headers["x-amz-meta"] = "1";
    // Answers are used in the order they are scripted: first the slot, then the completion.
    api->script(ScriptedApiClient::ok(slotAnswer("https://bucket.example/obj?sig=1", "PUT", headers), 201));
    api->script(ScriptedApiClient::ok(attachmentJson("uploaded")));
    const auto outcome = start(picked());
    // Stops here if no transfer began, since transfer() would have nothing to return, and prints
    // how the upload ended.
    ASSERT_EQ(http->count(), 1u) << endingOf(*outcome);

    const QString expectedSum =
        "sha256:" + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(checksum, expectedSum);
    const Json& create = api->sent().at(0).request.body.value();
    // Comparing the whole body also proves that an ordinary document sends no voiceNote or
    // duration key.
    EXPECT_EQ(create.dump(), Json::parse(R"({"kind":"document","fileName":"nota.pdf","mimeType":"application/pdf",
        "size":716800,"checksum":")" + expectedSum.toStdString() + R"("})").dump());

    FakeHttpClient::Exchange& put = transfer();
    EXPECT_EQ(put.request.method, "PUT");
    EXPECT_EQ(put.request.url, QUrl(QStringLiteral("https://bucket.example/obj?sig=1")));
    EXPECT_EQ(put.header("x-amz-meta"), "1");
    // The slot's headers name no content type, so this value comes from the picked file.
    EXPECT_EQ(put.header("Content-Type"), "application/pdf");
    // The target is a PUT on another host, so the user's token must not go with it.
    EXPECT_FALSE(put.hasHeader("Authorization"));
    EXPECT_EQ(put.request.bodySource->size(), data.size());
    // At 102400 bytes a piece, the 716800 bytes need at least seven reads, so this checks that the
    // pieces join up in order.
    EXPECT_TRUE(pull(100 * 1024) == data);
    put.answer(FakeHttpClient::reply(200));
    clock.pump();

    EXPECT_EQ(endingOf(*outcome), "ok");
    EXPECT_EQ(outcome->value->status, AttachmentStatus::uploaded);
    EXPECT_EQ(api->last().path, QStringLiteral("/api/v1/attachments/att-1/complete"));
    EXPECT_EQ(phases, (std::vector{AttachmentUploadPhase::hashing, AttachmentUploadPhase::creatingUpload,
                                   AttachmentUploadPhase::uploading, AttachmentUploadPhase::completing}));
    // Three reports mean at least one between the opening 0.0 and the closing 1.0. is_sorted lets
    // a value repeat but not fall.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// The target the server names: resolved, checked, and the token only for the backend itself.
TEST_F(AttachmentUploadTest, ChecksTheTargetAndGivesTheTokenOnlyToTheBackend) {
    struct Case {
        const char* name;
        const char* url;
        const char* method;
        std::optional<Json> headers;
        std::string ending;  // "sending" when the transfer starts
        const char* resolved = "";
        const char* authorization = "";
    };
    Json numberHeader = Json::object();
    numberHeader["x-n"] = 1;
    Json ownAuthorization = Json::object();
    ownAuthorization["Authorization"] = "Signed abc";
    // A LOCAL target must match the API's scheme, host and port together, so the three rows after
    // the accepted ones change one part each, for example port 9090 against 8080. The first row
    // resolves to the backend as well but expects no token, because its method is PUT. An
    // Authorization header sent by the server wins over the token.
    const std::vector<Case> cases = {
        {"relative url", "/uploads/att-1", "PUT", Json::object(), "sending", "http://api.test:8080/uploads/att-1"},
        {"local on the backend", "/uploads/att-1", "LOCAL", Json::object(), "sending",
         "http://api.test:8080/uploads/att-1", "Bearer tok"},
        {"local keeps the server's authorization", "http://api.test:8080/u", "LOCAL", ownAuthorization, "sending",
         "http://api.test:8080/u", "Signed abc"},
        {"local to another host", "http://evil.test:8080/u", "LOCAL", Json::object(),
         "upload: Destino de upload inválido."},
        {"local to another port", "http://api.test:9090/u", "LOCAL", Json::object(),
         "upload: Destino de upload inválido."},
        {"local to another scheme", "https://api.test:8080/u", "LOCAL", Json::object(),
         "upload: Destino de upload inválido."},
        {"not http", "ftp://api.test/u", "PUT", Json::object(), "upload: Destino de upload inválido."},
        {"empty url", "", "PUT", Json::object(), "upload: Destino de upload inválido."},
        {"post", "/u", "POST", Json::object(), "upload: Método de upload não suportado."},
        {"no headers", "/u", "PUT", std::nullopt, "upload: Headers de upload inválidos."},
        {"a header that is not text", "/u", "PUT", numberHeader, "upload: Headers de upload inválidos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture members are replaced, not shadowed, so that transfer() reads this case's
        // client and the counts start again from zero.
        api = std::make_shared<ScriptedApiClient>();
        http = std::make_shared<FakeHttpClient>();
        HttpAttachmentUploadService local{api, http, environment, tokens, life.guard(), clock};
        api->script(ScriptedApiClient::ok(slotAnswer(c.url, c.method, c.headers), 201));
        AttachmentUploadHooks hooks;
        auto outcome = auth::testing::launch(local.upload(picked(), std::move(hooks)));
        clock.pump();
        if (c.ending != "sending") {
            EXPECT_EQ(endingOf(*outcome), c.ending);
            // A refused target must be caught before a single request leaves for it.
            EXPECT_EQ(http->count(), 0u);
            continue;
        }
        ASSERT_EQ(http->count(), 1u) << endingOf(*outcome);
        EXPECT_EQ(transfer().request.url, QUrl(QString::fromLatin1(c.resolved)));
        EXPECT_EQ(transfer().header("Authorization"), QByteArray(c.authorization));
        // Ends the open transfer so that the upload finishes while the local service it runs on
        // still exists.
        transfer().call->fail(QStringLiteral("done"));
        clock.pump();
    }
}

// The recorded size is checked before hashing, against each piece and at the end; a file that
// changes anywhere fails without completing.
TEST_F(AttachmentUploadTest, AFileThatChangesFails) {
    struct Case {
        const char* name;
        std::function<void(AttachmentUploadTest&)> arrange;  // before start
        // Runs from the checksum hook, so the hash is already known and the change falls between
        // hashing and sending.
        std::function<void(AttachmentUploadTest&)> duringHash;
        std::function<void(AttachmentUploadTest&)> duringTransfer;  // after the first piece
        std::string ending;
    };
    const QByteArray extra(10, 'x');
    // The file grows from 716800 to 716810 bytes, or shrinks to 1000 or 307200. In the last size,
    // the first piece has taken 262144 bytes, so only 45056 remain for the second. Growth while
    // sending leaves all the recorded bytes readable and can be told only by the size. A missing
    // file has its own message.
    const std::vector<Case> cases = {
        {"grown before", [&](auto& t) { t.append(extra); }, {}, {}, "upload: O ficheiro foi alterado."},
        {"grown after hashing", {}, [&](auto& t) { t.append(extra); }, {}, "upload: O ficheiro foi alterado."},
        {"shrunk after hashing", {}, [](auto& t) { t.write(t.data.left(1000)); }, {},
         "upload: O ficheiro foi alterado."},
        {"grown while sending", {}, {}, [&](auto& t) { t.append(extra); }, "upload: O ficheiro foi alterado."},
        {"shrunk while sending", {}, {}, [](auto& t) { t.write(t.data.left(300 * 1024)); },
         "upload: O ficheiro foi alterado."},
        {"removed before", [](auto& t) { QFile::remove(t.path()); }, {}, {},
         "upload: Não foi possível ler o ficheiro."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the file, which the previous case may have changed or removed.
        write(data);
        api = std::make_shared<ScriptedApiClient>();
        http = std::make_shared<FakeHttpClient>();
        HttpAttachmentUploadService local{api, http, environment, tokens, life.guard(), clock};
        api->script(ScriptedApiClient::ok(slotAnswer("/u", "PUT"), 201));
        // Scripted although it must stay unused: a service that wrongly completed would then end
        // as "ok" and fail the check on the ending.
        api->script(ScriptedApiClient::ok(attachmentJson("uploaded")));
        if (c.arrange) c.arrange(*this);
        AttachmentUploadHooks hooks;
        // The lambda is not a coroutine itself. It makes the change at once, while its captures
        // are certainly alive, and returns the task of an inner coroutine that captures nothing.
        hooks.onChecksum = [this, &c](QString) -> QCoro::Task<void> {
            if (c.duringHash) c.duringHash(*this);
            return []() -> QCoro::Task<void> { co_return; }();
        };
        auto outcome = auth::testing::launch(local.upload(picked(), std::move(hooks)));
        clock.pump();
        if (http->count() == 1) {
            bool first = true;
            // Pieces of 262144 bytes split the file into three, so a change after the first leaves
            // two still to be read.
            pull(256 * 1024, [&] {
                if (first && c.duringTransfer) c.duringTransfer(*this);
                first = false;
            });
            // The call may already have ended when the body source noticed the change. If it is
            // still open, a 200 is given to show that a good answer does not hide a changed file.
            if (!transfer().call->isFinished()) transfer().answer(FakeHttpClient::reply(200));
            clock.pump();
        }
        EXPECT_EQ(endingOf(*outcome), c.ending);
        EXPECT_LE(api->sent().size(), 1u);  // never completed
    }
}

// Cancelling stops at the next step or piece, and the abort signal ends a transfer at once. The
// end of the session cancels like the caller.
TEST_F(AttachmentUploadTest, CancellingStopsEveryPhase) {
    enum class Via { flag, abortSignal, sessionEnd };
    struct Case {
        const char* name;
        std::optional<AttachmentUploadPhase> cancelAt;  // none: while sending
        Via via;
        std::string ending;
        // Counts the API calls that were really sent. The value 1 is the slot request alone, so in
        // the completing case the completion never goes out.
        std::size_t restRequests;
    };
    // A stop seen around an API call ends as that call's MUTATION_SUPERSEDED error, while a stop
    // while hashing or sending ends as the upload's own cancellation.
    const std::vector<Case> cases = {
        {"hashing", AttachmentUploadPhase::hashing, Via::flag, "cancelled: Envio cancelado.", 0},
        {"creating the slot", AttachmentUploadPhase::creatingUpload, Via::flag, "api MUTATION_SUPERSEDED", 0},
        {"before a piece", std::nullopt, Via::flag, "cancelled: Envio cancelado.", 1},
        {"abort signal while sending", std::nullopt, Via::abortSignal, "cancelled: Envio cancelado.", 1},
        {"session ends while sending", std::nullopt, Via::sessionEnd, "cancelled: Envio cancelado.", 1},
        {"completing", AttachmentUploadPhase::completing, Via::flag, "api MUTATION_SUPERSEDED", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api = std::make_shared<ScriptedApiClient>();
        http = std::make_shared<FakeHttpClient>();
        // Each case has its own session, because ending the fixture's would also cancel the
        // uploads of later cases.
        auth::SessionLife session{auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1}};
        HttpAttachmentUploadService local{api, http, environment, tokens, session.guard(), clock};
        api->script(ScriptedApiClient::ok(slotAnswer("/u", "PUT"), 201));
        api->script(ScriptedApiClient::ok(attachmentJson("uploaded")));
        bool stop = false;
        async::Completer<void> abortSignal;
        AttachmentUploadHooks hooks;
        hooks.abortSignal = abortSignal.future();
        hooks.isCancelled = [&stop] { return stop; };
        hooks.onPhase = [&](AttachmentUploadPhase phase) {
            // An empty cancelAt equals no phase, so the cases that cancel while sending are not
            // stopped from here.
            if (c.cancelAt == phase) stop = true;
        };
        auto outcome = auth::testing::launch(local.upload(picked(), std::move(hooks)));
        clock.pump();
        qint64 sentBefore = 0;
        if (http->count() == 1 && !c.cancelAt) {
            // One piece goes out first, so the cancellation lands in the middle of the body.
            ASSERT_FALSE(transfer().readBody(1024).isEmpty());
            switch (c.via) {
            case Via::flag: stop = true; break;
            case Via::abortSignal: abortSignal.complete(); break;
            case Via::sessionEnd: session.end(); break;
            }
            // Lets the abort signal or the end of the session reach the upload. The plain flag is
            // only noticed at the next read, which follows.
            clock.pump();
            sentBefore = transfer().bodyRead();
            EXPECT_TRUE(transfer().readBody(1024).isEmpty());
            clock.pump();
            // The count stays where it was before the refused read, so no more of the file was
            // taken after the cancellation.
            EXPECT_EQ(transfer().bodyRead(), sentBefore);
            EXPECT_TRUE(transfer().call->isFinished() || transfer().aborted);
        } else if (http->count() == 1) {
            transfer().readWholeBody();
            transfer().answer(FakeHttpClient::reply(200));
            clock.pump();
        }
        EXPECT_EQ(endingOf(*outcome), c.ending);
        EXPECT_EQ(api->sent().size(), c.restRequests);
    }
}

// Sending may take long while it moves; 15 s without progress, or 15 s for the answer once all is
// sent, ends it at once, without reading the rest of the file.
TEST_F(AttachmentUploadTest, AStalledTransferEndsButASlowOneFinishes) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        seconds betweenPieces;
        std::optional<qint64> stallAfter;  // bytes sent before the body stops
        seconds answerAfter;
        std::string ending;
    };
    // At 32768 bytes a read the file takes 22 reads, so the slow case waits 21 times 14 s, or 294
    // s, and then 14 s more for the answer. It still succeeds, which shows that the limit restarts
    // with progress and is not a total. The stalled case stops after two pieces, at 65536 bytes.
    const std::vector<Case> cases = {
        {"slow but moving", seconds(14), std::nullopt, seconds(14), "ok"},
        {"stalls while sending", seconds(1), 64 * 1024, seconds(0), "upload: O envio excedeu o tempo limite."},
        {"no answer once sent", seconds(1), std::nullopt, seconds(15), "upload: O envio excedeu o tempo limite."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api = std::make_shared<ScriptedApiClient>();
        http = std::make_shared<FakeHttpClient>();
        HttpAttachmentUploadService local{api, http, environment, tokens, life.guard(), clock};
        api->script(ScriptedApiClient::ok(slotAnswer("/u", "PUT"), 201));
        api->script(ScriptedApiClient::ok(attachmentJson("uploaded")));
        auto outcome = auth::testing::launch(local.upload(picked(), AttachmentUploadHooks{}));
        clock.pump();
        ASSERT_EQ(http->count(), 1u);
        while (transfer().bodyRead() < data.size()) {
            ASSERT_FALSE(transfer().readBody(32 * 1024).isEmpty());
            // Leaves before the clock moves, so the 15 s below are counted from the last piece
            // sent.
            if (c.stallAfter && transfer().bodyRead() >= *c.stallAfter) break;
            // No time passes after the final piece, so answerAfter alone measures the wait for the
            // answer.
            if (transfer().bodyRead() < data.size()) clock.advance(c.betweenPieces);
        }
        if (c.stallAfter) {
            clock.advance(seconds(15));
            EXPECT_EQ(endingOf(*outcome), c.ending);
            EXPECT_TRUE(transfer().aborted);
            EXPECT_LT(transfer().bodyRead(), data.size());
            continue;
        }
        clock.advance(c.answerAfter);
        // In the last case this comes after the 15 s have run out, so the late 200 must not change
        // the ending.
        transfer().answer(FakeHttpClient::reply(200));
        clock.pump();
        EXPECT_EQ(endingOf(*outcome), c.ending);
    }
}

// The one compatibility retry: only the exact refusal of "voiceNote", only when it was sent.
TEST_F(AttachmentUploadTest, RetriesWithoutTheVoiceNoteKeyOnlyForThatRefusal) {
    // Both errors have the same kind, status 422 and code, so only the message text can tell the
    // service which one to retry.
    const network::ApiException refusal(network::ApiErrorKind::server,
                                        QStringLiteral("Unrecognized key(s) in object: 'voiceNote'"), 422,
                                        QStringLiteral("VALIDATION_ERROR"));
    const network::ApiException other(network::ApiErrorKind::server, QStringLiteral("Bad size"), 422,
                                      QStringLiteral("VALIDATION_ERROR"));
    struct Case {
        const char* name;
        bool voiceNote;
        network::ApiException failure;
        std::size_t creates;
        std::string ending;
    };
    // The third row gets the very refusal that the first one recovers from. Its request had no
    // voiceNote key to drop, so the error passes on after one request.
    const std::vector<Case> cases = {
        {"voice note refused for the key", true, refusal, 2, "sending"},
        {"another refusal passes on", true, other, 1, "api VALIDATION_ERROR"},
        {"no key was sent", false, refusal, 1, "api VALIDATION_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.voiceNote ? QStringLiteral("voz.m4a") : QStringLiteral("nota.pdf");
        const QString filePath = dir.filePath(name);
        QFile out(filePath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray(1000, 'v'));
        // Closed by hand because out stays in scope during the upload, and the 1000 bytes must be
        // on disk before the service checks the size.
        out.close();
        PickedAttachmentFile file{filePath, name,  c.voiceNote ? QStringLiteral("audio/mp4") : QStringLiteral("application/pdf"),
                                  c.voiceNote ? AttachmentKind::audio : AttachmentKind::document,
                                  1000, c.voiceNote, c.voiceNote ? std::optional<std::int64_t>(2000) : std::nullopt};
        api = std::make_shared<ScriptedApiClient>();
        http = std::make_shared<FakeHttpClient>();
        HttpAttachmentUploadService local{api, http, environment, tokens, life.guard(), clock};
        api->script(ScriptedApiClient::failing(c.failure));
        // Used only by the case that retries; the others end on the first answer.
        api->script(ScriptedApiClient::ok(slotAnswer("/u", "PUT"), 201));
        auto outcome = auth::testing::launch(local.upload(file, AttachmentUploadHooks{}));
        clock.pump();
        EXPECT_EQ(api->sent().size(), c.creates);
        if (c.creates == 2) {
            EXPECT_TRUE(api->sent().at(0).request.body->contains("voiceNote"));
            EXPECT_FALSE(api->sent().at(1).request.body->contains("voiceNote"));
            // The retry drops the voiceNote key alone: the 2000 ms duration is still sent.
            EXPECT_EQ(api->sent().at(1).request.body->value("duration", 0), 2000);
        }
        // A started transfer counts as "sending"; otherwise the way the upload ended is compared.
        EXPECT_EQ(http->count() == 1 ? std::string("sending") : endingOf(*outcome), c.ending);
        // An upload left sending would stay suspended after the case: let its transfer end.
        if (http->count() == 1) {
            http->at(0).answer(FakeHttpClient::reply(500));
            clock.pump();
        }
    }
}

// The whole body is sent and only then refused, so the status alone decides the failure. The
// single API call is the slot request, which shows that no completion follows.
TEST_F(AttachmentUploadTest, ATransferAnsweredOutside2xxFails) {
    api->script(ScriptedApiClient::ok(slotAnswer("/u", "PUT"), 201));
    const auto outcome = start(picked());
    ASSERT_EQ(http->count(), 1u) << endingOf(*outcome);
    pull(256 * 1024);
    transfer().answer(FakeHttpClient::reply(403));
    clock.pump();
    EXPECT_EQ(endingOf(*outcome), "upload: Falha no envio do ficheiro.");
    EXPECT_EQ(api->sent().size(), 1u);
}

// The queued form is read strictly: it comes back from storage that may hold anything.
TEST(PickedAttachmentFileTest, ReadsTheQueuedFormStrictly) {
    const PickedAttachmentFile note{QStringLiteral("/tmp/v.m4a"), QStringLiteral("v.m4a"), QStringLiteral("audio/mp4"),
                                    AttachmentKind::audio, 10 * 1024 * 1024, true, 1500};
    // A voice note with a duration sets the optional fields too, so the round trip covers them.
    EXPECT_EQ(PickedAttachmentFile::fromJson(note.toJson()), note);
    EXPECT_TRUE(note.validRecordedNote());
    PickedAttachmentFile tooLarge = note;
    // The limit for a recorded note includes 10 MiB itself: 10485760 bytes pass and 10485761 do
    // not.
    ++tooLarge.size;
    EXPECT_FALSE(tooLarge.validRecordedNote());

    struct Case {
        const char* json;
        const char* error;  // "" when accepted
    };
    // The name is trimmed before it is checked, so " a.pdf " is accepted as "a.pdf" and a name of
    // two spaces counts as empty. The voiceNote key may be absent or true, but a stored false is
    // refused. With true, the rest must also describe a voice note, which a PDF document does not.
    const Case cases[] = {
        {R"({"path":"/a","name":" a.pdf ","mimeType":"application/pdf","kind":"document","size":3})", ""},
        {R"({"path":"/a","name":"a.pdf","mimeType":"application/pdf","kind":"document","size":3,"voiceNote":false})",
         "Invalid queued audio metadata."},
        {R"({"path":"/a","name":"a.pdf","mimeType":"application/pdf","kind":"document","size":3,"durationMs":-1})",
         "Invalid queued audio metadata."},
        {R"({"path":"/a","name":"a.pdf","mimeType":"application/pdf","kind":"document","size":0})",
         "Invalid queued attachment file."},
        {R"({"path":"","name":"a.pdf","mimeType":"application/pdf","kind":"document","size":3})",
         "Invalid queued attachment file."},
        {R"({"path":"/a","name":"  ","mimeType":"application/pdf","kind":"document","size":3})",
         "Invalid queued attachment file."},
        {R"({"path":"/a","name":"a.pdf","mimeType":"application/pdf","kind":"sticker","size":3})",
         "Invalid queued attachment kind."},
        {R"({"path":"/a","name":"a.pdf","mimeType":"application/pdf","kind":"document","size":3,"voiceNote":true})",
         "Invalid queued voice note."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        try {
            const PickedAttachmentFile file = PickedAttachmentFile::fromJson(Json::parse(c.json));
            EXPECT_EQ(file.name, QStringLiteral("a.pdf"));
            // A false voiceNote is left out when written, so toJson does not produce the form that
            // fromJson refuses.
            EXPECT_FALSE(file.toJson().contains("voiceNote"));
        } catch (const formatting::FormatException& e) {
            // Only FormatException counts as a refusal; another exception type would leave the
            // loop and fail the test.
            error = e.message().toStdString();
        }
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace trivalo::conversations
