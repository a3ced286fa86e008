/*
 * Shows the real SharedContentPage.qml over the fake host and checks which named items and texts
 * are visible in the grid, the list, storage mode and the footer states. A test first brings the
 * controller to a state, then calls show() to build a model and page over it, and settle() before
 * it looks or takes a picture. Clicks are invoked on the QML items, so they go through the model
 * to the controller or the host. Most states are also saved as screenshots in both languages and
 * themes.
 */
#include "shared_content_page_test_support.h"
#include "support/qml_test_support.h"
#include "support/task_waiting.h"
#include "support/themed_scene.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

class SharedContentPageUiTest : public ::testing::Test {
protected:
    // Comes before the scene, which is built on its clock, and is destroyed after it.
    SharedContentPageHarness h;
    ::trivalo::testing::ThemedScene scene{h.clock};
    std::unique_ptr<SharedContentPageModel> model;
    std::unique_ptr<QObject> object;
    // Points to the same object that the unique_ptr owns, so it is valid only from one show()
    // until the page is next reset.
    QQuickItem* root = nullptr;
    // Read by show() when it makes the model, so a test sets it beforehand.
    bool storageMode = false;
    QTemporaryDir files;

    void SetUp() override { look(false); }

    // The page goes before the model it refers to, and both go before the scene with its engine.
    void TearDown() override {
        object.reset();
        model.reset();
        scene.end();
    }

    void look(bool dark) { scene.look(theme::TrivaloUiLayout::panoramaDark, dark); }

    // (Re)creates the page over a new model that shows the controller as it stands.
    void show() {
        // Has to come before the assignment below, which destroys the old model while the old page
        // would still refer to it.
        object.reset();
        model = h.page(storageMode);
        QQmlComponent component(scene.engine.get(),
                                QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/SharedContentPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        scene.window->resize(420, 640);
        root->setParentItem(scene.window->contentItem());
        root->setSize(QSizeF(420, 640));
        settle();
    }
    // Views make their headers and footers when the window draws; pictures decode on a reader
    // thread, so the screenshots wait for them (bounded: a lost one only leaves a blank tile).
    void settle() {
        h.clock.pump();
        // Polishing can create further items that need polishing themselves, so the tree is walked
        // three times before it is drawn.
        for (int pass = 0; pass < 3; ++pass) polish(root);
        scene.window->grabWindow();
        ::trivalo::testing::waitUntil([this] { return !loadingPicture(root); }, std::chrono::seconds(5));
        h.clock.pump();
    }
    static bool loadingPicture(QQuickItem* from) {
        // The image class is matched by its name, and the status 2 is QML's Image.Loading. An
        // image that failed counts as finished, so it does not hold up the wait.
        if (from->inherits("QQuickImage") && from->property("status").toInt() == 2) return true;
        for (QQuickItem* child : from->childItems()) {
            if (loadingPicture(child)) return true;
        }
        return false;
    }
    // Goes through the children explicitly, parents first, so that the whole tree is laid out
    // before the window is grabbed.
    static void polish(QQuickItem* item) {
        item->ensurePolished();
        for (QQuickItem* child : item->childItems()) polish(child);
    }
    QQuickItem* item(const QString& name) const { return find(root, name); }
    // Finds the first item of that name, depth first, whether or not it is visible; showsIn() is
    // the one that checks visibility.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }
    // Both views carry a footer: any item of that name that shows.
    bool shows(const QString& name) const { return showsIn(root, name); }
    static bool showsIn(QQuickItem* from, const QString& name) {
        // A hidden item of the right name does not end the search, as a visible one may follow in
        // the other view.
        if (from->objectName() == name && from->isVisible()) return true;
        for (QQuickItem* child : from->childItems()) {
            if (showsIn(child, name)) return true;
        }
        return false;
    }
    QStringList texts() const { return ::trivalo::testing::visibleTexts(root); }

    // Writes a small coloured picture with a darker band and returns its path. It lies in the
    // fixture's temporary directory, so it lasts for the whole test, and its format follows the
    // extension of the name.
    QString picture(const QString& name, QColor color) {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(color);
        QPainter painter(&image);
        painter.fillRect(20, 60, 80, 40, color.darker(160));
        const QString path = files.filePath(name);
        image.save(path);
        return path;
    }

    // The page as it stands in both languages and both themes.
    void shootEveryLook(const QString& name) {
        // Each look gets a page of its own, so item pointers found earlier are no longer valid
        // afterwards. The page left standing is the English dark one; a test that needs the normal
        // look again calls show().
        for (const bool english : {false, true}) {
            ::trivalo::testing::InterfaceLanguage language(english);
            for (const bool dark : {false, true}) {
                look(dark);
                show();
                ::trivalo::testing::saveScreenshot(
                    *scene.window, QStringLiteral("media/shared-content"),
                    QStringLiteral("%1-%2-%3").arg(name, english ? "en" : "pt", dark ? "dark" : "light"));
            }
        }
        look(false);
    }

    // The order matters to the tests, which cut it by position: mid(0, 6) is the images, the video
    // and the audio, mid(4) is v1, a1, d1 and d2, and mid(6) is the two documents.
    QList<SharedContentItem> mixed() {
        return {namedItem("p1", "image/png", QStringLiteral("praia.png"), 204800),
                namedItem("p2", "image/jpeg", QStringLiteral("jantar.jpg"), 512000),
                namedItem("p3", "image/png", std::nullopt, 1023),
                namedItem("p4", "image/png", QStringLiteral("recibo.png"), 4096),
                namedItem("v1", "video/mp4", QStringLiteral("aniversario.mp4"), 3145728),
                namedItem("a1", "audio/ogg", QStringLiteral("nota.ogg"), 20480),
                namedItem("d1", "application/pdf", QStringLiteral("contrato.pdf"), 1536),
                namedItem("d2", "application/vnd.ms-excel", QStringLiteral("contas.xls"), 1048576)};
    }
    // Gives each of the four images a different state, so one grid shows a picture, an error, an
    // offline tile and one that waits for the user.
    void downloads() {
        h.host->states.insert("p1", AttachmentDownloadViewState::available(
                                        CachedAttachment{Attachment{}, picture("p1.png", QColor(70, 140, 210))}));
        h.host->states.insert("p2", AttachmentDownloadViewState::failed());
        h.host->states.insert("p3", AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason::offline));
        h.host->states.insert("p4", AttachmentDownloadViewState::blocked(AttachmentDownloadBlockReason::automaticPolicy));
    }
};

