/*
 * Drives the real chat page QML offscreen over a harness of fakes and checks which named items are
 * on screen while uploads fail, run, retry and get cancelled, and while the sticker picker and the
 * panorama sheet change state. The fixture owns the harness, the themed scene, the page model and
 * the QML object. A test sets a look and perhaps a window size, calls open(), acts through clicks
 * or the model, then looks items up by name. Work queued by an action moves on when the harness
 * clock is pumped, so actions are followed by a pump or a frame. Tests that open several pages end
 * each round with closePage().
 */
#include "chat_attachments_test_support.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

// A small drawn sticker as PNG bytes.
QByteArray stickerPng(QColor color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the area outside the circle must be cleared. The
    // circle covers 4 to 60 of the 64 pixels, which leaves a clear margin of 4 on each side.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 56, 56);
    // Painting ends here because the image is read by save() below while the painter is still in
    // scope.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The chat page offscreen with its attachment flows: the batch rows (PNG files under
// <build>/screenshots/attachments), the sticker picker and the panorama attachment sheet (under
// <build>/screenshots/chat-actions/attach).
class ChatAttachmentsUiTest : public ::testing::Test {
protected:
    // Declared before the scene, which is built from its clock. Members are destroyed in reverse
    // order, so the clock also outlives the scene.
    AttachHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    std::unique_ptr<ChatPageModel> model;
    // Declared after the model so that it is destroyed first: the page holds the model as a plain
    // pointer.
    std::unique_ptr<QObject> object;
    // Points at the item owned by object and is valid only until object is reset.
    QQuickItem* root = nullptr;
    // Read by open(), so a test that wants another window size sets it before that call.
    QSize size{720, 640};

    // The order is view, model, scene: bindings in the page may still read the model while the
    // page exists.
    void TearDown() override {
        object.reset();
        model.reset();
        stage.end();
    }

    // Popups live in the window's overlay and go through deferred deletion: let them go too, so
    // the next page's sheets are the only ones on screen.
    void closePage() {
        object.reset();
        model.reset();
        // The test body does not return to an event loop between pages, so the pending deletions
        // are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.clock.pump();
    }

    // Drops the old page before the assignment below destroys its model. The ASSERT lines return
    // from this helper alone, so after a failure the calling test still runs on.
    void open() {
        object.reset();
        model = h.page();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model goes in as an initial property, so bindings find it at their first evaluation.
        // The variant carries a plain pointer and the fixture keeps ownership.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        stage.window->resize(size);
        // Sets the visual parent only; object still owns the item and its reset takes the page off
        // the window.
        root->setParentItem(stage.window->contentItem());
        root->setSize(QSizeF(size));
        h.frame();
    }

    // Searches from the window's content item and not from root, so that popups outside the page's
    // own tree are found too. A null result means no visible item has that name, which the
    // EXPECT_FALSE checks rely on.
    QQuickItem* visible(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }

    // Invokes clicked by name without a mouse event, so position, overlap and the enabled state
    // play no part. A test that cares whether a button is enabled has to check that itself.
    void click(const QString& name) {
        QQuickItem* button = visible(name);
        ASSERT_TRUE(button) << name.toStdString();
        QMetaObject::invokeMethod(button, "clicked");
        h.clock.pump();
        // A closed sheet's loader lets go of it through deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.clock.pump();
    }

    // Lets the window lay out and paint what changed (the sheets fill in on the next frames).
    void settle() {
        // One pass is not enough: grabbing renders a frame, the pump and the event pass run what
        // that frame set off, and the next grab paints the outcome.
        for (int round = 0; round < 3; ++round) {
            stage.window->grabWindow();
            h.clock.pump();
            QCoreApplication::processEvents();
        }
    }

    void shoot(const QString& name) {
        settle();
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/attach"), name);
    }

    // Calls shootOne for 2 languages, 2 layouts and 2 brightnesses, so 8 times on the same
    // fixture. The callback must therefore leave no page or pending pick behind. The suffix reads
    // layout, language, brightness and ends in "pt-light" on the first call. An ASSERT inside the
    // callback ends that look alone.
    template <class F>
    void everyLook(F shootOne) {
        const TrivaloUiLayout layouts[] = {TrivaloUiLayout::graphiteCopper, TrivaloUiLayout::panoramaDark};
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const TrivaloUiLayout layout : layouts) {
                for (const bool dark : {false, true}) {
                    stage.look(layout, dark);
                    shootOne(layout, QStringLiteral("%1-%2-%3").arg(theme::toWire(layout), english ? "en" : "pt",
                                                                     dark ? "dark" : "light"));
                }
            }
        }
    }
};

