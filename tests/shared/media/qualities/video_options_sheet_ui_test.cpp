/*
 * Renders the options sheet in a themed test window over a real model and checks its Portuguese
 * texts, its marked row and which rows are visible in each catalogue state. Opening builds a model
 * and then a view over it; answering a request changes the model, and the view follows.
 * Screenshots are taken in two languages and two brightnesses, which rebuilds the view, so items
 * have to be looked up again afterwards. Taps are made by invoking a row's click by name.
 */
#include "shared/media/presentation/options/video_options_model.h"

#include "core/theme/theme_bridge.h"
#include "shared/media/qualities/quality_session.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QMetaObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::media {
namespace {

using testing::catalogueAnswer;
using testing::channelVideo;
using theme::TrivaloUiLayout;
using ::trivalo::testing::findVisible;

// The sheet over a dark stand-in for the picture, as the player opens it.
const QByteArray scene = QByteArrayLiteral(R"(
import QtQuick
import Trivalo.Media
Rectangle {
    id: picture
    required property VideoOptionsModel model
    color: "#101418"
    VideoOptionsSheet { model: picture.model }
}
)");

class VideoOptionsSheetUiTest : public ::testing::Test, protected testing::QualitySession {
protected:
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<VideoOptionsModel> model;
    std::unique_ptr<QObject> object;

    void SetUp() override { stage.look(TrivaloUiLayout::panoramaDark, false); }

    void TearDown() override {
        // The view holds a plain pointer to the model, so it goes first, and the stage that hosts
        // it ends last.
        object.reset();
        model.reset();
        stage.end();
    }

    void open(std::optional<int> quality, bool fill, bool muted) {
        // Assigning the new model destroys the old one, which the current view still points to, so
        // that view has to go beforehand.
        object.reset();
        model = std::make_unique<VideoOptionsModel>(&session(), channelVideo, quality, fill, muted);
        show();
    }

