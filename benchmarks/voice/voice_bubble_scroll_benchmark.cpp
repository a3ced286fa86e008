// Scrolling a chat of 500 voice notes beside the same chat as 500 texts, in one run: a list view of
// the real row delegate over the chat's rows, software-rendered in a chat pane of 790 × 620, from
// the top to the bottom at 120 pixels a frame. Each frame is the scroll step, the rows it makes and
// the frame rendered. The counters give each list's median, 95th percentile and worst frame, and
// the voice list's median and 95th percentile over the text list's (target: 1.5 or less).
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/models/id_list_model.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "voice_test_support.h"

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
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace trivalo;
using namespace trivalo::conversations;
using namespace trivalo::conversations::testing;

constexpr int kMessages = 500;

// Two people taking turns irregularly, one message a minute: voice notes of 2 s to 3 min, or the
// same messages as short texts.
QList<ChatMessage> chat(bool voice) {
    const formatting::Instant start = *formatting::Instant::utc(2025, 1, 1, 9);
    QList<ChatMessage> messages;
    for (int i = 0; i < kMessages; ++i) {
        ChatMessage::Fields f;
        f.id = QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0'));
        f.conversationId = voiceChat;
        f.senderId = (i / (1 + i % 3)) % 2 == 0 ? voicePeer : voiceMe;
        f.createdAt = start.addMicroseconds(std::int64_t(i) * 60 * 1'000'000);
        f.localStatus = LocalMessageStatus::read;
        if (voice) {
            f.attachments = {voiceAttachment(QStringLiteral("att-%1").arg(i), 24'000 + i, 2'000 + (i * 7'919) % 178'000)};
        } else {
            f.content = QStringLiteral("Mensagem %1").arg(i + 1);
        }
        messages.append(ChatMessage(f));
    }
    return messages;
}

// A player that plays nothing and knows every note's 48 levels, so each voice bubble draws its
// waveform slider, as a chat whose notes were all downloaded does.
class LevelsPlayer final : public InlineVoiceNoteController {
public:
    bool available() const override { return true; }
    std::optional<PlayableVoiceNote> current() const override { return std::nullopt; }
    bool playing() const override { return false; }
    bool finished() const override { return false; }
    std::optional<Attachment> finishedNote() const override { return std::nullopt; }
    std::int64_t positionMs() const override { return 0; }
    async::Future<void> toggle(PlayableVoiceNote) override { return async::Future<void>::ready(); }
    QList<double> waveformFor(const PlayableVoiceNote& note) const override {
        QList<double> levels;
        const double seed = double(note.attachment.size % 97);
        for (int i = 0; i < 48; ++i) levels.append(0.1 + 0.9 * std::abs(std::sin(seed + i * 0.37)));
        return levels;
    }
    QCoro::Task<void> interrupt() override { co_return; }
    void revalidate() override {}
    void confirmStagedNote(const PlayableVoiceNote&, const Attachment&) override {}
    void dispose() override {}
};

ChatVoicePlayback::Sources sourcesOf(VoiceHarness& harness) {
    ChatVoicePlayback::Sources s = harness.sources();
    s.makePlayer = [](InlineVoiceNoteHooks) { return std::make_unique<LevelsPlayer>(); };
    return s;
}

const char* kListQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ListView {
    required property IdListModel rows
    required property ChatVoicePlayback playback
    model: rows
    spacing: 4
    delegate: ChatMessageRowView {
        voicePlayback: playback
    }
}
)";

