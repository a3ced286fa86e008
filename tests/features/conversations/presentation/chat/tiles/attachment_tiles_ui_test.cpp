/*
 * Puts attachment tiles through an AttachmentDownloadManager fed by in-memory fakes, shows them in
 * a QML scene, and checks which items can be found and what taps do. The suffix of an attachment
 * id picks its route: SetUp() files the id as cached, stuck or failing, and reachStates() runs the
 * matching manager operation. show() then syncs the messages into ChatAttachmentTiles and builds
 * the scene, while click() sends mouse events to items found by name. Work waits on a fake clock,
 * so it moves on when run() or settle() pumps. The preview test skips the manager and gives the
 * page its own model.
 */
#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "features/conversations/presentation/chat/tiles/attachment_image_preview_page.h"
#include "features/conversations/presentation/chat/tiles/remote_message_attachments.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using theme::TrivaloUiLayout;
using network::DownloadNetworkContext;
using network::DownloadNetworkTransport;
using network::RoamingStatus;

// Files by id: cached ones, ones whose download never ends and ones whose download fails.
struct Source final : AttachmentDownloadSource {
    QHash<QString, QString> cached;
    QSet<QString> stuck;
    QSet<QString> failing;
    // Stays open for the whole test and is shared by all stuck ids, so one completeError() in
    // TearDown() releases every download waiting on it.
    async::Completer<void> never;
    async::StreamController<AttachmentCachePolicyResult> policy;

    QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment a, bool) override {
        // A missing id is a cache miss, reported as nullopt and not as an error.
        if (!cached.contains(a.id)) co_return std::nullopt;
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment a) override {
        // The coroutine is suspended here, which keeps the tile in its downloading state. When
        // TearDown() completes the future with an error, the exception is rethrown at this point
        // and the lines below do not run.
        if (stuck.contains(a.id)) co_await never.future();
        if (failing.contains(a.id)) throw Exception(QStringLiteral("The attachment download timed out."));
        // An id without a cached entry still succeeds, but with an empty path. A test that turns a
        // failing id into a working one therefore has to insert a path as well.
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<void> evictAttachment(Attachment) override { co_return; }
    QCoro::Task<void> applyConfiguredCachePolicyOnce(QString) override { co_return; }
    async::Stream<AttachmentCachePolicyResult> cachePolicyResults() override { return policy.stream(); }
};

// Answers the manager's question about the connection from a plain field. Nothing is added to the
// changes stream, so a new transport is noticed when current() is next asked, not when the field
// is set.
struct Network final : network::DownloadNetworkContextSource {
    DownloadNetworkTransport transport = DownloadNetworkTransport::wifi;
    async::StreamController<DownloadNetworkContext> changes;
    QCoro::Task<DownloadNetworkContext> current() override {
        // Only a known network can say it is not roaming.
        const RoamingStatus roaming =
            transport == DownloadNetworkTransport::wifi ? RoamingStatus::notRoaming : RoamingStatus::unknown;
        // The fixed start time of the fake clock keeps the reported context the same from run to
        // run.
        co_return DownloadNetworkContext(transport, roaming, async::FakeClock::defaultStart());
    }
    async::Stream<DownloadNetworkContext> watch() override { return changes.stream(); }
};

// Nothing downloads by itself: every automatic start ends blocked by the rules.
struct NothingAutomatic final : MediaAutoDownloadPreferencesRepository {
    QCoro::Task<MediaAutoDownloadPreferences> load() override { co_return MediaAutoDownloadPreferences({}, {}, {}); }
};

