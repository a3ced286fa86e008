/*
 * Runs the contacts clients through a session scope against a scripted HTTP server, then checks
 * the phone address book and the contact link sources by themselves. The session tests share a
 * fixture that seeds access token a1, while its server accepts only a2 and hands that out on the
 * refresh path, so a test's first request meets a 401 and a renewal. A test launches tasks, pumps
 * the fake clock to let them run, and then reads their outcomes and the list of sent requests.
 * Replies can be held back by path, which keeps calls waiting while the session changes.
 */
#include "features/contacts/application/contact_providers.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"
#include "features/contacts/data/phone_address_book.h"

#include "core/config/app_environment_providers.h"
#include "core/config/server_access_providers.h"
#include "core/platform/device_region_client.h"
#include "core/platform/event_channel.h"
#include "core/platform/local_channel_link.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/session/session_store.h"
#include "core/state/provider_container.h"
#include "features/auth/auth_fakes.h"
#include "features/contacts/contact_test_support.h"
#include "support/fake_clock.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QSet>

namespace trivalo::contacts {
namespace {

using Json = nlohmann::ordered_json;
using auth::testing::FakeHttpClient;
using auth::testing::launch;
using testing::failureOf;
using testing::sessionEnded;
using testing::settled;

QByteArray authorization(const network::HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") return value;
    }
    return {};
}

// The contacts clients as the signed-in session builds them, over a server whose first access
// token has expired.
class ContactSessionTest : public ::testing::Test {
protected:
    // The responder is set before the process and the scope exist, so no request can go out
    // without it. Identity ana with number 1 repeats the user and generation that
    // signedInProcess() writes to the secure store.
    ContactSessionTest() {
        http->autoAnswer = [this](const network::HttpRequest& request) { return answer(request); };
        process = testing::signedInProcess(clock, secure, http);
        scope = std::make_unique<auth::SessionScope>(*process);
        scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("ana"), 1});
    }

    ~ContactSessionTest() override { scope->close(); }

    std::optional<network::HttpReply> answer(const network::HttpRequest& request) {
        const QString path = request.url.path();
        // Comes before the token check because a renewal is asked for while only a1 is known;
        // behind that check it would get a 401 and a2 could not be issued.
        if (path.endsWith(QStringLiteral("/auth/refresh"))) {
            return FakeHttpClient::json(200, {{"accessToken", "a2"}, {"refreshToken", "r2"}, {"user", {{"id", "ana"}}}});
        }
        if (authorization(request) != "Bearer a2") return FakeHttpClient::json(401, {{"error", {{"code", "unauthorized"}}}});
        // No reply leaves the request open, so its caller stays pending. The path is looked up
        // after the token check, so a held path still answers a1 with 401.
        if (held.contains(path)) return std::nullopt;
        if (path == QStringLiteral("/api/v1/contacts") || path == QStringLiteral("/api/v1/contacts/frequent")) {
            return FakeHttpClient::json(200, {{"items", Json::array({{{"id", "u2"}, {"name", "Bia"}}})}});
        }
        if (path == QStringLiteral("/api/v1/contacts/u2/details") && request.method == "GET") {
            return FakeHttpClient::json(200, {{"givenName", "Beatriz"}, {"phone", "+5511987654321"}});
        }
        // Reached by a GET for another contact and by writes to u2: the GET for u3 gives 404, a
        // PUT or DELETE gives 200.
        if (path.endsWith(QStringLiteral("/details"))) {
            return FakeHttpClient::json(request.method == "GET" ? 404 : 200, {{"error", {{"code", "NOT_FOUND"}}}});
        }
        return FakeHttpClient::json(404, {{"error", {{"code", "NOT_FOUND"}}}});
    }

    // Asks the scope on each call, so after follow() with a new identity it gives the new
    // session's container. It needs an open session, as the pointer is dereferenced.
    state::ProviderContainer& session() { return *scope->container(); }

    template <class T>
    std::string outcomeOf(async::Future<T> future) {
        // awaited() turns the future into a task and settled() drops its value, which gives the
        // Outcome<void> that failureOf() reads. A future still waiting after the pump is reported
        // as "pending".
        auto outcome = launch(settled(awaited(future)));
        clock.pump();
        return failureOf(*outcome);
    }
    template <class T>
    static QCoro::Task<T> awaited(async::Future<T> future) {
        co_return co_await future;
    }

    async::FakeClock clock;
    std::shared_ptr<auth::testing::ScriptedSecureStore> secure = std::make_shared<auth::testing::ScriptedSecureStore>();
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    // Declared before scope and so destroyed after it: the scope is built on this container.
    std::unique_ptr<state::ProviderContainer> process;
    std::unique_ptr<auth::SessionScope> scope;
    QSet<QString> held;
};

