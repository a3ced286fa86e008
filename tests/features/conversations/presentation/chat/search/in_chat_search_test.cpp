/*
 * Checks the search inside one conversation at three levels: the matching and markup functions,
 * the `InChatSearch` state, and `ChatSearchModel`, which scans older history through hooks. State
 * tests open the search, set a query, optionally accept older pages, then call `refresh` with the
 * loaded messages, which computes the results. Model tests replace the hooks with lambdas over
 * fixture fields, so changing a field changes what the model sees next. Reads and scrolls run
 * asynchronously there, so `settle()` comes before the checks that depend on them.
 */
#include "features/conversations/presentation/chat/search/chat_search_model.h"
#include "features/conversations/presentation/chat/search/in_chat_search.h"

#include "base/exception.h"
#include "features/conversations/presentation/chat/rows/chat_message_identity.h"
#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "support/fake_clock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {
namespace {

const QString chat = QStringLiteral("c1");

// Short form of a message for brace initialisation, so the order of the fields matters: {"s1",
// "bolo", 1, "c-1", "me"} is server id, content, minute, client id and sender. An empty id stands
// for a message that the server has not confirmed.
struct M {
    QString id;
    QString content = QStringLiteral("olá");
    int minute = 0;
    QString clientId{};
    QString sender = QStringLiteral("ana");
    QString conversation = chat;

