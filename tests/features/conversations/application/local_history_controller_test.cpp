/*
 * Tests the controller that opens, synchronizes, lists and closes a user's local history as the
 * sign-in changes. Histories are real workers over files in a temporary folder, while the server,
 * the bindings and the clock are scripted. A test changes the sign-in, pumps the clock and the Qt
 * event loop until the controller is idle, then compares the recorded opens, closes and
 * publications with the expected ones. The fixture shares one factory, one server script and one
 * binding map with the controller, so a test steers it by editing these. The last tests reach the
 * same controller through the provider container.
 */
#include "core/async/async_errors.h"
#include "core/config/app_environment_providers.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_controller.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/application/portable_history.h"
#include "features/conversations/data/history_sync/history_sync_coordinator.h"
#include "features/conversations/data/history_sync_wire_fixture.h"
#include "features/conversations/data/history_model_codec.h"
#include "features/conversations/data/local_history/history_projection_import.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/task_waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace trivalo::conversations {
namespace {

using auth::AuthState;
using Owner = auth::StoredAuthenticatedSession;
using SessionPtr = std::shared_ptr<LocalHistorySession>;
namespace wire = testing;

const QString kEnvironment = QString(64, u'e');
const QString kDevice = QStringLiteral("0b7c1e3a-5d2f-4c1a-9e8b-7f6a5d4c3b2a");
const QString kUserA = QString::fromStdString(wire::userA);
const QString kUserB = QString::fromStdString(wire::userB);

// A fixed key lets a later worker reopen a file that an earlier one wrote in the same folder. The
// entries run 3, 10, 17 and so on up to 31 * 7 + 3 = 220, so they all differ and fit in a byte.
std::vector<int> testKey() {
    std::vector<int> key;
    for (int i = 0; i < 32; ++i) key.push_back((i * 7 + 3) % 256);
    return key;
}

// "a1" for user a…a in generation 1.
QString shortName(const std::optional<Owner>& owner) {
    // Without an owner the name is "-". One letter is enough because the test users' ids differ in
    // their first character.
    return owner ? owner->userId.left(1) + QString::number(owner->generation) : QStringLiteral("-");
}

// One publication in a line: identity, then R (reading), S (synchronizing) and the issue.
QString describe(const LocalHistoryViewState& state) {
    // The parts come in a fixed order, so publications can be compared as plain text: "a1 S" is
    // user a, generation 1, synchronizing, and "- history_binding_unavailable" is no owner with an
    // issue.
    QString line = shortName(state.identity);
    if (state.reading) line += QStringLiteral(" R");
    if (state.synchronizing) line += QStringLiteral(" S");
    if (state.issue) line += QLatin1Char(' ') + *state.issue;
    return line;
}

// Where the sessions' codec work ran: on the thread that draws the window, or elsewhere.
struct CodecThreads {
    // Atomic because the codec may run on several threads at once while the test thread reads the
    // totals.
    std::atomic<int> decodedOnWindowThread{0};
    std::atomic<int> decodedElsewhere{0};
    std::atomic<int> encodedOnWindowThread{0};
    std::atomic<int> encodedElsewhere{0};

    // The application object lives on the thread that created it, which stands for the window's
    // thread here. A QCoreApplication must therefore exist before any codec call is counted.
    static bool onWindowThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    // The conditional yields one of the two counters by reference, and the increment then applies
    // to that one.
    void decoded() { ++(onWindowThread() ? decodedOnWindowThread : decodedElsewhere); }
    void encoded() { ++(onWindowThread() ? encodedOnWindowThread : encodedElsewhere); }
};

// Opens real histories (a worker thread over a file per user in a temporary folder) without the
// key store, and notes every open. A retained open finds only what an authenticated one created.
// The sessions use the product's codec and note where it ran.
class RecordingFactory final : public LocalHistoryFactory {
public:
    // The base class gets empty dependencies, since both ways of opening are overridden below and
    // use none of them.
    explicit RecordingFactory(QString folder) : LocalHistoryFactory(Dependencies{}), _folder(std::move(folder)) {}

    // Shared with the codec lambdas of every session, so counting stays valid even if a session
    // outlives this factory.
    std::shared_ptr<CodecThreads> codecThreads = std::make_shared<CodecThreads>();
    QStringList opens;
    std::vector<SessionPtr> sessions;
    std::vector<std::shared_ptr<history::HistoryWorker>> workers;
    // Users whose history has been opened successfully through this factory. openRetained consults
    // it in place of looking for a file.
    std::set<QString> stored;

    QCoro::Task<SessionPtr> openAuthenticated(QString, std::function<bool()> canImport, std::function<bool()> isCurrent,
                                              std::int64_t generation, QString userId) override {
        // Noted before the open starts, so an attempt that fails later still appears in the list.
        opens.append(QStringLiteral("authenticated ") + shortName(Owner{userId, generation}));
        // The two checks change places here: this override receives canImport before isCurrent,
        // while open takes isCurrent first. They have the same type, so the compiler would accept
        // them swapped.
        return open(this, userId, generation, std::move(isCurrent), std::move(canImport));
    }
    QCoro::Task<SessionPtr> openRetained(QString, std::function<bool()> isCurrent, std::int64_t generation,
                                         QString userId) override {
        opens.append(QStringLiteral("retained ") + shortName(Owner{userId, generation}));
        // A user without a stored history gets a null session, not an error.
        if (!stored.contains(userId)) return nothing();
        // The empty function leaves a retained session without an import check. In the expected
        // publications such a history shows no S step.
        return open(this, userId, generation, std::move(isCurrent), {});
    }