// Refuses every file, so that tapping an open button leads to the failure notice. The path of a
// cached document is not read here, which is why a PNG can stand in for a PDF.
struct Opener final : AttachmentFileOpener {
    QCoro::Task<void> open(CachedAttachment) override {
        throw AttachmentOpenException(QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo."));
        // Unreachable, but the keyword makes this function a coroutine. Without it the body would
        // be an ordinary function that throws at the call itself, instead of handing the exception
        // to whoever awaits the task.
        co_return;
    }
};

// The image and sticker delegates are tiles themselves, so the view fills their required
// properties from the model roles. The document tile sits inside a Rectangle, and roles reach only
// the root of a delegate, so each one is passed on by hand through model. A role added to the tile
// as a required property must be added to that list too. The two legacy tiles have fixed values
// and do not depend on the manager.
const char* kScene = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

Rectangle {
    id: scene
    required property RemoteMessageAttachments images
    required property RemoteMessageAttachments documents
    required property RemoteMessageAttachments sticker
    property Messenger messenger: null
    color: Theme.colors.surface
    Flow {
        x: 12; y: 12
        width: parent.width - 24
        spacing: 12
        Repeater {
            model: scene.images.tiles
            delegate: RemoteAttachmentTile { owner: scene.images }
        }
        Repeater {
            model: scene.sticker.tiles
            delegate: RemoteAttachmentTile { owner: scene.sticker }
        }
        Repeater {
            model: scene.documents.tiles
            delegate: Rectangle {
                required property var model
                width: tile.width; height: tile.height
                radius: 12
                color: Theme.colors.surfaceContainerHigh
                RemoteAttachmentTile {
                    id: tile
                    attachmentId: model.attachmentId; tileKind: model.tileKind; status: model.status
                    tileKey: model.tileKey; tileLabel: model.tileLabel; tappable: model.tappable
                    imageUrl: model.imageUrl; buttonKey: model.buttonKey; buttonIcon: model.buttonIcon
                    buttonText: model.buttonText; buttonTooltip: model.buttonTooltip; buttonLabel: model.buttonLabel
                    title: model.title; subtitle: model.subtitle; voiceNote: model.voiceNote
                    documentKind: model.documentKind; icon: model.icon; broken: model.broken
                    owner: scene.documents
                }
            }
        }
        LegacyAttachmentTile {
            attachmentId: "local-1"; messageId: "m-local"; name: "foto-local.jpg"; image: true; colour: "#ff5c8a6e"
        }
        LegacyAttachmentTile {
            attachmentId: "local-2"; messageId: "m-local-2"; name: "planilha.xlsx"; sizeText: "18 KB"
        }
    }
    SnackBarHost { messenger: scene.messenger }
}
)";

// Every file has the status attached and the same size, so differences between tiles come from the
// kind, the name and the download state.
Attachment file(const QString& id, AttachmentKind kind, const QString& name, const QString& mime) {
    Attachment a;
    a.id = id;
    a.kind = kind;
    a.status = AttachmentStatus::attached;
    a.fileName = name;
    a.mimeType = mime;
    a.size = 48'213;
    return a;
}

// The id is what sets these messages apart: conversation, sender and time are the same for all of
// them. The time is dereferenced unchecked, which holds because the date given is a valid one.
ChatMessage messageOf(const char* id, QList<Attachment> attachments, const QString& content = {}) {
    ChatMessage::Fields f;
    f.id = QString::fromUtf8(id);
    f.conversationId = QStringLiteral("c1");
    f.senderId = QStringLiteral("rui");
    f.content = content;
    f.createdAt = *formatting::Instant::utc(2025, 3, 1, 12);
    f.attachments = std::move(attachments);
    return ChatMessage(f);
}

// The states each kind of tile is shown in, by the suffix of its attachment ids.
const QStringList kStates = {QStringLiteral("idle"),    QStringLiteral("downloading"), QStringLiteral("available"),
                             QStringLiteral("offline"), QStringLiteral("policy"),      QStringLiteral("error")};

