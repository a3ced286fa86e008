/*
 * Loads the camera page's QML in an offscreen window and takes it through the starting, live,
 * reviewing and failed faces, for the chat and the profile photo callers. One harness and one
 * stage serve the whole test, while each caller gets its own model and show() rebuilds the scene
 * over it. The rig holds opens and captures, so a state stands still while its items are checked
 * and its screenshots taken. Clicks are sent to items by name, and the clock is pumped before
 * checking what a camera action led to.
 */
#include "features/conversations/presentation/camera/chat_camera_page_model.h"

#include "camera_test_support.h"
#include "core/localization/ui_language.h"
#include "core/theme/theme_bridge.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>


namespace trivalo::conversations::testing {
namespace {

using Face = ChatCameraPageModel::Face;
using theme::TrivaloUiLayout;
using ::trivalo::testing::findVisible;

// Holds one page at a time. A test sets the model first and then calls show(), which passes it on
// to the scene.
class ChatCameraPageUiTest : public ::testing::Test {
protected:
    // Declared before the stage, which is constructed from this harness's clock.
    CameraPageHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatCameraPageModel> model;
    std::unique_ptr<QObject> object;
    // Points into the object above and is not owned here; it is valid until the scene is reset or
    // rebuilt.
    QQuickItem* root = nullptr;

    void SetUp() override {
        // The same look that shootEveryLook() returns to, so checks start from one known state.
        stage.look(TrivaloUiLayout::panoramaDark, false);
    }

    void TearDown() override {
        // The scene refers to the model by plain pointer, so it has to be gone before the model
        // is.
        object.reset();
        model.reset();
        stage.end();
    }

    // (Re)creates the page over the model, so texts are read in the language set now.
    void show() {
        // Removes the old scene before the new one is made, so there are never two pages in the
        // window. The model stays, and with it the face the page was in.
        object.reset();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatCameraPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(420, 720);
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(420, 720));
        // Rendering once completes the layout, and the pump lets the work this started run before
        // items are looked up.
        stage.window->grabWindow();
        h.clock.pump();
    }

    // Null means absent or hidden. A disabled item is still found, so checks on isEnabled() stand
    // apart from checks on presence.
    QQuickItem* item(const char* name) const { return findVisible(root, QString::fromUtf8(name)); }

    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("profile"), name);
    }

    // The page as it stands in both languages, both brightnesses and two layouts.
    void shootEveryLook(const QString& name) {
        // Two layouts, two languages and two brightnesses give eight images for each state.
        for (const TrivaloUiLayout layout : {TrivaloUiLayout::panoramaDark, TrivaloUiLayout::graphiteCopper}) {
            for (const bool english : {false, true}) {
                ::trivalo::testing::InterfaceLanguage language(english);
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    show();
                    shoot(QStringLiteral("%1-%2-%3-%4").arg(name, english ? "en" : "pt", dark ? "dark" : "light",
                                                            toWire(layout)));
                }
            }
        }
        // The language guard has ended with its loop, so this rebuild returns the page to
        // Portuguese and the default look, which the checks that follow rely on. Items found
        // before this call belong to a scene that no longer exists.
        stage.look(TrivaloUiLayout::panoramaDark, false);
        show();
    }
};

