/*
 * Runs the contact directory and the personal-details calls against a development server, so
 * requests, answers and stored state are the server's own. SetUp signs Ana in, builds the app's
 * container with its overrides and lets the session scope follow her identity; the tests then read
 * the directory, the client and the session guard from that scope's container. Server state is
 * arranged through the /__dev routes, and the other people act through the public routes with
 * their own tokens. Results are awaited with waitForTask, while expected failures go through
 * failureIn or outcomeOf, which turn them into short texts to compare.
 */
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_links.h"
#include "features/contacts/data/contact_personal_details.h"

#include "contact_test_support.h"
#include "core/platform/file_locations.h"
#include "core/platform/platform_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"
#include "support/api_mode_overrides.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using testing::failureOf;
using trivalo::testing::waitForTask;
using trivalo::testing::waitUntil;

// get<std::string>() throws when the value is not a JSON string, so an id or token that came back
// as null ends the test here and does not travel on as an empty string.
QString text(const Json& json) { return QString::fromStdString(json.get<std::string>()); }

// Ana signed in as the app does it, with her session's directory and client; the people she
// meets are seeded on the server and act through its routes with their own tokens.
class ContactDirectoryDevServerTest : public ::testing::Test {
protected:
    // The order runs from the server inwards: account and login, the other people, the app's
    // container, the stored session, then the scope. A failed ASSERT returns from here and skips
    // the test body, but TearDown still runs, possibly with a null scope.
    void SetUp() override {
        // Ana signs in with a password, so her session holds a refresh token as the app's does.
        const auto account =
            server.control("POST", QStringLiteral("/__dev/accounts"),
                           Json{{"name", "Ana"}, {"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(account.status, 201) << account.body.dump();
        const auto login = server.control("POST", QStringLiteral("/api/v1/auth/login"),
                                          Json{{"email", "ana@example.test"}, {"password", "s3cret-pass"}});
        ASSERT_EQ(login.status, 200) << login.body.dump();
        ana.id = text(login.body["user"]["id"]);
        ana.accessToken = text(login.body["accessToken"]);
        // Bruno's number is proven and Carla's is only declared. The tests lean on that
        // difference: a lookup marks Carla's number as declared, and a card shows Bruno's number
        // but not hers.
        bruno = server.seedUser(QStringLiteral("bruno"),
                                {{"displayName", "Bruno Reis"}, {"phone", brunoPhone}, {"phoneVerified", true}});
        carla = server.seedUser(QStringLiteral("carla"), {{"displayName", "Carla"}, {"phone", carlaPhone}});
        // The local name hides the member of the same name, even in its own initializer, hence
        // `this->files`. The folder is created before anything is read from the container.
        const auto files = std::make_shared<platform::FileLocations>(this->files.path());
        QDir().mkpath(files->applicationSupport());
        std::vector<state::Override> overrides = trivalo::testing::apiModeOverrides(server, ana.accessToken);
        overrides.push_back(state::overrideWithValue(platform::fileLocationsProvider, files));
        // The lambda reads the member when the provider is computed, not now. Each later change to
        // authState is therefore followed by an invalidate that makes the provider read it again.
        overrides.push_back(
            state::overrideWith(auth::sessionAuthStateProvider, [this](state::Ref&) { return authState; }));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        scope = container->read(auth::sessionScopeProvider);
        const std::shared_ptr<auth::SessionStore> sessions = container->read(auth::sessionStoreProvider);
        // The tokens are saved before the session is created. The generation that comes back then
        // goes into both the auth state and the identity given to the scope, so the two name the
        // same session.
        waitForTask(sessions->saveTokens(ana.accessToken, text(login.body["refreshToken"])));
        const auth::StoredAuthenticatedSession stored = waitForTask(sessions->createAuthenticatedSession(ana.id));
        authState = auth::AuthState::signedIn(ana.id, stored.generation);
        container->invalidate(auth::sessionAuthStateProvider);
        scope->follow(auth::AuthenticatedSessionIdentity{ana.id, stored.generation});
        // The helpers below dereference scope->container() without a check, so a scope that opened
        // no container has to stop the test here.
        ASSERT_NE(scope->container(), nullptr);
    }

    void TearDown() override {
        // The scope came out of the container, so it is closed while the container still exists.
        // It is null when SetUp stopped early.
        if (scope) scope->close();
        container.reset();
    }

    // The reference is into an object the session's container provides, so it is meant for use
    // within one statement. A test that needs the directory beyond a sign-out holds the shared_ptr
    // itself.
    ContactDirectory& directory() { return *scope->container()->read(contactDirectoryProvider); }
    std::shared_ptr<network::ApiClient> client() { return scope->container()->read(auth::authApiClientProvider); }
    network::IsCurrent isCurrent() { return scope->container()->read(auth::sessionGuardProvider).predicate(); }
    QUrl linkOrigin() { return container->read(contactLinkOriginProvider); }

    // What a call against the server raised; none when it succeeded.
    template <class T>
    std::exception_ptr failureIn(QCoro::Task<T> task) {
        // The task is launched and then watched through its outcome, because waiting on it
        // directly would throw the very error the caller wants to inspect. The check is an EXPECT
        // since an ASSERT cannot be used in a function that returns a value.
        auto outcome = auth::testing::launch(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
        return outcome->error;
    }

    // How a call against the server ended ("ok", "api: <code>", "format: <text>", ...).
    template <class T>
    std::string outcomeOf(QCoro::Task<T> task) {
        // Only the error is carried over into an Outcome<void>; the task's value is dropped. That
        // gives tasks of different result types the same text form.
        return failureOf(testing::Outcome<void>{true, true, failureIn(std::move(task))});
    }

    template <class T>
    static QCoro::Task<T> awaited(async::Future<T> future) {
        // Turns a provider's future into a task, the form waitForTask takes. The future is a
        // by-value parameter, so it lives in the coroutine's frame until the await is over.
        co_return co_await future;
    }

    // Puts these people among Ana's contacts.
    void seedContacts(const QList<QString>& ids) {
        // Starting from an explicit array makes an empty list of ids go out as [] and not as null.
        Json contacts = Json::array();
        for (const QString& id : ids) contacts.push_back(id.toStdString());
        control(QStringLiteral("/__dev/contacts"),
                Json{{"directories", Json::array({Json{{"userId", ana.id.toStdString()}, {"contacts", contacts}}})}});
    }

    // Returning void is what allows the ASSERT. It ends this helper only, so a calling test
    // carries on with its next line, marked as failed.
    void control(const QString& path, const Json& body) {
        const auto answer = server.control("POST", path, body);
        ASSERT_LT(answer.status, 300) << path.toStdString() << ": " << answer.body.dump();
    }

    // The request carries the given person's access token, so the server takes that person as the
    // caller, not the signed-in app. A status of 300 or more is recorded as a failure and the body
    // is still returned.
    Json as(const trivalo::testing::SeededUser& user, const QByteArray& method, const QString& path,
            const Json& body = nullptr) {
        const auto answer = server.control(method, path, body, user.accessToken);
        EXPECT_LT(answer.status, 300) << path.toStdString() << ": " << answer.body.dump();
        return answer.body;
    }

    // The contact link the server hands `user`, as the app reads it.
    ContactLookup linkOf(const trivalo::testing::SeededUser& user) {
        // The URL goes through the app's own parser, with no country because a link holds no local
        // number to complete. If it does not parse as a token link, the failure is recorded and an
        // empty lookup is returned so that the function still has a value to give.
        const Json shared = as(user, "POST", QStringLiteral("/api/v1/contacts/share-link"), Json::object());
        const std::optional<ContactLookup> lookup =
            ContactLookup::parse(text(shared["url"]), linkOrigin(), std::nullopt);
        EXPECT_TRUE(lookup && lookup->kind == ContactLookupKind::token) << shared.dump();
        return lookup.value_or(ContactLookup{});
    }

    // The tests rely on the server keeping one direct conversation per pair: asking again, from
    // either side, gives the same id. That makes this helper usable for comparing ids as well as
    // for opening a conversation.
    QString directConversation(const trivalo::testing::SeededUser& from, const QString& to) {
        return text(as(from, "POST", QStringLiteral("/api/v1/conversations/direct"),
                       Json{{"recipientId", to.toStdString()}})["id"]);
    }

    // The body is taken by value so that the two fields can be added to it. The counter gives c-1,
    // c-2 and so on, so two messages with the same text still have different client ids.
    Json send(const trivalo::testing::SeededUser& from, const QString& conversationId, Json body) {
        body["conversationId"] = conversationId.toStdString();
        body["clientId"] = QStringLiteral("c-%1").arg(++sent).toStdString();
        return as(from, "POST", QStringLiteral("/api/v1/messages"), body);
    }

    // Keeps the order of the contacts, so a comparison with a list of ids checks the sorting too.
    QList<QString> idsOf(const QList<Contact>& contacts) {
        QList<QString> ids;
        for (const Contact& contact : contacts) ids.append(contact.id);
        return ids;
    }

    const std::string brunoPhone = "+5511987650001";
    const std::string carlaPhone = "+5511987650002";
    // Members are destroyed in reverse order, so the container and the scope go before the server
    // and the folder they work with.
    QTemporaryDir files;
    trivalo::testing::DevServer server;
    trivalo::testing::SeededUser ana, bruno, carla;
    auth::AuthState authState = auth::AuthState::signedOut();
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<auth::SessionScope> scope;
    int sent = 0;
};

// An access token that expired is renewed once and the request repeated, by the directory and by
// the personal details alike, instead of reading as an ended session.
TEST_F(ContactDirectoryDevServerTest, AnExpiredAccessTokenIsRenewed) {
    seedContacts({bruno.id});
    const auto expire = [&] {
        control(QStringLiteral("/__dev/expire-access-tokens"), Json{{"userId", ana.id.toStdString()}});
    };
    // The count is kept by the server, so it also reveals a second refresh that the client would
    // not report.
    const auto refreshes = [&] {
        return server.control("GET", QStringLiteral("/__dev/auth-state")).body["refreshRequests"];
    };

    expire();
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), QList<QString>{bruno.id})
        << server.stderrTail().toStdString();
    // The login does not count as a refresh, so one renewal per expiry reads 1, 2 and 3 over this
    // test. A request that renewed twice would already show 2 here.
    EXPECT_EQ(refreshes(), 1);

    expire();
    const std::optional<ContactPersonalDetails> read =
        waitForTask(awaited(scope->container()->read(contactPersonalDetailsProvider(bruno.id))));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->phone, QString::fromStdString(brunoPhone));
    EXPECT_EQ(refreshes(), 2);

    expire();
    ContactPersonalDetails nickname;
    nickname.alias = QStringLiteral("Bru");
    waitForTask(updateContactDetails(client(), bruno.id, nickname, isCurrent()));
    EXPECT_EQ(refreshes(), 3);
    // The tokens were replaced three times, and that must not count as a change of session: the
    // guard still answers that Ana's session is current.
    EXPECT_TRUE(directory().isCurrent());
}

// Ana signs out while a read of her contacts is out: the read ends as the ended session, never
// with her contacts, and nothing more is sent for her.
TEST_F(ContactDirectoryDevServerTest, ASignOutWhileAReadIsOutHandsOutNothing) {
    seedContacts({bruno.id});
    // Held by its own pointer so that the calls after the sign-out reach the directory of Ana's
    // session without asking scope->container() again.
    const std::shared_ptr<ContactDirectory> held = scope->container()->read(contactDirectoryProvider);
    // Launched and not awaited, so the sign-out below happens before the test has looked at any
    // answer. The sign-out repeats the steps of SetUp: change the member, invalidate the provider,
    // tell the scope.
    auto reading = auth::testing::launch(held->list());
    authState = auth::AuthState::signedOut();
    container->invalidate(auth::sessionAuthStateProvider);
    scope->follow(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reading->done; }));
    EXPECT_EQ(failureOf(testing::Outcome<void>{true, true, reading->error}), testing::sessionEnded);
    // The two refusals come from different places. share() is a POST whose first check is left to
    // the transport, which has its own code; frequent() is a read and is stopped by the
    // directory's guard.
    EXPECT_EQ(outcomeOf(held->share()), "api: MUTATION_SUPERSEDED");
    EXPECT_EQ(outcomeOf(held->frequent()), testing::sessionEnded);
}

