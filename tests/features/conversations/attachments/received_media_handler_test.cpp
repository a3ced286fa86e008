/*
 * Feeds messages to a real received-media handler and checks which attachments it copies to the
 * gallery, remembers as saved, keeps pending or reports as failed. A message passes the handler's
 * filters, its file is obtained from the fake downloads, and a scripted exporter makes the copy.
 * The fake preferences hold both the switch-on moment and the saved flags, so handlers made from
 * one harness share that memory. The fake clock is pumped after each event so that the waiting
 * work can go on.
 */
#include "attachment_saving_fakes.h"

#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "features/conversations/data/media_export/pictures_copy.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::conversations {
namespace {

using testing::attachmentOf;
using testing::FakeDownloads;
using testing::photo;
using testing::ScriptedExporter;
using testing::video;

const QString me = QStringLiteral("user-b");
const QString peer = QStringLiteral("user-a");
// Dereferencing is valid only because the user id is not empty; an empty one gives no key. The
// constant above must stay first, since these are initialized in order of declaration.
const QString key = *receivedMediaKey(QStringLiteral("dev-env"), me);
// 10:00 on the day the tests play.
const formatting::Instant switchedOn = *formatting::Instant::utc(2024, 1, 1, 10);

// By default the message comes from the other user at the exact switch-on moment, so it qualifies
// for saving unless a test changes something. The id follows the first attachment, "a" giving
// "m-a", and is taken before the list is moved away. An empty list is harmless, as value(0) then
// returns a default attachment.
ChatMessage message(QList<Attachment> attachments, formatting::Instant createdAt = switchedOn,
                    QString sender = peer) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m-") + attachments.value(0).id;
    fields.conversationId = QStringLiteral("c1");
    fields.senderId = std::move(sender);
    fields.content = QStringLiteral("olha");
    fields.createdAt = createdAt;
    fields.attachments = std::move(attachments);
    return ChatMessage(std::move(fields));
}

// Holds one handler and the fakes around it. The fakes are shared pointers that outlive a replaced
// handler, which lets a test imitate a restart by making another handler over the same
// preferences.
struct Harness {
    async::FakeClock clock;
    std::shared_ptr<FakeDownloads> downloads = std::make_shared<FakeDownloads>();
    std::shared_ptr<ScriptedExporter<ImageGalleryExportResult>> images =
        std::make_shared<ScriptedExporter<ImageGalleryExportResult>>();
    std::shared_ptr<ScriptedExporter<VideoGalleryExportResult>> videos =
        std::make_shared<ScriptedExporter<VideoGalleryExportResult>>();
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<MediaGalleryIssue> issue = std::make_shared<MediaGalleryIssue>();
    std::shared_ptr<ReceivedMediaHandler> handler;

    explicit Harness(bool switchOn = true) {
        if (switchOn) turnOn(switchedOn);
        handler = make(me, key);
    }

    // The handler goes first, so that ending the held downloads as failures cannot start new
    // saves. The last pump lets the saves that were waiting on them run to their end.
    ~Harness() {
        handler.reset();
        while (downloads->heldCount() > 0) downloads->finishDownload(QStringLiteral("-"), false);
        clock.pump();
    }

    std::shared_ptr<ReceivedMediaHandler> make(const QString& user, std::optional<QString> k, bool gallery = true) {
        return ReceivedMediaHandler::create(user, std::move(k), gallery,
                                            {downloads, images, videos, preferences, issue});
    }

    // The switch is stored as its switch-on time in milliseconds, and turning it off removes the
    // entry. ASSERT_TRUE needs a void function and on failure leaves only this helper, not the
    // test that called it.
    void turnOn(formatting::Instant since) { ASSERT_TRUE(preferences->setInt(key, since.millisecondsSinceEpoch())); }
    void turnOff() { ASSERT_TRUE(preferences->remove(key)); }

    // Pumping lets the save run until it ends or reaches a held download or copy, so a check right
    // after this call sees a settled state.
    void receive(const ChatMessage& m) {
        handler->handle(m);
        clock.pump();
    }

