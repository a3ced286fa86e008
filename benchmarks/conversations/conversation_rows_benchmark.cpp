#include "features/conversations/presentation/list/conversation_rows.h"

#include "core/async/real_clock.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"
#include "features/conversations/presentation/list/conversation_list_state.h"
#include "features/conversations/presentation/list/conversation_row_sources.h"
#include "five_thousand_conversations.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

const QString me = QStringLiteral("me");

std::shared_ptr<const ConversationRowSources> rowSources() {
    auto s = std::make_shared<ConversationRowSources>();
    s->currentUserId = [] { return std::optional<QString>(me); };
    s->authenticated = [] { return true; };
    s->avatarScopeUserId = [] { return std::optional<QString>(me); };
    // Built once, as the app's source keeps the provider's map.
    QHash<QString, RemotePresence> presence;
    for (int i = 0; i < 5000; i += 3) {
        RemotePresence p = RemotePresence::unknown(QStringLiteral("u") + QString::number(i));
        p.status = RemotePresenceStatus::online;
        presence.insert(p.userId, p);
    }
    s->presence = [presence] { return presence; };
    s->draft = [](const QString& id) { return id.endsWith(u'0') ? QStringLiteral("Levar o bolo amanhã") : QString(); };
    s->apiServices = [] { return true; };
    s->messageTime = [](const QDateTime& instant, bool) { return instant.toString(QStringLiteral("HH'h'mm")); };
    return s;
}

// What the list page holds for one list: the index, the body and the rows' input.
struct Page {
    ConversationListIndex index;
    ConversationListDisplay display;
    ConversationFolders folders;
    ConversationRowsInput input;

    explicit Page(int changedRow = -1, bool archivedExpanded = true,
                  ConversationSort sort = ConversationSort::recentActivity) {
        ConversationListSources names;
        names.currentUserId = me;
        names.selfName = QStringLiteral("Você");
        index = ConversationListIndex(benchmarking::fiveThousandConversations(me, changedRow), sort, names);
        ConversationListSettings settings;
        settings.archivedExpanded = archivedExpanded;
        display = displayConversationList(index, settings, folders);
        input.index = &index;
        input.display = &display;
        input.folders = &folders;
        input.settings = settings;
        input.splitView = true;
        input.activeConversationId = QStringLiteral("c42");
    }
};

// A rebuild as the page makes it after a message arrives: a new index of the same 5,000 rows
// with one row changed. The two lists alternate, so every update announces one row.
void BM_RowsRebuild(benchmark::State& state) {
    const Page a(-1);
    const Page b(1234);
    ConversationRows rows(rowSources());
    rows.update(a.input);
    bool flip = false;
    for (auto _ : state) {
        rows.update(flip ? a.input : b.input);
        flip = !flip;
        benchmark::DoNotOptimize(rows.model()->rowCount());
    }
}
BENCHMARK(BM_RowsRebuild)->Unit(benchmark::kMillisecond);

// A change of sort: the same 5,000 rows in another order, so most of them move.
void BM_RowsResort(benchmark::State& state) {
    const Page byActivity(-1, true, ConversationSort::recentActivity);
    const Page byName(-1, true, ConversationSort::name);
    ConversationRows rows(rowSources());
    rows.update(byActivity.input);
    bool flip = false;
    for (auto _ : state) {
        rows.update(flip ? byActivity.input : byName.input);
        flip = !flip;
        benchmark::DoNotOptimize(rows.model()->rowCount());
    }
}
BENCHMARK(BM_RowsResort)->Unit(benchmark::kMillisecond);

// The first fill: 5,000 rows into an empty model.
void BM_RowsFirstFill(benchmark::State& state) {
    const Page page;
    std::unique_ptr<ConversationRows> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = std::make_unique<ConversationRows>(rowSources());
        state.ResumeTiming();
        rows->update(page.input);
        benchmark::DoNotOptimize(rows->model()->rowCount());
        state.PauseTiming();
        rows.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowsFirstFill)->Unit(benchmark::kMillisecond);

