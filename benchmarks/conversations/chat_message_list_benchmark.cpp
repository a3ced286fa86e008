// The open chat's message list as a person sees it: a list view of the real row delegate over the
// rows of a chat of 10,000 messages, software-rendered in a chat pane of a 1280 × 720 window.
//
// BM_ListOpensAtTheLatestRows: the list made over the rows and shown at its end, up to its first
// frame (what opening the chat costs the interface thread once the rows are built).
//
// BM_ScrollUpFrames: from the end towards older messages, 120 pixels a frame (a brisk flick at 60
// frames a second) for 400 frames; each frame is the scroll step, the rows it makes and the frame
// rendered. The counters give the frame times' median, 95th percentile and worst (a frame has
// 16 ms at 60 frames a second).
#include "core/async/real_clock.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/models/id_list_model.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;

constexpr int kMessages = 10'000;
const QString kMe = QStringLiteral("me");
const QString kPeer = QStringLiteral("peer");

// Two people taking turns irregularly, one message a minute; every 25th answers the one before
// it, every 40th has a reaction, every 100th was corrected (the development backend's long chat).
QList<ChatMessage> longChat() {
    const formatting::Instant start = *formatting::Instant::utc(2025, 1, 1, 9);
    QList<ChatMessage> messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        ChatMessage::Fields f;
        f.id = QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0'));
        f.conversationId = QStringLiteral("chat");
        f.senderId = (i / (1 + i % 3)) % 2 == 0 ? kPeer : kMe;
        f.content = QStringLiteral("Mensagem %1").arg(i + 1);
        f.createdAt = start.addMicroseconds(std::int64_t(i) * 60 * 1'000'000);
        f.localStatus = LocalMessageStatus::read;
        if (i % 25 == 24) {
            f.replyTo = MessageReply{QStringLiteral("%1").arg(i - 1, 24, 16, QLatin1Char('0')), kPeer,
                                     QStringLiteral("Pessoa"), QStringLiteral("Mensagem %1").arg(i)};
        }
        if (i % 40 == 39) f.reactions = {MessageReaction(QStringLiteral("👍"), {kPeer})};
        if (i % 100 == 99) {
            f.content += QStringLiteral(" (corrigida)");
            f.editedAt = f.createdAt.addMicroseconds(20'000'000);
        }
        messages.append(ChatMessage(f));
    }
    return messages;
}

const char* kListQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ListView {
    required property IdListModel rows
    model: rows
    spacing: 4
    delegate: ChatMessageRowView {}
}
)";

// The rows, the theme and the engine the list is made in, once per benchmark.
struct Scene {
    Scene() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        const auto layout = theme::TrivaloUiLayout::graphiteCopper;
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        theme::ThemeBridge::setShared(&bridge);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ChatRowsInput in;
        in.messages = longChat();
        in.conversation.type = ConversationType::direct;
        in.userId = kMe;
        in.dateLabels = &labels;
        in.zone = zone;
        in.canDeleteMessage = [](const ChatMessage&) { return true; };
        rows->setItems(buildChatMessageRows(in));
        window.resize(790, 620);
        window.show();
    }
    ~Scene() { theme::ThemeBridge::setShared(nullptr); }

    // A new list over the rows, shown at its end: answers it, or null with the error set.
    std::unique_ptr<QObject> makeList(benchmark::State& state) {
        QQmlComponent component(&engine);
        component.setData(kListQml, QUrl(QStringLiteral("qrc:/chat-message-list-benchmark.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"rows", QVariant::fromValue(static_cast<models::IdListModel*>(rows.get()))}}));
        auto* list = qobject_cast<QQuickItem*>(object.get());
        if (!list) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            return nullptr;
        }
        list->setParentItem(window.contentItem());
        list->setSize(QSizeF(790, 620));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        window.grabWindow();
        return object;
    }

    async::RealClock clock;
    theme::ThemeBridge bridge{clock};
    QQmlEngine engine;
    QTimeZone zone{"America/Sao_Paulo"};
    formatting::TrivaloDateTime dateTime{async::systemClock(), zone};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
    std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    QQuickWindow window;
};

void BM_ListOpensAtTheLatestRows(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        std::unique_ptr<QObject> list = scene.makeList(state);
        if (!list) return;
        state.PauseTiming();
        list.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListOpensAtTheLatestRows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollUpFrames(benchmark::State& state) {
    Scene scene;
    std::vector<double> frames;
    for (auto _ : state) {
        std::unique_ptr<QObject> object = scene.makeList(state);
        if (!object) return;
        auto* list = qobject_cast<QQuickItem*>(object.get());
        frames.clear();
        QElapsedTimer timer;
        for (int frame = 0; frame < 400; ++frame) {
            timer.start();
            list->setProperty("contentY", list->property("contentY").toDouble() - 120);
            QCoreApplication::processEvents();
            scene.window.grabWindow();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    auto at = [&](double fraction) {
        return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, std::size_t(fraction * double(frames.size())))];
    };
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["worst_ms"] = frames.empty() ? 0.0 : frames.back();
}
BENCHMARK(BM_ScrollUpFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
