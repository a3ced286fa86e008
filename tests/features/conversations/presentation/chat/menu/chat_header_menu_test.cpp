/*
 * Drives the header menu through a real ChatPageModel, with ChatHarness supplying the page's
 * sources and MenuFakes the menu's. Each test opens the menu or taps the title, pumps the clock so
 * that waiting coroutines move on, completes a fake page or request, pumps again and checks
 * notices, jumps, closings or entries. Tests that run a table build a new harness, fakes and page
 * for each row, so no state passes from one to the next. Menu entries are built when the menu
 * opens, so a test reopens it to see the effect of a changed flag.
 */
#include "chat_header_menu_fakes.h"
#include "features/contacts/presentation/conversation_contact_menu_item.h"
#include "features/conversations/presentation/chat/header/direct_conversation_info.h"
#include "features/conversations/presentation/chat_page_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

// A conversation with oneself: isSelf is set and the one member is the signed-in user, so there is
// no peer to show or save.
Conversation personalChat() {
    Conversation c;
    c.id = QStringLiteral("cccccccccccccccccccccccc");
    c.title = QStringLiteral("Eu");
    c.isSelf = true;
    Contact mine;
    mine.id = me;
    mine.name = QStringLiteral("Eu");
    c.members = {mine};
    return c;
}

// Holds one harness and one set of fakes per test and builds pages over them. A page lives in a
// local variable of its test, so it is gone before the harness and fakes its callbacks point to.
class ChatHeaderMenuTest : public ::testing::Test {
protected:
    // The harness fills the page's sources first, then its headerMenu part is replaced by the
    // fakes.
    std::unique_ptr<ChatPageModel> open(ChatPageParameters parameters) {
        ChatPageModel::Sources s = h.sources();
        s.headerMenu = fakes.sources();
        return std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
    }
    std::unique_ptr<ChatPageModel> open(Conversation conversation = directChat()) {
        ChatPageParameters parameters;
        parameters.conversation = std::move(conversation);
        return open(std::move(parameters));
    }
    // Opens the menu and chooses the entry of `value`.
    void choose(ChatPageModel& page, const QString& value) {
        // Opening comes first because it builds the entries. choose() goes straight to the model,
        // so it can also be given an entry that is switched off, as the tests for double requests
        // do.
        page.header()->openMenu();
        page.headerMenu()->choose(value);
        h.clock.pump();
    }

    // The harness is declared before the fakes and so destroyed after them: its clock still exists
    // while the fakes' destructor completes what was left open.
    ChatHarness h;
    MenuFakes fakes;
};

