/*
 * Checks message selection and forwarding, first as plain rule functions and then through a chat
 * page model run by a harness. The harness replaces the page's clipboard, conversation list,
 * controllers and send function, and logs each send as one line of text. Each send waits on a
 * completer, so a test can hold it open and change the messages, the list or the session before
 * the next one. Page tests change the snapshot, call rebuild, and pump the clock or run a frame
 * before they look at delayed effects.
 */
#include "features/conversations/presentation/chat/selection/message_selection_rules.h"

#include "../../chat_page_test_support.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using St = LocalMessageStatus;

// Pads n with zeros to four digits, so 1 ends in "0001" and 12 in "0012". Ids built this way sort
// like their numbers and have the shape that forwarding requires of a server id.
QString serverId(int n) { return QStringLiteral("65000000000000000000%1").arg(n, 4, 10, QLatin1Char('0')); }

// Test messages are written as positional lists up to the field they change, so the order of the
// fields matters. In {serverId(3), peer, "x", 3, {}, St::sent, true} the last value is the deleted
// flag; a field inserted earlier would shift such values, in places without a compile error.
struct M {
    QString id;
    QString sender = peer;
    QString content = QStringLiteral("olá");
    int minute = 0;
    // Set together with an empty id to describe a message that exists only on this device so far.
    QString clientId{};
    St status = St::sent;
    bool deleted = false;
    bool hidden = false;
    QString conversation = chatId;
    bool poll = false;
    bool card = false;
    bool live = false;
    QStringList attachmentIds{};

    // Turns the short description into a real message. The flags become the data that the rules
    // look at: deleted and hidden turn into timestamps one day after creation, while poll, card
    // and live location each fill in their own field.
    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = conversation;
        f.senderId = sender;
        f.content = content;
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
        f.localStatus = status;
        if (deleted) f.deletedAt = *formatting::Instant::utc(2024, 1, 2);
        if (hidden) f.hiddenForMeAt = *formatting::Instant::utc(2024, 1, 2);
        if (poll) {
            MessagePoll p;
            p.question = QStringLiteral("Vamos?");
            f.poll = p;
        }
        if (card) f.contactCard = MessageContactCard{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbb"), QStringLiteral("Rui")};
        if (live) f.liveLocationExpiresAt = *formatting::Instant::utc(2024, 1, 1, 1);
        for (const QString& a : attachmentIds) {
            Attachment attachment;
            // The id is enough here, since these tests only ask whether attachments exist and
            // which ids are passed on.
            attachment.id = a;
            f.attachments.append(attachment);
        }
        return ChatMessage(f);
    }
};

