/*
 * Drives AttachmentDownloadManager through fakes for the cache and download service, the network,
 * the preferences and the file opener. A start looks for a cached copy, consults the network and,
 * when automatic, the preferences, and only then downloads; gates can hold it at each of these
 * waits. Tests launch a task, pump the fake clock so that waiting work can go on, and then read
 * the entry's state, the calls the fakes recorded and the number of published states. The fakes
 * read their flags and data after their gates, so a test can change the answer while a call is
 * held.
 */
#include "features/conversations/application/attachments/attachment_download_manager.h"

#include "core/async/completer.h"
#include "support/fake_clock.h"


#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace trivalo::conversations {
namespace {

using async::FakeClock;
using network::DownloadNetworkContext;
using network::DownloadNetworkTransport;
using network::RoamingStatus;
using Status = AttachmentDownloadStatus;
using Reason = AttachmentDownloadBlockReason;

// A wait the test releases by hand; every caller that reached it waits for the same release.
struct Gate {
    // Empty until close() is called, so a gate that was never closed lets everyone through at
    // once.
    std::optional<async::Completer<void>> completer;
    // Has to come before the task reaches pass(); one that is already past is not held back.
    void close() { completer.emplace(); }
    void open() {
        // The checks let open() be called on a gate that was never closed or is already open,
        // since a completer may complete only once.
        if (completer && !completer->isCompleted()) completer->complete();
    }
    QCoro::Task<void> pass() {
        // The completer stays in place after open(), so later callers await a finished future and
        // pass.
        if (completer) co_await completer->future();
    }
};

struct FakeSource final : AttachmentDownloadSource {
    // Stands for the files on disk. Tests insert and clear entries directly to make a file appear
    // or vanish without the manager being told.
    QHash<QString, QString> cached;  // attachment id -> file
    bool lookupFails = false;
    bool downloadFails = false;
    Gate lookupGate;
    Gate downloadGate;
    Gate unmarkedLookupGate;  // held only by lookups that do not mark the file used
    QList<bool> lookups;  // the markUsed flag of each lookup
    int downloads = 0;
    QStringList evicted;
    QStringList policyKeys;
    async::StreamController<AttachmentCachePolicyResult> policy;

    QCoro::Task<std::optional<CachedAttachment>> getCachedAttachment(Attachment a, bool markUsed) override {
        // Noted before the first wait, so a lookup still held at a gate is already counted.
        lookups.append(markUsed);
        co_await lookupGate.pass();
        // Holds back a restore while a start's own lookup, which marks the file used, runs
        // through.
        if (!markUsed) co_await unmarkedLookupGate.pass();
        if (lookupFails) throw Exception(QStringLiteral("disk"));
        // Read after the gates: a file inserted while the lookup was held is found. The test of a
        // restore racing a start depends on this.
        if (!cached.contains(a.id)) co_return std::nullopt;
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<CachedAttachment> getOrDownloadAttachment(Attachment a) override {
        // Counted before the gate, so a download that is held, or fails later, still counts as one
        // begun.
        ++downloads;
        co_await downloadGate.pass();
        if (downloadFails) throw Exception(QStringLiteral("The attachment download timed out."));
        // The stored copy makes later lookups hit. Its path ends in .attachment, unlike the files
        // the tests insert themselves, so /cache/a1.attachment comes from a download and /cache/a1
        // from the cache.
        cached.insert(a.id, QStringLiteral("/cache/") + a.id + QStringLiteral(".attachment"));
        co_return CachedAttachment{a, cached.value(a.id)};
    }
    QCoro::Task<void> evictAttachment(Attachment a) override {
        evicted.append(a.id);
        cached.remove(a.id);
        co_return;
    }
    QCoro::Task<void> applyConfiguredCachePolicyOnce(QString key) override {
        policyKeys.append(key);
        // Fails on each run, so every fixture with a key also shows that the manager works on
        // without a cache policy.
        throw Exception(QStringLiteral("no policy repository"));
        // Not reached, but it makes the function a coroutine: the exception then travels in the
        // returned task and does not leave the call itself.
        co_return;
    }
    async::Stream<AttachmentCachePolicyResult> cachePolicyResults() override { return policy.stream(); }
};

struct FakeNetwork final : network::DownloadNetworkContextSource {
    DownloadNetworkTransport transport = DownloadNetworkTransport::wifi;
    RoamingStatus roaming = RoamingStatus::notRoaming;
    bool fails = false;
    Gate gate;
    async::StreamController<DownloadNetworkContext> changes;

    void set(DownloadNetworkTransport t) {
        transport = t;
        // Only Wi-Fi is known not to roam here. Mobile with a known roaming status cannot be
        // reached through set(), so the decision table fills both fields directly.
        roaming = t == DownloadNetworkTransport::wifi ? RoamingStatus::notRoaming : RoamingStatus::unknown;
    }

    QCoro::Task<DownloadNetworkContext> current() override {
        // The values below are read once the gate opens, so the answer describes the network at
        // that moment and not at the call.
        co_await gate.pass();
        if (fails) throw Exception(QStringLiteral("monitor"));
        co_return DownloadNetworkContext(transport, roaming, FakeClock::defaultStart());
    }
    async::Stream<DownloadNetworkContext> watch() override { return changes.stream(); }
};

// The settings' defaults: photos on mobile data; everything on Wi-Fi; nothing roaming.
MediaAutoDownloadPreferences defaultPreferences() {
    using T = AutoDownloadMediaType;
    // The sets are mobile data, Wi-Fi and roaming in that order. On mobile data an automatic photo
    // is therefore allowed and an automatic document is blocked.
    return MediaAutoDownloadPreferences({T::photo}, {T::photo, T::video, T::audio, T::document}, {});
}

struct FakePreferences final : MediaAutoDownloadPreferencesRepository {
    MediaAutoDownloadPreferences preferences = defaultPreferences();
    bool fails = false;
    Gate gate;
    QCoro::Task<MediaAutoDownloadPreferences> load() override {
        co_await gate.pass();
        if (fails) throw Exception(QStringLiteral("store"));
        co_return preferences;
    }
};

struct FakeOpener final : AttachmentFileOpener {
    QStringList opened;
    // Keeps the exact exception type, which the opening tests need to tell an
    // AttachmentOpenException from any other failure.
    std::exception_ptr failure;
    QCoro::Task<void> open(CachedAttachment file) override {
        // Thrown before the file is recorded, so opened lists only the files that were really
        // handed over.
        if (failure) std::rethrow_exception(failure);
        opened.append(file.file);
        co_return;
    }
};

Attachment attachmentOf(const QString& id, AttachmentKind kind = AttachmentKind::image) {
    Attachment a;
    a.id = id;
    a.kind = kind;
    a.status = AttachmentStatus::attached;
    // Every kind other than image gets the PDF name and type, audio included; tests that need
    // another kind go by the kind field.
    a.fileName = kind == AttachmentKind::image ? QStringLiteral("photo.jpg") : QStringLiteral("notes.pdf");
    a.mimeType = kind == AttachmentKind::image ? QStringLiteral("image/jpeg") : QStringLiteral("application/pdf");
    a.size = 10;
    return a;
}

// How many states a manager published from now on.
struct Published {
    // Shared with the connected lambda, which holds its own copy of the pointer and so stays valid
    // apart from this object.
    std::shared_ptr<int> n = std::make_shared<int>(0);
    explicit Published(AttachmentDownloadManager* manager) {
        // With the manager as context the connection ends when the manager is destroyed, not when
        // this counter goes out of scope.
        QObject::connect(manager, &state::ControllerBase::stateChanged, manager, [n = n] { ++*n; });
    }
    int count() const { return *n; }
};

// A task run to its end in the background of the test, with its failure kept.
struct Pending {
    // Both results are shared pointers because the coroutine writes into its own copy of Pending
    // while the test reads another.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<QString> failure = std::make_shared<QString>();
};

// Both parameters are taken by value: they move into the coroutine's frame and outlive launch(),
// which returns while the task may still be waiting. The failure is stored before done is set, so
// once done is true the text is final.
QCoro::Task<void> settle(QCoro::Task<void> task, Pending run) {
    try {
        co_await task;
    } catch (const Exception& e) {
        *run.failure = e.message();
    } catch (const std::exception& e) {
        *run.failure = QString::fromUtf8(e.what());
    }
    *run.done = true;
}

Pending launch(QCoro::Task<void> task) {
    Pending run;
    // A QCoro task starts at once and runs on when its handle is dropped, so the result can be
    // discarded here; Pending is the only way to learn how it ended.
    settle(std::move(task), run);
    return run;
}

struct Fixture {
    FakeClock clock;
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    // Held by pointer so that a test can destroy the manager while one of its tasks is still
    // waiting.
    std::unique_ptr<AttachmentDownloadManager> manager;

    // Leaving out the network or the preferences hands the manager a null source, which is a
    // different case from a source that fails. An empty key stands for nobody being signed in.
    explicit Fixture(bool withNetwork = true, bool withPreferences = true,
                     std::optional<QString> key = QStringLiteral("[\"dev\",\"u1\"]")) {
        manager = std::make_unique<AttachmentDownloadManager>(AttachmentDownloadManager::Inputs{
            source, opener, withNetwork ? network : nullptr, withPreferences ? preferences : nullptr, key});
        // Lets the work begun by the constructor finish, the cache policy run among it, before a
        // test looks at the fakes.
        clock.pump();
    }

    AttachmentDownloadViewState run(QCoro::Task<void> task, const Attachment& a) {
        const Pending r = launch(std::move(task));
        clock.pump();
        // The task must finish within one pump, so this helper suits only starts that no closed
        // gate holds.
        EXPECT_TRUE(*r.done);
        return manager->stateFor(a);
    }
    // Brings an entry into `status` through the manager's own operations.
    void prepare(const Attachment& a, Status status) {
        if (status == Status::available) {
            source->cached.insert(a.id, QStringLiteral("/cache/") + a.id);
            run(manager->ensureAvailable(a), a);
        } else if (status == Status::blocked) {
            // The network goes back to Wi-Fi afterwards and the entry stays blocked, because
            // nothing starts it again.
            network->set(DownloadNetworkTransport::offline);
            run(manager->downloadNow(a), a);
            network->set(DownloadNetworkTransport::wifi);
        } else if (status == Status::error) {
            // The failing download throws before it stores a file, so the entry ends in error with
            // nothing cached.
            source->downloadFails = true;
            run(manager->downloadNow(a), a);
            source->downloadFails = false;
        }
        ASSERT_EQ(manager->stateFor(a).status, status);
        // Drops the traces of the preparation, so the test counts only its own lookups and
        // downloads.
        source->lookups.clear();
        source->downloads = 0;
    }
};

TEST(AttachmentDownloadManagerTest, ConcurrentStartsShareOneLookupAndOneDownload) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("a1"));
    // Keeps the download unfinished, so all three starts overlap and have to share one piece of
    // work.
    f.source->downloadGate.close();
    const Published published(f.manager.get());

    const Pending first = launch(f.manager->ensureAvailable(a));
    const Pending second = launch(f.manager->ensureAvailable(a));
    const Pending manual = launch(f.manager->downloadNow(a));
    f.clock.pump();
    EXPECT_EQ(f.manager->stateFor(a).status, Status::downloading);
    EXPECT_TRUE(f.manager->isStarting(a.id));
    EXPECT_FALSE(*first.done || *second.done || *manual.done);

    f.source->downloadGate.open();
    f.clock.pump();
    EXPECT_TRUE(*first.done && *second.done && *manual.done);
    // One lookup for three callers, made with markUsed set.
    EXPECT_EQ(f.source->lookups, QList<bool>{true});
    EXPECT_EQ(f.source->downloads, 1);
    EXPECT_EQ(published.count(), 2);  // downloading, available
    const auto entry = f.manager->stateFor(a);
    ASSERT_EQ(entry.status, Status::available);
    EXPECT_EQ(entry.cachedFile->file, QStringLiteral("/cache/a1.attachment"));
    EXPECT_FALSE(f.manager->isStarting(a.id));
}

TEST(AttachmentDownloadManagerTest, ManualStartJoinsARunningAutomaticOneAndOnlyALaterOneDownloads) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("a1"));
    f.network->set(DownloadNetworkTransport::unknown);  // a wired connection
    // Holds the automatic start at the network question, so the manual one arrives while it is
    // still undecided.
    f.network->gate.close();

    const Pending automatic = launch(f.manager->ensureAvailable(a));
    const Pending joined = launch(f.manager->downloadNow(a));
    f.network->gate.open();
    f.clock.pump();
    ASSERT_TRUE(*automatic.done && *joined.done);
    // The manual start that joined gets the automatic decision, although by hand this network
    // would have been allowed.
    EXPECT_EQ(f.manager->stateFor(a), AttachmentDownloadViewState::blocked(Reason::automaticPolicy));
    EXPECT_EQ(f.source->downloads, 0);

    // With no start running any more, the same call is judged as a manual one and downloads.
    EXPECT_EQ(f.run(f.manager->downloadNow(a), a).status, Status::available);
    EXPECT_EQ(f.source->downloads, 1);
}

// Network × start kind × preferences: what the entry ends in and whether the service downloaded.
TEST(AttachmentDownloadManagerTest, DownloadDecisions) {
    using T = DownloadNetworkTransport;
    using R = RoamingStatus;
    // A source that is absent and one that fails are separate cases with different outcomes, hence
    // three values here and for the preferences.
    enum class Net { none, reads, fails };
    enum class Prefs { none, defaults, fail };
    struct Case {
        const char* name;
        Net net;
        T transport;
        R roaming;
        bool automatic;
        Prefs prefs;
        AttachmentKind kind;
        bool cached;
        Status status;
        std::optional<Reason> reason;
        int downloads;
    };
    // An unreadable network or unreadable preferences block an automatic start but not one by
    // hand. A missing source does not block: without a network source even an automatic document
    // downloads. Being offline stops both kinds, unless the file is already cached.
    const Case cases[] = {
        {"no network source: automatic", Net::none, T::wifi, R::notRoaming, true, Prefs::defaults, AttachmentKind::image, false, Status::available, {}, 1},
        {"no network source: automatic document", Net::none, T::wifi, R::notRoaming, true, Prefs::defaults, AttachmentKind::document, false, Status::available, {}, 1},
        {"wifi photo automatic", Net::reads, T::wifi, R::notRoaming, true, Prefs::defaults, AttachmentKind::image, false, Status::available, {}, 1},
        {"wired photo automatic", Net::reads, T::unknown, R::unknown, true, Prefs::defaults, AttachmentKind::image, false, Status::blocked, Reason::automaticPolicy, 0},
        {"wired photo by hand", Net::reads, T::unknown, R::unknown, false, Prefs::defaults, AttachmentKind::image, false, Status::available, {}, 1},
        {"mobile document automatic", Net::reads, T::mobile, R::notRoaming, true, Prefs::defaults, AttachmentKind::document, false, Status::blocked, Reason::automaticPolicy, 0},
        {"mobile photo automatic", Net::reads, T::mobile, R::notRoaming, true, Prefs::defaults, AttachmentKind::image, false, Status::available, {}, 1},
        {"offline by hand", Net::reads, T::offline, R::unknown, false, Prefs::defaults, AttachmentKind::image, false, Status::blocked, Reason::offline, 0},
        {"offline automatic", Net::reads, T::offline, R::unknown, true, Prefs::defaults, AttachmentKind::image, false, Status::blocked, Reason::offline, 0},
        {"offline but cached", Net::reads, T::offline, R::unknown, false, Prefs::defaults, AttachmentKind::image, true, Status::available, {}, 0},
        {"unreadable network automatic", Net::fails, T::wifi, R::notRoaming, true, Prefs::defaults, AttachmentKind::image, false, Status::blocked, Reason::automaticPolicy, 0},
        {"unreadable network by hand", Net::fails, T::wifi, R::notRoaming, false, Prefs::defaults, AttachmentKind::image, false, Status::available, {}, 1},
        {"unreadable preferences automatic", Net::reads, T::wifi, R::notRoaming, true, Prefs::fail, AttachmentKind::image, false, Status::blocked, Reason::automaticPolicy, 0},
        {"unreadable preferences by hand", Net::reads, T::wifi, R::notRoaming, false, Prefs::fail, AttachmentKind::image, false, Status::available, {}, 1},
        {"no preferences, wired, automatic", Net::reads, T::unknown, R::unknown, true, Prefs::none, AttachmentKind::document, false, Status::available, {}, 1},
        {"no preferences, offline, automatic", Net::reads, T::offline, R::unknown, true, Prefs::none, AttachmentKind::image, false, Status::blocked, Reason::offline, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.net != Net::none, c.prefs != Prefs::none);
        // Set after the manager was built, which works because the fakes are read only when a
        // start asks them.
        f.network->transport = c.transport;
        f.network->roaming = c.roaming;
        f.network->fails = c.net == Net::fails;
        f.preferences->fails = c.prefs == Prefs::fail;
        const Attachment a = attachmentOf(QStringLiteral("a1"), c.kind);
        if (c.cached) f.source->cached.insert(a.id, QStringLiteral("/cache/a1"));

        const auto entry = f.run(c.automatic ? f.manager->ensureAvailable(a) : f.manager->downloadNow(a), a);
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(entry.blockReason, c.reason);
        // A cached file is present exactly when the entry is available; blocked entries carry
        // none.
        EXPECT_EQ(entry.cachedFile.has_value(), c.status == Status::available);
        EXPECT_EQ(f.source->downloads, c.downloads);
    }
}

TEST(AttachmentDownloadManagerTest, FailuresEndInTheErrorStateAndTheNextStartTriesAgain) {
    for (const bool lookupFails : {true, false}) {
        SCOPED_TRACE(lookupFails ? "lookup" : "download");
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("a1"));
        f.source->lookupFails = lookupFails;
        // Exactly one of the two steps fails in each round, so both are shown to end in the same
        // state.
        f.source->downloadFails = !lookupFails;
        const Pending r = launch(f.manager->downloadNow(a));
        f.clock.pump();
        EXPECT_TRUE(r.failure->isEmpty());  // starts never fail to their caller
        EXPECT_EQ(f.manager->stateFor(a), AttachmentDownloadViewState::failed());
        // The entry shows a fixed text, not the message of the exception that caused it.
        EXPECT_EQ(f.manager->stateFor(a).errorMessage, QStringLiteral("Não foi possível descarregar o anexo."));

        f.source->lookupFails = f.source->downloadFails = false;
        // An automatic start is enough to leave the error state; no manual retry is needed.
        EXPECT_EQ(f.run(f.manager->ensureAvailable(a), a).status, Status::available);
    }
}

TEST(AttachmentDownloadManagerTest, ACachedFileMakesBlockedAndFailedEntriesAvailableWithoutADownload) {
    for (const Status before : {Status::blocked, Status::error}) {
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("a1"));
        f.prepare(a, before);
        f.source->cached.insert(a.id, QStringLiteral("/cache/a1"));
        // Offline would block any download, so the entry can become available only if the cache is
        // looked at before the network is judged.
        f.network->set(DownloadNetworkTransport::offline);
        EXPECT_EQ(f.run(f.manager->ensureAvailable(a), a).status, Status::available);
        EXPECT_EQ(f.source->downloads, 0);
    }
}

TEST(AttachmentDownloadManagerTest, AStartOnAnAvailableEntryLooksNothingUp) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("a1"));
    f.prepare(a, Status::available);
    f.source->cached.clear();  // deleted behind the manager's back
    // An available entry is taken at its word, even with its file gone. It is open() that looks
    // again and notices.
    EXPECT_EQ(f.run(f.manager->downloadNow(a), a).status, Status::available);
    EXPECT_TRUE(f.source->lookups.isEmpty());
    EXPECT_EQ(f.source->downloads, 0);
}

// The manager is disposed while a start waits at each of its waits: nothing is published after
// that, and the start goes no further.
TEST(AttachmentDownloadManagerTest, DisposalStopsAStartAtEveryWait) {
    enum class Wait { lookup, network, preferences, download };
    for (const Wait wait : {Wait::lookup, Wait::network, Wait::preferences, Wait::download}) {
        SCOPED_TRACE(static_cast<int>(wait));
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("a1"));
        // Each value picks the gate of one wait. An automatic start is used below because all four
        // waits lie on its path.
        Gate& gate = wait == Wait::lookup        ? f.source->lookupGate
                     : wait == Wait::network     ? f.network->gate
                     : wait == Wait::preferences ? f.preferences->gate
                                                 : f.source->downloadGate;
        gate.close();
        const Pending r = launch(f.manager->ensureAvailable(a));
        f.clock.pump();
        // Taken once the start has reached its wait. At the download this already includes the
        // downloading state, so the comparison is with this snapshot and not with an empty state.
        const auto before = f.manager->state();
        const Published published(f.manager.get());

        f.manager->dispose();
        // Released only after the disposal, so whatever the start does next happens on a disposed
        // manager.
        gate.open();
        f.clock.pump();
        // The start still finishes for its caller; disposal must not leave anyone waiting.
        EXPECT_TRUE(*r.done);
        EXPECT_EQ(published.count(), 0);
        EXPECT_EQ(f.manager->state(), before);
        // A download held at its gate had already been counted. At the three earlier waits the
        // start must stop before reaching it.
        EXPECT_EQ(f.source->downloads, wait == Wait::download ? 1 : 0);
    }
}

TEST(AttachmentDownloadManagerTest, AResultArrivingAfterTheManagerIsGoneIsDropped) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("a1"));
    f.source->downloadGate.close();
    const Pending r = launch(f.manager->ensureAvailable(a));
    f.clock.pump();
    // Goes further than disposal: the object itself is destroyed while its coroutine is suspended,
    // so the resumed code must not touch it. The fakes live on through the fixture's own pointers.
    f.manager.reset();  // a new session replaced it
    f.source->downloadGate.open();
    f.clock.pump();
    EXPECT_TRUE(*r.done);
}

TEST(AttachmentDownloadManagerTest, RestoreShowsACachedFileWithoutMarkingItUsed) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("voice"), AttachmentKind::audio);
    f.source->cached.insert(a.id, QStringLiteral("/cache/voice"));
    const auto entry = f.run(f.manager->restoreCached(a), a);
    EXPECT_EQ(entry.status, Status::available);
    // The single lookup carries markUsed false; showing a file again does not count as using it.
    EXPECT_EQ(f.source->lookups, QList<bool>{false});
    EXPECT_EQ(f.source->downloads, 0);

    const Attachment missing = attachmentOf(QStringLiteral("other"));
    // A miss leaves the entry idle and starts no download.
    EXPECT_EQ(f.run(f.manager->restoreCached(missing), missing).status, Status::idle);
    f.source->lookupFails = true;
    // The lookup now throws, and the restore still ends without a failure for its caller.
    const Pending failing = launch(f.manager->restoreCached(attachmentOf(QStringLiteral("third"))));
    f.clock.pump();
    EXPECT_TRUE(failing.failure->isEmpty());
}

TEST(AttachmentDownloadManagerTest, RestoreLeavesBlockedAndFailedEntriesAlone) {
    for (const Status before : {Status::blocked, Status::error}) {
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("a1"));
        f.prepare(a, before);
        // A lookup would hit, so the unchanged status shows that none was made. ensureAvailable()
        // on the same entries does turn them available.
        f.source->cached.insert(a.id, QStringLiteral("/cache/a1"));
        EXPECT_EQ(f.run(f.manager->restoreCached(a), a).status, before);
        EXPECT_TRUE(f.source->lookups.isEmpty());
    }
}

// While the restore looks, a start works on the entry or has changed it; the restore's late hit
// must not overwrite either.
TEST(AttachmentDownloadManagerTest, RestoreNeverOverwritesANewerEntry) {
    enum class Meanwhile { startRunning, startEndedBlocked };
    for (const Meanwhile meanwhile : {Meanwhile::startRunning, Meanwhile::startEndedBlocked}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("a1"));
        // Only the restore's lookup waits here; the start's marked lookup passes and finds
        // nothing, as the file is inserted later.
        f.source->unmarkedLookupGate.close();
        const Pending restore = launch(f.manager->restoreCached(a));
        if (meanwhile == Meanwhile::startRunning) {
            // Stops the start after its lookup, so it is still running when the restore gets its
            // late hit.
            f.network->gate.close();
        } else {
            // Lets the start run to its end, leaving a blocked entry that is newer than the
            // restore's question.
            f.network->set(DownloadNetworkTransport::offline);
        }
        const Pending start = launch(f.manager->downloadNow(a));
        f.clock.pump();
        // The file lands after the start looked and before the restore's look answers.
        f.source->cached.insert(a.id, QStringLiteral("/cache/a1"));
        f.source->unmarkedLookupGate.open();
        f.clock.pump();
        ASSERT_TRUE(*restore.done);
        if (meanwhile == Meanwhile::startRunning) {
            // The restore has finished with a hit, but because a start is running it left the
            // entry as it was.
            EXPECT_EQ(f.manager->stateFor(a).status, Status::idle);
            EXPECT_TRUE(f.manager->isStarting(a.id));
            f.network->gate.open();
            f.clock.pump();
            // The running start missed the cache earlier, so it gets there by its own download.
            EXPECT_EQ(f.manager->stateFor(a).status, Status::available);
        } else {
            EXPECT_EQ(f.manager->stateFor(a), AttachmentDownloadViewState::blocked(Reason::offline));
        }
        EXPECT_TRUE(*start.done);
    }
}

TEST(AttachmentDownloadManagerTest, OpenHandsTheCachedFileToTheOpener) {
    Fixture f;
    const Attachment a = attachmentOf(QStringLiteral("doc"), AttachmentKind::document);
    f.source->cached.insert(a.id, QStringLiteral("/cache/doc"));
    // No start came before, so open() finds the file by its own lookup and marks it used.
    const Pending r = launch(f.manager->open(a));
    f.clock.pump();
    EXPECT_TRUE(r.failure->isEmpty());
    EXPECT_EQ(f.opener->opened, QStringList{QStringLiteral("/cache/doc")});
    EXPECT_EQ(f.source->lookups, QList<bool>{true});
}

TEST(AttachmentDownloadManagerTest, OpenFailuresBecomeTheOpeningTexts) {
    const QString needsDownload = QStringLiteral("Descarregue o anexo antes de o abrir.");
    const QString cannotOpen = QStringLiteral("Não foi possível abrir este ficheiro neste dispositivo.");
    struct Case {
        const char* name;
        bool cached;
        bool lookupFails;
        std::exception_ptr openerFailure;
        QString failure;
    };
    // A missing file asks the user to download first. An AttachmentOpenException keeps its own
    // text, and any other failure, in the lookup or the opener, becomes the general one.
    const Case cases[] = {
        {"file gone", false, false, {}, needsDownload},
        {"lookup fails", true, true, {}, cannotOpen},
        {"opener's own text", true, false, std::make_exception_ptr(AttachmentOpenException(QStringLiteral("own"))),
         QStringLiteral("own")},
        {"other opener failure", true, false, std::make_exception_ptr(Exception(QStringLiteral("shell"))), cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Attachment a = attachmentOf(QStringLiteral("doc"), AttachmentKind::document);
        // Comes before the failures are set up, because reaching the available state itself needs
        // a working lookup and a file.
        f.prepare(a, Status::available);
        if (!c.cached) f.source->cached.clear();
        f.source->lookupFails = c.lookupFails;
        f.opener->failure = c.openerFailure;

        const Pending r = launch(f.manager->open(a));
        f.clock.pump();
        EXPECT_EQ(*r.failure, c.failure);
        // Only a file that is gone resets the entry.
        EXPECT_EQ(f.manager->stateFor(a).status, c.cached ? Status::available : Status::idle);
    }
}

TEST(AttachmentDownloadManagerTest, CachePolicyResultsResetExactlyTheNamedAvailableEntries) {
    Fixture f;
    EXPECT_EQ(f.source->policyKeys, QStringList{QStringLiteral("[\"dev\",\"u1\"]")});  // its failure is ignored
    const Attachment kept = attachmentOf(QStringLiteral("kept"));
    const Attachment deleted = attachmentOf(QStringLiteral("deleted"));
    const Attachment blocked = attachmentOf(QStringLiteral("blocked"));
    f.prepare(kept, Status::available);
    f.prepare(deleted, Status::available);
    f.prepare(blocked, Status::blocked);
    const Published published(f.manager.get());

    // Names two entries, of which only the available one is reset; a blocked entry has no file to
    // lose and keeps its reason.
    f.source->policy.add({.deletedCompleteNames = {QStringLiteral("deleted"), QStringLiteral("blocked")}});
    f.clock.pump();
    EXPECT_EQ(f.manager->stateFor(kept).status, Status::available);
    EXPECT_EQ(f.manager->stateFor(deleted).status, Status::idle);
    EXPECT_EQ(f.manager->stateFor(blocked).status, Status::blocked);

    f.manager->invalidateCachedEntries({QStringLiteral("nothing")});
    // One publication came from the policy result and one from the direct call.
    EXPECT_EQ(published.count(), 2);  // published even when nothing matched

    f.manager->dispose();
    // After disposal the stream is no longer followed: a result naming kept would otherwise have
    // made it idle.
    f.source->policy.add({.deletedCompleteNames = {QStringLiteral("kept")}});
    f.clock.pump();
    EXPECT_EQ(f.manager->stateFor(kept).status, Status::available);
}

TEST(AttachmentDownloadManagerTest, EvictDeletesTheCopyAndResetsTheEntry) {
    Fixture f(true, true, std::nullopt);
    EXPECT_TRUE(f.source->policyKeys.isEmpty());  // signed out: no policy run
    const Attachment a = attachmentOf(QStringLiteral("a1"));
    f.prepare(a, Status::available);
    EXPECT_EQ(f.run(f.manager->evict(a), a).status, Status::idle);
    EXPECT_EQ(f.source->evicted, QStringList{a.id});
    // The entry is removed from the map and not stored as idle; stateFor() answers idle for an id
    // it does not hold.
    EXPECT_FALSE(f.manager->state().contains(a.id));
}

}  // namespace
}  // namespace trivalo::conversations
