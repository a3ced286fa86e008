#include "attachment_devserver_support.h"
#include "core/network/download_network_context.h"
#include "core/platform/platform_providers.h"
#include "features/conversations/application/attachments/attachment_download_manager_providers.h"
#include "features/conversations/application/attachments/attachment_texts.h"
#include "features/conversations/application/attachments/media_export_providers.h"
#include "features/conversations/application/attachments/received_media_providers.h"
#include "features/conversations/application/realtime_providers.h"
#include "support/task_waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;
using namespace trivalo::conversations::testing;

// The desktop's launcher, recording what it is handed instead of starting a program.
class RecordingLauncher final : public SystemFileLauncher {
public:
    bool openWithDefaultProgram(const QString& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<QString> opened;
};

// Rui sends Ana attachments; Ana's session downloads, opens and saves them through its own
// download manager, cache, save controllers and received-media handler, with the desktop launcher
// faked and every folder (the cache, the opened copies, Pictures) and the preferences file under a
// temporary one.
class ReceivedAttachmentsDevServerTest : public AttachmentsDevServerTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AttachmentsDevServerTest::SetUp());
        sessionOverrides.push_back(state::overrideWithValue(
            attachmentFileOpenerProvider,
            std::make_shared<SystemAttachmentFileOpener>(launcher, root.filePath(QStringLiteral("open")))));
        extraOverrides.push_back(state::overrideWithValue(network::downloadNetworkContextSourceProvider,
                                                          std::shared_ptr<network::DownloadNetworkContextSource>(
                                                              std::make_shared<FixedNetwork>())));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    AttachmentDownloadManager& downloads() {
        return scope->container()->read(attachmentDownloadManagerProvider.controller);
    }

    // Ana's copy of the message Rui sent, as her history reads it.
    ChatMessage received(const QString& messageId) {
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), nullptr, ana.accessToken);
        for (const auto& item : listed.body["items"]) {
            if (QString::fromStdString(item["id"].get<std::string>()) == messageId) return ChatMessage::fromJson(item);
        }
        ADD_FAILURE() << "Ana has no message " << messageId.toStdString();
        return ChatMessage::fromJson(listed.body["items"].at(0));
    }

    ChatMessage sendFromRui(const std::vector<OutgoingFile>& files) {
        return received(sendAsUser(server, rui, conversation.id, QStringLiteral("para ti"), files));
    }

    // The names in Pictures, sorted (as std::string, so a failure prints them).
    std::vector<std::string> pictures() const {
        std::vector<std::string> names;
        for (const QString& name : QDir(locations->pictures()).entryList(QDir::Files, QDir::Name)) {
            names.push_back(name.toStdString());
        }
        return names;
    }

    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

// A received photo, video and document download into the cache and open as read-only copies named
// by their declared types (a document named like a script opens as the PDF it claims to be); a file
// of a type the app does not save is refused; the photo and the video save into Pictures with their
// bytes.
TEST_F(ReceivedAttachmentsDevServerTest, DownloadsOpensTypedCopiesAndSavesIntoPictures) {
    struct Case {
        OutgoingFile file;
        QString openedName;  // empty: refused
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("praia.png"), QStringLiteral("image/png"), QStringLiteral("image"), pngBytes(Qt::blue)},
         QStringLiteral("praia.png")},
        {{QStringLiteral("passeio.mp4"), QStringLiteral("video/mp4"), QStringLiteral("video"),
          QByteArray("....ftypisom").repeated(100)},
         QStringLiteral("passeio.mp4")},
        {{QStringLiteral("relatorio.sh"), QStringLiteral("application/pdf"), QStringLiteral("document"),
          QByteArray("%PDF-1.4 relatorio")},
         QStringLiteral("relatorio.pdf")},
        {{QStringLiteral("instalar.sh"), QStringLiteral("application/x-sh"), QStringLiteral("document"),
          QByteArray("#!/bin/sh\necho oi\n")},
         QString()},
    };
    std::vector<OutgoingFile> files;
    for (const Case& c : cases) files.push_back(c.file);
    const ChatMessage message = sendFromRui(files);
    ASSERT_EQ(message.attachments().size(), qsizetype(cases.size()));

    AttachmentDownloadManager& manager = downloads();
    for (qsizetype i = 0; i < message.attachments().size(); ++i) {
        const Attachment& attachment = message.attachments()[i];
        SCOPED_TRACE(attachment.fileName.toStdString());
        waitForTask(manager.downloadNow(attachment));
        const AttachmentDownloadViewState state = manager.stateFor(attachment);
        ASSERT_EQ(state.status, AttachmentDownloadStatus::available) << server.stderrTail().toStdString();
        QFile cached(state.cachedFile->file);
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        EXPECT_EQ(cached.size(), attachment.size);

        const std::size_t before = launcher->opened.size();
        if (cases[i].openedName.isEmpty()) {
            try {
                waitForTask(manager.open(attachment));
                ADD_FAILURE() << "a script was handed to the desktop";
            } catch (const AttachmentOpenException& error) {
                EXPECT_EQ(error.message(), attachment_texts::cannotOpen());
            }
            EXPECT_EQ(launcher->opened.size(), before);
            continue;
        }
        waitForTask(manager.open(attachment));
        ASSERT_EQ(launcher->opened.size(), before + 1);
        const QFileInfo copy(launcher->opened.back());
        EXPECT_EQ(copy.fileName(), cases[i].openedName);
        EXPECT_FALSE(copy.absolutePath().startsWith(QFileInfo(state.cachedFile->file).absolutePath()));
        // The mode bits, not access(): a test run as root may write any file.
        namespace fs = std::filesystem;
        const fs::perms mode = fs::status(copy.absoluteFilePath().toStdString()).permissions();
        EXPECT_NE(mode & fs::perms::owner_read, fs::perms::none);
        EXPECT_EQ(mode & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
        QFile opened(copy.absoluteFilePath());
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        EXPECT_EQ(opened.readAll(), cached.readAll());
    }

    ImageGalleryExportController& photos = scope->container()->read(imageGalleryExportControllerProvider.controller);
    EXPECT_EQ(waitForTask(photos.save(message.attachments()[0])), ImageGalleryExportResult::saved);
    EXPECT_EQ(photos.stateFor(message.attachments()[0].id).status, MediaExportStatus::saved);
    VideoGalleryExportController& videos = scope->container()->read(videoGalleryExportControllerProvider.controller);
    EXPECT_EQ(waitForTask(videos.save(message.attachments()[1])), VideoGalleryExportResult::saved);
    EXPECT_EQ(videos.stateFor(message.attachments()[1].id).status, MediaExportStatus::saved);
    ASSERT_EQ(pictures(), (std::vector<std::string>{"passeio.mp4", "praia.png"}));
    for (int i : {0, 1}) {
        QFile saved(QDir(locations->pictures()).filePath(cases[i].file.fileName));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), cases[i].file.bytes);
    }
}

