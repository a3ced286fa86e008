/*
 * Renders the attachment sheet and the preview page from small QML snippets and checks what shows,
 * where it sits and which choice comes back. Every screen passes through `load`, which hangs a
 * fresh root item in the stage's window; `openSheet` and `openPreview` prepare the model first and
 * then call it. Clicks go to items found by name, and the button's handlers append the chosen key
 * to `answers`, which lives as long as the fixture. Time comes from a fake clock, so nothing
 * scheduled on it runs until `settle` or `tap` pumps it.
 */
#include "core/theme/theme_bridge.h"
#include "features/conversations/presentation/chat/attachments/attachment_preview_page.h"
#include "features/conversations/presentation/chat/attachments/panorama_attachment_button_model.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using theme::TrivaloUiLayout;

// The attachment sheet and the local preview page offscreen, each in a window of its own size.
// PNG files go under <build>/screenshots/attachments.
class AttachmentChooserUiTest : public ::testing::Test {
protected:
    // Stands before `stage`, which is built from it; members are destroyed in reverse order, so
    // the clock also outlives the scene.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    // Both models are declared ahead of `object`, so the QML that holds pointers to them is
    // destroyed first even without TearDown.
    PanoramaAttachmentButtonModel button;
    std::unique_ptr<AttachmentPreviewPageModel> preview;
    std::unique_ptr<QObject> object;
    // Keys in the order the handlers ran. Local kinds arrive through toKey, while poll, location
    // and contact are pushed as literals.
    std::vector<QString> answers;

    // The order matters: the QML object goes first, then the deletions Qt has queued run while the
    // engine still exists, and the scene ends last.
    void TearDown() override {
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stage.end();
    }

    // Creates the root with its properties already set, because a `required property` has to be
    // given at creation and cannot be assigned afterwards.
    void load(const QByteArray& qml, QVariantMap properties, QSize size) {
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQmlComponent component(stage.engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/attachment_chooser_ui_test.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties(properties));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The former root is deleted by now, so swapping the window leaves no item of this fixture
        // hanging in the old one. With an equal size the window is reused.
        if (stage.window->size() != size) {
            // A window that was drawn once takes a new size only through the platform's resize
            // event: a fresh one starts at the size asked.
            stage.window = std::make_unique<QQuickWindow>();
            stage.window->resize(size);
        }
        // Sets the visual parent only; `object` keeps ownership and must release the root before
        // the window goes.
        root->setParentItem(stage.window->contentItem());
        // Nothing in the snippet ties the root to the window, and a plain Item is 0 by 0, so it
        // gets the window's size by hand.
        root->setSize(QSizeF(size));
        settle();
    }

    // The sheet in a window of `size`, opened with this offer of handlers.
    void openSheet(QSize size, bool camera, bool structured) {
        // Starts from blank inputs on each call, so handlers offered by an earlier round cannot
        // linger.
        PanoramaAttachmentButtonModel::Inputs inputs;
        inputs.enabled = true;
        // The camera tile follows this flag; with false, the tests expect that one tile to vanish
        // and the other seven to stay.
        inputs.mediaAllowed = camera;
        inputs.onAttachment = [this](LocalAttachmentType type) { answers.push_back(toKey(type)); };
        // Leaving these three handlers empty is what the tests rely on to get visible but disabled
        // tiles.
        if (structured) {
            inputs.onPoll = [this] { answers.push_back(QStringLiteral("poll")); };
            inputs.onLocation = [this] { answers.push_back(QStringLiteral("location")); };
            inputs.onContact = [this] { answers.push_back(QStringLiteral("contact")); };
        }
        // The offer is in the model before the QML is created, so the sheet's first bindings
        // already read it.
        button.setInputs(std::move(inputs));
        load("import QtQuick\nimport Trivalo.Conversations\n"
             "Item { id: host\n  required property PanoramaAttachmentButtonModel model\n"
             "  PanoramaAttachmentSheet { model: host.model } }",
             {{"model", QVariant::fromValue<QObject*>(&button)}}, size);
        // Pressed after loading, so the opening happens with a live sheet attached to the model.
        button.press();
        settle();
    }

    // `load` drops the old page too, but only after the assignment to `preview` below has
    // destroyed the model that page reads. Hence the separate reset at the top.
    void openPreview(const LocalAttachment& attachment) {
        // The page goes before the model it reads.
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        preview = std::make_unique<AttachmentPreviewPageModel>(attachment, nullptr);
        load("import QtQuick\nimport Trivalo.Conversations\n"
             "AttachmentPreviewPage { }",
             {{"model", QVariant::fromValue<QObject*>(preview.get())}}, QSize(480, 640));
    }