// Whether a message is in the outbox is passed in by the caller, so the same confirmed text is
// forwardable in the first row and refused in the fourth.
TEST(MessageSelectionRules, WhichMessagesForward) {
    struct Case {
        const char* name;
        M message;
        bool inOutbox;
        bool forwardable;
    };
    // The failed and the pending text both lack a server id and differ in status alone, yet only
    // the failed one may be picked. A photo with empty text passes because of its attachment,
    // while text made of spaces and a line break counts as nothing to forward.
    const std::vector<Case> cases{
        {"confirmed text", {serverId(1)}, false, true},
        {"failed own text (fails later without a server id)", {QString(), me, "x", 0, uuid(1), St::failed}, false, true},
        {"pending", {QString(), me, "x", 0, uuid(1), St::pending}, false, false},
        {"in the outbox", {serverId(1)}, true, false},
        {"photo without text", {serverId(1), peer, "", 0, {}, St::sent, false, false, chatId, false, false, false, {"att1"}},
         false, true},
        {"blank text, no attachment", {serverId(1), peer, "  \n"}, false, false},
        {"deleted", {serverId(1), peer, "x", 0, {}, St::sent, true}, false, false},
        {"hidden", {serverId(1), peer, "x", 0, {}, St::sent, false, true}, false, false},
        {"another conversation", {serverId(1), peer, "x", 0, {}, St::sent, false, false, QStringLiteral("other")},
         false, false},
        {"poll", {serverId(1), peer, "x", 0, {}, St::sent, false, false, chatId, true}, false, false},
        {"contact card", {serverId(1), peer, "x", 0, {}, St::sent, false, false, chatId, false, true}, false, false},
        {"live location", {serverId(1), peer, "x", 0, {}, St::sent, false, false, chatId, false, false, true}, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(forwardableChatMessage(c.message.make(), chatId, c.inOutbox), c.forwardable);
    }
}

TEST(MessageSelectionRules, SelectedMessagesAreOldestFirstAndCopyJoinsThemWithABlankLine) {
    const ChatMessage a = M{serverId(1), peer, "primeira", 5}.make();
    const ChatMessage b = M{serverId(2), me, "segunda", 7}.make();
    // Same time as c: ordered by search identity ("client:..." before "server:...").
    const ChatMessage c = M{serverId(3), peer, "terceira", 9}.make();
    const ChatMessage d = M{QString(), me, "quarta", 9, uuid(4)}.make();
    const ChatMessage gone = M{serverId(5), peer, "apagada", 1, {}, St::sent, true}.make();
    // The deleted message's key is included on purpose: it has to be dropped for its state, not
    // because nobody selected it.
    const QSet<QString> keys{inChatSearchIdentity(c), inChatSearchIdentity(a), inChatSearchIdentity(d),
                             inChatSearchIdentity(b), inChatSearchIdentity(gone)};
    // The input order is mixed so that the result can only come from sorting. The minutes are 5,
    // 7, 9 and 9, and the tie at 9 is settled by the identity, which puts "quarta" ahead of
    // "terceira".
    const QList<ChatMessage> selected = selectedChatMessages({c, gone, b, d, a}, keys, [](const ChatMessage&) { return false; });
    QStringList texts;
    for (const ChatMessage& m : selected) texts.append(m.content());
    EXPECT_EQ(texts, (QStringList{"primeira", "segunda", "quarta", "terceira"}));
    EXPECT_EQ(selectionCopyText(selected), QStringLiteral("primeira\n\nsegunda\n\nquarta\n\nterceira"));
    // The blank line stands only between texts, so a single message is copied without one and an
    // empty selection gives an empty string.
    EXPECT_EQ(selectionCopyText({a}), QStringLiteral("primeira"));
    EXPECT_EQ(selectionCopyText({}), QString());
    // A local attachment gives its own text in place of the message's.
    EXPECT_EQ(selectionCopyText({a, b},
                                [&](const ChatMessage& m) -> std::optional<QString> {
                                    // A returned text replaces the message's content; nullopt
                                    // falls back to the content, as for the first message.
                                    if (m.id() == b.id()) return QStringLiteral("[Imagem]");
                                    return std::nullopt;
                                }),
              QStringLiteral("primeira\n\n[Imagem]"));
    // Outbox copies never count as selected.
    EXPECT_TRUE(selectedChatMessages({d}, keys, [](const ChatMessage&) { return true; }).isEmpty());
}

TEST(MessageSelectionRules, ForwardDestinations) {
    Conversation open = directChat();
    Conversation x;
    x.id = QStringLiteral("cccccccccccccccccccccccc");
    x.title = QStringLiteral("Bia");
    Conversation y;
    y.id = QStringLiteral("dddddddddddddddddddddddd");
    y.title = QStringLiteral("Caio");
    auto ids = [](const QList<Conversation>& list) {
        QStringList out;
        for (const Conversation& c : list) out.append(c.id);
        return out;
    };
    // The open chat is added at the end when the list lacks it. When it is already listed, as in
    // the next check, it keeps its place and is not offered twice.
    EXPECT_EQ(ids(offeredForwardDestinations({x, y}, open)), (QStringList{x.id, y.id, open.id}));
    EXPECT_EQ(ids(offeredForwardDestinations({y, open, x}, open)), (QStringList{y.id, open.id, x.id}));
    EXPECT_EQ(ids(offeredForwardDestinations({}, open)), QStringList{open.id});

    // The open chat is found by its id even though the list does not contain it; other ids have to
    // be in the list.
    EXPECT_EQ(forwardDestination(open.id, open, {x})->id, open.id);
    EXPECT_EQ(forwardDestination(y.id, open, {x, y})->title, QStringLiteral("Caio"));
    EXPECT_FALSE(forwardDestination(y.id, open, {x, open})) << "never the open chat in its place";

    // A server id is exactly 24 hexadecimal digits in either case. The refused ones have a prefix,
    // only 23 digits, and a final "g".
    EXPECT_TRUE(isServerMessageId(QStringLiteral("65aBcdef0123456789abcdef")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("local:65abcdef0123456789abcdef")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("65abcdef0123456789abcde")));
    EXPECT_FALSE(isServerMessageId(QStringLiteral("65abcdef0123456789abcdeg")));
}

// ---- the page --------------------------------------------------------------------------------------

struct ForwardHarness : ChatHarness {
    // Read afresh whenever the page asks, so a test can remove a conversation in the middle of a
    // forwarding run.
    QList<Conversation> listed;
    std::vector<QString> clipboard;
    // Destination conversation id, message id, attachment ids, text: one line per send.
    std::vector<QString> sends;
    // Answers are added while earlier ones may still be awaited. A deque keeps existing elements
    // in place when it grows at the end, so references to them stay valid.
    std::deque<async::Completer<bool>> answers;
    std::map<QString, std::unique_ptr<QObject>> controllers;
    // False answers each send at once; true leaves it open until the test completes the last entry
    // of the answers.
    bool holdSends = false;

    ~ForwardHarness() {
        // Completes what a test left open and pumps the clock, so that waiting coroutines can end
        // while the harness and its base still exist. A completer that already has its result is
        // skipped, as it must not be completed twice.
        for (async::Completer<bool>& c : answers) if (!c.isCompleted()) c.complete(false);
        clock.pump();
    }

    QObject* controllerOf(const QString& conversationId) {
        if (conversationId == chatId) return controller.get();
        // Taking a reference into the map lets the first request create the object and store it in
        // one go; later requests for the same conversation get the same pointer.
        std::unique_ptr<QObject>& made = controllers[conversationId];
        if (!made) {
            made = std::make_unique<QObject>();
            made->setObjectName(conversationId);
        }
        return made.get();
    }

    std::unique_ptr<ChatPageModel> forwardPage() {
        // The send log identifies a destination by object name. Without this, sends to the open
        // chat would start with an empty name.
        controller->setObjectName(chatId);
        // Starts from the base harness's sources and replaces only what selection and forwarding
        // touch; the rest of the page runs as in other chat tests.
        ChatPageModel::Sources s = sources();
        s.setClipboardText = [this](const QString& text) { clipboard.push_back(text); };
        s.listedConversations = [this] { return listed; };
        s.controllerFor = [this](const Conversation& c) { return controllerOf(c.id); };
        s.sendForwardedText = [this](QObject* target, QStringList attachmentIds, QString, QString text,
                                     MessageForwardReference from) -> QCoro::Task<bool> {
            // The line is logged before any answer is given, so held sends are visible too. Empty
            // parts keep their separators: a text without attachments has two spaces before it,
            // and a photo without text ends in a space.
            sends.push_back(target->objectName() + QLatin1Char(' ') + from.messageId + QLatin1Char(' ') +
                            attachmentIds.join(QLatin1Char(',')) + QLatin1Char(' ') + text);
            answers.emplace_back();
            // A text containing "recusada" is the agreed sign for a send that the controller
            // refuses. It only works here when sends are not held; otherwise the test decides the
            // answer.
            if (!holdSends) answers.back().complete(!text.contains(QStringLiteral("recusada")));
            return awaitBool(answers.back().future());
        };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), scroll());
    }
};

Conversation conversation(const QString& id, const QString& title) {
    Conversation c;
    c.id = id;
    c.title = title;
    return c;
}

const QString bia = QStringLiteral("cccccccccccccccccccccccc");
const QString caio = QStringLiteral("dddddddddddddddddddddddd");

// Starts choosing destinations without waiting for the end, because the flow goes on only as the
// test uses the sheet. One pump is enough for the sheet to open, if it opens at all. Both handlers
// are empty, so an exception in the flow does not show here; tests judge by sends, notices and
// selection.
void forward(ChatPageModel& page, async::FakeClock& clock) {
    async::toFuture(page.chooseForwardDestinations()).then([] {}, [](std::exception_ptr) {});
    clock.pump();
}

TEST(ChatPageSelection, StartingTogglingAndTheRowsThatNeverJoin) {
    ForwardHarness h;
    const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
    const ChatMessage b = M{serverId(2), me, "b", 2}.make();
    const ChatMessage deleted = M{serverId(3), peer, "x", 3, {}, St::sent, true}.make();
    h.snapshot = listOf({a, b, deleted});
    auto page = h.forwardPage();

    // A deleted message cannot begin a selection, and the toggle further down shows that it cannot
    // join a running one either.
    page->startMessageSelection(deleted, true);
    EXPECT_FALSE(page->selecting());
    page->startMessageSelection(a, false);
    EXPECT_TRUE(page->selecting());
    EXPECT_EQ(page->selectedKeys(), QSet<QString>{inChatSearchIdentity(a)});
    EXPECT_EQ(page->header()->selectionCountText(), QStringLiteral("1 selecionadas"));

    page->toggleSelection(inChatSearchIdentity(deleted));
    page->toggleSelection(inChatSearchIdentity(b));
    EXPECT_EQ(page->selectedKeys(), (QSet<QString>{inChatSearchIdentity(a), inChatSearchIdentity(b)}));
    page->toggleSelection(inChatSearchIdentity(a));
    page->toggleSelection(inChatSearchIdentity(b));
    EXPECT_FALSE(page->selecting()) << "unselecting the last message ends selection mode";
}

