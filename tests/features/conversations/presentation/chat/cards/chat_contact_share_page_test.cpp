/*
 * Tests the model of the contact share page without any QML, both from a chat, where the contact
 * is chosen, and from a contact, where the conversation is chosen. ShareHarness feeds the model
 * through callbacks: each page of contacts and each send is queued with an open completer, and the
 * test decides when and how it ends. State the model reads on demand, such as the conversation
 * list and the currency flags, lies in plain members that a test may change between steps. After
 * each step settle has to run before results are checked, because the model goes on
 * asynchronously.
 */
#include "contact_cards_test_support.h"

#include "features/conversations/presentation/contact_share/chat_contact_share_page_model.h"
#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations::testing {
namespace {

using contacts::ShareableContact;
using contacts::ShareablePage;

// An empty public name falls back to the saved name, so a test passes one only where the two have
// to differ.
ShareableContact shareable(const QString& id, const QString& name, std::optional<QString> phone = std::nullopt,
                           const QString& publicName = {}) {
    return ShareableContact{id, name, publicName.isEmpty() ? name : publicName, std::move(phone), std::nullopt};
}

// Places a message the given number of minutes after a fixed base: minute 10 becomes
// 1'700'000'600'000 and the id m10. Only the order between minutes matters to the tests.
ChatMessage lastMessage(const QString& conversationId, qint64 minute, bool deleted = false) {
    ChatMessage::Fields f;
    f.id = QStringLiteral("m") + QString::number(minute);
    f.conversationId = conversationId;
    f.senderId = cardMe;
    f.content = QStringLiteral("oi");
    f.createdAt = formatting::Instant::fromMillisecondsSinceEpoch(1'700'000'000'000 + minute * 60'000);
    if (deleted) f.deletedAt = f.createdAt;
    return ChatMessage(std::move(f));
}

// The title is the peer's id, which is why a row of such a chat is expected to read as that id.
// Without a minute the conversation has no last message at all, which differs from having a
// deleted one.
Conversation chatWith(const QString& id, const QString& peer, std::optional<qint64> minute, bool deleted = false) {
    Conversation c = directWith(id, {cardMe, peer});
    c.title = peer;
    if (minute) c.lastMessage = std::make_shared<const ChatMessage>(lastMessage(id, *minute, deleted));
    return c;
}

// A share page over scripted sources: every page of contacts and every send waits for the test.
struct ShareHarness {
    // A request for one page of contacts; no cursor means the first page.
    struct Request {
        std::optional<QString> cursor;
        async::Completer<ShareablePage> answer;
    };
    // What the page handed over for one send. isCurrent is kept uncalled so that a test can ask it
    // later, after changing the flags.
    struct Send {
        QString conversationId;
        QString clientId;
        QString contactId;
        std::function<bool()> isCurrent;
        async::Completer<void> done;
    };

    async::FakeClock clock;
    // The three flags are read through callbacks, so a change is seen when the model next asks and
    // does not notify it.
    bool directoryCurrent = true;
    bool openerCurrent = true;
    bool onTop = true;
    ShareConversations conversations{ShareConversations::Kind::data, true, {}};
    std::deque<Request> requests;
    std::deque<Send> sends;
    // One entry for each call of finish, so an empty list means the page never reported an end.
    std::vector<bool> finished;
    int clientIds = 0;
    int conversationReloads = 0;
    std::unique_ptr<ChatContactSharePageModel> page;

    // Give a conversation to choose a contact for it, or a contact id to choose a conversation for
    // it. The callbacks capture this, so the harness has to stay where it was built. The closing
    // settle lets the first request come in before the test goes on.
    explicit ShareHarness(std::optional<Conversation> conversation, std::optional<QString> contactId = std::nullopt) {
        ChatContactSharePageModel::Sources s;
        s.directoryCurrent = [this] { return directoryCurrent; };
        s.listShareable = [this](std::optional<QString> cursor) {
            // The request is stored before its future is taken, so the completer the test will use
            // is the one the page waits on. A deque keeps that element in place while others are
            // added at the back or removed at the front.
            requests.push_back({std::move(cursor), {}});
            return awaitOf(requests.back().answer.future());
        };
        s.conversations = [this] { return conversations; };
        s.reloadConversations = [this] { ++conversationReloads; };
        s.userId = [] { return std::optional<QString>(cardMe); };
        s.shareContact = [this](Conversation target, QString clientId, std::function<bool()> isCurrent, QString contactId) {
            sends.push_back({target.id, clientId, contactId, std::move(isCurrent), {}});
            return awaitOf(sends.back().done.future());
        };
        s.routeIsCurrent = [this] { return onTop; };
        s.finish = [this](bool shared) { finished.push_back(shared); };
        s.newClientId = [this] { return uuidOf(++clientIds); };
        page = std::make_unique<ChatContactSharePageModel>(std::move(conversation), std::move(contactId),
                                                           [this] { return openerCurrent; }, std::move(s));
        settle();
    }
    // Ends what the test left open, so that no coroutine stays waiting on a completer about to be
    // destroyed. The failures are delivered while the page still exists; the second settle runs
    // whatever its removal leaves behind.
    ~ShareHarness() {
        for (Request& r : requests) if (!r.answer.isCompleted()) r.answer.completeError(httpFailure(500));
        for (Send& s : sends) if (!s.done.isCompleted()) s.done.completeError(httpFailure(500));
        settle();
        page.reset();
        settle();
    }

    // Pads the number to twelve digits: 1 ends in 000000000001. Ids are therefore predictable, and
    // clientIds tells how many were asked for.
    static QString uuidOf(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

    void settle() {
        async::flushFrameCallbacks();
        clock.pump();
    }
    // Needs a waiting request, as front() on an empty deque is undefined. Settling comes last, so
    // on return the front is the follow-up request, if the page made one.
    void answer(QList<ShareableContact> items, std::optional<QString> next) {
        requests.front().answer.complete(ShareablePage{std::move(items), std::move(next)});
        requests.pop_front();
        settle();
    }
    QStringList rowKeys() const {
        QStringList keys;
        for (const ShareRow& row : page->rowItems()) keys.append(row.key);
        return keys;
    }
    QStringList rowTitles() const {
        QStringList titles;
        for (const ShareRow& row : page->rowItems()) titles.append(row.title);
        return titles;
    }
};

Conversation thisChat() { return directWith(cardChat, {cardMe, cardPerson}); }

// The ids ascend in the same order as the names, which the test of equal times relies on.
const QString ana = QStringLiteral("a0000000000000000000000a");
const QString bia = QStringLiteral("b0000000000000000000000b");
const QString caio = QStringLiteral("c0000000000000000000000c");

TEST(ChatContactSharePage, FromAChatEveryPageLoadsOneAfterTheOtherAndRowsAppearAfterEach) {
    ShareHarness h(thisChat());
    ASSERT_EQ(h.requests.size(), 1u);
    EXPECT_EQ(h.requests.front().cursor, std::nullopt);
    EXPECT_TRUE(h.page->progressShown());
    // The pages arrive in the order Caio, ana, Bia, so the sorted result at the end cannot come
    // from the order of arrival. A case-sensitive sort would put the lower-case "ana" last.
    h.answer({shareable(caio, "Caio")}, QStringLiteral("p2"));
    EXPECT_EQ(h.rowKeys(), QStringList{QStringLiteral("share-row-") + caio});
    // A single request is open at a time: the cursor for p2 is known only from the answer before
    // it.
    ASSERT_EQ(h.requests.size(), 1u);
    EXPECT_EQ(h.requests.front().cursor, QStringLiteral("p2"));
    h.answer({shareable(ana, "ana")}, QStringLiteral("p3"));
    EXPECT_EQ(h.requests.front().cursor, QStringLiteral("p3"));
    h.answer({shareable(bia, "Bia")}, std::nullopt);
    EXPECT_TRUE(h.requests.empty());
    EXPECT_FALSE(h.page->progressShown());
    // Sorted by the lower-cased name.
    EXPECT_EQ(h.rowTitles(), (QStringList{"ana", "Bia", "Caio"}));
}

TEST(ChatContactSharePage, FromAContactItStopsAtThePageThatHoldsIt) {
    ShareHarness h(std::nullopt, bia);
    // The answer names a further page, yet none is asked for, because the fixed contact has been
    // found and the rest of the list is not needed.
    h.answer({shareable(ana, "Ana"), shareable(bia, "Bia")}, QStringLiteral("p2"));
    EXPECT_TRUE(h.requests.empty());
    EXPECT_EQ(h.page->body(), ChatContactSharePageModel::Body::List);
}

TEST(ChatContactSharePage, ARepeatedCursorFailsTheLoadAndTheRetryGoesOnFromThere) {
    ShareHarness h(thisChat());
    h.answer({shareable(ana, "Ana")}, QStringLiteral("p2"));
    // The page asked for with p2 names p2 again as the next one. Following it would ask for the
    // same page without end, so loading stops as failed while Bia, who came with that answer, is
    // kept.
    h.answer({shareable(bia, "Bia")}, QStringLiteral("p2"));
    EXPECT_TRUE(h.requests.empty());
    EXPECT_TRUE(h.page->loadFailed());
    EXPECT_FALSE(h.page->progressShown());
    EXPECT_EQ(h.page->loadRetryText(), QStringLiteral("Não foi possível carregar os contatos. Tentar novamente"));
    EXPECT_EQ(h.rowTitles(), (QStringList{"Ana", "Bia"}));  // loaded contacts stay
    h.page->retryLoad();
    h.settle();
    ASSERT_EQ(h.requests.size(), 1u);
    EXPECT_EQ(h.requests.front().cursor, QStringLiteral("p2"));
    EXPECT_FALSE(h.page->loadFailed());
    h.answer({shareable(caio, "Caio")}, std::nullopt);
    EXPECT_EQ(h.rowTitles(), (QStringList{"Ana", "Bia", "Caio"}));
}

TEST(ChatContactSharePage, AnAlreadyLoadedContactKeepsItsPlaceAndTakesTheNewRecord) {
    // Caio is the fixed contact and comes on the second page, so loading goes past the first page
    // and stops before p3.
    ShareHarness h(std::nullopt, caio);
    h.answer({shareable(ana, "Ana"), shareable(bia, "Bia")}, QStringLiteral("p2"));
    h.answer({shareable(ana, "Ana Lima"), shareable(caio, "Caio")}, QStringLiteral("p3"));
    const QList<ShareableContact> loaded = h.page->loadedContacts();
    // Four records arrive but Ana comes twice: the list stays at Ana, Bia, Caio, with Ana's second
    // record in her first place. This is the order of loading, not the sorted order of the rows.
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].name, QStringLiteral("Ana Lima"));
    EXPECT_EQ(loaded[2].id, caio);
}

TEST(ChatContactSharePage, MatchingAQuery) {
    // The phone's digits are 5511988887777. A query without letters is reduced to its digits and
    // looked for in there: "9888-8777" becomes 98888777 and is found, 2199 is not. "+()" has to be
    // refused separately, since its empty digit string would be part of any phone.
    const ShareableContact contact = shareable(ana, "Ana Souza", QStringLiteral("+5511988887777"), "Ana S.");
    struct Case {
        const char* query;  // already trimmed and lower-cased, as the page keeps it
        bool matches;
    };
    for (const Case& c : std::vector<Case>{
             {"", true},
             {"souza", true},
             {"ana s.", true},        // the public name
             {"+55 (11)", true},      // digits 5511 in the phone
             {"9888-8777", true},
             {"55.11", true},
             {"ana 11", false},       // letters with digits look for a name only
             {"11a", false},
             {"+()", false},          // no digits
             {"2199", false},
         }) {
        // Names the query in a failure, as all cases share one expectation.
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ChatContactSharePageModel::matches(contact, QString::fromUtf8(c.query)), c.matches);
    }
    EXPECT_FALSE(ChatContactSharePageModel::matches(shareable(bia, "Bia"), QStringLiteral("11")));  // no phone
}

