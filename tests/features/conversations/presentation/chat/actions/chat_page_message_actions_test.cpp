/*
 * Drives a ChatPageModel over the harness' snapshot, outbox and recorded calls, following a long
 * press from the page into its message action sheet and back out to the controller. The snapshot
 * is filled before the page is built, the sheet is opened by message identity and answered with a
 * key string, and a pump or a frame then carries the choice out. The reply and edit targets live
 * in the shared snapshot, so the page shows as replying or editing what the fake controller wrote
 * there.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// These messages are pressed by the id given here, such as s1. The minute keeps two messages of
// one list apart in time.
ChatMessage sent(const QString& sender, const char* id, const char* content, int minute = 0) {
    return Msg{QString::fromUtf8(id), sender, QString::fromUtf8(content), minute}.make();
}

// The chat page with the controller's reply and edit choices kept in the harness' snapshot, as
// the messages controller keeps them: choosing one clears the other.
struct ActionsHarness : ChatHarness {
    // Set this before actionsPage(): the source is installed only if a value is present at that
    // moment. The lambda then reads the field at each call, so it must not be emptied while the
    // page lives.
    std::optional<MessageDeletionSupport> deletionSupport;

    // The sources capture this, so the harness has to outlive the page. The tests declare the
    // harness first, which destroys the page before it.
    std::unique_ptr<ChatPageModel> actionsPage() {
        ChatPageModel::Sources s = sources();
        if (deletionSupport) s.deletionSupport = [this](QObject*) { return *deletionSupport; };
        s.controllerUserId = [](QObject*) { return std::optional<QString>(me); };
        s.startReply = [this](QObject*, const ChatMessage& m) {
            snapshot.editTarget.reset();
            snapshot.replyTarget = m;
        };
        s.startEdit = [this](QObject*, const ChatMessage& m, bool deleted) {
            // A refused edit returns before either target is touched, so a reply already under way
            // stays as it was.
            if (deleted || m.senderId() != me) return;
            snapshot.replyTarget.reset();
            snapshot.editTarget = m;
        };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), scroll());
    }
};

TEST(ChatPageMessageActions, ALongPressOpensTheSheetOnlyOutsideTheOutboxAndSelection) {
    ActionsHarness h;
    h.snapshot = listOf({sent(peer, "s1", "oi")});
    h.outbox.records = {record(1, QStringLiteral("na fila"), 1)};
    auto page = h.actionsPage();
    MessageActionSheetModel* sheet = page->messageActions();
    ASSERT_TRUE(sheet);

    page->requestMessageActions(uuid(1));
    EXPECT_FALSE(sheet->open()) << "a queued message has the outbox's own sheet";
    page->requestMessageActions(QStringLiteral("s1"));
    EXPECT_TRUE(sheet->open());
    EXPECT_EQ(sheet->identity(), QStringLiteral("s1"));
    sheet->dismiss();

    // Selection keys carry the "server:" prefix, while requestMessageActions takes the bare id.
    page->setSelection(true, {QStringLiteral("server:s1")});
    page->requestMessageActions(QStringLiteral("s1"));
    EXPECT_FALSE(sheet->open()) << "selection mode holds the sheet back";
}

TEST(ChatPageMessageActions, ReplyingWhileEditingEmptiesTheComposerAndSwapsTheBanner) {
    ActionsHarness h;
    const ChatMessage own = sent(me, "m1", "texto antigo");
    h.snapshot = listOf({own, sent(peer, "s2", "pergunta", 1)});
    auto page = h.actionsPage();
    MessageActionSheetModel* sheet = page->messageActions();

    page->requestMessageActions(QStringLiteral("m1"));
    ASSERT_TRUE(sheet->editShown());
    sheet->choose(QStringLiteral("edit"));
    h.clock.pump();  // the choice is carried out once the sheet has closed
    h.frame();
    ASSERT_TRUE(page->editing());
    EXPECT_EQ(page->composer()->text(), QStringLiteral("texto antigo")) << "a week-old message still loads";

    // The edit of m1 is still active here. Choosing reply makes startReply reset editTarget, which
    // ends the edit.
    page->requestMessageActions(QStringLiteral("s2"));
    sheet->choose(QStringLiteral("reply"));
    h.frame();
    EXPECT_TRUE(page->replying());
    EXPECT_FALSE(page->editing());
    EXPECT_EQ(page->composer()->text(), QString()) << "the edit's text is not the reply's";
}

TEST(ChatPageMessageActions, AChoiceMadeAfterTheSessionChangedDoesNothing) {
    ActionsHarness h;
    h.snapshot = listOf({sent(peer, "s1", "oi")});
    auto page = h.actionsPage();
    MessageActionSheetModel* sheet = page->messageActions();
    page->requestMessageActions(QStringLiteral("s1"));
    ASSERT_TRUE(sheet->open());
    // The user id stays the same, so it is the change of session alone that voids the open sheet.
    h.auth = AuthState::signedIn(me, 4);
    page->authChanged(h.auth);
    sheet->choose(QStringLiteral("reaction:\U0001F44D"));
    sheet->choose(QStringLiteral("reply"));
    h.frame();
    EXPECT_TRUE(h.reactionCalls.empty());
    EXPECT_FALSE(page->replying());
}

TEST(ChatPageMessageActions, AQuickReactionGoesToTheControllerUnderTheChatIdentity) {
    ActionsHarness h;
    // The message has both the id s1 and uuid(7). The press and the recorded reaction both use
    // uuid(7), not s1.
    h.snapshot = listOf({Msg{QStringLiteral("s1"), peer, QStringLiteral("oi"), 0, uuid(7)}.make()});
    auto page = h.actionsPage();
    page->requestMessageActions(uuid(7));
    page->messageActions()->choose(QStringLiteral("reaction:\u2764\uFE0F"));
    h.frame();
    EXPECT_EQ(h.reactionCalls, std::vector<QString>{QStringLiteral("add \u2764\uFE0F ") + uuid(7)});
}

TEST(ChatPageMessageActions, DeletingAndForwardingFollowThePagesRules) {
    ActionsHarness h;
    h.snapshot = listOf({sent(me, "m1", "meu"), sent(peer, "s2", "seu", 1)});
    // The server deletes for everyone; nothing hides a message for the user alone.
    h.deletionSupport = MessageDeletionSupport{true, me, false, true};
    auto page = h.actionsPage();
    MessageActionSheetModel* sheet = page->messageActions();
    page->requestMessageActions(QStringLiteral("m1"));
    EXPECT_TRUE(sheet->deleteShown()) << "the user's own message of today";
    EXPECT_TRUE(sheet->forwardShown());
    // The sheet for m1 is still open without an answer; this request replaces it with one for s2.
    page->requestMessageActions(QStringLiteral("s2"));
    EXPECT_FALSE(sheet->deleteShown()) << "another's message, and no hiding for the user";
    ASSERT_TRUE(sheet->forwardShown());

    sheet->choose(QStringLiteral("forward"));
    h.frame();
    EXPECT_TRUE(page->selecting());
    // s2 is the last message of the snapshot, so the forwarded message is the whole selection.
    EXPECT_EQ(page->selectedKeys(), QSet<QString>{inChatSearchIdentity(h.snapshot.messages.last())});
}

}  // namespace
}  // namespace trivalo::conversations::testing
