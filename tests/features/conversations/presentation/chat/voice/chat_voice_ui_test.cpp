/*
 * Renders real chat rows in a QML scene and checks status quotes and voice notes by what is
 * visible, where it sits and which signals it sends. The fixture turns messages into row data,
 * hands the rows and the voice playback to the scene, and drives everything from one fake clock. A
 * test calls show first, then looks items up by name, clicks them and reads the recorded signals
 * through heard. The last test saves pictures of the same rows across languages, layouts and
 * brightness.
 */
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"

#include "../status_quote/status_quote_test_support.h"
#include "core/formatting/chat_date_labels.h"
#include "core/formatting/trivalo_date_time.h"
#include "core/localization/app_locale.h"
#include "core/localization/ui_language.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"
#include "voice_test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using theme::TrivaloUiLayout;

// The chat's list as the page lays it out, with the voice playback handed to every row.
const char* kSceneQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ChatBackdrop {
    id: scene
    required property IdListModel rows
    required property ChatVoicePlayback playback
    property string heard: ""
    readonly property real contentHeight: list.contentHeight
    ListView {
        id: list
        anchors.fill: parent
        model: scene.rows
        cacheBuffer: 4000
        spacing: 4
        delegate: ChatMessageRowView {
            voicePlayback: scene.playback
            onStatusQuoteActivated: identity => scene.heard += "status " + identity + ";"
            onVoiceToggled: attachmentId => { scene.heard += "voice " + attachmentId + ";"; scene.playback.toggle(attachmentId) }
            onVoiceSeekRequested: (attachmentId, position) => scene.heard += "seek " + attachmentId + " " + position + ";"
            onVoiceRateRequested: attachmentId => scene.heard += "rate " + attachmentId + ";"
            onPendingVoiceRetryRequested: batchId => scene.heard += "retry " + batchId + ";"
            onPendingVoiceDiscardRequested: batchId => scene.heard += "discard " + batchId + ";"
        }
    }
}
)";

// Draws a picture in memory and returns it as JPEG bytes, so no image file is needed. The gradient
// has to cover the whole rectangle because a new QImage starts with undefined pixels. The ellipse
// is centred below the bottom edge at y 330 with a vertical radius of 110, so only its part from y
// 220 down to 300 shows.
QByteArray thumbnailJpeg() {
    QImage picture(420, 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x2B, 0x6C, 0xB0));
    sky.setColorAt(1, QColor(0xF6, 0xAD, 0x55));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(0x27, 0x4E, 0x13));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 330), 260, 110);
    // Painting has to end before the image is encoded, since the painter is still active on it
    // until then.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

ChatMessage statusReplyMessage(const QString& id, const QString& sender, const QString& text, StatusReplyKind kind,
                               const QString& statusId, int minute) {
    ChatMessage::Fields f;
    f.id = id;
    f.conversationId = voiceChat;
    f.senderId = sender;
    f.content = text;
    // The minute sets the order in time: 0 gives 09:00 UTC and 5 gives 09:05. The result is
    // dereferenced unchecked, so the minute must form a valid time.
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 9, minute);
    f.statusReply = replyTo(kind, statusId);
    return ChatMessage(f);
}

class ChatVoiceUiTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the harness with its clock goes last, after the
    // stage and quotes that were built on that clock.
    VoiceHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    // Shared with the quotes below, so stories loaded in SetUp are the ones the rows find.
    std::shared_ptr<FakeStories> stories = std::make_shared<FakeStories>();
    ChatStatusQuotes quotes{stories, &h.clock};
    std::unique_ptr<ChatVoicePlayback> playback;
    std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    // Root of the QML scene, created by the first show and reused by later ones. It is given raw
    // pointers to the rows and the playback, so it has to be destroyed before them.
    std::unique_ptr<QObject> object;
    QList<ChatMessage> shown;

    // Loads four stories aged 12, 125, 45 and 3 minutes against the fake clock, which the tiles
    // show as "12 min", "2 h", "45 min" and "3 min". The voice story's 65'400 ms appear as "1:05".
    // The story id s-gone is left out on purpose, because a reply to it must show as unavailable.
    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
        const QDateTime now = h.clock.now();
        stories->picture = thumbnailJpeg();
        StatusPost voice = story(StatusKind::voice, 3, now, QStringLiteral("s-voice"));
        voice.durationMs = 65'400;
        voice.background = QStringLiteral("coral");
        stories->loaded({story(StatusKind::text, 12, now, QStringLiteral("s-text")),
                         story(StatusKind::photo, 125, now, QStringLiteral("s-photo")),
                         story(StatusKind::video, 45, now, QStringLiteral("s-video")), voice});
        playback = h.playback();
    }
    // The scene goes first, while the window it is parented to and the engine that made it still
    // exist.
    void TearDown() override {
        object.reset();
        stage.end();
    }

    // One reply for each story kind, one to a story that was not loaded, and one sent by the user,
    // which needs the other heading, "Você respondeu ao status".
    static QList<ChatMessage> statusReplies() {
        return {
            statusReplyMessage("r-text", voicePeer, "Que frase linda! Vou guardar para mim.", StatusReplyKind::text, "s-text", 0),
            statusReplyMessage("r-photo", voicePeer, "Onde foi isso?", StatusReplyKind::photo, "s-photo", 1),
            statusReplyMessage("r-video", voicePeer, "Hahaha", StatusReplyKind::video, "s-video", 2),
            statusReplyMessage("r-voice", voicePeer, "Que voz bonita", StatusReplyKind::audio, "s-voice", 3),
            statusReplyMessage("r-gone", voicePeer, "Já não está lá", StatusReplyKind::text, "s-gone", 4),
            statusReplyMessage("r-own", voiceMe, "Obrigado!", StatusReplyKind::text, "s-text", 5),
        };
    }

    // Gives two received notes, an own note with a reaction, and a queued note whose upload
    // failed. The reaction is added by taking the built message's fields, changing them and
    // building a new message. Attachment arguments are id, size in bytes and duration in
    // milliseconds, so att-v2 with 65'000 shows "1:05".
    QList<ChatMessage> voiceNotes() const {
        ChatMessage::Fields reacted = VoiceMsg{"v3", voiceMe, {voiceAttachment("att-v3", 30'000, 12'000)}, "", voiceChat,
                                               false, false, 12}
                                          .make()
                                          .fields();
        reacted.reactions = {MessageReaction(QStringLiteral("❤️"), {voicePeer})};
        return {VoiceMsg{"v1", voicePeer, {voiceAttachment("att-v1", 24'000, 4'000)}, "", voiceChat, false, false, 10}.make(),
                VoiceMsg{"v2", voicePeer, {voiceAttachment("att-v2", 90'000, 65'000)}, "", voiceChat, false, false, 11}.make(),
                ChatMessage(reacted), pendingVoiceMessage(failedNote(), formatting::Instant(), voiceMe)};
    }

    // Used both for the queued row and for the harness's batch list, so both describe the same
    // batch b7.
    static ChatVoiceUploadBatch failedNote() {
        ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b7"), QStringLiteral("c7"));
        batch.status = ChatVoiceUploadStatus::failed;
        batch.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, 13);
        return batch;
    }

    // Replaces the rows and lays the scene out at the given width. The scene is built only once,
    // so later calls keep its state, including signals not yet read. A failed assertion in here
    // leaves this function only, and the calling test carries on.
    void show(QList<ChatMessage> messages, int width) {
        shown = messages;
        h.messages = messages;
        h.downloaded = {QStringLiteral("att-v1"), QStringLiteral("att-v2"), QStringLiteral("att-v3")};
        h.batches = {failedNote()};
        // Needs the messages stored above, and runs before the scene is created so that the list
        // starts with its rows.
        rebuildRows();
        if (!object) {
            QQmlComponent component(stage.engine.get());
            component.setData(kSceneQml, QUrl(QStringLiteral("qrc:/chat-voice-scene.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            // Both properties are declared required in the scene, so they must be supplied at
            // creation and cannot be set afterwards.
            object.reset(component.createWithInitialProperties(
                {{"rows", QVariant::fromValue(static_cast<models::IdListModel*>(rows.get()))},
                 {"playback", QVariant::fromValue(playback.get())}}));
            ASSERT_TRUE(scene()) << component.errorString().toStdString();
            scene()->setParentItem(stage.window->contentItem());
        }
        resize(width, 900);
        stage.window->show();
        settle();
        // The height is known only after a first layout, so the window is laid out at 900 and then
        // fitted to its content. A content height of 1200 gives 1208, while 100 is raised to 200
        // and 4000 is cut to 3000.
        resize(width, int(std::min(3000.0, std::max(200.0, object->property("contentHeight").toDouble() + 8))));
        settle();
    }

    // Builds the row data anew from the stored messages, for a direct chat with one contact. The
    // playback must already exist, since it decides whether the rows offer a player.
    void rebuildRows() {
        ChatRowsInput in;
        in.messages = shown;
        in.conversation.id = voiceChat;
        in.conversation.type = ConversationType::direct;
        in.conversation.title = QStringLiteral("Ana Souza");
        Contact ana;
        ana.id = voicePeer;
        ana.name = QStringLiteral("Ana Souza");
        in.conversation.members = {ana};
        in.userId = voiceMe;
        in.voicePlayerAvailable = playback->offeredToRows();
        in.statusPreviewEnabled = true;
        in.statusQuoteFor = [this](const ChatStatusQuoteInputs& quote) { return quotes.quoteFor(quote); };
        in.ownProfile = ChatVoiceSenderProfile{voiceMe, QStringLiteral("Marina Lopes"), std::nullopt, 0};
        in.isPendingVoiceNote = [](const ChatMessage& m) { return isPendingVoiceMessage(m); };
        // Read on every call, so a change of interface language reaches the date labels with the
        // next show.
        const bool english = localization::UiLanguage::instance().english();
        const localization::AppCopyLocale language{english ? QLocale(QLocale::English)
                                                           : QLocale(QLocale::Portuguese, QLocale::Brazil)};
        formatting::TrivaloDateTime dateTime(h.clock);
        formatting::ChatDateLabels labels(dateTime, &language);
        // Points at a local object, so the labels can be used only while the rows are being built
        // below.
        in.dateLabels = &labels;
        // A fixed zone keeps the times in the rows independent of the machine running the test.
        in.zone = QTimeZone::utc();
        rows->setItems(buildChatMessageRows(in));
    }

    void resize(int width, int height) {
        stage.window->resize(width, height);
        scene()->setSize(QSizeF(width, height));
    }
    // Grabbing the window forces a frame to be laid out and drawn. The clock is pumped before it
    // to deliver waiting work, and again after it for work the frame itself started.
    void settle() {
        h.clock.pump();
        stage.window->grabWindow();
        h.clock.pump();
    }
    QQuickItem* scene() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Finds visible items only, so null means either absent or hidden, which is what the negative
    // checks rely on.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }
    // Reading also empties the record, so each check sees only the signals sent since the previous
    // read. A bare call discards them.
    QString heard() {
        const QString value = object->property("heard").toString();
        object->setProperty("heard", QString());
        return value;
    }
    // Sends a mouse click to the item's centre in window coordinates, so whatever lies on top
    // there receives it. The item must therefore be inside the window, which show arranges by
    // fitting the height.
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat-actions/voice"), name); }
};

TEST_F(ChatVoiceUiTest, EachStoryKindShowsItsTileAndOnlyALiveOneOpens) {
    show(statusReplies(), 720);
    const QStringList texts = ::trivalo::testing::visibleTexts(stage.window->contentItem());
    for (const char* text : {"Ana Souza respondeu ao seu status", "Você respondeu ao status", "12 min", "Bom dia!",
                             "2 h", "45 min", "3 min", "1:05", "Indisponível", "Texto", "Onde foi isso?"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // Every reply keeps its tile, even the one whose story is unavailable, and none falls back to
    // the ordinary message card.
    for (const char* id : {"r-text", "r-photo", "r-video", "r-voice", "r-gone", "r-own"}) {
        EXPECT_TRUE(item(QStringLiteral("status-reply-tile-") + QString::fromLatin1(id))) << id;
        EXPECT_FALSE(item(QStringLiteral("message-card-") + QString::fromLatin1(id))) << id;
    }
    EXPECT_FALSE(item("status-reply-open-r-gone")) << "an unavailable story does not open";
    click(item("status-reply-open-r-text"));
    EXPECT_EQ(heard(), "status r-text;");
}

TEST_F(ChatVoiceUiTest, ANarrowBubbleStacksTheTextUnderA112PixelTile) {
    show(statusReplies(), 260);
    QQuickItem* tile = item("status-reply-tile-r-text");
    QQuickItem* body = item("status-reply-body-r-text");
    ASSERT_TRUE(tile && body);
    EXPECT_DOUBLE_EQ(tile->width(), 112);
    EXPECT_GE(body->y(), tile->y() + tile->height());
    EXPECT_DOUBLE_EQ(body->x(), 0);

    // The same scene is widened rather than rebuilt. The items are looked up again because show
    // sets the rows anew, and the earlier pointers may no longer be valid.
    show(statusReplies(), 720);
    tile = item("status-reply-tile-r-text");
    body = item("status-reply-body-r-text");
    EXPECT_DOUBLE_EQ(tile->width(), 116);
    // At a width of 116 this ratio makes the tile about 68.2 pixels high.
    EXPECT_NEAR(tile->width() / tile->height(), 1.7, 1e-9);
    EXPECT_DOUBLE_EQ(body->x(), 126) << "beside the tile, 10 pixels from it";
}

TEST_F(ChatVoiceUiTest, TheVoiceRowsShowWhatThePlayerDoes) {
    show(voiceNotes(), 720);
    ASSERT_TRUE(item("voice-play-att-v1"));
    EXPECT_EQ(item("voice-time-att-v2")->property("text").toString(), "1:05");
    EXPECT_TRUE(item("voice-sender-v1"));
    EXPECT_TRUE(item("voice-sender-v3"));

    click(item("voice-play-att-v1"));
    EXPECT_EQ(heard(), "voice att-v1;");
    ASSERT_TRUE(playback->playing());
    // The fake player does not advance by itself, so the test sets the position and emits the
    // change. Whole seconds are shown: 1'500 of 4'000 ms reads "0:01 / 0:04", while the other note
    // keeps its plain duration.
    h.player->position = 1'500;
    emit h.player->changed();
    settle();
    EXPECT_EQ(item("voice-time-att-v1")->property("text").toString(), "0:01 / 0:04");
    EXPECT_EQ(item("voice-time-att-v2")->property("text").toString(), "1:05");

    // Pausing must keep the note as the current one, so the id is checked as well as the playing
    // state.
    click(item("voice-play-att-v1"));
    EXPECT_FALSE(playback->playing()) << "a second tap pauses";
    EXPECT_EQ(playback->currentAttachmentId(), "att-v1");
    // Drops the signal from the pausing click, which would otherwise precede the rate signal
    // checked next.
    heard();
    click(item("voice-rate-att-v2"));
    EXPECT_EQ(heard(), "rate att-v2;");
    // The note alone takes the voice bubble by its sender's avatar, the ordinary bubble stays away.
    EXPECT_TRUE(item("message-bubble-v2"));
    EXPECT_FALSE(item("message-metadata-v2"));

    // A queued note whose upload failed offers sending it again and discarding it.
    heard();
    // The row is named after the pending message's id, with its voice-outbox prefix, while the two
    // buttons carry the bare batch id.
    ASSERT_TRUE(item("pending-voice-voice-outbox:b7"));
    click(item("pending-voice-retry-b7"));
    click(item("pending-voice-discard-b7"));
    EXPECT_EQ(heard(), "retry b7;discard b7;");
}

// Pictures of the quotes and the voice rows in the looks the chat is checked in.
TEST_F(ChatVoiceUiTest, PicturesInEveryLook) {
    const struct {
        TrivaloUiLayout layout;
        const char* name;
    } layouts[] = {{TrivaloUiLayout::graphiteCopper, "graphite_copper"}, {TrivaloUiLayout::panoramaDark, "panorama_dark"}};
    // Two languages, two layouts and two brightness settings make eight looks. Each gives two
    // quote pictures and two voice pictures, 32 in all.
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const auto& layout : layouts) {
            for (const bool dark : {false, true}) {
                stage.look(layout.layout, dark);
                // The suffix keeps the file names apart, for example
                // status-quotes-wide-graphite_copper-light-pt.
                const QString suffix = QStringLiteral("%1-%2-%3")
                                           .arg(QString::fromLatin1(layout.name), dark ? "dark" : "light", english ? "en" : "pt");
                for (const int width : {720, 260}) {
                    show(statusReplies(), width);
                    shoot(QStringLiteral("status-quotes-%1-%2").arg(width > 400 ? "wide" : "compact", suffix));
                }
                show(voiceNotes(), 720);
                // Toggling a note that is already playing would pause it, so this starts playback
                // only when nothing plays.
                if (!playback->playing()) playback->toggle(QStringLiteral("att-v1"));
                h.player->position = 1'500;
                emit h.player->changed();
                settle();
                shoot(QStringLiteral("voice-playing-") + suffix);
                playback->toggle(QStringLiteral("att-v1"));
                settle();
                shoot(QStringLiteral("voice-paused-") + suffix);
                // Clears the fake's flag directly, without a change signal, so that the next look
                // starts from a player that is not playing.
                h.player->isPlaying = false;
            }
        }
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