// resolve only looks a number up, and add takes the same lookup again together with the id of the
// person shown. That id is what lets the server notice that the number has moved in between.
TEST_F(ContactDirectoryDevServerTest, AddsAPersonByPhoneNumberAndRefusesANumberThatChangedHands) {
    // Typed as a Brazilian user types it, without the country code.
    const std::optional<ContactLookup> typed =
        ContactLookup::parse(QStringLiteral("(11) 98765-0001"), linkOrigin(), QStringLiteral("BR"));
    // With BR as the country, "(11) 98765-0001" becomes +5511987650001, the number Bruno was
    // seeded with.
    ASSERT_TRUE(typed);
    const std::optional<DirectoryMatch> found = waitForTask(directory().resolve(*typed));
    ASSERT_TRUE(found) << server.stderrTail().toStdString();
    EXPECT_EQ(found->contact.id, bruno.id);
    EXPECT_EQ(found->contact.name, QStringLiteral("Bruno Reis"));
    EXPECT_FALSE(found->phoneDeclared);
    EXPECT_EQ(found->phone, QString::fromStdString(brunoPhone));

    // Built directly, without parse, because the number is already in its full international form.
    const ContactLookup declared{ContactLookupKind::phone, QString::fromStdString(carlaPhone)};
    const std::optional<DirectoryMatch> unproven = waitForTask(directory().resolve(declared));
    ASSERT_TRUE(unproven);
    EXPECT_EQ(unproven->contact.id, carla.id);
    EXPECT_TRUE(unproven->phoneDeclared);
    // A number nobody has is an empty result, not a failure.
    EXPECT_FALSE(
        waitForTask(directory().resolve(ContactLookup{ContactLookupKind::phone, QStringLiteral("+5511900009999")})));

    const std::optional<Contact> added = waitForTask(directory().add(*typed, bruno.id));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id, bruno.id);
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), QList<QString>{bruno.id});

    // Carla's number passes to Dora between the lookup and the add: the server refuses to add
    // someone whose name Ana never saw, and nobody is added.
    const auto dora = server.seedUser(QStringLiteral("dora"), {{"displayName", "Dora"}});
    // The number is cleared on Carla first and then given to Dora as proven. The unchanged
    // `declared` lookup now leads to Dora, while the id passed to add is still Carla's.
    control(QStringLiteral("/__dev/phone/status"), Json{{"userId", carla.id.toStdString()}, {"phone", nullptr}});
    control(QStringLiteral("/__dev/phone/status"),
            Json{{"userId", dora.id.toStdString()}, {"phone", carlaPhone}, {"verified", true}});
    EXPECT_EQ(outcomeOf(directory().add(declared, carla.id)), "api: CONTACT_CHANGED");
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), QList<QString>{bruno.id});
}