// Bia drops out because one of her chats ends in a deleted message and the other has none. Ana has
// chats at minutes 10 and 40 and is listed once, by the later one, ahead of Caio at 20. The peer
// at 50 is not among the contacts, and the notes have no other person.
TEST(ChatContactSharePage, RecentContactsComeFromLiveDirectConversationsNewestFirst) {
    const QList<ShareableContact> contacts{shareable(ana, "Ana"), shareable(bia, "Bia"), shareable(caio, "Caio")};
    Conversation group = chatWith(QStringLiteral("g1"), ana, 90);
    group.type = ConversationType::group;
    Conversation notes = directWith(QStringLiteral("n1"), {cardMe});
    notes.isSelf = true;
    notes.lastMessage = std::make_shared<const ChatMessage>(lastMessage(QStringLiteral("n1"), 95));
    const QList<Conversation> list{
        chatWith(QStringLiteral("c1"), ana, 10),
        chatWith(QStringLiteral("c2"), bia, 30, true),  // its last message was deleted
        chatWith(QStringLiteral("c3"), caio, 20),
        chatWith(QStringLiteral("c4"), ana, 40),        // Ana's latest
        chatWith(QStringLiteral("c5"), QStringLiteral("stranger000000000000000"), 50),
        chatWith(QStringLiteral("c6"), bia, std::nullopt),
        group,
        notes,
    };
    QStringList ids;
    for (const ShareableContact& c : ChatContactSharePageModel::recent(list, contacts, cardMe)) ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{ana, caio}));
    // Equal times: ascending ids.
    const QList<Conversation> tied{chatWith(QStringLiteral("c1"), caio, 10), chatWith(QStringLiteral("c2"), ana, 10)};
    // Both chats are at minute 10 and Caio's comes first, in the list and by conversation id. Ana
    // still leads, so the tie is settled by the contact's id.
    ids.clear();
    for (const ShareableContact& c : ChatContactSharePageModel::recent(tied, contacts, cardMe)) ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{ana, caio}));
}

