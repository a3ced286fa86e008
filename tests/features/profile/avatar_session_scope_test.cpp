/*
 * Checks the two values that keep one user's avatars apart from another's: the cache key, hashed
 * from backend, user, generation and address, and the session scope it is built from. The key
 * tests change one input at a time and compare hashes. The scope tests read
 * avatarSessionScopeProvider from a container whose session, mode and history providers are
 * overridden, first with a fresh container for each case and then with one container that lives
 * through a series of sign-ins. A changed scope also decides whether pictures in memory may stay.
 */
#include "features/profile/application/avatar_providers.h"
#include "features/profile/application/current_profile_controller.h"
#include <QCryptographicHash>
#include "features/profile/data/avatar_exception.h"
#include "features/profile/data/avatar_session_scope.h"

#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"

#include <gtest/gtest.h>

namespace trivalo::profile {
namespace {

const QUrl api(QStringLiteral("https://api.example.test"));
const QString env(64, u'e');
// The baseline scope: user alice, generation 3, live. The tests below vary one of these three
// fields at a time.
const AvatarSessionScope alice{QStringLiteral("alice"), 3, true};
const QString upload = QStringLiteral("/api/v1/profile/avatars/avatars/0a1b2c3d-0000-4000-8000-00000000abcd.png");

// The defaults give one fixed baseline key, so a call that passes a single different argument
// shows the effect of that argument alone.
QString key(const QString& url, int64_t revision = 0, const AvatarSessionScope& scope = alice,
            const QString& environment = env) {
    return avatarCacheKey(url, api, environment, revision, scope);
}

// An uploaded file's address never changes its content, so revisions 0 and 5 share a key and a new
// revision causes no second download. With a query or fragment, even a bare "?", the address no
// longer counts as immutable and the revision enters the key. The length 64 is a SHA-256 hash in
// hex.
TEST(AvatarCacheKey, OnlyChangingAddressesCarryTheRevision) {
    EXPECT_EQ(key(upload).size(), 64);
    EXPECT_EQ(key(upload), key(upload, 5));
    // Upper-case digits and extension still name one immutable upload.
    const QString upper = QStringLiteral("/api/v1/profile/avatars/avatars/0A1B2C3D-0000-4000-8000-00000000ABCD.JPG");
    EXPECT_EQ(key(upper), key(upper, 9));
    for (const QString& changing : {QStringLiteral("/api/v1/users/alice/avatar"), upload + QStringLiteral("?v=1"),
                                    upload + QStringLiteral("#x"), upload + QStringLiteral("?")}) {
        SCOPED_TRACE(changing.toStdString());
        EXPECT_NE(key(changing), key(changing, 5));
    }
}

// User, generation and environment each change the key, but the live flag doesn't. That lets a
// session that is still being restored find the pictures stored while it was live.
TEST(AvatarCacheKey, BindsTheSessionAndTheBackend) {
    EXPECT_NE(key(upload), key(upload, 0, {QStringLiteral("alice"), 4, true}));
    EXPECT_NE(key(upload), key(upload, 0, {QStringLiteral("bob"), 3, true}));
    EXPECT_EQ(key(upload), key(upload, 0, {QStringLiteral("alice"), 3, false}));
    EXPECT_NE(key(upload), key(upload, 0, alice, QString(64, u'f')));
    // The exact text hashed: changing it would orphan every entry on disk.
    EXPECT_EQ(key(upload), QString::fromLatin1(
                               QCryptographicHash::hash(
                                   QByteArray("[\"trivalo-avatar-v1\",\"") + env.toLatin1() +
                                       "\",\"alice\",3,\"https://api.example.test" + upload.toLatin1() + "\"]",
                                   QCryptographicHash::Sha256)
                                   .toHex()));
}

// Scheme, host and port must all match the API, and user information in the address is refused
// even on the right host. Blank input fails the same way, with an exception and not an empty key.
TEST(AvatarCacheKey, RefusesAddressesOutsideTheApi) {
    for (const char* url : {"", "   ", "https://other.test/a.png", "http://api.example.test/a.png",
                            "https://api.example.test:8443/a.png", "https://user@api.example.test/a.png"}) {
        SCOPED_TRACE(url);
        try {
            key(QString::fromLatin1(url));
            // Reached only when no exception was thrown; without it, an accepted address would
            // pass unnoticed.
            ADD_FAILURE() << "a key was made";
        } catch (const AvatarException& error) {
            EXPECT_EQ(error.message(), u"URL de avatar inválida.");
        }
    }
}

// Going from restoring to live keeps memory, since user and generation stay equal. Gaining or
// losing a scope clears it, while going from none to none changes nothing.
TEST(AvatarSessionScope, MemoryClearsOnANewUserOrGenerationButNotOnALiveFlip) {
    using S = std::optional<AvatarSessionScope>;
    const S restoring = AvatarSessionScope{QStringLiteral("alice"), 3, false};
    struct Case {
        S previous, next;
        bool clears;
    };
    const Case cases[] = {
        {restoring, alice, false},
        {alice, AvatarSessionScope{QStringLiteral("alice"), 4, true}, true},
        {alice, AvatarSessionScope{QStringLiteral("bob"), 3, true}, true},
        {alice, std::nullopt, true},
        {std::nullopt, alice, true},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(avatarScopeChangeClearsMemory(c.previous, c.next), c.clears);
}

TEST(AvatarSessionScope, FollowsTheSessionAndTheRetainedHistory) {
    // The retained identity is the same in every case, so the table shows when it is used: only in
    // the initial state with history enabled, and then with live set to false. The explicit
    // operation ignores it even though history is on.
    const auth::StoredAuthenticatedSession retained{QStringLiteral("alice"), 3};
    struct Case {
        const char* name;
        bool useApi;
        auth::AuthState session;
        bool historyEnabled;
        std::optional<AvatarSessionScope> expected;
    };
    const Case cases[] = {
        {"signed in", true, auth::AuthState::signedIn(QStringLiteral("alice"), 3), true, alice},
        {"restoring with history", true, auth::AuthState::initial(), true, AvatarSessionScope{"alice", 3, false}},
        {"restoring without history", true, auth::AuthState::initial(), false, std::nullopt},
        {"explicit operation", true, auth::AuthState::explicitOperation(), true, std::nullopt},
        {"signed out", true, auth::AuthState::signedOut(), true, std::nullopt},
        {"local mode", false, auth::AuthState::signedOut(), false, AvatarSessionScope{"local", 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::ProviderContainer container({
            state::overrideWithValue(config::useApiServicesProvider, c.useApi),
            state::overrideWithValue(auth::sessionAuthStateProvider, c.session),
            state::overrideWithValue(auth::localHistoryEnabledProvider, c.historyEnabled),
            state::overrideWithValue(avatarRetainedHistoryIdentityProvider, retained),
            state::overrideWithValue(avatarLocalProfileIdentityProvider,
                                     auth::AuthenticatedSessionIdentity{QStringLiteral("local"), 1}),
        });
        EXPECT_EQ(container.read(avatarSessionScopeProvider), c.expected);
    }
}

// Without the remote services nothing is restored or downloaded: the scope is the session the
// own profile is bound to, so it starts and ends with the sign-in and a new generation renews it.
TEST(AvatarSessionScope, InLocalModeFollowsTheCurrentProfile) {
    // The override below returns this variable by reference capture, so it is declared before the
    // container and outlives it.
    auth::AuthState session = auth::AuthState::signedOut();
    state::ProviderContainer container({
        state::overrideWithValue(config::useApiServicesProvider, false),
        state::overrideWith(auth::sessionAuthStateProvider, [&session](state::Ref&) { return session; }),
    });
    EXPECT_EQ(container.read(avatarSessionScopeProvider), std::nullopt);
    // The steps run in order on one container, so each also tests the change from the step before.
    // " alice " is trimmed to alice, and a blank user counts as no session even though the state
    // says signed in.
    const struct {
        const char* name;
        auth::AuthState session;
        std::optional<AvatarSessionScope> expected;
    } steps[] = {
        {"signed in", auth::AuthState::signedIn(QStringLiteral("alice"), 3), alice},
        {"same session", auth::AuthState::signedIn(QStringLiteral("alice"), 3), alice},
        {"new generation", auth::AuthState::signedIn(QStringLiteral(" alice "), 4), AvatarSessionScope{"alice", 4, true}},
        {"blank user", auth::AuthState::signedIn(QStringLiteral("  "), 5), std::nullopt},
        {"another user", auth::AuthState::signedIn(QStringLiteral("bob"), 6), AvatarSessionScope{"bob", 6, true}},
        {"signed out", auth::AuthState::signedOut(), std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        session = step.session;
        // Assigning the variable is invisible to the container. Without the invalidation, the next
        // read could return the value cached for the previous step.
        container.invalidate(auth::sessionAuthStateProvider);
        EXPECT_EQ(container.read(avatarSessionScopeProvider), step.expected);
        EXPECT_EQ(container.read(currentProfileControllerProvider).userId,
                  step.expected ? std::optional(step.expected->userId) : std::nullopt);
    }
}

}  // namespace
}  // namespace trivalo::profile