TEST(ChatPageSelection, AMessageStillInTheOutboxIsNeitherSelectedNorForwarded) {
    ForwardHarness h;
    const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
    h.snapshot = listOf({a});
    // The queued record has no counterpart in the snapshot, so the page presents it as a row of
    // its own after message a, which makes the two rows checked below.
    h.outbox.records = {record(1, QStringLiteral("na fila"), 5)};
    auto page = h.forwardPage();
    ASSERT_EQ(page->presentedMessages().size(), 2);
    const ChatMessage queued = page->presentedMessages().last();
    ASSERT_EQ(queued.content(), QStringLiteral("na fila"));

    EXPECT_FALSE(page->forwardablePresentedMessage(queued, false));
    page->startMessageSelection(queued, false);
    EXPECT_FALSE(page->selecting());
    page->startMessageSelection(a, false);
    // The toggle is ignored without a sign: selection mode stays on and the keys are unchanged.
    page->toggleSelection(inChatSearchIdentity(queued));
    EXPECT_EQ(page->selectedKeys(), QSet<QString>{inChatSearchIdentity(a)});
    // Even a key that names it does not make it a selected message.
    page->setSelection(true, {inChatSearchIdentity(a), inChatSearchIdentity(queued)});
    // The keys may name the queued message, but turning keys into messages filters it out. Code
    // that acts on a selection therefore has to use the messages, not the number of keys.
    ASSERT_EQ(page->selectedMessages().size(), 1);
    EXPECT_EQ(page->selectedMessages().front().id(), serverId(1));
}

TEST(ChatPageSelection, AMessageThatDropsOutLeavesTheSelectionAfterTheFrame) {
    ForwardHarness h;
    const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
    const ChatMessage b = M{serverId(2), peer, "b", 2}.make();
    h.snapshot = listOf({a, b});
    auto page = h.forwardPage();
    page->startMessageSelection(a, false);
    page->toggleSelection(inChatSearchIdentity(b));

    // The deleted version has the same server id and so the same selection key, which makes the
    // state the only reason for it to drop out.
    h.snapshot = listOf({a, M{serverId(2), peer, "b", 2, {}, St::sent, true}.make()});
    page->rebuild();
    EXPECT_EQ(page->selectedKeys().size(), 2) << "only after the frame";
    // Removing stale keys is put off by rebuild until the frame callbacks run, so between the two
    // the keys can name messages that no longer qualify.
    h.frame();
    EXPECT_EQ(page->selectedKeys(), QSet<QString>{inChatSearchIdentity(a)});

    // With no message left, the same clean-up empties the selection, and an empty selection ends
    // the mode.
    h.snapshot = listOf({});
    page->rebuild();
    h.frame();
    EXPECT_FALSE(page->selecting());
}

