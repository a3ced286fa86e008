#include "features/calls/presentation/audio_output_menu/windows_audio_output_control_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/async/stream.h"
#include "core/localization/ui_language.h"
#include "features/calls/presentation/call_audio_output_controller.h"
#include "quorvel/audio_output.h"
#include "support/fake_clock.h"
#include "quorvel/quorvel_test_support.h"
#include "quorvel/webrtc.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace trivalo::calls {
namespace {

using quorvel::MediaDeviceInfo;
using quorvel::WindowsAudioOutputState;

// The engine's operations, answered by the test one at a time. Every request is recorded.
struct Engine {
    std::vector<async::Completer<WindowsAudioOutputState>> queries;
    std::vector<async::Completer<std::vector<MediaDeviceInfo>>> listings;
    std::vector<async::Completer<void>> selections;
    QStringList selected;  // "default", "communications" or the explicit device id
    async::StreamController<quorvel::WindowsAudioOutputInvalidation> invalidations{
        async::StreamController<quorvel::WindowsAudioOutputInvalidation>::Delivery::Synchronous};

    static QCoro::Task<WindowsAudioOutputState> state(async::Future<WindowsAudioOutputState> f) { co_return co_await f; }
    static QCoro::Task<std::vector<MediaDeviceInfo>> list(async::Future<std::vector<MediaDeviceInfo>> f) {
        co_return co_await f;
    }
    static QCoro::Task<void> done(async::Future<void> f) { co_await f; }

    QCoro::Task<void> select(QString what) {
        selected << what;
        selections.emplace_back();
        return done(selections.back().future());
    }

    WindowsAudioOutputControllerOptions options() {
        WindowsAudioOutputControllerOptions o;
        o.queryState = [this] {
            queries.emplace_back();
            return state(queries.back().future());
        };
        o.enumerateOutputs = [this] {
            listings.emplace_back();
            return list(listings.back().future());
        };
        o.stateInvalidations = invalidations.stream();
        o.selectExplicitOutput = [this](QString id) { return select(id); };
        o.selectDefaultOutput = [this] { return select(QStringLiteral("default")); };
        o.selectCommunicationsDefaultOutput = [this] { return select(QStringLiteral("communications")); };
        return o;
    }

    // Answers every open request, so nothing stays suspended.
    void settleAll() {
        for (auto& q : queries)
            if (!q.isCompleted()) q.complete(WindowsAudioOutputState::unknown());
        for (auto& l : listings)
            if (!l.isCompleted()) l.complete({});
        for (auto& s : selections)
            if (!s.isCompleted()) s.complete();
    }
};

MediaDeviceInfo output(const char* id, const char* label) {
    return MediaDeviceInfo{QString::fromUtf8(id), QStringLiteral("audiooutput"), QString::fromUtf8(label)};
}

// The rows as "id label [selected] [divider]", one each.
QStringList rows(const WindowsAudioOutputControlModel& model) {
    QStringList lines;
    models::IdListModel* list = model.choices();
    const QHash<int, QByteArray> roles = list->roleNames();
    const auto role = [&roles](const char* name) { return roles.key(QByteArray(name)); };
    for (int row = 0; row < list->rowCount(); ++row) {
        const QModelIndex at = list->index(row);
        QString line = list->data(at, role("rowId")).toString().remove(QStringLiteral("windows-audio-output-select-")) +
                       QStringLiteral(" ") + list->data(at, role("label")).toString();
        if (list->data(at, role("selected")).toBool()) line += QStringLiteral(" [selected]");
        if (list->data(at, role("dividerBefore")).toBool()) line += QStringLiteral(" [divider]");
        lines << line;
    }
    return lines;
}

// How often a signal fired.
struct Count {
    int value = 0;
    template <typename Signal>
    Count(WindowsAudioOutputControlModel& model, Signal signal) {
        QObject::connect(&model, signal, &model, [this] { ++value; });
    }
};

// A window of 1000 x 700 whose call controls span its bottom (the Windows footer), the trigger a
// tile among them, and a panel whose content is 400 high.
const QRectF kViewport(QPointF(16, 16), QPointF(984, 684));
const QRectF kControls(0, 600, 1000, 100);
const QRectF kTrigger(500, 620, 84, 60);
const QRectF kNoRect;

class AudioOutputControlModelTest : public ::testing::Test {
protected:
    AudioOutputControlModelTest() {
        factory = std::make_unique<WindowsAudioOutputControllerFactory>(
            [this] { return std::make_unique<WindowsAudioOutputController>(engine.options()); });
    }
    ~AudioOutputControlModelTest() override {
        engine.settleAll();
        clock.pump();
        model.reset();
        engine.settleAll();
        clock.pump();
        async::flushFrameCallbacks();
        localization::UiLanguage::instance().setEnglish(false);
    }

