// The open chat's search. SearchKeystroke: one change of the query in a chat of 10,000 loaded
// messages: the results recomputed over every message and every text's marks (target: 16 ms or
// less); SearchKeystrokeWithRows adds the rows built again and applied to the list's model, as the
// page lives it.
// StoreReadsTenPages / SearchScansTenPages: ten older pages of 50 messages read from an encrypted
// history store and decoded as the app reads them, first alone, then as the search's older scan
// reads them (matching, the scan's bookkeeping and the results over the loaded list); the scan
// should cost at most twice the reads.
#include "features/conversations/data/history_model_codec.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "features/conversations/presentation/chat/search/chat_search_model.h"

#include "core/async/completer.h"
#include "trivalo_local_history/local_history_store.h"

#include <QObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;
using namespace trivalo::history;

const QString kConversation = QStringLiteral("conversation-1");
const QString kMe = QStringLiteral("user-1");
const QString kPeer = QStringLiteral("user-2");

// A long direct chat: one message in 25 speaks of "bolo", the rest of other things.
QList<ChatMessage> chat(int count, int firstMinute = 0) {
    const formatting::Instant start = *formatting::Instant::utc(2025, 1, 1, 9);
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int n = firstMinute + i;
        ChatMessage::Fields f;
        f.id = QStringLiteral("message-%1").arg(n, 6, 10, QLatin1Char('0'));
        f.clientId = QStringLiteral("client-%1").arg(n);
        f.conversationId = kConversation;
        f.senderId = n % 3 == 0 ? kMe : kPeer;
        f.content = n % 25 == 0 ? QStringLiteral("Quem leva o bolo na reunião número %1?").arg(n)
                                : QStringLiteral("Mensagem número %1 da conversa, com algum texto a mais").arg(n);
        f.createdAt = start.addMicroseconds(std::int64_t(n) * 60 * 1'000'000);
        messages.append(ChatMessage(f));
    }
    return messages;
}

bool matches(const ChatMessage& message, const QString& query) {
    return inChatSearchMatches(message, query, InChatSearchMatchContext{kConversation, {}, {}});
}

QCoro::Task<InChatSearchPage> awaitPage(async::Future<InChatSearchPage> page) { co_return co_await page; }

