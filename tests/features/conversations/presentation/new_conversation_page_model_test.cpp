/*
 * Tests the page model behind starting a conversation by giving it steps whose answers the test
 * holds back. A step that the model awaits adds an Asked entry, and the test completes or fails it
 * whenever it likes, which allows late, failed and overlapping answers. Time passes only on the
 * FakeClock: type() and advance() run through the search delay, while answer() and fail() pump the
 * clock so that the waiting coroutines go on before the next check. The recorded lists belong to
 * the fixture and not to the model, so they keep growing over several open() calls unless a test
 * clears them.
 */
#include "features/conversations/presentation/new_conversation_page_model.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trivalo::conversations {
namespace {

using auth::AuthenticatedSessionIdentity;
using contacts::DirectoryPage;
using namespace std::chrono_literals;

// The id is the one the tests place in search results and member lists to see that the user's own
// entry is left out.
const AuthenticatedSessionIdentity me{QStringLiteral("me"), 1};
const AuthenticatedSessionIdentity other{QStringLiteral("other"), 2};

// Names are read as UTF-8 because some carry accents, such as "Zé Ana"; the ids are plain ASCII.
Contact person(const char* id, const char* name, std::optional<std::int64_t> number = std::nullopt) {
    Contact contact;
    contact.id = QString::fromLatin1(id);
    contact.name = QString::fromUtf8(name);
    contact.userNumber = number;
    return contact;
}

// The self flag is the server's word that this is the user's own notes chat. The local mode test
// also turns the result into a group by changing its type.
Conversation direct(const char* id, QList<Contact> members, bool self = false) {
    Conversation conversation;
    conversation.id = QString::fromLatin1(id);
    conversation.type = ConversationType::direct;
    conversation.members = std::move(members);
    conversation.isSelf = self;
    return conversation;
}

// Turns a completer's future into the task type the steps return. The future is taken by value, so
// it lives in the coroutine's frame until the answer comes.
template <class T>
QCoro::Task<T> awaitFuture(async::Future<T> future) {
    co_return co_await future;
}

QCoro::Task<void> awaitDone(async::Future<void> future) { co_await future; }

// A request the test answers when it likes; whatever is left open fails at the end, so no
// coroutine stays suspended past the test.
template <class T>
struct Asked {
    // The argument the step was called with, or a tag such as "fresh" or "editor" where there is
    // no text to record.
    QString what;
    async::Completer<T> answer;
};

class NewConversationTest : public ::testing::Test {
protected:
    ~NewConversationTest() override {
        // The model goes before the open answers fail, so no live page reacts to those errors. The
        // final pump resumes the waiting coroutines and lets them end while the lists still exist.
        model.reset();
        failAll(searches);
        failAll(pages);
        failAll(creates);
        failAll(frequents);
        failAll(pagesClosed);
        clock.pump();
    }

    template <class T>
    static void failAll(std::vector<Asked<T>>& asked) {
        // Entries already answered are skipped, since a completer takes one result. The list
        // itself is not emptied, so indexes stay valid.
        for (Asked<T>& each : asked) {
            if (!each.answer.isCompleted())
                each.answer.completeError(std::make_exception_ptr(std::runtime_error("left open")));
        }
    }

