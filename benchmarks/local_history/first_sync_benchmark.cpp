// A large account's first synchronisation after sign-in, as a person meets it: the development
// backend holds the account the start-up benchmark signs in (5,000 conversations, 100,000
// messages: 4,995 conversations of one message and five of 19,001), and a fresh installation of
// the app signs in through its own sign-in and synchronises on its own. Nothing outside the app
// asks for a pass; the time runs from the sign-in until a pass ends with the history complete.
//
// The history shows itself synchronising for as long as the app goes on from pass to pass: one
// such stretch is a sync run (sync_runs), and the run that ends without an issue has completed the
// history. The passes inside are told from the requests: a pass ends on its budget only after
// exactly its 1,000 requests, so passes = requests / 1,000 + 1 (rounded down).
//
// A history that stops short of complete is reported as stalled: when no run has started for
// TRIVALO_BENCH_FIRST_SYNC_IDLE_S seconds (60) after one ended with its request budget spent, or
// when TRIVALO_BENCH_FIRST_SYNC_BOUND_S seconds (900) have passed in all. The counters then say
// what it reached.
//
// In the same run the store imports 100,000 messages of the same shape straight, as a staged scan
// of pages of 100 (the sync path's page size) with no network and no app around it: sync_ratio is
// the synchronisation's time over that import's.
#include "../support/app_installation.h"
#include "../support/history_seed.h"

#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "trivalo_local_history/local_history_store.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace trivalo::benchmarks {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kBulkConversations = 4995;
constexpr int kLongConversations = 5;
constexpr int kLongMessages = 19001;
constexpr int kConversations = kBulkConversations + kLongConversations;
constexpr int kMessages = kBulkConversations + kLongConversations * kLongMessages;
constexpr int kPassBudget = 1000;
const QString kEmail = QStringLiteral("grande@trivalo.test");
const QString kPassword = QStringLiteral("first-sync-pass");

// The sync runs of the signed-in history as its state shows them.
struct SyncWatch {
    int started = 0;
    int ended = 0;
    bool running = false;
    std::optional<QString> lastIssue;
    qint64 lastEndMs = 0;

    void follow(const conversations::LocalHistoryViewState& state, const QElapsedTimer& clock) {
        if (!state.identity) return;
        if (state.synchronizing && !running) {
            running = true;
            ++started;
        } else if (!state.synchronizing && running) {
            running = false;
            ++ended;
            lastIssue = state.issue;
            lastEndMs = clock.elapsed();
        }
    }
};

enum class Outcome { complete, stalled, bounded, failed };

void seedLargeAccount(trivalo::testing::DevServer& server) {
    createAccount(server, QStringLiteral("Conta Grande"), kEmail, kPassword);
    const QString token = server.signInWithEmailCode(kEmail);
    const auto seed = [&](const Json& body) {
        const auto answer = server.control("POST", QStringLiteral("/__dev/seed-bulk"), body, token);
        if (answer.status != 201) throw std::runtime_error("the backend refused the seed: " + answer.body.dump());
    };
    seed(Json{{"count", kBulkConversations}});
    for (int i = 0; i < kLongConversations; ++i) seed(Json{{"messages", kLongMessages}});
}

// The same number of messages into the store alone; → seconds.
double storeImportSeconds() {
    using namespace history;
    const std::vector<ProjectionImport> scan = seed::stagedScan(seed::messages(kMessages), 100);
    QTemporaryDir dir;
    auto store = LocalHistoryStore::open(dir.filePath(QStringLiteral("history.db")), seed::benchmarkKey(),
                                         seed::benchmarkOwner());
    seed::beginScan(*store);
    QElapsedTimer timer;
    timer.start();
    for (const ProjectionImport& page : scan) store->importProjection(page);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (store->database().queryInteger("SELECT count(*) FROM messages") != std::optional<std::int64_t>(kMessages)) {
        throw std::runtime_error("the store's import did not land whole");
    }
    store->close();
    return seconds;
}

