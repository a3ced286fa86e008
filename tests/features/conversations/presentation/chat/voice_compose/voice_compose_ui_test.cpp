#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "../../voice_compose_test_support.h"
#include "../voice/voice_recording_test_support.h"
#include "core/localization/assistant_strings.h"
#include "core/navigation/messenger.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

// The model is a required property, so it has to be passed while the object is being created;
// assigning it afterwards would be too late.
const char* kSceneQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

Item {
    id: scene
    required property ChatPageModel model
    ChatPage {
        anchors.fill: parent
        model: scene.model
    }
}
)";

// The chat page offscreen with the composer's microphone, its options and the dictation dialog
// while listening, finishing and after a failure, over a scripted dictation service. PNG files go
// under <build>/screenshots/voice/compose, in Portuguese and English, light and dark.
class VoiceComposeUiTest : public ::testing::Test {
public:
    ChatHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    // The page gets these fakes from factories, and the fixture keeps its own reference so the
    // test can script the very dictation the page is using.
    std::shared_ptr<FakeVoiceNoteRecorder> recorder = std::make_shared<FakeVoiceNoteRecorder>();
    std::shared_ptr<ScriptedDictation> dictation = std::make_shared<ScriptedDictation>();
    // Only the address is handed to the page, as an opaque pointer; the number itself is not read
    // here.
    int queue = 0;
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    QSize size{720, 480};

    // The scene goes first because it holds a plain pointer to the model. Cancelling the dictation
    // and pumping the clock lets pending work end before the deferred deletions run, and the stage
    // closes last.
    void TearDown() override {
        object.reset();
        dictation->cancel();
        model.reset();
        h.clock.pump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stage.end();
    }

    // Builds a fresh model and scene for the current look, so nothing of the previous round's
    // dialogs carries over.
    void show() {
        object.reset();
        model.reset();
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        ChatPageModel::Sources s = h.sources();
        s.voiceRecorder = [this] { return recorder; };
        s.voiceUploadQueue = [this]() -> const void* { return &queue; };
        s.voiceDictation = [this] { return dictation; };
        model = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
        h.frame();
        QQmlComponent component(stage.engine.get());
        // The text is compiled from memory; the URL serves as its base address and as the name
        // shown in error messages.
        component.setData(kSceneQml, QUrl(QStringLiteral("qrc:/voice-compose-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue(model.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // This sets the visual parent only. The unique_ptr still owns the item, so resetting it
        // also takes the scene out of the window.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        settle();
    }

    // Grabbing the window forces a layout and a render without a real display. The second round
    // draws what the clock and the events changed in the first.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
            // A closed dialog's loader lets its popup go on the loop's next deletions.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Gives null when no visible item has the name, so the result can be used directly as a
    // condition.
    QQuickItem* visible(const char* name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), QString::fromLatin1(name));
    }
    // Without a visible dialog this is an empty text, so a comparison fails cleanly instead of
    // reading through null.
    QString body() const {
        QQuickItem* item = visible("voice-dictation-body");
        return item ? item->property("text").toString() : QString();
    }

    // The language and brightness end the file name, for example 01-microphone-pt-light.
    void shoot(const QString& name, bool english, bool dark) {
        settle();
        ::trivalo::testing::saveScreenshot(
            *stage.window, QStringLiteral("voice/compose"),
            QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
    }
};

// One pass covers a dictation that fails and then one that succeeds, and the pass is repeated for
// the four pairs of language and brightness.
TEST_F(VoiceComposeUiTest, TheMicrophoneItsOptionsAndDictationInBothLanguagesAndBrightnesses) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        // Expected texts come from the phrase table of the round's language, so the same checks
        // serve both languages.
        const localization::AssistantStrings phrases(english ? QStringLiteral("en") : QStringLiteral("pt"));
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(english ? "en " : "pt ") + (dark ? "dark" : "light"));
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            show();
            // The action belongs to the model that show() has just replaced, so it is fetched
            // again in each round.
            VoiceComposeAction& action = *model->voiceCompose();
            EXPECT_TRUE(visible("voice-compose-microphone"));
            // With an empty draft the microphone stands where the send button would be.
            EXPECT_FALSE(visible("send-message"));
            shoot(QStringLiteral("01-microphone"), english, dark);

            action.secondaryClicked();
            settle();
            // A dialog is a popup, not an item: its entries stand for it.
            EXPECT_TRUE(visible("voice-compose-option-record"));
            EXPECT_TRUE(visible("voice-compose-option-dictate"));
            shoot(QStringLiteral("02-options"), english, dark);

            action.chooseDictate();
            settle();
            EXPECT_FALSE(visible("voice-compose-option-record"));
            EXPECT_TRUE(visible("voice-dictation-body"));
            EXPECT_EQ(body(), phrases.listening());
            shoot(QStringLiteral("03-dictation-listening"), english, dark);

            // Finishing only asks for the answer. The script gives none yet, so the dialog stays
            // in its finishing state until the failure below.
            action.dictation()->finish();
            settle();
            EXPECT_EQ(body(), phrases.finishing());
            shoot(QStringLiteral("04-dictation-finishing"), english, dark);

            dictation->fail(dictation::DictationFailure::unavailable);
            settle();
            EXPECT_EQ(body(), phrases.speechUnavailable());
            EXPECT_FALSE(visible("voice-dictation-finish"));
            EXPECT_FALSE(visible("voice-dictation-voice-typing")) << "no system voice typing on this desktop";
            shoot(QStringLiteral("05-dictation-unavailable"), english, dark);
            action.dictation()->dismiss();
            settle();
            EXPECT_FALSE(visible("voice-dictation-body"));

            // No settle() in between: choosing must also work before the options have been drawn.
            action.secondaryClicked();
            action.chooseDictate();
            settle();
            // The spaces at both ends are part of the case: the composer must receive the trimmed
            // text.
            dictation->answer.complete(QStringLiteral(" go forward ten meters "));
            settle();
            EXPECT_FALSE(visible("voice-dictation-body"));
            EXPECT_EQ(model->composer()->text(), QStringLiteral("go forward ten meters"));
            EXPECT_TRUE(visible("send-message")) << "a draft with text shows the send button";
            EXPECT_FALSE(visible("voice-compose-microphone"));
            shoot(QStringLiteral("06-dictated"), english, dark);
            // The draft outlives the page; the next round starts blank.
            model->composer()->userEdited(QString(), 0);
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