TEST(ChatPageSelection, CopyPutsTheTextsOnTheClipboardAndEndsSelection) {
    ForwardHarness h;
    const ChatMessage a = M{serverId(1), peer, "um", 1}.make();
    const ChatMessage b = M{serverId(2), me, "dois", 2}.make();
    const ChatMessage c = M{serverId(3), peer, "três", 3}.make();
    h.snapshot = listOf({a, b, c});
    auto page = h.forwardPage();
    // Selected in the order three, one, two, while the copied text runs from oldest to newest.
    page->startMessageSelection(c, false);
    page->toggleSelection(inChatSearchIdentity(a));
    page->toggleSelection(inChatSearchIdentity(b));
    // Goes through the header's signal to cover its connection to the page; the second half calls
    // the method directly.
    emit page->header()->copySelectionRequested();
    EXPECT_EQ(h.clipboard, std::vector<QString>{QStringLiteral("um\n\ndois\n\ntrês")});
    EXPECT_FALSE(page->selecting());

    // Everything selected was deleted meanwhile: nothing is copied, selection mode ends.
    page->startMessageSelection(a, false);
    h.snapshot = listOf({M{serverId(1), peer, "um", 1, {}, St::sent, true}.make()});
    page->rebuild();
    // No frame has run since the rebuild, so the key is still selected while its message is gone.
    // The copy has to cope with a selection that yields no messages.
    page->copySelectedMessages();
    // The one entry is the earlier copy; an empty text must not replace what the user has on the
    // clipboard.
    EXPECT_EQ(h.clipboard.size(), 1u);
    EXPECT_FALSE(page->selecting());
}

TEST(ChatPageForward, EachDestinationInTheOrderChosenThenEachMessageOldestFirst) {
    ForwardHarness h;
    h.listed = {conversation(bia, "Bia"), conversation(caio, "Caio")};
    const ChatMessage older = M{serverId(1), peer, "primeira", 1}.make();
    const ChatMessage photo =
        M{serverId(2), me, "", 2, {}, St::sent, false, false, chatId, false, false, false, {"att1", "att2"}}.make();
    h.snapshot = listOf({older, photo});
    auto page = h.forwardPage();
    // The newer message is selected first, so the order of the sends cannot simply be the order of
    // selection.
    page->startMessageSelection(photo, false);
    page->toggleSelection(inChatSearchIdentity(older));
    forward(*page, h.clock);

    ForwardDestinationsModel* sheet = page->forwardDestinations();
    ASSERT_TRUE(sheet->open());
    std::vector<QString> offered;
    for (const ForwardDestinationRow& row : sheet->rows()) offered.push_back(row.conversationId);
    EXPECT_EQ(offered, (std::vector<QString>{bia, caio, chatId})) << "the open chat comes last when unlisted";
    EXPECT_FALSE(sheet->confirmEnabled());
    // Caio is chosen before Bia, the reverse of how the sheet lists them, to show that the order
    // of choice decides.
    sheet->toggle(caio);
    sheet->toggle(bia);
    sheet->confirm();
    h.clock.pump();

    // Two destinations times two messages make four sends, and the first destination gets both
    // messages before the second gets any. All attachment ids of the photo travel in one send.
    EXPECT_EQ(h.sends, (std::vector<QString>{
                           caio + " " + serverId(1) + "  primeira",
                           caio + " " + serverId(2) + " att1,att2 ",
                           bia + " " + serverId(1) + "  primeira",
                           bia + " " + serverId(2) + " att1,att2 ",
                       }));
    EXPECT_FALSE(page->selecting());
    EXPECT_TRUE(h.notices.empty());
}

