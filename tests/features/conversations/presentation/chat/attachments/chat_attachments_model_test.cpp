/*
 * Drives the chat page's attachment actions from the user's choice to the message that results. A
 * test opens an action, answers the fake picker, camera or sticker sheet held by `AttachHarness`,
 * pumps the harness clock so the waiting work goes on, and then reads the transfers, sent
 * messages, notices and batches. Between opening and answering, many tests change the session, the
 * reply target or the store, to show that the context is checked again when the answer comes.
 * `uploading()` is the flag for a running action, so tests also check that it falls back to false.
 * The last test covers the attachment button model alone, without a harness.
 */
#include "chat_attachments_test_support.h"

#include "core/platform/file_picker.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace trivalo::conversations::testing {
namespace {

using T = LocalAttachmentType;

// Tests compare this with the whole list of notices, so a refusal that spoke twice would fail as
// well as one that stayed silent.
const QString refusedText = QStringLiteral("O ficheiro selecionado não pode ser enviado.");
const QString countText = QStringLiteral("Selecione entre 1 e 10 ficheiros.");

// `h` is declared before `page`, so the page is destroyed first. The page's sources hold lambdas
// that capture the harness by pointer, so the harness must outlive it.
class ChatAttachments : public ::testing::Test {
protected:
    AttachHarness h;
    std::unique_ptr<ChatPageModel> page = h.page();
    ChatAttachmentsModel& attachments() { return *page->attachments(); }
    // Opens an action and leaves it waiting. The test still has to answer the pick or the photo,
    // and until then the page counts the action as running.
    void choose(T type) {
        attachments().showAttachmentOptions(type);
        h.clock.pump();
    }
};

// Checks the upper bound from both sides: ten files share one message with ten attachment ids, and
// an eleventh file stops the whole pick.
TEST_F(ChatAttachments, TenFilesMakeOneMessageAndElevenSendNothing) {
    QStringList ten;
    for (int i = 0; i < 10; ++i) ten << h.file(QStringLiteral("f%1.pdf").arg(i), "pdf");
    choose(T::document);
    h.answerPick(ten);
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_EQ(h.server->sent[0].attachmentIds.size(), 10);
    EXPECT_EQ(h.server->sent[0].conversationId, chatId);
    EXPECT_TRUE(h.notices.empty());
    EXPECT_FALSE(attachments().uploading());

    // Uses the same ten paths plus one more, so the count is the only thing that differs from the
    // pick that went through.
    QStringList eleven = ten;
    eleven << h.file(QStringLiteral("f10.pdf"), "pdf");
    choose(T::document);
    h.answerPick(eleven);
    EXPECT_EQ(h.server->sent.size(), 1u);
    // Still the ten of the first pick: the count is checked before any transfer starts, so the
    // first ten of the eleven are not uploaded either.
    EXPECT_EQ(h.transfers->uploaded.size(), 10u);
    EXPECT_EQ(h.notices, std::vector<QString>{countText});

    choose(T::document);
    // An empty list is an answer with zero files. It differs from `std::nullopt`, which the
    // harness uses to close picks nobody answered.
    h.answerPick({});
    EXPECT_EQ(h.notices.back(), countText);
    EXPECT_FALSE(attachments().uploading());
}

// What each picked file is sent as, or that the whole pick is refused.
TEST_F(ChatAttachments, PickedFilesAreTypedAndTheFirstRefusalEndsThePick) {
    // Sixty-four characters is the length of a sticker id, which is a SHA-256 in hex. The last row
    // uses it to build a name shaped like a sticker's own file; a picked picture with such a name
    // must go out with `photo-` in front, so that it differs from a sent sticker.
    const QString hex64(64, QLatin1Char('b'));
    // Several refusals have a single cause. `photo.heic` holds JPEG bytes and fails by its
    // extension, `photo.png` has an accepted extension and fails by its bytes, and `empty.pdf`
    // fails because it has no bytes, though a document is otherwise taken even without an
    // extension.
    const struct {
        T type;
        QString name;
        QByteArray bytes;
        const char* mime;  // null: refused
        QString sentName;
    } cases[] = {
        {T::document, QStringLiteral("notes"), "texto", "application/octet-stream", QStringLiteral("notes")},
        {T::image, QStringLiteral("photo.heic"), jpegHead, nullptr, {}},
        {T::image, QStringLiteral("photo.jpg"), jpegHead, "image/jpeg", QStringLiteral("photo.jpg")},
        // The extension alone does not make a picture: the bytes must be of that type.
        {T::image, QStringLiteral("photo.png"), jpegHead, nullptr, {}},
        {T::image, QStringLiteral("fake.jpg"), "not an image at all", nullptr, {}},
        {T::audio, QStringLiteral("song.mp3"), oggHead, nullptr, {}},
        {T::audio, QStringLiteral("a.ogg"), oggHead, "audio/ogg", QStringLiteral("a.ogg")},
        {T::audio, QStringLiteral("b.mp3"), id3Head, "audio/mpeg", QStringLiteral("b.mp3")},
        {T::video, QStringLiteral("clip.mov"), "moov", "video/quicktime", QStringLiteral("clip.mov")},
        {T::video, QStringLiteral("clip.avi"), "RIFF", nullptr, {}},
        {T::document, QStringLiteral("empty.pdf"), QByteArray(), nullptr, {}},
        {T::image, QStringLiteral("sticker-v1-") + hex64 + QStringLiteral(".png"), pngHead, "image/png",
         QStringLiteral("photo-sticker-v1-") + hex64 + QStringLiteral(".png")},
    };
    // The rows share one harness and one page, so a row also shows that the refusal or send before
    // it left nothing behind that blocks the next pick.
    for (const auto& c : cases) {
        h.transfers->uploaded.clear();
        h.notices.clear();
        // The sent messages are not cleared between rows, so each row compares with the count it
        // started from.
        const std::size_t before = h.server->sent.size();
        choose(c.type);
        h.answerPick({h.file(c.name, c.bytes)});
        if (c.mime) {
            // An assertion rather than an expectation, because the next lines index element 0. A
            // failure here ends the whole test, later rows included.
            ASSERT_EQ(h.transfers->uploaded.size(), 1u) << c.name.toStdString();
            EXPECT_EQ(h.transfers->uploaded[0].mimeType, QString::fromUtf8(c.mime)) << c.name.toStdString();
            EXPECT_EQ(h.transfers->uploaded[0].name, c.sentName);
            EXPECT_EQ(h.transfers->uploaded[0].kind, attachmentKindOf(c.type));
            // An audio file picked from disk is an ordinary attachment, so the flag must stay
            // false for the two accepted audio rows as well.
            EXPECT_FALSE(h.transfers->uploaded[0].voiceNote);
            EXPECT_EQ(h.server->sent.size(), before + 1);
        } else {
            // Refused files must not reach the transfer service at all; a message that was merely
            // held back after an upload would not be enough.
            EXPECT_TRUE(h.transfers->uploaded.empty()) << c.name.toStdString();
            EXPECT_EQ(h.server->sent.size(), before) << c.name.toStdString();
            EXPECT_EQ(h.notices, std::vector<QString>{refusedText}) << c.name.toStdString();
        }
        EXPECT_FALSE(attachments().uploading());
    }
}

// The picker offers what the type rules send, and nothing they would refuse after the pick.
TEST(ChatAttachmentFilters, ThePickerOffersExactlyTheFilesTheRulesAccept) {
    // The upper-case names check that the patterns cover both cases. `foto.heic` appears twice
    // because it is refused as an image but offered as a document.
    const struct {
        T type;
        const char* name;
        bool offered;
    } cases[] = {
        {T::image, "foto.jpg", true},   {T::image, "FOTO.PNG", true},   {T::image, "a.webp", true},
        {T::image, "b.gif", true},      {T::image, "foto.heic", false}, {T::image, "foto.bmp", false},
        {T::video, "clipe.mp4", true},  {T::video, "clipe.MOV", true},  {T::video, "c.webm", true},
        {T::video, "clipe.mkv", false}, {T::video, "clipe.avi", false}, {T::audio, "som.mp3", true},
        {T::audio, "voz.ogg", true},    {T::audio, "som.wav", false},   {T::document, "notas", true},
        {T::document, "a.pdf", true},   {T::document, "foto.heic", true},
    };
    for (const auto& c : cases) {
        const QStringList filters = ChatAttachmentsModel::fileFilters(c.type);
        // The parsing below reads only the first filter, so a second entry would go unchecked.
        ASSERT_EQ(filters.size(), 1) << c.name;
        // "Label (*.a *.b)": the patterns between the parentheses.
        const QString& filter = filters.first();
        // For example, "X (*.a *.b)" is cut after the last opening parenthesis to "*.a *.b)",
        // loses its final character, and is split into "*.a" and "*.b". Searching from the end
        // keeps a parenthesis inside the label from confusing the cut.
        const QStringList patterns =
            filter.mid(filter.lastIndexOf(u'(') + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
        const QString name = QString::fromLatin1(c.name);
        // The converted wildcard is anchored, so a pattern must match the whole name, and matching
        // is case-sensitive. `FOTO.PNG` therefore passes only if the filter itself covers the
        // upper-case form.
        const bool matched = std::any_of(patterns.begin(), patterns.end(), [&name](const QString& pattern) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
        });
        EXPECT_EQ(matched, c.offered) << c.name << " in " << filter.toStdString();
        // An offered name must also get a MIME type from the type rules, or the user could pick a
        // file that is then refused. Audio rows are checked against the filter only.
        if (c.offered && c.type != T::audio) {
            EXPECT_TRUE(attachmentMimeType(attachmentExtension(name), c.type).has_value()) << c.name;
        }
    }
}

TEST_F(ChatAttachments, APickerThatCannotOpenSaysSoAndTheNextPickStillWorks) {
    choose(T::document);
    ASSERT_EQ(h.pickAnswers.size(), 1u);
    // Completes the pick with an exception instead of a value, so the error surfaces where the
    // page awaits the picker's answer.
    h.pickAnswers.back().completeError(std::make_exception_ptr(platform::FilePickerUnavailable()));
    h.clock.pump();
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Não foi possível abrir a escolha de ficheiros.")});
    EXPECT_FALSE(attachments().uploading());
    EXPECT_TRUE(h.server->sent.empty());

    choose(T::document);
    // The failed pick is already completed, so `answerPick` passes over it and answers the second
    // one.
    h.answerPick({h.file(QStringLiteral("notas.pdf"), "pdf")});
    EXPECT_EQ(h.server->sent.size(), 1u);
    // Still the one notice from the failed opening; a pick that succeeds adds none.
    EXPECT_EQ(h.notices.size(), 1u);
}

TEST_F(ChatAttachments, OneRefusedFileAmongGoodOnesSendsNone) {
    choose(T::image);
    // The good file comes first on purpose. If files were staged one by one, `a.jpg` would already
    // be in the queue when `b.png` is refused.
    h.answerPick({h.file(QStringLiteral("a.jpg"), jpegHead), h.file(QStringLiteral("b.png"), jpegHead)});
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
    EXPECT_EQ(h.notices, std::vector<QString>{refusedText});
}

TEST_F(ChatAttachments, OneActionAtATimeAndNoneDuringATextSend) {
    // The pick is left unanswered, and an open picker is enough to count as the running action.
    choose(T::document);
    ASSERT_TRUE(attachments().uploading());
    EXPECT_FALSE(page->mediaAllowed());
    EXPECT_FALSE(page->stickersAllowed());
    // Neither of these calls may open anything: the single pick counted below is the document pick
    // from the start of the test.
    choose(T::image);
    attachments().showAttachmentOptions(T::camera);
    h.clock.pump();
    EXPECT_EQ(h.picks.size(), 1u);
    EXPECT_TRUE(h.cameraOpens.empty());

    // Answering ends the action, which must give media back to the page before the second half of
    // the test.
    h.answerPick({h.file(QStringLiteral("x.txt"), "x")});
    EXPECT_FALSE(attachments().uploading());
    EXPECT_TRUE(page->mediaAllowed());

    // A text send in flight holds every attachment action back.
    type(*page, QStringLiteral("oi"));
    h.historyEnabled = false;
    page->composer()->send();
    h.clock.pump();
    // Confirms that the send is still open after the pump; without this the last check would not
    // show that a running send blocks the pick.
    ASSERT_TRUE(page->sending());
    choose(T::document);
    EXPECT_EQ(h.picks.size(), 1u);
}

TEST_F(ChatAttachments, TheCaptionIsTheComposerTextAtTheStartAndIsClearedOnlyIfUnchanged) {
    // Keeps the upload waiting inside the fake, which gives the test time to type before the batch
    // finishes.
    h.transfers->hold = true;
    // The surrounding spaces are there to show that the caption is trimmed: "  legenda  " is sent
    // as "legenda".
    type(*page, QStringLiteral("  legenda  "));
    choose(T::document);
    h.answerPick({h.file(QStringLiteral("a.pdf"), "pdf")});
    // Typed while the upload runs: the new text stays.
    type(*page, QStringLiteral("outra coisa"));
    // The caption was taken when the action started, so the message carries the old text although
    // the composer now holds another.
    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("legenda"));
    EXPECT_EQ(page->composer()->text(), QStringLiteral("outra coisa"));

