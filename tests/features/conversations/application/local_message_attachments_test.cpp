/*
 * Checks the built-in attachments and the in-memory record of which attachment belongs to which
 * locally sent message. Messages are added per conversation, then looked up, listed, removed or
 * cleared through copies whose ids may differ from the recorded ones. A signal spy counts how
 * often the record says that a conversation changed, so both the contents and the silence of calls
 * without effect are checked.
 */
#include "features/conversations/application/attachment_registries.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

const QString a = QStringLiteral("conv-a");
const QString b = QStringLiteral("conv-b");

// The defaults put every message in conversation `a` from sender "me", so a test names these only
// when they are the difference it is about. The content stays unset, as these tests compare only
// references and times.
ChatMessage message(const QString& id, const QString& clientId, qint64 createdAtMs, const QString& conversation = a,
                    const QString& sender = QStringLiteral("me")) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.clientId = clientId;
    fields.conversationId = conversation;
    fields.senderId = sender;
    fields.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(createdAtMs);
    return ChatMessage(fields);
}

// An unknown id throws, so a mistyped id fails the test by name instead of attaching something
// else.
const LocalAttachment& builtIn(const char* id) {
    for (const LocalAttachment& attachment : builtInLocalAttachments()) {
        if (attachment.id == QLatin1String(id)) return attachment;
    }
    throw std::logic_error(id);
}

QStringList idsOf(const QList<ChatMessage>& messages) {
    QStringList ids;
    for (const ChatMessage& m : messages) ids.append(m.id());
    return ids;
}