// An expired access token is renewed once and the request repeated: it no longer reads as an
// ended session.
TEST_F(ContactSessionTest, ReadsRenewAnExpiredTokenThroughTheSession) {
    // list() goes out with a1 and gets 401, the refresh returns a2, and the repeated request gets
    // the page with Bia.
    auto page = launch(session().read(contactDirectoryProvider)->list());
    clock.pump();
    ASSERT_TRUE(page->succeeded()) << page->errorMessage().toStdString();
    EXPECT_EQ(page->value->items.value(0).name, "Bia");
    EXPECT_EQ(http->countTo(QStringLiteral("/auth/refresh")), 1);

    auto frequent = launch(awaited(session().read(frequentContactsProvider)));
    auto details = launch(awaited(session().read(contactPersonalDetailsProvider(QStringLiteral("u2")))));
    auto neverSaved = launch(awaited(session().read(contactPersonalDetailsProvider(QStringLiteral("u3")))));
    clock.pump();
    ASSERT_TRUE(frequent->succeeded() && details->succeeded() && neverSaved->succeeded());
    EXPECT_EQ(frequent->value->value(0).id, "u2");
    EXPECT_EQ((*details->value)->givenName, QStringLiteral("Beatriz"));
    EXPECT_EQ((*details->value)->phone, QStringLiteral("+5511987654321"));
    // Two optionals are nested here: the outer one holds the task's result, the inner one the
    // details, which are empty for u3.
    EXPECT_EQ(*neverSaved->value, std::nullopt) << "a 404 is a contact without details";

    // The user's own id is never asked for.
    const std::size_t sent = http->sent.size();
    // ana is the signed-in user. The read still completes, and the unchanged request count shows
    // that it was settled locally.
    EXPECT_EQ(outcomeOf(session().read(contactPersonalDetailsProvider(QStringLiteral("ana")))), "ok");
    EXPECT_EQ(http->sent.size(), sent);
    EXPECT_EQ(http->countTo(QStringLiteral("/auth/refresh")), 1);
}