// What the menu offers for each kind of chat, built when it opens.
TEST_F(ChatHeaderMenuTest, OffersTheEntriesOfEachKindOfChat) {
    struct Case {
        const char* name;
        std::function<void(ChatHarness&, MenuFakes&, ChatPageParameters&)> setUp;
        Strings entries;
    };
    // Read across the rows, starred messages are offered in each chat, and the contact item just
    // in the plain direct one. Being offline or paused takes the contact item away but leaves
    // deletion enabled, while signing out or having no server keeps the deletion listed and off.
    const std::vector<Case> cases{
        {"direct", [](auto&, auto&, auto&) {},
         {"chat-contact-details", "conversation-contact-menu-item", "open-starred-messages", "chat-delete-conversation"}},
        {"group without a clear action",
         [](ChatHarness&, MenuFakes&, ChatPageParameters& p) { p.conversation = groupChat(); },
         {"open-starred-messages", "chat-clear-group-conversation off"}},
        {"group with a clear action",
         [](ChatHarness&, MenuFakes& f, ChatPageParameters& p) {
             p.conversation = groupChat();
             f.clearConfigured = true;
         },
         {"open-starred-messages", "chat-clear-group-conversation"}},
        {"personal",
         [](ChatHarness& h, MenuFakes&, ChatPageParameters& p) {
             p.conversation = personalChat();
             h.localCopy = personalChat();
         },
         {"open-search", "open-starred-messages", "chat-delete-conversation"}},
        // Signed out the chat only reads: no info, no contact, nothing that removes.
        {"read-only", [](ChatHarness& h, auto&, auto&) { h.auth = AuthState::signedOut(); },
         {"open-starred-messages", "chat-delete-conversation off"}},
        {"offline", [](ChatHarness&, MenuFakes& f, auto&) { f.offline = true; },
         {"chat-contact-details", "open-starred-messages", "chat-delete-conversation"}},
        {"without the server",
         [](ChatHarness& h, auto&, auto&) {
             h.apiMode = false;
             h.historyEnabled = false;
         },
         {"chat-contact-details", "open-starred-messages", "chat-delete-conversation off"}},
        {"connection paused", [](ChatHarness& h, auto&, auto&) { h.available = false; },
         {"chat-contact-details", "open-starred-messages", "chat-delete-conversation"}},
        {"opened to add the contact",
         [](ChatHarness&, auto&, ChatPageParameters& p) { p.onAddToContacts = [] {}; },
         {"chat-contact-details", "chat-add-contact", "open-starred-messages", "chat-delete-conversation"}},
        {"opened with the contact being added",
         [](ChatHarness&, auto&, ChatPageParameters& p) { p.contactSaved = false; },
         {"chat-contact-details", "chat-contact-saved-state off", "open-starred-messages", "chat-delete-conversation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness harness;
        MenuFakes menuFakes;
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        // The setup runs before the sources and the page are made, so the page starts in the state
        // the row describes and does not have to notice a change.
        c.setUp(harness, menuFakes, parameters);
        ChatPageModel::Sources s = harness.sources();
        s.headerMenu = menuFakes.sources();
        ChatPageModel page(std::move(parameters), std::move(s), harness.scroll());
        page.header()->openMenu();
        EXPECT_TRUE(page.headerMenu()->open());
        EXPECT_EQ(describe(*page.headerMenu()), c.entries);
        // The contact item's model must exist exactly when its entry is listed. With
        // onAddToContacts set, for instance, "chat-add-contact" stands in its place and
        // contactItem() is null.
        EXPECT_EQ(page.headerMenu()->contactItem() != nullptr,
                  std::find(c.entries.begin(), c.entries.end(), "conversation-contact-menu-item") != c.entries.end());
    }
}

TEST_F(ChatHeaderMenuTest, TheContactStateEntryReadsWhatTheOpenerSaid) {
    for (const bool saved : {true, false}) {
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        parameters.contactSaved = saved;
        auto page = open(std::move(parameters));
        page->header()->openMenu();
        // Position 1 follows "chat-contact-details" at 0. It holds the contact state once
        // contactSaved has a value, whether true or false, and the entry just informs, so it is
        // off in both cases.
        const ChatHeaderMenuEntry& entry = page->headerMenu()->entryList().at(1);
        EXPECT_EQ(entry.text, saved ? QStringLiteral("Contato salvo") : QStringLiteral("Adicionando contato…"));
        EXPECT_FALSE(entry.enabled);
    }
}

// The personal conversation's search lives in its menu (it has no search button).
TEST_F(ChatHeaderMenuTest, ThePersonalConversationsMenuOpensTheSearch) {
    // The harness's local copy is set to the same conversation that the page opens with, as in the
    // personal row of the table above.
    h.localCopy = personalChat();
    auto page = open(personalChat());
    EXPECT_FALSE(page->header()->searchButtonVisible());
    choose(*page, QStringLiteral("search"));
    EXPECT_TRUE(page->searching());
}

// Every opening asks the directory again with a new entry; the answer is not kept.
TEST_F(ChatHeaderMenuTest, EachOpeningAsksTheDirectoryAgain) {
    auto page = open();
    page->header()->openMenu();
    // A QPointer turns null if dismissing or reopening deletes the first item. The comparison
    // below then demands a non-null item, and otherwise a different one, without touching a
    // deleted object.
    QPointer<contacts::ConversationContactMenuItemModel> first = page->headerMenu()->contactItem();
    // The question goes out when the item is shown, not when the menu opens. Two openings, each
    // with its item shown, therefore make the two calls counted below.
    first->shown();
    h.clock.pump();
    page->headerMenu()->dismiss();
    page->header()->openMenu();
    ASSERT_NE(page->headerMenu()->contactItem(), first.data());
    page->headerMenu()->contactItem()->shown();
    h.clock.pump();
    ASSERT_EQ(fakes.api->calls.size(), 2u);
    EXPECT_EQ(fakes.api->calls[1]->request.path, QStringLiteral("/api/v1/contacts/conversations/") + chatId);
}

// Signing out with the menu open takes the contact entry away at once, and with it the info.
TEST_F(ChatHeaderMenuTest, SigningOutWithTheMenuOpenTakesTheContactEntryAway) {
    auto page = open();
    page->header()->openMenu();
    ASSERT_TRUE(page->headerMenu()->contactItem());
    h.auth = AuthState::signedOut();
    // The page learns of the new session through this call. The clock is not pumped afterwards, so
    // the checks below hold only if the entries are rebuilt within the call itself.
    page->authChanged(h.auth);
    EXPECT_EQ(page->headerMenu()->contactItem(), nullptr);
    EXPECT_EQ(describe(*page->headerMenu()), (Strings{"open-starred-messages", "chat-delete-conversation off"}));
}

// One save per conversation at a time; each ends with its own notice, or none once the session
// or the conversation shown moved on.
TEST_F(ChatHeaderMenuTest, SavesTheContactOnceAtATimeAndSaysHowItWent) {
    auto page = open();
    choose(*page, QStringLiteral("save-conversation-contact"));
    // The first save is still unanswered, so this second choice must send nothing: the call count
    // stays at 1.
    choose(*page, QStringLiteral("save-conversation-contact"));
    ASSERT_EQ(fakes.api->calls.size(), 1u);
    EXPECT_EQ(fakes.api->calls[0]->request.method, QByteArray("PUT"));
    // The saving state is asked for by directory and conversation together, not for the menu as a
    // whole.
    EXPECT_TRUE(page->headerMenu()->savingContact(fakes.directory, chatId));
    fakes.api->answer(0, {{"saved", true}});
    h.clock.pump();
    EXPECT_FALSE(page->headerMenu()->savingContact(fakes.directory, chatId));
    EXPECT_THAT(h.notices, ElementsAre(QStringLiteral("Contato adicionado.")));

    // "saved" false is a refusal, like any failure.
    choose(*page, QStringLiteral("save-conversation-contact"));
    ASSERT_EQ(fakes.api->calls.size(), 2u);
    fakes.api->answer(1, {{"saved", false}});
    h.clock.pump();
    EXPECT_EQ(h.notices.back(), QStringLiteral("Não foi possível adicionar o contato. Tente novamente."));

    choose(*page, QStringLiteral("save-conversation-contact"));
    ASSERT_EQ(fakes.api->calls.size(), 3u);
    // The save was sent while the directory was current, and it stops being so before the answer
    // arrives. The successful answer then adds no notice, so the count stays at 2 (one success,
    // one refusal), yet the saving state must still end.
    fakes.directoryCurrent = false;
    fakes.api->answer(2, {{"saved", true}});
    h.clock.pump();
    EXPECT_EQ(h.notices.size(), 2u);
    EXPECT_FALSE(page->headerMenu()->savingContact(fakes.directory, chatId));
}

TEST_F(ChatHeaderMenuTest, DoesNotSaveWhileTheConnectionIsPausedOrTheServerOutOfReach) {
    auto page = open();
    page->header()->openMenu();
    // The connection pauses after the menu was built with its contact entry, so the refusal has to
    // come when the entry is chosen and not from the entry being absent.
    h.available = false;
    page->headerMenu()->choose(QStringLiteral("save-conversation-contact"));
    h.clock.pump();
    h.available = true;
    fakes.offline = true;
    page->header()->openMenu();
    // An offline menu does not list the contact entry, so the save is called on the model directly
    // to show that it refuses by itself. Neither attempt may leave a request or a notice.
    auto save = page->headerMenu()->saveConversationContact(fakes.directory, chatId);
    h.clock.pump();
    EXPECT_TRUE(fakes.api->calls.empty());
    EXPECT_TRUE(h.notices.empty());
}

// The info page: one at a time, with the peer's name and picture until it loads the profile.
TEST_F(ChatHeaderMenuTest, OpensOneInfoPageForThePeer) {
    auto page = open();
    choose(*page, QStringLiteral("info"));
    // The menu entry and the title lead to the same info page. The title is tapped while the first
    // page is still open, so infoOpened must stay at one.
    page->header()->tapTitle();
    h.clock.pump();
    ASSERT_EQ(fakes.infoOpened.size(), 1u);
    EXPECT_EQ(fakes.infoOpened[0].conversationId, chatId);
    EXPECT_EQ(fakes.infoOpened[0].peerUserId, peer);
    EXPECT_EQ(fakes.infoOpened[0].fallback.name, QStringLiteral("Ana"));
    EXPECT_TRUE(page->headerMenu()->openingInfo());
    // Closing the page without an answer ends the opening state and leaves the chat as it was: no
    // return to the list and no search.
    fakes.infoPages[0].complete(std::nullopt);
    h.clock.pump();
    EXPECT_FALSE(page->headerMenu()->openingInfo());
    EXPECT_EQ(h.toList, 0);
    EXPECT_FALSE(page->searching());
}

// What the page answered, and where the chat then goes: "removed" closes the chat (the home's
// pane, or back to the list), "search" opens the search; nothing once the session changed.
TEST_F(ChatHeaderMenuTest, ActsOnTheInfoPagesAnswer) {
    struct Case {
        const char* name;
        MenuFakes::InfoAnswer answer;
        bool withCloseAction;
        bool sessionChanges;
        int closes;
        int toList;
        bool searching;
    };
    // With a close action, "removed" calls it once and leaves toList at 0; without one, closes
    // stays 0 and toList becomes 1. After a session change both counts stay 0 and the search stays
    // shut, whatever the page answered.
    const std::vector<Case> cases{
        {"removed in the home's pane", DirectConversationInfoResult::removed, true, false, 1, 0, false},
        {"removed in a chat of its own", DirectConversationInfoResult::removed, false, false, 0, 1, false},
        {"search", DirectConversationInfoResult::search, false, false, 0, 0, true},
        {"removed after a session change", DirectConversationInfoResult::removed, false, true, 0, 0, false},
        {"search after a session change", DirectConversationInfoResult::search, false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness harness;
        MenuFakes menuFakes;
        int closes = 0;
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        if (c.withCloseAction) parameters.onClose = [&closes] { ++closes; };
        ChatPageModel::Sources s = harness.sources();
        s.headerMenu = menuFakes.sources();
        ChatPageModel page(std::move(parameters), std::move(s), harness.scroll());
        page.header()->tapTitle();
        harness.clock.pump();
        ASSERT_EQ(menuFakes.infoPages.size(), 1u);
        if (c.sessionChanges) {
            // The user is still the same and just the number beside it differs, which is enough to
            // count as another session.
            harness.auth = AuthState::signedIn(me, 4);
            page.authChanged(harness.auth);
        }
        menuFakes.infoPages[0].complete(c.answer);
        harness.clock.pump();
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(harness.toList, c.toList);
        EXPECT_EQ(page.searching(), c.searching);
        // The opening state ends even when the answer is dropped; otherwise the title could not
        // open the page again.
        EXPECT_FALSE(page.headerMenu()->openingInfo());
    }
}

TEST_F(ChatHeaderMenuTest, AFailedInfoPageSaysSo) {
    ChatPageModel::Sources s = h.sources();
    ChatHeaderMenuSources menu = fakes.sources();
    // This lambda has no co_await or co_return, so it is an ordinary function and throws from the
    // call itself, before any task exists. The menu has to catch that as well, show its notice and
    // end the opening state.
    menu.openDirectInfo = [](DirectConversationInfoRouteArgs) -> QCoro::Task<MenuFakes::InfoAnswer> {
        throw Exception(QStringLiteral("no route"));
    };
    s.headerMenu = menu;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    ChatPageModel page(std::move(parameters), std::move(s), h.scroll());
    page.header()->tapTitle();
    h.clock.pump();
    EXPECT_THAT(h.notices, ElementsAre(QStringLiteral("Não foi possível abrir as informações.")));
    EXPECT_FALSE(page.headerMenu()->openingInfo());
}

// Offline, a conversation the session's own history holds opens the retained page; a history of
// another session, or one without the conversation, leaves it to the live page.
TEST_F(ChatHeaderMenuTest, OfflineTheHistorysOwnPageStandsIn) {
    struct Case {
        const char* name;
        bool offline;
        StoredAuthenticatedSession owner;
        bool listed;
        bool retained;
        bool live;
    };
    // The retained page needs three things at once: no network, a history owned by the session's
    // identity, and the conversation listed in it. The rows take these away one at a time.
    const std::vector<Case> cases{
        {"offline, listed", true, identity, true, true, false},
        {"online", false, identity, true, false, true},
        // The chat of a history that is not the session's names nobody: no page at all.
        {"offline, another generation", true, StoredAuthenticatedSession{me, 2}, true, false, false},
        {"offline, not listed", true, identity, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness harness;
        MenuFakes menuFakes;
        menuFakes.offline = c.offline;
        harness.history.identity = c.owner;
        if (c.listed) {
            ConversationSummary::Fields f;
            // The summary carries just the id, which is enough for the history to count as holding
            // this conversation.
            f.id = chatId;
            harness.history.conversations = {ConversationSummary(f)};
        }
        ChatPageModel::Sources s = harness.sources();
        s.headerMenu = menuFakes.sources();
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        ChatPageModel page(std::move(parameters), std::move(s), harness.scroll());
        page.header()->tapTitle();
        harness.clock.pump();
        EXPECT_EQ(menuFakes.retainedOpened.size(), c.retained ? 1u : 0u);
        EXPECT_EQ(menuFakes.infoOpened.size(), c.live ? 1u : 0u);
        if (c.retained) {
            // The retained page also receives the session that owns the history, which has to be
            // the harness's own identity.
            EXPECT_EQ(menuFakes.retainedOpened[0].second, identity);
            // The retained page answers only the search: a removal there does not close the chat.
            menuFakes.infoPages[0].complete(DirectConversationInfoResult::removed);
            harness.clock.pump();
            EXPECT_EQ(harness.toList, 0);
        }
    }
}

TEST_F(ChatHeaderMenuTest, AStarredMessageChosenBringsItIntoView) {
    auto page = open();
    choose(*page, QStringLiteral("favorites"));
    ASSERT_EQ(fakes.starredPages.size(), 1u);
    // The chosen message's id becomes a jump in the page's scroll, even though no message with
    // that id was set up here.
    fakes.starredPages[0].complete(QStringLiteral("m-far-up"));
    h.clock.pump();
    EXPECT_THAT(h.jumps, ElementsAre(std::pair(QStringLiteral("m-far-up"), false)));

    choose(*page, QStringLiteral("favorites"));
    // A page closed without a choice adds no jump, so the count stays at 1 from the first visit.
    fakes.starredPages[1].complete(std::nullopt);
    h.clock.pump();
    EXPECT_EQ(h.jumps.size(), 1u);
}

// A cancelled deletion leaves the chat open and the entry enabled again; while one runs the
// entry is off and a second request does nothing; a removal closes the chat.
TEST_F(ChatHeaderMenuTest, DeletingAsksOnceAndClosesOnlyForARemoval) {
    auto page = open();
    choose(*page, QStringLiteral("delete"));
    // Entries are built on opening, so the menu is opened again to see the deletion switched off
    // while the first one waits.
    page->header()->openMenu();
    EXPECT_EQ(describe(*page->headerMenu()).back(), "chat-delete-conversation off");
    // The switched-off entry is chosen on the model all the same, to show that the refusal does
    // not depend on the view. The confirmation count stays at 1.
    page->headerMenu()->choose(QStringLiteral("delete"));
    h.clock.pump();
    ASSERT_EQ(fakes.deleteAsked.size(), 1u);
    EXPECT_EQ(fakes.deleteAsked[0], chatId);
    // An empty set is a cancelled deletion. Further down the answer holds chatId, and that is what
    // sends the chat back to the list.
    fakes.deletes[0].complete({});
    h.clock.pump();
    EXPECT_EQ(h.toList, 0);
    EXPECT_FALSE(page->headerMenu()->clearing());
    page->header()->openMenu();
    EXPECT_EQ(describe(*page->headerMenu()).back(), "chat-delete-conversation");

    page->headerMenu()->choose(QStringLiteral("delete"));
    h.clock.pump();
    fakes.deletes[1].complete({chatId});
    h.clock.pump();
    EXPECT_EQ(h.toList, 1);
}

TEST_F(ChatHeaderMenuTest, ClearingAGroupKeepsTheChatOpen) {
    fakes.clearConfigured = true;
    auto page = open(groupChat());
    choose(*page, QStringLiteral("clear-group"));
    ASSERT_EQ(fakes.clears.size(), 1u);
    // clearing() covers both a group clear and the deletion of a direct chat, so either one marks
    // the menu as busy.
    EXPECT_TRUE(page->headerMenu()->clearing());
    choose(*page, QStringLiteral("clear-group"));
    EXPECT_EQ(fakes.clears.size(), 1u);
    // A direct chat's deletion is refused in a group.
    auto refused = page->headerMenu()->deleteConversation();
    // True means the group's history was cleared. Unlike a deletion this keeps the chat, so toList
    // stays 0.
    fakes.clears[0].complete(true);
    h.clock.pump();
    EXPECT_FALSE(page->headerMenu()->clearing());
    EXPECT_TRUE(fakes.deleteAsked.empty());
    EXPECT_EQ(h.toList, 0);
}

// The group's title opens its details; when they close, the header and then the members load again.
TEST_F(ChatHeaderMenuTest, TheGroupsTitleOpensItsDetailsAndReloadsThemAfter) {
    auto page = open(groupChat());
    page->header()->tapTitle();
    h.clock.pump();
    ASSERT_EQ(fakes.groupDetails.size(), 1u);
    // Nothing loads while the details are still open; the reload waits for the page to close.
    EXPECT_TRUE(fakes.groupLoads.empty());
    fakes.groupDetails[0].complete();
    h.clock.pump();
    EXPECT_THAT(fakes.groupLoads, ElementsAre(QStringLiteral("header"), QStringLiteral("members")));
    EXPECT_TRUE(fakes.infoOpened.empty());
}

// The info route's name, and the answers the chat acts on read back from what the route completed with.
TEST(DirectConversationInfoRouteTest, NameAndAnswers) {
    EXPECT_EQ(directConversationInfoRouteName(chatId), QStringLiteral("/conversations/") + chatId + QStringLiteral("/info"));
    EXPECT_EQ(directConversationInfoResultFrom(QVariant(QStringLiteral("search"))), DirectConversationInfoResult::search);
    EXPECT_EQ(directConversationInfoResultFrom(QVariant()), std::nullopt);
    EXPECT_EQ(directConversationInfoResultFrom(QVariant(QStringLiteral("Search"))), std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations::testing
