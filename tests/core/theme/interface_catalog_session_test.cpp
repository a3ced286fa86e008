/*
 * Drives UiCatalogSession through opening, refreshing and disposal with every answer and every
 * millisecond under the test's control. ScriptedRemote holds each fetch until the test answers it,
 * ControllableStore can fail or hang a read over fake preferences, and the fake clock runs the
 * continuations. A refresh test follows a fixed order: refresh, pump so that the fetch begins,
 * answer, then pump again so that the result is handled. The session keeps two selections, the
 * initial one in use since opening and the staged one meant for the next start.
 */
#include "core/async/completer.h"
#include "core/theme/interface_catalog_session.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trivalo::theme {
namespace {

using namespace std::chrono_literals;

const localization::AssistantBrand brand{QStringLiteral("Orla"), QStringLiteral("Lume")};

// Gives the compact text that the store itself keeps, so tests can plant entries directly.
QString textOf(const UiCatalogSelection& selection) { return QString::fromStdString(selection.toJson().dump()); }

// A remote whose answers the test hands out one by one.
class ScriptedRemote final : public UiCatalogRemote {
public:
    // The queued completer is a copy that shares its state with the local one, so completing the
    // copy in answer resumes the coroutine waiting here.
    QCoro::Task<std::optional<UiCatalogSelection>> fetch() override {
        ++fetchCount;
        async::Completer<std::optional<UiCatalogSelection>> answer;
        pending.push_back(answer);
        const auto future = answer.future();
        std::optional<UiCatalogSelection> result = co_await future;
        co_return result;
    }
    // Answers the oldest waiting fetch. One must be waiting, so tests pump the clock after refresh
    // before they call this. The entry leaves the queue before it is completed, so code resumed by
    // the completion finds only fetches that are still open.
    void answer(std::optional<UiCatalogSelection> selection) {
        auto next = pending.front();
        pending.pop_front();
        next.complete(std::move(selection));
    }

    int fetchCount = 0;
    std::deque<async::Completer<std::optional<UiCatalogSelection>>> pending;
};

// A store whose reads can hang or fail, over real preferences entries.
class ControllableStore final : public UiCatalogStore {
public:
    explicit ControllableStore(std::shared_ptr<platform::FakePreferences> preferences)
        : inner(preferences, QUrl(QStringLiteral("https://api.example"))) {}

    QCoro::Task<std::optional<QString>> read() override {
        ++readCount;
        // Thrown inside a coroutine, the exception is kept in the task and reaches whoever awaits
        // it, as a failing disk read would.
        if (failReads) throw Exception(QStringLiteral("disk gone"));
        if (hangReads) {
            const auto never = hung.future();
            // Waits until hung is completed, which the fixture does at the latest in its
            // destructor; the read then carries on with the real entries.
            co_await never;
        }
        co_return inner.readNow();
    }
    QCoro::Task<void> write(QString text) override {
        // Counted before the write is tried, so writeCount includes writes that the preferences
        // refuse. Zero therefore means that the session did not even try.
        ++writeCount;
        inner.writeNow(text);
        // Makes this function a coroutine, so that an exception from writeNow ends up in the task
        // and is not thrown at the call.
        co_return;
    }

    PreferencesUiCatalogStore inner;
    bool hangReads = false;
    bool failReads = false;
    int readCount = 0;
    int writeCount = 0;
    async::Completer<void> hung;
};

struct SessionFixture {
    async::FakeClock clock;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    std::shared_ptr<ControllableStore> store = std::make_shared<ControllableStore>(preferences);
    std::shared_ptr<ScriptedRemote> remote = std::make_shared<ScriptedRemote>();

    // Reads and fetches still waiting end, so that no staging or read waits forever.
    ~SessionFixture() {
        // Completing hung may be done only once, hence the check. The pump at the end lets the
        // resumed coroutines finish while the clock, store and remote still exist.
        if (!store->hung.isCompleted()) store->hung.complete();
        while (!remote->pending.empty()) remote->answer(std::nullopt);
        clock.pump();
    }