TEST(ChatContactSharePage, TheEmptyTextsOfEachChoice) {
    ShareHarness h(thisChat());
    h.conversations.list.clear();
    h.answer({}, std::nullopt);
    EXPECT_EQ(h.page->emptyText(), QStringLiteral("Você ainda não tem contatos salvos no app."));
    h.page->setShowRecent(true);
    EXPECT_EQ(h.page->emptyText(), QStringLiteral("Seus contatos com conversas recentes aparecerão aqui."));
    h.page->toggleSearch();
    // The query is trimmed and lower-cased when it is set. The recent choice is still on here, so
    // the text for a search without results takes precedence over the one for recent contacts.
    h.page->setSearchText(QStringLiteral(" Zé "));
    EXPECT_EQ(h.page->query(), QStringLiteral("zé"));
    EXPECT_EQ(h.page->emptyText(), QStringLiteral("Nenhum contato encontrado."));
}

TEST(ChatContactSharePage, TypingClearsTheChoiceAndClosingTheSearchKeepsIt) {
    ShareHarness h(thisChat());
    h.answer({shareable(ana, "Ana"), shareable(bia, "Bia")}, std::nullopt);
    EXPECT_FALSE(h.page->reviewEnabled());
    h.page->select(bia);
    EXPECT_TRUE(h.page->reviewEnabled());
    EXPECT_TRUE(h.page->rowItems()[1].selected);
    h.page->toggleSearch();
    EXPECT_TRUE(h.page->reviewEnabled());
    // Bia still matches "b" and stays in the list, but the choice is dropped all the same: any
    // typing clears it.
    h.page->setSearchText(QStringLiteral("b"));
    EXPECT_FALSE(h.page->reviewEnabled());
    EXPECT_EQ(h.rowTitles(), QStringList{QStringLiteral("Bia")});
    h.page->select(bia);
    // The second toggle closes the search. It empties the query without counting as typing, so the
    // choice made just before survives; switching to the recent contacts does clear it.
    h.page->toggleSearch();
    EXPECT_EQ(h.page->query(), QString());
    EXPECT_TRUE(h.page->reviewEnabled());
    h.page->setShowRecent(true);
    EXPECT_FALSE(h.page->reviewEnabled());
}