// The batch rows: one failed with its reason and a retry, one uploading with its progress, and
// a pending one (PNG files under <build>/screenshots/attachments). The retry sends the failed
// batch once; the cancel drops the other.
TEST_F(ChatAttachmentsUiTest, UploadTilesShowTheRunningAndTheFailedBatch) {
    everyLook([this](TrivaloUiLayout, const QString& suffix) {
        // Lets go of the previous look's queue before a new session is made, so the two batches
        // counted below belong to this look.
        h.queue = nullptr;
        h.newSession();
        open();
        // The order of these settings makes the two states: the single failure is used up by
        // relatorio.pdf, and hold is set only afterwards, so the second batch starts and stays at
        // its held progress.
        h.transfers->failNext = 1;
        model->attachments()->showAttachmentOptions(LocalAttachmentType::document);
        h.clock.pump();
        h.answerPick({h.file(QStringLiteral("relatorio.pdf"), "pdf")});
        h.transfers->hold = true;
        h.transfers->progressWhileHeld = 0.4;
        model->attachments()->showAttachmentOptions(LocalAttachmentType::document);
        h.clock.pump();
        h.answerPick({h.file(QStringLiteral("a.pdf"), "pdf"), h.file(QStringLiteral("b.pdf"), "pdf")});
        // The rows come from the page's rebuilt list, so it is rebuilt before the frame that shows
        // them.
        model->rebuild();
        h.frame();
        ASSERT_EQ(h.queue->batches().size(), 2);
        // Batches are listed in the order they were queued, so index 0 is the failed one and index
        // 1 the held one.
        const QString failed = h.queue->batches()[0].id;
        const QString running = h.queue->batches()[1].id;
        EXPECT_TRUE(visible(QStringLiteral("attachment-upload-") + failed));
        EXPECT_TRUE(visible(QStringLiteral("retry-attachment-upload-") + failed));
        EXPECT_TRUE(visible(QStringLiteral("attachment-upload-error-") + failed));
        EXPECT_FALSE(visible(QStringLiteral("cancel-attachment-upload-") + failed));
        EXPECT_TRUE(visible(QStringLiteral("cancel-attachment-upload-") + running));
        EXPECT_FALSE(visible(QStringLiteral("retry-attachment-upload-") + running));
        EXPECT_FALSE(visible(QStringLiteral("attachment-upload-error-") + running));
        settle();
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("attachments"),
                                           QStringLiteral("batch-rows-") + suffix);

        // The checks compare with this count, so messages sent during earlier looks do not matter.
        const std::size_t sent = h.server->sent.size();
        // Lifted before the retry so that its transfer can finish within the pumps of click(). The
        // batch held earlier keeps waiting until releaseAll().
        h.transfers->hold = false;
        h.transfers->progressWhileHeld.reset();
        click(QStringLiteral("retry-attachment-upload-") + failed);
        EXPECT_EQ(h.server->sent.size(), sent + 1);
        click(QStringLiteral("cancel-attachment-upload-") + running);
        // Lets the cancelled batch's transfer end late. The count staying at sent + 1 shows that
        // this late end creates no message.
        h.transfers->releaseAll();
        h.clock.pump();
        EXPECT_EQ(h.server->sent.size(), sent + 1);
        model->rebuild();
        h.frame();
        EXPECT_FALSE(visible(QStringLiteral("attachment-upload-") + failed));
        EXPECT_FALSE(visible(QStringLiteral("attachment-upload-") + running));
        closePage();
    });
}

TEST_F(ChatAttachmentsUiTest, TheStickerPickerInEachOfItsStates) {
    const QString broken(64, QLatin1Char('d'));
    QByteArray colours[] = {stickerPng(QColor(0xFFA726)), stickerPng(QColor(0x29B6F6)), stickerPng(QColor(0x66BB6A))};
    for (const QByteArray& png : colours) {
        const QString id = h.favorites->addValid(png);
        // addValid() puts the new favourite at the front, so first() is the one just added. Its
        // path is pointed at a real PNG on disk for the grid to draw.
        h.favorites->saved.first().file = h.file(id + QStringLiteral(".png"), png);
    }
    // No file is ever written at this path, so tapping this favourite leads to the error line.
    h.favorites->saved.append(SavedSticker{broken, h.folder.path() + QStringLiteral("/missing.png")});
    everyLook([&](TrivaloUiLayout, const QString& suffix) {
        open();
        model->composer()->chooseSticker();
        settle();
        ASSERT_TRUE(visible(QStringLiteral("chat-sticker-picker-body")));
        EXPECT_TRUE(visible(QStringLiteral("chat-sticker-picker-hint")));
        EXPECT_TRUE(visible(QStringLiteral("chat-sticker-") + broken));
        shoot(QStringLiteral("sticker-picker-") + suffix);
        // A favourite that fails the store's checks: the error line, the sheet stays.
        click(QStringLiteral("chat-sticker-") + broken);
        settle();
        EXPECT_TRUE(visible(QStringLiteral("chat-sticker-picker-error")));
        shoot(QStringLiteral("sticker-picker-error-") + suffix);
        click(QStringLiteral("chat-sticker-picker-close"));
        EXPECT_FALSE(visible(QStringLiteral("chat-sticker-picker-body")));
        // Neither the failed choice nor the close may leave an upload running.
        EXPECT_FALSE(model->attachments()->uploading());
        closePage();
    });
}