    // Gives null when no visible item carries the name, so the tests use it both to fetch an item
    // and to prove that it is absent.
    QQuickItem* visible(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }

    // Maps an item's own rectangle to scene coordinates. The root fills the window from its
    // origin, so the result can be compared with the window's size and used as a click position.
    static QRectF onWindow(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

    // Clicks the centre of the item whether or not it is enabled, which lets a test show that a
    // disabled tile ignores the click. The pump runs work the click put on the fake clock.
    void tap(const QString& name) {
        QQuickItem* item = visible(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, onWindow(item).center().toPoint());
        clock.pump();
        settle();
    }

    // Grabbing the window forces a layout and render pass, the pump runs due work on the fake
    // clock, and processEvents delivers posted events. Each can create work for the others, so the
    // cycle runs three times.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            stage.window->grabWindow();
            clock.pump();
            QCoreApplication::processEvents();
        }
    }

    void shoot(const QString& name) {
        settle();
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("attachments"), name);
    }

    // Calls `shootOne` four times: Portuguese light and dark, then English light and dark. The
    // look is set before the call, so the callback has to open its own screen to be built under
    // it.
    template <class F>
    void everyLook(F shootOne) {
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            // `language` stays in scope for both brightness rounds and ends before the next
            // language begins.
            for (const bool dark : {false, true}) {
                stage.look(TrivaloUiLayout::panoramaDark, dark);
                // Builds the suffix of the screenshot names, "pt-light" first and "en-dark" last,
                // so no look overwrites another's picture.
                shootOne(QStringLiteral("%1-%2").arg(english ? "en" : "pt", dark ? "dark" : "light"), english);
            }
        }
    }
};

// Each key completes an item name: "poll" is looked up as "attach-poll".
const char* const allKeys[] = {"image", "camera", "video", "audio", "document", "location", "contact", "poll"};

// Opens eight sheets, four looks times with and without the camera, and then one more with all
// handlers set.
TEST_F(AttachmentChooserUiTest, TheSheetShowsItsTilesAndAnswersOnlyFromEnabledOnes) {
    everyLook([this](const QString& look, bool english) {
        for (const bool camera : {true, false}) {
            openSheet(QSize(720, 640), camera, false);
            ASSERT_TRUE(visible(QStringLiteral("panorama-attachment-sheet-body")));
            QQuickItem* title = visible(QStringLiteral("panorama-attachment-sheet-title"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->property("text").toString(), english ? QStringLiteral("Send file") : QStringLiteral("Enviar arquivo"));
            for (const char* key : allKeys) {
                // True for every key when the camera is offered; without it, false for "camera"
                // alone.
                const bool expected = camera || QLatin1String(key) != QLatin1String("camera");
                EXPECT_EQ(visible(QStringLiteral("attach-") + QLatin1String(key)) != nullptr, expected) << key;
            }
            for (const char* key : {"location", "contact", "poll"}) {
                EXPECT_FALSE(visible(QStringLiteral("attach-") + QLatin1String(key))->isEnabled()) << key;
            }
            shoot(QStringLiteral("chooser-%1-%2").arg(camera ? "camera" : "no-camera", look));
            // The structured tiles take no tap without a handler; the sheet stays open.
            tap(QStringLiteral("attach-poll"));
            EXPECT_TRUE(button.sheetOpen());
            EXPECT_TRUE(answers.empty());
            tap(QStringLiteral("attach-audio"));
            EXPECT_FALSE(button.sheetOpen());
            EXPECT_EQ(answers, std::vector<QString>{QStringLiteral("audio")});
            // The list belongs to the fixture and the next round compares it whole, so a leftover
            // "audio" would fail that round.
            answers.clear();
        }
    });
    // With the handlers present, the same kind of tile that ignored its tap above must now answer
    // with its key.
    openSheet(QSize(720, 640), true, true);
    shoot(QStringLiteral("chooser-all-enabled"));
    tap(QStringLiteral("attach-contact"));
    EXPECT_EQ(answers, std::vector<QString>{QStringLiteral("contact")});
}

TEST_F(AttachmentChooserUiTest, TheGridTakesTheColumnsItsWidthAllowsAndTheTilesShareIt) {
    stage.look(TrivaloUiLayout::panoramaDark, false);
    // Window widths with the column count expected for each: 720 gives four, 300 two and 200 a
    // single column.
    const struct {
        int windowWidth;
        int columns;
    } cases[] = {{720, 4}, {300, 2}, {200, 1}};
    for (const auto& c : cases) {
        openSheet(QSize(c.windowWidth, 640), true, false);
        QQuickItem* grid = visible(QStringLiteral("panorama-attachment-sheet-grid"));
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->property("columns").toInt(), c.columns) << c.windowWidth;
        const QRectF first = onWindow(visible(QStringLiteral("attach-image")));
        const QRectF second = onWindow(visible(QStringLiteral("attach-camera")));
        // Takes the width the grid really got, not the window's, and asks the production helper
        // for the tile size. Half a pixel of tolerance absorbs rounding.
        const double tileWidth = attachmentChooserTileWidth(grid->width(), c.columns);
        EXPECT_NEAR(first.width(), tileWidth, 0.5) << c.windowWidth;
        // With several columns the camera tile sits to the right of the image tile, 16 apart. With
        // one column it drops below, and the gap to measure is the vertical one of 12.
        if (c.columns > 1) {
            EXPECT_NEAR(second.left() - first.right(), 16, 0.5) << c.windowWidth;
        } else {
            EXPECT_NEAR(second.top() - first.bottom(), 12, 0.5) << c.windowWidth;
        }
        shoot(QStringLiteral("chooser-width-%1").arg(c.windowWidth));
        tap(QStringLiteral("panorama-attachment-sheet-close"));
        EXPECT_FALSE(button.sheetOpen());
    }
    EXPECT_TRUE(answers.empty());
}