TEST(ChatContactSharePage, ChoosingAConversationListsTheOwnNotesAsYouAndGroupsAsGroups) {
    ShareHarness h(std::nullopt, ana);
    Conversation notes = directWith(QStringLiteral("n1"), {cardMe});
    notes.isSelf = true;
    notes.title = QStringLiteral("Eu mesmo");
    Conversation group = directWith(QStringLiteral("g1"), {cardMe, ana, bia});
    group.type = ConversationType::group;
    group.title = QStringLiteral("Família");
    // Set after the page was built and before the contacts arrive, which works because the page
    // asks for the list through its callback. The rows keep this order.
    h.conversations.list = {notes, group, chatWith(QStringLiteral("c1"), bia, 3)};
    h.answer({shareable(ana, "Ana")}, std::nullopt);
    // The notes are shown as "Você" and not by their own title, while the group keeps its title.
    // The last row is the peer's id, the title chatWith gives.
    EXPECT_EQ(h.rowTitles(), (QStringList{"Você", "Família", bia}));
    EXPECT_EQ(h.page->rowItems()[1].subtitle, QStringLiteral("Grupo"));
    EXPECT_TRUE(h.page->rowItems()[1].group);
    EXPECT_EQ(h.page->title(), QStringLiteral("Escolher conversa"));
    // With the contact fixed, select takes a conversation id instead of a contact id.
    h.page->select(QStringLiteral("n1"));
    EXPECT_TRUE(h.page->reviewEnabled());
    h.page->openReview();
    h.settle();
    ASSERT_NE(h.page->review(), nullptr);
    EXPECT_EQ(h.page->review()->targetText(), QStringLiteral("Para Você"));
}

