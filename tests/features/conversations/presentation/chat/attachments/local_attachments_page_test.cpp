/*
 * Checks what becomes of samples sent from the attachment menu on a chat page that keeps them in
 * an in-memory record. LocalChat fills the page's callbacks with counters and recording lists, so
 * a test sends samples, runs a frame and compares what the page shows, copies, finds and opens.
 * Those callbacks point back into the LocalChat, which must therefore be created before its page
 * and outlive it. A second test fills the record in API mode and expects the list to ignore it.
 */
#include "../../chat_page_test_support.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// A chat page of the local mode whose samples go into a real in-memory record.
struct LocalChat {
    ChatHarness h;
    std::shared_ptr<LocalMessageAttachments> local = std::make_shared<LocalMessageAttachments>();
    std::vector<QString> clipboard;
    std::vector<QString> opened;
    int ids = 0;
    // Minute of the fake clock, which moves on at each reading: 00:05, 00:06 and so on. QTime
    // takes minutes up to 59, so one LocalChat has 55 valid readings.
    int minute = 5;

    explicit LocalChat(bool apiMode = false) {
        h.apiMode = apiMode;
        h.historyEnabled = false;
        h.snapshot = listOf({Msg{QStringLiteral("m1"), peer, QStringLiteral("o projeto novo"), 1}.make()});
    }

    std::unique_ptr<ChatPageModel> page() {
        ChatPageModel::Sources s = h.sources();
        s.localAttachments = [this] { return local; };
        s.setClipboardText = [this](const QString& text) { clipboard.push_back(text); };
        s.openLocalAttachment = [this](const LocalAttachment& attachment) { opened.push_back(attachment.id); };
        s.attachments.newId = [this] { return QStringLiteral("local-%1").arg(++ids); };
        s.attachments.now = [this] { return QDateTime(QDate(2024, 1, 1), QTime(0, minute++), Qt::UTC); };
        s.attachments.addLocalSample = [this](const ChatMessage& message, const LocalAttachment& attachment) {
            local->addMessage(message, attachment);
        };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
    }

    static void send(ChatPageModel& page, LocalAttachmentType type, const char* id) {
        page.attachments()->showAttachmentOptions(type);
        page.attachments()->chooseSample(QString::fromLatin1(id));
    }
};

// Keeps the order of the list, so a comparison with the result checks the order of the messages
// too.
QStringList idsOf(const QList<ChatMessage>& messages) {
    QStringList ids;
    for (const ChatMessage& m : messages) ids.append(m.id());
    return ids;
}

TEST(ChatLocalAttachments, ASentSampleJoinsTheListAndIsCopiedSearchedAndOpenedByItsAttachment) {
    LocalChat c;
    auto page = c.page();
    LocalChat::send(*page, LocalAttachmentType::document, "project-pdf");
    LocalChat::send(*page, LocalAttachmentType::image, "sunset-card");
    c.h.frame();
    // A copy of the list, so the references taken from it below stay valid after the page drops
    // the document.
    const QList<ChatMessage> shown = page->presentedMessages();
    // The first send uses up two ids: its message takes local-1, local-2 goes elsewhere, and the
    // second message gets local-3. Stopping here on a mismatch also protects the indexing below.
    ASSERT_EQ(idsOf(shown), (QStringList{"m1", "local-1", "local-3"}));
    const ChatMessage& document = shown[1];
    const ChatMessage& image = shown[2];
    for (const ChatMessageRow& row : page->messageRows()) {
        if (row.identity == chatMessageIdentity(document)) {
            ASSERT_EQ(row.attachmentNames.size(), 1);
            EXPECT_TRUE(row.attachmentNames[0].contains(QStringLiteral("projeto.pdf")));
        }
    }

    page->startMessageSelection(document, false);
    page->toggleSelection(inChatSearchIdentity(image));
    page->copySelectedMessages();
    // In a copy a document stands as its file name and an image as a placeholder, with a blank
    // line between the two messages.
    EXPECT_EQ(c.clipboard, std::vector<QString>{QStringLiteral("projeto.pdf\n\n[Imagem]")});

    page->openLocalAttachment(chatMessageIdentity(image));
    page->openLocalAttachment(chatMessageIdentity(shown[0]));  // no local attachment
    EXPECT_EQ(c.opened, std::vector<QString>{QStringLiteral("sunset-card")});

    // A document matches by its name; an image never does.
    page->header()->openSearch();
    // Case is ignored: the capitals find both "o projeto novo" in m1 and the file name
    // projeto.pdf, hence two matches.
    page->header()->editSearch(QStringLiteral("PROJETO"));
    c.h.frame();
    EXPECT_EQ(page->search()->counterText(), QStringLiteral("1/2"));
    page->header()->editSearch(QStringLiteral("sol"));
    c.h.frame();
    EXPECT_THAT(page->search()->counterText(), ::testing::AnyOf(QStringLiteral("0/0"), QStringLiteral("…")));
    page->header()->closeSearch();
    c.h.frame();

    // Deleted from the record: the message leaves the list.
    c.local->remove(document.conversationId(), document);
    c.h.frame();
    EXPECT_EQ(idsOf(page->presentedMessages()), (QStringList{"m1", "local-3"}));
}

TEST(ChatLocalAttachments, InApiModeTheRecordIsNotRead) {
    LocalChat c(true);
    // Recorded before the page exists, so a page that did read the record would have the message
    // from its first frame.
    c.local->addMessage(Msg{QStringLiteral("x"), me, QString(), 2, QStringLiteral("cx")}.make(),
                        builtInLocalAttachments().front());
    auto page = c.page();
    c.h.frame();
    EXPECT_EQ(idsOf(page->presentedMessages()), QStringList{"m1"});
}

}  // namespace
}  // namespace trivalo::conversations::testing
