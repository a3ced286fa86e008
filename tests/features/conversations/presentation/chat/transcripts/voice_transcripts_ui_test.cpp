/*
 * Shows chat rows and the transcript settings row in real QML scenes and checks what becomes
 * visible and when a transcript is requested. A fake account holds the mode and records each
 * fetch, which a test then completes or fails by hand. Each test repeats its steps for four
 * combinations of language and brightness: open a scene, settle it, look at items and texts, save
 * screenshots. The scene object is bound to models owned by the fixture, so a round destroys the
 * scene first, then the model, then settles again before the next one.
 */
#include "features/conversations/presentation/chat/transcripts/chat_voice_transcripts.h"

#include "../voice/voice_test_support.h"
#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "fake_voice_transcript_account.h"
#include "features/conversations/presentation/chat/rows/chat_message_rows.h"
#include "features/settings/presentation/voice_transcript_preference_tile_model.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using localization::VoiceTranscriptMode;
using theme::TrivaloUiLayout;

// The chat's list with its voice player and its transcripts handed to every row.
const char* kChatQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ChatBackdrop {
    id: scene
    required property IdListModel rows
    required property ChatVoicePlayback playback
    required property ChatVoiceTranscripts transcripts
    readonly property real contentHeight: list.contentHeight
    ListView {
        id: list
        anchors.fill: parent
        model: scene.rows
        cacheBuffer: 4000
        spacing: 4
        delegate: ChatMessageRowView {
            voicePlayback: scene.playback
            voiceTranscripts: scene.transcripts
        }
    }
}
)";

// The settings row on a page of its own.
const char* kTileQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Settings

Rectangle {
    id: scene
    required property VoiceTranscriptPreferenceTileModel tile
    color: Theme.colors.surface
    VoiceTranscriptPreferenceTile {
        width: parent.width
        model: scene.tile
    }
}
)";

// Wraps a server error as an exception_ptr, the form completeError takes. Status and message are
// the same for every call, so a difference in the text on screen can come only from the code.
std::exception_ptr coded(const char* code) {
    return std::make_exception_ptr(
        network::ApiException(network::ApiErrorKind::server, QStringLiteral("failed"), 503, QString::fromLatin1(code)));
}