TEST(ChatContactSharePage, AFixedContactThatIsNotSavedCannotBeShared) {
    ShareHarness h(std::nullopt, caio);
    // There is no further page, so Caio's absence is final. While pages remain he could still turn
    // up, and loading would go on.
    h.answer({shareable(ana, "Ana")}, std::nullopt);
    EXPECT_EQ(h.page->body(), ChatContactSharePageModel::Body::NotSaved);
    EXPECT_EQ(h.page->bodyText(), QStringLiteral("Salve este contato no aplicativo para compartilhar o cartão."));
    EXPECT_FALSE(h.page->reviewEnabled());
}

TEST(ChatContactSharePage, TheConversationListsTroubleShowsItsOwnRetry) {
    ShareHarness h(std::nullopt, ana);
    h.conversations = ShareConversations{ShareConversations::Kind::error, false, {}};
    h.answer({shareable(ana, "Ana")}, std::nullopt);
    EXPECT_TRUE(h.page->conversationsRetryShown());
    // The empty text stays blank, as a failed list does not tell whether there are conversations;
    // the retry stands in its place.
    EXPECT_EQ(h.page->emptyText(), QString());
    h.page->retryConversations();
    EXPECT_EQ(h.conversationReloads, 1);
}

TEST(ChatContactSharePage, TheReviewKeepsItsClientIdAcrossAFailedSendAndItsRetry) {
    ShareHarness h(thisChat());
    // Saved name and public name differ here, so the check below proves that the review shows the
    // public one.
    h.answer({shareable(bia, "Bia", std::nullopt, "Beatriz")}, std::nullopt);
    h.page->select(bia);
    h.page->openReview();
    h.settle();
    ShareContactReviewModel* review = h.page->review();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->publicName(), QStringLiteral("Beatriz"));
    EXPECT_EQ(review->targetText(), QStringLiteral("Para Bia"));
    {
        // The language changes for this block only. The review is neither refreshed nor reopened,
        // so its texts are made when they are read.
        const ::trivalo::testing::InterfaceLanguage english(true);
        EXPECT_EQ(review->targetText(), QStringLiteral("To Bia"));
        EXPECT_EQ(review->title(), QStringLiteral("Send contact?"));
    }
    review->send();
    h.settle();
    ASSERT_EQ(h.sends.size(), 1u);
    EXPECT_EQ(h.sends.front().conversationId, cardChat);
    EXPECT_EQ(h.sends.front().contactId, bia);
    EXPECT_EQ(review->sendText(), QStringLiteral("Enviando…"));
    review->cancel();  // refused while sending
    review->send();    // one send at a time
    h.settle();
    EXPECT_EQ(h.page->review(), review);
    EXPECT_EQ(h.sends.size(), 1u);
    // Copied before pop_front destroys the entry it comes from.
    const QString firstId = h.sends.front().clientId;
    h.sends.front().done.completeError(httpFailure(503));
    h.sends.pop_front();
    h.settle();
    EXPECT_TRUE(review->failed());
    EXPECT_EQ(review->failureText(),
              QStringLiteral("Não foi possível enviar o contato. Confira a conexão e tente novamente."));
    review->send();
    h.settle();
    ASSERT_EQ(h.sends.size(), 1u);
    EXPECT_EQ(h.sends.front().clientId, firstId);
    // A retry reuses the id the review already had, so both attempts carry the same one and the
    // counter stays at 1.
    EXPECT_EQ(h.clientIds, 1);
    h.sends.front().done.complete();
    h.settle();
    // A successful send closes the review, so the review pointer must not be used from here on.
    // finish is called once, with true; the failed attempt did not call it.
    EXPECT_EQ(h.page->review(), nullptr);
    EXPECT_EQ(h.finished, std::vector<bool>{true});
}

