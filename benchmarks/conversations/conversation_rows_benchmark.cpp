#include "features/conversations/presentation/list/conversation_rows.h"

#include "core/async/real_clock.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/conversation_folders.h"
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

const char* kListQml = R"(
import QtQuick
import Trivalo.Conversations

ListView {
    id: list
    required property ConversationRows rows
    model: rows.model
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
    }
    theme::ThemeBridge::setShared(nullptr);
}
BENCHMARK(BM_ScrollFrames)
    ->Arg(static_cast<int>(theme::TrivaloUiLayout::graphiteCopper))
    ->Arg(static_cast<int>(theme::TrivaloUiLayout::panoramaDark))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
