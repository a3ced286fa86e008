/*
 * Runs the pages for adding and editing a contact through a real navigator and session scope, with
 * scripted server replies. A test starts openContactEditor() as a task, pumps the fake clock so
 * that pending work runs, and then acts on the model found on the top route. Each action needs
 * another pump before its effect is checked. The bodies of detail writes are collected, so a test
 * can compare what was sent with what was typed.
 */
#include "features/contacts/presentation/contact_pages.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/navigation/navigator.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/controller.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_fakes.h"
#include "features/contacts/contact_test_support.h"
#include "features/contacts/presentation/contact_editor_page_model.h"
#include "features/contacts/presentation/contact_personal_editor_model.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using auth::testing::FakeHttpClient;
using auth::testing::launch;

// Lets a test change the sign-in state by hand through set(). It starts signed in as ana with
// number 1, the same identity the fixture gives the scope.
class FakeSignIn : public state::Controller<auth::AuthState> {
public:
    FakeSignIn() : Controller(auth::AuthState::signedIn(QStringLiteral("ana"), 1)) {}
    void set(auth::AuthState state) { setState(std::move(state)); }
};

const state::ControllerProvider<FakeSignIn> fakeSignInProvider{[](state::Ref&) { return std::make_unique<FakeSignIn>(); },
                                                               {.name = QStringLiteral("fakeSignIn")}};

// The pages as the root makes them, over the signed-in session's real directory and details
// clients and a scripted server.
class ContactPagesTest : public ::testing::Test {
protected:
    // The replies are scripted before the process is built, so no request can come before them.
    // The route pushed at the end is the home page, which makes a depth of 1 mean that no contact
    // page is open.
    ContactPagesTest() {
        http->autoAnswer = [this](const network::HttpRequest& request) { return answer(request); };
        std::vector<state::Override> signIn;
        // The override watches the fake controller, so calling set() on it also changes the
        // session state that the rest of the process reads.
        signIn.push_back(state::overrideWith(auth::sessionAuthStateProvider,
                                             [](state::Ref& ref) { return ref.watch(fakeSignInProvider); }));
        process = testing::signedInProcess(clock, secure, http, std::move(signIn));
        scope = process->read(auth::sessionScopeProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
        navigator.push(navigation::Route(QStringLiteral("/"), QUrl(QStringLiteral("qrc:/home.qml"))));
    }

    // Open pages are popped and their work run out while the session still exists. Then the scope
    // is closed and released before the process it was read from, and a second pump runs what the
    // closing left behind.
    ~ContactPagesTest() override {
        while (navigator.depth() > 1) navigator.pop();
        clock.pump();
        scope->close();
        scope.reset();
        process.reset();
        clock.pump();
        // Carries out pending deleteLater() calls now, without waiting for an event loop to reach
        // them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Chooses the reply by path. On the details path GET reads, and a request with another method
    // is recorded as a write. An unlisted path gets a 404, so an unexpected request shows up as a
    // failure in the page.
    std::optional<network::HttpReply> answer(const network::HttpRequest& request) {
        const QString path = request.url.path();
        const QByteArray method = request.method;
        const Json bia = {{"id", "u2"}, {"name", "Bia"}, {"phone", "+5511987654321"}, {"phoneStatus", "verified"}};
        if (path == QStringLiteral("/api/v1/contacts/resolve")) return FakeHttpClient::json(200, {{"contact", bia}});
        if (path == QStringLiteral("/api/v1/contacts/add")) return FakeHttpClient::json(200, {{"contact", bia}});
        if (path == QStringLiteral("/api/v1/contacts/u2/details")) {
            if (method == "GET") return FakeHttpClient::json(200, {{"familyName", "Souza"}, {"phone", "+5511987654321"}});
            written.push_back(Json::parse(request.body.toStdString()));
            return FakeHttpClient::json(200, Json::object());
        }
        return FakeHttpClient::json(404, {{"error", {{"code", "NOT_FOUND"}}}});
    }

    // Gives null when there is no route, when the route has no model argument, or when the model
    // is of another type. Tests therefore also use it to check which page is on top.
    template <class Model>
    Model* top() {
        const auto route = navigator.current();
        if (!route) return nullptr;
        return qobject_cast<Model*>(route->arguments().value(QStringLiteral("model")).value<QObject*>());
    }

    async::FakeClock clock;
    std::shared_ptr<auth::testing::ScriptedSecureStore> secure = std::make_shared<auth::testing::ScriptedSecureStore>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    std::unique_ptr<state::ProviderContainer> process;
    std::shared_ptr<auth::SessionScope> scope;
    navigation::Navigator navigator;
    // Bodies sent to the details path, in order of arrival.
    std::vector<Json> written;
};

// Look up, add with a name, edit the details: each page answers its opener, the saved edit
// closes the editor too, and the editor answers the added person.
TEST_F(ContactPagesTest, AddingAndEditingAnswerTheAddedContact) {
    ContactPages pages(*process, navigator);
    // The task stays open as long as the editor does; its result is checked only at the end of the
    // test.
    auto opened = launch(pages.openContactEditor());
    clock.pump();
    auto* editor = top<ContactEditorPageModel>();
    ASSERT_TRUE(editor);
    editor->setFirstName(QStringLiteral("Beatriz"));
    editor->setPhoneOrLink(QStringLiteral("+55 11 98765-4321"));
    editor->resolve();
    clock.pump();
    ASSERT_TRUE(editor->hasMatch()) << editor->message().toStdString();
    editor->add();
    clock.pump();
    ASSERT_TRUE(editor->added()) << editor->message().toStdString();
    EXPECT_EQ(editor->message(), QString());
    ASSERT_EQ(written.size(), 1u);
    // The typed first name is joined with the family name the server already held, so adding does
    // not wipe it. Empty fields are sent as null rather than left out. An ordered_json comparison
    // also takes the order of the fields into account.
    EXPECT_EQ(written[0], (Json{{"givenName", "Beatriz"}, {"familyName", "Souza"}, {"alias", nullptr},
                             {"birthday", nullptr}, {"privatePhone", nullptr}}));

    editor->editContact();
    clock.pump();
    auto* personal = top<ContactPersonalEditorModel>();
    ASSERT_TRUE(personal);
    // This is the name from the contact's account, not the "Beatriz" typed for it above.
    EXPECT_EQ(personal->contactName(), QStringLiteral("Bia"));
    EXPECT_EQ(personal->accountPhone(), QStringLiteral("+5511987654321"));
    personal->setAlias(QStringLiteral("bibi"));
    personal->save();
    clock.pump();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1]["alias"], "bibi");

    // The test closed neither page itself: the save did. The outer optional says whether the task
    // gave a value, the inner one whether that value is a contact.
    ASSERT_TRUE(opened->done);
    ASSERT_TRUE(opened->value && opened->value->has_value());
    EXPECT_EQ((*opened->value)->id, QStringLiteral("u2"));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(ContactPagesTest, LeavingAnswersNothingAndNoSessionOpensNothing) {
    ContactPages pages(*process, navigator);
    auto opened = launch(pages.openContactEditor());
    clock.pump();
    ASSERT_TRUE(top<ContactEditorPageModel>());
    pages.back();
    clock.pump();
    ASSERT_TRUE(opened->done);
    // Holds both when the task gave no value and when it gave an empty one.
    EXPECT_FALSE(opened->value && opened->value->has_value());

    // Signing out takes the page's work away from it.
    auto again = launch(pages.openContactEditor());
    clock.pump();
    auto* editor = top<ContactEditorPageModel>();
    ASSERT_TRUE(editor);
    // Signing out takes two steps here, because the fixture drives the scope by hand: the sign-in
    // state changes, then the scope is told that nobody is signed in.
    process->read(fakeSignInProvider.controller).set(auth::AuthState::signedOut());
    scope->follow(std::nullopt);
    clock.pump();
    // The page is still on the navigator, so its model can be read until back() removes it.
    EXPECT_TRUE(editor->sessionEnded());
    pages.back();
    clock.pump();

    // With no session the task ends at once with no contact, and the depth of 1 shows that no page
    // was pushed.
    auto none = launch(pages.openContactEditor());
    clock.pump();
    ASSERT_TRUE(none->done);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_FALSE(none->value && none->value->has_value());
}

}  // namespace
}  // namespace trivalo::contacts