TEST(ChatPageForward, SendsOneAtATimeAndCountsFailuresOnce) {
    struct Case {
        const char* name;
        QList<ChatMessage> selected;
        int sends;
        bool failed;
    };
    // A refusal does not stop the run: the second message is still sent and one notice covers
    // everything. The message without a server id can be selected, but it fails before the send
    // function is reached, hence one send for two messages.
    const std::vector<Case> cases{
        {"all sent", {M{serverId(1), peer, "a", 1}.make()}, 1, false},
        {"the controller refuses one", {M{serverId(1), peer, "recusada", 1}.make(), M{serverId(2), peer, "b", 2}.make()},
         2, true},
        {"no server id yet", {M{QString(), me, "c", 1, uuid(3), St::failed}.make(), M{serverId(2), peer, "b", 2}.make()},
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardHarness h;
        h.holdSends = true;
        h.listed = {conversation(bia, "Bia")};
        h.snapshot = listOf(c.selected);
        auto page = h.forwardPage();
        page->startMessageSelection(c.selected.first(), false);
        for (qsizetype i = 1; i < c.selected.size(); ++i) page->toggleSelection(inChatSearchIdentity(c.selected[i]));
        forward(*page, h.clock);
        page->forwardDestinations()->toggle(bia);
        page->forwardDestinations()->confirm();
        h.clock.pump();
        // Each round completes the send in flight and pumps, after which exactly one more may have
        // started. Sending in parallel would make the log longer than expected in the first round.
        for (int sent = 1; sent <= c.sends; ++sent) {
            ASSERT_EQ(h.sends.size(), std::size_t(sent)) << "the next send waits for this one";
            // Held sends bypass the harness's own refusal, so the same rule is applied by hand to
            // the latest logged line.
            h.answers.back().complete(!h.sends.back().contains(QStringLiteral("recusada")));
            h.clock.pump();
        }
        EXPECT_EQ(h.sends.size(), std::size_t(c.sends));
        // At most one notice is expected for the whole run, whatever the number of failed
        // messages.
        EXPECT_EQ(h.notices, c.failed ? std::vector<QString>{message_selection_texts::forwardFailed}
                                      : std::vector<QString>{});
        EXPECT_FALSE(page->selecting());
    }
}

TEST(ChatPageForward, ADestinationThatLeftTheListFailsInsteadOfGoingToTheOpenChat) {
    ForwardHarness h;
    h.holdSends = true;
    h.listed = {conversation(bia, "Bia"), conversation(caio, "Caio")};
    const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
    const ChatMessage b = M{serverId(2), peer, "b", 2}.make();
    h.snapshot = listOf({a, b});
    auto page = h.forwardPage();
    page->startMessageSelection(a, false);
    page->toggleSelection(inChatSearchIdentity(b));
    forward(*page, h.clock);
    page->forwardDestinations()->toggle(bia);
    page->forwardDestinations()->toggle(caio);
    page->forwardDestinations()->confirm();
    h.clock.pump();
    ASSERT_EQ(h.sends.size(), 1u);
    // Caio's conversation leaves the list while the first message is on its way.
    h.listed = {conversation(bia, "Bia")};
    // Completes Bia's first message, which lets the second one start. Bia is still in the list, so
    // her part of the run is unaffected by the change.
    h.answers.back().complete(true);
    h.clock.pump();
    // Completes Bia's second message and brings the run to Caio, whose id no longer resolves to a
    // conversation.
    h.answers.back().complete(true);
    h.clock.pump();
    for (const QString& send : h.sends) EXPECT_TRUE(send.startsWith(bia)) << send.toStdString();
    EXPECT_EQ(h.sends.size(), 2u);
    // Both messages for Caio are lost to the missing conversation, yet there is one notice, and no
    // send was redirected to another chat.
    EXPECT_EQ(h.notices, std::vector<QString>{message_selection_texts::forwardFailed});
}

TEST(ChatPageForward, ReChecksBeforeEachMessage) {
    // A message deleted between the sheet and its turn is skipped without a word.
    {
        ForwardHarness h;
        h.holdSends = true;
        h.listed = {conversation(bia, "Bia")};
        const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
        const ChatMessage b = M{serverId(2), peer, "b", 2}.make();
        h.snapshot = listOf({a, b});
        auto page = h.forwardPage();
        page->startMessageSelection(a, false);
        page->toggleSelection(inChatSearchIdentity(b));
        forward(*page, h.clock);
        page->forwardDestinations()->toggle(bia);
        page->forwardDestinations()->confirm();
        h.clock.pump();
        // Message b is deleted while a is still being sent. It was valid when the destinations
        // were confirmed, so only a check made just before its turn can leave it out.
        h.snapshot = listOf({a, M{serverId(2), peer, "b", 2, {}, St::sent, true}.make()});
        page->rebuild();
        h.answers.back().complete(true);
        h.clock.pump();
        EXPECT_EQ(h.sends.size(), 1u);
        // A skipped message is not a failed one: the run ends normally, without a notice and with
        // the selection closed.
        EXPECT_TRUE(h.notices.empty());
        EXPECT_FALSE(page->selecting());
    }
    // A session change stops the run at once; the selection is the new session's business.
    {
        ForwardHarness h;
        h.holdSends = true;
        h.listed = {conversation(bia, "Bia")};
        const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
        const ChatMessage b = M{serverId(2), peer, "b", 2}.make();
        h.snapshot = listOf({a, b});
        auto page = h.forwardPage();
        page->startMessageSelection(a, false);
        page->toggleSelection(inChatSearchIdentity(b));
        forward(*page, h.clock);
        page->forwardDestinations()->toggle(bia);
        page->forwardDestinations()->confirm();
        h.clock.pump();
        // The harness's state changes before the page is told, so the page finds the same session
        // whether it uses the argument or asks its source.
        h.auth = AuthState::signedIn(QStringLiteral("user-other"), 4);
        page->authChanged(h.auth);
        // The send in flight ends in failure after the change. Even so there is no notice, and b
        // is not sent, because the result belongs to the session that is over.
        h.answers.back().complete(false);
        h.clock.pump();
        EXPECT_EQ(h.sends.size(), 1u);
        EXPECT_TRUE(h.notices.empty());
    }
}

TEST(ChatPageForward, CancellingTheSheetKeepsTheSelectionAndUnforwardableSelectionsEndWithoutOne) {
    ForwardHarness h;
    h.listed = {conversation(bia, "Bia")};
    const ChatMessage a = M{serverId(1), peer, "a", 1}.make();
    const ChatMessage poll = M{serverId(2), peer, "p", 2, {}, St::sent, false, false, chatId, true}.make();
    h.snapshot = listOf({a, poll});
    auto page = h.forwardPage();
    page->startMessageSelection(a, false);
    forward(*page, h.clock);
    ASSERT_TRUE(page->forwardDestinations()->open());
    page->forwardDestinations()->confirm();  // nothing chosen: refused
    EXPECT_TRUE(page->forwardDestinations()->open());
    // Dismissing ends the flow without sending, and the pump lets it finish. The selection
    // survives, so the user can go on from where they were.
    page->forwardDestinations()->dismiss();
    h.clock.pump();
    EXPECT_TRUE(page->selecting());
    EXPECT_TRUE(h.sends.empty());

    EXPECT_FALSE(page->forwardablePresentedMessage(poll, false));
    // The flag in the second argument is enough to refuse message a, the same plain text for which
    // the sheet opened above.
    EXPECT_FALSE(page->forwardablePresentedMessage(a, true));
    // Sets the key directly, so the poll is selected although it cannot be forwarded. With nothing
    // left to send, the flow opens no sheet and ends selection mode, unlike the dismissed sheet
    // above.
    page->setSelection(true, {inChatSearchIdentity(poll)});
    forward(*page, h.clock);
    EXPECT_FALSE(page->forwardDestinations()->open());
    EXPECT_FALSE(page->selecting());
}

}  // namespace
}  // namespace trivalo::conversations::testing
