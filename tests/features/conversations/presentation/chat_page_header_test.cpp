/*
 * Drives a ChatPageModel through ChatHarness, with no QML scene, and checks what its header,
 * availability notice, pinned bar and group loaders end up showing. The usual path is to set the
 * harness's state, build the page with h.page(), change that state and call rebuild(), because
 * writing a harness field does not itself reach the page. Presence, pins and the lifecycle
 * repository have their own way in and need no rebuild() from the test. Deferred work runs when
 * the test pumps h.clock or ends a frame with h.frame(), so the order of those calls decides what
 * can be expected.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "chat_header_test_support.h"
#include "chat_page_test_support.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

// The content is built from the id, so the message "s1" reads "m s1"; the pinned bar's expected
// text relies on that. Passing a client id changes how the page identifies the message: a jump to
// it then names the client id and not the id.
ChatMessage from(const QString& sender, const QString& id, int minute, const QString& clientId = {}) {
    return Msg{id, sender, QStringLiteral("m ") + id, minute, clientId}.make();
}

RemotePresence online() {
    RemotePresence presence;
    presence.status = RemotePresenceStatus::online;
    return presence;
}

// ---- the header's inputs ---------------------------------------------------------------------------

TEST(ChatPageHeaderWiring, TheSavedNameIsReadOnlyWhereThePeerMayBeNamed) {
    // The defaults describe a signed-in user in API mode with an available, unmasked chat. A row
    // names only the condition it departs from, so a failing row points at that one condition.
    struct Case {
        const char* name;
        QString saved;
        bool apiMode = true;
        bool available = true;
        bool masked = false;
        bool signedIn = true;
        QString title;
        bool read;
    };
    // A blank name still counts as read: it has to be looked up before it can be found blank, and
    // only then does the title fall back to "Ana". In the last four rows the lookup itself must
    // not happen, whatever title is shown.
    const std::vector<Case> cases{
        {.name = "a saved name names the chat", .saved = QStringLiteral("Aninha"), .title = QStringLiteral("Aninha"), .read = true},
        {.name = "a blank saved name falls back", .saved = QStringLiteral("   "), .title = QStringLiteral("Ana"), .read = true},
        {.name = "the local mode has no private details", .saved = QStringLiteral("Aninha"), .apiMode = false,
         .title = QStringLiteral("Ana"), .read = false},
        {.name = "an unavailable connection", .saved = QStringLiteral("Aninha"), .available = false,
         .title = QStringLiteral("Ana"), .read = false},
        {.name = "a masked chat names no one", .saved = QStringLiteral("Aninha"), .masked = true,
         .title = QStringLiteral("Conversa"), .read = false},
        {.name = "signed out", .saved = QStringLiteral("Aninha"), .signedIn = false, .title = QStringLiteral("Conversa"),
         .read = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        h.apiMode = c.apiMode;
        h.available = c.available;
        h.savedNames[peer] = c.saved;
        auto page = h.page();
        // The stored identity becomes the peer's while h.auth stays as it was, so the two name
        // different users. The page was built before the switch and meets the mismatch in the
        // rebuild below.
        if (c.masked) h.history.identity = auth::StoredAuthenticatedSession{peer, 9};
        // Signing out clears the auth state, the stored identity and the outbox's owner together,
        // and then tells the page. Leaving one of them set would test a mismatch between sessions,
        // which is the masked row's case.
        if (!c.signedIn) {
            h.auth = AuthState::signedOut();
            h.history.identity.reset();
            h.outbox.owner.reset();
            page->authChanged(h.auth);
        }
        // Building the page may already have read the name, since the masked and signed-out states
        // are set after h.page(). Dropping those reads leaves only what the rebuild asks for.
        h.savedNameReads.clear();
        page->rebuild();
        EXPECT_EQ(page->header()->title(), c.title);
        EXPECT_EQ(!h.savedNameReads.empty(), c.read);
        if (c.read) EXPECT_EQ(h.savedNameReads.back(), peer);
    }
}

TEST(ChatPageHeaderWiring, PresenceGivesWayToTypingAndBothNeedAnAvailableConnection) {
    ChatHarness h;
    auto page = h.page();
    ChatHeaderModel* header = page->header();
    std::vector<QString> asked;
    // Setting the source is enough to refresh the header: the subtitle is Online on the next
    // check, without a rebuild. The lambda notes the ids it is asked about, which shows that
    // presence is looked up for the peer.
    header->setPresenceSource([&asked](const QString& id) -> std::optional<RemotePresence> {
        asked.push_back(id);
        return online();
    });
    EXPECT_EQ(header->subtitleKind(), ChatHeaderModel::SubtitleKind::Online);
    EXPECT_EQ(asked.back(), peer);
    EXPECT_FALSE(header->typing());

    // The controller's typing mark reaches the header with the build that reads it.
    h.snapshot.remoteTyping = true;
    page->rebuild();
    EXPECT_TRUE(header->typing());
    // None here means that typing has taken the subtitle's place. The presence source still
    // answers online, so Online returns as soon as the typing mark is cleared.
    EXPECT_EQ(header->subtitleKind(), ChatHeaderModel::SubtitleKind::None);

    h.snapshot.remoteTyping = false;
    page->rebuild();
    EXPECT_FALSE(header->typing());
    EXPECT_EQ(header->subtitleKind(), ChatHeaderModel::SubtitleKind::Online);

    // Both marks are on when the connection goes: the snapshot says typing and the source says
    // online. The header must drop the two of them, so None now goes with typing() being false.
    h.snapshot.remoteTyping = true;
    h.available = false;
    page->rebuild();
    EXPECT_FALSE(header->typing());
    EXPECT_EQ(header->subtitleKind(), ChatHeaderModel::SubtitleKind::None);
    EXPECT_FALSE(header->callButtonsVisible());
}

TEST(ChatPageHeaderWiring, TheHeadersRequestsReachThePage) {
    ChatHarness h;
    int closes = 0;
    ChatPageParameters parameters;
    parameters.conversation = directChat();
    parameters.onClose = [&closes] { ++closes; };
    auto page = h.page(parameters);
    ChatHeaderModel* header = page->header();
    std::vector<QString> taps;
    int menus = 0, submits = 0, forwards = 0, copies = 0;
    QObject::connect(page.get(), &ChatPageModel::titleTapped, [&taps](const QString& key) { taps.push_back(key); });
    QObject::connect(page.get(), &ChatPageModel::menuRequested, [&menus] { ++menus; });
    QObject::connect(page.get(), &ChatPageModel::searchSubmitted, [&submits] { ++submits; });
    QObject::connect(page.get(), &ChatPageModel::forwardSelectionRequested, [&forwards] { ++forwards; });
    QObject::connect(page.get(), &ChatPageModel::copySelectionRequested, [&copies] { ++copies; });

    EXPECT_TRUE(header->backVisible());
    header->back();
    EXPECT_EQ(closes, 1);

    // The key passed along tells which kind of details the tap opens; a group's title gives
    // "open-group-details" instead.
    header->tapTitle();
    EXPECT_EQ(taps, std::vector<QString>{QStringLiteral("open-direct-conversation-info")});
    header->openMenu();
    EXPECT_EQ(menus, 1);

    header->openSearch();
    EXPECT_TRUE(page->searching());
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Searching);
    header->editSearch(QStringLiteral("jantar"));
    EXPECT_EQ(page->searchQuery(), QStringLiteral("jantar"));
    EXPECT_EQ(header->searchQuery(), QStringLiteral("jantar"));
    header->submitSearch();
    EXPECT_EQ(submits, 1);
    // Closing the search also empties the query, so the next search does not begin with "jantar".
    header->closeSearch();
    EXPECT_FALSE(page->searching());
    EXPECT_EQ(header->searchQuery(), QString());

    page->setSelection(true, {QStringLiteral("s1")});
    header->forwardSelection();
    // Forwarding nothing forwardable ends selection mode: select again for the copy.
    page->setSelection(true, {QStringLiteral("s1")});
    header->copySelection();
    EXPECT_EQ(forwards, 1);
    EXPECT_EQ(copies, 1);
    header->cancelSelection();
    EXPECT_EQ(header->mode(), ChatHeaderModel::Mode::Normal);
    EXPECT_FALSE(page->selectionActionsEnabled());

    // The call buttons start the page's one call.
    header->startVoiceCall();
    // The call starts from the clock's queue, so nothing is recorded before this pump. The first
    // half of the recorded pair is false for a voice call and the second is the user being called.
    h.clock.pump();
    ASSERT_EQ(h.callsStarted.size(), 1u);
    EXPECT_EQ(h.callsStarted.front(), std::make_pair(false, peer));
}

// ---- the availability ------------------------------------------------------------------------------

// A peer the user blocked, as the session's lifecycle repository tells it.
class ChatPageAvailabilityTest : public ::testing::Test {
protected:
    ChatHarness h;
    std::shared_ptr<FakeLifecycleSource> source = std::make_shared<FakeLifecycleSource>();
    std::unique_ptr<DirectConversationLifecycleRepository> repository;
    std::unique_ptr<ChatPageModel> page;

    // The order matters. realAvailability and the block are set before the page exists, and the
    // session is started before the repository is handed over, so the page's first question
    // already concerns a signed-in user. The pump then lets the answer arrive, and each test
    // starts with a settled state.
    void SetUp() override {
        h.realAvailability = true;
        source->stillBlocked = true;
        repository = lifecycleRepositoryOver(source, h.clock);
        repository->startSession(me);
        page = h.page();
        page->availability()->setRepository(repository.get());
        h.clock.pump();
    }

    // The availability model was given a plain pointer to the repository, which this fixture owns,
    // so the page has to go first.
    void TearDown() override {
        page.reset();
        repository.reset();
    }
};

TEST_F(ChatPageAvailabilityTest, ABlockedPeerTurnsTheComposerOffUntilUnblocked) {
    // Nobody told the repository about the block yet: the page asks once when it meets the peer.
    DirectConnectionAvailabilityModel* availability = page->availability();
    EXPECT_EQ(availability->availability(), DirectConnectionAvailabilityModel::Availability::PausedByCurrentUser);
    EXPECT_FALSE(page->available());
    EXPECT_FALSE(page->composerEnabled());
    EXPECT_FALSE(page->voiceEnabled());
    EXPECT_FALSE(page->canRecord());
    EXPECT_FALSE(page->header()->callButtonsVisible());
    EXPECT_TRUE(availability->unblockOffered());
    EXPECT_EQ(availability->noticeTitle(), QStringLiteral("Você pausou esta conexão."));

    // A change typed now writes neither draft nor typing.
    type(*page, QStringLiteral("oi"));
    EXPECT_TRUE(h.typed.empty());

    // The source must report the block as gone before the request completes, or the state read
    // afterwards would still be paused.
    source->stillBlocked = false;
    availability->unblock();
    // The second call comes while the first is under way and must add nothing: the source records
    // a single "unblock" entry. The source holds its answer until releaseAll(), which is what
    // makes the unblocking() state visible between the two pumps.
    availability->unblock();
    h.clock.pump();
    EXPECT_EQ(source->calls, std::vector<std::string>{"unblock " + peer.toStdString()});
    EXPECT_TRUE(availability->unblocking());
    source->releaseAll();
    h.clock.pump();
    EXPECT_FALSE(availability->unblocking());
    EXPECT_TRUE(page->available());
    EXPECT_TRUE(page->composerEnabled());
    EXPECT_TRUE(page->header()->callButtonsVisible());
    EXPECT_FALSE(availability->unblockOffered());
}

TEST_F(ChatPageAvailabilityTest, TheActionsReadTheRepositoryAtTheMomentTheyAct) {
    source->stillBlocked = false;
    repository->applyConnectionAvailability(peer, DirectConnectionAvailability::available);
    h.clock.pump();
    ASSERT_TRUE(page->available());
    ASSERT_TRUE(page->canRecord());
    // Cutting the model's signals to the page freezes the drawn value. After the next change
    // page->available() still says true, while typing and canRecord() must already follow the
    // repository.
    QObject::disconnect(page->availability(), nullptr, page.get(), nullptr);
    // The drawn value has not moved yet, the repository has: the typing signal stays quiet.
    repository->applyConnectionAvailability(peer, DirectConnectionAvailability::unavailable);
    EXPECT_TRUE(page->available());
    type(*page, QStringLiteral("oi"));
    EXPECT_TRUE(h.typed.empty());
    EXPECT_FALSE(page->canRecord());
}

// ---- the pinned bar --------------------------------------------------------------------------------

TEST(ChatPagePinnedBar, CountsTheShownPinnedMessagesAndJumpsWithoutHighlight) {
    ChatHarness h;
    const ChatMessage first = from(peer, "s1", 0);
    const ChatMessage second = from(me, "s2", 1, uuid(2));
    const ChatMessage gone = from(peer, "s9", 2);
    h.pins->toggle(chatId, gone);  // pinned, but not in the list
    // The pin on "s9" has no message in this list, so the bar stays hidden although the chat has a
    // pin.
    h.snapshot = listOf({first, second, from(peer, "s3", 3)});
    auto page = h.page();
    PinnedMessagesBarModel* bar = page->pinnedBar();
    EXPECT_FALSE(bar->shown());

    // The later message is pinned first, yet the bar opens on "m s1" at 1/2. The pin under the
    // other chat's id is left out even though "s3" is in this list, which keeps the count at 2.
    h.pins->toggle(chatId, second);
    h.pins->toggle(chatId, first);
    h.pins->toggle(QStringLiteral("another"), from(peer, "s3", 3));
    EXPECT_TRUE(bar->shown()) << "a pin change rebuilds the page";
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->positionText(), QStringLiteral("1/2"));
    EXPECT_EQ(bar->text(), QStringLiteral("2 mensagens fixadas: m s1"));

    // Stepping moves the bar from 1/2 to 2/2, and activating it jumps to the second message by its
    // client id, uuid(2). The false in the recorded jump is the highlight flag.
    bar->next();
    bar->activate();
    EXPECT_EQ(h.jumps, (std::vector<std::pair<QString, bool>>{{uuid(2), false}}));

    // The search hides the bar and gives it back where it was.
    page->openSearch();
    EXPECT_FALSE(bar->shown());
    page->closeSearch();
    EXPECT_TRUE(bar->shown());
    EXPECT_EQ(bar->positionText(), QStringLiteral("2/2"));
}

// ---- groups ----------------------------------------------------------------------------------------

TEST(ChatPageGroupLoaders, LoadsAfterTheFirstFrameAndKeepsTheMembersByUserId) {
    ChatHarness h;
    GroupMember ana;
    ana.userId = peer;
    ana.displayName = QStringLiteral("Ana");
    h.groupMembers.insert(peer, ana);
    // No conversation has been loaded yet, so the title comes from the one the page was opened
    // with. Members already known are readable at once, without waiting for a load.
    h.groupHeader = ChatGroupHeaderState{std::nullopt, true, false};
    auto page = h.page(groupChat());
    EXPECT_EQ(h.groupHeaderLoads, 0) << "nothing loads before the first frame";
    EXPECT_EQ(page->groupMembers().value(peer).displayName, QStringLiteral("Ana"));
    EXPECT_EQ(page->header()->title(), QStringLiteral("Família"));
    h.frame();
    EXPECT_EQ(h.groupHeaderLoads, 1);
    EXPECT_EQ(h.groupMemberLoads, 1);

    Conversation loaded = groupChat();
    loaded.title = QStringLiteral("Família Lima");
    loaded.memberCount = 5;
    // The loaded conversation now wins over the one passed at opening, for the title as well as
    // for the member count.
    h.groupHeader = ChatGroupHeaderState{loaded, false, false};
    page->rebuild();
    EXPECT_EQ(page->header()->title(), QStringLiteral("Família Lima"));
    EXPECT_EQ(page->header()->subtitleText(), QStringLiteral("5 membros"));
    EXPECT_EQ(page->header()->titleKey(), QStringLiteral("open-group-details"));

    // Removed from the group: the notice and the way out, once.
    h.groupHeader->removed = true;
    page->rebuild();
    // The notice and the return to the list are checked only after a frame has ended, since the
    // rebuild is what discovers the removal.
    h.frame();
    EXPECT_EQ(h.notices, std::vector<QString>{QStringLiteral("Já não faz parte deste grupo.")});
    EXPECT_EQ(h.toList, 1);
    EXPECT_FALSE(page->structuredAllowed());
}

}  // namespace
}  // namespace trivalo::conversations::testing