    WindowsAudioOutputControlModel& started(const char* callId = "call-1") {
        model = std::make_unique<WindowsAudioOutputControlModel>();
        model->setControllerFactory(factory.get());
        model->setCallId(QString::fromUtf8(callId));
        model->start();
        return *model;
    }

    // Started, with the first reads answered.
    WindowsAudioOutputControlModel& loaded(WindowsAudioOutputState confirmed, std::vector<MediaDeviceInfo> outputs) {
        auto& m = started();
        engine.queries.back().complete(confirmed);
        engine.listings.back().complete(std::move(outputs));
        clock.pump();
        return m;
    }

    // The panel as the view measures it: the placed origin and width, its content 400 high at most.
    QRectF panel() const {
        const auto p = model->placement();
        return QRectF(p.origin, QSizeF(p.width, std::min(400.0, p.maxHeight)));
    }
    void key(int k) { model->handleDragKey(k, panel(), kTrigger, kControls, kViewport); }

    async::FakeClock clock;
    Engine engine;
    std::unique_ptr<WindowsAudioOutputControllerFactory> factory;
    std::unique_ptr<WindowsAudioOutputControlModel> model;
};

TEST_F(AudioOutputControlModelTest, TheFirstLoadShowsOnlyTheLoadingAndDisablesEveryChoice) {
    auto& m = started();
    ASSERT_EQ(engine.queries.size(), 1u);
    ASSERT_EQ(engine.listings.size(), 1u);
    EXPECT_TRUE(m.status().initialLoading);
    EXPECT_FALSE(m.status().showsRefreshProgress) << "the first load is not a refresh";
    EXPECT_FALSE(m.status().choicesEnabled);
    EXPECT_FALSE(m.status().refreshEnabled);
    EXPECT_EQ(m.status().currentOutputText, QString::fromUtf8("A carregar estado atual…"));
    EXPECT_EQ(rows(m), (QStringList{"default Default do sistema", QString::fromUtf8("communications-default Default de comunicações")}));
    m.choose(QStringLiteral("windows-audio-output-select-default"));
    m.refresh();
    EXPECT_TRUE(engine.selected.isEmpty());
    EXPECT_EQ(engine.queries.size(), 1u);

    engine.queries.back().complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("usb")));
    engine.listings.back().complete({output("hdmi", "HDMI"), output("usb", " USB Headset "), output("x", "  ")});
    clock.pump();
    EXPECT_FALSE(m.status().initialLoading);
    EXPECT_TRUE(m.status().choicesEnabled);
    EXPECT_TRUE(m.status().refreshEnabled);
    EXPECT_TRUE(m.status().hasOutputs);
    EXPECT_EQ(m.status().currentOutputText, "USB Headset");
    EXPECT_EQ(rows(m), (QStringList{"default Default do sistema",
                                    QString::fromUtf8("communications-default Default de comunicações"),
                                    "explicit-0 HDMI [divider]", "explicit-1 USB Headset [selected]",
                                    QString::fromUtf8("explicit-2 Saída de áudio 3")}));
}

