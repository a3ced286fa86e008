/*
 * Runs one contact link through real parts: a development server, a second process that hands the
 * link over, and the receiving app's link host and chat page. The sharer's session creates the
 * link and the reader's session opens it, so both ends talk to the same server. The listening
 * plugin, the reader's session and the link host must exist before the second process starts.
 * After that the test polls, running frame callbacks itself, until the page has left its opening
 * state.
 */
#include "features/contacts/presentation/contact_link_host.h"
#include "features/contacts/presentation/linked_chat_model.h"

#include "contact_link_handoff.h"
#include "core/async/scheduler.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "core/platform/device_region_client.h"
#include "core/platform/local_channel_link.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "deep_link_plugin.h"
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_links.h"
#include "features/conversations/presentation/chat/chat_page_model.h"
#include "features/conversations/presentation/chat/linked/linked_chat_pages.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace trivalo::contacts {
namespace {

using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// One user signed in as the app does it with the server's services: the session state says so
// and the session's scope is open. `extra` goes to the process scope.
struct SignedIn {
    // Needs a server that already knows the user, because the access token goes into the
    // overrides. The overrides capture this object, so it has to stay at one address.
    SignedIn(trivalo::testing::DevServer& server, const trivalo::testing::SeededUser& user,
             std::vector<state::Override> extra = {}) {
        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, user.accessToken);
        for (state::Override& each : extra) overrides.push_back(std::move(each));
        // Reads the member whenever the provider is built, so the first build says signed out and
        // a later one sees the assignment below.
        overrides.push_back(state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        // The stored session supplies the generation; the state and the scope must carry the same
        // one to mean the same session.
        const auth::StoredAuthenticatedSession stored =
            waitForTask(container->read(auth::sessionStoreProvider)->createAuthenticatedSession(user.id));
        authState = auth::AuthState::signedIn(user.id, stored.generation);
        // The scope opens before the state is rebuilt, so whoever reacts to the signed-in state
        // finds the session's container there.
        scope->follow(auth::AuthenticatedSessionIdentity{user.id, stored.generation});
        container->invalidate(auth::sessionAuthStateProvider);
    }
    // The scope closes while the process container it was read from still exists.
    ~SignedIn() {
        scope->close();
        container.reset();
    }
    // Reads through the session's container, so it needs an open session.
    ContactDirectory& directory() { return *scope->container()->read(contactDirectoryProvider); }

    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
};

// Ana's own link, started as a second `trivalo` process, reaches Bia's running app through the
// host's hand-off and its deep-link channel; the page it opens shows the chat page of the direct
// conversation with Ana from the server, whose menu adds her to Bia's contacts.
TEST(ContactLinkDevServerTest, AHandedOverLinkOpensTheChatWithItsOwnerAndAddsHer) {
    trivalo::testing::DevServer server;
    const trivalo::testing::SeededUser ana = server.seedUser(QStringLiteral("ana"), {{"displayName", "Ana"}});
    const trivalo::testing::SeededUser bia = server.seedUser(QStringLiteral("bia"), {{"displayName", "Bia"}});
    // The form a second process can hand over.
    ASSERT_EQ(server.control("POST", QStringLiteral("/__dev/contacts"), {{"shareLink", {{"form", "scheme"}}}}).status, 200)
        << server.stderrTail().toStdString();

    SignedIn owner(server, ana);
    // Waits for the server to issue the link; the check after it proves the link parses for this
    // origin before another process gets involved.
    const QUrl link = waitForTask(owner.directory().share());
    ASSERT_TRUE(contactLinkToken(link, owner.container->read(contactLinkOriginProvider))) << link.toString().toStdString();

    // Bia's app: the host's end of the channels, and the root's navigator with its first page.
    const QString serverName =
        QStringLiteral("trivalo-test-%1-contact-link").arg(QCoreApplication::applicationPid());
    // Declared before the plugin and the reader's session, which use its two ends, so it is
    // destroyed after them.
    platform::LocalChannelLink channels;
    host::DeepLinkPlugin plugin(channels.hostSide(), serverName);
    ASSERT_TRUE(plugin.isListeningForHandOffs());
    // The extra override gives Bia's process scope the app's end of the channels that the plugin
    // serves from the host's end.
    SignedIn reader(server, bia, {state::overrideWithValue(platform::hostChannelsProvider, &channels.appSide())});
    navigation::Navigator navigator;
    navigator.push(navigation::Route(QStringLiteral("home"), QUrl(QStringLiteral("qrc:/home.qml"))));
    navigation::Messenger messenger(*reader.container->read(platform::clockProvider));
    ContactLinkHost linkHost(*reader.container, [&navigator] { return &navigator; }, &messenger,
                             std::make_shared<conversations::LinkedChatPages>(*reader.container, &messenger));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both processes must use the same name; it contains this test's process id, so test processes
    // running at once do not share one.
    environment.insert(QStringLiteral("TRIVALO_CONTACT_LINK_SERVER"), serverName);
    // Lets the second process run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(TRIVALO_BINARY_DIR "/bin/trivalo"), {link.toString()});
    ASSERT_TRUE(second.waitForStarted());

    LinkedChatModel* chat = nullptr;
    // The host opens a page in a frame callback, so each poll runs those callbacks. Any face but
    // "opening" ends the wait, failures included, and the assertion on "open" below tells them
    // apart.
    ASSERT_TRUE(waitUntil([&] {
        async::flushFrameCallbacks();
        const std::optional<navigation::Route> pushed = linkHost.pushedRoute();
        chat = pushed ? linkHost.linkedChatOf(*pushed) : nullptr;
        return chat != nullptr && chat->face() != QStringLiteral("opening");
    })) << server.stderrTail().toStdString();
    // The exit code has a meaning only once the process has ended.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_EQ(chat->face(), QStringLiteral("open"));
    EXPECT_EQ(chat->peerName(), QStringLiteral("Ana"));
    EXPECT_TRUE(chat->canAdd());
    EXPECT_FALSE(chat->saved());

    // The cast gives null when the page's model is of another type, which the next assertion
    // catches.
    auto* page = qobject_cast<conversations::ChatPageModel*>(chat->chat());
    ASSERT_NE(page, nullptr);
    const conversations::Conversation& shown = page->parameters().conversation;
    EXPECT_FALSE(shown.isGroup());
    EXPECT_TRUE(std::any_of(shown.members.begin(), shown.members.end(),
                            [&](const conversations::Contact& member) { return member.id == ana.id; }));
    EXPECT_TRUE(page->parameters().onAddToContacts) << "the menu offers the add";
    EXPECT_EQ(page->parameters().contactSaved, std::optional(false));

    // Calls what the menu entry calls, so the add is driven from the chat page and not from the
    // linked chat model.
    page->parameters().onAddToContacts();
    ASSERT_TRUE(waitUntil([&] { return chat->saved(); })) << server.stderrTail().toStdString();
    EXPECT_FALSE(chat->canAdd());
    EXPECT_FALSE(page->parameters().onAddToContacts);
    EXPECT_EQ(page->parameters().contactSaved, std::optional(true));
    // Asks the server for the list, so the add is proved there and not just in the model's own
    // flags.
    const DirectoryPage contacts = waitForTask(reader.directory().list());
    ASSERT_EQ(contacts.items.size(), 1);
    EXPECT_EQ(contacts.items[0].id, ana.id);
}

}  // namespace
}  // namespace trivalo::contacts