    // Left alone: the composer and its draft are cleared.
    choose(T::document);
    // `hold` is still set, so this upload waits too, but nothing is typed meanwhile and the
    // composer may be cleared.
    h.answerPick({h.file(QStringLiteral("b.pdf"), "pdf")});
    h.transfers->releaseAll();
    h.clock.pump();
    ASSERT_EQ(h.server->sent.size(), 2u);
    EXPECT_EQ(h.server->sent[1].content, QStringLiteral("outra coisa"));
    EXPECT_EQ(page->composer()->text(), QString());
    // The draft is checked apart from the composer, since a draft left behind could bring back
    // text that was already sent as a caption.
    EXPECT_EQ(h.drafts->textFor(page->draftKey()), QString());
}

TEST_F(ChatAttachments, APickAnsweredAfterTheSessionChangedIsDropped) {
    choose(T::document);
    // Another user signs in while the picker is open, and the page is told before the answer
    // comes.
    h.auth = AuthState::signedIn(QStringLiteral("user-other"), 4);
    page->authChanged(h.auth);
    h.answerPick({h.file(QStringLiteral("a.pdf"), "pdf")});
    // The late answer is a valid file, so only the session change can stop it. It is dropped
    // silently, without a notice to the new user.
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
    EXPECT_TRUE(h.notices.empty());
    EXPECT_FALSE(attachments().uploading());
}