TEST_F(AudioOutputControlModelTest, OnlyTheConfirmedOutputIsSelected) {
    struct Case {
        const char* name;
        WindowsAudioOutputState confirmed;
        std::vector<MediaDeviceInfo> outputs;
        QStringList expected;
        const char* current;
    };
    const QString comms = QString::fromUtf8("communications-default Default de comunicações");
    const std::vector<Case> cases{
        {"system default", WindowsAudioOutputState::defaultDevice(), {output("a", "A")},
         {"default Default do sistema [selected]", comms, "explicit-0 A [divider]"}, "Default do sistema"},
        // No outputs: no divider; the two defaults remain.
        {"communications, nothing listed", WindowsAudioOutputState::communicationsDefault(), {},
         {"default Default do sistema", comms + " [selected]"}, "Default de comunicações"},
        {"an unlisted output selects no row", WindowsAudioOutputState::explicitDevice(QStringLiteral("gone")),
         {output("a", "A")}, {"default Default do sistema", comms, "explicit-0 A [divider]"},
         "Saída selecionada (não enumerada)"},
        {"unknown", WindowsAudioOutputState::unknown(), {output("a", "A")},
         {"default Default do sistema", comms, "explicit-0 A [divider]"}, "Saída atual desconhecida"},
    };
    for (const Case& c : cases) {
        auto& m = loaded(c.confirmed, c.outputs);
        EXPECT_EQ(rows(m), c.expected) << c.name;
        EXPECT_FALSE(m.status().hasOutputs != !c.outputs.empty()) << c.name;
        EXPECT_EQ(m.status().currentOutputText, QString::fromUtf8(c.current)) << c.name;
        engine.settleAll();
        clock.pump();
    }
}

TEST_F(AudioOutputControlModelTest, ASelectionDisablesTheChoicesUntilTheEngineConfirmsIt) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {output("hdmi", "HDMI"), output("usb", "USB")});
    m.toggleMenu(kTrigger, kControls, kViewport);
    ASSERT_TRUE(m.menuOpen());

    m.choose(QStringLiteral("windows-audio-output-select-explicit-1"));
    EXPECT_EQ(engine.selected, QStringList{"usb"});
    EXPECT_TRUE(m.status().mutationInFlight);
    EXPECT_FALSE(m.status().choicesEnabled);
    EXPECT_FALSE(m.status().refreshEnabled);
    // A second choice while one runs is not even asked for.
    m.choose(QStringLiteral("windows-audio-output-select-communications-default"));
    m.refresh();
    EXPECT_EQ(engine.selected, QStringList{"usb"});
    EXPECT_EQ(engine.queries.size(), 1u);

    engine.selections.back().complete();
    clock.pump();
    ASSERT_EQ(engine.queries.size(), 2u) << "the selection is confirmed by a new query";
    EXPECT_TRUE(m.status().mutationInFlight);
    EXPECT_EQ(rows(m).first(), "default Default do sistema [selected]") << "not selected before the engine says so";
    engine.queries.back().complete(WindowsAudioOutputState::explicitDevice(QStringLiteral("usb")));
    clock.pump();
    EXPECT_FALSE(m.status().mutationInFlight);
    EXPECT_TRUE(m.status().choicesEnabled);
    EXPECT_TRUE(rows(m).contains("explicit-1 USB [selected]"));
    EXPECT_TRUE(m.menuOpen()) << "choosing leaves the menu open";

    m.choose(QStringLiteral("windows-audio-output-select-communications-default"));
    m.choose(QStringLiteral("windows-audio-output-select-nothing"));
    EXPECT_EQ(engine.selected, (QStringList{"usb", "communications"}));
}

TEST_F(AudioOutputControlModelTest, FailuresShowAsNoticesAndNothingElse) {
    auto& m = started();
    engine.queries.back().completeError(std::make_exception_ptr(Exception(QStringLiteral("query"))));
    engine.listings.back().completeError(std::make_exception_ptr(Exception(QStringLiteral("listing"))));
    clock.pump();
    EXPECT_TRUE(m.status().hasQueryFailure);
    EXPECT_TRUE(m.status().hasEnumerationFailure);
    EXPECT_FALSE(m.status().hasMutationFailure);
    EXPECT_EQ(m.status().currentOutputText, QString::fromUtf8("Saída atual indisponível"));

    m.choose(QStringLiteral("windows-audio-output-select-default"));
    engine.selections.back().completeError(std::make_exception_ptr(Exception(QStringLiteral("refused"))));
    clock.pump();
    EXPECT_TRUE(m.status().hasMutationFailure);
    EXPECT_FALSE(m.status().mutationInFlight);

    // A refresh clears the read failures when it starts, and shows its progress bar.
    m.refresh();
    EXPECT_FALSE(m.status().hasQueryFailure);
    EXPECT_FALSE(m.status().hasEnumerationFailure);
    EXPECT_TRUE(m.status().showsRefreshProgress);
    EXPECT_FALSE(m.status().refreshEnabled);
    EXPECT_TRUE(m.status().choicesEnabled) << "choices stay open during a refresh";
}

