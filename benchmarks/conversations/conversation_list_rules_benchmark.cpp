#include "features/conversations/presentation/conversation_list_rules.h"

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"

#include "five_thousand_conversations.h"

#include <benchmark/benchmark.h>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

ConversationListSources sources() {
    ConversationListSources s;
    s.currentUserId = QStringLiteral("me");
    s.selfName = QStringLiteral("Você");
    s.preview = [](const ChatMessage& message) { return message.content(); };
    s.draft = [](const QString& id) {
        return id.endsWith(u'0') ? QStringLiteral("Levar o bolo amanhã") : QString();
    };
    return s;
}

// The rows rebuilt from scratch (a new list arrives, or the sort changes): names, search texts,
// order, then the displayed body.
void BM_RebuildItems(benchmark::State& state) {
    const auto rows = benchmarking::fiveThousandConversations(QStringLiteral("me"));
    const auto s = sources();
    const ConversationFolders folders;
    const auto sort = static_cast<ConversationSort>(state.range(0));
    for (auto _ : state) {
        const ConversationListIndex index(rows, sort, s);
        const auto display = displayConversationList(index, {}, folders);
        benchmark::DoNotOptimize(display.rows.size());
    }
}
BENCHMARK(BM_RebuildItems)
    ->Arg(static_cast<int>(ConversationSort::recentActivity))
    ->Arg(static_cast<int>(ConversationSort::name))
    ->Arg(static_cast<int>(ConversationSort::unread))
    ->Unit(benchmark::kMillisecond);

// Typing "ana s" letter by letter and erasing it again over the built rows: each iteration is one
// keystroke, including the selection pruning that follows it.
void BM_FilterKeystroke(benchmark::State& state) {
    const ConversationListIndex index(benchmarking::fiveThousandConversations(QStringLiteral("me")), ConversationSort::recentActivity, sources());
    const ConversationFolders folders;
    const QStringList typed = {"a", "an", "ana", "ana ", "ana s", "ana ", "ana", "an", "a", ""};
    QSet<QString> selected = {QStringLiteral("c1"), QStringLiteral("c10"), QStringLiteral("c100")};
    int next = 0;
    for (auto _ : state) {
        const auto display = displayConversationList(index, {.searchText = typed[next]}, folders);
        discardHiddenSelections(selected, index, display);
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(display.rows.size());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
