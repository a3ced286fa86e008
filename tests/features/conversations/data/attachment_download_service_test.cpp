/*
 * Drives the HTTP attachment download service against a fake HTTP client, a fake clock and a real
 * temporary cache folder. A test starts one or more tasks, pumps the clock to let them reach their
 * next wait, answers or fails the recorded request, and then checks the outcome, the requests sent
 * and the files left. The tests cover sharing of downloads, token renewal, failures and timeouts,
 * lookups, clearing, policy runs and the sender's own voice notes. Nothing moves on without a
 * pump, so the order of starts and pumps in a test is part of what it checks.
 */
#include "features/conversations/data/attachment_cache/http_attachment_download_service.h"

#include "attachment_cache_folder.h"
#include "core/async/async_errors.h"
#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "features/conversations/data/attachment_cache/attachment_cache_files.h"
#include "features/conversations/domain/attachment_transfer.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

namespace cache = attachment_cache;
using async::FakeClock;
using network::ApiErrorKind;
using network::ApiException;
using testing::CacheFolder;
using trivalo::testing::FakeHttpClient;

// Answers each refresh with the scripted token and counts the calls. As the store is updated
// before the result is returned, a retry finds the new token there. With no scripted value the
// store keeps its old token.
struct ScriptedRefresher final : network::TokenRefresher {
    std::shared_ptr<auth::TokenStore> tokens;
    std::optional<QString> next;
    int calls = 0;
    QCoro::Task<std::optional<QString>> refresh(network::IsCurrent) override {
        ++calls;
        if (next) tokens->setAccessToken(next);
        co_return next;
    }
};

// Returns a fixed policy and counts loads, which lets a test tell a new policy run from a reused
// one.
struct FixedPolicies final : AttachmentCachePolicyRepository {
    AttachmentCachePolicy policy;
    int loads = 0;
    QCoro::Task<AttachmentCachePolicy> load() override {
        ++loads;
        co_return policy;
    }
};

// Records how a task ended. While done is false the task is still pending, which a missing value
// alone could not show; after that either value or error is set.
template<class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // Gives an empty text when there was no error and "?" for an exception of a foreign type, so
    // neither can be mistaken for an expected message.
    QString message() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const Exception& failure) {
            return failure.message();
        } catch (...) {
            return QStringLiteral("?");
        }
        return {};
    }
    // Empty when there was no error, when the error is not an ApiException, and when the
    // ApiException carries no status, as with a timeout.
    std::optional<int> status() const {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const ApiException& failure) {
            return failure.statusCode();
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Turns a task into an outcome the test can poll. Both callbacks share ownership of the outcome,
// so it stays valid however late the task ends, even if the test has dropped its pointer.
template<class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    async::toFuture(std::move(task))
        .then(
            [outcome](const T& value) {
                outcome->value = value;
                outcome->done = true;
            },
            [outcome](std::exception_ptr error) {
                outcome->error = error;
                outcome->done = true;
            });
    return outcome;
}

// Outcome keeps its result in an optional, which cannot hold void, so tasks without a result are
// wrapped to yield true on success. An exception passes through unchanged.
QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

// The size is what the service compares the received body and the cached files with, so it must
// match the bytes a test serves unless a mismatch is the point. The attached status is what makes
// the attachment downloadable.
Attachment attachment(const QString& id, std::int64_t size, bool voiceNote = false) {
    Attachment a;
    a.id = id;
    a.kind = voiceNote ? AttachmentKind::audio : AttachmentKind::document;
    a.status = AttachmentStatus::attached;
    a.fileName = voiceNote ? QStringLiteral("note.m4a") : QStringLiteral("file.pdf");
    a.mimeType = voiceNote ? QStringLiteral("audio/mp4") : QStringLiteral("application/pdf");
    a.size = size;
    a.voiceNote = voiceNote;
    return a;
}

// The marker text tells a file that cannot be opened from one that is empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The service comes last and so is destroyed first, while the clock it points to and the cache
// folder it works in still exist.
struct Fixture {
    FakeClock clock;
    CacheFolder folder;
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::shared_ptr<auth::InMemoryTokenStore> tokens =
        std::make_shared<auth::InMemoryTokenStore>(QStringLiteral("t1"), QStringLiteral("r1"));
    std::shared_ptr<ScriptedRefresher> refresher = std::make_shared<ScriptedRefresher>();
    std::shared_ptr<FixedPolicies> policies = std::make_shared<FixedPolicies>();
    std::unique_ptr<HttpAttachmentDownloadService> service;

    // Without an owner key the service runs as if nobody were signed in, and without policies it
    // gets a null repository.
    explicit Fixture(std::optional<QString> ownerKey = std::nullopt, bool withPolicies = true) {
        refresher->tokens = tokens;
        service = std::make_unique<HttpAttachmentDownloadService>(HttpAttachmentDownloadService::Inputs{
            http, QUrl(QStringLiteral("http://api.test/base/")), tokens, refresher,
            withPolicies ? policies : nullptr, std::move(ownerKey), folder.root, &clock});
    }

    QString root() const { return folder.resolvedRoot(); }
    // Built on the resolved root, because the paths the service returns are compared with it as
    // text.
    QString fileOf(const QString& id) const { return root() + u'/' + cache::completeName(id); }
    // The index counts requests in the order they were sent. The pump afterwards lets everything
    // waiting on the reply run on.
    void answer(std::size_t index, int status, const QByteArray& body) {
        http->at(index).answer(FakeHttpClient::reply(status, body));
        clock.pump();
    }
};

TEST(AttachmentDownloadServiceTest, ConcurrentCallersShareOneDownload) {
    Fixture f;
    // The slash and the space in the id check its encoding: as %2F and %20 they keep the id a
    // single path segment.
    const Attachment a = attachment(QStringLiteral("att/1 x"), 5);
    auto first = start(f.service->getOrDownloadAttachment(a));
    auto second = start(f.service->getOrDownloadAttachment(a));
    f.clock.pump();

    // The second caller joined the first one's download instead of sending its own request.
    ASSERT_EQ(f.http->count(), 1u);
    const auto& exchange = f.http->at(0);
    EXPECT_EQ(exchange.request.method, "GET");
    EXPECT_EQ(exchange.request.url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://api.test/base/api/v1/attachments/att%2F1%20x/download"));
    EXPECT_EQ(exchange.header("Accept"), "application/octet-stream");
    EXPECT_EQ(exchange.header("Authorization"), "Bearer t1");

    f.answer(0, 200, "hello");
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(first->value->file, f.fileOf(a.id));
    EXPECT_EQ(second->value->file, first->value->file);
    EXPECT_EQ(contents(first->value->file), "hello");
    // The modification time serves as the last-use time and is taken from the service's clock, not
    // from the file system.
    EXPECT_EQ(QFileInfo(first->value->file).lastModified().toUTC(), f.clock.now());
    // Only the complete name is left, so the partial file was turned into it rather than copied
    // beside it.
    EXPECT_EQ(f.folder.names(f.root()), QStringList{cache::completeName(a.id)});

    // The file is now on disk, so a later call succeeds with the request count still at one.
    auto again = start(f.service->getOrDownloadAttachment(a));
    f.clock.pump();
    EXPECT_TRUE(again->value);
    EXPECT_EQ(f.http->count(), 1u);
}

TEST(AttachmentDownloadServiceTest, AnUnauthorisedAnswerRefreshesOnce) {
    const struct Case {
        const char* name;
        std::optional<QString> renewed;
        int secondStatus;  // 0: no second GET
        bool succeeds;
        QString error;
    } cases[] = {
        {"renewed", QStringLiteral("t2"), 200, true, {}},
        {"nothing to renew", std::nullopt, 0, false, QStringLiteral("Unable to download the attachment.")},
        {"empty token", QString(), 0, false, QStringLiteral("Unable to download the attachment.")},
        {"second 401", QStringLiteral("t2"), 401, false, QStringLiteral("?status")},
    };
    for (const Case& c : cases) {
        Fixture f;
        // No token and an empty token end the same way: the refresh is tried once, no second
        // request is sent and the caller gets the general download error.
        f.refresher->next = c.renewed;
        auto outcome = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("a"), 2)));
        f.clock.pump();
        f.answer(0, 401, R"({"error":{"code":"UNAUTHORIZED"}})");
        EXPECT_EQ(f.refresher->calls, 1) << c.name;
        ASSERT_EQ(f.http->count(), c.secondStatus ? 2u : 1u) << c.name;
        if (c.secondStatus) {
            EXPECT_EQ(f.http->at(1).header("Authorization"), "Bearer t2") << c.name;
            // The body "ok" has two bytes, the size declared for the attachment above.
            f.answer(1, c.secondStatus, "ok");
        }
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->value.has_value(), c.succeeds) << c.name;
        // The marker "?status" means that this case is judged by its status code instead of its
        // message.
        if (c.error == QStringLiteral("?status")) {
            EXPECT_EQ(outcome->status(), 401) << c.name;
        } else if (!c.succeeds) {
            EXPECT_EQ(outcome->message(), c.error) << c.name;
        }
        // Counted again after the second answer: another 401 must not lead to a third request.
        EXPECT_EQ(f.http->count(), c.secondStatus ? 2u : 1u) << c.name;
        EXPECT_EQ(f.folder.names(f.root()), c.succeeds ? QStringList{cache::completeName("a")} : QStringList{})
            << c.name;
    }
}

