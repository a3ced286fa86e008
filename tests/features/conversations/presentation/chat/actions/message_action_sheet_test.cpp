/*
 * Exercises the message action sheet without any UI: which rows a message gets, what each key does
 * and when a choice is dropped. A harness supplies what the sheet reads as fields and logs what it
 * does as strings in calls and notices. Tests open the sheet on a message, may move a field while
 * it is open, answer it with a key and pump the clock, since the action runs after the sheet has
 * closed. The log is compared as a whole, so the order of the actions counts too. The edit rule
 * and the parsing of keys are also tested directly.
 */
#include "features/conversations/presentation/chat/actions/message_action_sheet_model.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/application/starred_messages.h"
#include "features/conversations/domain/attachment.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <vector>

namespace trivalo::conversations {
namespace {

using auth::AuthenticatedSessionIdentity;

QString u(const char* text) { return QString::fromUtf8(text); }

// Not one of the six default reactions, so its presence in the sheet shows that the preferred
// reaction was used. The other constant is the first default.
const QString fire = u("🔥");
const QString thumbs = u("👍");

// What makes a message special, so that a case names only what differs from a plain sent text. For
// a sticker, content is ignored because message() replaces it.
struct Kind {
    bool sticker = false;
    bool poll = false;
    bool card = false;
    bool live = false;
    bool deleted = false;
    bool pending = false;
    const char* content = "bom dia";
};

// Gives a message two different ids: "m1" becomes the server id m1 and the client id m1-c. The
// logged calls therefore show which was used: a reaction carries m1-c, a reply m1.
ChatMessage message(const char* id, const char* sender, Kind kind = {}) {
    ChatMessage::Fields f;
    f.id = u(id);
    f.clientId = u(id) + QStringLiteral("-c");
    f.conversationId = QStringLiteral("c1");
    f.senderId = u(sender);
    f.content = u(kind.content);
    // A week old: editing has no time limit.
    f.createdAt = *formatting::Instant::utc(2024, 1, 1, 12);
    // A sticker is built as an image attachment with a file name made by
    // stickerAttachmentFileName, and its text becomes message_texts::sticker.
    if (kind.sticker) {
        Attachment a;
        a.id = QStringLiteral("st1");
        a.kind = AttachmentKind::image;
        a.status = AttachmentStatus::attached;
        a.mimeType = QStringLiteral("image/png");
        a.size = 100;
        a.fileName = stickerAttachmentFileName(QString(64, u'a'));
        f.attachments = {a};
        f.content = message_texts::sticker;
    }
    if (kind.poll) f.poll = MessagePoll{QStringLiteral("Onde?"), {{QStringLiteral("o1"), QStringLiteral("Aqui"), 0}}};
    if (kind.card) f.contactCard = MessageContactCard{QString(24, u'b'), QStringLiteral("Rui")};
    if (kind.live) f.liveLocationExpiresAt = *formatting::Instant::utc(2024, 1, 1, 13);
    // Deleted five minutes after it was sent, with its content still in place. The missing rows of
    // a deleted message are thus due to deletedAt, not to an empty text.
    if (kind.deleted) f.deletedAt = *formatting::Instant::utc(2024, 1, 1, 12, 5);
    if (kind.pending) f.localStatus = LocalMessageStatus::pending;
    return ChatMessage(f);
}

// The future is taken by value so that it lives in the coroutine while it waits.
QCoro::Task<void> waitFor(async::Future<void> future) { co_await future; }
QCoro::Task<std::vector<StarredEntry>> noStars() { co_return std::vector<StarredEntry>{}; }
// The unreachable co_return is what makes this a coroutine. Without it the exception would leave
// the call itself instead of travelling in the returned task, where a refused write is expected to
// show up.
QCoro::Task<void> refusedStar(StarredEntry, bool) {
    throw std::runtime_error("star_unavailable");
    co_return;
}
QCoro::Task<void> nothingToClear(QString) { co_return; }

// Everything the sheet reads and acts through, as plain values the test moves.
struct Harness {
    async::FakeClock clock;
    bool mounted = true;
    bool busy = false;  // a deletion or a selection in progress
    std::optional<AuthenticatedSessionIdentity> identity = AuthenticatedSessionIdentity{QStringLiteral("ana"), 1};
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // Kept apart from identity because editing is judged by the controller's user, while a change
    // of session is judged by identity.
    std::optional<QString> controllerUser = QStringLiteral("ana");
    std::optional<QString> preferred;
    // Where deleting for me is supported every loaded message (a deleted one too) may go.
    bool deleteForMe = false;
    bool forwardable = true;
    // Holds client ids such as m1-c, because hasOutboxRecord looks a message up by clientId().
    std::set<QString> inOutbox;
    // A test may put another store here while a sheet is open; the source returns whichever one is
    // current when asked.
    std::shared_ptr<StarredMessages> starred = std::make_shared<StarredMessages>();
    std::shared_ptr<PinnedMessages> pins = std::make_shared<PinnedMessages>();
    bool editing = false;
    std::vector<QString> calls;
    std::vector<QString> notices;
    // Deletions wait here unanswered until the harness goes away, so a test sees that one was
    // asked for without it ending.
    std::deque<async::Completer<void>> deletions;