TEST_F(ChatAttachments, AFailedBatchSaysSoAndKeepsItsTile) {
    h.transfers->failNext = 1;
    type(*page, QStringLiteral("legenda"));
    choose(T::document);
    h.answerPick({h.file(QStringLiteral("a.pdf"), "pdf")});
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Não foi possível enviar os anexos.")});
    // The caption survives a failed batch, so the user does not lose the text.
    EXPECT_EQ(page->composer()->text(), QStringLiteral("legenda"));
    // The tiles are read after a rebuild, so that they show the batch as it stands after the
    // failure.
    page->rebuild();
    ASSERT_EQ(page->uploadTiles().size(), 1u);
    EXPECT_TRUE(page->uploadTiles()[0].failed);
}

TEST_F(ChatAttachments, TheCameraIsClosedWhileAReplyOrEditIsChosenOrACallRuns) {
    // Each setter brings about one condition that closes the camera. A missing call state counts
    // the same as a running call: when the state is unknown, the camera stays shut.
    const struct {
        const char* name;
        std::function<void(AttachHarness&)> set;
    } cases[] = {
        {"reply", [](AttachHarness& a) { a.snapshot.replyTarget = Msg{QStringLiteral("m1"), peer}.make(); }},
        {"edit", [](AttachHarness& a) { a.snapshot.editTarget = Msg{QStringLiteral("m1"), me}.make(); }},
        {"call", [](AttachHarness& a) { a.callState = ChatCallState{false, true, false}; }},
        {"no call state", [](AttachHarness& a) { a.callState.reset(); }},
        {"unavailable", [](AttachHarness& a) { a.available = false; }},
        {"local mode", [](AttachHarness& a) { a.apiMode = false; }},
    };
    for (const auto& c : cases) {
        // A new harness for each row, because the setters are never undone and would otherwise add
        // up. The condition is set before the page is built.
        AttachHarness a;
        c.set(a);
        auto p = a.page();
        p->attachments()->showAttachmentOptions(T::camera);
        a.clock.pump();
        EXPECT_TRUE(a.cameraOpens.empty()) << c.name;
        EXPECT_FALSE(p->attachments()->uploading()) << c.name;
    }
}