TEST_F(ChatCameraPageUiTest, EveryFaceForBothCallers) {
    // The name starts the screenshot file names, and the texts are what differs between the two
    // uses of the page.
    struct Caller {
        const char* name;
        ChatCameraPageModel::Texts texts;
    } callers[] = {{"chat-camera", CameraPageHarness::chatTexts()}, {"profile-camera", CameraPageHarness::profileTexts()}};
    // A second camera is needed for the switch to appear at all.
    h.rig.alternative = true;
    for (const Caller& caller : callers) {
        // Set again for each caller because the retry at the end of the round turns the holding of
        // opens off.
        h.rig.holdOpens = true;
        h.rig.holdCaptures = true;
        model = h.page(caller.texts);
        show();
        // Starting: the progress ring only.
        EXPECT_TRUE(item("chat-camera-starting"));
        EXPECT_FALSE(item("chat-camera-preview"));
        EXPECT_FALSE(item("chat-camera-switch"));
        // While starting, the shutter is shown but disabled, whereas the switch is not shown.
        ASSERT_TRUE(item("chat-camera-shutter"));
        EXPECT_FALSE(item("chat-camera-shutter")->isEnabled());
        EXPECT_EQ(item("chat-camera-subtitle")->property("text").toString(), caller.texts.subtitle);
        shootEveryLook(QStringLiteral("%1-starting").arg(caller.name));

        // Live: the preview, the shutter and the switch (two cameras).
        h.rig.answerOpen();
        h.clock.pump();
        ASSERT_EQ(model->face(), Face::Live);
        EXPECT_TRUE(item("chat-camera-preview"));
        EXPECT_FALSE(item("chat-camera-starting"));
        ASSERT_TRUE(item("chat-camera-switch"));
        EXPECT_TRUE(item("chat-camera-switch")->isEnabled());
        EXPECT_TRUE(item("chat-camera-shutter")->isEnabled());
        shootEveryLook(QStringLiteral("%1-live").arg(caller.name));

        // Capturing: shutter and switch disabled.
        QMetaObject::invokeMethod(item("chat-camera-shutter"), "clicked");
        h.clock.pump();
        EXPECT_FALSE(item("chat-camera-shutter")->isEnabled());
        EXPECT_FALSE(item("chat-camera-switch")->isEnabled());

        // Reviewing: the photo, "Refazer" and the caller's confirm button.
        h.rig.answerCapture();
        h.clock.pump();
        // The review hides the shutter and the switch altogether instead of disabling them as the
        // capture did.
        ASSERT_EQ(model->face(), Face::Reviewing);
        EXPECT_TRUE(item("chat-camera-review"));
        EXPECT_FALSE(item("chat-camera-shutter"));
        EXPECT_FALSE(item("chat-camera-switch"));
        EXPECT_TRUE(item("chat-camera-retake"));
        ASSERT_TRUE(item("chat-camera-confirm"));
        EXPECT_EQ(item("chat-camera-title")->property("text").toString(), QStringLiteral("Prévia da foto"));
        EXPECT_TRUE(::trivalo::testing::visibleTexts(root).contains(caller.texts.confirmLabel));
        {
            // Every text, the caller's confirm label among them, through the interface table.
            const QStringList portuguese = ::trivalo::testing::visibleTexts(root);
            ::trivalo::testing::InterfaceLanguage english(true);
            // Rebuilt under the English guard, so the second list of texts can be compared with
            // the Portuguese one taken just before.
            show();
            ::trivalo::testing::expectShownInLanguage(portuguese, ::trivalo::testing::visibleTexts(root), true);
            EXPECT_TRUE(::trivalo::testing::visibleTexts(root).contains(localization::translate(caller.texts.confirmLabel)));
        }
        shootEveryLook(QStringLiteral("%1-reviewing").arg(caller.name));

        // Failed: the error card; "Tentar novamente" opens the camera again.
        QMetaObject::invokeMethod(item("chat-camera-retake"), "clicked");
        h.clock.pump();
        h.rig.openFailure = std::make_exception_ptr(ChatCameraFailure(QStringLiteral("NoCamera"), QStringLiteral("x")));
        h.rig.answerOpen();
        h.clock.pump();
        ASSERT_EQ(model->face(), Face::Failed);
        ASSERT_TRUE(item("chat-camera-error"));
        EXPECT_EQ(item("chat-camera-error-text")->property("text").toString(),
                  QStringLiteral("Nenhuma câmera foi encontrada neste aparelho."));
        // In the failed state the shutter stays in its place but cannot be used, as there is no
        // camera behind it.
        EXPECT_TRUE(item("chat-camera-shutter") && !item("chat-camera-shutter")->isEnabled());
        shootEveryLook(QStringLiteral("%1-error").arg(caller.name));
        h.rig.openFailure = nullptr;
        // With opens no longer held, the retry needs nothing but a pump to bring the preview back.
        h.rig.holdOpens = false;
        QMetaObject::invokeMethod(item("chat-camera-retry"), "clicked");
        h.clock.pump();
        EXPECT_EQ(model->face(), Face::Live);

        // The close button finishes without a photo, once.
        QMetaObject::invokeMethod(item("chat-camera-close"), "clicked");
        QMetaObject::invokeMethod(item("chat-camera-close"), "clicked");
        EXPECT_EQ(h.closes, 1);
        EXPECT_FALSE(model->result());
        // The page was live when it closed. Once the scene and the model are gone and the clock
        // has run, the rig must count no open camera.
        object.reset();
        model.reset();
        h.clock.pump();
        EXPECT_EQ(h.rig.open, 0);
        // The harness is shared by both callers, so the next one has to start with no closes
        // counted and its route current.
        h.closes = 0;
        h.onRoute = true;
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
