/*
 * Shows the chat page offscreen and walks its voice-note composer through recording, review,
 * sending and failure, with a fake recorder standing in for the host. show() builds a new scene,
 * the test acts on the composer, and answer() or fail() completes the recorder call that action
 * left pending. The test then checks which named items are visible, the status or notice text, and
 * saves a screenshot. Time comes from the harness's clock, so steps that wait on a completed call
 * go on when it is pumped, and recording time passes when it is advanced.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "core/navigation/messenger.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"
#include "voice_recording_test_support.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>

namespace trivalo::conversations::testing {
namespace {

using namespace std::chrono_literals;
using Phase = VoiceNoteComposer::Phase;
using theme::TrivaloUiLayout;

// Both properties are required, so the scene can't be created without a model and a messenger. The
// snack bar host comes after the page among its siblings, so it is painted over it.
const char* kSceneQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

Item {
    id: scene
    required property ChatPageModel model
    required property Messenger messenger
    ChatPage {
        anchors.fill: parent
        model: scene.model
    }
    SnackBarHost { messenger: scene.messenger }
}
)";

// The chat page offscreen with its voice-note composer in every phase and after every failure,
// driven through a fake host recorder. PNG files go under <build>/screenshots/voice/recording, in
// Portuguese and English, light and dark.
class VoiceNoteComposerUiTest : public ::testing::Test {
public:
    // Must stay the first member: the stage and the messenger are initialised with its clock, and
    // members are built in order of declaration and destroyed in reverse.
    ChatHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    // Shared with the model through the voiceRecorder source, so the test can find and complete
    // the calls the composer makes.
    std::shared_ptr<FakeVoiceNoteRecorder> recorder = std::make_shared<FakeVoiceNoteRecorder>();
    // Only its address matters: show() hands it out as an opaque, non-null queue pointer, and the
    // number is never read here.
    int queue = 0;
    std::unique_ptr<navigation::Messenger> messenger = std::make_unique<navigation::Messenger>(h.clock);
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    QSize size{720, 480};

    void SetUp() override {
        // The tests need calls to stay pending until answer() or fail() completes them; otherwise
        // passing phases such as starting and stopping could not be looked at.
        recorder->hold = true;
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }

    void TearDown() override {
        // The scene goes before the model because its items hold a pointer to it.
        object.reset();
        // Calls the test left open get an empty answer while the model still exists, so nothing
        // that awaits them stays suspended. Those already completed are skipped, as an answer is
        // given once.
        for (const auto& call : recorder->calls) {
            if (!call->answer.isCompleted()) call->answer.complete(platform::EncodableValue());
        }
        model.reset();
        // Lets work scheduled by those answers and by the model's end run before the stage closes.
        h.clock.pump();
        stage.end();
    }

    // Can be called again and again in one test: the old view goes first, then the model it reads,
    // and the old notices are cleared so that one from an earlier case can't satisfy the next
    // check.
    void show() {
        object.reset();
        model.reset();
        messenger->clearAll();
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        ChatPageModel::Sources s = h.sources();
        s.voiceRecorder = [this] { return recorder; };
        s.voiceUploadQueue = [this]() -> const void* { return &queue; };
        s.showNotice = [this](const QString& text) { messenger->showSnackBar(text); };
        model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
        h.frame();
        QQmlComponent component(stage.engine.get());
        component.setData(kSceneQml, QUrl(QStringLiteral("qrc:/voice-note-composer-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The required properties have to be given at creation. The scene gets plain pointers; the
        // fixture keeps owning both objects.
        object.reset(component.createWithInitialProperties(
            {{"model", QVariant::fromValue(model.get())}, {"messenger", QVariant::fromValue(messenger.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // Without a parent in the window the root would not be drawn, nor found by visible(),
        // which searches from the content item.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        settle();
    }

    // Needs show() to have run, and the reference is good only until the next show(), which
    // replaces the model.
    VoiceNoteComposer& composer() { return *model->voiceComposer(); }

    // The second round draws what the first round's tasks and events changed, so a change that
    // itself causes another update also reaches the window.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
    }

    // Null when no shown item has that name, so callers use the result as a condition.
    QQuickItem* visible(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }

    // Also checks that the composer made the call, since it fails when none of that method is
    // pending. The pump lets the composer react before this returns, so a phase can be checked
    // right after.
    void answer(const QString& method, platform::EncodableValue value = {}) {
        const auto call = recorder->pending(method);
        ASSERT_TRUE(call) << method.toStdString();
        call->answer.complete(std::move(value));
        h.clock.pump();
    }
    // Same as answer(), but the call ends in an error. The code matters: for "start",
    // permission_denied and audio_unavailable lead to different notices.
    void fail(const QString& method, const QString& code) {
        const auto call = recorder->pending(method);
        ASSERT_TRUE(call) << method.toStdString();
        FakeVoiceNoteRecorder::fail(*call, code);
        h.clock.pump();
    }

    // The shown pieces of the panel, by name.
    QStringList shownControls() const {
        QStringList shown;
        // The result follows this order and not the layout on screen, so expected lists must be
        // written in it: in review, preview stands between discard and send.
        for (const char* name : {"chat-composer", "voice-note-armed", "voice-note-panel", "voice-note-discard",
                                 "voice-note-preview", "voice-note-stop", "voice-note-send"}) {
            if (visible(QString::fromUtf8(name))) shown.push_back(QString::fromUtf8(name));
        }
        return shown;
    }

    void shoot(const QString& name, bool english, bool dark) {
        // Settles first so that the picture shows the present state. The file name joins name,
        // language and brightness, as in 04-recording-pt-dark.
        settle();
        ::trivalo::testing::saveScreenshot(
            *stage.window, QStringLiteral("voice/recording"),
            QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
    }

    void expectStatus(const QString& portuguese, const QString& english, bool inEnglish) {
        auto* status = visible(QStringLiteral("voice-note-status"));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->property("text").toString(), inEnglish ? english : portuguese);
    }
};

// One scene goes through the whole flow for each pair of language and brightness, so each step
// relies on the phase the step before it left.
TEST_F(VoiceNoteComposerUiTest, EveryPhaseInBothLanguagesAndBrightnesses) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(english ? "en " : "pt ") + (dark ? "dark" : "light"));
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            show();
            ASSERT_TRUE(model->voiceComposer());
            EXPECT_EQ(shownControls(), QStringList{"chat-composer"});
            EXPECT_TRUE(visible(QStringLiteral("voice-compose-microphone")));
            shoot(QStringLiteral("01-idle"), english, dark);

            composer().arm();
            settle();
            EXPECT_EQ(shownControls(), QStringList{"voice-note-armed"});
            EXPECT_TRUE(visible(QStringLiteral("voice-note-press-pad")));
            shoot(QStringLiteral("02-armed"), english, dark);
            composer().closeArmed();

            // Starts from the ordinary composer, not the voice composer, to cover that route too.
            // The start call stays unanswered, which holds the starting phase for the checks
            // below.
            model->composer()->startRecording();
            settle();
            EXPECT_EQ(shownControls(), (QStringList{"voice-note-panel", "voice-note-discard"}));
            expectStatus("A preparar o microfone…", "Preparing your microphone…", english);
            shoot(QStringLiteral("03-starting"), english, dark);

            answer(QStringLiteral("start"));
            // No real waiting: seven seconds on the harness's clock turn the label into 0:07.
            h.clock.advance(7s);
            EXPECT_EQ(shownControls(),
                      (QStringList{"voice-note-panel", "voice-note-discard", "voice-note-stop", "voice-note-send"}));
            expectStatus("A gravar · 0:07", "Recording · 0:07", english);
            shoot(QStringLiteral("04-recording"), english, dark);

            composer().stop();
            settle();
            expectStatus("A concluir a gravação…", "Finishing recording…", english);
            shoot(QStringLiteral("05-stopping"), english, dark);

            // The length now comes from the recorder's answer: the status reads 0:02 although
            // seven seconds were counted while recording.
            answer(QStringLiteral("stop"), recorder->stopAnswer);
            EXPECT_EQ(shownControls(),
                      (QStringList{"voice-note-panel", "voice-note-discard", "voice-note-preview", "voice-note-send"}));
            expectStatus("Mensagem de voz · 0:02", "Voice message · 0:02", english);
            shoot(QStringLiteral("06-review"), english, dark);

            composer().togglePreview();
            answer(QStringLiteral("play"));
            EXPECT_EQ(composer().phase(), Phase::playing);
            shoot(QStringLiteral("07-playing"), english, dark);

            // Sending during playback stops the player first, so staging begins only once
            // stopPlayback is answered.
            composer().send();
            answer(QStringLiteral("stopPlayback"));
            EXPECT_EQ(composer().phase(), Phase::staging);
            EXPECT_EQ(shownControls(), QStringList{"voice-note-panel"});
            expectStatus("A guardar para envio…", "Saving to send…", english);
            shoot(QStringLiteral("08-staging"), english, dark);
            // Sending ends in two steps: the staging completes, then the recorder is asked to
            // discard its take. The ordinary composer is checked after both.
            h.stagings.back().complete();
            h.clock.pump();
            answer(QStringLiteral("discard"));
            EXPECT_EQ(shownControls(), QStringList{"chat-composer"});

            // A recording held by a press, unlike the one above: the panel offers no send button,
            // and the status tells the user to slide to cancel.
            auto* press = new VoiceRecordingPress(1, QPointF(300, 400), &composer());
            composer().start(press);
            answer(QStringLiteral("start"));
            h.clock.advance(3s);
            EXPECT_EQ(shownControls(), (QStringList{"voice-note-panel", "voice-note-discard", "voice-note-stop"}));
            expectStatus("0:03 · Deslize para cancelar", "0:03 · Slide to cancel", english);
            shoot(QStringLiteral("09-recording-held"), english, dark);
            // The pointer moves 64 to the right, from 300 to 364, which is enough to cancel and
            // bring the composer back to idle.
            press->track(VoiceRecordingPress::PointerChange::moved, QPointF(364, 400));
            h.clock.pump();
            EXPECT_EQ(composer().phase(), Phase::idle);
        }
    }
}

TEST_F(VoiceNoteComposerUiTest, EveryNoticeInBothLanguagesAndBrightnesses) {
    struct Failure {
        const char* name;
        const char* portuguese;
        // Takes the fixture as a parameter, so the table can be built once and run against each
        // new scene.
        std::function<void(VoiceNoteComposerUiTest&)> cause;
    };
    // Leaves the composer recording. The pump lets start() reach the recorder before its call is
    // looked up.
    const auto recordThen = [](VoiceNoteComposerUiTest& t) {
        t.composer().start();
        t.h.clock.pump();
        t.answer(QStringLiteral("start"));
    };
    // Goes on from recordThen to a finished take in review, from where it can be sent or
    // previewed.
    const auto reviewThen = [recordThen](VoiceNoteComposerUiTest& t) {
        recordThen(t);
        t.composer().stop();
        t.h.clock.pump();
        t.answer(QStringLiteral("stop"), t.recorder->stopAnswer);
    };
    const Failure failures[] = {
        {"10-notice-permission", "Permita o acesso ao microfone para gravar uma mensagem de voz.",
         [](VoiceNoteComposerUiTest& t) {
             t.composer().start();
             t.h.clock.pump();
             t.fail(QStringLiteral("start"), QStringLiteral("permission_denied"));
         }},
        {"11-notice-start-failed", "Não foi possível iniciar a gravação.",
         [](VoiceNoteComposerUiTest& t) {
             t.composer().start();
             t.h.clock.pump();
             t.fail(QStringLiteral("start"), QStringLiteral("audio_unavailable"));
         }},
        {"12-notice-too-short", "A gravação ficou muito curta. Tente novamente.",
         [recordThen](VoiceNoteComposerUiTest& t) {
             recordThen(t);
             t.composer().stop();
             t.h.clock.pump();
             t.fail(QStringLiteral("stop"), QStringLiteral("too_short"));
         }},
        {"13-notice-stop-failed", "Não foi possível concluir a gravação.",
         [recordThen](VoiceNoteComposerUiTest& t) {
             recordThen(t);
             t.composer().stop();
             t.h.clock.pump();
             // The call succeeds but its map is empty, so it carries no recording; the composer
             // must report that like a failed stop.
             t.answer(QStringLiteral("stop"), platform::EncodableMap{});
         }},
        {"14-notice-send-failed", "Não foi possível guardar a mensagem de voz para envio. Tente novamente.",
         [reviewThen](VoiceNoteComposerUiTest& t) {
             reviewThen(t);
             t.composer().send();
             t.h.clock.pump();
             // Here the recorder did its part and the staging fails, so the error is set on the
             // harness's last staging.
             t.h.stagings.back().completeError(std::make_exception_ptr(Exception(QStringLiteral("no"))));
             t.h.clock.pump();
         }},
        {"15-notice-preview-failed", "Não foi possível ouvir a mensagem de voz.",
         [reviewThen](VoiceNoteComposerUiTest& t) {
             reviewThen(t);
             t.composer().togglePreview();
             t.h.clock.pump();
             t.fail(QStringLiteral("play"), QStringLiteral("playback_failed"));
         }},
        {"16-notice-interrupted", "Gravação interrompida.",
         [recordThen](VoiceNoteComposerUiTest& t) {
             recordThen(t);
             // The event names the take it belongs to. The id can be read because recordThen has
             // already started one.
             t.recorder->emitEvent(*t.composer().takeId(), platform::VoiceNoteEventKind::interrupted);
             t.h.clock.pump();
         }},
    };
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            for (const Failure& failure : failures) {
                SCOPED_TRACE(std::string(failure.name) + (english ? " en" : " pt"));
                show();
                failure.cause(*this);
                settle();
                ASSERT_TRUE(messenger->visible());
                const QString portuguese = QString::fromUtf8(failure.portuguese);
                // English is checked loosely: the notice must not be empty or equal to the
                // Portuguese text, so one left untranslated fails.
                if (english) {
                    EXPECT_NE(messenger->text(), portuguese);
                    EXPECT_FALSE(messenger->text().isEmpty());
                } else {
                    EXPECT_EQ(messenger->text(), portuguese);
                }
                // The messenger holding a message is not enough; this checks that the scene shows
                // it.
                EXPECT_TRUE(visible(QStringLiteral("snack-bar")));
                shoot(QString::fromUtf8(failure.name), english, dark);
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
