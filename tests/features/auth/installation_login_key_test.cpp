/*
 * Checks how a login secret is made, turned into a proof and kept in the secure store under
 * login_key::storeKey. The fixture tests start tasks with launch, so that two can overlap, and
 * then pump a FakeClock to move them on. They compare what the caller got with what the scripted
 * store holds, so a key that was returned but not stored would fail.
 */
#include "features/auth/data/installation_login_key.h"

#include "auth_test_support.h"
#include "core/session/session_store.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace trivalo::auth {
namespace {

using testing::launch;
using testing::ScriptedSecureStore;
using Op = ScriptedSecureStore::Op;

// Unpadded base64url carries 6 bits a character, so 32 bytes need 256 / 6 = 42.67, rounded up to
// 43 characters.
const QRegularExpression keyForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));

TEST(LoginSecretTest, SecretsAreFreshBase64UrlWithoutPadding) {
    const QString first = newLoginSecret();
    EXPECT_TRUE(keyForm.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, newLoginSecret());
}

TEST(LoginProofTest, IsTheS256ChallengeOfTheText) {
    // The example verifier and challenge of RFC 7636, appendix B.
    EXPECT_EQ(loginProof("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // SHA-256 gives 32 bytes whatever the input length, so 0, 1 and 500 characters all end in 43.
    for (const QString& text : {QString(), QString("x"), QString(500, 'a')}) {
        EXPECT_TRUE(keyForm.match(loginProof(text)).hasMatch());
    }
    // The ç is not ASCII: such text is refused with an exception, not hashed in some encoding.
    EXPECT_THROW(loginProof(QStringLiteral("senha çedilha")), LoginKeyException);
}

class InstallationLoginKeyTest : public ::testing::Test {
protected:
    async::FakeClock clock;
    std::shared_ptr<ScriptedSecureStore> secure = std::make_shared<ScriptedSecureStore>();
    InstallationLoginKey key{secure};
};

TEST_F(InstallationLoginKeyTest, ConcurrentCallersOnAFreshInstallationShareOneKey) {
    // Holding the read open lets the second call arrive before the first knows whether a key
    // exists. Without sharing, each could find none and write its own.
    secure->pauseNext(Op::read, login_key::storeKey);
    auto first = launch(key.installationLoginKey());
    auto second = launch(key.installationLoginKey());
    clock.pump();
    secure->resume(Op::read, login_key::storeKey);
    clock.pump();
    ASSERT_TRUE(first->succeeded() && second->succeeded());
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(secure->inner().writeCount(), 1);
    EXPECT_EQ(secure->entries().value(login_key::storeKey), *first->value);

    auto later = launch(key.installationLoginKey());
    clock.pump();
    EXPECT_EQ(*later->value, *first->value);
    EXPECT_EQ(secure->inner().writeCount(), 1);
}

TEST_F(InstallationLoginKeyTest, AMalformedStoredKeyIsReplacedSoSignInStaysPossible) {
    // Each value breaks the form in another way: too short, right length but outside the alphabet,
    // one character too long, empty.
    for (const QString& damaged : {QString("short"), QString(43, '+'), QString(44, 'a'), QString()}) {
        secure->entries().insert(login_key::storeKey, damaged);
        auto outcome = launch(key.installationLoginKey());
        clock.pump();
        ASSERT_TRUE(outcome->succeeded()) << damaged.toStdString();
        EXPECT_TRUE(keyForm.match(*outcome->value).hasMatch());
        EXPECT_EQ(secure->entries().value(login_key::storeKey), *outcome->value);
    }
}

TEST_F(InstallationLoginKeyTest, AStoreFailureReachesTheCallerAndTheNextCallTriesAgain) {
    const QString existing(43, 'k');
    // 43 letters are a well-formed key, so only the read failure could lead to a replacement here.
    secure->entries().insert(login_key::storeKey, existing);
    secure->inner().failNextRead();
    auto failing = launch(key.installationLoginKey());
    clock.pump();
    EXPECT_TRUE(failing->failed());
    // A read failure is no reason to replace the key.
    EXPECT_EQ(secure->entries().value(login_key::storeKey), existing);

    auto retry = launch(key.installationLoginKey());
    clock.pump();
    EXPECT_EQ(*retry->value, existing);
}

TEST_F(InstallationLoginKeyTest, TheKeySurvivesSignOut) {
    auto created = launch(key.installationLoginKey());
    SessionMutationLock lock;
    SessionStore store(secure, lock);
    // Clearing works on the same secure store, so it must leave this entry out of what it removes.
    auto clearing = launch(store.clear());
    clock.pump();
    ASSERT_TRUE(clearing->succeeded());
    EXPECT_EQ(secure->entries().value(login_key::storeKey), *created->value);
}

}  // namespace
}  // namespace trivalo::auth