TEST_F(ChatAttachmentsUiTest, TheStickerPickersOtherStates) {
    stage.look(TrivaloUiLayout::graphiteCopper, false);
    const struct {
        const char* name;
        // Runs before the page opens, so what it sets is already in force at the picker's first
        // load.
        std::function<void()> before;
        // Runs once the picker is up, so a store swapped here differs from the one the picker was
        // opened with.
        std::function<void()> after;
        const char* shown;
    } cases[] = {
        {"empty", [] {}, [] {}, "chat-sticker-picker-create"},
        {"failed", [this] { h.favorites->failList = true; }, [] {}, "chat-sticker-picker-retry"},
        {"account-changed", [] {}, [this] { h.favorites = std::make_shared<FakeStickerFavorites>(); },
         "chat-sticker-picker-account-changed"},
    };
    for (const auto& c : cases) {
        // A new store for each case undoes failList from the case before. The lambdas read
        // h.favorites when called, so they act on this new store.
        h.favorites = std::make_shared<FakeStickerFavorites>();
        c.before();
        open();
        model->composer()->chooseSticker();
        h.clock.pump();
        c.after();
        // Makes the picker look at the current store again. In the first two cases the store is
        // unchanged and the state must survive this call.
        model->attachments()->stickerPicker()->refresh();
        h.clock.pump();
        EXPECT_TRUE(visible(QString::fromUtf8(c.shown))) << c.name;
        shoot(QStringLiteral("sticker-picker-") + QString::fromUtf8(c.name));
        click(QStringLiteral("chat-sticker-picker-close"));
        closePage();
    }
}

TEST_F(ChatAttachmentsUiTest, ThePanoramaSheetAnswersTheComposer) {
    everyLook([this](TrivaloUiLayout layout, const QString& suffix) {
        // Leaves four of the eight looks: two languages, each light and dark.
        if (layout != TrivaloUiLayout::panoramaDark) return;
        open();
        click(QStringLiteral("open-attachment-menu"));
        ASSERT_TRUE(visible(QStringLiteral("panorama-attachment-sheet-body")));
        for (const char* key : {"image", "camera", "video", "audio", "document", "location", "contact", "poll"}) {
            EXPECT_TRUE(visible(QStringLiteral("attach-") + QLatin1String(key))) << key;
        }
        // The button stays visible under the open sheet but is disabled, so the sheet cannot be
        // asked for twice.
        EXPECT_FALSE(visible(QStringLiteral("open-attachment-menu"))->isEnabled());
        shoot(QStringLiteral("panorama-sheet-") + suffix);
        click(QStringLiteral("attach-document"));
        EXPECT_FALSE(visible(QStringLiteral("panorama-attachment-sheet-body")));
        EXPECT_EQ(h.picks, std::vector<LocalAttachmentType>{LocalAttachmentType::document});
        // Answers the pending pick with no files, so none is left open when the page closes.
        h.answerPick(QStringList{});
        // The recorded picks outlive the page; without this the next look would compare two
        // entries with a list of one.
        h.picks.clear();
        closePage();
    });
}

// A window lower than the sheet's tiles: the sheet stays inside it, its title in view, and the
// tiles scroll down to the last one.
TEST_F(ChatAttachmentsUiTest, ThePanoramaSheetStaysInsideALowWindowAndScrollsItsTiles) {
    stage.look(TrivaloUiLayout::panoramaDark, false);
    size = QSize(720, 260);
    open();
    click(QStringLiteral("open-attachment-menu"));
    settle();
    // Scene coordinates start at the window's top left corner, so the results can be held against
    // the window height of 260.
    const auto onWindow = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    QQuickItem* body = visible(QStringLiteral("panorama-attachment-sheet-body"));
    ASSERT_TRUE(body);
    EXPECT_GE(onWindow(body).top(), 0);
    EXPECT_LE(onWindow(body).bottom(), size.height());
    EXPECT_TRUE(visible(QStringLiteral("panorama-attachment-sheet-title")));
    QQuickItem* scroll = visible(QStringLiteral("panorama-attachment-sheet-scroll"));
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->property("interactive").toBool());
    // Scrolls to the very end: with a content height of 400 in a view of 200, contentY would
    // become 200.
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    settle();
    QQuickItem* last = visible(QStringLiteral("attach-poll"));
    ASSERT_TRUE(last);
    // Compares whole rectangles, so a last tile that is only partly scrolled into view fails.
    EXPECT_TRUE(onWindow(scroll).contains(onWindow(last)));
    shoot(QStringLiteral("panorama-sheet-low-window"));
    click(QStringLiteral("panorama-attachment-sheet-close"));
    EXPECT_FALSE(visible(QStringLiteral("panorama-attachment-sheet-body")));
}

}  // namespace
}  // namespace trivalo::conversations::testing