TEST_F(ChatAttachments, ACameraPhotoIsStagedAndClearsAnUnchangedComposer) {
    type(*page, QStringLiteral("olha"));
    choose(T::camera);
    ASSERT_EQ(h.cameraOpens.size(), 1u);
    EXPECT_TRUE(attachments().uploading());
    // The photo consists of bytes alone, so the name and type checked below, `Foto.jpg` and
    // `image/jpeg`, are supplied on the sending side.
    h.photos.back().complete(ChatCameraPhoto(jpegHead));
    h.clock.pump();
    ASSERT_EQ(h.server->sent.size(), 1u);
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("olha"));
    ASSERT_EQ(h.transfers->uploaded.size(), 1u);
    EXPECT_EQ(h.transfers->uploaded[0].name, QStringLiteral("Foto.jpg"));
    EXPECT_EQ(h.transfers->uploaded[0].mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(page->composer()->text(), QString());
    EXPECT_FALSE(attachments().uploading());
}

TEST_F(ChatAttachments, APhotoTakenAfterAReplyWasChosenIsNotSent) {
    choose(T::camera);
    // The reply is chosen while the camera is open. Opening it was allowed, so only a second check
    // after the photo can stop the send.
    h.snapshot.replyTarget = Msg{QStringLiteral("m1"), peer}.make();
    h.photos.back().complete(ChatCameraPhoto(jpegHead));
    h.clock.pump();
    EXPECT_TRUE(h.queue->batches().empty());
    EXPECT_TRUE(h.server->sent.empty());
    EXPECT_TRUE(h.notices.empty());
    EXPECT_FALSE(attachments().uploading());
}