// A low window: the sheet takes at most four fifths of it, keeps its title and scrolls its tiles;
// a press beside it closes it.
TEST_F(AttachmentChooserUiTest, TheSheetIsAtMostFourFifthsOfTheWindowAndScrolls) {
    // Uses a window of 360 by 300, where four fifths of the height is 240, too little for all the
    // tiles at once.
    stage.look(TrivaloUiLayout::panoramaDark, true);
    const QSize size(360, 300);
    openSheet(size, true, false);
    QQuickItem* sheet = visible(QStringLiteral("panorama-attachment-sheet-body"));
    ASSERT_TRUE(sheet);
    const QRectF body = onWindow(sheet);
    EXPECT_LE(body.height(), 0.8 * size.height());
    EXPECT_LE(body.bottom(), size.height());
    EXPECT_TRUE(visible(QStringLiteral("panorama-attachment-sheet-title")));
    QQuickItem* scroll = visible(QStringLiteral("panorama-attachment-sheet-scroll"));
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->property("interactive").toBool());
    // The furthest scroll position is the content height less the view's own height: content of
    // 500 in a view of 200 would end at 300. Setting it directly avoids a flick animation.
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    settle();
    // Containment, not mere visibility, is checked: an item clipped by the scroll view could still
    // count as visible.
    EXPECT_TRUE(onWindow(scroll).contains(onWindow(visible(QStringLiteral("attach-poll")))));
    shoot(QStringLiteral("chooser-low-window"));
    // A press outside the sheet dismisses it without a value.
    QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, QPoint(size.width() / 2, 10));
    settle();
    EXPECT_FALSE(button.sheetOpen());
    EXPECT_FALSE(visible(QStringLiteral("panorama-attachment-sheet-body")));
    EXPECT_TRUE(answers.empty());
}

TEST_F(AttachmentChooserUiTest, ThePreviewPageShowsAnImageAsItsColourAndADocumentAsACard) {
    // Indexes 0 and 2 rely on the order of the built-in list: the first has to be an image with a
    // colour, because `color` is dereferenced below, and the third a document.
    const LocalAttachment& image = builtInLocalAttachments()[0];
    const LocalAttachment& document = builtInLocalAttachments()[2];
    everyLook([&](const QString& look, bool) {
        openPreview(image);
        EXPECT_EQ(visible(QStringLiteral("attachment-preview-title"))->property("text").toString(), image.name);
        QQuickItem* square = visible(QStringLiteral("attachment-image-preview"));
        ASSERT_TRUE(square);
        EXPECT_EQ(square->size(), QSizeF(280, 280));
        EXPECT_EQ(square->property("color").value<QColor>(), QColor::fromRgba(*image.color));
        EXPECT_FALSE(visible(QStringLiteral("attachment-document-preview")));
        shoot(QStringLiteral("preview-image-") + look);

        // Replaces the image page in the same window; both previews are 480 by 640, so no new
        // window is made.
        openPreview(document);
        EXPECT_FALSE(visible(QStringLiteral("attachment-image-preview")));
        ASSERT_TRUE(visible(QStringLiteral("attachment-document-preview")));
        EXPECT_EQ(visible(QStringLiteral("attachment-document-preview-name"))->property("text").toString(), document.name);
        // The decimal comma is expected in English as well, since this line runs unchanged in all
        // four looks.
        EXPECT_EQ(visible(QStringLiteral("attachment-document-preview-size"))->property("text").toString(),
                  QStringLiteral("1,2 MB"));
        shoot(QStringLiteral("preview-document-") + look);
    });
}

}  // namespace
}  // namespace trivalo::conversations