// Owns the whole chain from the fake source up to the QML scene. The order of the members matters,
// since several default initializers read members declared above them.
class AttachmentTilesUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A known look is set before anything is built, so a test that does not choose one starts
        // from the light theme.
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        ASSERT_TRUE(folder.isValid());
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(0xf0, 0x8c, 0x3c));
        picturePath = folder.filePath(QStringLiteral("sunset.png"));
        ASSERT_TRUE(picture.save(picturePath));
        brokenPath = folder.filePath(QStringLiteral("broken.png"));
        QFile broken(brokenPath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The name ends in .png but the content is plain text, so the file exists and opens while
        // decoding it fails.
        broken.write("not an image");
        broken.close();

        for (const QString& state : kStates) {
            // The text after the first hyphen is the state that reachStates() reads back, so a new
            // state must be added to kStates and handled there as well.
            images.append(file(QStringLiteral("img-") + state, AttachmentKind::image, QStringLiteral("Pôr do sol.png"),
                               QStringLiteral("image/png")));
            documents.append(file(QStringLiteral("doc-") + state, AttachmentKind::document,
                                  QStringLiteral("Roteiro da viagem de julho com paradas e horários.pdf"),
                                  QStringLiteral("application/pdf")));
        }
        images.append(file(QStringLiteral("img-broken"), AttachmentKind::image, QStringLiteral("estragada.png"),
                           QStringLiteral("image/png")));
        Attachment voice = file(QStringLiteral("doc-voice"), AttachmentKind::audio, QStringLiteral("Mensagem de voz.m4a"),
                                QStringLiteral("audio/mp4"));
        // The voice note and the video get suffixes outside kStates. reachStates() leaves them
        // alone, so they appear as they are before any download.
        voice.voiceNote = true;
        voice.duration = 7'000;
        documents.append(voice);
        documents.append(file(QStringLiteral("doc-video"), AttachmentKind::video, QStringLiteral("Passeio.mp4"),
                              QStringLiteral("video/mp4")));
        // The name comes from the application's own helper, so the fixture follows the naming rule
        // for stickers without spelling it out.
        stickerFile = file(QStringLiteral("sticker"), AttachmentKind::image,
                           stickerAttachmentFileName(QString(64, QLatin1Char('c'))), QStringLiteral("image/png"));
        stickerFile.width = stickerFile.height = 512;

        // Ids have to match those built above exactly. Ids with the suffix idle, policy or offline
        // are in none of the three sets, because their state comes from the operation run or the
        // transport.
        source->cached.insert(QStringLiteral("img-available"), picturePath);
        source->cached.insert(QStringLiteral("img-broken"), brokenPath);
        source->cached.insert(QStringLiteral("doc-available"), picturePath);
        source->cached.insert(QStringLiteral("sticker"), picturePath);
        source->stuck = {QStringLiteral("img-downloading"), QStringLiteral("doc-downloading")};
        source->failing = {QStringLiteral("img-error"), QStringLiteral("doc-error")};

        AttachmentTilesHost host;
        // Looks the manager up at each call instead of storing a pointer when the host is built.
        host.manager = [this] { return manager.get(); };
        host.notice = [this](const QString& text) { messenger.showSnackBar(text); };
        // Records the id and the path with a space between them, such as "img-available" followed
        // by the path of sunset.png, so one comparison checks both.
        host.openImagePreview = [this](const Attachment& a, const QString& path) { previews.append(a.id + ' ' + path); };
        host.english = [] { return localization::UiLanguage::instance().english(); };
        // The host is moved from here, so its callbacks must all be set before this line.
        tiles = std::make_unique<ChatAttachmentTiles>(std::move(host));
    }
    void TearDown() override {
        // The scene goes before the stage ends, since it was created by the stage's engine and
        // hangs in the stage's window.
        object.reset();
        stage.end();
        // The downloads held open end here, so no run still waits on the source when it goes.
        source->never.completeError(std::make_exception_ptr(Exception(QStringLiteral("The test ended."))));
        // Lets the coroutines released by the error run to their end while the source, the network
        // and the manager still exist.
        clock.pump();
    }

    // Every tile in its state, through the manager's own operations.
    void reachStates() {
        // Runs after SetUp() and before show(), so the tiles are synced with their states already
        // reached.
        for (const QList<Attachment>* list : {&images, &documents}) {
            for (const Attachment& a : *list) {
                // Takes everything from the first hyphen on: "img-downloading" gives "downloading"
                // and "doc-voice" gives "voice".
                const QString state = a.id.section(QLatin1Char('-'), 1);
                // Set anew for each file, so the offline transport of one file does not carry over
                // to the next.
                network->transport = state == QStringLiteral("offline") ? DownloadNetworkTransport::offline
                                                                        : DownloadNetworkTransport::wifi;
                if (state == QStringLiteral("available") || state == QStringLiteral("broken")) {
                    // Restoring looks in the cache and suits both the good and the broken picture:
                    // each has a path, and the difference shows only when the file is decoded.
                    run(manager->restoreCached(a));
                } else if (state == QStringLiteral("policy")) {
                    // This is the automatic route. With empty preferences it is refused, whereas
                    // downloadNow() stands for a user's own request.
                    run(manager->ensureAvailable(a));
                } else if (state != QStringLiteral("idle") && state != QStringLiteral("voice") &&
                           state != QStringLiteral("video")) {
                    // Three suffixes arrive here and part ways by the fakes: downloading waits on
                    // the open future, error throws, and offline meets a network without a
                    // connection.
                    run(manager->downloadNow(a));
                }
            }
        }
        network->transport = DownloadNetworkTransport::wifi;
        run(manager->restoreCached(stickerFile));
    }
    // The future is dropped on purpose: a stuck download would not complete, so waiting for it
    // would hang the test. One pump carries the task as far as it can go.
    void run(QCoro::Task<void> task) {
        async::toFuture(std::move(task));
        clock.pump();
    }
    // May be called again after a change of look or language. The messages are synced once more,
    // but the scene from the first call is kept, and its properties still point at the tile models
    // handed over then. The assertions leave this method and not the calling test.
    void show(int width = 720) {
        const ChatMessage imageMessage = messageOf("images", images);
        const ChatMessage documentMessage = messageOf("documents", documents);
        const ChatMessage stickerMessage = messageOf("sticker", {stickerFile}, message_texts::sticker);
        tiles->sync({imageMessage, documentMessage, stickerMessage}, {});
        // Tiles are looked up by message identity, which works only after sync() has seen the
        // message.
        imageTiles = tiles->tiles(chatMessageIdentity(imageMessage));
        documentTiles = tiles->tiles(chatMessageIdentity(documentMessage));
        ASSERT_TRUE(imageTiles && documentTiles);
        if (!object) {
            QQmlComponent component(stage.engine.get());
            // The text is compiled from memory, and the URL serves as its base address and as the
            // name in error messages.
            component.setData(kScene, QUrl(QStringLiteral("qrc:/attachment-tiles-scene.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            // The three tile models are required properties, so they have to be given at creation.
            // Setting them afterwards would be too late, and the scene would fail to be created.
            object.reset(component.createWithInitialProperties(
                {{"images", QVariant::fromValue(imageTiles.data())},
                 {"documents", QVariant::fromValue(documentTiles.data())},
                 {"sticker", QVariant::fromValue(tiles->tiles(chatMessageIdentity(stickerMessage)))},
                 {"messenger", QVariant::fromValue(&messenger)}}));
            ASSERT_TRUE(scene()) << component.errorString().toStdString();
            // An item created from a component belongs to no window until it gets a visual parent,
            // and without one it is not drawn or found by item().
            scene()->setParentItem(stage.window->contentItem());
        }
        stage.window->resize(width, 760);
        // The root Rectangle has no size of its own, and the Flow wraps by its width: at 720 the
        // Flow is 696 wide.
        scene()->setSize(QSizeF(width, 760));
        stage.window->show();
        settle();
    }
    // The spinners fade in on the real clock: the pictures wait for them.
    void settle() {
        // Three rounds of 120 ms give at least 360 ms of real time for animations, while each pump
        // serves the fake clock. Grabbing the window forces a frame, so bindings and layout
        // changed in one round are drawn before the next.
        for (int i = 0; i < 3; ++i) {
            clock.pump();
            QTest::qWait(120);
            stage.window->grabWindow();
        }
    }
    QQuickItem* scene() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Searches the visible items of the window, so a null result means that the item is absent or
    // hidden. Tests use this to check that a button is not offered.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        // Mouse events take window coordinates, so the centre is mapped out of the item's own
        // system. An unscaled 40 by 40 button at (100, 60) in the scene is clicked at (120, 80).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        // Gives the tap's consequences, such as a finished retry or a snack bar, time to show
        // before the caller checks them.
        settle();
    }
    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("attachments"), name);
    }

    // Declared first because the stage and the messenger are built with it, and destroyed last for
    // the same reason.
    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    QTemporaryDir folder;
    QString picturePath;
    QString brokenPath;
    QList<Attachment> images;
    QList<Attachment> documents;
    Attachment stickerFile;
    // Shared with the manager, and kept here so that a test can change the answers after the
    // manager has been built.
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<Network> network = std::make_shared<Network>();
    // Reads source and network, so it has to stay below both of them.
    std::unique_ptr<AttachmentDownloadManager> manager = std::make_unique<AttachmentDownloadManager>(
        AttachmentDownloadManager::Inputs{source, std::make_shared<Opener>(), network,
                                          std::make_shared<NothingAutomatic>(), std::nullopt});
    navigation::Messenger messenger{clock};
    QStringList previews;
    std::unique_ptr<ChatAttachmentTiles> tiles;
    // The tile models are not owned here. These pointers turn null if a model is deleted, which
    // the assertion in show() would catch.
    QPointer<RemoteMessageAttachments> imageTiles;
    QPointer<RemoteMessageAttachments> documentTiles;
    std::unique_ptr<QObject> object;
};