TEST_F(ChatAttachments, AStickerIsStagedAsItsOwnFileAndLeavesTheComposer) {
    // The id is the hash of these bytes, and the sent file name further down is built from that
    // id.
    const QString id = h.favorites->addValid(pngHead + QByteArray("sticker"));
    type(*page, QStringLiteral("rascunho"));
    page->composer()->chooseSticker();
    h.clock.pump();
    ChatStickerPickerModel* picker = attachments().stickerPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->phase(), ChatStickerPickerModel::Phase::Ready);
    picker->choose(id);
    h.clock.pump();
    // The sheet is gone once the choice is handled, so `picker` must not be used from here on.
    EXPECT_EQ(attachments().stickerPicker(), nullptr);
    ASSERT_EQ(h.server->sent.size(), 1u);
    // A sticker message has its own fixed text. The composer's draft is neither used as a caption
    // nor cleared, unlike with a photo or a file.
    EXPECT_EQ(h.server->sent[0].content, QStringLiteral("Figurinha"));
    ASSERT_EQ(h.transfers->uploaded.size(), 1u);
    EXPECT_EQ(h.transfers->uploaded[0].name, QStringLiteral("sticker-v1-") + id + QStringLiteral(".png"));
    EXPECT_EQ(page->composer()->text(), QStringLiteral("rascunho"));
    EXPECT_FALSE(attachments().uploading());
}

TEST_F(ChatAttachments, AStickerChosenAfterTheStoreChangedIsNotSent) {
    const QString id = h.favorites->addValid(pngHead);
    page->composer()->chooseSticker();
    h.clock.pump();
    ChatStickerPickerModel* picker = attachments().stickerPicker();
    ASSERT_NE(picker, nullptr);
    int phaseChanges = 0;
    QObject::connect(picker, &ChatStickerPickerModel::phaseChanged, [&phaseChanges] { ++phaseChanges; });
    // Replaces the object behind the store source. The new store is empty, and the open sheet was
    // filled from the old one.
    h.favorites = std::make_shared<FakeStickerFavorites>();  // another account's store
    page->rebuild();
    EXPECT_EQ(phaseChanges, 1) << "the open sheet says so at the page's next build";
    picker->choose(id);
    h.clock.pump();
    EXPECT_TRUE(h.server->sent.empty());
    // The choice is ignored and the same sheet stays open to show the account change. The action
    // therefore still runs until the sheet is closed below.
    ASSERT_EQ(attachments().stickerPicker(), picker);
    EXPECT_EQ(picker->phase(), ChatStickerPickerModel::Phase::AccountChanged);
    picker->close();
    h.clock.pump();
    EXPECT_FALSE(attachments().uploading());
}