TEST_F(ContactSessionTest, DetailsWritesSendTheFiveEditableKeysWhileTheSessionHolds) {
    const auto client = session().read(auth::authApiClientProvider);
    network::IsCurrent guard = session().read(auth::sessionGuardProvider).predicate();
    ContactPersonalDetails details;
    details.givenName = QStringLiteral("Bia");
    // phone is filled in yet absent from the body expected below: it is not among the editable
    // keys. The unset keys go out as null.
    details.phone = QStringLiteral("+5511987654321");
    auto saved = launch(updateContactDetails(client, QStringLiteral("u2"), details, guard));
    // The slash belongs to the id, so it must travel as %2F; otherwise the path would gain a
    // segment.
    auto removed = launch(removePersonalContact(client, QStringLiteral("u/2"), guard));
    clock.pump();
    ASSERT_TRUE(saved->succeeded()) << saved->errorMessage().toStdString();
    ASSERT_TRUE(removed->succeeded()) << removed->errorMessage().toStdString();
    const auto& last = http->sent;
    // Searched by method and from the back, because the list also holds the refresh, the other
    // write and possibly an earlier attempt refused for carrying a1.
    const auto put = std::find_if(last.rbegin(), last.rend(), [](const auto& s) { return s.request.method == "PUT"; });
    ASSERT_NE(put, last.rend());
    EXPECT_EQ(put->request.url.path(QUrl::FullyEncoded), "/api/v1/contacts/u2/details");
    EXPECT_EQ(put->request.body.toStdString(),
              R"({"givenName":"Bia","familyName":null,"alias":null,"birthday":null,"privatePhone":null})");
    const auto del = std::find_if(last.rbegin(), last.rend(), [](const auto& s) { return s.request.method == "DELETE"; });
    ASSERT_NE(del, last.rend());
    // FullyEncoded matters here: the decoded path would read contacts/u/2/details and hide whether
    // the slash was escaped.
    EXPECT_EQ(del->request.url.path(QUrl::FullyEncoded), "/api/v1/contacts/u%2F2/details");

    const std::size_t sent = http->sent.size();
    const std::string changed = "state: " + contact_texts::sessionChanged.toStdString();
    network::IsCurrent ended = [] { return false; };
    auto late = launch(updateContactDetails(client, QStringLiteral("u2"), details, ended));
    auto lateRemoval = launch(removePersonalContact(client, QStringLiteral("u2"), ended));
    clock.pump();
    EXPECT_EQ(failureOf(*late), changed);
    EXPECT_EQ(failureOf(*lateRemoval), changed);
    EXPECT_EQ(http->sent.size(), sent);
}

// Signing in as another user ends the old directory: what it was waiting for never arrives, and
// the new session has a directory of its own.
TEST_F(ContactSessionTest, AnotherSignInEndsTheOldDirectory) {
    // Gets the token renewal out of the way. Otherwise the calls below would meet a 401 before
    // they reach the held paths.
    const auto renew = launch(session().read(contactDirectoryProvider)->frequent());
    clock.pump();
    ASSERT_TRUE(renew->succeeded());

    const std::shared_ptr<ContactDirectory> old = session().read(contactDirectoryProvider);
    held = {QStringLiteral("/api/v1/contacts"), QStringLiteral("/api/v1/contacts/resolve")};
    auto page = launch(settled(old->list()));
    auto lookup = launch(settled(old->resolve(ContactLookup{ContactLookupKind::phone, QStringLiteral("+5511987654321")})));
    clock.pump();
    ASSERT_FALSE(page->done || lookup->done);

    scope->follow(auth::AuthenticatedSessionIdentity{QStringLiteral("rui"), 2});
    clock.pump();
    // The two ends differ: the pending list read reports an ended session, the pending lookup an
    // API error with its own code.
    EXPECT_EQ(failureOf(*page), sessionEnded);
    EXPECT_EQ(failureOf(*lookup), "api: MUTATION_SUPERSEDED");
    EXPECT_FALSE(old->isCurrent());

    const std::size_t sent = http->sent.size();
    // A call begun after the switch is turned down before any request goes out, not merely ignored
    // when its answer comes.
    auto afterwards = launch(settled(old->list()));
    clock.pump();
    EXPECT_EQ(failureOf(*afterwards), sessionEnded);
    EXPECT_EQ(http->sent.size(), sent);
    const std::shared_ptr<ContactDirectory> fresh = session().read(contactDirectoryProvider);
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->isCurrent());
}

// Plays the device's contact form: it keeps each entry as received and reports true, which save()
// hands back as its own result.
class RecordingAddressBook final : public AddressBookService {
public:
    QCoro::Task<bool> openNewContactForm(AddressBookEntry entry) override {
        entries.push_back(std::move(entry));
        co_return true;
    }
    std::vector<AddressBookEntry> entries;
};

TEST(PhoneAddressBookTest, IsAbsentOnTheDesktopAndFillsOnlyWhatItIsGiven) {
    async::FakeClock clock;
    state::ProviderContainer process;
    const auto book = process.read(phoneAddressBookProvider);
    EXPECT_FALSE(book->isAvailable());
    auto refused = launch(book->save(QStringLiteral("Ana"), QStringLiteral("+5511987654321")));
    clock.pump();
    ASSERT_TRUE(refused->failed());
    EXPECT_THROW(std::rethrow_exception(refused->error), AddressBookUnavailable);

    auto service = std::make_shared<RecordingAddressBook>();
    const PhoneAddressBook device(service);
    const QUrl link(QStringLiteral("trivalo://contact/x"));
    auto full = launch(device.save(QStringLiteral("Ana Souza"), QStringLiteral("+5511987654321"), link));
    // A null name, no phone and the defaulted link must come out equal to a default entry, with
    // nothing made up for the gaps.
    auto bare = launch(device.save(QString(), std::nullopt));
    clock.pump();
    EXPECT_TRUE(device.isAvailable());
    EXPECT_TRUE(full->succeeded() && *full->value);
    ASSERT_EQ(service->entries.size(), 2u);
    EXPECT_EQ(service->entries[0], (AddressBookEntry{QStringLiteral("Ana Souza"), QStringLiteral("+5511987654321"), link}));
    EXPECT_EQ(service->entries[1], AddressBookEntry{});
}

TEST(ContactLinkSourcesTest, TheOriginIsTheApiHostOverHttps) {
    config::AppEnvironment environment = config::AppEnvironment::localDefaults();
    // The scheme becomes https, the host and port 3000 stay, and the path /api/ is dropped.
    environment.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:3000/api/"));
    EXPECT_EQ(contactLinkOrigin(environment), QUrl(QStringLiteral("https://127.0.0.1:3000")));
    environment.apiBaseUrl = QUrl(QStringLiteral("https://api.trivalo.test/"));
    EXPECT_EQ(contactLinkOrigin(environment), QUrl(QStringLiteral("https://api.trivalo.test")));
}

// The host's links reach the app only once somebody listens (the host keeps them until then).
TEST(ContactLinkSourcesTest, LinksFromTheHostArriveAsAddressesOnceListenedTo) {
    QStringList hostLog;
    platform::LocalChannelLink link;
    // Plays the host: on listen it logs, sends one link and then the number 7; on cancel it only
    // logs.
    platform::EventChannel(deepLinksChannelName, link.hostSide())
        .setStreamHandler({[&](const platform::EncodableValue&, platform::EventSink sink) {
                               hostLog << QStringLiteral("listen");
                               sink.success(QStringLiteral("trivalo://contact/abc"));
                               sink.success(7);
                           },
                           [&](const platform::EncodableValue&) { hostLog << QStringLiteral("cancel"); }});
    std::vector<state::Override> overrides;
    overrides.push_back(state::overrideWithValue(platform::hostChannelsProvider, &link.appSide()));
    state::ProviderContainer process(std::move(overrides));

    const async::Stream<QUrl> links = process.read(contactLinksProvider);
    ::trivalo::testing::pumpTurns();
    EXPECT_TRUE(hostLog.isEmpty());

    std::vector<QUrl> received;
    async::StreamSubscription listening = links.listen([&](const QUrl& url) { received.push_back(url); });
    ASSERT_TRUE(::trivalo::testing::pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], QUrl(QStringLiteral("trivalo://contact/abc")));
    // The event 7 is not a string. It is delivered as an empty address instead of being skipped,
    // which is why two entries are awaited above.
    EXPECT_TRUE(received[1].isEmpty());
    listening.cancel();
    EXPECT_TRUE(::trivalo::testing::pumpUntil([&] { return hostLog.size() == 2; }));
    EXPECT_EQ(hostLog, (QStringList{"listen", "cancel"}));

    state::ProviderContainer alone;
    bool heard = false;
    async::StreamSubscription silent = alone.read(contactLinksProvider).listen([&](const QUrl&) { heard = true; });
    ::trivalo::testing::pumpTurns();
    EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace trivalo::contacts
