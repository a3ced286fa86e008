#include "features/conversations/presentation/chat/chat_page_sources.h"

#include "../../../application/api_mode_session_fixture.h"
#include "chat_attachments_test_support.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/camera/chat_photo_camera.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using formatting::Json;
using trivalo::testing::SeededUser;
using trivalo::testing::waitUntil;

const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");

// A camera that always takes the same small JPEG.
class FakePhotoCamera final : public ChatPhotoCamera {
public:
    CameraFrameSource* preview() override { return nullptr; }
    QCoro::Task<ChatCameraPhoto> takePhoto() override { co_return ChatCameraPhoto(jpeg); }
    QCoro::Task<void> close() override { co_return; }
    bool hasAlternative() const override { return false; }
};

QCoro::Task<std::optional<ChatCameraPhoto>> shoot(std::shared_ptr<FakePhotoCamera> camera) {
    auto taking = camera->takePhoto();
    co_return co_await taking;
}

QCoro::Task<std::optional<QStringList>> picked(QStringList paths) { co_return paths; }

// Ana signed in in API mode with her direct conversation with Rui; her chat page runs over the
// session's real upload queue, with the file picker, the camera and the sticker store faked.
class ChatAttachmentsDevServerTest : public testing::ApiModeSessionTest {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        rui = server.seedUser(QStringLiteral("rui"));
        ASSERT_NO_FATAL_FAILURE(createDirectConversation(rui, conversation));
        ASSERT_NO_FATAL_FAILURE(startSignedIn());
    }

    void TearDown() override {
        chat.reset();
        ApiModeSessionTest::TearDown();
    }

    void open() {
        ChatPageHost host;
        host.showNotice = [this](const QString& text) { notices.push_back(text); };
        ChatPageModel::Sources sources = makeChatPageSources(*container, conversation, std::move(host));
        ChatAttachmentsModel::Sources& a = sources.attachments;
        a.pickFiles = [this](LocalAttachmentType, QStringList) { return picked(nextPick); };
        a.takePhoto = [this](QString) { return shoot(camera); };
        a.stickerFavorites = [this]() -> std::shared_ptr<StickerFavorites> { return favorites; };
        ChatPageParameters parameters;
        parameters.conversation = conversation;
        chat = std::make_unique<ChatPageModel>(std::move(parameters), std::move(sources));
        ASSERT_TRUE(waitUntil([&] {
            chat->rebuild();
            async::flushFrameCallbacks();
            return chat->composerEnabled() && chat->mediaAllowed();
        })) << server.stderrTail().toStdString();
    }

    // Ana's messages on the server that carry attachments, oldest first.
    std::vector<Json> withAttachments() {
        const auto listed = server.control(
            "GET", QStringLiteral("/api/v1/conversations/%1/messages").arg(conversation.id), Json(), ana.accessToken);
        std::vector<Json> out;
        if (listed.status != 200) return out;
        for (const Json& m : listed.body["items"]) {
            if (m.contains("attachments") && m["attachments"].is_array() && !m["attachments"].empty()) out.push_back(m);
        }
        return out;
    }

    bool settled() {
        chat->rebuild();
        async::flushFrameCallbacks();
        return !chat->attachments()->uploading() && chat->uploadTiles().empty();
    }

    SeededUser rui;
    Conversation conversation;
    QTemporaryDir folder;
    QStringList nextPick;
    std::shared_ptr<FakePhotoCamera> camera = std::make_shared<FakePhotoCamera>();
    std::shared_ptr<testing::FakeStickerFavorites> favorites = std::make_shared<testing::FakeStickerFavorites>();
    std::vector<QString> notices;
    std::unique_ptr<ChatPageModel> chat;
};

// A picked document with the composer's caption, a camera photo and a favourite sticker each end
// in one message on the server carrying its uploaded file.
TEST_F(ChatAttachmentsDevServerTest, AFileAPhotoAndAStickerReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(open());

    const QString path = folder.filePath(QStringLiteral("notas.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("lista de compras");
    }
    nextPick = {path};
    chat->composer()->userEdited(QStringLiteral("a lista"), 7);
    chat->attachments()->showAttachmentOptions(LocalAttachmentType::document);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 1; }))
        << server.stderrTail().toStdString();
    Json message = withAttachments()[0];
    EXPECT_EQ(message["content"], "a lista");
    ASSERT_EQ(message["attachments"].size(), 1u);
    EXPECT_EQ(message["attachments"][0]["fileName"], "notas.txt");
    EXPECT_EQ(message["attachments"][0]["mimeType"], "text/plain");
    EXPECT_EQ(chat->composer()->text(), QString());

    chat->attachments()->showAttachmentOptions(LocalAttachmentType::camera);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 2; }))
        << server.stderrTail().toStdString();
    message = withAttachments()[1];
    EXPECT_EQ(message["attachments"][0]["fileName"], "Foto.jpg");
    EXPECT_EQ(message["attachments"][0]["mimeType"], "image/jpeg");
    EXPECT_EQ(message["attachments"][0]["size"], jpeg.size());

    const QString id = favorites->addValid(testing::pngHead + QByteArray("figurinha"));
    chat->composer()->userEdited(QStringLiteral("fica"), 4);
    chat->attachments()->requestSticker();
    ASSERT_TRUE(waitUntil([&] {
        ChatStickerPickerModel* picker = chat->attachments()->stickerPicker();
        return picker && picker->phase() == ChatStickerPickerModel::Phase::Ready;
    }));
    chat->attachments()->stickerPicker()->choose(id);
    ASSERT_TRUE(waitUntil([&] { return settled() && withAttachments().size() == 3; }))
        << server.stderrTail().toStdString();
    message = withAttachments()[2];
    EXPECT_EQ(message["content"], "Figurinha");
    EXPECT_EQ(message["attachments"][0]["fileName"], (QStringLiteral("sticker-v1-") + id + ".png").toStdString());
    EXPECT_EQ(chat->composer()->text(), QStringLiteral("fica"));
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace trivalo::conversations