// The search's own share of a keystroke: the results over every loaded message and the marks of
// every shown text.
void BM_SearchKeystroke(benchmark::State& state) {
    const QList<ChatMessage> loaded = chat(int(state.range(0)));
    QObject controller;
    std::unique_ptr<ChatSearchModel> search;
    ChatSearchModel::Hooks h;
    h.controller = [&controller] { return &controller; };
    h.cursor = [](QObject*) { return std::optional(InChatSearchCursor{1, QStringLiteral("older")}); };
    h.matches = matches;
    std::size_t marked = 0;
    h.rebuild = [&] {
        const QList<ChatMessage> presented = search->present(loaded);
        const std::optional<QString> query = search->markQuery();
        marked = 0;
        for (const ChatMessage& message : presented) {
            if (query && !inChatSearchMarkup(message.content(), *query).isEmpty()) ++marked;
        }
    };
    search = std::make_unique<ChatSearchModel>(std::move(h));
    search->openSearch();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->edit(longer ? QStringLiteral("bolo") : QStringLiteral("bol"));
        benchmark::DoNotOptimize(marked);
    }
    state.counters["results"] = double(search->state().total());
}
BENCHMARK(BM_SearchKeystroke)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The whole build a keystroke causes: the same, plus every row built again and applied to the
// list's model (the rows' own build is chat_message_rows_benchmark's BM_BuildRows).
void BM_SearchKeystrokeWithRows(benchmark::State& state) {
    const QList<ChatMessage> loaded = chat(int(state.range(0)));
    QObject controller;
    const std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    std::unique_ptr<ChatSearchModel> search;
    ChatSearchModel::Hooks h;
    h.controller = [&controller] { return &controller; };
    h.cursor = [](QObject*) { return std::optional(InChatSearchCursor{1, QStringLiteral("older")}); };
    h.matches = matches;
    h.rebuild = [&] {
        ChatRowsInput in;
        in.messages = search->present(loaded);
        in.userId = kMe;
        in.searchOlderFirst = search->olderFirst();
        in.searchMarkQuery = search->markQuery();
        rows->setItems(buildChatMessageRows(in));
    };
    search = std::make_unique<ChatSearchModel>(std::move(h));
    search->openSearch();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->edit(longer ? QStringLiteral("bolo") : QStringLiteral("bol"));
        benchmark::DoNotOptimize(search->state().total());
    }
    state.counters["results"] = double(search->state().total());
}
BENCHMARK(BM_SearchKeystrokeWithRows)->Arg(10'000)->Unit(benchmark::kMillisecond);

// ---- the older scan over an encrypted store ----------------------------------------------------------

constexpr int kStored = 1000;
constexpr int kPageSize = 50;
constexpr std::int64_t kRequired = 5;
constexpr std::int64_t kObserved = 10;
const QString kStream = QStringLiteral("history-sync-v2");
const QString kPlan = QStringLiteral("benchmark-plan");
const QString kEpoch = QStringLiteral("0123abcd-ef01-2345-6789-abcdef012345");

std::vector<int> storeKey() {
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back((i * 37 + 11) % 256);
    return key;
}

OwnerScope storeOwner() {
    return OwnerScope(QStringLiteral("benchmark-environment"), kMe, QStringLiteral("device-1"));
}

// A store holding kStored messages of the conversation, imported as the app's synchronisation
// does it.
struct StoredChat {
    QTemporaryDir dir;
    std::unique_ptr<LocalHistoryStore> store;

    StoredChat() {
        store = LocalHistoryStore::open(dir.filePath(QStringLiteral("history.db")), storeKey(), storeOwner());
        store->beginReconciliation(kPlan, kStream, std::nullopt, HistoryFeedCheckpoint(kEpoch, kObserved, "feed"),
                                   false, std::nullopt, {{kConversation, kRequired}}, 10);
        std::vector<MessageRecord> records;
        for (const ChatMessage& message : chat(kStored)) records.push_back(HistoryModelCodec::encodeMessage(message, kRequired));
        const ConversationRecord conversation(kConversation, kRequired, 1767225600000,
                                              VersionedPayload(formatting::Json{{"kind", "conversation-summary"}}), false);
        const ConversationVisibility visibility(kConversation, kRequired, true, false, std::nullopt,
                                                VersionedPayload(formatting::Json{{"kind", "history-visibility"}}));
        store->importProjection(ProjectionImport(QStringLiteral("import-0"), storeOwner(), kEpoch, kRequired, kObserved,
                                                 ReconciliationPage(kPlan, 0, std::nullopt, false), true, std::nullopt,
                                                 kConversation, kStream, std::nullopt, std::nullopt, visibility,
                                                 conversation, std::move(records)));
    }

    // The newest page, as the chat has it loaded: its token is where the older pages start.
    QString firstOlderToken() {
        return *store->messages(kConversation, false, kPageSize, std::nullopt).nextPageToken;
    }

    InChatSearchPage read(const QString& token) {
        HistoryPage<MessageRecord> page = store->messages(kConversation, false, kPageSize, token);
        InChatSearchPage out;
        out.messages.reserve(qsizetype(page.items.size()));
        for (auto it = page.items.rbegin(); it != page.items.rend(); ++it) {
            out.messages.append(HistoryModelCodec::decodeMessage(*it));
        }
        out.next = page.nextPageToken;
        return out;
    }
};

void BM_StoreReadsTenPages(benchmark::State& state) {
    StoredChat stored;
    const QString start = stored.firstOlderToken();
    for (auto _ : state) {
        std::optional<QString> token = start;
        int read = 0;
        for (int page = 0; page < 10 && token; ++page) {
            InChatSearchPage answer = stored.read(*token);
            read += int(answer.messages.size());
            token = answer.next;
        }
        if (read != 10 * kPageSize) state.SkipWithError("the store did not hold ten older pages");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_StoreReadsTenPages)->Unit(benchmark::kMillisecond);

void BM_SearchScansTenPages(benchmark::State& state) {
    StoredChat stored;
    const QString start = stored.firstOlderToken();
    const QList<ChatMessage> loaded = chat(kPageSize, kStored - kPageSize);
    QObject controller;
    int reads = 0;
    std::unique_ptr<ChatSearchModel> search;
    ChatSearchModel::Hooks h;
    h.controller = [&controller] { return &controller; };
    h.cursor = [&start](QObject*) { return std::optional(InChatSearchCursor{1, start}); };
    h.readPage = [&](QObject*, QString token, std::int64_t) {
        ++reads;
        async::Completer<InChatSearchPage> completer;
        completer.complete(stored.read(token));
        return awaitPage(completer.future());
    };
    h.sessionIdentity = [] { return std::optional(auth::AuthenticatedSessionIdentity{kMe, 1}); };
    h.conversationId = [] { return kConversation; };
    h.matches = matches;
    h.rebuild = [&] { search->present(loaded); };
    search = std::make_unique<ChatSearchModel>(std::move(h));
    for (auto _ : state) {
        state.PauseTiming();
        search->closeSearch();
        search->openSearch();
        search->edit(QStringLiteral("nada disto"));  // no match: all ten pages are read
        reads = 0;
        state.ResumeTiming();
        search->searchOlder();
        if (reads != 10 || search->state().searchingOlder()) state.SkipWithError("the scan did not read ten pages");
    }
}
BENCHMARK(BM_SearchScansTenPages)->Unit(benchmark::kMillisecond);

}  // namespace
