/*
 * Opens the chat page twice, first on a direct chat with differently shaped messages and then on a
 * group, and checks which named items can be seen. The state goes into the harness's plain values
 * first, and open() then builds the model and the view over them. Both halves end by saving
 * screenshots of what was checked.
 */
#include "chat_page_ui_fixture.h"

namespace trivalo::conversations::testing {
namespace {

// ---- the message list ----------------------------------------------------------------------

QList<ChatMessage> everyKindOfRow() {
    const ChatMessage first = said(peer, "s1", QStringLiteral("Bom dia! Viste o horário novo?"), 0);
    return {
        first,
        shaped(me, "s2", QStringLiteral("Vi sim, começa às nove."), 1, [](ChatMessage::Fields& f) {
            // The first reaction holds both users and the second only the peer, so one row covers
            // a reaction of one's own beside one that is not.
            f.localStatus = LocalMessageStatus::read;
            f.reactions = {MessageReaction(QStringLiteral("\u2764\uFE0F"), {me, peer}),
                           MessageReaction(QStringLiteral("\U0001F602"), {peer})};
        }),
        shaped(peer, "s3", QStringLiteral("Perfeito, até lá."), 2, [](ChatMessage::Fields& f) {
            f.replyTo = MessageReply{QStringLiteral("s2"), me, QStringLiteral("Eu"), QStringLiteral("Vi sim, começa às nove.")};
            f.editedAt = f.createdAt.addMicroseconds(1);
        }),
        shaped(me, "s4", QStringLiteral("apagada"), 3, [](ChatMessage::Fields& f) { f.deletedAt = f.createdAt.addMicroseconds(1); }),
        shaped(me, "s5", QStringLiteral("Reencaminhada sem rede"), 4, [](ChatMessage::Fields& f) {
            // With a client id set, uuid(5) takes the place of s5 as the row's identity, and the
            // test looks the row up under it.
            f.clientId = uuid(5);
            f.forwardedFrom = MessageForwardReference{QStringLiteral("original")};
            f.localStatus = LocalMessageStatus::failed;
        }),
        shaped(peer, "s6", QStringLiteral(""), 5, [](ChatMessage::Fields& f) {
            // The text is empty, so the row is looked up by its attachments item and not by a
            // content item.
            Attachment a;
            a.id = QStringLiteral("doc-1");
            a.kind = AttachmentKind::document;
            a.status = AttachmentStatus::attached;
            a.fileName = QStringLiteral("horario.pdf");
            a.mimeType = QStringLiteral("application/pdf");
            a.size = 1'250'000;
            f.attachments = {a};
        }),
    };
}

TEST_F(ChatPageUiTest, EveryKindOfRowOverTheWallpaper) {
    h.snapshot = listOf(everyKindOfRow());
    // This record is not in the snapshot: its row can come only from the outbox, and it is found
    // under uuid(1) below.
    h.outbox.records = {record(1, QStringLiteral("Ainda na fila"), 6)};
    h.pins->toggle(chatId, h.snapshot.messages.front());
    open();
    EXPECT_TRUE(visible(QStringLiteral("chat-backdrop")));
    for (const char* key : {"message-content-s1", "pinned-message-s1", "message-content-s2", "message-reply-s3",
                            "message-content-s4", "remote-message-attachments-s6"}) {
        EXPECT_TRUE(visible(QString::fromUtf8(key))) << key;
    }
    // Rows go by their chat identity: the client id where there is one.
    EXPECT_TRUE(visible(QStringLiteral("message-content-") + uuid(5)));
    EXPECT_TRUE(visible(QStringLiteral("message-content-") + uuid(1)));
    // The controller cannot resend today: the failed mark shows, its button stays off.
    QQuickItem* retry = visible(QStringLiteral("retry-message"));
    ASSERT_TRUE(retry);
    EXPECT_FALSE(retry->isEnabled());
    shootEveryLook(QStringLiteral("rows"));

    ChatPageParameters parameters;
    parameters.conversation = groupChat();
    h.groupHeader = ChatGroupHeaderState{groupChat(), false, false};
    const QString group = groupChat().id;
    // g1 and g2 come from the same sender at minutes 0 and 1 and form one block; g3, from the
    // current user, ends it.
    h.snapshot = listOf({Msg{"g1", peer, QStringLiteral("Quem traz o bolo?"), 0, {}, false, group}.make(),
                         Msg{"g2", peer, QStringLiteral("Eu levo os copos."), 1, {}, false, group}.make(),
                         Msg{"g3", me, QStringLiteral("Trago eu!"), 2, {}, false, group}.make()});
    // The harness hands the same outbox to whichever page asks, so the direct chat's queued record
    // is removed before the group opens.
    h.outbox.records.clear();
    open(parameters);
    EXPECT_TRUE(visible(QStringLiteral("group-message-author-g1")));
    EXPECT_FALSE(visible(QStringLiteral("group-message-author-g2"))) << "a block shows its author once";
    shootBothWidths(QStringLiteral("rows-group"));
}

}  // namespace
}  // namespace trivalo::conversations::testing
