#include "features/conversations/presentation/conversation_list_rules.h"

#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"

#include <benchmark/benchmark.h>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

// 5,000 rows of mixed kinds: every row has a last message, every tenth a draft, a few are pinned,
// archived, unread or groups, so the sort and the filters do real work.
QList<ConversationSummary> fiveThousand() {
    const char* first[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela", "Heitor", "Íris", "João"};
    const char* last[] = {"Souza", "Lima", "Dias", "Rocha", "Prado", "Nunes", "Moreira", "Teixeira", "Barros", "Castro"};
    QList<ConversationSummary> rows;
    rows.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        ConversationSummary::Fields f;
        f.id = QStringLiteral("c") + QString::number(i);
        f.title = QString::fromUtf8(first[i % 10]) + u' ' + QString::fromUtf8(last[(i / 10) % 10]) + u' '
            + QString::number(i);
        f.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + (i * 7919 % 5000) * 1000);
        f.type = i % 7 == 0 ? ConversationType::group : ConversationType::direct;
        f.unreadCount = i % 5 == 0 ? i % 13 : 0;
        f.isArchived = i % 11 == 0;
        f.isPinned = !f.isArchived && i % 97 == 0;
        f.isFavorite = i % 17 == 0;
        ChatMessage::Fields m;
        m.id = f.id + QStringLiteral("-m");
        m.conversationId = f.id;
        m.content = QStringLiteral("Mensagem número ") + QString::number(i) + QStringLiteral(" sobre o encontro de sábado");
        f.lastMessage = std::make_shared<const ChatMessage>(ChatMessage(m));
        rows.append(ConversationSummary(f));
    }
    return rows;
}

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
    const auto rows = fiveThousand();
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
    const ConversationListIndex index(fiveThousand(), ConversationSort::recentActivity, sources());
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