// With "Salvar na pasta Imagens" on, a new photo Rui sends reaches Ana's handler through the live
// feed, is downloaded by her manager and copied into Pictures once: not again when the message is
// handed to the handler a second time, nor by the handler built anew once the first was released.
TEST_F(ReceivedAttachmentsDevServerTest, SwitchOnCopiesANewPhotoOnceAcrossHandlers) {
    state::ProviderContainer& session = *scope->container();
    const std::optional<QString> key = session.read(receivedMediaKeyProvider);
    ASSERT_TRUE(key.has_value());
    const std::shared_ptr<platform::Preferences> preferences = container->read(platform::preferencesProvider);
    ASSERT_TRUE(preferences->setInt(*key, QDateTime::currentMSecsSinceEpoch() - 1000));
    ASSERT_TRUE(waitUntil([&] { return container->read(remoteRealtimeDataSourceProvider)->isConnected(); }));
    const auto follow = [&] {
        state::Subscription live = session.listen(liveReceivedMediaProvider, [](auto, auto) {});
        EXPECT_TRUE(session.read(liveReceivedMediaProvider));
        return live;
    };
    const auto photoFrom = [&](const QString& name, Qt::GlobalColor color) {
        return sendFromRui({{name, QStringLiteral("image/png"), QStringLiteral("image"), pngBytes(color)}});
    };

    state::Subscription live = follow();
    std::shared_ptr<ReceivedMediaHandler> handler = session.read(receivedMediaHandlerProvider);
    const ChatMessage first = photoFrom(QStringLiteral("praia.png"), Qt::red);
    ASSERT_TRUE(waitUntil([&] { return pictures().size() == 1; })) << server.stderrTail().toStdString();
    EXPECT_EQ(pictures(), std::vector<std::string>{"praia.png"});
    EXPECT_EQ(downloads().stateFor(first.attachments()[0]).status, AttachmentDownloadStatus::available);

    // Each later photo is a marker: once it is in Pictures, the handing over before it was done.
    handler->handle(first);
    photoFrom(QStringLiteral("serra.png"), Qt::green);
    ASSERT_TRUE(waitUntil([&] { return pictures().size() >= 2; }));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"praia.png", "serra.png"}));

    live.close();
    EXPECT_FALSE(handler->isActive()) << "the handler outlived its last user";
    live = follow();
    std::shared_ptr<ReceivedMediaHandler> restarted = session.read(receivedMediaHandlerProvider);
    ASSERT_NE(restarted, handler);
    ASSERT_TRUE(restarted->isActive());
    restarted->handle(first);
    photoFrom(QStringLiteral("rio.png"), Qt::yellow);
    ASSERT_TRUE(waitUntil([&] { return pictures().size() >= 3; }));
    EXPECT_EQ(pictures(), (std::vector<std::string>{"praia.png", "rio.png", "serra.png"}));
    live.close();
}

}  // namespace
}  // namespace trivalo::conversations