TEST_F(AudioOutputControlModelTest, AnotherCallGetsANewControllerAndAClosedMenu) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {});
    m.toggleMenu(kTrigger, kControls, kViewport);
    ASSERT_TRUE(m.menuOpen());
    QPointer<WindowsAudioOutputController> first = m.controller();

    m.setCallId(QStringLiteral("call-2"));
    EXPECT_TRUE(first.isNull()) << "the first call's controller is gone";
    EXPECT_FALSE(m.menuOpen());
    EXPECT_FALSE(m.placement().placed);
    EXPECT_TRUE(m.status().initialLoading);
    EXPECT_EQ(engine.queries.size(), 2u);
    EXPECT_EQ(engine.listings.size(), 2u);
}

TEST_F(AudioOutputControlModelTest, WithoutRoomTheMenuStaysClosedAndTheTriggerSaysWhy) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {});
    EXPECT_EQ(m.status().tileTooltip, "Default do sistema");
    EXPECT_EQ(m.status().tileAccessibleName, QString::fromUtf8("Abrir seleção de saída de áudio. Default do sistema"));
    EXPECT_EQ(m.status().buttonAccessibleName, QString::fromUtf8("Abrir seleção de saída de áudio"));

    // Controls not laid out: no placement.
    m.toggleMenu(kTrigger, kNoRect, kViewport);
    EXPECT_FALSE(m.menuOpen());
    EXPECT_TRUE(m.spaceUnavailable());
    EXPECT_EQ(m.status().tileTooltip, QString::fromUtf8("Aumente a janela para escolher a saída de áudio."));
    // A short window: every band under 120 high.
    const QRectF shortViewport(QPointF(16, 16), QPointF(984, 184));
    m.toggleMenu(QRectF(500, 100, 84, 60), QRectF(0, 60, 1000, 80), shortViewport);
    EXPECT_FALSE(m.menuOpen());
    EXPECT_TRUE(m.spaceUnavailable());
    // A trigger not laid out: nothing happens at all.
    m.toggleMenu(kNoRect, kControls, kViewport);
    EXPECT_TRUE(m.spaceUnavailable());

    // Once there is room, the hint goes and the panel opens at the window's top-right corner.
    m.toggleMenu(kTrigger, kControls, kViewport);
    EXPECT_TRUE(m.menuOpen());
    EXPECT_FALSE(m.spaceUnavailable());
    EXPECT_EQ(m.placement().origin, QPointF(664, 16));
    EXPECT_EQ(m.placement().width, 320);
    EXPECT_EQ(m.placement().maxHeight, 560);
    EXPECT_EQ(m.placement().alignmentOffset, QPointF(164, -604));
    EXPECT_EQ(m.status().tileAccessibleName, QString::fromUtf8("Fechar seleção de saída de áudio. Default do sistema"));
    EXPECT_EQ(m.status().buttonAccessibleName, QString::fromUtf8("Fechar seleção de saída de áudio"));

    m.toggleMenu(kTrigger, kControls, kViewport);
    EXPECT_FALSE(m.menuOpen()) << "a second press closes it";
}

TEST_F(AudioOutputControlModelTest, ArrowKeysMoveThePanelSixteenPixelsInsideTheFreeBands) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {});
    EXPECT_FALSE(m.handleDragKey(Qt::Key_Left, panel(), kTrigger, kControls, kViewport)) << "closed: not consumed";
    m.toggleMenu(kTrigger, kControls, kViewport);
    ASSERT_EQ(m.placement().origin, QPointF(664, 16));

    struct Step {
        int key;
        QPointF origin;
        double maxHeight;
    };
    const std::vector<Step> steps{
        {Qt::Key_Left, {648, 16}, 560},
        {Qt::Key_Left, {632, 16}, 560},
        // The panel's room shrinks as it goes down: it reaches to the band's bottom.
        {Qt::Key_Down, {632, 32}, 544},
        {Qt::Key_Up, {632, 16}, 544 + 16},
        // Already at the top and right edges: clamped where it stands.
        {Qt::Key_Up, {632, 16}, 560},
        {Qt::Key_Right, {648, 16}, 560},
        {Qt::Key_Right, {664, 16}, 560},
        {Qt::Key_Right, {664, 16}, 560},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(m.handleDragKey(step.key, panel(), kTrigger, kControls, kViewport));
        EXPECT_EQ(m.placement().origin, step.origin) << step.key;
        EXPECT_EQ(m.placement().maxHeight, step.maxHeight) << step.key;
    }
    EXPECT_FALSE(m.handleDragKey(Qt::Key_Space, panel(), kTrigger, kControls, kViewport));
    EXPECT_FALSE(m.handleDragKey(Qt::Key_Return, panel(), kTrigger, kControls, kViewport));
    EXPECT_EQ(m.placement().origin, QPointF(664, 16));
    EXPECT_TRUE(m.menuOpen());
}