    void storeMain(const UiCatalogSelection& selection) {
        // Writes past the ControllableStore, straight into the main entry, so writeCount stays
        // unchanged and the entry looks like the work of an earlier run or of another writer.
        ASSERT_TRUE(preferences->setString(store->inner.key(), textOf(selection)));
    }

    std::shared_ptr<UiCatalogSession> open(bool withRemote = true) {
        std::shared_ptr<UiCatalogSession> opened;
        async::toFuture(UiCatalogSession::open(store, withRemote ? remote : nullptr, clock))
            .then([&opened](const std::shared_ptr<UiCatalogSession>& session) { opened = session; });
        clock.pump();
        // A cache that answers has opened the session by now. If not, the read limit is made to
        // pass, so that a hanging read still yields a session.
        if (!opened) clock.advance(UiCatalogSession::cacheReadLimit);
        return opened;
    }
};

TEST(UiCatalogSessionTest, OpensFromTheCacheOrFallsBackToTheDefault) {
    const UiCatalogSelection cached{7, TrivaloUiLayout::midnightEmerald, std::nullopt};
    {
        SessionFixture f;
        f.storeMain(cached);
        auto session = f.open();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->initialSelection(), cached);
        // Nothing has been fetched yet, so the staged selection starts out equal to the one in
        // use.
        EXPECT_EQ(session->stagedSelection(), cached);
    }
    {
        SessionFixture f;  // nothing stored
        EXPECT_EQ(f.open()->initialSelection(), UiCatalogSelection::defaults());
    }
    {
        SessionFixture f;
        ASSERT_TRUE(f.preferences->setString(f.store->inner.key(), QStringLiteral("{broken")));
        EXPECT_EQ(f.open()->initialSelection(), UiCatalogSelection::defaults());
    }
    {
        SessionFixture f;
        f.storeMain(cached);
        // A valid entry is stored as well, so the default can only come from the failed read.
        f.store->failReads = true;
        EXPECT_EQ(f.open()->initialSelection(), UiCatalogSelection::defaults());
    }
}

TEST(UiCatalogSessionTest, ASlowCacheGivesTheDefaultOnceTheReadLimitPasses) {
    SessionFixture f;
    f.storeMain({7, TrivaloUiLayout::midnightEmerald, std::nullopt});
    f.store->hangReads = true;
    std::shared_ptr<UiCatalogSession> opened;
    // The fixture's own open would advance past the limit by itself, so the session is opened by
    // hand here. After 299 ms it is still waiting, and one more millisecond reaches the limit of
    // 300 ms.
    async::toFuture(UiCatalogSession::open(f.store, f.remote, f.clock))
        .then([&opened](const std::shared_ptr<UiCatalogSession>& session) { opened = session; });
    f.clock.advance(299ms);
    EXPECT_FALSE(opened);
    f.clock.advance(1ms);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->initialSelection(), UiCatalogSelection::defaults());
}