    ChatMessage make() const {
        ChatMessage::Fields f;
        f.id = id;
        f.clientId = clientId;
        f.conversationId = conversation;
        f.senderId = sender;
        f.content = content;
        // The minute is what orders messages in time, since the rest of the date is fixed. The
        // result of `utc` is dereferenced unchecked, so pass minutes that form a valid time.
        f.createdAt = *formatting::Instant::utc(2024, 1, 1, 0, minute);
        return ChatMessage(f);
    }
};

QList<ChatMessage> list(std::initializer_list<M> messages) {
    QList<ChatMessage> out;
    for (const M& m : messages) out.append(m.make());
    return out;
}

// Both optional hooks of the context are left empty, so the message's own text and attachments are
// searched. The conversation is fixed to c1, which is why a message of c2 cannot match here.
bool plainMatch(const ChatMessage& message, const QString& query) {
    return inChatSearchMatches(message, query, InChatSearchMatchContext{chat, {}, {}});
}

// Holds the search by reference and asks for its query on each call, so the matcher follows a
// later `setQuery` but must not outlive the search.
InChatSearch::Matcher matcherFor(const InChatSearch& search) {
    return [&search](const ChatMessage& m) { return plainMatch(m, search.query()); };
}

// ---- matching ------------------------------------------------------------------------------------

TEST(InChatSearchMatching, FoldsOnlyLetterCaseOverTheShownTextLabelsAndFileNames) {
    // The live and files messages have empty content, so a match can come only from the label or a
    // file name. The deleted and hidden ones do contain "café", so their flag alone keeps them
    // out.
    ChatMessage::Fields live = M{QStringLiteral("live"), QString()}.make().fields();
    live.liveLocationExpiresAt = *formatting::Instant::utc(2024, 1, 2);
    ChatMessage::Fields deleted = M{QStringLiteral("d"), QStringLiteral("café")}.make().fields();
    deleted.deletedAt = *formatting::Instant::utc(2024, 1, 2);
    ChatMessage::Fields hidden = M{QStringLiteral("h"), QStringLiteral("café")}.make().fields();
    hidden.hiddenForMeAt = *formatting::Instant::utc(2024, 1, 2);
    ChatMessage::Fields files = M{QStringLiteral("f"), QString()}.make().fields();
    Attachment photo;
    photo.kind = AttachmentKind::image;
    photo.fileName = QStringLiteral("ferias.jpg");
    Attachment report;
    report.kind = AttachmentKind::document;
    report.fileName = QStringLiteral("Relatorio-Final.pdf");
    files.attachments = {photo, report};

    struct Case {
        const char* why;
        ChatMessage message;
        QString query;
        bool matches;
    };
    // The blank query is paired with content of three spaces: plain containment would find it, so
    // the query has to be trimmed and rejected when nothing is left. "cafe" is found in
    // "descafeinado" yet not in "um café", since é and e stay different letters. The last two rows
    // use the same message, whose document name counts while its image name does not.
    const std::vector<Case> cases = {
        {"upper and lower case meet", M{QStringLiteral("a"), QStringLiteral("Vamos ao CAFÉ")}.make(), QStringLiteral("café"), true},
        {"the query is trimmed", M{QStringLiteral("a"), QStringLiteral("um café")}.make(), QStringLiteral("  café "), true},
        {"accents are not folded", M{QStringLiteral("a"), QStringLiteral("um café")}.make(), QStringLiteral("cafe"), false},
        {"plain containment inside words", M{QStringLiteral("a"), QStringLiteral("descafeinado")}.make(), QStringLiteral("cafe"), true},
        {"a blank query matches nothing", M{QStringLiteral("a"), QStringLiteral("   ")}.make(), QStringLiteral("   "), false},
        {"another conversation", M{QStringLiteral("a"), QStringLiteral("café"), 0, {}, QStringLiteral("ana"), QStringLiteral("c2")}.make(), QStringLiteral("café"), false},
        {"deleted", ChatMessage(deleted), QStringLiteral("café"), false},
        {"hidden for the user", ChatMessage(hidden), QStringLiteral("café"), false},
        {"the live location's label", ChatMessage(live), QStringLiteral("tempo real"), true},
        {"a document's name", ChatMessage(files), QStringLiteral("relatorio"), true},
        {"never an image's name", ChatMessage(files), QStringLiteral("ferias"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(plainMatch(c.message, c.query), c.matches) << c.why;
}

TEST(InChatSearchMatching, ALocallySentFileIsAllThatCountsAndAPhotoNeverMatches) {
    const ChatMessage message = M{QStringLiteral("a"), QStringLiteral("contrato assinado")}.make();
    // The inner lambda copies the file because the context is used after this helper has returned.
    const auto with = [](std::optional<InChatSearchLocalFile> file) {
        return InChatSearchMatchContext{chat, {}, [file](const ChatMessage&) { return file; }};
    };
    EXPECT_TRUE(inChatSearchMatches(message, QStringLiteral("PROPOSTA"), with(InChatSearchLocalFile{QStringLiteral("Proposta.pdf"), false})));
    EXPECT_FALSE(inChatSearchMatches(message, QStringLiteral("contrato"), with(InChatSearchLocalFile{QStringLiteral("Proposta.pdf"), false})))
        << "the text no longer counts";
    // The flag is true here, and the name is ignored even though "foto.jpg" contains the query.
    EXPECT_FALSE(inChatSearchMatches(message, QStringLiteral("foto"), with(InChatSearchLocalFile{QStringLiteral("foto.jpg"), true})));

    // The first hook supplies the text on display. When it gives one, that text replaces the
    // message's stored content for matching instead of being searched in addition to it.
    const InChatSearchMatchContext overridden{chat, [](const ChatMessage&) { return std::optional(QStringLiteral("texto novo")); }, {}};
    EXPECT_TRUE(inChatSearchMatches(message, QStringLiteral("novo"), overridden));
    EXPECT_FALSE(inChatSearchMatches(message, QStringLiteral("contrato"), overridden)) << "the shown text is searched";
}

TEST(InChatSearchMarkup, MarksEveryOccurrenceWithoutOverlapAndEscapesTheRest) {
    // The two-argument `arg` fills both places in one pass, so the colour put in for the first
    // cannot be taken for a placeholder by the second.
    const QString open = QStringLiteral("<span style=\"background-color:%1;color:%2\">")
                             .arg(inChatSearchMarkColor.name(), inChatSearchMarkInk.name());
    const QString close = QStringLiteral("</span>");
    // The marked text keeps the letter case of the message, "Ana" and "ana", and not that of the
    // query "ANA". Text between marks is escaped piece by piece, so the message's own <b> is shown
    // as characters while the span tags stay real.
    EXPECT_EQ(inChatSearchMarkup(QStringLiteral("Ana <b> ana"), QStringLiteral("ANA")),
              open + "Ana" + close + " &lt;b&gt; " + open + "ana" + close);
    // The scan goes on after the end of a match: "aa" in "aaaa" is marked at 0 and 2, not at 1.
    EXPECT_EQ(inChatSearchMarkup(QStringLiteral("aaaa"), QStringLiteral("aa")), open + "aa" + close + open + "aa" + close);
    EXPECT_EQ(inChatSearchMarkup(QStringLiteral("linha\num"), QStringLiteral("um")), "linha<br/>" + open + "um" + close);
    // Without a match the result is empty, not the escaped text, so a caller can tell an unmarked
    // message by `isEmpty()`.
    EXPECT_TRUE(inChatSearchMarkup(QStringLiteral("nada aqui"), QStringLiteral("café")).isEmpty());
    EXPECT_TRUE(inChatSearchMarkup(QStringLiteral("nada aqui"), QStringLiteral("   ")).isEmpty());
}

// ---- results -------------------------------------------------------------------------------------

TEST(InChatSearchResults, OlderMatchesLeadByTimeThenIdentityAndTheLoadedFollowInListOrder) {
    InChatSearch search;
    search.open();
    search.setQuery(QStringLiteral("bolo"));
    search.synchronize(nullptr, 1, QStringLiteral("p1"));
    // The page is handed over out of order on purpose. By minute, o1a and o1b (1) come before o3
    // (3), and the tie at minute 1 is settled by identity, "server:o1a" before "server:o1b". The
    // loaded messages are not sorted: they keep their list order after the older ones, and m1
    // drops out because "sem" does not match.
    search.acceptPage(QStringLiteral("p1"), QStringLiteral("p2"),
                      {{QStringLiteral("server:o3"), M{QStringLiteral("o3"), QStringLiteral("bolo"), 3}.make()},
                       {QStringLiteral("server:o1b"), M{QStringLiteral("o1b"), QStringLiteral("bolo"), 1}.make()},
                       {QStringLiteral("server:o1a"), M{QStringLiteral("o1a"), QStringLiteral("bolo"), 1}.make()}});
    const QList<ChatMessage> loaded = list({{QStringLiteral("m2"), QStringLiteral("Bolo?"), 20},
                                            {QStringLiteral("m1"), QStringLiteral("sem"), 21},
                                            {QStringLiteral("m3"), QStringLiteral("bolo!"), 22}});
    search.refresh(loaded, matcherFor(search));
    EXPECT_EQ(search.results(), (QStringList{"server:o1a", "server:o1b", "server:o3", "server:m2", "server:m3"}));
    EXPECT_EQ(search.currentIndex(), 0);
}

TEST(InChatSearchResults, AnOlderMatchThatIsLoadedNowAppearsOnceAmongTheLoaded) {
    struct Case {
        const char* why;
        M older;
        M loaded;
        bool stays;
    };
    // Two server ids decide by themselves: s1 and s9 are different messages even with the same
    // client id. If either side has no server id yet, client id and sender together decide, so c-1
    // from "me" meets c-1 from "me" but not c-1 from "ana". The last row is about the query
    // instead: "torta" is removed because it does not match "bolo", whatever is loaded.
    const std::vector<Case> cases = {
        {"the same server id", {QStringLiteral("s1"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")},
         {QStringLiteral("s1"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")}, false},
        {"its local copy, not yet confirmed", {QStringLiteral("s1"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")},
         {QString(), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")}, false},
        {"a confirmed copy under another server id does not count",
         {QStringLiteral("s1"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")},
         {QStringLiteral("s9"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")}, true},
        {"an unconfirmed older match meets any loaded copy", {QString(), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")},
         {QStringLiteral("s9"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")}, false},
        {"the same client id of another sender", {QStringLiteral("s1"), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("me")},
         {QString(), QStringLiteral("bolo"), 1, QStringLiteral("c-1"), QStringLiteral("ana")}, true},
        {"an older match that no longer matches", {QStringLiteral("s1"), QStringLiteral("torta"), 1},
         {QStringLiteral("x"), QStringLiteral("nada"), 5}, false},
    };
    for (const Case& c : cases) {
        InChatSearch search;
        search.open();
        search.setQuery(QStringLiteral("bolo"));
        const ChatMessage older = c.older.make();
        search.acceptPage(QStringLiteral("p1"), std::nullopt, {{inChatSearchIdentity(older), older}});
        const ChatMessage loaded = c.loaded.make();
        // `refresh` does more than compute results: it also removes from the older matches those
        // that are loaded now or no longer match.
        search.refresh({loaded}, matcherFor(search));
        EXPECT_EQ(search.olderMatches().contains(inChatSearchIdentity(older)), c.stays) << c.why;
        // The loaded copy must be counted exactly once when it matches, so dropping the older one
        // may neither lose the message nor leave it twice.
        EXPECT_EQ(search.results().count(inChatSearchIdentity(loaded)), plainMatch(loaded, search.query()) ? 1 : 0) << c.why;
    }
}

TEST(InChatSearchResults, TheCurrentResultFollowsItsIdentityElseItsIndexClamped) {
    InChatSearch search;
    search.open();
    search.setQuery(QStringLiteral("bolo"));
    QList<ChatMessage> loaded = list({{QStringLiteral("a"), QStringLiteral("bolo"), 1},
                                      {QStringLiteral("b"), QStringLiteral("bolo"), 2},
                                      {QStringLiteral("c"), QStringLiteral("bolo"), 3}});
    search.refresh(loaded, matcherFor(search));
    search.move(+1);
    ASSERT_EQ(search.currentId(), QStringLiteral("server:b"));

    // A newer match arrives in front of it: the same message stays current.
    loaded.prepend(M{QStringLiteral("z"), QStringLiteral("bolo"), 0}.make());
    search.refresh(loaded, matcherFor(search));
    EXPECT_EQ(search.currentId(), QStringLiteral("server:b"));
    EXPECT_EQ(search.currentIndex(), 2);

    // It goes away: the index stays where it was, within the results.
    loaded = list({{QStringLiteral("z"), QStringLiteral("bolo"), 0}, {QStringLiteral("a"), QStringLiteral("bolo"), 1}});
    // The current message b was at index 2 and is no longer in the list. Two results remain, so
    // the index is clamped to 1, the last one.
    search.refresh(loaded, matcherFor(search));
    EXPECT_EQ(search.currentIndex(), 1);

    // A new query starts at the oldest loaded match.
    search.setQuery(QStringLiteral("BOLO"));
    // "BOLO" finds the same two messages as "bolo", and the index was 1 before. Getting 0 shows
    // that the position restarts with the query text, even when the results do not change.
    search.refresh(loaded, matcherFor(search));
    EXPECT_EQ(search.currentIndex(), 0);

    // Spaces only: nothing, and the search stays open.
    search.setQuery(QStringLiteral("   "));
    search.refresh(loaded, matcherFor(search));
    EXPECT_TRUE(search.results().isEmpty());
    EXPECT_TRUE(search.isOpen());
}

TEST(InChatSearchResults, StepsWrapAtBothEnds) {
    struct Case {
        int from;
        int step;
        int to;
    };
    // The list has three results, so the target is from + step modulo 3, brought into 0 to 2. For
    // 0 + 4 that is 1. For 0 - 4 it is 2, where the C++ remainder of -4 by 3 would be -1, so
    // negative steps need a correction.
    const std::vector<Case> cases = {{0, +1, 1}, {2, +1, 0}, {0, -1, 2}, {1, -1, 0}, {0, +4, 1}, {0, -4, 2}};
    for (const Case& c : cases) {
        InChatSearch search;
        search.open();
        search.setQuery(QStringLiteral("x"));
        const QList<ChatMessage> loaded =
            list({{QStringLiteral("a"), QStringLiteral("x"), 1}, {QStringLiteral("b"), QStringLiteral("x"), 2},
                  {QStringLiteral("c"), QStringLiteral("x"), 3}});
        search.refresh(loaded, matcherFor(search));
        // The index is 0 after the first refresh, so moving by `from` places the search at the
        // starting index of the case.
        search.move(c.from);
        search.move(c.step);
        EXPECT_EQ(search.currentIndex(), c.to) << c.from << " by " << c.step;
    }
    // With no results there is no length to wrap by: a move must leave the index at 0 and the
    // current id unset.
    InChatSearch empty;
    empty.move(1);
    EXPECT_EQ(empty.currentIndex(), 0);
    EXPECT_FALSE(empty.currentId());
}

TEST(InChatSearchOlder, APageMustMoveTheCursorOnToOneNotReadBefore) {
    struct Case {
        const char* why;
        std::optional<QString> next;
        bool fails;
    };
    // Every case starts with p1 read and the search standing at p2. No next cursor means that the
    // history has ended, which is fine, whereas an empty string is not an end but a cursor that
    // leads nowhere. Refusing p1 and p2 keeps a scan from going round in a circle.
    const std::vector<Case> cases = {
        {"the start of the history", std::nullopt, false},
        {"a new cursor", QStringLiteral("p3"), false},
        {"the cursor just read", QStringLiteral("p2"), true},
        {"a cursor read before", QStringLiteral("p1"), true},
        {"an empty cursor", QString(), true},
    };
    for (const Case& c : cases) {
        InChatSearch search;
        search.open();
        search.setQuery(QStringLiteral("x"));
        search.synchronize(nullptr, 1, QStringLiteral("p1"));
        search.acceptPage(QStringLiteral("p1"), QStringLiteral("p2"), {});
        const ChatMessage match = M{QStringLiteral("o"), QStringLiteral("x")}.make();
        if (c.fails) {
            try {
                search.acceptPage(QStringLiteral("p2"), c.next, {{QStringLiteral("server:o"), match}});
                ADD_FAILURE() << c.why << ": accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), inChatSearchCursorStuck) << c.why;
            }
            // The cursor has to be checked before anything is stored: a refused page leaves both
            // the position and the older matches as they were, even though it carried a match.
            EXPECT_EQ(search.olderCursor(), QStringLiteral("p2")) << c.why << ": a retry resumes from the same page";
            EXPECT_TRUE(search.olderMatches().isEmpty()) << c.why;
        } else {
            search.acceptPage(QStringLiteral("p2"), c.next, {{QStringLiteral("server:o"), match}});
            EXPECT_EQ(search.olderCursor(), c.next) << c.why;
            EXPECT_TRUE(search.olderMatches().contains(QStringLiteral("server:o"))) << c.why;
        }
    }
}

TEST(InChatSearchOlder, TheControllerStartingOverOrPagingOnRestartsTheScan) {
    QObject controller;
    QObject other;
    InChatSearch search;
    search.open();
    search.setQuery(QStringLiteral("x"));
    search.synchronize(&controller, 1, QStringLiteral("p1"));
    search.acceptPage(QStringLiteral("p1"), QStringLiteral("p2"), {{QStringLiteral("server:o"), M{QStringLiteral("o"), QStringLiteral("x")}.make()}});
    const std::int64_t scan = search.olderGeneration();

    // The scan itself has moved on to p2, yet the controller still reports p1. What counts is
    // whether the controller's values differ from those of the last synchronisation, not from the
    // scan's position; otherwise each rebuild would throw the scan away.
    search.synchronize(&controller, 1, QStringLiteral("p1"));
    EXPECT_EQ(search.olderGeneration(), scan) << "nothing changed";
    EXPECT_EQ(search.olderCursor(), QStringLiteral("p2"));

    struct Case {
        const char* why;
        const QObject* controller;
        std::int64_t generation;
        std::optional<QString> cursor;
    };
    // The cases run on one search, each from the state that the one before it left. So each
    // changes a single thing: generation 1 to 2, then cursor p1 to p7, then no cursor, then
    // another controller. Reordering them would change what they test.
    const std::vector<Case> cases = {{"a new history generation", &controller, 2, QStringLiteral("p1")},
                                     {"the controller loaded further back", &controller, 2, QStringLiteral("p7")},
                                     {"nothing older any more", &controller, 2, std::nullopt},
                                     {"another controller", &other, 2, std::nullopt}};
    for (const Case& c : cases) {
        const std::int64_t before = search.olderGeneration();
        search.synchronize(c.controller, c.generation, c.cursor);
        EXPECT_GT(search.olderGeneration(), before) << c.why;
        EXPECT_EQ(search.olderCursor(), c.cursor) << c.why;
        EXPECT_TRUE(search.olderMatches().isEmpty()) << c.why;
    }
}

// ---- the page's search over driven hooks -------------------------------------------------------------

// A history of numbered pages "p1", "p2" … older and older; the test says which messages a page
// holds and may hold a read back to change things meanwhile.
class ChatSearchModelTest : public ::testing::Test {
public:
    async::FakeClock clock;
    QObject controller;
    // What the controller hook returns; a test sets it to null for a page that has no controller.
    QObject* bound = &controller;
    std::int64_t generation = 7;
    std::optional<QString> controllerCursor = QStringLiteral("p1");
    std::optional<auth::AuthenticatedSessionIdentity> identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
    QString conversationId = chat;
    bool mounted = true;
    QList<ChatMessage> displayed = list({{QStringLiteral("m1"), QStringLiteral("oi"), 50}, {QStringLiteral("m2"), QStringLiteral("tudo bem?"), 51}});
    std::map<QString, QList<ChatMessage>> pageMessages;
    int lastPage = 30;
    std::map<QString, QString> nextOverride;  // a history that answers another next cursor
    bool holdReads = false;
    bool failing = false;
    // Reads waiting for an answer, oldest first, filled while `holdReads` is set.
    std::deque<std::pair<QString, async::Completer<InChatSearchPage>>> held;
    std::vector<QString> reads;
    std::vector<QString> jumps;
    int builds = 0;
    QList<ChatMessage> presented;
    // Declared last, so it is built after the fields that its hooks use and destroyed before them.
    std::unique_ptr<ChatSearchModel> search = std::make_unique<ChatSearchModel>(hooks());

    // A scan may still be suspended on a held read when a test ends. Failing those reads and
    // settling lets the coroutines finish while the model and the fields they reach through the
    // hooks still exist.
    ~ChatSearchModelTest() override {
        for (auto& [cursor, completer] : held) {
            if (!completer.isCompleted()) completer.completeError(std::make_exception_ptr(Exception(QStringLiteral("gone"))));
        }
        settle();
    }

    static QCoro::Task<InChatSearchPage> awaitPage(async::Future<InChatSearchPage> page) { co_return co_await page; }

    // Builds the answer for a cursor from its number: "p13" leads to "p14", and "p30" has no next
    // with the default `lastPage`. An entry in `nextOverride` takes precedence over the number,
    // and a cursor without registered messages gives an empty page, so a scan passes through it.
    InChatSearchPage pageAt(const QString& cursor) const {
        InChatSearchPage page;
        const auto found = pageMessages.find(cursor);
        if (found != pageMessages.end()) page.messages = found->second;
        const int n = cursor.mid(1).toInt();
        if (const auto next = nextOverride.find(cursor); next != nextOverride.end()) {
            page.next = next->second;
        } else if (n < lastPage) {
            page.next = QStringLiteral("p") + QString::number(n + 1);
        }
        return page;
    }

    ChatSearchModel::Hooks hooks() {
        ChatSearchModel::Hooks h;
        h.mounted = [this] { return mounted; };
        h.controller = [this] { return bound; };
        h.cursor = [this](QObject*) { return std::optional(InChatSearchCursor{generation, controllerCursor}); };
        h.readPage = [this](QObject*, QString cursor, std::int64_t) {
            // Logged before the outcome is chosen, so failed and held reads are counted too.
            reads.push_back(cursor);
            async::Completer<InChatSearchPage> completer;
            if (failing) {
                completer.completeError(std::make_exception_ptr(Exception(QStringLiteral("history_read_unavailable"))));
            } else if (holdReads) {
                // The deque keeps a copy of the completer while the future is taken from the local
                // one, so completing the copy later must resolve that same future.
                held.emplace_back(cursor, completer);
            } else {
                completer.complete(pageAt(cursor));
            }
            return awaitPage(completer.future());
        };
        h.sessionIdentity = [this] { return identity; };
        h.conversationId = [this] { return conversationId; };
        h.matches = [](const ChatMessage& m, const QString& q) { return plainMatch(m, q); };
        // A rebuild passes the loaded messages through `present`, as the page does, and keeps the
        // list that comes back. It uses `search`, which is not assigned until the constructor has
        // returned, so the hook may not run during construction.
        h.rebuild = [this] {
            ++builds;
            presented = search->present(displayed);
        };
        // A target is recorded only if it is still the current one when the hook is called, so
        // `jumps` lists real scrolls and not requests.
        h.scrollTo = [this](QString target, std::function<bool()> stillCurrent) {
            if (stillCurrent()) jumps.push_back(target);
        };
        return h;
    }

    // Resumed coroutines can ask for a frame, and frame callbacks can queue more work, so the two
    // alternate for a fixed number of rounds. The last pump runs what the final frame queued.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            clock.pump();
            async::flushFrameCallbacks();
        }
        clock.pump();
    }

    // Needs at least one held read. The entry is taken out before it is completed, because the
    // scan may go on at once and append its next read to the same deque. The page is built at this
    // moment, so it reflects what the test changed while the read was held.
    void answerHeld() {
        auto [cursor, completer] = held.front();
        held.pop_front();
        completer.complete(pageAt(cursor));
        settle();
    }

    void openWith(const QString& query) {
        search->openSearch();
        search->edit(query);
    }
};

TEST_F(ChatSearchModelTest, TheCounterAndArrowsOverThreeLoadedMatches) {
    displayed = list({{QStringLiteral("a"), QStringLiteral("bolo"), 1}, {QStringLiteral("b"), QStringLiteral("Bolo"), 2},
                      {QStringLiteral("c"), QStringLiteral("BOLO"), 3}});
    openWith(QStringLiteral("bolo"));
    settle();
    EXPECT_EQ(search->counterText(), QStringLiteral("1/3"));
    EXPECT_TRUE(jumps.empty()) << "typing does not scroll";

    search->submit();
    settle();
    EXPECT_EQ(search->counterText(), QStringLiteral("2/3"));
    EXPECT_EQ(jumps, std::vector<QString>{QStringLiteral("server:b")}) << "Enter reveals the second-oldest match";

    // From index 1 the first step goes to 0 and the second wraps to 2. Both happen before a frame
    // runs, so "server:a" is not scrolled to and the jumps are b and c.
    search->previous();
    search->previous();
    settle();
    EXPECT_EQ(search->counterText(), QStringLiteral("3/3"));
    EXPECT_EQ(jumps.back(), QStringLiteral("server:c"));
    EXPECT_EQ(jumps.size(), 2u) << "a reveal overtaken within its frame does not scroll";
    EXPECT_TRUE(search->stepsEnabled());
}

TEST_F(ChatSearchModelTest, TheBarStatesOfTheOlderScan) {
    search->openSearch();
    search->edit(QStringLiteral("   "));
    EXPECT_FALSE(search->controlsVisible()) << "spaces only show no controls";
    EXPECT_FALSE(search->markQuery());

    search->edit(QStringLiteral("nada"));
    EXPECT_EQ(search->counterText(), QStringLiteral("…"));
    EXPECT_EQ(search->olderText(), QStringLiteral("Buscar nas mensagens anteriores"));
    EXPECT_TRUE(search->olderEnabled());

    controllerCursor.reset();
    // The model meets the changed cursor through `present`, as on a rebuild of the page. With
    // nothing older left, the count is final and "…" becomes "0/0".
    search->present(displayed);
    EXPECT_EQ(search->counterText(), QStringLiteral("0/0"));
    EXPECT_FALSE(search->olderOffered());
}

TEST_F(ChatSearchModelTest, TenPagesPerRequestThenTheNextPressGoesOnFromTheEleventh) {
    openWith(QStringLiteral("bolo"));
    search->submit();  // no results: Enter starts the scan
    settle();
    // The history goes on to p30 and none of these pages has a match, so it is the limit per
    // request that stops the scan here. The position p11 is kept for the next press.
    EXPECT_EQ(reads.size(), 10u);
    EXPECT_EQ(reads.back(), QStringLiteral("p10"));
    EXPECT_EQ(search->state().olderCursor(), QStringLiteral("p11"));
    EXPECT_FALSE(search->state().searchingOlder());
    EXPECT_TRUE(search->olderEnabled()) << "the button is offered again";
    EXPECT_EQ(search->counterText(), QStringLiteral("…"));

    // p14 holds an even older match than p13. It must stay unread, since the scan ends with the
    // first page that has a match, and that is why the counter below says "1/2" and not "1/3".
    pageMessages[QStringLiteral("p13")] = list({{QStringLiteral("o1"), QStringLiteral("bolo de milho"), 1}, {QStringLiteral("o2"), QStringLiteral("bolo"), 2}});
    pageMessages[QStringLiteral("p14")] = list({{QStringLiteral("o0"), QStringLiteral("bolo"), 0}});
    search->searchOlder();
    settle();
    EXPECT_EQ(reads, (std::vector<QString>{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12", "p13"}))
        << "it stops at the first page with a match";
    EXPECT_EQ(search->state().currentId(), QStringLiteral("server:o1")) << "the oldest match of that page is current";
    EXPECT_EQ(search->counterText(), QStringLiteral("1/2"));
    EXPECT_TRUE(search->olderFirst());
    ASSERT_FALSE(presented.isEmpty());
    EXPECT_EQ(presented.front().id(), QStringLiteral("o1")) << "the older match leads the list";
    // Page p13 gave two older matches, but just the current one is put in front of the loaded
    // messages.
    EXPECT_EQ(presented.size(), displayed.size() + 1);
    EXPECT_EQ(jumps, std::vector<QString>{QStringLiteral("server:o1")});

    // Moving to the other older match and then past it to the loaded messages (none match here):
    // the top row follows the current result.
    search->next();
    settle();
    EXPECT_EQ(presented.front().id(), QStringLiteral("o2"));
}

TEST_F(ChatSearchModelTest, MovingToALoadedResultTakesTheOlderMatchOffTheTop) {
    displayed = list({{QStringLiteral("m1"), QStringLiteral("bolo hoje"), 50}});
    pageMessages[QStringLiteral("p1")] = list({{QStringLiteral("o1"), QStringLiteral("bolo"), 1}});
    openWith(QStringLiteral("bolo"));
    search->searchOlder();
    settle();
    ASSERT_EQ(search->state().currentId(), QStringLiteral("server:o1"));
    ASSERT_EQ(presented.size(), 2);
    // The results are o1 followed by the loaded m1, so one step leaves the older part. The list
    // then holds m1 alone again.
    search->next();
    settle();
    EXPECT_EQ(search->state().currentId(), QStringLiteral("server:m1"));
    EXPECT_FALSE(search->olderFirst());
    EXPECT_EQ(presented.size(), 1);
}

TEST_F(ChatSearchModelTest, AHistoryThatRepeatsItsCursorEndsTheScanWithTheFailureLine) {
    // Reading p1 moves the scan to p2, whose answer names p2 again. That page is refused, so the
    // scan fails after two reads instead of asking for p2 forever.
    nextOverride[QStringLiteral("p2")] = QStringLiteral("p2");
    openWith(QStringLiteral("bolo"));
    search->searchOlder();
    settle();
    EXPECT_EQ(reads, (std::vector<QString>{"p1", "p2"}));
    EXPECT_TRUE(search->olderFailed());
    EXPECT_EQ(search->errorText(), QStringLiteral("Não foi possível buscar as mensagens anteriores."));
    EXPECT_EQ(search->olderText(), QStringLiteral("Tentar novamente"));
    EXPECT_EQ(search->counterText(), QStringLiteral("…"));
    EXPECT_EQ(search->state().olderCursor(), QStringLiteral("p2"));

    // The retry resumes from the page that failed.
    nextOverride.clear();
    // With the override gone p2 leads to p3, and the new request reads on through empty pages up
    // to its own limit. Only its first read matters here.
    search->searchOlder();
    settle();
    EXPECT_EQ(reads[2], QStringLiteral("p2"));
    EXPECT_FALSE(search->olderFailed());
}

TEST_F(ChatSearchModelTest, AFailedReadKeepsItsPageForTheRetry) {
    failing = true;  // say, no history reader is bound
    openWith(QStringLiteral("bolo"));
    search->searchOlder();
    settle();
    EXPECT_EQ(reads, std::vector<QString>{QStringLiteral("p1")});
    EXPECT_TRUE(search->olderFailed());
    EXPECT_FALSE(search->state().searchingOlder());
    EXPECT_EQ(search->state().olderCursor(), QStringLiteral("p1"));

    // Without a controller there is nothing older to offer at all.
    bound = nullptr;
    // A missing controller also ends the offer to retry: although the last read failed at p1,
    // there is no history left to ask for.
    search->present(displayed);
    EXPECT_FALSE(search->olderOffered());
    EXPECT_EQ(search->counterText(), QStringLiteral("0/0"));
}

TEST_F(ChatSearchModelTest, AScanThatStopsBeingCurrentDropsItsPageWithoutAWord) {
    struct Case {
        const char* why;
        std::function<void(ChatSearchModelTest&)> change;
    };
    // Each change is made while the read of p1 is pending, so the scan has to compare its starting
    // conditions again once the answer arrives.
    const std::vector<Case> cases = {
        {"the query changed", [](ChatSearchModelTest& t) { t.search->edit(QStringLiteral("torta")); }},
        {"the search closed", [](ChatSearchModelTest& t) { t.search->closeSearch(); }},
        {"the history generation moved", [](ChatSearchModelTest& t) { ++t.generation; }},
        {"the session changed", [](ChatSearchModelTest& t) { t.identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 2}; }},
        {"another conversation", [](ChatSearchModelTest& t) { t.conversationId = QStringLiteral("c2"); }},
        {"the page is gone", [](ChatSearchModelTest& t) { t.mounted = false; }},
    };
    for (const Case& c : cases) {
        ChatSearchModelTest& t = *this;
        // One model serves all the cases. Closing the search and restoring the fields undoes the
        // previous case, so that a single difference is in play when the page is answered.
        t.search->closeSearch();
        t.reads.clear();
        t.jumps.clear();
        t.generation = 7;
        t.identity = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
        t.conversationId = chat;
        t.mounted = true;
        t.holdReads = true;
        t.pageMessages[QStringLiteral("p1")] = list({{QStringLiteral("o1"), QStringLiteral("bolo"), 1}});
        t.openWith(QStringLiteral("bolo"));
        t.search->searchOlder();
        t.settle();
        ASSERT_EQ(t.held.size(), 1u) << c.why;
        c.change(t);
        t.answerHeld();
        // p1 holds a "bolo" message, which a scan still running would select and scroll to. After
        // the change to "torta" that message does not match, and there a continued scan would show
        // up as a second read, of p2.
        EXPECT_EQ(t.reads.size(), 1u) << c.why;
        EXPECT_FALSE(t.search->state().currentId() == QStringLiteral("server:o1")) << c.why << ": nothing selected";
        EXPECT_TRUE(t.jumps.empty()) << c.why;
        EXPECT_FALSE(t.search->state().olderFailed()) << c.why << ": no failure line";
        // Only `mounted` is restored before reopening. The other changed fields keep their new
        // values for this check and are reset at the start of the next case.
        t.mounted = true;
        t.search->closeSearch();
        t.search->openSearch();
        t.search->edit(QStringLiteral("bolo"));
        EXPECT_FALSE(t.search->state().searchingOlder()) << c.why << ": the button is reset on the next open";
    }
}

TEST_F(ChatSearchModelTest, OneScanAtATime) {
    holdReads = true;
    openWith(QStringLiteral("bolo"));
    search->searchOlder();
    search->searchOlder();
    // Enter starts a scan when there are no results, so it too must be ignored while one is
    // running, just like the second press of the button.
    search->submit();
    settle();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(search->olderText(), QStringLiteral("Buscando…"));
    EXPECT_FALSE(search->olderEnabled());
    // p1 is answered with an empty page that leads to p2, so the scan reads p2 at once and that
    // read is held in turn. One entry is held again, but two reads have been made; the destructor
    // ends the pending one.
    answerHeld();
    EXPECT_EQ(held.size(), 1u) << "the same scan reads on";
    EXPECT_EQ(reads.size(), 2u);
}

}  // namespace
}  // namespace trivalo::conversations