TEST_F(SharedContentPageUiTest, BrowsesAGridOfMediaAndAListOfEverything) {
    downloads();
    // The filter is set on the controller before any page exists; the answer below goes to the
    // newest request, the one for media.
    h.host->list->selectFilter(SharedContentFilter::media);
    h.clock.pump();
    h.answer(mixed().mid(0, 6));
    show();
    ASSERT_TRUE(shows("shared-content-media-grid"));
    EXPECT_FALSE(shows("shared-content-list"));
    EXPECT_TRUE(shows("shared-content-image-p1"));
    EXPECT_TRUE(shows("shared-content-image-fallback-p2"));
    EXPECT_TRUE(shows("shared-content-image-offline-p3"));
    EXPECT_TRUE(shows("shared-content-download-now-p4"));
    EXPECT_TRUE(shows("shared-content-video-v1"));
    EXPECT_TRUE(shows("shared-content-audio-a1"));
    EXPECT_TRUE(shows("shared-content-end"));
    EXPECT_TRUE(texts().contains(QStringLiteral("Sem ligação")));
    shootEveryLook(QStringLiteral("grid"));

    show();
    // Drops what the tiles recorded while they were being shown, so the next check sees only the
    // click.
    h.host->calls.clear();
    QMetaObject::invokeMethod(item("shared-content-image-offline-p3"), "clicked");
    EXPECT_EQ(h.host->calls, std::vector<std::string>{"download p3"});
    QMetaObject::invokeMethod(item("shared-content-filter-all"), "clicked");
    h.clock.pump();
    EXPECT_EQ(h.host->list->state().filter, SharedContentFilter::all);
    // The click on the filter made a new request, and this answers it with all eight items.
    h.answer(mixed());
    settle();
    ASSERT_TRUE(shows("shared-content-list"));
    EXPECT_FALSE(shows("shared-content-media-grid"));
    EXPECT_TRUE(shows("shared-content-image-p1"));
    shootEveryLook(QStringLiteral("list"));

    // Filtered through the controller this time, and show() then builds a page over a list that is
    // already loaded.
    h.host->list->selectFilter(SharedContentFilter::document);
    h.clock.pump();
    h.answer(mixed().mid(6));
    show();
    EXPECT_TRUE(shows("shared-content-d1"));
    EXPECT_TRUE(texts().contains(QStringLiteral("application/pdf · 1.5 KB")));
    shootEveryLook(QStringLiteral("documents"));
}

