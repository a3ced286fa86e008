#pragma once

#include "../data/keyring_history_folder.h"
#include "core/session/auth_state.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/local_history_providers.h"
#include "features/conversations/domain/conversation.h"
#include "support/dev_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trivalo::conversations::testing {

// The app's container in API mode for `accessToken`: the history in `folder`, the application
// folders and the preferences file under `appFolders`. The caller adds how the session state is
// supplied.
std::vector<state::Override> apiModeAppOverrides(const trivalo::testing::DevServer& server, const QString& accessToken,
                                                 KeyringHistoryFolder& folder, const QTemporaryDir& appFolders);

// Ana signed in as the app does it in API mode, against the development backend: her own history
// in a temporary folder with its key in the real key store, the process's realtime connection and
// her session scope. Her application folders (attachment cache, capture files, stored upload
// queue) and her preferences lie in a temporary folder of the test too, so no run sees another's
// files and nothing lands in the real home; extraOverrides may replace both. A test seeds Ana (and
// whoever else it needs) on `server`, then calls startSignedIn(); one that watches providers lets
// go of them before this TearDown runs.
class ApiModeSessionTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the app's container over Ana's token and history folder and signs her in.
    void startSignedIn();

    // A new session of Ana's, made the store's active one (the history binds only to that one).
    void signIn();

    // Ana's direct conversation with `other`, made on the server, as the chat list knows it.
    void createDirectConversation(const trivalo::testing::SeededUser& other, Conversation& into);

    // The history's identity and issue, for a failure message.
    static std::string describe(const LocalHistoryViewState& history);

    trivalo::testing::DevServer server;
    trivalo::testing::SeededUser ana;
    // More overrides of the app's container (fake platform pieces) and of every session container
    // (session-bound pieces), set before startSignedIn().
    std::vector<state::Override> extraOverrides;
    std::vector<state::Override> sessionOverrides;
    KeyringHistoryFolder folder;
    // Root of the application folders and of the preferences file.
    QTemporaryDir appFolders;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
};

}  // namespace trivalo::conversations::testing