void FirstSyncOfLargeAccount(benchmark::State& state) {
    const int idleSeconds = environmentNumber("TRIVALO_BENCH_FIRST_SYNC_IDLE_S", 60);
    const int boundSeconds = environmentNumber("TRIVALO_BENCH_FIRST_SYNC_BOUND_S", 900);
    trivalo::testing::DevServer::Options options;
    options.requestTimeout = std::chrono::minutes(5);
    trivalo::testing::DevServer server(options);
    for (auto _ : state) {
        server.reset();
        seedLargeAccount(server);

        AppInstallation app(server);
        SyncWatch runs;
        QElapsedTimer clock;
        const state::Subscription watching = app.container().listen(
            conversations::localHistoryControllerProvider,
            [&](const std::optional<conversations::LocalHistoryViewState>&,
                const conversations::LocalHistoryViewState& next) { runs.follow(next, clock); });
        clock.start();
        app.signIn(kEmail, kPassword);
        // A run of minutes says how it goes now and then.
        QTimer progress;
        QObject::connect(&progress, &QTimer::timeout, [&] {
            std::fprintf(stderr, "first_sync: %.0f s, %d sync runs ended, %s\n", double(clock.elapsed()) / 1000.0,
                         runs.ended, app.describe().c_str());
        });
        progress.start(std::chrono::seconds(15));

        Outcome outcome = Outcome::bounded;
        trivalo::testing::waitUntil(
            [&] {
                if (runs.running || runs.ended == 0) return false;
                if (!runs.lastIssue) {
                    outcome = Outcome::complete;
                } else if (*runs.lastIssue != conversations::history_sync_coordinator_codes::passBudgetExhausted) {
                    outcome = Outcome::failed;
                } else if (clock.elapsed() - runs.lastEndMs >= qint64(idleSeconds) * 1000) {
                    outcome = Outcome::stalled;
                } else {
                    return false;
                }
                return true;
            },
            std::chrono::seconds(boundSeconds));
        // The last pass's end, not the moment the wait noticed it (nor the idle wait of a stall).
        const double seconds = double(outcome == Outcome::bounded ? clock.elapsed() : runs.lastEndMs) / 1000.0;
        state.SetIterationTime(seconds);

        const HistorySyncRequests requests = app.requests();
        const std::int64_t stored = runs.ended > 0 ? app.storedConversations() : 0;
        const double storeSeconds = storeImportSeconds();
        switch (outcome) {
        case Outcome::complete:
            if (stored != kConversations) state.SkipWithError("a sync run ended without an issue, the history short");
            break;
        case Outcome::stalled:
        case Outcome::bounded:
            std::printf("first_sync: stalled after %.1f s: %lld requests, %d sync runs (the last ended with %s), "
                        "%lld of %d conversations stored, no run %s\n",
                        seconds, static_cast<long long>(requests.total()), runs.ended,
                        qPrintable(runs.lastIssue.value_or(QStringLiteral("none"))),
                        static_cast<long long>(stored), kConversations,
                        outcome == Outcome::stalled ? qPrintable(QStringLiteral("for %1 s after it").arg(idleSeconds))
                                                    : qPrintable(QStringLiteral("end within %1 s").arg(boundSeconds)));
            break;
        case Outcome::failed:
            state.SkipWithError(("a sync run ended with " + runs.lastIssue->toStdString()).c_str());
            break;
        }
        state.counters["complete"] = outcome == Outcome::complete ? 1 : 0;
        state.counters["sync_seconds"] = seconds;
        state.counters["passes"] = double(requests.total() / kPassBudget + 1);
        state.counters["sync_runs"] = runs.ended;
        state.counters["conversations"] = double(stored);
        state.counters["requests"] = double(requests.total());
        state.counters["changes_requests"] = double(requests.changes);
        state.counters["catalog_requests"] = double(requests.catalog);
        state.counters["projection_requests"] = double(requests.projections);
        state.counters["store_import_seconds"] = storeSeconds;
        state.counters["sync_ratio"] = seconds / storeSeconds;
        state.counters["messages_per_second"] = outcome == Outcome::complete ? double(kMessages) / seconds : 0;
    }
}

BENCHMARK(FirstSyncOfLargeAccount)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace trivalo::benchmarks
