// Opening a chat of 10,000 messages kept in the encrypted history (target: the chat shows its
// first page within twice the store's own read time of that page).
//
// StoreReadsTheFirstPage: the history session reads the newest page of the conversation, decoded
// into messages, as the chat's controller asks for it (one page of the controller's window).
//
// StoreAloneReadsTheFirstPage: the same page read by the store itself on this thread (a copy of the
// file), without the worker's hop and the session's decoding; CodecDecodesTheFirstPage: that
// decoding alone, on this thread, of a page the store has read; SessionHopsAlone: a read of one
// stored value through the session, which is the hop to the worker and back with its checks.
//
// RawReadsTheFirstPage and RawReadsAndParsesTheFirstPage: the same page's statement over a plain
// SQLCipher connection with the store's key and pragmas, each row's columns copied out, and then
// also each payload parsed as JSON: the floor the store's checks and the decoding add to (target:
// the session's read within three times the raw read with its parse).
//
// ChatShowsTheFirstPage: what the user waits for when the chat opens: a messages controller over
// that history reads its window and the chat page builds its rows from it. All run against the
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
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
        // A second file for the reads that bypass the worker: one store file is opened once at a time.
        QFile::copy(path, copyPath());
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

    QString copyPath() const { return dir.filePath(QStringLiteral("history-copy.db")); }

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

QCoro::Task<std::optional<QString>> serverEpoch(std::shared_ptr<LocalHistorySession> session) {
    auto reading = session->serverEpoch();
    co_return co_await reading;
}

void SessionHopsAlone(benchmark::State& state) {
    SeededHistory& history = seeded();
    for (auto _ : state) benchmark::DoNotOptimize(trivalo::testing::waitForTask(serverEpoch(history.session)));
}
// A fixed count: every wait leaves a 30 s bound timer behind in the loop, and the tens of thousands
// that a free-running count of a 30 µs step makes slow down every event after them.
BENCHMARK(SessionHopsAlone)->Iterations(1000)->Unit(benchmark::kMillisecond);

void StoreAloneReadsTheFirstPage(benchmark::State& state) {
    const QString path = seeded().copyPath();
    auto store = history::LocalHistoryStore::open(path, seed::benchmarkKey(), seed::benchmarkOwner());
    for (auto _ : state) {
        const auto page = store->messages(seed::kConversation, true, MessagesController::windowPageSize);
        if (page.items.size() != MessagesController::windowPageSize) state.SkipWithError("the page came short");
        benchmark::DoNotOptimize(page.items.data());
    }
    store->close();
}
BENCHMARK(StoreAloneReadsTheFirstPage)->Unit(benchmark::kMillisecond);

void CodecDecodesTheFirstPage(benchmark::State& state) {
    auto store = history::LocalHistoryStore::open(seeded().copyPath(), seed::benchmarkKey(), seed::benchmarkOwner());
    const auto page = store->messages(seed::kConversation, true, MessagesController::windowPageSize);
    store->close();
    for (auto _ : state) {
        std::vector<ChatMessage> messages;
        messages.reserve(page.items.size());
        for (const history::MessageRecord& record : page.items) messages.push_back(HistoryModelCodec::decodeMessage(record));
        benchmark::DoNotOptimize(messages.data());
    }
}
BENCHMARK(CodecDecodesTheFirstPage)->Unit(benchmark::kMillisecond);

// The columns of one message row as a plain reader copies them out.
struct RawRow {
    std::string id, conversationId, senderId, payload;
    std::int64_t version = 0, createdAtMs = 0, deleted = 0;
};