// Every failure ends with nothing of the attempt on disk and an error the caller can tell apart.
TEST(AttachmentDownloadServiceTest, AFailedDownloadLeavesNoPartialFile) {
    // The ways an attempt can end: an answer with some body, a broken connection, headers that do
    // not come in time, or a service disposed while waiting.
    enum class Step { answerBody, failTransport, stallHeaders, dispose };
    const struct Case {
        const char* name;
        Step step;
        int status;
        QByteArray body;
        QString error;
        std::optional<int> statusCode;
    } cases[] = {
        {"longer body", Step::answerBody, 200, "123456", "The downloaded attachment has an invalid size.", {}},
        {"shorter body", Step::answerBody, 200, "123", "The downloaded attachment is incomplete.", {}},
        {"empty body", Step::answerBody, 204, "", "The downloaded attachment is incomplete.", {}},
        {"server error", Step::answerBody, 403, R"({"error":{"code":"FORBIDDEN","message":"No."}})", "No.", 403},
        {"connection reset", Step::failTransport, 0, "", "Unable to download the attachment.", {}},
        {"headers late", Step::stallHeaders, 0, "", "The attachment download timed out.", {}},
        {"disposed meanwhile", Step::dispose, 200, "12345", "The attachment download session is no longer active.", {}},
    };
    // The declared size is 5 throughout, so the bodies of 6 and 3 bytes miss it on either side.
    // The 204 is a success status with no bytes and still counts as incomplete. Only the 403
    // yields a status code and the server's own message.
    for (const Case& c : cases) {
        Fixture f;
        auto outcome = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("a"), 5)));
        f.clock.pump();
        ASSERT_EQ(f.http->count(), 1u) << c.name;
        // The partial file exists while the body is awaited.
        EXPECT_EQ(f.folder.names(f.root()).size(), 1) << c.name;
        switch (c.step) {
        case Step::answerBody:
            f.answer(0, c.status, c.body);
            break;
        case Step::failTransport:
            f.http->at(0).call->fail(QStringLiteral("reset"));
            f.clock.pump();
            break;
        case Step::stallHeaders:
            // One millisecond before the limit nothing has happened; the next one completes 30
            // seconds and aborts the request.
            f.clock.advance(std::chrono::milliseconds(29999));
            EXPECT_FALSE(outcome->done) << c.name;
            f.clock.advance(std::chrono::milliseconds(1));
            EXPECT_TRUE(f.http->at(0).aborted) << c.name;
            // The outcome is checked only once the transport has reported the abort as finished.
            f.http->finishAborted();
            f.clock.pump();
            break;
        case Step::dispose:
            // The reply that follows is a whole, valid body, yet the caller gets an error and no
            // file is kept, because the session ended first.
            f.service->dispose();
            f.answer(0, c.status, c.body);
            break;
        }
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->message(), c.error) << c.name;
        EXPECT_EQ(outcome->status(), c.statusCode) << c.name;
        if (c.step == Step::stallHeaders) {
            try {
                // The timeout has its own kind, so a caller can tell it from other failures
                // without reading the message.
                std::rethrow_exception(outcome->error);
            } catch (const ApiException& timeout) {
                EXPECT_EQ(timeout.kind(), ApiErrorKind::timeout);
            } catch (...) {
                ADD_FAILURE() << c.name;
            }
        }
        // Holds for every case above: neither a partial nor a complete file is left.
        EXPECT_EQ(f.folder.names(f.root()), QStringList{}) << c.name;
    }
}

TEST(AttachmentDownloadServiceTest, ABodyStopsAtTheFirstChunkPastTheSize) {
    Fixture f;
    auto outcome = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("a"), 5)));
    f.clock.pump();
    auto& exchange = f.http->at(0);
    // The chunks are fed to the sink by hand, which needs the headers to have arrived first.
    exchange.call->completeHeaders();
    // Four bytes fit into the declared five, but two more make six, so the sink throws on that
    // chunk without waiting for the end of the body.
    EXPECT_NO_THROW(exchange.request.bodySink(QByteArrayView("1234")));
    EXPECT_THROW(exchange.request.bodySink(QByteArrayView("56")), AttachmentDownloadException);
    // Stands for the transport giving up after the sink threw. The caller must still see the size
    // error, not the general one for a failed connection.
    exchange.call->fail(QStringLiteral("aborted by the sink"));
    f.clock.pump();
    EXPECT_EQ(outcome->message(), QStringLiteral("The downloaded attachment has an invalid size."));
    EXPECT_EQ(f.folder.names(f.root()), QStringList{});
}

TEST(AttachmentDownloadServiceTest, RefusesWhatCannotBeDownloaded) {
    Fixture f;
    Attachment pending = attachment(QStringLiteral("a"), 5);
    // Uploaded but not yet attached is not enough for a download, and a declared size of 0 is
    // refused with the same message.
    pending.status = AttachmentStatus::uploaded;
    auto notAttached = start(f.service->getOrDownloadAttachment(pending));
    auto empty = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("b"), 0)));
    f.clock.pump();
    EXPECT_EQ(notAttached->message(), QStringLiteral("The attachment is not available for download."));
    EXPECT_EQ(empty->message(), QStringLiteral("The attachment is not available for download."));
    f.service->dispose();
    auto late = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("c"), 5)));
    f.clock.pump();
    EXPECT_EQ(late->message(), QStringLiteral("The attachment download session is no longer active."));
    // All three were refused before any request was sent.
    EXPECT_EQ(f.http->count(), 0u);
}

TEST(AttachmentDownloadServiceTest, LookupsUseOnlyWholeFilesInsideTheCache) {
    Fixture f;
    const QDateTime old = f.clock.now().addDays(-3);
    // Three bytes where the lookups below ask for five, as if only part of the file had been
    // written.
    f.folder.put(f.root(), cache::completeName("short"), 3, old);
    f.folder.put(f.root(), cache::completeName("whole"), 5, old);
    const QString outside = f.folder.put(f.folder.dir.path(), QStringLiteral("outside"), 5, old);
    // A link with a valid cache name and a target of the right length, so only its location
    // outside the folder rules it out.
    QFile::link(outside, f.fileOf("linked"));

    // The order of the rows matters: the lookup that does not mark use finds "short" unusable but
    // leaves it, and the marking lookup after it deletes the file.
    const struct Case {
        const char* id;
        bool markUsed;
        bool found;
        bool fileRemains;
    } cases[] = {
        {"short", false, false, true},
        {"short", true, false, false},
        {"whole", false, true, true},
        {"linked", true, false, true},
    };
    for (const Case& c : cases) {
        auto lookup = start(f.service->getCachedAttachment(attachment(c.id, 5), c.markUsed));
        f.clock.pump();
        ASSERT_TRUE(lookup->done) << c.id;
        EXPECT_EQ(lookup->value->has_value(), c.found) << c.id;
        // The link is tested in itself as well, since exists() follows it and would answer for the
        // target.
        EXPECT_EQ(QFileInfo(f.fileOf(c.id)).isSymLink() || QFileInfo::exists(f.fileOf(c.id)), c.fileRemains) << c.id;
    }
    EXPECT_EQ(QFileInfo(f.fileOf("whole")).lastModified().toUTC(), old);  // not marked
    // Called without the second argument, the lookup marks the file as used and moves its time to
    // the present.
    auto marked = start(f.service->getCachedAttachment(attachment("whole", 5)));
    f.clock.pump();
    EXPECT_EQ(QFileInfo(f.fileOf("whole")).lastModified().toUTC(), f.clock.now());
    EXPECT_TRUE(QFile::exists(outside));

    auto usage = start(f.service->calculateUsage());
    f.clock.pump();
    // Only "whole" is counted: "short" was deleted by a lookup above, and the link is not a file
    // of the cache.
    EXPECT_EQ(usage->value->bytes, 5);
    EXPECT_EQ(usage->value->files, 1);
}

