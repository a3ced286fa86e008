// A process killed while it sends a composed text must leave the text in exactly one place: still
// the conversation's draft (not queued), or queued (no longer a draft). Both at once brings the
// text back into the composer after a restart, and sending it again makes a second message.
#include "store_test_support.h"

#include <QDir>

namespace trivalo::history::testing {
namespace {

TEST_F(StoreTest, AKillAtAnyStepOfASendLeavesTheTextEitherQueuedOrADraftNeverBoth) {
    const QString child = QStringLiteral(TRIVALO_OUTBOX_SEND_CHILD);
    const ChildRun whole = runKillChild(child, path(QStringLiteral("whole.db")), -1);
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
    const qint64 steps = whole.output.toLongLong();
    ASSERT_GT(steps, 2);

    for (qint64 killPoint = 0; killPoint < steps; ++killPoint) {
        const QString folder = path(QStringLiteral("run%1").arg(killPoint));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("history.db"));
        const ChildRun run = runKillChild(child, file, killPoint);
        ASSERT_TRUE(run.killed) << "kill point " << killPoint << ": " << run.output.toStdString();

        std::unique_ptr<LocalHistoryStore> store = openStore(file);
        const bool queued = !store->outgoing(QStringLiteral("c1"), 10).empty();
        const std::map<QString, QString> drafts = store->readConversationDrafts();
        const auto draft = drafts.find(QStringLiteral("c1"));
        EXPECT_NE(queued, draft != drafts.end()) << "kill point " << killPoint << " of " << steps;
        if (draft != drafts.end()) EXPECT_EQ(draft->second, QStringLiteral("  Chego às oito.\n"));
        store->close();
    }
}

}  // namespace
}  // namespace trivalo::history::testing