// The choice is checked again once the sheet answers: any of these meanwhile sends nothing.
TEST(ChatAttachmentsSticker, AChoiceWhoseContextChangedWhileThePickerWasOpenIsDropped) {
    // The changes get both harness and page, because some are page actions while others alter only
    // the state that the page reads through its sources.
    const struct {
        const char* name;
        std::function<void(AttachHarness&, ChatPageModel&)> change;
    } cases[] = {
        {"search opened", [](AttachHarness&, ChatPageModel& p) { p.openSearch(); }},
        {"reply chosen", [](AttachHarness& a, ChatPageModel&) { a.snapshot.replyTarget = Msg{QStringLiteral("m1"), peer}.make(); }},
        {"edit chosen", [](AttachHarness& a, ChatPageModel&) { a.snapshot.editTarget = Msg{QStringLiteral("m1"), me}.make(); }},
        {"connection lost", [](AttachHarness& a, ChatPageModel&) { a.available = false; }},
        {"session ended", [](AttachHarness& a, ChatPageModel& p) {
             a.auth = AuthState::signedIn(QStringLiteral("user-other"), 9);
             p.authChanged(a.auth);
         }},
        {"queue replaced", [](AttachHarness& a, ChatPageModel&) { a.newSession(); }},
    };
    for (const auto& c : cases) {
        AttachHarness h;
        const QString id = h.favorites->addValid(pngHead);
        auto page = h.page();
        page->composer()->chooseSticker();
        h.clock.pump();
        ChatStickerPickerModel* picker = page->attachments()->stickerPicker();
        ASSERT_NE(picker, nullptr) << c.name;
        c.change(h, *page);
        picker->choose(id);
        h.clock.pump();
        EXPECT_TRUE(h.server->sent.empty()) << c.name;
        // For the replaced queue, `h.queue` is already the new manager. The check on `sent` covers
        // both managers, as they share one fake server.
        EXPECT_TRUE(h.queue->batches().empty()) << c.name;
        EXPECT_TRUE(h.notices.empty()) << c.name;
        EXPECT_FALSE(page->attachments()->uploading()) << c.name;
    }
}

TEST_F(ChatAttachments, WithoutTheSessionsQueueNothingStarts) {
    // The page asks for the manager through a source that reads this member at each call, so a
    // page built earlier also finds it missing.
    h.queue = nullptr;
    choose(T::document);
    choose(T::camera);
    page->composer()->chooseSticker();
    h.clock.pump();
    EXPECT_TRUE(h.picks.empty());
    EXPECT_TRUE(h.cameraOpens.empty());
    EXPECT_EQ(attachments().stickerPicker(), nullptr);
    EXPECT_FALSE(attachments().uploading());
}

TEST_F(ChatAttachments, WithoutAStickerStoreTheButtonDoesNothing) {
    h.storeAvailable = false;
    page->composer()->chooseSticker();
    h.clock.pump();
    EXPECT_EQ(attachments().stickerPicker(), nullptr);
    EXPECT_FALSE(attachments().uploading());
}

TEST(ChatAttachmentsLocalMode, AudioNeedsTheServerAndOtherKindsOfferSamples) {
    AttachHarness h;
    // Set before the page is built, so the page is in local mode from the start.
    h.apiMode = false;
    auto page = h.page();
    page->attachments()->showAttachmentOptions(T::audio);
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("O envio de áudio requer ligação ao servidor.")});
    EXPECT_FALSE(page->attachments()->samplesOpen());
    page->attachments()->showAttachmentOptions(T::video);
    EXPECT_TRUE(page->attachments()->samplesOpen());
    // Videos get the document samples, while images get the two cards checked below.
    EXPECT_EQ(page->attachments()->sampleIds(), (QStringList{QStringLiteral("project-pdf"), QStringLiteral("notes-docx")}));
    page->attachments()->chooseSample(QStringLiteral("notes-docx"));
    EXPECT_EQ(h.samplesAdded, std::vector<QString>{QStringLiteral("notes-docx")});
    page->attachments()->showAttachmentOptions(T::image);
    EXPECT_EQ(page->attachments()->sampleIds(), (QStringList{QStringLiteral("sunset-card"), QStringLiteral("ocean-card")}));
    // Local mode must not fall through to the real file picker for any of the three kinds tried
    // here.
    EXPECT_TRUE(h.picks.empty());
}