TEST(AttachmentDownloadServiceTest, AClearWaitsForTheRunningDownloadAndSparesIt) {
    Fixture f;
    const QDateTime now = f.clock.now();
    f.folder.put(f.root(), cache::completeName("old"), 4, now);
    f.folder.put(f.root(), QString(64, u'e') + QStringLiteral(".77.downloading"), 4, now);  // left by a crash
    f.folder.put(f.root(), QStringLiteral("unrelated.txt"), 4, now);
    const QString outside = f.folder.put(f.folder.dir.path(), QStringLiteral("outside"), 4, now);
    QFile::link(outside, f.fileOf("linked"));

    // Started and pumped before the clear, so its partial file is in use when the clear is
    // requested.
    auto download = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("new"), 5)));
    f.clock.pump();
    auto clear = start(f.service->clearCache());
    // Joins the clear already waiting and later gets the same result.
    auto sameClear = start(f.service->clearCache());
    // Asks for a file that exists at this moment. It has to wait behind the clear, and so finds
    // nothing.
    auto lookupDuringClear = start(f.service->getCachedAttachment(attachment(QStringLiteral("old"), 4)));
    f.clock.pump();
    EXPECT_FALSE(clear->done);
    EXPECT_FALSE(lookupDuringClear->done);

    // This one answer releases the whole chain: the download ends, then the clear runs, then the
    // lookup.
    f.answer(0, 200, "12345");
    ASSERT_TRUE(download->value);
    ASSERT_TRUE(clear->value && sameClear->value);
    // The result lists complete names only, so the leftover partial is missing from it, though the
    // count of three entries at the end shows that it was removed.
    EXPECT_EQ(clear->value->deletedCompleteNames, QSet<QString>{cache::completeName("old")});
    EXPECT_EQ(clear->value->failedFiles, 0);
    EXPECT_EQ(sameClear->value->deletedCompleteNames, clear->value->deletedCompleteNames);
    ASSERT_TRUE(lookupDuringClear->done);
    EXPECT_FALSE(lookupDuringClear->value->has_value());
    EXPECT_EQ(contents(f.fileOf("new")), "12345");
    EXPECT_TRUE(QFileInfo(f.fileOf("linked")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(f.folder.names(f.root()).size(), 3);  // new, linked, unrelated.txt
}

TEST(AttachmentDownloadServiceTest, PolicyRunsOncePerKeyAndSparesTheFileJustWritten) {
    {
        // With no policy repository a run fails with an error instead of assuming a default
        // policy.
        Fixture f(std::nullopt, false);
        auto missing = start(f.service->applyConfiguredCachePolicy());
        f.clock.pump();
        EXPECT_EQ(missing->message(), QStringLiteral("Attachment cache policy is unavailable."));
    }
    Fixture f;
    f.policies->policy = {AttachmentCacheSizeLimit::mb500, AttachmentCacheRetention::days7};
    std::vector<AttachmentCachePolicyResult> published;
    auto subscription = f.service->cachePolicyResults().listen(
        [&published](const AttachmentCachePolicyResult& result) { published.push_back(result); });

    // Newer than the download below: without protection the downloaded file would go first.
    f.folder.put(f.root(), cache::completeName("big"), 600LL * 1024 * 1024, f.clock.now().addSecs(3600));
    // A finished download runs the policy by itself, which is the first load and the first
    // published result. The new file is protected in that run, so "big" goes although it was used
    // later.
    auto download = start(f.service->getOrDownloadAttachment(attachment(QStringLiteral("new"), 5)));
    f.clock.pump();
    f.answer(0, 200, "12345");
    ASSERT_TRUE(download->value);
    // The policy run is given another pump, as the caller's result does not depend on it.
    f.clock.pump();
    EXPECT_TRUE(QFile::exists(f.fileOf("new")));
    EXPECT_FALSE(QFile::exists(f.fileOf("big")));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].deletedCompleteNames, QSet<QString>{cache::completeName("big")});

    auto once = start(f.service->applyConfiguredCachePolicyOnce(QStringLiteral("user-1")));
    auto twice = start(f.service->applyConfiguredCachePolicyOnce(QStringLiteral("user-1")));
    f.clock.pump();
    ASSERT_TRUE(once->value && twice->value);
    // One load came from the download and one from the two calls with the same key, which shared a
    // run.
    EXPECT_EQ(f.policies->loads, 2);

    // Only complete names given by the caller protect: a partial name among them protects nothing.
    const QString stalePartial = cache::completeName("stale").left(64) + QStringLiteral(".1.downloading");
    // Eight days is past the 7-day retention, so of these two files only the one named by the
    // caller can stay.
    f.folder.put(f.root(), cache::completeName("stale"), 1, f.clock.now().addDays(-8));
    f.folder.put(f.root(), cache::completeName("kept"), 1, f.clock.now().addDays(-8));
    f.folder.put(f.root(), stalePartial, 1, f.clock.now());
    auto explicitRun = start(f.service->applyConfiguredCachePolicy({cache::completeName("kept"), stalePartial}));
    auto sameKeyLater = start(f.service->applyConfiguredCachePolicyOnce(QStringLiteral("user-1")));
    f.clock.pump();
    ASSERT_TRUE(explicitRun->value && sameKeyLater->value);
    EXPECT_EQ(explicitRun->value->deletedCompleteNames, QSet<QString>{cache::completeName("stale")});
    EXPECT_TRUE(QFile::exists(f.fileOf("kept")));
    EXPECT_FALSE(QFile::exists(f.root() + u'/' + stalePartial));
    // Only the explicit run loaded the policy again. The key had been used before, so the later
    // call started no run, and its result lists nothing although the explicit run deleted a file.
    EXPECT_EQ(f.policies->loads, 3);
    EXPECT_TRUE(sameKeyLater->value->deletedCompleteNames.isEmpty());
    // One result each from the download, the first run for the key and the explicit run; calls
    // that reuse a run publish nothing.
    EXPECT_EQ(published.size(), 3u);
}