TEST_F(ContactDirectoryDevServerTest, AddsThePersonBehindAContactLinkInEitherForm) {
    const ContactLookup web = linkOf(bruno);
    const std::optional<DirectoryMatch> found = waitForTask(directory().resolve(web));
    ASSERT_TRUE(found) << server.stderrTail().toStdString();
    EXPECT_EQ(found->contact.id, bruno.id);
    const std::optional<Contact> added = waitForTask(directory().add(web, bruno.id));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, QStringLiteral("Bruno Reis"));

    // From here on the server hands out links in its other form. linkOf checks that they still
    // parse to a token, so add needs no knowledge of the form.
    control(QStringLiteral("/__dev/contacts"), Json{{"shareLink", {{"form", "scheme"}}}});
    const ContactLookup scheme = linkOf(carla);
    EXPECT_EQ(waitForTask(directory().add(scheme, carla.id))->id, carla.id);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), (QList<QString>{bruno.id, carla.id}));

    // A link that came back as another person is not taken for the one Ana confirmed.
    const auto dora = server.seedUser(QStringLiteral("dora"), {{"displayName", "Dora"}});
    // This mismatch is found by the app, hence a format failure. An add by token sends no
    // confirmed id, so the server answers with Dora and the directory compares her id with
    // Bruno's. An add by phone sends the id and is refused by the server as CONTACT_CHANGED.
    EXPECT_EQ(outcomeOf(directory().add(linkOf(dora), bruno.id)),
              "format: " + contact_texts::otherPerson.toStdString());
}