TEST(UiCatalogSessionTest, StagesOnlyNewerPublicationsAndNeverChangesTheSelectionInUse) {
    const UiCatalogSelection stored{5, TrivaloUiLayout::solarYellow, std::nullopt};
    struct Case {
        const char* what;
        UiCatalogSelection published;
        bool written;
    };
    // All cases start from revision 5 in solarYellow without a brand. Those that isNewerThan turns
    // down must leave both the store and the staged selection alone.
    const Case cases[] = {
        {"a lower revision", {4, TrivaloUiLayout::violetBloom, std::nullopt}, false},
        {"the same publication", stored, false},
        {"the same revision with another layout", {5, TrivaloUiLayout::violetBloom, brand}, false},
        {"the same revision gaining a brand", {5, TrivaloUiLayout::solarYellow, brand}, true},
        {"a higher revision", {6, TrivaloUiLayout::graphiteCopper, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFixture f;
        f.storeMain(stored);
        auto session = f.open();
        const auto done = session->refresh();
        // The fetch has to be under way before it can be answered; without this pump the remote's
        // queue could still be empty.
        f.clock.pump();
        f.remote->answer(c.published);
        f.clock.pump();
        EXPECT_TRUE(done.isCompleted());
        EXPECT_EQ(f.store->writeCount, c.written ? 1 : 0);
        // Holds for accepted publications too: a refresh does not switch the layout under a
        // running app, only what the next start will read.
        EXPECT_EQ(session->initialSelection(), stored);
        EXPECT_EQ(session->stagedSelection(), c.written ? c.published : stored);
        // What the next start reads.
        EXPECT_EQ(UiCatalogSelection::parseText(f.store->inner.readNow()), c.written ? c.published : stored);
    }
}

TEST(UiCatalogSessionTest, AdoptsANewerPublicationAnotherWriterStoredMeanwhile) {
    SessionFixture f;
    f.storeMain({5, TrivaloUiLayout::solarYellow, std::nullopt});
    auto session = f.open();
    session->refresh();
    f.clock.pump();
    const UiCatalogSelection otherWriter{8, TrivaloUiLayout::graphiteCopper, std::nullopt};
    f.storeMain(otherWriter);
    // Revision 6 is newer than the 5 known at opening but older than the 8 stored during the
    // fetch. The session must therefore look at the store again after the answer: it writes
    // nothing, which would have put 6 over 8, and stages 8.
    f.remote->answer(UiCatalogSelection{6, TrivaloUiLayout::violetBloom, std::nullopt});
    f.clock.pump();
    EXPECT_EQ(f.store->writeCount, 0);
    EXPECT_EQ(session->stagedSelection(), otherWriter);
}

TEST(UiCatalogSessionTest, ConcurrentRefreshesShareOneFetch) {
    SessionFixture f;
    auto session = f.open();
    const auto first = session->refresh();
    // Called while the first refresh is still open, it joins that one. Both futures end with the
    // single answer below.
    const auto second = session->refresh();
    f.clock.pump();
    EXPECT_EQ(f.remote->fetchCount, 1);
    EXPECT_TRUE(session->isRefreshing());
    f.remote->answer(std::nullopt);
    f.clock.pump();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_FALSE(session->isRefreshing());

    // Sharing ends with the refresh, so a later call fetches anew. This fetch is left open for the
    // fixture's destructor to answer.
    session->refresh();
    f.clock.pump();
    EXPECT_EQ(f.remote->fetchCount, 2);
}

TEST(UiCatalogSessionTest, DisposedOrRemoteLessSessionsDoNothing) {
    {
        SessionFixture f;
        auto session = f.open(/*withRemote=*/false);
        // Completed at once, without a pump, because there is no remote to wait for.
        EXPECT_TRUE(session->refresh().isCompleted());
        EXPECT_EQ(f.remote->fetchCount, 0);
    }
    {
        SessionFixture f;
        auto session = f.open();
        session->refresh();
        f.clock.pump();
        // Disposed between the fetch and its answer. Revision 9 would otherwise be written, so a
        // count of zero shows that the session checks for disposal again after waiting.
        session->dispose();
        f.remote->answer(UiCatalogSelection{9, TrivaloUiLayout::graphiteCopper, std::nullopt});
        f.clock.pump();
        EXPECT_EQ(f.store->writeCount, 0);
        EXPECT_TRUE(session->refresh().isCompleted());
        EXPECT_EQ(f.remote->fetchCount, 1);
    }
}

TEST(UiCatalogSessionTest, AFailedWriteEndsStagingQuietly) {
    SessionFixture f;
    auto session = f.open();
    // Set after opening, so that the refusal hits the write of the fetched publication.
    f.preferences->failAllWrites(true);
    const auto done = session->refresh();
    f.clock.pump();
    f.remote->answer(UiCatalogSelection{3, TrivaloUiLayout::graphiteCopper, std::nullopt});
    f.clock.pump();
    ASSERT_TRUE(done.isCompleted());
    // The refresh ends normally although its write was refused, so callers need not handle an
    // error. The staged selection stays at the default because the new one never reached the
    // store.
    EXPECT_FALSE(done.hasError());
    EXPECT_EQ(session->stagedSelection(), UiCatalogSelection::defaults());
}

}  // namespace
}  // namespace trivalo::theme
