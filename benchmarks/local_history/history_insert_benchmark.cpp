// Insert throughput of the encrypted history.
//
// StoreStagedImport: 100,000 messages of one conversation arrive as a staged projection scan (100
// pages of 1,000, the most one import takes); the last page promotes the whole snapshot into the
// messages table in one transaction, which is how a large history lands on a new computer. The
// counter covers the whole scan, staging included, because that is what a user waits for.
//
// RawSqlCipherInsert: the same rows written into the same table, with the same key and pragmas, by
// one prepared statement inside one transaction: the floor the store's bookkeeping (revisions,
// fingerprints, outbox upkeep, staging) adds to.
//
// PlainSqlStagedScan: the same scan through the staging tables in plain SQL, with no check at all:
// each page's messages and revision fingerprints inserted into the staging tables in one
// transaction per page, and the last page copying them into messages and revisions and deleting
// them, each with one statement. Every message is written three times (staged, promoted, cleared)
// under page encryption, which is the most this file layout allows a staged import; the store's
// checks and fingerprints are what StoreStagedImport adds to it. Compare rates within one run.
#include "../support/history_seed.h"
#include "trivalo_local_history/local_history_store.h"
#include "trivalo_local_history/sqlite_database.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::history {
namespace {

constexpr int kMessages = 100000;
constexpr int kPageSize = 1000;

using namespace seed;

const std::vector<MessageRecord>& allMessages() {
    static const std::vector<MessageRecord> all = seed::messages(kMessages);
    return all;
}

std::vector<ProjectionImport> stagedScan() { return seed::stagedScan(allMessages(), kPageSize); }

void StoreStagedImport(benchmark::State& state) {
    const std::vector<ProjectionImport> scan = stagedScan();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = LocalHistoryStore::open(dir.filePath(QStringLiteral("history.db")), benchmarkKey(),
                                             benchmarkOwner());
        beginScan(*store);
        state.ResumeTiming();

        for (const ProjectionImport& page : scan) store->importProjection(page);

        state.PauseTiming();
        const auto stored = store->database().queryInteger("SELECT count(*) FROM messages");
        if (stored != std::optional<std::int64_t>(kMessages)) state.SkipWithError("the scan did not land whole");
        store->close();
        state.ResumeTiming();
    }
    state.counters["messages_per_second"] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void PlainSqlStagedScan(benchmark::State& state) {
    const auto& messages = allMessages();
    std::vector<std::string> fingerprints;
    fingerprints.reserve(messages.size());
    for (const MessageRecord& m : messages) fingerprints.push_back(fingerprintOf(m.canonicalText()).toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.db"));
        {
            // The plan and its work row, which the staging rows belong to, are the store's own.
            auto store = LocalHistoryStore::open(path, benchmarkKey(), benchmarkOwner());
            beginScan(*store);
            store->close();
        }
        auto db = openRaw(path);
        state.ResumeTiming();

        for (int page = 0; page < kMessages / kPageSize; ++page) {
            db->execute("BEGIN IMMEDIATE");
            if (page == 0) {
                db->prepare("INSERT INTO projection_stage_scans (plan_id, conversation_id) VALUES (?, ?)")
                    .bind(1, kPlan)
                    .bind(2, kConversation)
                    .run();
            }
            for (int i = page * kPageSize; i < (page + 1) * kPageSize; ++i) {
                const MessageRecord& m = messages[static_cast<std::size_t>(i)];
                db->prepare("INSERT INTO projection_stage_revisions (plan_id, conversation_id, message_id, version, "
                            "fingerprint) VALUES (?, ?, ?, ?, ?)")
                    .bind(1, kPlan)
                    .bind(2, m.conversationId())
                    .bind(3, m.id())
                    .bind(4, m.version())
                    .bind(5, fingerprints[static_cast<std::size_t>(i)])
                    .run();
                db->prepare("INSERT INTO projection_stage_messages (plan_id, conversation_id, message_id, sender_id, "
                            "version, created_at, deleted, hidden_for_me, payload) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?)")
                    .bind(1, kPlan)
                    .bind(2, m.conversationId())
                    .bind(3, m.id())
                    .bind(4, m.senderId())
                    .bind(5, m.version())
                    .bind(6, m.createdAtMs())
                    .bind(7, m.payload().text())
                    .run();
            }
            if (page + 1 == kMessages / kPageSize) {
                db->execute("INSERT INTO conversations (id, version, updated_at, deleted, payload) "
                            "VALUES ('conversation-1', 5, 1767225600000, 0, '{}')");
                for (const char* sql :
                     {"INSERT INTO messages (id, conversation_id, sender_id, version, created_at, deleted, payload) "
                      "SELECT message_id, conversation_id, sender_id, version, created_at, deleted, payload FROM "
                      "projection_stage_messages WHERE plan_id = ?1 AND conversation_id = ?2",
                      "INSERT INTO revisions (kind, id, version, fingerprint) SELECT 'message', message_id, version, "
                      "fingerprint FROM projection_stage_revisions WHERE plan_id = ?1 AND conversation_id = ?2",
                      "DELETE FROM projection_stage_messages WHERE plan_id = ?1 AND conversation_id = ?2",
                      "DELETE FROM projection_stage_revisions WHERE plan_id = ?1 AND conversation_id = ?2",
                      "DELETE FROM projection_stage_scans WHERE plan_id = ?1 AND conversation_id = ?2"}) {
                    db->prepare(sql).bind(1, kPlan).bind(2, kConversation).run();
                }
            }
            db->execute("COMMIT");
        }

        state.PauseTiming();
        if (db->queryInteger("SELECT count(*) FROM messages") != std::optional<std::int64_t>(kMessages)) {
            state.SkipWithError("the scan did not land whole");
        }
        state.ResumeTiming();
    }
    state.counters["messages_per_second"] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RawSqlCipherInsert(benchmark::State& state) {
    const auto& messages = allMessages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.db"));
        // The store creates the schema, so the table, its index and its foreign key are the real ones.
        LocalHistoryStore::open(path, benchmarkKey(), benchmarkOwner())->close();
        auto raw = openRaw(path);
        SqliteDatabase& db = *raw;
        db.execute("INSERT INTO conversations (id, version, updated_at, deleted, payload) "
                   "VALUES ('conversation-1', 5, 1767225600000, 0, '{}')");
        state.ResumeTiming();

        db.execute("BEGIN IMMEDIATE");
        SqliteStatement insert = db.prepare(
            "INSERT INTO messages (id, conversation_id, sender_id, version, created_at, deleted, payload) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const MessageRecord& m : messages) {
            insert.bind(1, m.id())
                .bind(2, m.conversationId())
                .bind(3, m.senderId())
                .bind(4, m.version())
                .bind(5, m.createdAtMs())
                .bind(6, std::int64_t{0})
                .bind(7, m.payload().text())
                .run();
            insert.reset();
        }
        db.execute("COMMIT");

        state.PauseTiming();
        if (db.queryInteger("SELECT count(*) FROM messages") != std::optional<std::int64_t>(kMessages)) {
            state.SkipWithError("the rows did not land whole");
        }
        state.ResumeTiming();
    }
    state.counters["messages_per_second"] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(StoreStagedImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(PlainSqlStagedScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(RawSqlCipherInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace trivalo::history

BENCHMARK_MAIN();
