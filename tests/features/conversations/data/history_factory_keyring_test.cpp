#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/data/local_history/history_provisioning_lock.h"

#include "keyring_history_folder.h"
#include "local_history_test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitForTask;

// The real key store under a throwaway group; its entries are removed at the end.
class HistoryFactoryKeyringTest : public ::testing::Test {
protected:
    LocalHistoryFactory factory() { return _folder.factory(); }

    testing::KeyringHistoryFolder _folder;
};

TEST_F(HistoryFactoryKeyringTest, OpensWritesClosesAndReopensAHistory) {
    const QString environment = QString(64, u'c');
    auto current = [] { return true; };
    std::shared_ptr<LocalHistorySession> session =
        waitForTask(factory().openAuthenticated(environment, current, current, 3, "user-k"));
    ASSERT_TRUE(session);
    const QString database = LocalHistoryFactory::databasePath(_folder.path(), session->access().scope().scopeId());
    EXPECT_TRUE(QFileInfo(database).isFile());
    EXPECT_TRUE(QFileInfo(HistoryProvisioningLock::lockFilePath(_folder.path())).isFile());
    EXPECT_EQ(_folder.written().size(), 2);
    waitForTask(session->writeConversationDraft("c9", "no cofre"));
    waitForTask(session->close());

    // The key comes back from the key store: the encrypted file opens and keeps what was written.
    std::shared_ptr<LocalHistorySession> again =
        waitForTask(factory().openAuthenticated(environment, current, current, 4, "user-k"));
    ASSERT_TRUE(again);
    EXPECT_EQ(waitForTask(again->readConversationDrafts()).at("c9"), "no cofre");
    EXPECT_EQ(_folder.written().size(), 2);
    waitForTask(again->close());
}

}  // namespace
}  // namespace trivalo::conversations