TEST_F(AttachmentTilesUiTest, EachDownloadStateInEveryLookAndLanguage) {
    reachStates();
    // Four rounds, from tiles-light-pt to tiles-dark-en. The scene is built in the first one and
    // reused in the others, so those pictures show how live tiles follow a change of theme and
    // language.
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            show();
            shoot(QStringLiteral("tiles-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                     english ? QStringLiteral("en") : QStringLiteral("pt")));
        }
    }
    // The keys the tiles are found by, and the buttons each state offers.
    for (const char* key : {"remote-image-attachment-img-idle", "download-now-attachment-img-policy",
                            "offline-attachment-img-offline", "retry-attachment-download-img-error",
                            "attachment-image-file-img-available", "remote-sticker-attachment-sticker",
                            "remote-document-attachment-doc-idle", "download-attachment-doc-idle",
                            "download-attachment-doc-policy", "offline-attachment-doc-offline",
                            "retry-attachment-doc-error", "open-attachment-doc-available",
                            "message-attachment-local-1", "message-image-local-1", "message-document-m-local-2"}) {
        // Checked once, after the last round, because names do not depend on look or language. The
        // failing key is printed, and the loop goes on to the others.
        EXPECT_TRUE(item(QString::fromLatin1(key))) << key;
    }
    EXPECT_FALSE(item(QStringLiteral("download-attachment-doc-downloading"))) << "a spinner stands for the button";
    EXPECT_EQ(item(QStringLiteral("download-now-attachment-img-policy"))->property("text").toString(), QString())
        << "the caption is the button's own label";
}