    // Only the flag differs between API and local mode. The steps are all wired in both, so a test
    // can prove that one was not called by finding its list empty.
    NewConversationSteps steps(bool api) {
        NewConversationSteps s;
        s.useApiServices = api;
        s.search = [this](QString query) {
            // The entry is stored before its future is handed out. The coroutine holds the future
            // and no reference into the vector, so later requests may move the entries.
            searches.push_back({query, {}});
            return awaitFuture(searches.back().answer.future());
        };
        s.listDirectory = [this](std::optional<QString> cursor) {
            // A missing cursor is recorded as "<first>", which lets a test read the order of the
            // page requests as plain text.
            pages.push_back({cursor.value_or(QStringLiteral("<first>")), {}});
            return awaitFuture(pages.back().answer.future());
        };
        s.createDirect = [this](QString id) {
            creates.push_back({id, {}});
            return awaitFuture(creates.back().answer.future());
        };
        s.frequentContacts = [this](bool fresh) {
            frequents.push_back({fresh ? QStringLiteral("fresh") : QStringLiteral("kept"), {}});
            return awaitFuture(frequents.back().answer.future());
        };
        s.openChat = [this](const Conversation& conversation) { opened.append(conversation.id); };
        s.returnContact = [this](const Contact& contact) { returned.append(contact.id); };
        s.leave = [this] { ++leaves; };
        // The editor and the contact link share one list. Completing an entry stands for the user
        // closing that page and coming back.
        s.openContactEditor = [this] {
            pagesClosed.push_back({QStringLiteral("editor"), {}});
            return awaitDone(pagesClosed.back().answer.future());
        };
        s.showContactLink = [this] {
            pagesClosed.push_back({QStringLiteral("link"), {}});
            return awaitDone(pagesClosed.back().answer.future());
        };
        s.openGroupCreation = [this] { ++groups; };
        s.showNotice = [this](const QString& text) { notices.append(text); };
        return s;
    }

    // Builds a fresh model in place of the last one and pumps once, so the loads it starts on
    // being shown are already recorded on return. Requests of the earlier model stay in the lists.
    NewConversationPageModel& open(bool pick = false, QString initial = {}, bool api = true,
                                   std::optional<AuthenticatedSessionIdentity> who = me, QString language = "pt") {
        model = std::make_unique<NewConversationPageModel>(pick, std::move(initial), std::move(language), who,
                                                           steps(api), clock);
        model->shown();
        clock.pump();
        return *model;
    }

    // Types `text` one character at a time, 50 ms apart.
    void type(const QString& text) {
        // The clock also moves after the last character, so 50 ms of the search delay have passed
        // on return. An empty text does nothing at all.
        for (qsizetype i = 1; i <= text.size(); ++i) {
            model->search(text.left(i));
            clock.advance(50ms);
        }
    }

    template <class T>
    void answer(std::vector<Asked<T>>& asked, size_t index, T value) {
        // at() throws when the request was never made, so the test fails there instead of reading
        // past the end.
        asked.at(index).answer.complete(std::move(value));
        clock.pump();
    }

    template <class T>
    void fail(std::vector<Asked<T>>& asked, size_t index) {
        asked.at(index).answer.completeError(std::make_exception_ptr(std::runtime_error("down")));
        clock.pump();
    }

    // Keeps the order in which the page shows the rows, so comparing the ids checks the sorting
    // too.
    QStringList rowIds() const {
        QStringList ids;
        for (const NewConversationRow& row : model->rows()) ids.append(row.id);
        return ids;
    }

    QStringList asked(const std::vector<Asked<DirectoryPage>>& list) const {
        QStringList out;
        for (const auto& each : list) out.append(each.what);
        return out;
    }

    QStringList askedSearches() const {
        QStringList out;
        for (const auto& each : searches) out.append(each.what);
        return out;
    }

    async::FakeClock clock;
    // Each list holds the requests in the order the model made them; index 0 is the oldest since
    // the list was last cleared.
    std::vector<Asked<QList<Contact>>> searches;
    std::vector<Asked<DirectoryPage>> pages;
    std::vector<Asked<Conversation>> creates;
    std::vector<Asked<QList<Contact>>> frequents;
    std::vector<Asked<void>> pagesClosed;
    QStringList opened;
    QStringList returned;
    QStringList notices;
    int leaves = 0;
    int groups = 0;
    // Declared last and so destroyed first, because its steps point back to the lists above.
    std::unique_ptr<NewConversationPageModel> model;
};

TEST_F(NewConversationTest, OnlyTheLastSearchableQueryGoesOutAfterTheDelay) {
    // One letter is too short to search, yet the single digit 7 goes out and 0 does not.
    // Surrounding spaces are cut before sending.
    const struct {
        const char* typed;
        QStringList sent;
    } cases[] = {
        {"ana", {"ana"}},
        {"a", {}},
        {"7", {"7"}},
        {"0", {}},
        {"  jo ", {"jo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        searches.clear();
        // Keystrokes 50 ms apart keep restarting the delay, so a prefix such as "an" must never be
        // sent.
        type(QString::fromUtf8(c.typed));
        // type() already used 50 ms after the last key, so this reaches 299 ms and the next step
        // exactly 300 ms.
        clock.advance(249ms);
        EXPECT_TRUE(searches.empty()) << "300 ms after the last keystroke, not before";
        // The page counts as searching during the delay already, but only for a query that will be
        // sent.
        EXPECT_EQ(model->searching(), !c.sent.isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(askedSearches(), c.sent);
        // Ends the open search before the next round replaces the model and clears the list.
        failAll(searches);
        clock.pump();
    }
}

TEST_F(NewConversationTest, SearchResultsLeadTheMatchingDirectoryWithoutTheUser) {
    open();
    answer(pages, 0, DirectoryPage{{person("d1", "Anabela"), person("s2", "Ana Dir"), person("d2", "Bruno")}, {}});
    type("ana");
    clock.advance(300ms);
    // The answer holds the user's own entry, which must drop out, and s2, which the directory also
    // has under another name. Of the directory's other people only Anabela contains "ana"; Bruno
    // does not.
    answer(searches, 0, QList<Contact>{person("s1", "Ana Server"), person("me", "Eu"), person("s2", "Ana Server 2")});
    EXPECT_FALSE(model->searching());
    // The directory's record at the search's place, then the directory's other matches by name.
    EXPECT_EQ(rowIds(), QStringList({"s1", "s2", "d1"}));
    EXPECT_EQ(model->rows()[1].name, QStringLiteral("Ana Dir"));
}

TEST_F(NewConversationTest, ALateSearchAnswerChangesNothing) {
    for (const bool sessionChanged : {false, true}) {
        SCOPED_TRACE(sessionChanged);
        open();
        // Makes index 0 the "ana" search in both rounds, whatever the round before has left.
        searches.clear();
        type("ana");
        clock.advance(300ms);
        if (sessionChanged) {
            model->setSessionIdentity(other);
        } else {
            type("bruno");
            clock.advance(300ms);
        }
        // This is the older request. In the second kind of round "bruno" sits at index 1 and stays
        // unanswered, so searching() must remain true there.
        answer(searches, 0, QList<Contact>{person("s1", "Ana")});
        EXPECT_FALSE(rowIds().contains("s1"));
        EXPECT_EQ(model->searching(), !sessionChanged) << "the newer query still waits";
        failAll(searches);
        clock.pump();
    }
}

TEST_F(NewConversationTest, AFailedSearchOffersRetry) {
    open();
    type("ana");
    clock.advance(300ms);
    fail(searches, 0);
    EXPECT_TRUE(model->searchFailed());
    EXPECT_FALSE(model->searching());
    EXPECT_EQ(model->searchFailedText(), QStringLiteral("Não foi possível pesquisar pessoas."));
    // A failure is not an empty result, so the text for nobody found must stay away while the
    // retry is offered.
    EXPECT_TRUE(model->emptyText().isEmpty());
    model->retrySearch();
    clock.advance(300ms);
    ASSERT_EQ(askedSearches(), QStringList({"ana", "ana"}));
    // An empty list is a successful answer: it clears the failure and brings the text for nobody
    // found.
    answer(searches, 1, QList<Contact>{});
    EXPECT_FALSE(model->searchFailed());
    EXPECT_EQ(model->emptyText(), QStringLiteral("Nenhuma pessoa encontrada."));
}

TEST_F(NewConversationTest, LoadedContactsFilterByNameOrExactNumber) {
    open();
    answer(pages, 0, DirectoryPage{{person("a", "Zé Ana"), person("b", "Bia", 1234), person("c", "ana Clara")}, {}});
    // Sorting ignores case, so "ana Clara" comes before "Bia" and "Zé Ana". A number matches only
    // in full: #1234 finds Bia, #123 finds nobody. Spaces around a name query and its case do not
    // matter.
    const struct {
        const char* query;
        QStringList rows;
    } cases[] = {
        {"", {"c", "b", "a"}},
        {"a", {"c", "b", "a"}},
        {"#1234", {"b"}},
        {"#123", {}},
        {"  ANA ", {"c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The clock stands still here, so the rows come from the loaded contacts alone and must
        // change at once, without waiting for the delay.
        model->search(QString::fromUtf8(c.query));
        EXPECT_EQ(rowIds(), c.rows);
    }
}

TEST_F(NewConversationTest, TheOwnNotesRowFollowsTheQuery) {
    open();
    model->setSelf(NewConversationSelf{QStringLiteral("Maria Silva"), QStringLiteral("mari"), {}, 0});
    // The row answers to its own words, with or without the accent, and to any stretch of the
    // name, even across the space as in "ria s". A leading @ looks at the handle only, so "@mar"
    // finds "mari" while "@silva" fails although the name contains it.
    const struct {
        const char* query;
        bool shown;
    } cases[] = {
        {"", true}, {"mens", true}, {"para mim", true}, {"você", true}, {"voce", true},
        {"silva", true}, {"@mar", true}, {"ria s", true}, {"@silva", false}, {"xyz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        model->search(QString::fromUtf8(c.query));
        EXPECT_EQ(model->showsSelfRow(), c.shown);
    }
    EXPECT_EQ(model->selfTitle(), QStringLiteral("Você · @mari"));
    // An empty handle leaves the plain word, without the separator.
    model->setSelf(NewConversationSelf{QStringLiteral("Maria"), QString(), {}, 0});
    EXPECT_EQ(model->selfTitle(), QStringLiteral("Você"));

    open(false, {}, true, std::nullopt);
    EXPECT_FALSE(model->showsSelfRow()) << "never without a session";
}

TEST_F(NewConversationTest, DirectoryPagesMergeByIdAndARepeatedCursorStops) {
    // With one good page, asking for c1 returns c1 again. With two, the cursors run c1, c2 and
    // then back to c1. Both would load for ever if only new cursors were not accepted.
    const struct {
        const char* name;
        // Pages answered before the one that hands back an asked cursor ("c1").
        int goodPages;
    } cases[] = {
        {"the cursor just asked for", 1},
        {"an earlier cursor", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        answer(pages, 0, DirectoryPage{{person("a", "Ana"), person("b", "Bia")}, QStringLiteral("c1")});
        EXPECT_EQ(model->directoryFooter(), QStringLiteral("more"));
        model->continueDirectory();
        model->continueDirectory();  // refused while one loads
        ASSERT_EQ(asked(pages), QStringList({"<first>", "c1"}));
        if (c.goodPages == 2) {
            answer(pages, 1, DirectoryPage{{person("a", "Ana Maria"), person("c", "Caio")}, QStringLiteral("c2")});
            EXPECT_EQ(rowIds(), QStringList({"a", "b", "c"}));
            model->continueDirectory();
        }
        // The last request is always the open one here: index 1 in the first case and index 2 in
        // the second.
        answer(pages, pages.size() - 1, DirectoryPage{{person("d", "Duda")}, QStringLiteral("c1")});
        EXPECT_TRUE(model->directoryFailed());
        EXPECT_EQ(model->directoryFooter(), QStringLiteral("retry"));
        EXPECT_EQ(model->directoryButtonText(), QStringLiteral("Tentar carregar contatos"));
        EXPECT_FALSE(rowIds().contains("d")) << "a repeated page is not taken";
        EXPECT_TRUE(rowIds().contains("b")) << "loaded contacts stay";
        const size_t before = pages.size();
        clock.advance(10s);
        EXPECT_EQ(pages.size(), before) << "nothing loads by itself";
        // The retry asks again from where it stood.
        model->continueDirectory();
        ASSERT_EQ(pages.size(), before + 1);
        // The entry before the retry is the request that was refused, so the cursor repeated is c1
        // in the first case and c2 in the second.
        EXPECT_EQ(pages.back().what, pages[before - 1].what);
        // Open requests are failed and pumped before the lists are emptied, so no coroutine is
        // left waiting on a dropped entry. The next case needs empty lists because it uses fixed
        // indexes.
        failAll(pages);
        failAll(frequents);
        clock.pump();
        pages.clear();
        frequents.clear();
    }
}

TEST_F(NewConversationTest, ALaterRecordOfAKnownPersonReplacesIt) {
    open();
    answer(pages, 0, DirectoryPage{{person("a", "Ana"), person("b", "Bia")}, QStringLiteral("c1")});
    model->continueDirectory();
    // The new name moves this person from first to last place, which shows that the record is
    // replaced and the list sorted again, with no second row for the same id.
    answer(pages, 1, DirectoryPage{{person("a", "Zuleica"), person("c", "Caio")}, {}});
    EXPECT_EQ(rowIds(), QStringList({"b", "c", "a"}));
    EXPECT_EQ(model->rows()[2].name, QStringLiteral("Zuleica"));
    EXPECT_EQ(model->directoryFooter(), QString()) << "the last page";
}

TEST_F(NewConversationTest, AFailedFirstPageStartsOverOnRetry) {
    open();
    // No cursor was ever received, so the retry has nowhere to continue from and must ask for the
    // first page again.
    fail(pages, 0);
    EXPECT_EQ(model->directoryFooter(), QStringLiteral("retry"));
    model->continueDirectory();
    EXPECT_EQ(asked(pages), QStringList({"<first>", "<first>"}));
    answer(pages, 1, DirectoryPage{{person("a", "Ana")}, {}});
    EXPECT_EQ(model->directoryFooter(), QString());
    EXPECT_EQ(rowIds(), QStringList({"a"}));
}

TEST_F(NewConversationTest, OpeningAPersonReplacesThePageWithTheChat) {
    open();
    answer(pages, 0, DirectoryPage{{person("a", "Ana")}, {}});
    model->openRow(QStringLiteral("a"));
    EXPECT_TRUE(model->opening());
    // Both calls come while the first open is still unanswered and must be dropped, not queued.
    model->openRow(QStringLiteral("a"));
    model->openSelf();
    ASSERT_EQ(creates.size(), 1u) << "one open at a time";
    EXPECT_EQ(creates[0].what, QStringLiteral("a"));
    // The chat opens by the id of the returned conversation, not by that of the person tapped.
    answer(creates, 0, direct("conv-a", {person("a", "Ana")}));
    EXPECT_EQ(opened, QStringList({"conv-a"}));
    EXPECT_FALSE(model->opening());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(NewConversationTest, AFailedOpenStaysOnThePage) {
    // An empty answer makes the request fail. The other two cases succeed but return a wrong chat:
    // one has the user as member without the self flag, the other has the flag but a stranger as
    // member. Own notes need both to be right.
    const struct {
        const char* name;
        bool self;
        std::optional<Conversation> answer;
    } cases[] = {
        {"server refuses", false, std::nullopt},
        {"own notes not confirmed", true, direct("c", {person("me", "Eu")}, false)},
        {"own notes of somebody else", true, direct("c", {person("x", "X")}, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        creates.clear();
        notices.clear();
        // The page list grows with each open() and is not cleared here, so the current request is
        // the last one, while the cleared creates start at 0.
        answer(pages, pages.size() - 1, DirectoryPage{{person("a", "Ana")}, {}});
        if (c.self) {
            model->openSelf();
        } else {
            model->openRow(QStringLiteral("a"));
        }
        ASSERT_EQ(creates.size(), 1u);
        if (c.answer) {
            answer(creates, 0, *c.answer);
        } else {
            fail(creates, 0);
        }
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(notices, QStringList({"Não foi possível abrir a conversa."}));
        EXPECT_FALSE(model->opening());
    }
    // The own notes, confirmed, open like any chat.
    open();
    model->openSelf();
    // Own notes are asked for as a direct chat with the user's own id.
    ASSERT_EQ(creates.back().what, QStringLiteral("me"));
    answer(creates, creates.size() - 1, direct("notes", {person("me", "Eu")}, true));
    EXPECT_EQ(opened, QStringList({"notes"}));
}

TEST_F(NewConversationTest, PickModeReturnsTheContactWithoutAsking) {
    open(true, QStringLiteral("an"), true, me, QStringLiteral("en"));
    EXPECT_EQ(model->title(), QStringLiteral("Choose a contact"));
    EXPECT_FALSE(model->showsSelfRow());
    EXPECT_FALSE(model->showsActions());
    EXPECT_EQ(model->queryText(), QStringLiteral("an"));
    clock.advance(300ms);
    ASSERT_EQ(askedSearches(), QStringList({"an"})) << "the initial query is searched at start";
    // One contact has a number and the other has none, to see both subtitles: the number is
    // preferred and the id stands in for it.
    answer(searches, 0, QList<Contact>{person("x", "Ana"), person("y", "Anita", 42)});
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->rows()[0].subtitle, QStringLiteral("ID x"));
    EXPECT_EQ(model->rows()[1].subtitle, QStringLiteral("#42"));
    model->openRow(QStringLiteral("x"));
    EXPECT_EQ(returned, QStringList({"x"}));
    // Picking hands the contact back and must not create a conversation on the way.
    EXPECT_TRUE(creates.empty());

    open(false);
    answer(pages, pages.size() - 1, DirectoryPage{{person("x", "Xavier")}, {}});
    EXPECT_EQ(model->rows()[0].subtitle, QString()) << "outside pick mode no id is shown";
    EXPECT_EQ(model->title(), QStringLiteral("Nova conversa"));
}

TEST_F(NewConversationTest, ASessionChangeResetsThePage) {
    open();
    // From here the test leaves something open in every part of the page: a second directory page,
    // a failed search with a new one in its delay, a chat being opened and the contact link.
    answer(pages, 0, DirectoryPage{{person("a", "Ana")}, QStringLiteral("c1")});
    model->continueDirectory();
    type("ana");
    clock.advance(300ms);
    fail(searches, 0);
    // The clock is not moved after this, so the query is still waiting out its delay when the
    // session changes.
    model->search(QStringLiteral("bia"));
    model->openRow(QStringLiteral("a"));
    model->shareContact();
    // Makes sure that these states are really on; the checks after the change would prove nothing
    // otherwise.
    ASSERT_TRUE(model->opening() && model->sharingLink() && model->directoryLoading());

    model->setSessionIdentity(other);
    EXPECT_TRUE(model->queryText().isEmpty());
    EXPECT_TRUE(model->rows().empty());
    EXPECT_FALSE(model->opening() || model->searching() || model->searchFailed() || model->sharingLink());
    EXPECT_EQ(model->directoryCursor(), std::nullopt);
    EXPECT_EQ(asked(pages).last(), QStringLiteral("<first>")) << "the new session's first page";

    // The old session's answers arrive and change nothing.
    clock.advance(300ms);
    EXPECT_EQ(searches.size(), 1u) << "the pending search was cancelled";
    // Index 1 is the old session's second page and index 2 the new session's first, so the late
    // answer arrives while the new one is still awaited.
    answer(pages, 1, DirectoryPage{{person("old", "Old")}, {}});
    answer(creates, 0, direct("old-chat", {person("a", "Ana")}));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    answer(pages, 2, DirectoryPage{{person("n", "Nova")}, {}});
    EXPECT_EQ(rowIds(), QStringList({"n"}));

    model->setSessionIdentity(std::nullopt);
    const size_t count = pages.size();
    EXPECT_FALSE(model->showsSelfRow());
    EXPECT_EQ(pages.size(), count) << "nobody signed in: no directory";
}

TEST_F(NewConversationTest, LocalModeListsThePeopleOfTheConversations) {
    open(false, {}, false);
    // Local mode has neither a directory nor frequent contacts to ask for; its people come from
    // setConversations().
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(frequents.empty());
    EXPECT_FALSE(model->canAddContact());
    EXPECT_TRUE(model->showsSync());
    EXPECT_FALSE(model->canSync());
    EXPECT_FALSE(model->showsContactLink());
    EXPECT_EQ(model->searchHint(), QStringLiteral("Nome ou #número Trivalo"));
    EXPECT_FALSE(model->showsActions()) << "local mode shows the block only in panorama layouts";
    model->setPanoramaLayout(true);
    EXPECT_TRUE(model->showsActions());

    Conversation group = direct("g", {person("me", "Eu"), person("b", "Bia"), person("c", "Caio")});
    group.type = ConversationType::group;
    // Caio is in both conversations under different names, and the first record met is kept,
    // unlike in the directory, where a later one replaces it. The user is left out of the rows.
    model->setConversations({direct("d", {person("me", "Eu"), person("c", "Caio primeiro")}), group});
    EXPECT_EQ(rowIds(), QStringList({"b", "c"}));
    EXPECT_EQ(model->rows()[1].name, QStringLiteral("Caio primeiro"));

    type("bi");
    clock.advance(300ms);
    // Bia also matches "bi" but must disappear, whereas in API mode matching contacts follow the
    // search results.
    answer(searches, 0, QList<Contact>{person("z", "Bizu")});
    EXPECT_EQ(rowIds(), QStringList({"z"})) << "a searchable query shows the server's people alone";
}

TEST_F(NewConversationTest, ReturningFromNewContactReloadsFromTheFirstPage) {
    open();
    EXPECT_EQ(frequents.size(), 1u);
    answer(frequents, 0, QList<Contact>{person("f", "Fred")});
    EXPECT_TRUE(model->showsFrequent());
    answer(pages, 0, DirectoryPage{{person("a", "Ana")}, QStringLiteral("c1")});
    // The editor is now open, and nothing may reload until it closes.
    model->addContact();
    ASSERT_EQ(pagesClosed.size(), 1u);
    EXPECT_EQ(pages.size(), 1u);
    // Closing the editor asks for the frequent contacts afresh and for the directory without the
    // cursor c1. The rows stay empty until that page is answered, although Ana was loaded before.
    pagesClosed[0].answer.complete();
    clock.pump();
    ASSERT_EQ(frequents.size(), 2u);
    EXPECT_EQ(frequents[1].what, QStringLiteral("fresh"));
    EXPECT_EQ(asked(pages), QStringList({"<first>", "<first>"}));
    EXPECT_TRUE(model->rows().empty()) << "started over";
}

TEST_F(NewConversationTest, TheOwnLinkOpensOnceAtATime) {
    open();
    model->shareContact();
    EXPECT_FALSE(model->canShareContact());
    // Ignored because the link page from the first call is still open; sharing becomes possible
    // again only once that entry completes.
    model->shareContact();
    ASSERT_EQ(pagesClosed.size(), 1u);
    pagesClosed[0].answer.complete();
    clock.pump();
    EXPECT_TRUE(model->canShareContact());
    model->openGroup();
    EXPECT_EQ(groups, 1);
    model->back();
    EXPECT_EQ(leaves, 1);
}

}  // namespace
}  // namespace trivalo::conversations