TEST(ChatContactSharePage, AnEndedSessionEndsThePageAndASendFromAnOpenReviewFails) {
    ShareHarness h(thisChat());
    h.answer({shareable(bia, "Bia")}, std::nullopt);
    h.page->select(bia);
    h.page->openReview();
    h.settle();
    ShareContactReviewModel* review = h.page->review();
    ASSERT_NE(review, nullptr);
    h.directoryCurrent = false;
    // Changing the flag does not notify the page; refresh makes it read the flag again and give up
    // its rows.
    h.page->refresh();
    EXPECT_EQ(h.page->body(), ChatContactSharePageModel::Body::Ended);
    EXPECT_EQ(h.page->bodyText(), QStringLiteral("Esta sessão terminou."));
    EXPECT_FALSE(h.page->reviewEnabled());
    EXPECT_TRUE(h.rowKeys().isEmpty());
    // The review was opened while the session still ran. Its send checks again and fails before
    // reaching shareContact, so nothing is queued and the page does not finish.
    review->send();
    h.settle();
    EXPECT_TRUE(h.sends.empty());
    EXPECT_TRUE(review->failed());
    EXPECT_TRUE(h.finished.empty());
}

TEST(ChatContactSharePage, TheSendCarriesTheCurrencyOfPageAndOpener) {
    ShareHarness h(thisChat());
    h.answer({shareable(bia, "Bia")}, std::nullopt);
    h.page->select(bia);
    h.page->openReview();
    h.settle();
    h.page->review()->send();
    h.settle();
    ASSERT_EQ(h.sends.size(), 1u);
    // The check is made at each call, not fixed when the send starts: the same function turns
    // false once the opener is gone, without a refresh. The open send is failed by the harness's
    // destructor.
    EXPECT_TRUE(h.sends.front().isCurrent());
    h.openerCurrent = false;
    EXPECT_FALSE(h.sends.front().isCurrent());
}

TEST(ChatContactSharePage, AnswersForAnEndedPageAreDropped) {
    ShareHarness h(thisChat());
    // The opener ends while the first request is still open. Its answer holds a contact and a
    // further cursor; the page takes neither, and it does not count this as a failed load.
    h.openerCurrent = false;
    h.answer({shareable(bia, "Bia")}, QStringLiteral("p2"));
    EXPECT_TRUE(h.requests.empty());  // no further page
    EXPECT_TRUE(h.page->loadedContacts().isEmpty());
    EXPECT_FALSE(h.page->loadFailed());
}

}  // namespace
}  // namespace trivalo::conversations::testing