TEST(AttachmentDownloadServiceTest, OwnVoiceNotesAreKeptAndFoundFirst) {
    const QByteArray bytes("voice-bytes");
    // The expected form is the prefix "sha256:" followed by the digest of the bytes in lower-case
    // hex.
    const QString checksum =
        "sha256:" + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    for (const bool signedIn : {true, false}) {
        Fixture f(signedIn ? std::optional<QString>(QStringLiteral(R"(["env","user"])")) : std::nullopt);
        // The recording lies beside the cache folder, not in it, so the service has to bring it
        // into the cache itself.
        const QString recorded = f.folder.dir.filePath("recorded.m4a");
        QFile file(recorded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes, so the service reads the whole recording.
        file.close();

        // A checksum that does not match completes without an error. All three tasks start before
        // the pump, and the lookup still finds the file, so it takes its turn after the retaining
        // calls.
        auto wrongChecksum = start(finished(f.service->retainUploadedVoice("v1", recorded, bytes.size(), "sha256:00")));
        auto kept = start(finished(f.service->retainUploadedVoice("v1", recorded, bytes.size(), checksum)));
        auto lookup = start(f.service->getCachedAttachment(attachment("v1", bytes.size(), true)));
        f.clock.pump();
        ASSERT_TRUE(kept->value && wrongChecksum->value && lookup->done);

        // Voice notes live in a subfolder named by the hash of the owner key, which separates the
        // users who share one cache folder.
        const QString voiceFolder = f.root() + "/voice-" + cache::sha256Hex(R"(["env","user"])");
        const QString voiceFile = voiceFolder + u'/' + cache::completeName("v1");
        // Without an owner nothing is kept, and this too ends quietly rather than with an error.
        EXPECT_EQ(contents(voiceFile), signedIn ? bytes : QByteArray("<missing>"));
        EXPECT_EQ(lookup->value->has_value(), signedIn);
        if (signedIn) {
            EXPECT_EQ((*lookup->value)->file, voiceFile);
            // An ordinary attachment of the same id is never looked for among voice notes.
            auto ordinary = start(f.service->getCachedAttachment(attachment("v1", bytes.size(), false)));
            f.clock.pump();
            EXPECT_FALSE(ordinary->value->has_value());
            auto usage = start(f.service->calculateUsage());
            f.clock.pump();
            // Usage also counts files in the voice subfolder.
            EXPECT_EQ(usage->value->files, 1);
            // The attachment must be flagged as a voice note here too, so that the eviction looks
            // in the voice subfolder.
            auto evicted = start(finished(f.service->evictAttachment(attachment("v1", bytes.size(), true))));
            f.clock.pump();
            EXPECT_TRUE(evicted->value);
            EXPECT_FALSE(QFile::exists(voiceFile));
        }
        // Eviction removes the file but leaves its empty folder, while without an owner the folder
        // was never made.
        EXPECT_EQ(f.folder.names(f.root()), signedIn ? QStringList{"voice-" + cache::sha256Hex(R"(["env","user"])")}
                                                     : QStringList{});
    }
}

}  // namespace
}  // namespace trivalo::conversations