TEST_F(AttachmentTilesUiTest, TapsReachTheTilesAndOpenFailuresShowASnackBar) {
    reachStates();
    ::trivalo::testing::InterfaceLanguage language(false);
    show();
    click(item(QStringLiteral("remote-image-attachment-img-available")));
    // The whole list is compared, so this also shows that one tap opens exactly one preview.
    EXPECT_EQ(previews, QStringList{QStringLiteral("img-available ") + picturePath});
    click(item(QStringLiteral("remote-sticker-attachment-sticker")));
    EXPECT_EQ(previews.size(), 1) << "a sticker opens nothing";

    // The opener refuses: the snack bar says so while the tiles are on screen.
    documentTiles->setShown(true);
    // The opener's exception carries a different sentence from the one expected below: the notice
    // is a localized text of the interface, not the message of the exception.
    click(item(QStringLiteral("open-attachment-doc-available")));
    ASSERT_TRUE(messenger.visible());
    EXPECT_EQ(messenger.text(), QStringLiteral("Não foi possível abrir o ficheiro."));
    shoot(QStringLiteral("snack-bar-light-pt"));
    {
        ::trivalo::testing::InterfaceLanguage english(true);
        stage.look(TrivaloUiLayout::graphiteCopper, true);
        // Removes the Portuguese notice, so the text read next can only come from the second tap.
        messenger.clearAll();
        show();
        click(item(QStringLiteral("open-attachment-doc-available")));
        EXPECT_EQ(messenger.text(), QStringLiteral("Could not open the file."));
        shoot(QStringLiteral("snack-bar-dark-en"));
    }

    // A tap on a failed download tries again.
    source->failing.clear();
    // The retry needs a path besides the cleared failure, since the source answers from this
    // table.
    source->cached.insert(QStringLiteral("doc-error"), picturePath);
    click(item(QStringLiteral("retry-attachment-doc-error")));
    // The button changes its name from retry to open on the same attachment, which shows that the
    // tile followed the new state.
    EXPECT_TRUE(item(QStringLiteral("open-attachment-doc-error")));
}