TEST(ChatAttachmentsReview, TheSuggestedPhotoTakesExactlyOneValidImage) {
    // The bad bytes are still written under a `.jpg` name, so that row is refused for its content
    // and not for its extension.
    const struct {
        int files;
        QByteArray bytes;
        const char* notice;  // null: sent
    } cases[] = {
        {2, jpegHead, "Escolha uma única foto para enviar."},
        {1, QByteArray("nope"), "Essa imagem é inválida. Escolha outra foto."},
        {1, jpegHead, nullptr},
    };
    for (const auto& c : cases) {
        AttachHarness h;
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        parameters.suggestPhotoReview = true;
        // Built by hand because the harness's `page()` sets only the conversation, and this test
        // also needs the photo suggestion switched on.
        auto page = std::make_unique<ChatPageModel>(std::move(parameters), h.sources(), h.scroll());
        // Text that must stay out of the message: the accepted photo is sent with empty content
        // and leaves the composer as it was.
        type(*page, QStringLiteral("não é legenda"));
        page->applySuggestion();
        h.clock.pump();
        ASSERT_EQ(h.picks, std::vector<T>{T::image});
        QStringList paths;
        for (int i = 0; i < c.files; ++i) paths << h.file(QStringLiteral("p%1.jpg").arg(i), c.bytes);
        h.answerPick(paths);
        if (c.notice) {
            EXPECT_EQ(h.notices, std::vector<QString>{QString::fromUtf8(c.notice)});
            // A refused pick keeps the suggestion in place, so the user can try again; only a sent
            // photo removes it.
            EXPECT_TRUE(page->suggestionVisible());
        } else {
            ASSERT_EQ(h.server->sent.size(), 1u);
            EXPECT_EQ(h.server->sent[0].content, QString());
            EXPECT_FALSE(page->suggestionVisible());
            EXPECT_EQ(page->composer()->text(), QStringLiteral("não é legenda"));
        }
    }
}

TEST(PanoramaAttachmentButton, TheSheetAnswersOnceAndOnlyWhileTheComposerTakesInput) {
    PanoramaAttachmentButtonModel button;
    std::vector<QString> calls;
    PanoramaAttachmentButtonModel::Inputs inputs;
    inputs.enabled = true;
    // Media being off removes the camera from the sheet but not the document choice, which is
    // answered successfully below.
    inputs.mediaAllowed = false;
    inputs.onAttachment = [&](LocalAttachmentType type) { calls.push_back(toKey(type)); };
    inputs.onPoll = [&] { calls.push_back(QStringLiteral("poll")); };
    // No location callback is set, and that alone makes the location choice unavailable.
    button.setInputs(inputs);

    button.press();
    EXPECT_TRUE(button.sheetOpen());
    EXPECT_FALSE(button.buttonEnabled());
    EXPECT_FALSE(button.cameraOffered());
    EXPECT_TRUE(button.pollAvailable());
    EXPECT_FALSE(button.locationAvailable());
    button.press();  // a second press while open does nothing
    button.answer(QStringLiteral("camera"));  // not offered
    // Pressing again between answers ensures that the sheet is open for the next one, so each
    // answer is tried against an open sheet.
    button.press();
    button.answer(QStringLiteral("location"));  // no callback
    button.press();
    button.answer(QStringLiteral("document"));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("document")});

    button.press();
    inputs.enabled = false;  // a send started while the sheet was open
    button.setInputs(inputs);
    button.answer(QStringLiteral("poll"));
    // The poll callback is set, so only the disabled input explains why no second call is
    // recorded. The sheet closes all the same.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(button.sheetOpen());
    button.press();
    EXPECT_FALSE(button.sheetOpen());
}

}  // namespace
}  // namespace trivalo::conversations::testing
