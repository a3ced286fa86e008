#include "core/platform/keychain_secure_store.h"

#include "platform_test_support.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <gtest/gtest.h>

namespace trivalo::platform {
namespace {

// Runs against the real Secret Service of the session bus. A service name of its own keeps
// the test away from the app's entries; a fresh key per run avoids leftovers of earlier runs.
TEST(KeychainSecureStoreTest, WriteReadOverwriteRemoveRoundTrip) {
    KeychainSecureStore store(QStringLiteral("trivalo-tests"));
    const QString key = QStringLiteral("round-trip-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString secret = QStringLiteral("s3cr\u00e9t \U0001F511");

    try {
        EXPECT_EQ(waitForTask(store.read(key)), std::nullopt);
        waitForTask(store.write(key, secret));
        EXPECT_EQ(waitForTask(store.read(key)), secret);
        waitForTask(store.write(key, QStringLiteral("second")));
        EXPECT_EQ(waitForTask(store.read(key)), QStringLiteral("second"));
        waitForTask(store.remove(key));
        EXPECT_EQ(waitForTask(store.read(key)), std::nullopt);
        waitForTask(store.remove(key));  // removing what is not there succeeds
    } catch (const SecureStoreException& error) {
        FAIL() << "key store unavailable or failing (is a Secret Service running on the session bus?): "
               << error.message().toStdString();
    }
}

TEST(KeychainSecureStoreTest, WithoutAKeyStoreEveryCallThrows) {
    // Pointing the session bus nowhere stands for a machine without a key store: the store must
    // fail loudly rather than fall back to a plaintext file.
    if (qEnvironmentVariableIsSet("TRIVALO_KEYRING_TEST_NO_BUS")) {
        KeychainSecureStore store(QStringLiteral("trivalo-tests"));
        EXPECT_THROW(waitForTask(store.write("k", "v")), SecureStoreException);
        EXPECT_THROW(waitForTask(store.read("k")), SecureStoreException);
    } else {
        GTEST_SKIP() << "set TRIVALO_KEYRING_TEST_NO_BUS and an unreachable DBUS_SESSION_BUS_ADDRESS to run";
    }
}

}  // namespace
}  // namespace trivalo::platform