    int closed() const {
        return static_cast<int>(std::count_if(sessions.begin(), sessions.end(), [](const SessionPtr& session) {
            return session->isClosed();
        }));
    }

private:
    static QCoro::Task<SessionPtr> nothing() { co_return SessionPtr(); }

    // The factory is used again after the wait for the worker, so it must stay alive until the
    // open has finished. The other arguments are held by value in the coroutine frame.
    static QCoro::Task<SessionPtr> open(RecordingFactory* factory, QString userId, std::int64_t generation,
                                        std::function<bool()> isCurrent, std::function<bool()> canImport) {
        // Turns the worker's callback into something to await. The lambda holds a copy of the
        // completer that shares its state: no code means the worker is ready, and a code becomes a
        // HistoryException thrown at the co_await below.
        async::Completer<void> ready;
        auto worker = history::HistoryWorker::open(
            testKey(), history::OwnerScope(kEnvironment, userId, kDevice), factory->_folder + "/" + userId + ".db",
            [ready](std::optional<QString> code) mutable {
                if (code) {
                    ready.completeError(std::make_exception_ptr(history::HistoryException(*code)));
                } else {
                    ready.complete();
                }
            },
            &HistoryProjectionImport::validate);
        const async::Future<void> started = ready.future();
        co_await started;
        const std::shared_ptr<CodecThreads> threads = factory->codecThreads;
        // The encoder and the decoders below only add counting around the product's codec. They
        // count on the thread that calls them, which is what the thread test relies on.
        ProjectionImportEncoder encode = [threads](const HistorySyncProjection& projection,
                                                   const std::optional<QString>& cursor,
                                                   const history::ReconciliationPage& page, const QString& streamId,
                                                   const history::OwnerScope& owner) {
            threads->encoded();
            return HistoryProjectionImport::encode(projection, cursor, page, streamId, owner);
        };
        HistoryRecordDecoders decoders;
        decoders.conversation = [threads](const history::ConversationRecord& record) {
            threads->decoded();
            return HistoryModelCodec::decodeConversation(record);
        };
        decoders.message = [threads](const history::MessageRecord& record) {
            threads->decoded();
            return HistoryModelCodec::decodeMessage(record);
        };
        auto session = std::make_shared<LocalHistorySession>(
            worker, LocalHistoryAccess(HistoryKeyScope(kDevice, kEnvironment, userId), generation),
            std::move(isCurrent), std::move(canImport), std::move(encode), std::move(decoders));
        // Recorded only after a successful open, and always together, so sessions[i] and
        // workers[i] belong to the same history. A failed open leaves no trace in these three,
        // only in opens.
        factory->sessions.push_back(session);
        factory->workers.push_back(worker);
        factory->stored.insert(userId);
        co_return session;
    }

    QString _folder;
};

// The server as user a…a's synchronisation sees it: an empty feed at revision 9 and a catalogue
// of `conversations` direct conversations, every second one in the inbox and the oldest pinned. Counts passes (each
// starts with a feed read), and can hold the feed read until the test opens the gate.
struct ServerScript {
    int conversations = 0;
    int passes = 0;
    // When set, each feed read waits for it. A completed future lets later reads straight through,
    // so opening the gate once frees all following passes too.
    std::optional<async::Future<void>> gate;
};

// Conversation n gets the id wire::oid(1000 + n) and a later update time the higher n is. Even
// numbers are in the inbox, so 5 is held but not listed there, and 0 is both in the inbox and
// pinned. With 203 conversations that makes 0, 2, 4 up to 202, or 102 in the inbox.
wire::WireJson projectionBody(int n) {
    wire::WireJson body = wire::projectionJson({});
    const std::string id = wire::oid(1000 + n);
    body["conversationId"] = id;
    body["conversation"]["id"] = id;
    body["conversation"]["updatedAt"] = wire::at(n);
    body["visibility"]["inboxEligible"] = n % 2 == 0;
    if (n == 0) {
        body["visibility"]["revision"] = 1;
        body["visibility"]["pinnedAt"] = wire::at(0);
    }
    return body;
}

class ScriptedSource final : public HistorySyncSource {
public:
    ScriptedSource(std::shared_ptr<ServerScript> script, QString userId)
        : _script(std::move(script)), _userId(std::move(userId)) {}

    QString userId() const override { return _userId; }
    // The cursor and epoch are ignored: every feed read gives the same empty answer, so
    // conversations reach the history through the catalogue and not through changes.
    QCoro::Task<HistorySyncChangesPage> changes(std::optional<QString>, std::optional<QString>) override {
        return feed(_script, _userId);
    }
    QCoro::Task<HistorySyncCatalogPage> catalog(std::optional<QString> cursor, std::optional<QString>) override {
        return catalogue(_script, _userId, std::move(cursor));
    }
    QCoro::Task<HistorySyncProjection> projection(QString conversationId, int pageSize, std::optional<QString> cursor,
                                                  std::optional<QString> epoch) override {
        return page(conversationId, pageSize, cursor, epoch, _userId);
    }

private:
    static QCoro::Task<HistorySyncChangesPage> feed(std::shared_ptr<ServerScript> script, QString userId) {
        // Counted before the gate, so a test can see that a pass has begun while its feed read is
        // still held.
        ++script->passes;
        if (script->gate) {
            // The local copy keeps the future alive across the suspension, whatever the test does
            // to the script meanwhile.
            const async::Future<void> gate = *script->gate;
            co_await gate;
        }
        co_return HistorySyncChangesPage{QString::fromStdString(wire::epochOne), {}, 9,
                                         QString::fromStdString(wire::feedCursor(9, wire::epochOne, userId.toStdString())),
                                         false};
    }
    // Pages of at most 1,000 ids, each cursor naming the last id of its page.
    static QCoro::Task<HistorySyncCatalogPage> catalogue(std::shared_ptr<ServerScript> script, QString userId,
                                                         std::optional<QString> cursor) {
        constexpr int kPage = 1000;
        HistorySyncCatalogPage page;
        // Every other user gets a default page with no ids, so signing in as b opens a history but
        // imports nothing.
        if (userId != kUserA) co_return page;
        int first = 0;
        // Finds the page that the cursor came from by comparing it with the last id of each full
        // page. With 1,100 conversations the first page covers 0 to 999 and its cursor names 999;
        // the second call matches at first = 0, moves on to 1000 and returns the remaining 100. An
        // unknown cursor runs past the end and yields an empty last page.
        while (cursor && first < script->conversations &&
               QString::fromStdString(wire::catalogCursor(wire::oid(1000 + first + kPage - 1))) != *cursor) {
            first += kPage;
        }
        if (cursor) first += kPage;
        const int end = std::min(script->conversations, first + kPage);
        for (int n = first; n < end; ++n) page.conversationIds.append(QString::fromStdString(wire::oid(1000 + n)));
        page.hasMore = end < script->conversations;
        // A cursor is given only when more follows, and that implies a full page. This is why the
        // search above may assume that the last id lies kPage - 1 after the first.
        if (page.hasMore) page.nextCursor = QString::fromStdString(wire::catalogCursor(wire::oid(1000 + end - 1)));
        co_return page;
    }
    static QCoro::Task<HistorySyncProjection> page(QString conversationId, int pageSize, std::optional<QString> cursor,
                                                   std::optional<QString> epoch, QString userId) {
        // Undoes wire::oid(1000 + n) by reading the id as a hexadecimal number, so the source
        // needs no table of conversations.
        const int n = static_cast<int>(conversationId.toLongLong(nullptr, 16)) - 1000;
        // Goes through the product's parser, so the scripted body has to satisfy the same checks
        // against the requested id, epoch, user, cursor and page size as a server answer.
        co_return HistorySyncProjection::parse(projectionBody(n), conversationId, epoch, userId, cursor, pageSize);
    }

    std::shared_ptr<ServerScript> _script;
    QString _userId;
};

// An environment without an entry gives no owner, which makes a restore end with nothing opened.
QCoro::Task<std::optional<Owner>> readBinding(std::map<QString, Owner>* bindings, QString environmentId) {
    const auto found = bindings->find(environmentId);
    co_return found == bindings->end() ? std::nullopt : std::optional<Owner>(found->second);
}

// A refusal leaves the map untouched and answers false, so a test can play a store that will not
// keep the binding.
QCoro::Task<bool> saveBinding(std::map<QString, Owner>* bindings, bool accept, QString environmentId, Owner owner) {
    if (accept) (*bindings)[environmentId] = owner;
    co_return accept;
}

// Turns the end of a task into text: empty for success, otherwise the error's code or message. The
// outcome has no value until then, which separates "still running" from "succeeded". Callers drop
// the returned task and watch the shared outcome, and its shared ownership keeps it valid even if
// the wait gives up first. Exceptions of other types are not noted.
template <typename T>
QCoro::Task<void> noteOutcome(QCoro::Task<T> task, std::shared_ptr<std::optional<QString>> outcome) {
    try {
        co_await task;
        *outcome = QString();
    } catch (const LocalHistorySessionException& error) {
        *outcome = error.code();
    } catch (const history::HistoryException& error) {
        *outcome = error.code();
    } catch (const async::StateError& error) {
        *outcome = QString::fromUtf8(error.what());
    }
}

// Nothing is caught here: a task that throws leaves the result empty, and a wait for it runs to
// its limit. For a task expected to fail, use noteOutcome instead.
template <typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result) {
    *result = co_await task;
}

class LocalHistoryControllerTest : public ::testing::Test {
protected:
    void SetUp() override { makeController(); }

    void makeController() {
        // Each controller starts with an empty record, so the table test can compare the whole
        // list for every case.
        published.clear();
        LocalHistoryController::Dependencies dependencies;
        dependencies.environmentId = kEnvironment;
        dependencies.factory = factory;
        // The callbacks capture the fixture and look up its members when they are called. A test
        // can thus change bindings, bindingsAccepted or authState after the controller exists.
        dependencies.bindings.read = [this](QString environmentId) { return readBinding(&bindings, environmentId); };
        dependencies.bindings.save = [this](QString environmentId, Owner owner, std::function<bool()>) {
            return saveBinding(&bindings, bindingsAccepted, environmentId, owner);
        };
        dependencies.readAuthState = [this] { return authState; };
        // Captures the script pointer as it is now: edits to the script's fields reach this
        // controller, but assigning another script to the fixture would not.
        dependencies.makeSource = [script = script](const QString& userId, std::function<bool()>) {
            return std::make_unique<ScriptedSource>(script, userId);
        };
        dependencies.clock = &clock;
        controller = std::make_unique<LocalHistoryController>(std::move(dependencies));
        QObject::connect(controller.get(), &LocalHistoryController::stateChanged,
                         [this] { published.append(describe(controller->state())); });
    }

    void TearDown() override {
        // Disposing starts the closing of the open history; settling lets that finish while the
        // clock, the folder and the factory still exist.
        controller->dispose();
        settle();
    }

    void change(const AuthState& next) {
        // Set before the controller is told, because it can also ask through readAuthState and
        // both ways must give the same answer.
        authState = next;
        controller->authChanged(next);
    }

    // Runs microtasks, turns and the workers' answers until `done` holds. The bound only turns a
    // hang into a failure; it is wide because the window test imports and re-reads hundreds of
    // conversations through real workers, several times slower under the sanitizer.
    bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 240000) {
            // The condition is tested right after the fake clock has run and before Qt events are
            // handled. Both are needed in each round: the clock holds the microtasks and turns,
            // while the workers' answers come in through the event loop.
            clock.pump();
            if (done()) return true;
            QCoreApplication::processEvents();
        }
        return false;
    }

    // Until the lifecycle is idle and no read or pass is under way.
    void settle() {
        auto outcome = std::make_shared<std::optional<QString>>();
        noteOutcome(controller->settled(), outcome);
        // settled() covers opening and closing, but a synchronization can still be running after
        // that, so the queues and both state flags must be quiet as well. A failed ASSERT leaves
        // this helper only, and the calling test goes on.
        ASSERT_TRUE(pumpUntil([&] {
            return outcome->has_value() && clock.pendingMicrotaskCount() == 0 && clock.pendingTurnCount() == 0 &&
                   !controller->state().reading && !controller->state().synchronizing;
        }));
    }

    // For tasks expected to succeed. Started work moves only while pumpUntil runs, so the call
    // drives the controller as well as waiting for it.
    template <typename T>
    T resultOf(QCoro::Task<T> task) {
        auto result = std::make_shared<std::optional<T>>();
        keepResult(std::move(task), result);
        EXPECT_TRUE(pumpUntil([&] { return result->has_value(); }));
        return std::move(**result);
    }

    // An empty string means success, and "pending" means that the task had not ended when the wait
    // reached its limit.
    template <typename T>
    QString outcomeOf(QCoro::Task<T> task) {
        auto outcome = std::make_shared<std::optional<QString>>();
        noteOutcome(std::move(task), outcome);
        EXPECT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
        return outcome->value_or(QStringLiteral("pending"));
    }

    // The order of the fields matters. The factory's initializer reads dir, so dir comes first,
    // and the controller stands after the clock, folder, factory and script because members are
    // destroyed in reverse order.
    async::FakeClock clock;
    QTemporaryDir dir;
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>(dir.path());
    std::shared_ptr<ServerScript> script = std::make_shared<ServerScript>();
    std::map<QString, Owner> bindings;
    bool bindingsAccepted = true;
    AuthState authState = AuthState::signedOut();
    std::unique_ptr<LocalHistoryController> controller;
    QStringList published;
};

const AuthState kSignedInA = AuthState::signedIn(kUserA, 1);

TEST_F(LocalHistoryControllerTest, SessionStatesOpenAndCloseHistories) {
    struct Step {
        std::optional<AuthState> state;  // none: the session was invalidated
        // With false the next step arrives while the previous one is still under way.
        bool settle = true;
    };
    struct Case {
        const char* name;
        std::optional<Owner> binding;
        std::vector<Step> steps;
        QStringList opens;
        int closed;
        QStringList publications;
    };
    const Owner a1{kUserA, 1};
    // A full sign-in: reading before an owner is shown, reading as a1, the list read, two
    // publications while synchronizing, then idle. Equal neighbours are kept, since every
    // stateChanged adds a line.
    const QStringList signIn{"- R", "a1 R", "a1", "a1 S", "a1 S", "a1"};
    // Each row gives the binding to start from, the steps, the expected opens, the number of
    // closed sessions and the exact publications. Going from one open history to another, or to
    // none, closes exactly one. A restore without a binding does not even ask the factory, so its
    // list of opens is empty.
    const std::vector<Case> cases = {
        {"signed out", std::nullopt, {{AuthState::signedOut()}}, {}, 0, {"-"}},
        {"sign-in", std::nullopt, {{kSignedInA}}, {"authenticated a1"}, 0, signIn},
        {"restore without a binding", std::nullopt, {{AuthState::initial()}}, {}, 0, {"- R", "-"}},
        {"restore with a binding, then the same user signs in",
         a1,
         {{AuthState::initial()}, {kSignedInA}},
         {"retained a1", "authenticated a1"},
         1,
         {"- R", "a1 R", "a1", "a1 R", "a1 R", "a1", "a1 S", "a1 S", "a1"}},
        {"a second restore keeps the retained history",
         a1,
         {{AuthState::initial()}, {AuthState::reconnecting()}},
         {"retained a1"},
         0,
         {"- R", "a1 R", "a1"}},
        {"a restore while signed in goes back to the retained history",
         std::nullopt,
         {{kSignedInA}, {AuthState::reconnecting()}},
         {"authenticated a1", "retained a1"},
         1,
         signIn + QStringList{"- R", "a1 R", "a1"}},
        {"another user", std::nullopt, {{kSignedInA}, {AuthState::signedIn(kUserB, 1)}},
         {"authenticated a1", "authenticated b1"}, 1, signIn + QStringList{"- R", "b1 R", "b1", "b1 S", "b1 S", "b1"}},
        {"the same user in a new sign-in", std::nullopt, {{kSignedInA}, {AuthState::signedIn(kUserA, 2)}},
         {"authenticated a1", "authenticated a2"}, 1, signIn + QStringList{"- R", "a2 R", "a2", "a2 S", "a2 S", "a2"}},
        {"the same sign-in twice before it opened", std::nullopt, {{kSignedInA, false}, {kSignedInA}},
         {"authenticated a1"}, 0, signIn},
        {"sign-out", std::nullopt, {{kSignedInA}, {AuthState::signedOut()}}, {"authenticated a1"}, 1,
         signIn + QStringList{"-"}},
        {"an explicit sign-in hides the history", std::nullopt, {{kSignedInA}, {AuthState::explicitOperation()}},
         {"authenticated a1"}, 1, signIn + QStringList{"-"}},
        {"invalidation", std::nullopt, {{kSignedInA}, {std::nullopt}}, {"authenticated a1"}, 1,
         signIn + QStringList{"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous controller has to finish before the factory is replaced, because an open
        // still under way uses a plain pointer to its factory.
        controller->dispose();
        settle();
        // A folder for each case keeps the database files of one case out of the next.
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        QDir().mkpath(folder);
        factory = std::make_shared<RecordingFactory>(folder);
        bindings.clear();
        if (c.binding) {
            // The retained history exists because an earlier sign-in created it.
            bindings[kEnvironment] = *c.binding;
            // Opening once creates the file and enters the user in the factory's stored set,
            // without which openRetained would answer with a null session. It is closed again so
            // that the controller opens the history afresh.
            SessionPtr created = resultOf(factory->openAuthenticated(
                kEnvironment, [] { return true; }, [] { return true; }, c.binding->generation, c.binding->userId));
            ASSERT_EQ(outcomeOf(created->close()), "");
            // Only the notes of this preparation are dropped. The stored set stays, so the
            // retained open still finds the user, and the session closed above does not count in
            // c.closed.
            factory->opens.clear();
            factory->sessions.clear();
            factory->workers.clear();
        }
        // Reset before the new controller is built, so that it cannot read the sign-in left by the
        // previous case.
        authState = AuthState::signedOut();
        makeController();
        for (const Step& step : c.steps) {
            if (step.state) {
                change(*step.state);
            } else {
                controller->invalidate();
            }
            if (step.settle) settle();
        }
        EXPECT_EQ(factory->opens, c.opens);
        EXPECT_EQ(factory->closed(), c.closed);
        EXPECT_EQ(published, c.publications);
    }
}

TEST_F(LocalHistoryControllerTest, SignOutEmptiesTheStateAtOnceAndClosesAfterwards) {
    change(kSignedInA);
    settle();
    ASSERT_EQ(factory->sessions.size(), 1u);
    std::optional<bool> closedWhenEmptied;
    QObject watching;  // goes before the locals it reads: the controller outlives this test body
    QObject::connect(controller.get(), &LocalHistoryController::stateChanged, &watching, [&] {
        // Keeps the value from the first publication only, which is the one that empties the
        // state.
        if (!closedWhenEmptied) closedWhenEmptied = factory->sessions[0]->isClosed();
    });
    change(AuthState::signedOut());
    // There is no pumping between the sign-out and this check, so the state must be emptied within
    // the call itself.
    EXPECT_EQ(describe(controller->state()), "-");
    // Comparing the optional with false also fails if nothing was published, since an empty
    // optional is not equal to false.
    EXPECT_EQ(closedWhenEmptied, false);
    settle();
    EXPECT_TRUE(factory->sessions[0]->isClosed());
}

TEST_F(LocalHistoryControllerTest, ABindingThatCannotBeStoredOpensNothing) {
    bindingsAccepted = false;
    change(kSignedInA);
    settle();
    // The binding is saved before the factory is asked, so a refused save must leave the list of
    // opens empty.
    EXPECT_TRUE(factory->opens.isEmpty());
    EXPECT_EQ(describe(controller->state()), "- history_binding_unavailable");
    EXPECT_FALSE(controller->localStorageReady());
}

TEST_F(LocalHistoryControllerTest, AHistoryWhoseWorkerDiedDoesNotBlockTheNextOne) {
    change(kSignedInA);
    settle();
    // Ends the worker under an open session, so closing that session during the switch below meets
    // a worker that can no longer answer.
    factory->workers[0]->stopThread();
    ASSERT_TRUE(pumpUntil([&] { return factory->workers[0]->hasFailed(); }));

    change(AuthState::signedIn(kUserB, 1));
    settle();
    EXPECT_EQ(factory->opens, (QStringList{"authenticated a1", "authenticated b1"}));
    EXPECT_EQ(describe(controller->state()), "b1");
    // The lifecycle must also end without an error, not just reach the next user: a failure left
    // over from the dead history would show up here.
    EXPECT_EQ(outcomeOf(controller->settled()), "");
    EXPECT_TRUE(controller->localStorageReady());
}

TEST_F(LocalHistoryControllerTest, RequestsDuringAPassLeadToExactlyOneMorePass) {
    async::Completer<void> gate;
    // Set before the sign-in, so the first pass is stopped in its feed read and is certainly still
    // running when the requests arrive.
    script->gate = gate.future();
    change(kSignedInA);
    ASSERT_TRUE(pumpUntil([&] { return script->passes == 1; }));
    // Ten requests during one pass are remembered as a single need for another: 1 running + 1
    // following = 2 passes, not 11.
    for (int i = 0; i < 10; ++i) controller->requestSynchronization();
    gate.complete();
    settle();
    EXPECT_EQ(script->passes, 2);
    EXPECT_EQ(describe(controller->state()), "a1");

    // With no pass running, a request starts one directly, which brings the count from 2 to 3.
    controller->requestSynchronization();
    settle();
    EXPECT_EQ(script->passes, 3);
}

// The list shows the newest 100 of the inbox, newest first, and beyond them the pinned (oldest)
// conversation; it holds the rest, which "more" shows without reading. While a pass imports one
// conversation after another, a shown row never leaves and comes back: one taken out and put back
// moved every row below it under the pointer.
TEST_F(LocalHistoryControllerTest, TheListShowsItsWindowAndThePinnedAndNoRowLeavesAndComesBack) {
    script->conversations = 203;  // every second in the inbox: 102; the oldest is pinned
    std::vector<QStringList> lists;
    // A publication that names what it changed names it against the list published just before,
    // and every row it does not name stands in both, the same summary in the same order.
    QList<ConversationSummary> last;
    int changesNamed = 0;
    const QMetaObject::Connection noting =
        QObject::connect(controller.get(), &LocalHistoryController::stateChanged, [&] {
            const LocalHistoryViewState& now = controller->state();
            QStringList ids;
            for (const ConversationSummary& conversation : now.conversations) ids.append(conversation.id());
            lists.push_back(ids);
            if (now.change) {
                ++changesNamed;
                // isSharedWith asks whether both lists use the same storage, not whether they are
                // equal. A change must refer to the very list published before, because its
                // positions have no meaning against any other.
                ASSERT_TRUE(now.change->from.isSharedWith(last)) << "publication " << lists.size();
                ASSERT_TRUE(now.change->fits(now.conversations));
                // Returns the rows whose positions are not named. The binary search needs the
                // named positions in ascending order.
                const auto unnamed = [](const QList<ConversationSummary>& list, const std::vector<int>& named) {
                    QList<ConversationSummary> rest;
                    for (qsizetype at = 0; at < list.size(); ++at) {
                        if (!std::binary_search(named.begin(), named.end(), int(at))) rest.append(list.at(at));
                    }
                    return rest;
                };
                const QList<ConversationSummary> before = unnamed(last, now.change->before);
                const QList<ConversationSummary> after = unnamed(now.conversations, now.change->after);
                ASSERT_EQ(before.size(), after.size());
                for (qsizetype at = 0; at < before.size(); ++at) {
                    // Shared fields, not merely equal ones: an unnamed row must still be the same
                    // summary object data and must not have been rebuilt.
                    ASSERT_TRUE(before.at(at).sharesFieldsWith(after.at(at))) << after.at(at).id().toStdString();
                }
            }
            // Updated for every publication, also those that name no change, so the next
            // comparison is against the direct predecessor.
            last = now.conversations;
        });
    // The lambda refers to locals of this test, while the controller lives until TearDown and may
    // publish again there. The guard cuts the connection before those locals go.
    const auto stopNoting = qScopeGuard([&] { QObject::disconnect(noting); });
    const auto id = [](int n) { return QString::fromStdString(wire::oid(1000 + n)); };
    change(kSignedInA);
    settle();

    const LocalHistoryViewState shown = controller->state();
    // The newest 100 of the inbox are the even numbers from 202 down to 4, and the pinned 0 makes
    // 101.
    ASSERT_EQ(shown.inboxConversations().size(), 101) << published.join(QStringLiteral(" | ")).toStdString();
    // Conversations outside the inbox are listed too: 4 to 202 are 199, plus the pinned 0. That
    // leaves out 1, 2 and 3, which is why 2 is the one looked up as held below.
    EXPECT_EQ(shown.conversations.size(), 200);
    EXPECT_EQ(shown.conversations.front().id(), id(202)) << "newest first";
    EXPECT_EQ(shown.conversations.back().id(), id(0));
    EXPECT_TRUE(shown.conversations.back().isPinned());
    EXPECT_TRUE(shown.nextPageToken.has_value());
    EXPECT_EQ(shown.issue, std::nullopt);
    EXPECT_TRUE(controller->heldConversation(id(2)).has_value()) << "held beyond the window";

    const QStringList final = lists.back();
    for (const QString& each : final) {
        // For each row of the last list, finds the first publication that has it and requires it
        // in all later ones. Rows may join at any time, but a gap after joining fails.
        const auto first = std::find_if(lists.begin(), lists.end(), [&](const QStringList& l) { return l.contains(each); });
        for (auto later = first; later != lists.end(); ++later) {
            ASSERT_TRUE(later->contains(each)) << each.toStdString() << " left publication "
                                               << (later - lists.begin()) << " of " << lists.size();
        }
    }
    // 203 conversations are imported one by one, so a publication for each would already exceed
    // this limit.
    EXPECT_LT(lists.size(), 60u) << "the imports were shown together, not one publication each";
    EXPECT_GT(changesNamed, 0);

    EXPECT_EQ(resultOf(controller->conversationPage(std::nullopt)).items.size(), 100u);
    EXPECT_EQ(outcomeOf(controller->reload(true)), "");
    // Asking for more brings in the three that were missing: 200 + 3 = 203 rows, and 2 joins the
    // inbox to make 102. No page token is left, so the second request below has nothing to add.
    EXPECT_EQ(controller->state().conversations.size(), 203);
    EXPECT_EQ(controller->state().inboxConversations().size(), 102);
    EXPECT_FALSE(controller->state().nextPageToken.has_value());
    const qsizetype publications = published.size();
    EXPECT_EQ(outcomeOf(controller->reload(true)), "");
    EXPECT_EQ(published.size(), publications) << "nothing more to show: no publication";
}

// Decoding every record read and encoding every page imported are the heavy steps of a pass: none
// of them may run on the thread that draws the window (a pass of thousands stalled it for minutes).
TEST_F(LocalHistoryControllerTest, RecordsAreDecodedAndPagesEncodedAwayFromTheWindowsThread) {
    script->conversations = 6;
    change(kSignedInA);
    settle();
    ASSERT_EQ(controller->state().conversations.size(), 6u);

    const CodecThreads& threads = *factory->codecThreads;
    // A minimum, since a conversation can be decoded again whenever the list is read again.
    // Encoding is counted exactly, because each of the six projections is imported as one page.
    EXPECT_GE(threads.decodedElsewhere.load(), 6);
    EXPECT_EQ(threads.decodedOnWindowThread.load(), 0);
    EXPECT_EQ(threads.encodedElsewhere.load(), 6);
    EXPECT_EQ(threads.encodedOnWindowThread.load(), 0);
}

// One pass may make 1,000 requests; a history that needs more (here 1,102) is brought up to date
// by going on with the plan the pass left stored, and the list ends with every conversation and
// no issue (a list stopped at the budget never showed the conversations the plan names last).
TEST_F(LocalHistoryControllerTest, APassThatRunsOutOfRequestsGoesOnWithItsStoredPlan) {
    // More than one catalogue page holds: 1,000 ids come first and 100 after them, so the
    // continuation has to work across a page boundary.
    script->conversations = 1100;
    change(kSignedInA);
    settle();
    EXPECT_EQ(controller->state().issue, std::nullopt);
    // Both ends are looked up, the newest (1099) here and the oldest (0) below, so the check does
    // not depend on the order in which the plan names conversations.
    EXPECT_TRUE(controller->heldConversation(QString::fromStdString(wire::oid(1000 + 1099))).has_value());
    EXPECT_TRUE(controller->heldConversation(QString::fromStdString(wire::oid(1000))).has_value());
    EXPECT_EQ(script->passes, 2) << "the first pass, then the continuation's reading of the feed";
    // Running out of requests must not show even for a moment, so all publications are searched
    // and not just the final state.
    EXPECT_TRUE(std::none_of(published.begin(), published.end(),
                             [](const QString& line) { return line.contains(QStringLiteral("pass_budget")); }));
}

TEST_F(LocalHistoryControllerTest, StoreAccessFailsOnceTheHistoryIsNoLongerTheSignedInOne) {
    change(kSignedInA);
    settle();
    const Owner a1{kUserA, 1};
    const Owner b1{kUserB, 1};
    EXPECT_TRUE(controller->localStorageReady());
    EXPECT_EQ(outcomeOf(controller->outgoing(a1)), "");
    EXPECT_EQ(outcomeOf(controller->outgoing(b1)), "session_changed");
    // The same user in another generation is refused like another user: the whole owner is
    // compared, not only the user id.
    EXPECT_EQ(outcomeOf(controller->readStars(Owner{kUserA, 2})), "session_changed");

    // Started for a…a, answered after b…b signed in.
    auto read = controller->conversationPage(std::nullopt);
    auto drafts = controller->readConversationDrafts(a1);
    change(AuthState::signedIn(kUserB, 1));
    EXPECT_FALSE(controller->localStorageReady());
    EXPECT_EQ(outcomeOf(std::move(read)), "session_changed");
    EXPECT_EQ(outcomeOf(std::move(drafts)), "session_changed");
    // This call names no owner, so it is refused because no signed-in history is ready during the
    // switch.
    EXPECT_EQ(outcomeOf(controller->messages("c1", std::nullopt)), "session_changed");

    settle();
    EXPECT_EQ(outcomeOf(controller->outgoing(a1)), "session_changed");
    EXPECT_EQ(outcomeOf(controller->outgoing(b1)), "");
}

TEST_F(LocalHistoryControllerTest, ThePortableCopyGoesThroughTheSignedInHistoryOnly) {
    change(kSignedInA);
    settle();
    const QString copy = dir.filePath("portable-copy");
    // A buffer of its own each time: the password is wiped in every copy once the operation ends.
    const auto secret = [] { return QString::fromLatin1("a long enough password"); };

    PortableHistory nobody(controller.get(), std::nullopt);
    // Two different refusals: without an owner there is no signed-in history to speak of, while an
    // owner other than the signed-in one finds the history unavailable. Neither may create the
    // file.
    EXPECT_EQ(outcomeOf(nobody.writeBackup(copy, secret())), "authenticated_history_required");
    PortableHistory someoneElse(controller.get(), Owner{kUserB, 1});
    EXPECT_EQ(outcomeOf(someoneElse.writeBackup(copy, secret())), "history_unavailable");
    EXPECT_FALSE(QFileInfo::exists(copy));

    PortableHistory signedIn(controller.get(), Owner{kUserA, 1});
    QString password = secret();
    const QString sharing = password;
    EXPECT_EQ(outcomeOf(signedIn.writeBackup(copy, password)), "");
    EXPECT_GT(QFileInfo(copy).size(), 0);
    // QString copies share their storage until one is changed. This copy was made before the
    // backup and now reads as null characters of the same length, which shows that the wipe worked
    // on the shared storage itself and not on a detached copy.
    EXPECT_EQ(sharing, QString(sharing.size(), QChar(0)));

    EXPECT_EQ(outcomeOf(signedIn.restoreBackup(copy, secret())), "");
    // The file from the first backup is still there, so a second one to the same path is refused
    // instead of overwriting it.
    EXPECT_EQ(outcomeOf(signedIn.writeBackup(copy, secret())), "archive_destination_not_empty");
    EXPECT_EQ(controller->state().issue, std::nullopt);
}

}  // namespace
}  // namespace trivalo::conversations

namespace trivalo::conversations {
namespace {

// Stands in for the auth controller's state.
class FakeSignIn final : public state::Controller<AuthState> {
public:
    FakeSignIn() : state::Controller<AuthState>(AuthState::signedOut()) {}
    // Gives the tests a public way to set the state, which reaches everything that watches the
    // provider.
    void become(AuthState next) { setState(std::move(next)); }
};

// The provider creates the fake, so each container has its own, starting signed out.
const state::ControllerProvider<FakeSignIn> fakeSignInProvider{
    [](state::Ref&) { return std::make_unique<FakeSignIn>(); }, {.name = QStringLiteral("fakeSignIn")}};

// The history providers over a recording factory, a fake sign-in and a fake secure store.
std::unique_ptr<state::ProviderContainer> providerScope(bool remoteApi, async::FakeClock& clock, QTemporaryDir& dir) {
    // The clock and the folder are captured by reference, so callers declare them before the
    // container and they are destroyed after it. The secure store starts out empty, which is what
    // leaves the history without a session to bind to. The auth state override watches the fake
    // sign-in, so each become() is passed on to the providers that depend on it.
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    environment.useRemoteApi = remoteApi;
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::overrideWithValue(config::appEnvironmentProvider, environment),
        state::overrideWithValue(platform::clockProvider, static_cast<async::Clock*>(&clock)),
        state::overrideWith(auth::sessionSecureStoreProvider,
                            [](state::Ref&) -> std::shared_ptr<platform::SecureStore> {
                                return std::make_shared<platform::FakeSecureStore>();
                            }),
        state::overrideWith(localHistoryFactoryProvider,
                            [&dir](state::Ref&) -> std::shared_ptr<LocalHistoryFactory> {
                                return std::make_shared<RecordingFactory>(dir.path());
                            }),
        state::overrideWith(auth::sessionAuthStateProvider,
                            [](state::Ref& ref) { return ref.watch(fakeSignInProvider); }),
    });
}

TEST(LocalHistoryProvidersTest, TheOwnerFollowsTheSessionAndTheInvalidationSignalEmptiesTheHistory) {
    async::FakeClock clock;
    QTemporaryDir dir;
    const std::unique_ptr<state::ProviderContainer> container = providerScope(true, clock, dir);
    state::ProviderContainer& scope = *container;
    // A starting text that shortName cannot return, so the first check proves that the listener
    // was called.
    QString owner = QStringLiteral("never told");
    // The final true asks for the present value at once: the owner is already "-" on the next
    // line, before anything has changed or been pumped.
    auto following = scope.listen(
        localHistoryOwnerProvider,
        [&owner](const auto&, const std::optional<Owner>& next) { owner = shortName(next); }, true);
    EXPECT_EQ(owner, "-");

    scope.read(fakeSignInProvider.controller).become(AuthState::signedIn(kUserA, 3));
    clock.pump();
    EXPECT_EQ(owner, "a3");
    // No stored session to bind the history to: nothing opens.
    ASSERT_TRUE(::trivalo::testing::pumpUntil([&] {
        // The fake clock moves only when pumped, so the condition does that itself before it looks
        // at the state.
        clock.pump();
        return scope.read(localHistoryControllerProvider).issue.has_value();
    }));
    EXPECT_EQ(describe(scope.read(localHistoryControllerProvider)), "- history_binding_unavailable");

    scope.read(auth::authSessionInvalidationProvider)->invalidate();
    // Read without pumping: the signal must empty the state, issue included, within the call.
    EXPECT_EQ(describe(scope.read(localHistoryControllerProvider)), "-");

    scope.read(fakeSignInProvider.controller).become(AuthState::initial());
    clock.pump();
    EXPECT_EQ(owner, "-") << "a restore shows the owner of the history shown: none here";
    scope.read(fakeSignInProvider.controller).become(AuthState::signedOut());
    clock.pump();
    EXPECT_EQ(owner, "-");
}

TEST(LocalHistoryProvidersTest, ThePortableCopyIsForTheSignedInUserAndNeedsALocalHistory) {
    // With the remote API the loop checks just the owner. Without it, the owner is checked and the
    // backup is then expected to be refused.
    for (const bool remoteApi : {true, false}) {
        async::FakeClock clock;
        QTemporaryDir dir;
        const std::unique_ptr<state::ProviderContainer> scope = providerScope(remoteApi, clock, dir);
        EXPECT_EQ(shortName(scope->read(portableHistoryProvider)->owner()), "-");
        scope->read(fakeSignInProvider.controller).become(AuthState::signedIn(kUserA, 3));
        clock.pump();
        // Read again after the sign-in, since the object read earlier was for no owner.
        const std::shared_ptr<PortableHistory> portable = scope->read(portableHistoryProvider);
        EXPECT_EQ(shortName(portable->owner()), "a3");
        if (remoteApi) continue;
        // The local configuration has no history to copy.
        auto outcome = std::make_shared<std::optional<QString>>();
        // The fixture's helpers do not exist in a plain TEST, so the outcome is noted and awaited
        // by hand.
        noteOutcome(portable->writeBackup(dir.filePath("copy"), QString::fromLatin1("a long enough password")), outcome);
        ASSERT_TRUE(::trivalo::testing::pumpUntil([&] { return outcome->has_value(); }));
        EXPECT_EQ(outcome->value(), "history_unavailable");
    }
}

}  // namespace
}  // namespace trivalo::conversations