    ~Harness() {
        // Answers what is still pending and pumps while the clock and the logs exist, so no
        // coroutine is left waiting on a destroyed harness.
        for (async::Completer<void>& c : deletions) if (!c.isCompleted()) c.complete();
        clock.pump();
    }

    // The lambdas read the fields when they are called, not when the sheet is built, which is why
    // a test can change a field after opening. They capture this, so the harness must stay in
    // place and outlive the sheet.
    MessageActionSheetModel::Sources sources() {
        MessageActionSheetModel::Sources s;
        s.mounted = [this] { return mounted; };
        s.deletingOrSelecting = [this] { return busy; };
        s.sessionIdentity = [this] { return identity; };
        s.environment = [this] { return environment; };
        s.conversationId = [] { return QStringLiteral("c1"); };
        s.hasOutboxRecord = [this](const ChatMessage& m) { return inOutbox.contains(m.clientId()); };
        s.controllerUserId = [this] { return controllerUser; };
        s.preferredReaction = [this] { return preferred; };
        // Without deleteForMe only ana's own messages that are not yet deleted may go. A deleted
        // message of ana's is then refused, which leaves it with no rows at all.
        s.canDeleteMessage = [this](const ChatMessage& m) {
            if (deleteForMe) return true;
            return m.senderId() == QStringLiteral("ana") && !m.deletedAt();
        };
        s.confirmDeleteMessage = [this](ChatMessage m) {
            calls.push_back(QStringLiteral("delete ") + m.id());
            deletions.emplace_back();
            return waitFor(deletions.back().future());
        };
        s.forwardable = [this](const ChatMessage&) { return forwardable; };
        s.startMessageSelection = [this](const ChatMessage& m, bool) { calls.push_back(QStringLiteral("select ") + m.id()); };
        s.starredMessages = [this] { return starred; };
        s.pinnedMessages = [this] { return pins; };
        s.addOrReplaceReaction = [this](const QString& emoji, const QString& identity) {
            calls.push_back(QStringLiteral("react ") + emoji + u' ' + identity);
            return true;
        };
        // startReply sets editing to false, so the answer here changes during a reply. The sheet
        // has to ask before it starts the reply, or it would not know that the composer still
        // holds the edit's text.
        s.hasEditTarget = [this] { return editing; };
        s.startReply = [this](const ChatMessage& m) {
            calls.push_back(QStringLiteral("reply ") + m.id());
            editing = false;
        };
        s.startEdit = [this](const ChatMessage& m, bool) { calls.push_back(QStringLiteral("edit ") + m.id()); };
        s.resetEditSync = [this] { calls.push_back(QStringLiteral("reset edit sync")); };
        s.clearComposer = [this] { calls.push_back(QStringLiteral("clear composer")); };
        s.focusComposer = [this] { calls.push_back(QStringLiteral("focus composer")); };
        s.showNotice = [this](const QString& text) { notices.push_back(text); };
        return s;
    }

