/*
 * Checks how queued voice notes stand in for messages until the server's copy arrives. One test
 * decides which message confirms a queued batch, one merges the waiting notes into the
 * conversation's message list, and one maps an upload status to what its menu offers. The batches
 * start as the same kind of queued note and are altered field by field.
 */
#include "features/conversations/presentation/chat/voice/chat_voice_upload_batch.h"

#include "voice_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {
namespace {

// One string shows both which messages are present and their order, so a single comparison covers
// the two.
QString ids(const QList<ChatMessage>& messages) {
    QStringList out;
    for (const ChatMessage& m : messages) out << m.id();
    return out.join(',');
}

TEST(PendingVoiceConfirmation, OnlyTheUsersOwnCopyByClientIdOrUploadedAttachmentConfirms) {
    // Each call alters its own new batch b1 with client id c1, so no case sees another's change.
    const auto batchWith = [](std::function<void(ChatVoiceUploadBatch&)> change) {
        ChatVoiceUploadBatch batch = queuedNote(QStringLiteral("b1"), QStringLiteral("c1"));
        change(batch);
        return batch;
    };
    const ChatVoiceUploadBatch plain = batchWith([](auto&) {});
    // As if the upload had finished: from here on the attachment id s1 can confirm the note even
    // when the client id differs.
    const ChatVoiceUploadBatch uploaded = batchWith([](auto& b) { b.items.front().uploadedAttachmentId = "s1"; });
    const ChatVoiceUploadBatch noClientId = batchWith([](auto& b) {
        b.clientId.clear();
        b.items.front().uploadedAttachmentId = "s1";
    });
    // A message is written as its id, sender, attachments and client id, with the conversation
    // added only where it differs. Either match is enough, the client id or the uploaded
    // attachment, but sender, signed-in user and conversation must fit as well.
    const struct {
        const char* name;
        ChatVoiceUploadBatch batch;
        VoiceMsg message;
        std::optional<QString> user;
        bool confirms;
    } cases[] = {
        // The server answers with the client id before the queue learns the attachment's id.
        {"client id, attachment id not known yet", plain, {"m1", voiceMe, {voiceAttachment("x")}, "c1"}, voiceMe, true},
        {"uploaded attachment, other client id", uploaded, {"m1", voiceMe, {voiceAttachment("s1")}, "c9"}, voiceMe, true},
        {"uploaded attachment, no client id", noClientId, {"m1", voiceMe, {voiceAttachment("s1")}, ""}, voiceMe, true},
        {"another attachment", uploaded, {"m1", voiceMe, {voiceAttachment("s2")}, "c9"}, voiceMe, false},
        {"attachment id not known and other client id", plain, {"m1", voiceMe, {voiceAttachment("s1")}, "c9"},
         voiceMe, false},
        // Empty client ids on both sides say nothing about the note.
        {"both client ids empty", batchWith([](auto& b) { b.clientId.clear(); }), {"m1", voiceMe, {}, ""}, voiceMe,
         false},
        {"another sender with the client id", plain, {"m1", voicePeer, {voiceAttachment("x")}, "c1"}, voiceMe, false},
        {"another sender with the attachment", uploaded, {"m1", voicePeer, {voiceAttachment("s1")}, "c9"}, voiceMe,
         false},
        {"another conversation", plain,
         {"m1", voiceMe, {voiceAttachment("x")}, "c1", QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb")}, voiceMe, false},
        {"nobody signed in", plain, {"m1", voiceMe, {voiceAttachment("x")}, "c1"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(confirmsQueuedVoice(c.message.make(), c.batch, c.user), c.confirms) << c.name;
    }
}

TEST(PendingVoicePresentation, TheListComesBackSharedUntilANoteIsAddedAndIsNeverChanged) {
    const QList<ChatMessage> listed{VoiceMsg{"m1", voicePeer, {}, "", voiceChat, false, false, 1}.make(),
                                    VoiceMsg{"m9", voicePeer, {}, "", voiceChat, false, false, 9}.make()};
    const formatting::Instant opened = *formatting::Instant::utc(2024, 1, 1, 0, 30);
    ChatVoiceUploadBatch cancelled = queuedNote(QStringLiteral("b0"), QStringLiteral("c0"));
    // A cancelled batch is no longer waiting to be sent, so it adds nothing to the list.
    cancelled.status = ChatVoiceUploadStatus::cancelled;
    // Two voice files, or one with a caption, are an ordinary upload.
    ChatVoiceUploadBatch twoFiles = queuedNote(QStringLiteral("b2"), QStringLiteral("c2"));
    twoFiles.items.push_back(twoFiles.items.front());

    const QList<ChatMessage> same = presentPendingVoiceNotes({cancelled, twoFiles}, voiceChat, opened, listed, voiceMe);
    // QList shares its storage between copies until one is changed, so equal data pointers prove
    // that no copy was made. Comparing the contents alone would not show that.
    EXPECT_EQ(same.constData(), listed.constData()) << "nothing added: the very same list";

    // Passed after b1 although it was created earlier, so the result shows whether notes are
    // placed by time or merely in the order given.
    ChatVoiceUploadBatch early = queuedNote(QStringLiteral("b3"), QStringLiteral("c3"));
    early.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, 1);
    const QList<ChatMessage> grown =
        presentPendingVoiceNotes({queuedNote(QStringLiteral("b1"), QStringLiteral("c1")), early}, voiceChat, opened,
                                 listed, voiceMe);
    // The notes land between m1 and m9, b3 ahead of b1, each under its batch id with the
    // voice-outbox prefix.
    EXPECT_EQ(ids(grown), "m1,voice-outbox:b3,voice-outbox:b1,m9");
    EXPECT_NE(grown.constData(), listed.constData());
    EXPECT_EQ(ids(listed), "m1,m9") << "the given list is left as it was";
}

TEST(PendingVoiceStatusMenu, RetryOnlyAfterAFailureAndDiscardNotWhileTheMessageIsCreated) {
    using S = ChatVoiceUploadStatus;
    // Failed is the one status here that offers a retry, and creatingMessage the one that blocks
    // discarding. Cancelled has no row, as the list test above shows that such a note is not
    // presented.
    const struct {
        S status;
        PendingVoiceStatus expected;
    } cases[] = {
        {S::pending, {.failed = false, .retryOffered = false, .discardEnabled = true}},
        {S::uploading, {.failed = false, .retryOffered = false, .discardEnabled = true}},
        {S::creatingMessage, {.failed = false, .retryOffered = false, .discardEnabled = false}},
        {S::failed, {.failed = true, .retryOffered = true, .discardEnabled = true}},
    };
    // The status is a scoped enum, which does not print by itself, so the failure text shows its
    // number.
    for (const auto& c : cases) EXPECT_EQ(pendingVoiceStatus(c.status), c.expected) << int(c.status);
}

}  // namespace
}  // namespace trivalo::conversations::testing
