#include "features/conversations/data/local_history/history_factory.h"
#include "features/conversations/data/local_history/history_provisioning_lock.h"

#include "core/platform/keychain_secure_store.h"
#include "local_history_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using trivalo::testing::waitForTask;

// The real key store, under a group of its own so that the test never touches the records of an
// installed app; its entries are removed at the end.
class HistoryFactoryKeyringTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& name : _written) {
            try {
                waitForTask(_store->remove(name));
            } catch (...) {
            }
        }
    }

    LocalHistoryFactory factory() {
        HistorySecretAccess access = HistorySecretAccess::over(_store);
        access.write = [this, write = access.write](QString name, QString value) {
            _written.push_back(name);
            return write(std::move(name), std::move(value));
        };
        LocalHistoryFactory::Dependencies dependencies;
        dependencies.keys = std::make_shared<HistoryKeyStore>(access);
        dependencies.installation = std::make_shared<HistoryInstallationStore>(access);
        dependencies.supportDirectory = [this] { return _dir.path(); };
        return LocalHistoryFactory(std::move(dependencies));
    }

    QTemporaryDir _dir;
    std::shared_ptr<platform::SecureStore> _store = std::make_shared<platform::KeychainSecureStore>(
        QStringLiteral("trivalo_history_keys_v1_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QStringList _written;
};

TEST_F(HistoryFactoryKeyringTest, OpensWritesClosesAndReopensAHistory) {
    const QString environment = QString(64, u'c');
    auto current = [] { return true; };
    std::shared_ptr<LocalHistorySession> session =
        waitForTask(factory().openAuthenticated(environment, current, current, 3, "user-k"));
    ASSERT_TRUE(session);
    const QString database = LocalHistoryFactory::databasePath(_dir.path(), session->access().scope().scopeId());
    EXPECT_TRUE(QFileInfo(database).isFile());
    EXPECT_TRUE(QFileInfo(HistoryProvisioningLock::lockFilePath(_dir.path())).isFile());
    EXPECT_EQ(_written.size(), 2);
    waitForTask(session->writeConversationDraft("c9", "no cofre"));
    waitForTask(session->close());

    // The key comes back from the key store: the encrypted file opens and keeps what was written.
    std::shared_ptr<LocalHistorySession> again =
        waitForTask(factory().openAuthenticated(environment, current, current, 4, "user-k"));
    ASSERT_TRUE(again);
    EXPECT_EQ(waitForTask(again->readConversationDrafts()).at("c9"), "no cofre");
    EXPECT_EQ(_written.size(), 2);
    waitForTask(again->close());
}

}  // namespace
}  // namespace trivalo::conversations