TEST_F(SharedContentPageUiTest, StorageRowsRemoveALocalCopyAfterAsking) {
    storageMode = true;
    h.answer(mixed().mid(4));
    show();
    EXPECT_TRUE(texts().contains(QStringLiteral("Liberar espaço")));
    EXPECT_TRUE(shows("shared-content-storage-hint"));
    // Lookups open in row order, v1, a1, d1, d2, and are answered in that order below: a file,
    // none, an error, a file.
    ASSERT_EQ(h.host->lookups.size(), 4u) << "every row inspects itself";
    h.host->found(true);
    h.host->found(false);
    h.host->failLookup();
    h.host->found(true);
    settle();
    EXPECT_TRUE(shows("shared-content-remove-v1"));
    EXPECT_FALSE(shows("shared-content-remove-a1"));
    EXPECT_TRUE(shows("shared-content-check-again-d1"));
    // The size of v1 is 3145728 bytes, which is 3 times 1048576, hence 3.0 MB.
    EXPECT_TRUE(texts().contains(QStringLiteral("3.0 MB neste aparelho")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Disponível na conversa")));
    // Each new page inspects its rows again; the screenshots show them settled the same way.
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            look(dark);
            show();
            // A new model knows nothing of earlier lookups and opens four more. The older ones are
            // all finished, so these four answers fall to the new rows in the same order as
            // before.
            h.host->found(true);
            h.host->found(false);
            h.host->failLookup();
            h.host->found(true);
            settle();
            ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("media/shared-content"),
                                               QStringLiteral("storage-%1-%2").arg(english ? "en" : "pt",
                                                                                   dark ? "dark" : "light"));
        }
    }
    look(false);

    // Acts on the last page made in the loop, whose v1 row was settled as cached and so has its
    // button.
    QMetaObject::invokeMethod(item("shared-content-remove-v1"), "clicked");
    settle();
    EXPECT_EQ(model->removalName(), QStringLiteral("aniversario.mp4"));
    ::trivalo::testing::saveScreenshot(*scene.window, QStringLiteral("media/shared-content"), QStringLiteral("removal-pt-light"));
    model->answerRemoval(true);
    h.clock.pump();
    // Guards the back() below, which must not be called on an empty queue.
    ASSERT_FALSE(h.host->evictions.empty());
    h.host->evictions.back().complete();
    h.clock.pump();
    // Answers the lookup that follows the eviction; finding no file is what confirms the removal.
    h.host->found(false);
    settle();
    EXPECT_FALSE(shows("shared-content-remove-v1")) << "a removed copy leaves the row without its button";
}

TEST_F(SharedContentPageUiTest, ShowsWhyNothingIsListedAndTheFooterStates) {
    // Each case names the screenshot, the item that must show, and the steps that bring a fresh
    // controller to that state before the page is made.
    const struct Case {
        const char* name;
        const char* shown;
        std::function<void(SharedContentPageHarness&)> reach;
    } cases[] = {
        {"empty", "shared-content-empty", [](SharedContentPageHarness& h) { h.answer({}); }},
        {"error", "retry-shared-content", [](SharedContentPageHarness& h) {
             // Fails request 0, the first page, so the whole body shows the error and not just the
             // footer.
             h.host->repository->fail(0);
             h.clock.pump();
         }},
        {"footer-loading", "shared-content-loading-more", [](SharedContentPageHarness& h) {
             // The answer has to say that more will follow, so that loadMore() has a page to ask
             // for; that request is then left open.
             h.answer({sharedItem("p1")}, QStringLiteral("k1"), true);
             h.host->list->loadMore();
             h.clock.pump();
         }},
        {"footer-error", "retry-shared-content-page", [](SharedContentPageHarness& h) {
             h.answer({sharedItem("p1")}, QStringLiteral("k1"), true);
             h.host->list->loadMore();
             h.clock.pump();
             // Request 1 is the one loadMore() made; the row already listed stays and only the
             // footer shows the failure.
             h.host->repository->fail(1);
             h.clock.pump();
         }},
        {"footer-end", "shared-content-end", [](SharedContentPageHarness& h) { h.answer({sharedItem("p1")}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the waits of the previous case before its repository and controller are replaced.
        // With a new repository the requests count from 0 again, which the fixed indexes in the
        // cases rely on.
        h.host->endAll();
        h.clock.pump();
        h.host->repository = std::make_shared<HeldRepository>();
        h.host->list = std::make_unique<SharedContentController>(h.host->repository, sharedChatId, h.host->who);
        h.clock.pump();
        c.reach(h);
        show();
        EXPECT_TRUE(shows(QString::fromUtf8(c.shown)));
        // A spinner never stands still long enough for a picture worth keeping, but the footer's
        // is the state to see.
        shootEveryLook(QString::fromUtf8(c.name));
    }

    // The retry of a failed first page loads it again.
    h.host->calls.clear();
    h.host->endAll();
    h.host->repository = std::make_shared<HeldRepository>();
    h.host->list = std::make_unique<SharedContentController>(h.host->repository, sharedChatId, h.host->who);
    h.clock.pump();
    // The page is made only after the first request has failed, so it starts out showing the retry
    // button.
    h.host->repository->fail(0);
    h.clock.pump();
    show();
    QMetaObject::invokeMethod(item("retry-shared-content"), "clicked");
    h.clock.pump();
    // The failed first request and the one made by the click.
    EXPECT_EQ(h.host->repository->asked(), 2u);
}

}  // namespace
}  // namespace trivalo::conversations::testing