// One new message in a conversation of the middle of the list, the way the GUI thread takes it:
// the history publishes its conversations with that one moved to the top (and names it as the
// one that changed), the list state puts its
// row in its new place (under the pinned ones) and tells the page which rows changed, and the page
// lays out only that row and moves it in the model (one move and one dataChanged, counted per
// message). Each iteration is one message; the conversation that gets it changes every time.
// `inPlace` false lays the whole list out and makes every row again instead, for comparison.
void oneNewMessage(benchmark::State& state, bool inPlace) {
    const int count = int(state.range(0));
    ConversationListSources names;
    names.currentUserId = me;
    names.selfName = QStringLiteral("Você");
    names.preview = [](const ChatMessage& message) { return message.content(); };
    // The history's own order: newest activity first.
    LocalHistoryViewState view;
    view.identity = auth::StoredAuthenticatedSession{me, 1};
    view.conversations = benchmarking::fiveThousandConversations(me, -1, count);
    std::stable_sort(view.conversations.begin(), view.conversations.end(),
                     [](const ConversationSummary& a, const ConversationSummary& b) { return b.lastMessageAt() < a.lastMessageAt(); });
    const auth::AuthState signedIn = auth::AuthState::signedIn(me, 1);
    ConversationListState::Sources sources;
    sources.ordering = ConversationOrder(ConversationSort::recentActivity, names);
    sources.localHistoryEnabled = [] { return true; };
    sources.auth = [&signedIn] { return signedIn; };
    sources.history = [&view] { return view; };
    ConversationListState list(std::move(sources), false);

    QList<ConversationSummary> items = list.items();
    ConversationListRequest request;
    request.settings.archivedExpanded = true;
    const ConversationFolders folders;
    ConversationListLayout layout = layoutConversationList(items, names, request, folders);
    ConversationRowsInput input;
    input.index = &layout.index;
    input.display = &layout.display;
    input.folders = &folders;
    input.settings = request.settings;
    input.splitView = true;
    input.activeConversationId = QStringLiteral("c42");
    ConversationRows rows(rowSources());
    rows.update(input);

    int moves = 0;
    int changes = 0;
    int structural = 0;
    auto* model = rows.model();
    QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++structural; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++structural; });

    std::int64_t newest = 1'800'000'000'000;
    int message = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<ConversationSummary> next = view.conversations;
        const qsizetype middle = next.size() / 2;
        const ConversationSummary& old = next.at(middle);
        ChatMessage::Fields m;
        m.id = QStringLiteral("new-") + QString::number(++message);
        m.conversationId = old.id();
        m.content = QStringLiteral("Chego às oito");
        ConversationSummary::Changes c;
        c.lastMessage = std::make_shared<const ChatMessage>(ChatMessage(m));
        c.lastMessageAt = formatting::Instant::fromMillisecondsSinceEpoch(++newest);
        c.unreadCount = old.unreadCount() + 1;
        const ConversationSummary arrived = old.copyWith(c);
        next.removeAt(middle);
        next.prepend(arrived);
        view.change = LocalHistoryViewState::ConversationsChange{view.conversations, {int(middle)}, {0}};
        view.conversations = std::move(next);
        state.ResumeTiming();

        QList<ConversationSummary> shown = list.items();
        if (inPlace) {
            const std::optional<ConversationListChange> changed =
                relayoutConversationList(layout, items, shown, names, request, folders, list.rowsChange(items, shown));
            input.onlyChanged = changed ? &changed->after : nullptr;
            input.onlyChangedBefore = changed ? &changed->before : nullptr;
            rows.update(input);
            input.onlyChanged = nullptr;
            input.onlyChangedBefore = nullptr;
        } else {
            layout = layoutConversationList(shown, names, request, folders);
            rows.update(input);
        }

        state.PauseTiming();
        items = std::move(shown);
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    const double messages = double(state.iterations());
    state.counters["moves_per_message"] = moves / messages;
    state.counters["changes_per_message"] = changes / messages;
    state.counters["resets_inserts_removals"] = structural;
    list.dispose();
}