TEST(LocalAttachment, TheBuiltInAttachmentsAndTheirCopyTexts) {
    const struct {
        const char* id;
        const char* name;
        LocalAttachmentType kind;
        std::optional<std::uint32_t> color;
        // Null stands for no label at all, which the loop turns into `nullopt`. An attachment with
        // an empty label would therefore not pass for an image.
        const char* sizeLabel;
        const char* copyText;
    } cases[] = {
        {"sunset-card", "Pôr do sol", LocalAttachmentType::image, 0xFFFFA726u, nullptr, "[Imagem]"},
        {"ocean-card", "Mar azul", LocalAttachmentType::image, 0xFF29B6F6u, nullptr, "[Imagem]"},
        {"project-pdf", "projeto.pdf", LocalAttachmentType::document, std::nullopt, "1,2 MB", "projeto.pdf"},
        {"notes-docx", "notas.docx", LocalAttachmentType::document, std::nullopt, "320 KB", "notas.docx"},
    };
    // Stops the test on a wrong count, because the loop below indexes both lists from 0 to 3.
    ASSERT_EQ(builtInLocalAttachments().size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        const LocalAttachment& attachment = builtInLocalAttachments()[i];
        EXPECT_EQ(attachment.id, QLatin1String(c.id));
        EXPECT_EQ(attachment.name, QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(attachment.kind, c.kind) << c.id;
        EXPECT_EQ(attachment.color, c.color) << c.id;
        EXPECT_EQ(attachment.sizeLabel, c.sizeLabel ? std::optional(QString::fromUtf8(c.sizeLabel)) : std::nullopt)
            << c.id;
        // An image is copied as the fixed text "[Imagem]", a document as its own name:
        // "project-pdf" gives "projeto.pdf".
        EXPECT_EQ(attachment.copyText(), QString::fromUtf8(c.copyText)) << c.id;
    }
    const auto idsFor = [](LocalAttachmentType type) {
        QStringList ids;
        for (const LocalAttachment& attachment : builtInLocalAttachments(type)) ids.append(attachment.id);
        return ids;
    };
    EXPECT_EQ(idsFor(LocalAttachmentType::image), (QStringList{"sunset-card", "ocean-card"}));
    EXPECT_EQ(idsFor(LocalAttachmentType::document), (QStringList{"project-pdf", "notes-docx"}));
    // No built-in attachment is of kind video. Asking for that kind gives the two documents, not
    // an empty list.
    EXPECT_EQ(idsFor(LocalAttachmentType::video), (QStringList{"project-pdf", "notes-docx"}));
}

// Which recorded message a later copy is: the chat's copy of a message and the recorded one may
// differ in their server id (a local id, then the server's) but keep the client id.
TEST(LocalMessageAttachments, AMessageIsFoundByItsReference) {
    // Either id can identify the message: "m1" with "c1" is found by its client id, "local:1"
    // without a client id by its id. Sender and conversation must agree too, so equal ids from
    // "ana" or in `b` find nothing.
    const ChatMessage recorded = message(QStringLiteral("local:1"), QStringLiteral("c1"), 1000);
    const struct {
        const char* what;
        ChatMessage asked;
        bool found;
    } cases[] = {
        {"the same copy", recorded, true},
        {"another id, same client id", message(QStringLiteral("m1"), QStringLiteral("c1"), 1000), true},
        {"same id, no client id", message(QStringLiteral("local:1"), QString(), 1000), true},
        {"both ids differ", message(QStringLiteral("m2"), QStringLiteral("c2"), 1000), false},
        {"another sender", message(QStringLiteral("local:1"), QStringLiteral("c1"), 1000, a, QStringLiteral("ana")),
         false},
        {"another conversation", message(QStringLiteral("local:1"), QStringLiteral("c1"), 1000, b), false},
    };
    LocalMessageAttachments local;
    local.addMessage(recorded, builtIn("project-pdf"));
    // A decoy with both ids empty. If empty ids were equal, the row without a client id could
    // match it and return "notes-docx" instead of "project-pdf".
    local.addMessage(message(QStringLiteral(""), QString(), 1000), builtIn("notes-docx"));
    for (const auto& c : cases) {
        const std::optional<LocalAttachment> found = local.forMessage(c.asked.conversationId(), c.asked);
        EXPECT_EQ(found.has_value(), c.found) << c.what;
        // EXPECT does not stop the test, so `found` is checked again before it is dereferenced.
        if (c.found && found) EXPECT_EQ(found->id, QStringLiteral("project-pdf")) << c.what;
    }
    // Empty ids match nothing, not even each other.
    EXPECT_FALSE(local.forMessage(a, message(QString(), QString(), 1000)).has_value());
}

TEST(LocalMessageAttachments, AddingKeepsOneCopyInCreationOrderWithTheLatestAttachment) {
    LocalMessageAttachments local;
    QSignalSpy told(&local, &LocalMessageAttachments::changed);
    local.addMessage(message(QStringLiteral("m3"), QStringLiteral("c3"), 3000), builtIn("sunset-card"));
    local.addMessage(message(QStringLiteral("m1"), QStringLiteral("c1"), 1000), builtIn("project-pdf"));
    local.addMessage(message(QStringLiteral("m2"), QStringLiteral("c2"), 2000), builtIn("ocean-card"));
    // The same message again (its server copy): one copy, its attachment replaced.
    local.addMessage(message(QStringLiteral("s1"), QStringLiteral("c1"), 1000), builtIn("notes-docx"));
    local.addMessage(message(QStringLiteral("x"), QStringLiteral("cx"), 500, b), builtIn("ocean-card"));

    // Added as 3000, 1000, 2000 and listed by creation time. The entry is still "m1", not "s1":
    // adding the server copy replaced the attachment but kept the message first recorded.
    EXPECT_EQ(idsOf(local.messagesFor(a)), (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(local.forMessage(a, message(QStringLiteral("m1"), QStringLiteral("c1"), 1000))->id,
              QStringLiteral("notes-docx"));
    EXPECT_EQ(local.forMessage(a, message(QStringLiteral("m3"), QStringLiteral("c3"), 3000))->id,
              QStringLiteral("sunset-card"));
    EXPECT_EQ(idsOf(local.messagesFor(b)), QStringList{"x"});
    // A conversation that was never used gives an empty list, not a failure.
    EXPECT_TRUE(local.messagesFor(QStringLiteral("unknown")).isEmpty());
    // Five adds, five signals: the replacement tells as well. Entry 3 is that replacement in `a`,
    // entry 4 the message in `b`, each carrying the conversation it concerns.
    ASSERT_EQ(told.size(), 5);
    EXPECT_EQ(told.at(3).at(0).toString(), a);
    EXPECT_EQ(told.at(4).at(0).toString(), b);

    // What messagesFor gave stays as it was.
    const QList<ChatMessage> before = local.messagesFor(a);
    local.clearConversation(a);
    EXPECT_EQ(before.size(), 3);
}

TEST(LocalMessageAttachments, RemovingAndClearingTellOnlyWhenTheConversationHadSomething) {
    LocalMessageAttachments local;
    const ChatMessage first = message(QStringLiteral("m1"), QStringLiteral("c1"), 1000);
    const ChatMessage second = message(QStringLiteral("m2"), QStringLiteral("c2"), 2000);
    local.addMessage(first, builtIn("project-pdf"));
    local.addMessage(second, builtIn("ocean-card"));
    // Created after the two adds, so the counts below start from zero and cover only what removing
    // and clearing do.
    QSignalSpy told(&local, &LocalMessageAttachments::changed);

    local.remove(b, first);  // a conversation without local messages
    local.clearConversation(QStringLiteral("unknown"));
    EXPECT_EQ(told.size(), 0);

    // Removed by another copy of the message: its attachment goes with it.
    local.remove(a, message(QStringLiteral("s1"), QStringLiteral("c1"), 1000));
    // The copy asked for was "s1" with client id "c1", which removed "m1". The other message keeps
    // its attachment, so entries are dropped one by one.
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(idsOf(local.messagesFor(a)), QStringList{"m2"});
    EXPECT_FALSE(local.forMessage(a, first).has_value());
    EXPECT_EQ(local.forMessage(a, second)->id, QStringLiteral("ocean-card"));

    local.remove(a, second);  // the last one: the conversation is gone
    EXPECT_EQ(told.size(), 2);
    local.remove(a, second);
    local.clearConversation(a);
    EXPECT_EQ(told.size(), 2);

    local.addMessage(first, builtIn("project-pdf"));
    local.clearConversation(a);
    // Two signals came from the removals, the third from adding the message again and the fourth
    // from clearing. The remove and the clear on the empty conversation in between added none.
    EXPECT_EQ(told.size(), 4);
    EXPECT_TRUE(local.messagesFor(a).isEmpty());
    EXPECT_FALSE(local.forMessage(a, first).has_value());
}

}  // namespace
}  // namespace trivalo::conversations