// One combination of language and brightness. The suffix keeps the screenshots of the rounds
// apart: {false, true} gives "pt-dark".
struct Look {
    bool english;
    bool dark;
    QString suffix() const {
        return QString::fromLatin1(english ? "en" : "pt") + QLatin1Char('-') + QString::fromLatin1(dark ? "dark" : "light");
    }
};
// Language comes first, then brightness, so the rounds run as pt-light, pt-dark, en-light,
// en-dark.
const Look looks[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// The order of the members matters. They are destroyed from last to first, so the scene goes
// before the models it is bound to, and the transcripts go before the account they point to.
class VoiceTranscriptsUiTest : public ::testing::Test {
protected:
    // Comes first because the stage is built from its clock.
    VoiceHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    FakeVoiceTranscriptAccount account;
    std::unique_ptr<ChatVoicePlayback> playback;
    std::unique_ptr<ChatVoiceTranscripts> transcripts;
    std::unique_ptr<ChatMessageRows> rows = makeChatMessageRows();
    std::unique_ptr<settings::VoiceTranscriptPreferenceTileModel> tile;
    // The root item of the open scene. The fixture owns it: setParentItem makes the window's
    // content its visual parent only.
    std::unique_ptr<QObject> object;

    // The scene goes while its engine and models still exist, then the stage ends. The language is
    // one setting for the whole process, so it is put back to Portuguese, or a later test would
    // start in the language of the last round.
    void TearDown() override {
        object.reset();
        stage.end();
        localization::UiLanguage::instance().setEnglish(false);
    }

    // Sets the language before retranslate, which makes the engine evaluate translated bindings
    // again. Call it before opening a scene, so that the first frame already has the right texts
    // and colours.
    void look(const Look& l) {
        localization::UiLanguage::instance().setEnglish(l.english);
        stage.engine->retranslate();
        stage.look(TrivaloUiLayout::graphiteCopper, l.dark);
    }

    // Five received notes, one for each outcome a fetch can have in the tests, followed by one of
    // the user's own. The names carry through: "t-busy" is the message id, "att-t-busy" its
    // attachment, and the item names in the scene end in the latter.
    static QList<ChatMessage> notes() {
        QList<ChatMessage> list;
        int minute = 0;
        for (const char* id : {"t-ready", "t-loading", "t-unreadable", "t-busy", "t-other"}) {
            const QString name = QString::fromLatin1(id);
            // The minute grows with each note, so their order in the chat is fixed: "t-ready" is
            // at minute 0, "t-other" at 4 and the own note at 5.
            list.append(VoiceMsg{name, voicePeer, {voiceAttachment(QStringLiteral("att-") + name)}, "", voiceChat,
                                 false, false, minute++}
                            .make());
        }
        list.append(VoiceMsg{QStringLiteral("t-own"), voiceMe, {voiceAttachment(QStringLiteral("att-t-own"))}, "",
                             voiceChat, false, false, minute++}
                        .make());
        return list;
    }

    // Builds everything a row needs and then the scene. The mode is set first because in automatic
    // mode a body asks for its transcript as soon as it shows.
    void openChat(VoiceTranscriptMode mode, const QList<ChatMessage>& messages) {
        account.set([mode](FakeVoiceTranscriptAccount& a) { a.current = mode; });
        h.messages = messages;
        // Marks the notes as downloaded. Every message passed in needs at least one attachment, as
        // front() is taken without a check.
        for (const ChatMessage& m : messages) h.downloaded.insert(m.attachments().front().id);
        playback = h.playback();
        // Keeps the account by pointer, so the account has to outlive it.
        transcripts = std::make_unique<ChatVoiceTranscripts>(&account);
        ChatRowsInput in;
        in.messages = messages;
        in.conversation.id = voiceChat;
        in.conversation.type = ConversationType::direct;
        in.userId = voiceMe;
        // The rows are told whether a player is on offer, which is why the playback is created
        // before they are built.
        in.voicePlayerAvailable = playback->offeredToRows();
        in.zone = QTimeZone::utc();
        rows->setItems(buildChatMessageRows(in));
        QQmlComponent component(stage.engine.get());
        // The QML comes from the string; the URL gives it a name in error messages and a base for
        // relative paths.
        component.setData(kChatQml, QUrl(QStringLiteral("qrc:/voice-transcripts-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The scene declares these as required properties, so they have to be there at creation
        // and cannot be set afterwards. The rows are cast because the property is declared with
        // the base type IdListModel.
        object.reset(component.createWithInitialProperties(
            {{"rows", QVariant::fromValue(static_cast<models::IdListModel*>(rows.get()))},
             {"playback", QVariant::fromValue(playback.get())},
             {"transcripts", QVariant::fromValue(transcripts.get())}}));
        ASSERT_TRUE(scene());
        // Without a visual parent in the window the item would not be drawn, and searches from the
        // content item would not reach it.
        scene()->setParentItem(stage.window->contentItem());
        resize(420, 900);
        stage.window->show();
        settle();
    }

    // Same steps as openChat with the settings model in place of the chat's. The callback is
    // empty, so what the model reports through it is dropped.
    void openTile() {
        tile = std::make_unique<settings::VoiceTranscriptPreferenceTileModel>(account, [](const QString&) {});
        QQmlComponent component(stage.engine.get());
        component.setData(kTileQml, QUrl(QStringLiteral("qrc:/voice-transcript-tile-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.createWithInitialProperties({{"tile", QVariant::fromValue(tile.get())}}));
        ASSERT_TRUE(scene());
        scene()->setParentItem(stage.window->contentItem());
        resize(420, 640);
        stage.window->show();
        settle();
    }

    // Makes the window as high as the list plus 8, held between 200 and 2400: a content height of
    // 500 gives 508, 100 gives 200 and 3000 gives 2400. Meant for the chat scene, the one that
    // declares contentHeight.
    void fitToContent() {
        resize(420, int(std::min(2400.0, std::max(200.0, object->property("contentHeight").toDouble() + 8))));
        settle();
    }
    // The root item is not anchored to the window, so both get the size; changing one alone would
    // leave the scene cut off or smaller than the window.
    void resize(int width, int height) {
        stage.window->resize(width, height);
        scene()->setSize(QSizeF(width, height));
    }
    // Brings the scene to rest after a change. Call it before looking at items or texts, since
    // bodies, sheets and dialogs may appear or go only once the clock has been pumped and a frame
    // drawn.
    void settle() {
        h.clock.pump();
        // What a closed sheet or dialog leaves behind goes, as the event loop would see to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The picture is thrown away; the call is there because it draws a frame at once, and with
        // it the pending layout. The pump after it runs what that frame has set off.
        stage.window->grabWindow();
        h.clock.pump();
    }
    QQuickItem* scene() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Null when no visible item has the name, which the tests use to check that something is not
    // shown.
    QQuickItem* item(const QString& name) const {
        return ::trivalo::testing::findVisible(stage.window->contentItem(), name);
    }
    QStringList texts() const { return ::trivalo::testing::visibleTexts(stage.window->contentItem()); }
    void shoot(const QString& name) {
        ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("voice/playback"), name);
    }
    // The fetch of the note `attachmentId` (the automatic bodies ask in the order shown).
    FakeVoiceTranscriptAccount::Fetch& fetchOf(const QString& attachmentId) {
        // Returns the recorded fetch itself, so completing its answer reaches the body that waits
        // for it. The first match wins, so fetches of an earlier round must be cleared. A missing
        // one throws, which fails the test with the id in the message.
        for (FakeVoiceTranscriptAccount::Fetch& f : account.fetches)
            if (f.attachmentId == attachmentId) return f;
        throw std::logic_error("no fetch for " + attachmentId.toStdString());
    }
};

// Puts every state into one picture: one fetch succeeds, three fail with different codes and one
// stays open.
TEST_F(VoiceTranscriptsUiTest, EachStateOfATranscriptUnderTheReceivedNotes) {
    for (const Look& l : looks) {
        look(l);
        // The attachment ids repeat in each round. Old entries would make the count below 10 in
        // the second round, and fetchOf would return the finished ones.
        account.fetches.clear();
        openChat(VoiceTranscriptMode::automatic, notes());
        ASSERT_EQ(account.fetches.size(), 5u) << "every received note asks once it shows; the own one does not";
        fetchOf("att-t-ready").answer.complete(QStringLiteral("Oi! Chego às sete, guarda um lugar para mim."));
        // The three failures differ in their code alone. The first two codes have a text of their
        // own; "INTERNAL" has none and gets the general "Transcript unavailable."
        fetchOf("att-t-unreadable").answer.completeError(coded("TRANSCRIPTION_UNREADABLE"));
        fetchOf("att-t-busy").answer.completeError(coded("TRANSCRIPTION_BUSY"));
        fetchOf("att-t-other").answer.completeError(coded("INTERNAL"));
        settle();
        fitToContent();

        EXPECT_TRUE(item("voice-transcript-text-att-t-ready"));
        EXPECT_TRUE(item("voice-transcript-loading-att-t-loading"));
        EXPECT_TRUE(item("voice-transcript-start-att-t-busy")) << "a failure offers another try";
        EXPECT_FALSE(item("voice-transcript-att-t-own")) << "own notes show none";
        const QStringList shown = texts();
        // One text for each state, plus the heading over a finished transcript and the button that
        // starts another try.
        const std::vector<const char*> expected = l.english ? std::vector<const char*>{"Transcript", "Transcribing…",
                                                                                "Could not recognize speech.",
                                                                                "Server busy. Try again shortly.",
                                                                                "Transcript unavailable.", "Transcribe"}
                                          : std::vector<const char*>{"Transcrição", "Transcrevendo…",
                                                                                "Não foi possível reconhecer a fala.",
                                                                                "Servidor ocupado. Tente em instantes.",
                                                                                "Transcrição indisponível.", "Transcrever"};
        // Decoded as UTF-8 because of the accents and the ellipsis; as Latin-1 they would not
        // match.
        for (const char* text : expected) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
        }
        shoot(QStringLiteral("transcripts-") + l.suffix());
        // The fetch left open is answered, without a text, while its body still exists, so that
        // nothing waits on into the next round.
        fetchOf("att-t-loading").answer.complete(std::nullopt);
        object.reset();
        transcripts.reset();
        settle();
    }
}

// In manual mode neither showing the note nor starting its body may reach the account: start only
// brings up the question, and answering no leaves the list of fetches empty.
TEST_F(VoiceTranscriptsUiTest, ManualModeAsksBeforeTranscribing) {
    for (const Look& l : looks) {
        look(l);
        account.fetches.clear();
        openChat(VoiceTranscriptMode::manual, {notes().front()});
        fitToContent();
        // Fitted to a single note the window can be as low as 200, so a fixed height gives the
        // confirmation room.
        resize(420, 520);
        settle();
        EXPECT_TRUE(account.fetches.empty());
        shoot(QStringLiteral("transcript-manual-") + l.suffix());

        // The body is found by message id and attachment id together. The test works on this model
        // directly instead of clicking in the scene.
        VoiceNoteTranscriptModel* body = transcripts->body(QStringLiteral("t-ready"), QStringLiteral("att-t-ready"));
        ASSERT_TRUE(body);
        body->start();
        settle();
        // Either sign is enough: the visible item or the state of the model. The check of the
        // question's text below does need it on screen.
        ASSERT_TRUE(item("voice-transcript-confirmation") || body->confirming());
        EXPECT_TRUE(texts().contains(l.english ? QStringLiteral("Transcribe this voice message?")
                                               : QStringLiteral("Transcrever este áudio?")));
        shoot(QStringLiteral("transcript-confirmation-") + l.suffix());
        body->answer(false);
        settle();
        EXPECT_TRUE(account.fetches.empty());
        object.reset();
        transcripts.reset();
        settle();
    }
}

// Opens the sheet twice in each round, first with transcripts offered and then without, and
// compares which modes can be picked.
TEST_F(VoiceTranscriptsUiTest, TheSettingsRowAndItsSheet) {
    for (const Look& l : looks) {
        look(l);
        // Both values are set at the start because the round before ended with the offer switched
        // off.
        account.set([](FakeVoiceTranscriptAccount& a) {
            a.current = VoiceTranscriptMode::manual;
            a.offered = true;
        });
        openTile();
        EXPECT_EQ(item("voice-transcript-preference-subtitle")->property("text").toString(),
                  l.english ? QStringLiteral("When I tap") : QStringLiteral("Quando eu tocar"));
        shoot(QStringLiteral("transcript-setting-") + l.suffix());

        tile->tap();
        settle();
        ASSERT_TRUE(item("voice-transcript-mode-automatic"));
        EXPECT_TRUE(item("voice-transcript-mode-automatic")->isEnabled());
        shoot(QStringLiteral("transcript-setting-sheet-") + l.suffix());
        // Settling after the dismissal deletes the closed sheet, so the searches below find the
        // items of the second sheet and not those of the first.
        tile->dismiss();
        settle();

        // A server without transcripts: the line says so and `automatic` cannot be picked.
        account.set([](FakeVoiceTranscriptAccount& a) { a.offered = false; });
        tile->tap();
        settle();
        ASSERT_TRUE(item("voice-transcript-unavailable"));
        EXPECT_FALSE(item("voice-transcript-mode-automatic")->isEnabled());
        // Only the mode that needs the server is blocked; turning transcripts off has to stay
        // possible.
        EXPECT_TRUE(item("voice-transcript-mode-never")->isEnabled());
        shoot(QStringLiteral("transcript-setting-sheet-unavailable-") + l.suffix());
        tile->dismiss();
        settle();
        // The scene is bound to the tile, so it goes first.
        object.reset();
        tile.reset();
        settle();
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