    std::unique_ptr<MessageActionSheetModel> sheet() {
        // Built without a picker. A test that needs one passes it to the model's constructor
        // itself, together with sources().
        return std::make_unique<MessageActionSheetModel>(sources(), nullptr);
    }
};

// What the sheet shows, top to bottom, as the keys the rows answer.
QStringList rowsOf(const MessageActionSheetModel& sheet) {
    // Reactions, customize, reply, star and pin all hang on reactionsShown(), so a deleted message
    // can be left with "delete" alone. The order is fixed by this function, so comparing the lists
    // checks which rows exist and not how they are laid out. A disabled star row is listed as
    // well.
    QStringList rows;
    if (!sheet.open()) return rows;
    if (sheet.reactionsShown()) {
        for (const QuickReactionItem& item : sheet.quickReactionItems()) rows.append(QStringLiteral("reaction:") + item.emoji);
        rows << QStringLiteral("customize-reaction") << QStringLiteral("reply");
    }
    if (sheet.forwardShown()) rows << QStringLiteral("forward");
    if (sheet.editShown()) rows << QStringLiteral("edit");
    if (sheet.deleteShown()) rows << QStringLiteral("delete");
    if (sheet.reactionsShown()) rows << QStringLiteral("star") << QStringLiteral("toggle-pinned");
    return rows;
}

// The six reactions offered when no preferred one is known, followed by the two rows that come
// with them. The tail holds what differs between the cases.
QStringList withReactions(QStringList tail) {
    QStringList rows;
    for (const char* e : {"👍", "❤️", "😂", "😮", "😢", "🙏"}) rows.append(QStringLiteral("reaction:") + u(e));
    rows << QStringLiteral("customize-reaction") << QStringLiteral("reply");
    return rows + tail;
}

// Editing drops out for ana's stickers, polls, cards, live locations, blank texts and pending
// texts, while deleting stays, because canDeleteMessage looks only at the sender and deletedAt.
// For instance "  \n " is still her message to delete, but holds no text to edit.
TEST(MessageActionSheet, OffersTheRowsEachMessageKindAllows) {
    const QStringList ownText = withReactions({"forward", "edit", "delete", "star", "toggle-pinned"});
    const QStringList received = withReactions({"forward", "star", "toggle-pinned"});
    const struct Case {
        const char* name;
        ChatMessage message;
        bool deleteForMe;
        QStringList rows;  // empty: no sheet at all
    } cases[] = {
        {"own text", message("m1", "ana"), false, ownText},
        {"received text", message("m1", "rui"), false, received},
        {"received, deletable for me", message("m1", "rui"), true,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own sticker", message("m1", "ana", {.sticker = true}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own poll", message("m1", "ana", {.poll = true}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own contact card", message("m1", "ana", {.card = true}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own live location", message("m1", "ana", {.live = true}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own blank text", message("m1", "ana", {.content = "  \n "}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"own pending text", message("m1", "ana", {.pending = true}), false,
         withReactions({"forward", "delete", "star", "toggle-pinned"})},
        {"deleted, deletable for me", message("m1", "rui", {.deleted = true}), true, {"delete"}},
        {"deleted, not deletable", message("m1", "ana", {.deleted = true}), false, {}},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, so that no open sheet or store state carries over.
        Harness h;
        h.deleteForMe = c.deleteForMe;
        auto sheet = h.sheet();
        sheet->showMessageActions(c.message);
        EXPECT_EQ(rowsOf(*sheet), c.rows) << c.name;
        // When no row applies the sheet does not open at all, rather than opening empty.
        EXPECT_EQ(sheet->open(), !c.rows.isEmpty()) << c.name;
    }
}

TEST(MessageActionSheet, EditingNeedsTheControllersOwnUserAndNoOutboxRecord) {
    const ChatMessage own = message("m1", "ana");
    const struct Case {
        const char* name;
        std::optional<QString> controllerUser;
        bool inOutbox;
        bool editable;
    } cases[] = {
        {"the controller's user sent it", QStringLiteral("ana"), false, true},
        {"the controller knows no user", std::nullopt, false, false},
        {"the controller's user is empty", QString(), false, false},
        {"the controller acts for someone else", QStringLiteral("rui"), false, false},
        {"the outbox still holds it", QStringLiteral("ana"), true, false},
    };
    for (const Case& c : cases) {
        // The arguments are the message, the text shown for it, whether it is shown as deleted,
        // whether the outbox holds it, and the controller's user. An unknown or empty user never
        // matches the sender.
        EXPECT_EQ(canEditChatMessage(own, own.content(), false, c.inOutbox, c.controllerUser), c.editable) << c.name;
    }
    // The stored content is still "bom dia"; only the text passed in is blank.
    EXPECT_FALSE(canEditChatMessage(own, QStringLiteral(" "), false, false, QStringLiteral("ana")))
        << "the text shown decides, not the stored one";
    EXPECT_FALSE(canEditChatMessage(own, own.content(), true, false, QStringLiteral("ana"))) << "shown as deleted";
}

TEST(MessageActionSheet, ThePreferredReactionLeadsTheQuickReactionsWithTheirSpokenLabels) {
    Harness h;
    h.preferred = fire;
    auto sheet = h.sheet();
    sheet->showMessageActions(message("m1", "rui"));
    QStringList emoji;
    for (const QuickReactionItem& item : sheet->quickReactionItems()) emoji.append(item.emoji);
    // The list stays at six: the preferred emoji goes in front and the last default, 🙏, drops off.
    EXPECT_EQ(emoji, (QStringList{fire, thumbs, u("❤️"), u("😂"), u("😮"), u("😢")}));
    EXPECT_EQ(sheet->quickReactionItems().front().label, QStringLiteral("Reagir com ") + fire);
    // The same open sheet gives the English label, so labels follow the language when they are
    // read. The setting is shared by the whole process and has to be put back, or later tests
    // would meet English texts.
    localization::UiLanguage::instance().setEnglish(true);
    EXPECT_EQ(sheet->quickReactionItems().front().label, QStringLiteral("React with ") + fire);
    localization::UiLanguage::instance().setEnglish(false);
}

TEST(MessageActionSheet, APreferredReactionThatArrivesWhileTheSheetIsOpenMovesToTheFront) {
    Harness h;
    DefaultReactionPickerModel::Sources p;
    // Only this source is set, because the picker is never shown here and serves just to pass on
    // the preferred reaction.
    p.preferredReaction = [&h] { return h.preferred; };
    auto picker = std::make_unique<DefaultReactionPickerModel>(std::move(p));
    // Taken before the move, because the sheet owns the picker afterwards. The pointer is valid
    // for as long as the sheet lives.
    DefaultReactionPickerModel* follower = picker.get();
    MessageActionSheetModel sheet(h.sources(), std::move(picker));
    sheet.showMessageActions(message("m1", "rui"));
    EXPECT_EQ(sheet.quickReactionItems().front().emoji, thumbs) << "the defaults until the answer";
    h.preferred = fire;
    follower->refresh();
    EXPECT_EQ(sheet.quickReactionItems().front().emoji, fire);
    // 🔥 was not on offer when the sheet opened. The choice is accepted only because the refresh
    // brought it into the list.
    sheet.choose(QStringLiteral("reaction:") + fire);
    h.clock.pump();
    EXPECT_EQ(h.calls, std::vector<QString>{QStringLiteral("react ") + fire + QStringLiteral(" m1-c")});
}

TEST(MessageActionSheet, NothingOpensWhileDeletingOrSelectingOrOnceThePageIsGone) {
    for (const bool gone : {false, true}) {
        Harness h;
        // Each pass trips just one of the two conditions: first busy on a mounted page, then a
        // page that is gone but not busy.
        h.busy = !gone;
        h.mounted = !gone;
        auto sheet = h.sheet();
        sheet->showMessageActions(message("m1", "ana"));
        EXPECT_FALSE(sheet->open()) << (gone ? "page gone" : "busy");
    }
}

TEST(MessageActionSheet, EachKeyReachesItsAction) {
    const QString id = QStringLiteral("m1-c");  // the chat identity: the client id
    const struct Case {
        const char* key;
        bool editing;
        std::vector<QString> calls;
    } cases[] = {
        {"reaction:🔥", false, {QStringLiteral("react ") + fire + u' ' + id}},
        {"reply", false, {QStringLiteral("reply m1"), QStringLiteral("focus composer")}},
        // The composer held the edit's text: a reply starts from an empty one.
        {"reply", true,
         {QStringLiteral("reply m1"), QStringLiteral("reset edit sync"), QStringLiteral("clear composer"),
          QStringLiteral("focus composer")}},
        {"forward", false, {QStringLiteral("select m1")}},
        {"edit", false, {QStringLiteral("focus composer"), QStringLiteral("reset edit sync"), QStringLiteral("edit m1")}},
        {"delete", false, {QStringLiteral("delete m1")}},
    };
    // The expected calls are compared in order. For an edit the composer is focused and the sync
    // reset before the edit starts; for a reply during an edit the old text is cleared after the
    // reply has started and before the focus.
    for (const Case& c : cases) {
        Harness h;
        // Makes 🔥 one of the offered reactions. Without it the first case would be ignored as a
        // key the sheet does not offer.
        h.preferred = fire;
        h.editing = c.editing;
        auto sheet = h.sheet();
        sheet->showMessageActions(message("m1", "ana"));
        sheet->choose(u(c.key));
        // choose() only records the answer and closes the sheet; the action itself runs on this
        // pump.
        h.clock.pump();
        EXPECT_FALSE(sheet->open()) << c.key;
        EXPECT_EQ(h.calls, c.calls) << c.key << (c.editing ? " while editing" : "");
    }
}

TEST(MessageActionSheet, AKeyTheSheetDoesNotOfferDoesNothing) {
    Harness h;
    auto sheet = h.sheet();
    sheet->showMessageActions(message("m1", "rui"));  // received: no edit, no delete
    // The first three keys are well formed but not on offer for this message, and the last two do
    // not parse. None closes the sheet, so one opening serves the whole loop.
    for (const char* key : {"edit", "delete", "reaction:🐙", "reaction:", "bogus"}) {
        sheet->choose(u(key));
        EXPECT_TRUE(sheet->open()) << key;
    }
    h.clock.pump();
    EXPECT_TRUE(h.calls.empty());
}

// The sheet remembers the session and configuration it was opened under and compares them again
// before acting. Going from ana with 1 to ana with 2 is enough to drop the choice, although the
// user is the same.
TEST(MessageActionSheet, AChoiceAfterTheSessionOrTheConfigurationMovedOnIsDropped) {
    const struct Case {
        const char* name;
        void (*move)(Harness&);
    } cases[] = {
        {"another session", [](Harness& h) { h.identity = AuthenticatedSessionIdentity{QStringLiteral("ana"), 2}; }},
        {"signed out", [](Harness& h) { h.identity.reset(); }},
        {"another configuration", [](Harness& h) { h.environment.apiBaseUrl = QUrl(QStringLiteral("https://outro.test")); }},
        {"the page went away", [](Harness& h) { h.mounted = false; }},
    };
    for (const Case& c : cases) {
        Harness h;
        auto sheet = h.sheet();
        sheet->showMessageActions(message("m1", "ana"));
        c.move(h);
        sheet->choose(QStringLiteral("reply"));
        h.clock.pump();
        EXPECT_TRUE(h.calls.empty()) << c.name;
    }
}

// Each choice closes the sheet, so it is opened again before the next one. The flip starts from
// the state captured at that opening: unstarred becomes starred, and the last star choice, opened
// on a starred message, removes it again.
TEST(MessageActionSheet, StarAndPinFlipTheCapturedState) {
    Harness h;
    auto sheet = h.sheet();
    const ChatMessage m = message("m1", "rui");
    sheet->showMessageActions(m);
    EXPECT_FALSE(sheet->starred());
    sheet->choose(QStringLiteral("star"));
    h.clock.pump();
    EXPECT_TRUE(h.starred->isStarred(QStringLiteral("c1"), m));
    sheet->showMessageActions(m);
    EXPECT_TRUE(sheet->starred()) << "the next opening shows the store's state";
    sheet->choose(QStringLiteral("toggle-pinned"));
    h.clock.pump();
    EXPECT_TRUE(h.pins->isPinned(QStringLiteral("c1"), m));
    sheet->showMessageActions(m);
    EXPECT_TRUE(sheet->pinned());
    sheet->choose(QStringLiteral("star"));
    h.clock.pump();
    EXPECT_FALSE(h.starred->isStarred(QStringLiteral("c1"), m));
    EXPECT_TRUE(h.notices.empty());
}

TEST(MessageActionSheet, AStarTheStoreRefusesIsReportedOnlyWhileTheSameStoreIsInUse) {
    for (const bool replaced : {false, true}) {
        Harness h;
        // This store loads an empty list and refuses each write. It has to be refreshed and pumped
        // before it counts as available; otherwise the star row could not be chosen.
        h.starred = StarredMessages::durable([] { return noStars(); }, refusedStar, nothingToClear);
        h.starred->refresh();
        h.clock.pump();
        ASSERT_TRUE(h.starred->isAvailable());
        auto sheet = h.sheet();
        sheet->showMessageActions(message("m1", "rui"));
        ASSERT_TRUE(sheet->starAvailable());
        sheet->choose(QStringLiteral("star"));
        // The store is swapped after the tap but before the pump, so the refusal arrives when
        // another store is in use. A notice about the old store would then mislead the user, so
        // none is expected.
        if (replaced) h.starred = std::make_shared<StarredMessages>();
        h.clock.pump();
        const std::vector<QString> expected =
            replaced ? std::vector<QString>{}
                     : std::vector<QString>{QStringLiteral("Não foi possível confirmar a alteração do destaque.")};
        EXPECT_EQ(h.notices, expected) << (replaced ? "store replaced" : "same store");
    }
}

TEST(MessageActionSheet, ALockedStarStoreLeavesTheStarRowDisabled) {
    Harness h;
    h.starred = StarredMessages::locked();
    auto sheet = h.sheet();
    sheet->showMessageActions(message("m1", "rui"));
    EXPECT_FALSE(sheet->starAvailable());
    // The sheet stays open, unlike after an accepted choice, because a disabled row takes no
    // answer.
    sheet->choose(QStringLiteral("star"));
    EXPECT_TRUE(sheet->open());
}

TEST(MessageActionSheet, ASecondOpeningClosesTheFirstWithoutAChoice) {
    Harness h;
    auto sheet = h.sheet();
    sheet->showMessageActions(message("m1", "ana"));
    // Opening on m2 ends the first opening with no answer. The log below therefore holds only the
    // reply to m2 and nothing for m1.
    sheet->showMessageActions(message("m2", "rui"));
    EXPECT_EQ(sheet->identity(), QStringLiteral("m2-c"));
    sheet->choose(QStringLiteral("reply"));
    h.clock.pump();
    EXPECT_EQ(h.calls, (std::vector<QString>{QStringLiteral("reply m2"), QStringLiteral("focus composer")}));
    // The reply already closed the sheet; dismissing it once more must leave it closed.
    sheet->dismiss();
    EXPECT_FALSE(sheet->open());
}

// Keys travel between the rows and the model as text, so parse() and text() must be exact inverses
// for each kind of key.
TEST(MessageActionKeys, ReadBackWhatTheyWrite) {
    for (const char* text : {"reaction:👍", "reaction:❤️", "customize-reaction", "reply", "forward", "edit", "delete",
                             "star", "toggle-pinned"}) {
        const std::optional<MessageActionKey> key = MessageActionKey::parse(u(text));
        ASSERT_TRUE(key) << text;
        EXPECT_EQ(key->text(), u(text));
    }
    // Only the first "reaction:" is cut off. A later colon belongs to the emoji part, so
    // "reaction:🔥:x" yields "🔥:x".
    EXPECT_EQ(MessageActionKey::parse(u("reaction:🔥:x"))->emoji, u("🔥:x")) << "everything after the prefix";
    // Matching is exact and respects case: "Reply" is not "reply", "pin" does not stand for
    // "toggle-pinned", and a reaction needs both its colon and an emoji after it.
    for (const char* text : {"", "reaction:", "Reply", "pin", "reaction"}) {
        EXPECT_FALSE(MessageActionKey::parse(u(text))) << text;
    }
}

}  // namespace
}  // namespace trivalo::conversations