// Ana's own link, fresh on every call, is one this build accepts, and it leads others to her.
TEST_F(ContactDirectoryDevServerTest, TheOwnLinkIsFreshEachTimeAndLeadsToTheUser) {
    const QUrl first = waitForTask(directory().share());
    const QUrl second = waitForTask(directory().share());
    EXPECT_NE(first, second);
    // The token is taken out with the app's own parser and then resolved by Bruno, so the link is
    // checked from the giving and the receiving side.
    const std::optional<QString> token = contactLinkToken(first, linkOrigin());
    ASSERT_TRUE(token) << first.toString().toStdString();
    const Json resolved =
        as(bruno, "POST", QStringLiteral("/api/v1/contacts/resolve"), Json{{"token", token->toStdString()}});
    EXPECT_EQ(resolved["contact"]["id"], ana.id.toStdString());
}

TEST_F(ContactDirectoryDevServerTest, PagesThroughTheContactsAndReadsTheFrequentOnes) {
    // Built in the order the server is expected to sort by, because the whole list is later
    // compared with what the paging gathered.
    QList<QString> seeded{bruno.id, carla.id};
    for (const char* name : {"davi", "elisa", "fabio"}) {
        seeded.append(server.seedUser(QString::fromLatin1(name), {{"displayName", std::string(name)}}).id);
    }
    control(QStringLiteral("/__dev/contacts"), Json{{"pageSize", 2}});
    seedContacts(seeded);

    QList<QString> listed;
    std::optional<QString> cursor;
    int pages = 0;
    // An empty cursor asks for the first page. The limit ends the loop after ten pages should the
    // server keep giving cursors.
    do {
        const DirectoryPage page = waitForTask(directory().list(cursor));
        listed.append(idsOf(page.items));
        cursor = page.nextCursor;
    } while (cursor && ++pages < 10);
    // Five contacts at two a page come as 2, 2 and 1. The counter goes up only when a cursor
    // follows: 1 after the first page, 2 after the second, and the third has no cursor, so it
    // stays at 2.
    EXPECT_EQ(pages, 2);
    // By name as the server sorts: "Bruno Reis", "Carla", then the lower-case seeded names.
    EXPECT_EQ(listed, seeded);

    // As cards: the public name beside the name, and only a proven number.
    const ShareablePage cards = waitForTask(directory().listShareable());
    // The page size of 2 set above still holds, so the first page has two of the five cards and a
    // cursor for the rest.
    ASSERT_EQ(cards.items.size(), 2);
    EXPECT_EQ(cards.items[0].publicName, QStringLiteral("Bruno Reis"));
    EXPECT_EQ(cards.items[0].phone, QString::fromStdString(brunoPhone));
    EXPECT_EQ(cards.items[1].phone, std::nullopt);
    EXPECT_TRUE(cards.nextCursor);

    // Frequent: the peers of Ana's direct conversations, most messages first.
    const QString withCarla = directConversation(ana, carla.id);
    const QString withBruno = directConversation(ana, bruno.id);
    // Carla's conversation is opened and written to first, so an order by age would put her ahead.
    // By count Bruno leads with 2 messages to 1, and his two were sent by him, so the peer's own
    // messages count.
    send(ana, withCarla, Json{{"content", "oi"}});
    for (int i = 0; i < 2; ++i) send(bruno, withBruno, Json{{"content", "olá"}});
    EXPECT_EQ(idsOf(waitForTask(directory().frequent())), (QList<QString>{bruno.id, carla.id}));
}

TEST_F(ContactDirectoryDevServerTest, SavesAndDeletesThePersonalDetails) {
    seedContacts({bruno.id});
    state::ProviderContainer& session = *scope->container();
    // Invalidating first makes each call ask the server again; otherwise the provider could hand
    // back the value it read before the last change.
    const auto details = [&] {
        session.invalidate(contactPersonalDetailsProvider(bruno.id));
        return waitForTask(awaited(session.read(contactPersonalDetailsProvider(bruno.id))));
    };
    // A contact with nothing filled in yet still has details: his own proven number and no other
    // field.
    ContactPersonalDetails expected;
    expected.phone = QString::fromStdString(brunoPhone);
    ASSERT_EQ(details(), expected) << server.stderrTail().toStdString();

    ContactPersonalDetails all;
    all.givenName = QStringLiteral("Bruno");
    all.familyName = QStringLiteral("do Café");
    all.alias = QStringLiteral("Bru");
    all.birthday = QStringLiteral("1990-02-28");
    all.privatePhone = QStringLiteral("+351912345678");
    waitForTask(updateContactDetails(client(), bruno.id, all, isCurrent()));
    // `all` leaves `phone` unset, and the server still reports Bruno's own number there. The
    // number Ana noted herself is the separate privatePhone.
    ContactPersonalDetails stored = all;
    stored.phone = QString::fromStdString(brunoPhone);
    EXPECT_EQ(details(), stored);
    // The chosen name is the one the directory then lists.
    EXPECT_EQ(waitForTask(directory().list()).items.value(0).name, QStringLiteral("Bruno do Café"));

    // Fields left empty are cleared on the server, not kept.
    ContactPersonalDetails fewer;
    fewer.alias = QStringLiteral("Bru");
    waitForTask(updateContactDetails(client(), bruno.id, fewer, isCurrent()));
    expected.alias = fewer.alias;
    EXPECT_EQ(details(), expected);
    // With the given and family names cleared, the list falls back to the name Bruno uses himself.
    // The alias that is still stored does not take its place.
    EXPECT_EQ(waitForTask(directory().list()).items.value(0).name, QStringLiteral("Bruno Reis"));

    // A number the server does not take as international is refused, and nothing changes.
    ContactPersonalDetails local = fewer;
    local.privatePhone = QStringLiteral("987650001");
    EXPECT_EQ(outcomeOf(updateContactDetails(client(), bruno.id, local, isCurrent())), "api: VALIDATION_ERROR");
    EXPECT_EQ(details(), expected);

    waitForTask(removePersonalContact(client(), bruno.id, isCurrent()));
    // An empty result means that the person is not a contact, unlike a contact whose fields are
    // empty.
    EXPECT_EQ(details(), std::nullopt);
    EXPECT_TRUE(waitForTask(directory().list()).items.isEmpty());
    // Removing is not repeatable without notice: a second removal fails, so a caller that retries
    // has to expect this code.
    EXPECT_EQ(outcomeOf(removePersonalContact(client(), bruno.id, isCurrent())), "api: CONTACT_NOT_FOUND");
}

TEST_F(ContactDirectoryDevServerTest, ReadsSavesAndOpensAContactCardReceivedInAMessage) {
    const QString conversation = directConversation(bruno, ana.id);
    const Json card = send(bruno, conversation, Json{{"contactCard", {{"userId", carla.id.toStdString()}}}});
    const QString messageId = text(card["id"]);
    // An ordinary message in the same conversation, used below to show that a readable message
    // without a card has its own failure.
    const Json plain = send(bruno, conversation, Json{{"content", "sem cartão"}});

    const SharedContactCard read = waitForTask(directory().sharedContact(messageId, carla.id));
    // The read saves nothing, so the last field is false. Carla's number is only declared, which
    // is why the card has none.
    EXPECT_EQ(read, (SharedContactCard{std::nullopt, QStringLiteral("Carla"), std::nullopt, false}))
        << server.stderrTail().toStdString();
    // Read as another person's card, it is refused, as the read's own failure.
    const std::exception_ptr misread = failureIn(directory().sharedContact(messageId, bruno.id));
    ASSERT_TRUE(misread);
    // The exception is rethrown to reach its cause. failureOf would show just the network text,
    // which does not tell a refused card from an unreachable server.
    try {
        std::rethrow_exception(misread);
    } catch (const network::ApiException& failure) {
        EXPECT_EQ(failure.kind(), network::ApiErrorKind::network);
        EXPECT_EQ(failure.cause(), contact_texts::invalidCard);
    } catch (...) {
        ADD_FAILURE() << "not refused as the read's failure";
    }
    EXPECT_EQ(outcomeOf(directory().sharedContact(text(plain["id"]), carla.id)), "api: CONTACT_CARD_NOT_FOUND");

    // The third argument turns the read into a save: Carla becomes a contact, and a later plain
    // read of the same card reports her as saved.
    const SharedContactCard saved = waitForTask(directory().sharedContact(messageId, carla.id, true));
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), QList<QString>{carla.id});
    EXPECT_TRUE(waitForTask(directory().sharedContact(messageId, carla.id)).saved);

    // From the card, the conversation with its person.
    const Conversation withCarla = waitForTask(directory().openSharedChat(messageId, carla.id));
    // Asked from Carla's side, the server names the same conversation, so opening the chat from
    // the card did not create a second one.
    EXPECT_EQ(withCarla.id, directConversation(carla, ana.id));
    EXPECT_FALSE(withCarla.isGroup());

    // The card of a proven number carries the number.
    const Json brunoCard =
        send(carla, directConversation(carla, ana.id), Json{{"contactCard", {{"userId", bruno.id.toStdString()}}}});
    EXPECT_EQ(waitForTask(directory().sharedContact(text(brunoCard["id"]), bruno.id)).phone,
              QString::fromStdString(brunoPhone));
}

TEST_F(ContactDirectoryDevServerTest, OpensTheChatBehindALinkAndSavesItsPeer) {
    const ContactLookup link = linkOf(bruno);
    // Takes the bare token, not the whole lookup. Opening the chat does not make Bruno a contact;
    // that takes the separate save below.
    const OpenedContactChat opened = waitForTask(directory().openChat(link.value));
    EXPECT_EQ(opened.peer.id, bruno.id);
    EXPECT_FALSE(opened.conversation.isGroup());
    EXPECT_FALSE(opened.saved);
    const QString conversation = opened.conversation.id;
    // The same conversation Bruno has with Ana.
    EXPECT_EQ(directConversation(bruno, ana.id), conversation);

    EXPECT_FALSE(waitForTask(directory().isConversationContactSaved(conversation)));
    // Only the conversation is named here. Its peer is the one who ends up among the contacts, as
    // the list shows afterwards.
    waitForTask(directory().saveConversationContact(conversation));
    EXPECT_TRUE(waitForTask(directory().isConversationContactSaved(conversation)));
    EXPECT_TRUE(waitForTask(directory().openChat(link.value)).saved);
    EXPECT_EQ(idsOf(waitForTask(directory().list()).items), QList<QString>{bruno.id});

    // A link its owner revoked, and one nobody ever had.
    control(QStringLiteral("/__dev/contacts"),
            Json{{"links", {{{"token", link.value.toStdString()}, {"revoked", true}}}}});
    // Has the shape of a real token, 24 characters, a dot and 32 more, so the refusal is about an
    // unknown link and not about a malformed one.
    const std::string unknown = std::string(24, 'a') + "." + std::string(32, 'B');
    const struct {
        std::string token;
        std::string outcome;
        int status;
    } refused[] = {{link.value.toStdString(), "api: CONTACT_LINK_REVOKED", 403},
                   {unknown, "api: CONTACT_LINK_NOT_FOUND", 404}};
    for (const auto& each : refused) {
        SCOPED_TRACE(each.token);
        const std::exception_ptr failure = failureIn(directory().openChat(QString::fromStdString(each.token)));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failureOf(testing::Outcome<void>{true, true, failure}), each.outcome);
        // Rethrown only for the HTTP status, which the outcome text leaves out. Another kind of
        // exception has already failed the comparison above, so the last handler adds nothing.
        try {
            std::rethrow_exception(failure);
        } catch (const network::ApiException& refusal) {
            EXPECT_EQ(refusal.statusCode(), each.status);
        } catch (...) {
        }
    }
    // A conversation Ana is not in reads as unknown.
    EXPECT_EQ(outcomeOf(directory().isConversationContactSaved(directConversation(bruno, carla.id))),
              "api: CONVERSATION_NOT_FOUND");
}

}  // namespace
}  // namespace trivalo::contacts