// The BigO line shows how it grows with the rows.
void BM_OneNewMessage(benchmark::State& state) { oneNewMessage(state, true); }
BENCHMARK(BM_OneNewMessage)
    ->Arg(500)
    ->Arg(625)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

void BM_OneNewMessageRebuilt(benchmark::State& state) { oneNewMessage(state, false); }
BENCHMARK(BM_OneNewMessageRebuilt)->Arg(5000)->Unit(benchmark::kMicrosecond);

const char* kListQml = R"(
import QtQuick
import Trivalo.Conversations

ListView {
    id: list
    required property ConversationRows rows
    model: rows.model
    reuseItems: true
    delegate: ConversationListEntry { emptyHeight: list.height }
}
)";

// Scrolling the 5,000 rows of the real delegate from top to bottom with the software renderer,
// 120 pixels a frame (a brisk flick at 60 frames a second). Each frame is the scroll step, the
// delegates it makes and the frame rendered; the counters give the frame times' median, 95th
// percentile and worst (the target for the 95th percentile is 16 ms).
void BM_ScrollFrames(benchmark::State& state) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    async::RealClock clock;
    theme::ThemeBridge bridge(clock);
    const auto layout = static_cast<theme::TrivaloUiLayout>(state.range(0));
    bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
    theme::ThemeBridge::setShared(&bridge);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        const Page page;
        ConversationRows rows(rowSources());
        rows.update(page.input);
        QQuickWindow window;
        window.resize(420, 800);
        QQmlComponent component(&engine);
        component.setData(kListQml, QUrl(QStringLiteral("qrc:/conversation-rows-benchmark.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{"rows", QVariant::fromValue(&rows)}}));
        auto* list = qobject_cast<QQuickItem*>(object.get());
        if (!list) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            theme::ThemeBridge::setShared(nullptr);
            return;
        }
        list->setParentItem(window.contentItem());
        list->setSize(QSizeF(420, 800));
        window.show();
        window.grabWindow();

        std::vector<double> frames;
        double worst = 0;
        double worstY = 0;
        for (auto _ : state) {
            frames.clear();
            list->setProperty("contentY", 0);
            window.grabWindow();
            QElapsedTimer timer;
            for (;;) {
                const double height = list->property("contentHeight").toDouble();
                const double y = list->property("contentY").toDouble();
                if (y + list->height() >= height - 1) break;
                timer.start();
                list->setProperty("contentY", std::min(y + 120, height - list->height()));
                QCoreApplication::processEvents();
                window.grabWindow();
                frames.push_back(timer.nsecsElapsed() / 1e6);
                if (frames.back() > worst) {
                    worst = frames.back();
                    worstY = y;
                }
                if (qEnvironmentVariableIsSet("TRIVALO_BENCH_FRAMES"))
                    fprintf(stderr, "frame y=%.0f %.2f ms\n", y, frames.back());
            }
        }
        std::sort(frames.begin(), frames.end());
        auto at = [&](double fraction) {
            return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, std::size_t(fraction * frames.size()))];
        };
        state.counters["frames"] = double(frames.size());
        state.counters["median_ms"] = at(0.5);
        state.counters["p95_ms"] = at(0.95);
        state.counters["worst_ms"] = frames.empty() ? 0.0 : frames.back();
        // Where the worst frame began scrolling: a place to look for what it did.
        state.counters["worst_at_y"] = worstY;
    }
    theme::ThemeBridge::setShared(nullptr);
}
BENCHMARK(BM_ScrollFrames)
    ->Arg(static_cast<int>(theme::TrivaloUiLayout::graphiteCopper))
    ->Arg(static_cast<int>(theme::TrivaloUiLayout::panoramaDark))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