TEST_F(AudioOutputControlModelTest, ADragFollowsThePointerAndStopsAtTheBandsEdges) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {});
    m.startDrag({700, 30}, panel());
    EXPECT_FALSE(m.dragging()) << "closed: no drag";
    m.toggleMenu(kTrigger, kControls, kViewport);
    m.startDrag({700, 30}, panel());
    EXPECT_TRUE(m.dragging());

    m.updateDrag({600, 130}, panel(), kTrigger, kControls, kViewport);
    EXPECT_EQ(m.placement().origin, QPointF(564, 116));
    // Dropped onto the controls: the panel (400 high) stops 24 px above them.
    m.updateDrag({600, 900}, panel(), kTrigger, kControls, kViewport);
    EXPECT_EQ(m.placement().origin, QPointF(564, 176));
    // Off the window: 16 px inside the left edge.
    m.updateDrag({-2000, 30}, panel(), kTrigger, kControls, kViewport);
    EXPECT_EQ(m.placement().origin, QPointF(16, 16));
    m.endDrag();
    EXPECT_FALSE(m.dragging());
    m.updateDrag({700, 30}, panel(), kTrigger, kControls, kViewport);
    EXPECT_EQ(m.placement().origin, QPointF(16, 16)) << "no drag after its end";

    // Controls gone in the middle of a drag: the menu closes, and the drag with it.
    m.startDrag({100, 100}, panel());
    m.updateDrag({120, 100}, panel(), kTrigger, kNoRect, kViewport);
    EXPECT_FALSE(m.menuOpen());
    EXPECT_FALSE(m.dragging());
}

TEST_F(AudioOutputControlModelTest, AfterALayoutChangeThePanelIsReclampedOnceOrClosed) {
    auto& m = loaded(WindowsAudioOutputState::defaultDevice(), {});
    Count due(m, &WindowsAudioOutputControlModel::reconcileDue);
    m.requestReconcile();
    async::flushFrameCallbacks();
    EXPECT_EQ(due.value, 0) << "nothing to re-place while closed";

    m.toggleMenu(kTrigger, kControls, kViewport);
    async::flushFrameCallbacks();
    due.value = 0;
    m.requestReconcile();
    m.requestReconcile();
    EXPECT_EQ(async::pendingFrameCallbackCount(), 1u) << "one re-placement pending at a time";
    async::flushFrameCallbacks();
    EXPECT_EQ(due.value, 1);

    // The window narrows to 700 wide: the panel moves left with the window's edge.
    const QRectF narrower(QPointF(16, 16), QPointF(684, 684));
    m.reconcileAfterLayout(panel(), kTrigger, kControls, narrower);
    EXPECT_EQ(m.placement().origin, QPointF(364, 16));
    // Unchanged geometry changes nothing (and asks for no further frame).
    async::flushFrameCallbacks();
    m.reconcileAfterLayout(panel(), kTrigger, kControls, narrower);
    EXPECT_EQ(async::pendingFrameCallbackCount(), 0u);
    // The window gets too short for the panel above the controls: it closes.
    const QRectF tooShort(QPointF(16, 16), QPointF(684, 400));
    m.reconcileAfterLayout(panel(), kTrigger, QRectF(0, 300, 700, 100), tooShort);
    EXPECT_FALSE(m.menuOpen());
}

TEST_F(AudioOutputControlModelTest, AControllerThatRefusesThePlatformLeavesAnInertControl) {
    factory = std::make_unique<WindowsAudioOutputControllerFactory>([] {
        WindowsAudioOutputControllerOptions options;
        options.platform = WindowsAudioOutputControllerPlatform::linux;
        return std::make_unique<WindowsAudioOutputController>(options);
    });
    auto& m = started();
    EXPECT_EQ(m.controller(), nullptr);
    EXPECT_TRUE(m.status().initialLoading);
    EXPECT_FALSE(m.status().choicesEnabled);
    EXPECT_FALSE(m.status().refreshEnabled);
    m.choose(QStringLiteral("windows-audio-output-select-default"));
    m.refresh();
    EXPECT_TRUE(engine.selected.isEmpty());
    EXPECT_TRUE(engine.queries.empty());
}

