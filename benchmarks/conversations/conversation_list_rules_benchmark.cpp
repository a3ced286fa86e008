#include "features/conversations/presentation/conversation_list_rules.h"

#include "features/conversations/application/conversations_controller.h"
#include "features/conversations/presentation/list/conversation_list_state.h"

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

// One publication of the history through what the GUI thread does with it: the conversations
// controller's list, the list state's rows and the page's layout of them, over 1,250 to 20,000
// conversations. Arg 0 of the second pair is a publication of the history's flags only (the same
// conversations: nothing is to be done), arg 1 one conversation moved to the top by a new
// message (what a synchronisation pass publishes for each conversation it imports), named as
// changed by the publication as the history names it.
void BM_HistoryPublication(benchmark::State& state) {
    const QString me = QStringLiteral("me");
    const int count = int(state.range(0));
    const bool oneChanged = state.range(1) == 1;
    LocalHistoryViewState view;
    view.identity = auth::StoredAuthenticatedSession{me, 1};
    view.conversations = benchmarking::fiveThousandConversations(me, -1, count);
    const auth::AuthState signedIn = auth::AuthState::signedIn(me, 1);

    ConversationsController::Collaborators c;
    c.history = ConversationsController::History{};
    c.currentUserId = me;
    c.authenticated = true;
    ConversationsController controller(std::move(c));

    const ConversationListSources listSources = sources();
    ConversationListState::Sources s;
    s.ordering = ConversationOrder(ConversationSort::recentActivity, listSources);
    s.localHistoryEnabled = [] { return true; };
    s.auth = [&signedIn] { return signedIn; };
    s.history = [&view] { return view; };
    ConversationListState list(std::move(s), false);

    const ConversationFolders folders;
    QList<ConversationSummary> previous = list.items();
    ConversationListLayout layout = layoutConversationList(previous, listSources, {}, folders);
    controller.replaceFromHistory(view);
    std::int64_t minute = 0;
    for (auto _ : state) {
        if (oneChanged) {
            state.PauseTiming();
            // The history's own merge: the conversation read again, in its new place.
            QList<ConversationSummary> next = view.conversations;
            const qsizetype from = count / 2;
            ConversationSummary::Changes changes;
            changes.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(1'800'000'000'000 + ++minute * 60'000);
            changes.unreadCount = next[from].unreadCount() + 1;
            const ConversationSummary moved = next[from].copyWith(changes);
            next.removeAt(from);
            next.prepend(moved);
            // Named as the history names the conversations it read again.
            view.change = LocalHistoryViewState::ConversationsChange{view.conversations, {int(from)}, {0}};
            view.conversations = std::move(next);
            state.ResumeTiming();
        } else {
            view.reading = !view.reading;
        }
        ++view.localRevision;
        controller.replaceFromHistory(view);
        QList<ConversationSummary> rows = list.items();
        const auto change =
            relayoutConversationList(layout, previous, rows, listSources, {}, folders, list.rowsChange(previous, rows));
        benchmark::DoNotOptimize(change.has_value());
        previous = std::move(rows);
    }
    state.SetComplexityN(count);
    controller.dispose();
    list.dispose();
}
BENCHMARK(BM_HistoryPublication)
    ->ArgsProduct({{1'250, 2'500, 5'000, 10'000, 20'000}, {0}})
    ->Complexity(benchmark::oAuto)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPublication)
    ->ArgsProduct({{1'250, 2'500, 5'000, 10'000, 20'000}, {1}})
    ->Complexity(benchmark::oAuto)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