    // (Re)creates the view over the model, so texts are read in the language set now.
    void show() {
        object.reset();
        QQmlComponent component(stage.engine.get());
        component.setData(scene, QUrl(QStringLiteral("qrc:/video-options-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The scene declares its model as a required property, so it must be given at creation;
        // setting it afterwards would be too late.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(420, 720);
        // An item without a visual parent is not drawn. Nothing lays the root out either, so it
        // gets the window's size by hand.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(420, 720));
        // The grabbed image is dropped; the call is there to render a frame, and the pump then
        // runs work queued on the fake clock.
        stage.window->grabWindow();
        clock.pump();
    }

    // The sheet's rows lie in the window's overlay, not under the scene.
    QQuickItem* item(const QString& name) const { return findVisible(stage.window->contentItem(), name); }

    QStringList texts() const {
        // The title's parent serves as the root for collecting texts, so a sheet whose title is
        // not visible yields an empty list.
        QQuickItem* sheet = item(QStringLiteral("video-options-title"));
        return sheet ? ::trivalo::testing::visibleTexts(sheet->parentItem()) : QStringList();
    }

    // The sheet as it stands in both languages and both brightnesses; the texts in English are
    // the table's.
    void shootEveryLook(const QString& name) {
        // The Portuguese texts are taken before any switch and serve as the baseline for both
        // languages, so this has to be called while the sheet stands in Portuguese.
        const QStringList portuguese = texts();
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                stage.look(TrivaloUiLayout::panoramaDark, dark);
                // A view keeps the texts it was created with, so it is rebuilt after each change
                // of language or brightness.
                show();
                // The result must be above 0 in English but merely above -1 in Portuguese, so 0
                // passes in Portuguese and fails in English.
                EXPECT_GT(::trivalo::testing::expectShownInLanguage(portuguese, texts(), english), english ? 0 : -1);
                ::trivalo::testing::saveScreenshot(
                    *stage.window, QStringLiteral("media"),
                    QStringLiteral("options-sheet-%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
        // Goes back to the light look of SetUp and rebuilds the view, so the steps that follow
        // start from the same state as before the pictures.
        stage.look(TrivaloUiLayout::panoramaDark, false);
        show();
    }

    // A missing item gives a text that matches no expected label, so the comparison fails readably
    // instead of dereferencing null.
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("(missing)");
    }
};

TEST_F(VideoOptionsSheetUiTest, EveryFaceOfTheSheet) {
    // Checking: only the original, and the status line.
    open(std::nullopt, false, false);
    EXPECT_EQ(text(QStringLiteral("video-options-title")), QStringLiteral("Opções do vídeo"));
    // The label names what a tap would do, not the present state: with fill off it offers to fill
    // the screen, and with fill on, further down, to fit the video to it.
    EXPECT_EQ(text(QStringLiteral("video-option-fit")), QStringLiteral("Preencher a tela"));
    EXPECT_EQ(text(QStringLiteral("video-option-mute")), QStringLiteral("Silenciar vídeo"));
    EXPECT_EQ(text(QStringLiteral("video-quality-heading")), QStringLiteral("Qualidade do vídeo"));
    EXPECT_EQ(text(QStringLiteral("video-quality-status")), QStringLiteral("Consultando qualidades…"));
    EXPECT_TRUE(item(QStringLiteral("video-quality-original")));
    EXPECT_FALSE(item(QStringLiteral("video-quality-retry")));
    shootEveryLook(QStringLiteral("checking"));

    // Preparing: the heights so far, and the line that more are coming.
    answer(0, 200, catalogueAnswer("[360]", true));
    EXPECT_EQ(text(QStringLiteral("video-quality-status")), QStringLiteral("Preparando outras qualidades…"));
    EXPECT_EQ(text(QStringLiteral("video-quality-360")), QStringLiteral("360p"));
    shootEveryLook(QStringLiteral("preparing"));

    // Every height in, the one in use marked; fill and muted turn their rows around.
    open(720, true, true);
    // Taking count() - 1 picks the latest request, however many went out before it.
    answer(http->count() - 1, 200, catalogueAnswer("[360, 720]", false));
    EXPECT_EQ(text(QStringLiteral("video-option-fit")), QStringLiteral("Ajustar à tela"));
    EXPECT_EQ(text(QStringLiteral("video-option-mute")), QStringLiteral("Ativar som"));
    EXPECT_FALSE(item(QStringLiteral("video-quality-status")));
    // With 720 in use the original must lose its mark as well, so the unselected rows are checked
    // along with the selected one.
    for (const auto& [name, selected] : {std::pair{"video-quality-original", false}, std::pair{"video-quality-360", false},
                                         std::pair{"video-quality-720", true}}) {
        QQuickItem* option = item(QString::fromLatin1(name));
        ASSERT_TRUE(option) << name;
        EXPECT_EQ(option->property("selected").toBool(), selected) << name;
    }
    shootEveryLook(QStringLiteral("heights"));

    // Failed: the retry row asks again and the sheet stays open.
    open(std::nullopt, false, false);
    answer(http->count() - 1, 500);
    ASSERT_TRUE(item(QStringLiteral("video-quality-retry")));
    EXPECT_EQ(text(QStringLiteral("video-quality-retry")), QStringLiteral("Consultar qualidades novamente"));
    shootEveryLook(QStringLiteral("failed"));
    // The count is taken just before the tap, so the check after it proves that one tap sends
    // exactly one request.
    const std::size_t before = http->count();
    // Invoking the click by name needs no pointer event, so the row's position and animations play
    // no part.
    QMetaObject::invokeMethod(item(QStringLiteral("video-quality-retry")), "clicked");
    clock.pump();
    EXPECT_EQ(http->count(), before + 1);
    EXPECT_TRUE(model->open());
    EXPECT_TRUE(item(QStringLiteral("video-options-title")));
    EXPECT_EQ(text(QStringLiteral("video-quality-status")), QStringLiteral("Consultando qualidades…"));
}

TEST_F(VideoOptionsSheetUiTest, ATappedRowClosesTheSheetWithItsChoice) {
    open(std::nullopt, false, false);
    answer(0, 200, catalogueAnswer("[360]", false));
    std::optional<std::optional<VideoChoice>> answered;
    model->choice().then([&answered](const std::optional<VideoChoice>& choice) { answered = choice; });
    QMetaObject::invokeMethod(item(QStringLiteral("video-quality-360")), "clicked");
    clock.pump();
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, (VideoChoice{VideoSetting::quality, 360}));
    // The view object still exists here; the sheet counts as closed because its title is no longer
    // found visible.
    EXPECT_FALSE(item(QStringLiteral("video-options-title")));
}

}  // namespace
}  // namespace trivalo::media
