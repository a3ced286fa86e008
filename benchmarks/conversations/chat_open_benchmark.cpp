// Opening a chat of 10,000 messages kept in the encrypted history (target: the chat shows its
// first page within twice the store's own read time of that page).
//
// StoreReadsTheFirstPage: the history session reads the newest page of the conversation, decoded
// into messages, as the chat's controller asks for it (one page of the controller's window).
//
// ChatShowsTheFirstPage: what the user waits for when the chat opens: a messages controller over
// that history reads its window and the chat page builds its rows from it. Both run against the
// same store file; compare their times within one run.
#include "../support/history_seed.h"
#include "core/async/real_clock.h"
#include "core/session/session_guard.h"
#include "core/formatting/trivalo_date_time.h"
#include "features/conversations/application/messages_controller.h"
#include "features/conversations/data/history_model_codec.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "features/conversations/presentation/chat/chat_page_model.h"
#include "features/conversations/presentation/chat/chat_page_sources.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;
namespace seed = trivalo::history::seed;

constexpr int kMessages = 10000;
const QString kUser = QStringLiteral("user-1");

// A direct chat of two people taking turns, one message a minute, as the app stores them.
std::vector<history::MessageRecord> storedMessages() {
    const formatting::Instant start = *formatting::Instant::utc(2025, 1, 1, 9);
    std::vector<history::MessageRecord> records;
    records.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        ChatMessage::Fields f;
        f.id = QStringLiteral("message-%1").arg(i, 6, 10, QLatin1Char('0'));
        f.clientId = QStringLiteral("client-%1").arg(i);
        f.conversationId = seed::kConversation;
        f.senderId = i % 3 == 0 ? kUser : QStringLiteral("user-2");
        f.content = QStringLiteral("Mensagem número %1 da conversa, com algum texto a mais").arg(i);
        f.createdAt = start.addMicroseconds(std::int64_t(i) * 60 * 1'000'000);
        records.push_back(HistoryModelCodec::encodeMessage(ChatMessage(f), seed::kRequired));
    }
    return records;
}

// The store, filled once for the whole run, and the session the app reads it through.
struct SeededHistory {
    SeededHistory() {
        const QString path = dir.filePath(QStringLiteral("history.db"));
        {
            auto store = history::LocalHistoryStore::open(path, seed::benchmarkKey(), seed::benchmarkOwner());
            seed::beginScan(*store);
            for (const history::ProjectionImport& page : seed::stagedScan(storedMessages(), 1000))
                store->importProjection(page);
            store->close();
        }
        bool ready = false;
        worker = history::HistoryWorker::open(seed::benchmarkKey(), seed::benchmarkOwner(), path,
                                              [&](std::optional<QString>) { ready = true; });
        trivalo::testing::waitUntil([&] { return ready; });
        const history::OwnerScope owner = seed::benchmarkOwner();
        session = std::make_shared<LocalHistorySession>(
            worker,
            LocalHistoryAccess(HistoryKeyScope(owner.deviceId(), owner.environmentId(), owner.userId()), 1),
            [] { return true; }, std::function<bool()>{});
    }

    QTemporaryDir dir;
    std::shared_ptr<history::HistoryWorker> worker;
    std::shared_ptr<LocalHistorySession> session;
};

SeededHistory& seeded() {
    static SeededHistory history;
    return history;
}

QCoro::Task<LocalHistoryPage<ChatMessage>> firstPage(std::shared_ptr<LocalHistorySession> session,
                                                     std::optional<QString> token) {
    auto reading = session->messages(seed::kConversation, MessagesController::windowPageSize, std::move(token));
    co_return co_await reading;
}

Conversation conversation() {
    Conversation c;
    c.id = seed::kConversation;
    c.type = ConversationType::direct;
    c.title = QStringLiteral("Ana");
    return c;
}

void StoreReadsTheFirstPage(benchmark::State& state) {
    SeededHistory& history = seeded();
    for (auto _ : state) {
        const LocalHistoryPage<ChatMessage> page = trivalo::testing::waitForTask(firstPage(history.session, std::nullopt));
        if (page.items.size() != MessagesController::windowPageSize) state.SkipWithError("the page came short");
        benchmark::DoNotOptimize(page.items.data());
    }
}
BENCHMARK(StoreReadsTheFirstPage)->Unit(benchmark::kMillisecond);

void ChatShowsTheFirstPage(benchmark::State& state) {
    SeededHistory& history = seeded();
    async::RealClock clock;
    const auth::AuthenticatedSessionIdentity identity{kUser, 1};
    for (auto _ : state) {
        auth::SessionLife life(identity);
        MessagesController::Options options;
        options.conversation = conversation();
        options.session = life.guard();
        options.clock = &clock;
        options.operations.readLocal = [session = history.session](std::optional<QString> token) {
            return firstPage(session, std::move(token));
        };
        MessagesController controller(std::move(options));

        ChatPageModel::Sources sources;
        sources.auth = [identity] { return auth::AuthState::signedIn(identity.userId, identity.generation); };
        sources.lifecycle = [] { return std::optional(platform::AppLifecycleState::resumed); };
        sources.routeIsCurrent = [] { return true; };
        sources.controller = [&controller]() -> QObject* { return &controller; };
        sources.messages = chatMessagesSnapshot;
        sources.clock = &clock;
        ChatPageParameters parameters;
        parameters.conversation = conversation();
        ChatPageModel page(std::move(parameters), std::move(sources));
        QObject::connect(&controller, &state::ControllerBase::stateChanged, &page, [&page] { page.rebuild(); });
        page.rebuild();
        trivalo::testing::waitUntil([&] { return !page.messageRows().empty(); });
        if (page.presentedMessages().size() != MessagesController::windowPageSize)
            state.SkipWithError("the chat did not show its first page");
        state.PauseTiming();
        page.dispose();
        controller.dispose();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(ChatShowsTheFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace
