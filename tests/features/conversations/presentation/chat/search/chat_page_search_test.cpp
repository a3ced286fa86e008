/*
 * Runs a complete chat page model over a fake harness with three loaded messages and checks that
 * text typed in the header's field comes back as counter text, row markup, section labels and the
 * presented list. SetUp replaces two of the page's sources, so the cursor comes from the fixture's
 * fields and older history from its `pages` map. Both are read at call time, which lets a test
 * change them after the page exists. An edit or a submitted search is followed by `h.frame()`
 * before rows are read.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace trivalo::conversations::testing {
namespace {

// The history source has to return a coroutine task, while a completer hands out a future; this
// adapts the one to the other.
QCoro::Task<InChatSearchPage> awaitPage(async::Future<InChatSearchPage> page) { co_return co_await page; }

// The chat page with its search: the header's field drives it, the rows show what it presents.
class ChatPageSearchTest : public ::testing::Test {
public:
    ChatHarness h;
    // Keyed by the cursor being read. The lookup uses `operator[]`, so a cursor that no test
    // registered answers with a default page instead of failing.
    std::map<QString, InChatSearchPage> pages;
    std::int64_t generation = 1;
    std::optional<QString> cursor = QStringLiteral("p1");
    std::unique_ptr<ChatPageModel> page;

    void SetUp() override {
        h.snapshot = listOf({Msg{QStringLiteral("m1"), peer, QStringLiteral("Quem leva o bolo?"), 10}.make(),
                             Msg{QStringLiteral("m2"), me, QStringLiteral("Eu levo"), 11}.make(),
                             Msg{QStringLiteral("m3"), peer, QStringLiteral("Bolo de milho!"), 12}.make()});
        ChatPageModel::Sources s = h.sources();
        s.searchCursor = [this](QObject*) { return std::optional(InChatSearchCursor{generation, cursor}); };
        s.readSearchPage = [this](QObject*, QString read, std::int64_t) {
            async::Completer<InChatSearchPage> completer;
            completer.complete(pages[read]);
            return awaitPage(completer.future());
        };
        ChatPageParameters parameters;
        parameters.conversation = directChat();
        page = std::make_unique<ChatPageModel>(std::move(parameters), std::move(s), h.scroll());
        h.frame();
    }

    void type(const QString& query) {
        page->header()->editSearch(query);
        h.frame();
    }

    // Returns a reference, so the fallback row is static and outlives the call. A missing identity
    // records a failure but lets the test carry on with an empty row.
    const ChatMessageRow& row(const QString& identity) const {
        for (const ChatMessageRow& r : page->messageRows()) {
            if (r.identity == identity) return r;
        }
        static const ChatMessageRow none;
        ADD_FAILURE() << "no row " << identity.toStdString();
        return none;
    }
};

TEST_F(ChatPageSearchTest, TheHeadersFieldDrivesTheResultsAndTheRowsMarkTheirMatches) {
    page->header()->openSearch();
    EXPECT_TRUE(page->searching());
    EXPECT_TRUE(page->search()->open());
    EXPECT_FALSE(page->scroller()->highlightedKey().size());

    type(QStringLiteral("bolo"));
    // m1 and m3 contain "bolo" in different letter case and m2 does not, hence two results with
    // the first one current.
    EXPECT_EQ(page->search()->counterText(), QStringLiteral("1/2"));
    EXPECT_FALSE(row(QStringLiteral("m1")).searchMarkup.isEmpty());
    EXPECT_TRUE(row(QStringLiteral("m2")).searchMarkup.isEmpty());
    EXPECT_FALSE(row(QStringLiteral("m3")).searchMarkup.isEmpty());

    page->header()->submitSearch();
    h.frame();
    EXPECT_EQ(page->search()->counterText(), QStringLiteral("2/2"));

    page->header()->closeSearch();
    h.frame();
    EXPECT_FALSE(page->search()->open());
    EXPECT_TRUE(row(QStringLiteral("m1")).searchMarkup.isEmpty()) << "closed, nothing is marked";
}

TEST_F(ChatPageSearchTest, AnOlderMatchLeadsThePresentedListUntilTheSearchCloses) {
    InChatSearchPage older;
    older.messages = {Msg{QStringLiteral("o1"), peer, QStringLiteral("a receita do bolo"), 1}.make()};
    pages[QStringLiteral("p1")] = older;
    page->openSearch();
    type(QStringLiteral("receita"));
    // None of the three loaded messages matches, but cursor p1 says there is older history, so the
    // total is still open and no "0/0" is shown.
    EXPECT_EQ(page->search()->counterText(), QStringLiteral("…"));
    page->header()->submitSearch();  // no loaded match: Enter scans the older pages
    h.frame();
    h.frame();
    ASSERT_EQ(page->presentedMessages().size(), 4);
    EXPECT_EQ(page->presentedMessages().front().id(), QStringLiteral("o1"));
    EXPECT_EQ(row(QStringLiteral("o1")).sectionLabel, QStringLiteral("Resultado no histórico"));
    EXPECT_TRUE(row(QStringLiteral("o1")).firstSearchRow);
    EXPECT_EQ(row(QStringLiteral("m1")).sectionLabel, QStringLiteral("Mensagens recentes"));
    EXPECT_FALSE(page->search()->olderOffered()) << "the history ended there";

    // No frame runs between closing and the next check, so the list must already be back to the
    // three loaded messages here.
    page->closeSearch();
    EXPECT_EQ(page->presentedMessages().size(), 3);
    EXPECT_TRUE(row(QStringLiteral("m1")).sectionLabel.isEmpty());
}

TEST_F(ChatPageSearchTest, ANewSessionClosesTheSearch) {
    page->openSearch();
    type(QStringLiteral("bolo"));
    ASSERT_TRUE(page->search()->controlsVisible());
    h.auth = AuthState::signedIn(me, 4);
    page->authChanged(h.auth);
    EXPECT_FALSE(page->searching());
    EXPECT_FALSE(page->search()->open());
    EXPECT_TRUE(page->search()->state().query().isEmpty());
}

TEST_F(ChatPageSearchTest, TheControllerStartingOverForgetsTheOlderScan) {
    InChatSearchPage older;
    older.messages = {Msg{QStringLiteral("o1"), peer, QStringLiteral("a receita do bolo"), 1}.make()};
    // With a next cursor the scan stands at p2 after this page. That makes the final check
    // meaningful: p1 can come back only through a restart.
    older.next = QStringLiteral("p2");
    pages[QStringLiteral("p1")] = older;
    page->openSearch();
    type(QStringLiteral("receita"));
    page->search()->searchOlder();
    h.frame();
    ASSERT_EQ(page->presentedMessages().size(), 4);

    // The controller's cursor stays at p1; the generation alone changes, and that must be enough
    // to drop o1 from the list.
    ++generation;
    page->rebuild();
    EXPECT_EQ(page->presentedMessages().size(), 3);
    EXPECT_EQ(page->search()->state().olderCursor(), QStringLiteral("p1")) << "the scan starts over from the controller's cursor";
}

// The personal conversation has no search button; its menu's entry opens the search there.
TEST(ChatPagePersonalSearch, ThePersonalConversationSearchesToo) {
    ChatHarness h;
    Conversation self = directChat();
    self.isSelf = true;
    self.members = {self.members.front()};
    h.localCopy = self;
    h.snapshot = listOf({Msg{QStringLiteral("n1"), me, QStringLiteral("lista de compras"), 1}.make()});
    auto page = h.page(self);
    ASSERT_TRUE(page->personal());
    page->openSearch();
    page->header()->editSearch(QStringLiteral("compras"));
    EXPECT_TRUE(page->searching());
    EXPECT_EQ(page->search()->counterText(), QStringLiteral("1/1"));
}

}  // namespace
}  // namespace trivalo::conversations::testing