void rawFirstPage(benchmark::State& state, bool parse) {
    auto db = seed::openRaw(seeded().copyPath());
    const std::string sql = history::messagePageStatement(true, false);
    std::vector<RawRow> rows;
    std::vector<history::Json> parsed;
    for (auto _ : state) {
        rows.clear();
        parsed.clear();
        history::SqliteStatement page = db->prepare(sql.c_str());
        page.bind(3, std::int64_t{MessagesController::windowPageSize + 1}).bind(4, seed::kConversation);
        while (rows.size() < MessagesController::windowPageSize && page.step()) {
            rows.push_back({page.utf8(0), page.utf8(1), page.utf8(2), page.utf8(6), page.integer(3), page.integer(4),
                            page.integer(5)});
            if (parse) parsed.push_back(history::Json::parse(rows.back().payload));
        }
        if (rows.size() != MessagesController::windowPageSize) state.SkipWithError("the page came short");
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(parsed.data());
    }
}

void RawReadsTheFirstPage(benchmark::State& state) { rawFirstPage(state, false); }
BENCHMARK(RawReadsTheFirstPage)->Unit(benchmark::kMillisecond);

void RawReadsAndParsesTheFirstPage(benchmark::State& state) { rawFirstPage(state, true); }
BENCHMARK(RawReadsAndParsesTheFirstPage)->Unit(benchmark::kMillisecond);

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

// A chat whose window already holds `range(0)` messages, read from the history as the user scrolled
// back through it, with the page showing its rows.
struct ScrolledBack {
    ScrolledBack(SeededHistory& history, async::Clock& clock, int window) : life(identity) {
        MessagesController::Options options;
        options.conversation = conversation();
        options.session = life.guard();
        options.clock = &clock;
        options.operations.readLocal = [session = history.session](std::optional<QString> token) {
            return firstPage(session, std::move(token));
        };
        controller = std::make_unique<MessagesController>(std::move(options));
        ChatPageModel::Sources sources;
        sources.auth = [id = identity] { return auth::AuthState::signedIn(id.userId, id.generation); };
        sources.lifecycle = [] { return std::optional(platform::AppLifecycleState::resumed); };
        sources.routeIsCurrent = [] { return true; };
        sources.controller = [c = controller.get()]() -> QObject* { return c; };
        sources.messages = chatMessagesSnapshot;
        sources.clock = &clock;
        ChatPageParameters parameters;
        parameters.conversation = conversation();
        page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources));
        QObject::connect(controller.get(), &state::ControllerBase::stateChanged, page.get(),
                         [p = page.get()] { p->rebuild(); });
        page->rebuild();
        trivalo::testing::waitUntil([&] { return !page->messageRows().empty(); });
        while (page->presentedMessages().size() < window) trivalo::testing::waitForTask(controller->older());
    }
    ~ScrolledBack() {
        page->dispose();
        controller->dispose();
        page.reset();
        controller.reset();
        QCoreApplication::processEvents();
    }

    const auth::AuthenticatedSessionIdentity identity{kUser, 1};
    auth::SessionLife life;
    std::unique_ptr<MessagesController> controller;
    std::unique_ptr<ChatPageModel> page;
};

// Scrolling back through the chat: the window already holds `range(0)` messages and one older
// page of 50 lands, read by the controller and built into the page's rows (what each page costs
// the interface thread as the user reads further back).
void ChatShowsAnOlderPage(benchmark::State& state) {
    SeededHistory& history = seeded();
    async::RealClock clock;
    const int window = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto chat = std::make_unique<ScrolledBack>(history, clock, window);
        state.ResumeTiming();
        trivalo::testing::waitForTask(chat->controller->older());
        if (chat->page->presentedMessages().size() != window + MessagesController::windowPageSize)
            state.SkipWithError("the older page did not land");
        state.PauseTiming();
        chat.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ChatShowsAnOlderPage)->Arg(1'000)->Arg(5'000)->Arg(9'900)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same chat built again with nothing new in it, as every change of what the page watches
// (the other person typing, a presence, the history's state) builds it.
void ChatRebuildsWithNothingNew(benchmark::State& state) {
    SeededHistory& history = seeded();
    async::RealClock clock;
    ScrolledBack chat(history, clock, int(state.range(0)));
    for (auto _ : state) {
        chat.page->rebuild();
        benchmark::DoNotOptimize(chat.page->messageRows().size());
    }
}
BENCHMARK(ChatRebuildsWithNothingNew)->Arg(50)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