struct Scene {
    Scene() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        const auto layout = theme::TrivaloUiLayout::graphiteCopper;
        bridge.setThemes(layout, theme::TrivaloTheme::lightFor(layout), theme::TrivaloTheme::darkFor(layout));
        theme::ThemeBridge::setShared(&bridge);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(790, 620);
        window.show();
    }
    ~Scene() { theme::ThemeBridge::setShared(nullptr); }

    std::unique_ptr<ChatMessageRows> rowsOf(bool voice) {
        ChatRowsInput in;
        in.messages = chat(voice);
        // The player looks the bubbles' notes up in the chat's messages.
        if (voice) harness.messages = in.messages;
        in.conversation.id = voiceChat;
        in.conversation.type = ConversationType::direct;
        Contact ana;
        ana.id = voicePeer;
        ana.name = QStringLiteral("Ana Souza");
        in.conversation.members = {ana};
        in.userId = voiceMe;
        in.voicePlayerAvailable = playback->offeredToRows();
        in.ownProfile = ChatVoiceSenderProfile{voiceMe, QStringLiteral("Marina Lopes"), std::nullopt, 0};
        in.dateLabels = &labels;
        in.zone = zone;
        auto rows = makeChatMessageRows();
        rows->setItems(buildChatMessageRows(in));
        return rows;
    }

    // Frame times in milliseconds of scrolling `rows` from the top to the bottom.
    std::vector<double> scroll(ChatMessageRows& rows, benchmark::State& state) {
        QQmlComponent component(&engine);
        component.setData(kListQml, QUrl(QStringLiteral("qrc:/voice-bubble-scroll-benchmark.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"rows", QVariant::fromValue(static_cast<models::IdListModel*>(&rows))},
             {"playback", QVariant::fromValue(playback.get())}}));
        auto* list = qobject_cast<QQuickItem*>(object.get());
        if (!list) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            return {};
        }
        list->setParentItem(window.contentItem());
        list->setSize(QSizeF(790, 620));
        window.grabWindow();
        std::vector<double> frames;
        QElapsedTimer timer;
        for (int frame = 0; frame < 300; ++frame) {
            timer.start();
            list->setProperty("contentY", list->property("contentY").toDouble() + 120);
            QCoreApplication::processEvents();
            window.grabWindow();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (list->property("atYEnd").toBool()) break;
        }
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::sort(frames.begin(), frames.end());
        return frames;
    }

    VoiceHarness harness;
    std::unique_ptr<ChatVoicePlayback> playback =
        std::make_unique<ChatVoicePlayback>(harness.pageIdentity, sourcesOf(harness));
    theme::ThemeBridge bridge{harness.clock};
    QQmlEngine engine;
    QTimeZone zone{"America/Sao_Paulo"};
    formatting::TrivaloDateTime dateTime{harness.clock, zone};
    formatting::ChatDateLabels labels{dateTime, nullptr, true};
    QQuickWindow window;
};

double at(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, std::size_t(fraction * double(sorted.size())))];
}

void BM_ScrollVoiceBubblesAgainstTexts(benchmark::State& state) {
    Scene scene;
    std::unique_ptr<ChatMessageRows> texts = scene.rowsOf(false);
    std::unique_ptr<ChatMessageRows> notes = scene.rowsOf(true);
    std::vector<double> text;
    std::vector<double> voice;
    for (auto _ : state) {
        text = scene.scroll(*texts, state);
        voice = scene.scroll(*notes, state);
    }
    state.counters["text_frames"] = double(text.size());
    state.counters["voice_frames"] = double(voice.size());
    state.counters["text_median_ms"] = at(text, 0.5);
    state.counters["text_p95_ms"] = at(text, 0.95);
    state.counters["text_worst_ms"] = text.empty() ? 0.0 : text.back();
    state.counters["voice_median_ms"] = at(voice, 0.5);
    state.counters["voice_p95_ms"] = at(voice, 0.95);
    state.counters["voice_worst_ms"] = voice.empty() ? 0.0 : voice.back();
    state.counters["median_ratio"] = at(text, 0.5) > 0 ? at(voice, 0.5) / at(text, 0.5) : 0.0;
    state.counters["p95_ratio"] = at(text, 0.95) > 0 ? at(voice, 0.95) / at(text, 0.95) : 0.0;
}
BENCHMARK(BM_ScrollVoiceBubblesAgainstTexts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