// The page's model is left out of this text and given at creation.
const char* kPreviewScene = R"(
import QtQuick
import Trivalo.Conversations

AttachmentImagePreviewPage {
    anchors.fill: parent
}
)";

// Two languages, two looks and two files make eight pages, each with a new model and a new
// component.
TEST_F(AttachmentTilesUiTest, ThePreviewFitsTheImageAndMarksAFileItCannotRead) {
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const bool dark : {false, true}) {
            stage.look(TrivaloUiLayout::graphiteCopper, dark);
            for (const bool broken : {false, true}) {
                // Captured by reference in the model's callback, so it is declared before the
                // model and outlives it.
                int left = 0;
                // The attachment itself was not downloaded: the page works from the path passed
                // beside it. The model lives on the stack and is declared before the page, which
                // is therefore destroyed first.
                AttachmentImagePreviewModel model(images.first(), broken ? brokenPath : picturePath, [&left] { ++left; });
                QQmlComponent component(stage.engine.get());
                component.setData(kPreviewScene, QUrl(QStringLiteral("qrc:/attachment-preview-scene.qml")));
                ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
                std::unique_ptr<QObject> page(component.createWithInitialProperties(
                    {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}));
                auto* pageItem = qobject_cast<QQuickItem*>(page.get());
                ASSERT_TRUE(pageItem);
                pageItem->setParentItem(stage.window->contentItem());
                stage.window->resize(720, 520);
                pageItem->setSize(QSizeF(720, 520));
                stage.window->show();
                settle();
                QQuickItem* image = ::trivalo::testing::findVisible(stage.window->contentItem(),
                                                                   QStringLiteral("remote-attachment-image-preview"));
                ASSERT_TRUE(image);
                EXPECT_EQ(model.decodable(), !broken);
                // Null means that the Image was given no source at all. A source that was tried
                // and failed would report Image.Error, which is 3.
                EXPECT_EQ(image->property("status").toInt(), broken ? 0 : 1) << "Image.Null or Image.Ready";
                shoot(QStringLiteral("preview-%1-%2-%3")
                          .arg(broken ? QStringLiteral("broken") : QStringLiteral("image"),
                               dark ? QStringLiteral("dark") : QStringLiteral("light"),
                               english ? QStringLiteral("en") : QStringLiteral("pt")));
                click(item(QStringLiteral("attachment-image-preview-back")));
                EXPECT_EQ(left, 1) << "the back button leaves the page";
                // Takes the page out of the window before the next round, where a lookup by name
                // could otherwise find the old one.
                page.reset();
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations
