// A process killed while it creates a new history must not leave a file that every later open
// refuses: whatever step the kill hits, the next open either creates the history afresh or opens
// the complete one.
#include "store_test_support.h"

#include <QDir>

#include <csignal>
#include <random>

namespace trivalo::history::testing {
namespace {

constexpr const char* kObjectCount = "SELECT count(*) FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'";

// The first open in a process of its own, killed just before its file operation number
// `killPoint` (-1: never).
ChildRun runFirstOpen(const QString& file, qint64 killPoint) {
    return runKillChild(QStringLiteral(TRIVALO_FIRST_OPEN_CHILD), file, killPoint);
}

TEST_F(StoreTest, AKillAtAnyStepOfTheFirstOpenLeavesAHistoryThatOpens) {
    // The number of file operations of one whole first open: every kill point lies inside it.
    const ChildRun whole = runFirstOpen(path("whole.db"), -1);
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    const qint64 steps = whole.output.toLongLong();
    ASSERT_GT(steps, 10);

    // Kill points spread over the whole open; half of the runs are killed a second time while the
    // next open recovers, before the open in this process.
    std::mt19937 random(16);
    std::uniform_int_distribution<qint64> point(0, steps - 1);
    std::vector<qint64> points;
    for (qint64 k = 0; k < steps; k += std::max<qint64>(1, steps / 24)) points.push_back(k);
    while (points.size() < 40) points.push_back(point(random));

    int n = 0;
    for (const qint64 killPoint : points) {
        const QString folder = path(QStringLiteral("run%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("history.db"));
        const ChildRun first = runFirstOpen(file, killPoint);
        ASSERT_TRUE(first.killed) << "kill point " << killPoint;
        ASSERT_EQ(first.exitCode, SIGKILL);
        std::optional<qint64> again;
        if (random() % 2) {
            again = point(random);
            const ChildRun second = runFirstOpen(file, *again);
            ASSERT_TRUE(second.killed || second.exitCode == 0) << second.output.toStdString();
        }
        const QString where = QStringLiteral("kill point %1, then %2")
                                  .arg(killPoint)
                                  .arg(again ? QString::number(*again) : QStringLiteral("none"));

        std::unique_ptr<LocalHistoryStore> store;
        EXPECT_EQ(historyCode([&] { store = LocalHistoryStore::open(file, testKey(), testOwner()); }).toStdString(), "")
            << where.toStdString();
        if (!store) continue;
        EXPECT_EQ(store->database().queryInteger(kObjectCount), 27) << where.toStdString();
        EXPECT_EQ(store->database().queryInteger("SELECT count(*) FROM owner_scope"), 1) << where.toStdString();
        store->close();
        // Nothing is left in the folder but the history and its write-ahead files.
        const QStringList expected{QStringLiteral("history.db"), QStringLiteral("history.db-shm"),
                                   QStringLiteral("history.db-wal")};
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            EXPECT_TRUE(expected.contains(name)) << where.toStdString() << ": " << name.toStdString();
        }
    }
}

}  // namespace
}  // namespace trivalo::history::testing
