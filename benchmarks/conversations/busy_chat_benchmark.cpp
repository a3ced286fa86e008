// A busy chat: two installations of the app, signed in as Ana and Bia through the app's own
// sign-in against the development backend, exchange texts in a direct conversation that already
// holds 10,000 messages. They take turns: each text goes through the sender's outbox, and the next
// one is sent once the other side's history shows it as the conversation's last message.
//
// For the first 100 texts and the last 100 of the same run it reports the history-sync requests
// both installations sent per text, and the median and 90th percentile of the time from the send
// to the other side's history showing it; the *_ratio counters are the last 100's over the first
// 100's. TRIVALO_BENCH_BUSY_TEXTS sets how many texts are exchanged (1,000) and
// TRIVALO_BENCH_BUSY_WINDOW how many make the first and the last (100; at most half the texts):
// where a text takes seconds to cross, a shorter run still shows the trend. The held 10,000 make
// the ratios gentle even for a cost that grows with the conversation (1,000 texts add a tenth), so
// read the requests per text too: a text that costs what changed needs a few, one that re-reads
// the conversation needs its pages of 100 (over a hundred here) on each side.
//
// Both installations run on this one thread, as two windows of one process would: each one's
// work delays the other's, which is part of what the times show.
#include "../support/app_installation.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace trivalo::benchmarks {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kHeld = 10000;
const QString kConversation = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0");
const QString kPassword = QStringLiteral("busy-chat-pass");
// Waiting for one text to cross: a guard against a hang, never a measure.
constexpr auto kTextBound = std::chrono::seconds(120);

// The conversation's last message as `app`'s history shows it.
QString shownLast(AppInstallation& app) {
    for (const conversations::ConversationSummary& summary : app.history().conversations) {
        if (summary.id() == kConversation) return summary.lastMessage() ? summary.lastMessage()->content() : QString();
    }
    return {};
}

struct Window {
    std::vector<double> latenciesMs;
    std::int64_t requests = 0;

    double requestsPerText() const { return double(requests) / double(latenciesMs.size()); }
};

void BusyChatExchange(benchmark::State& state) {
    const int window = environmentNumber("TRIVALO_BENCH_BUSY_WINDOW", 100);
    const int texts = std::max(environmentNumber("TRIVALO_BENCH_BUSY_TEXTS", 1000), 2 * window);
    trivalo::testing::DevServer::Options options;
    options.requestTimeout = std::chrono::minutes(2);
    trivalo::testing::DevServer server(options);
    for (auto _ : state) {
        server.reset();
        const QString anaEmail = QStringLiteral("ana@busy.test");
        const QString biaEmail = QStringLiteral("bia@busy.test");
        const QString anaId = createAccount(server, QStringLiteral("Ana"), anaEmail, kPassword);
        const QString biaId = createAccount(server, QStringLiteral("Bia"), biaEmail, kPassword);
        const Json seed{
            {"collections",
             {{"chat_conversations",
               Json::array({Json{{"id", kConversation.toStdString()}, {"type", "direct"},
                                 {"memberIds", Json::array({anaId.toStdString(), biaId.toStdString()})},
                                 {"createdAt", "2026-01-01T00:00:00.000Z"},
                                 {"updatedAt", "2026-01-01T00:00:00.000Z"}}})}}},
            {"generate",
             {{"messages", Json::array({Json{{"conversationId", kConversation.toStdString()},
                                             {"senderIds", Json::array({anaId.toStdString(), biaId.toStdString()})},
                                             {"count", kHeld}}})}}}};
        if (server.control("POST", QStringLiteral("/__dev/seed"), seed).status != 201) {
            state.SkipWithError("the backend refused the seed");
            return;
        }

        AppInstallation ana(server);
        AppInstallation bia(server);
        ana.signIn(anaEmail, kPassword);
        bia.signIn(biaEmail, kPassword);
        const QString held = QStringLiteral("Mensagem %1").arg(kHeld);
        const auto ready = [&held](AppInstallation& app) {
            return app.synchronized() && shownLast(app) == held && app.outbox().ready &&
                   app.outboxController().isOnline();
        };
        if (!trivalo::testing::waitUntil([&] { return ready(ana) && ready(bia); }, std::chrono::minutes(5))) {
            std::fprintf(stderr, "busy_chat: Ana: %s\nbusy_chat: Bia: %s\n", ana.describe().c_str(),
                         bia.describe().c_str());
            state.SkipWithError("the held history did not reach both installations");
            return;
        }

        Window first;
        Window last;
        const auto requestsNow = [&] { return ana.requests().total() + bia.requests().total(); };
        std::int64_t windowStart = 0;
        int crossed = 0;
        QElapsedTimer exchange;
        exchange.start();
        for (int i = 0; i < texts; ++i) {
            if (i == 0 || i == texts - window) windowStart = requestsNow();
            AppInstallation& sender = i % 2 == 0 ? ana : bia;
            AppInstallation& receiver = i % 2 == 0 ? bia : ana;
            const QString text = QStringLiteral("Texto %1").arg(i + 1);
            QElapsedTimer sent;
            sent.start();
            trivalo::testing::waitForTask(sender.outboxController().enqueue(kConversation, text, std::nullopt));
            if (!trivalo::testing::waitUntil([&] { return shownLast(receiver) == text; }, kTextBound)) break;
            const double ms = double(sent.nsecsElapsed()) / 1e6;
            ++crossed;
            if (i < window) first.latenciesMs.push_back(ms);
            if (i >= texts - window) last.latenciesMs.push_back(ms);
            if (i == window - 1) first.requests = requestsNow() - windowStart;
            if (i == texts - 1) last.requests = requestsNow() - windowStart;
            if ((i + 1) % window == 0) {
                std::fprintf(stderr, "busy_chat: %d texts crossed, the last in %.0f ms\n", i + 1, ms);
            }
        }
        if (crossed < texts) {
            std::fprintf(stderr, "busy_chat: the receiver: %s\n", (crossed % 2 == 0 ? bia : ana).describe().c_str());
            std::printf("busy_chat: text %d did not reach the other side within %lld s; %d of %d crossed\n",
                        crossed + 1, static_cast<long long>(kTextBound.count()), crossed, texts);
            state.SkipWithError("a text did not cross");
            return;
        }
        state.SetIterationTime(double(exchange.nsecsElapsed()) / 1e9);
        // The sides go once they are at rest: the last text's own passes may still run.
        const auto atRest = [](AppInstallation& app) { return app.synchronized() && app.outbox().records.empty(); };
        trivalo::testing::waitUntil([&] { return atRest(ana) && atRest(bia); }, std::chrono::minutes(2));
        state.counters["texts"] = texts;
        state.counters["window"] = window;
        state.counters["first_requests_per_text"] = first.requestsPerText();
        state.counters["last_requests_per_text"] = last.requestsPerText();
        state.counters["requests_ratio"] = last.requestsPerText() / first.requestsPerText();
        state.counters["first_median_ms"] = percentile(first.latenciesMs, 0.5);
        state.counters["first_p90_ms"] = percentile(first.latenciesMs, 0.9);
        state.counters["last_median_ms"] = percentile(last.latenciesMs, 0.5);
        state.counters["last_p90_ms"] = percentile(last.latenciesMs, 0.9);
        state.counters["median_ratio"] = percentile(last.latenciesMs, 0.5) / percentile(first.latenciesMs, 0.5);
        state.counters["p90_ratio"] = percentile(last.latenciesMs, 0.9) / percentile(first.latenciesMs, 0.9);
    }
}

BENCHMARK(BusyChatExchange)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace trivalo::benchmarks