TEST_F(AudioOutputControlModelTest, TheTextsFollowTheInterfaceLanguage) {
    auto& m = loaded(WindowsAudioOutputState::unknown(), {output("a", "")});
    Count texts(m, &WindowsAudioOutputControlModel::textsChanged);
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(texts.value, 1);
    EXPECT_EQ(m.texts().panelTitle, "Choose audio output");
    EXPECT_EQ(m.texts().refresh, "Refresh outputs");
    EXPECT_EQ(m.status().currentOutputText, "Current output unknown");
    EXPECT_EQ(m.status().tileAccessibleName, "Open audio output selection. Current output unknown");
    EXPECT_EQ(rows(m), (QStringList{"default System default", "communications-default Communications default",
                                    "explicit-0 Audio output 1 [divider]"}));
}

// ---- the control's own controller, over the engine binding

class AudioOutputControlOverTheEngineTest : public quorvel::QuorvelTest {
protected:
    AudioOutputControlOverTheEngineTest() { quorvel::WebRTC::bindClock(&clock); }
    ~AudioOutputControlOverTheEngineTest() override {
        model.reset();
        clock.pump();
        async::flushFrameCallbacks();
        quorvel::WebRTC::bindClock(nullptr);
    }
    std::unique_ptr<WindowsAudioOutputControlModel> model;
};

quorvel::EncodableMap device(const char* id, const char* kind, const char* label) {
    return quorvel::EncodableMap{{"deviceId", id}, {"groupId", id}, {"kind", kind}, {"label", label}};
}

// Without a factory the control makes the real controller (the desktop counts as Windows), which
// reads and selects through the engine; the desktop engine refuses the communications role.
TEST_F(AudioOutputControlOverTheEngineTest, WithoutAFactoryTheControlDrivesTheEngine) {
    using Reply = quorvel::FakeQuorvelEngine::Reply;
    const QString getState = QStringLiteral("getWindowsAudioOutputState");
    engine.script(getState, Reply::success(quorvel::EncodableMap{{"status", "explicit"}, {"deviceId", "spk-2"}}));
    engine.script(QStringLiteral("getSources"),
                  Reply::success(quorvel::EncodableMap{
                      {"sources", quorvel::EncodableList{device("mic-1", "audioinput", "Mic"),
                                                         device("spk-1", "audiooutput", "Speakers"),
                                                         device("spk-2", "audiooutput", "Headphones")}}}));
    model = std::make_unique<WindowsAudioOutputControlModel>();
    model->setCallId(QStringLiteral("call-1"));
    model->start();
    clock.pump();
    ASSERT_NE(model->controller(), nullptr);
    EXPECT_EQ(rows(*model), (QStringList{"default Default do sistema",
                                         QString::fromUtf8("communications-default Default de comunicações"),
                                         "explicit-0 Speakers [divider]", "explicit-1 Headphones [selected]"}));

    engine.script(QStringLiteral("selectWindowsAudioOutputDefault"),
                  Reply::error(QStringLiteral("selectWindowsAudioOutputDefaultFailed"),
                               QStringLiteral("The desktop has no communications output")));
    model->choose(QStringLiteral("windows-audio-output-select-communications-default"));
    clock.pump();
    EXPECT_TRUE(model->status().hasMutationFailure);
    EXPECT_TRUE(model->status().choicesEnabled);

    engine.script(getState, Reply::success(quorvel::EncodableMap{{"status", "explicit"}, {"deviceId", "spk-1"}}));
    model->choose(QStringLiteral("windows-audio-output-select-explicit-0"));
    clock.pump();
    EXPECT_EQ(engine.lastArguments(QStringLiteral("selectAudioOutput")),
              quorvel::EncodableValue(quorvel::EncodableMap{{"deviceId", "spk-1"}}));
    EXPECT_FALSE(model->status().hasMutationFailure);
    EXPECT_TRUE(rows(*model).contains("explicit-0 Speakers [selected] [divider]"));
}

}  // namespace
}  // namespace trivalo::calls