    // Each attachment has its own flag next to the switch, stored under the key followed by
    // ":saved:" and the attachment id. A missing flag counts as not saved.
    bool savedFlag(const QString& attachmentId) const {
        return preferences->getBool(key + QStringLiteral(":saved:") + attachmentId).value_or(false);
    }
    int copies() const { return images->copies + videos->copies; }
};

TEST(ReceivedMediaKey, IsPerEnvironmentAndUserAndAbsentWhileSignedOut) {
    // The full key is pinned because the switch and the saved flags are stored under it: a
    // different derivation would no longer find what users have already stored.
    EXPECT_EQ(key, QStringLiteral("received-media-v1:0466299e920c9d7a1dadef9e1714359c9fb16edfc801f626a65c09cff250f5f8"));
    EXPECT_NE(receivedMediaKey(QStringLiteral("prod-env"), me), key);
    EXPECT_EQ(receivedMediaKey(QStringLiteral("dev-env"), QString()), std::nullopt);
}

TEST(ReceivedMediaHandler, SavesOnlyOthersPhotosAndVideosSentSinceTheSwitch) {
    Attachment pending = photo(QStringLiteral("p"));
    pending.status = AttachmentStatus::pending;
    // Apart from its file name this looks like an ordinary received PNG, so kind and type alone
    // could not keep it out of the gallery.
    const Attachment sticker = attachmentOf(QStringLiteral("s"), AttachmentKind::image, QStringLiteral("image/png"),
                                            QStringLiteral("sticker-v1-") + QString(64, QLatin1Char('a')) +
                                                QStringLiteral(".png"));
    // Built by hand because message() sets its own text, while a sticker message carries the
    // sticker text as its content.
    ChatMessage::Fields stickerFields;
    stickerFields.id = QStringLiteral("m-s");
    stickerFields.senderId = peer;
    stickerFields.content = message_texts::sticker;
    stickerFields.createdAt = switchedOn;
    stickerFields.attachments = {sticker};
    ChatMessage::Fields hiddenFields;
    hiddenFields.id = QStringLiteral("m-h");
    hiddenFields.senderId = peer;
    hiddenFields.createdAt = switchedOn;
    hiddenFields.attachments = {photo(QStringLiteral("h"))};
    hiddenFields.hiddenForMeAt = switchedOn;
    // Clearing the hidden mark leaves the deletion as the only reason to refuse this copy of the
    // message.
    ChatMessage::Fields deletedFields = hiddenFields;
    deletedFields.hiddenForMeAt.reset();
    deletedFields.deletedAt = switchedOn;

    struct Case {
        const char* name;
        ChatMessage message;
        int images;
        int videos;
    };
    // The switch-on moment itself counts as since the switch: a photo created at exactly 10:00 is
    // copied, one created just before is not.
    const Case cases[] = {
        {"a photo created at the switch-on moment", message({photo(QStringLiteral("a"))}), 1, 0},
        {"a video created later", message({video(QStringLiteral("v"))}, switchedOn.addMilliseconds(5)), 0, 1},
        {"a photo created a millisecond before", message({photo(QStringLiteral("a"))}, switchedOn.addMicroseconds(-1)),
         0, 0},
        {"the user's own photo", message({photo(QStringLiteral("a"))}, switchedOn, me), 0, 0},
        {"a sticker", ChatMessage(stickerFields), 0, 0},
        {"a message hidden for the user", ChatMessage(hiddenFields), 0, 0},
        {"a deleted message", ChatMessage(deletedFields), 0, 0},
        {"a document and an empty or unfinished photo",
         message({attachmentOf(QStringLiteral("d"), AttachmentKind::document, QStringLiteral("application/pdf"),
                               QStringLiteral("a.pdf")),
                  attachmentOf(QStringLiteral("e"), AttachmentKind::image, QStringLiteral("image/jpeg"),
                               QStringLiteral("e.jpg"), 0),
                  pending}),
         0, 0},
        {"a photo and a video side by side", message({photo(QStringLiteral("a")), video(QStringLiteral("v"))}), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The files of all the cases are already cached, so a count of zero comes from the
        // handler's rules and not from a file that is missing.
        h.downloads->cached = {QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("h"),
                               QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("p")};
        h.receive(c.message);
        EXPECT_EQ(h.images->copies, c.images);
        EXPECT_EQ(h.videos->copies, c.videos);
        // The photo and video side by side must start 1 + 1 = 2 downloads, while a refused message
        // must start none.
        EXPECT_EQ(h.downloads->starts.size(), static_cast<size_t>(c.images + c.videos))
            << "nothing that is not saved is downloaded for saving";
    }
}

TEST(ReceivedMediaHandler, APhotoShownInAChatAndDeliveredLiveIsCopiedOnceEvenAcrossHandlers) {
    Harness h;
    // Holding the download keeps the first save running while the same message is delivered again.
    h.downloads->holdDownloads = true;
    const ChatMessage m = message({photo(QStringLiteral("a"))});
    h.receive(m);
    h.receive(m);
    EXPECT_EQ(h.downloads->starts.size(), 1u) << "the second delivery joins the running save";
    h.downloads->finishDownload(QStringLiteral("a"), true);
    h.clock.pump();
    EXPECT_EQ(h.copies(), 1);
    EXPECT_TRUE(h.savedFlag(QStringLiteral("a")));

    // A new handler (a restart, a new session of the same user) reads the stored flag.
    h.downloads->holdDownloads = false;
    // The new handler has no memory of the first one's saves; only the preferences, which both
    // share, can tell it that "a" was copied.
    h.handler = h.make(me, key);
    h.receive(m);
    EXPECT_EQ(h.copies(), 1);
}

TEST(ReceivedMediaHandler, AFileHeldBackByTheDownloadRulesIsSavedWhenItArrives) {
    Harness h;
    // The video is not in the cache and no download is held, so the save ends without a file and
    // the video is kept as pending.
    h.receive(message({video(QStringLiteral("v"))}));
    EXPECT_EQ(h.copies(), 0);
    EXPECT_EQ(h.handler->pendingCount(), 1);

    // News of another file must neither copy the waiting video nor make the handler forget it.
    h.downloads->fileArrived(QStringLiteral("other"));
    h.clock.pump();
    EXPECT_EQ(h.copies(), 0);
    h.downloads->fileArrived(QStringLiteral("v"));
    h.clock.pump();
    EXPECT_EQ(h.videos->copies, 1);
    EXPECT_EQ(h.handler->pendingCount(), 0);
}

TEST(ReceivedMediaHandler, OnlyTheNewestPendingMediaAreKept) {
    Harness h;
    // The loop includes maxPending itself, so one photo more than the limit is received. With a
    // limit of 3 that would be p0 to p3, and p0 would be dropped.
    for (int i = 0; i <= ReceivedMediaHandler::maxPending; ++i) {
        h.receive(message({photo(QStringLiteral("p%1").arg(i))}));
    }
    EXPECT_EQ(h.handler->pendingCount(), ReceivedMediaHandler::maxPending);
    for (int i = 0; i <= ReceivedMediaHandler::maxPending; ++i) {
        h.downloads->cached.insert(QStringLiteral("p%1").arg(i));
    }
    // Filling the cache directly announces nothing, so one signal is sent by hand once all the
    // files are there. The handler must then go through its whole pending list, not just one
    // entry.
    emit h.downloads->changed();
    h.clock.pump();
    EXPECT_EQ(h.images->copies, ReceivedMediaHandler::maxPending);
    EXPECT_FALSE(h.savedFlag(QStringLiteral("p0"))) << "the oldest was forgotten";
    EXPECT_TRUE(h.savedFlag(QStringLiteral("p1")));
}

// The switch is tested again after every wait and right before the copy: what happens to it while
// a save waits decides whether the file is copied.
TEST(ReceivedMediaHandler, ASaveStopsWhenTheSwitchChangedWhileItWaited) {
    // The point at which the save is held: before its file has come, or after that, when the
    // exporter has been asked for the copy.
    enum class Wait { download, copy };
    struct Case {
        const char* name;
        Wait wait;
        bool offAndOnAgain;
    };
    const Case cases[] = {
        {"switched off while the video downloads", Wait::download, false},
        {"switched off and on again while it downloads", Wait::download, true},
        {"switched off right before the copy", Wait::copy, false},
        {"switched off and on again right before the copy", Wait::copy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Only one of the two waits is held in each case, and the video is cached so that the copy
        // case gets past its download.
        h.downloads->holdDownloads = c.wait == Wait::download;
        h.videos->hold = c.wait == Wait::copy;
        h.downloads->cached.insert(QStringLiteral("v"));
        h.receive(message({video(QStringLiteral("v"))}, switchedOn.addMilliseconds(10)));
        h.turnOff();
        // The video was created 10 ms after the first switch-on and the new one is at 1 ms, so its
        // date still passes (10 is later than 1). Only noticing that the stored moment changed
        // from 0 to 1 ms can stop this save.
        if (c.offAndOnAgain) h.turnOn(switchedOn.addMilliseconds(1));
        if (c.wait == Wait::download) {
            h.downloads->finishDownload(QStringLiteral("v"), true);
        } else {
            // The exporter is released with the answer saved, so the expected zero copies depend
            // on the switch being tested again after this wait.
            h.videos->finish(VideoGalleryExportResult::saved);
        }
        h.clock.pump();
        EXPECT_EQ(h.copies(), 0);
        EXPECT_FALSE(h.savedFlag(QStringLiteral("v")));
        if (c.wait == Wait::download) {
            EXPECT_TRUE(h.videos->calls.empty()) << "the save stops before it asks for the copy";
        }
    }
}

TEST(ReceivedMediaHandler, NothingIsSavedOnceTheHandlerIsLetGo) {
    Harness h;
    h.downloads->holdDownloads = true;
    h.receive(message({photo(QStringLiteral("a"))}));
    // Lets go of the harness's handler while its save waits for the download; the file that then
    // arrives must not be copied.
    h.handler.reset();
    h.downloads->finishDownload(QStringLiteral("a"), true);
    h.clock.pump();
    EXPECT_EQ(h.copies(), 0);
}

TEST(ReceivedMediaHandler, WithoutAUserAKeyOrAGalleryTheHandlerDoesNothing) {
    Harness h;
    h.downloads->cached.insert(QStringLiteral("a"));
    // The cases share one harness, whose own handler receives no message here, so a download or
    // copy started by any of the three would show up in the counts.
    const struct {
        const char* name;
        std::shared_ptr<ReceivedMediaHandler> handler;
    } cases[] = {
        {"no user", h.make(QString(), key)},
        {"no key", h.make(me, std::nullopt)},
        {"no media gallery", h.make(me, key, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.handler->handle(message({photo(QStringLiteral("a"))}));
        h.clock.pump();
        EXPECT_TRUE(h.downloads->starts.empty());
        EXPECT_EQ(h.copies(), 0);
    }
}

TEST(ReceivedMediaHandler, AFailedSaveShowsTheIssueUntilALaterSaveSucceeds) {
    Harness h;
    h.downloads->cached = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QString failure = ReceivedMediaHandler::failureText();

    // The user is shown the handler's own failure text, which is why the check compares with
    // failureText() and not with the text of this exception.
    h.images->answer = std::make_exception_ptr(MediaSaveFileException(QStringLiteral("Pasta Imagens indisponível.")));
    h.receive(message({photo(QStringLiteral("a"))}));
    EXPECT_EQ(h.issue->text(), failure);
    EXPECT_FALSE(h.savedFlag(QStringLiteral("a")));

    // The issue left by "a" must survive this answer for "b", which is neither a failure nor a
    // success.
    h.images->answer = ImageGalleryExportResult::unavailable;
    h.receive(message({photo(QStringLiteral("b"))}));
    EXPECT_EQ(h.issue->text(), failure) << "an answer other than saved leaves no trace";

    h.images->answer = ImageGalleryExportResult::saved;
    // The failed attempt stored no flag, so the same photo is tried again, and its success also
    // clears the issue.
    h.receive(message({photo(QStringLiteral("a"))}));
    EXPECT_EQ(h.issue->text(), std::nullopt);
    EXPECT_TRUE(h.savedFlag(QStringLiteral("a")));

    // The copy was made but its flag could not be stored: it would be copied again, so say so.
    h.preferences->failNextWrite();
    // The previous save cleared the issue, so the text found now can come only from this one.
    h.receive(message({photo(QStringLiteral("c"))}));
    EXPECT_EQ(h.issue->text(), failure);
}

}  // namespace
}  // namespace trivalo::conversations
