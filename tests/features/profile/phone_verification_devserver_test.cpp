/*
 * Runs the phone verification form against a dev server over the real HTTP client, with a seeded
 * user's token and a fixed region. The form reads the status, sends a code for a typed number and
 * confirms it. Each request finishes on its own time, so the test waits for loading() or busy() to
 * turn false before it looks at a result.
 */
#include "features/profile/presentation/phone_verification_form_model.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using ::trivalo::testing::waitUntil;

QCoro::Task<std::optional<QString>> inBrazil() { co_return QStringLiteral("BR"); }

// The form confirms a number it sets with the code the backend sent, read from the control route,
// and the backend then reports the number as verified.
TEST(PhoneVerificationFormDevServerTest, VerifiesATypedNumberWithTheBackendsCode) {
    ::trivalo::testing::DevServer server;
    const ::trivalo::testing::SeededUser ana = server.seedUser(QStringLiteral("ana"));
    QNetworkAccessManager manager;
    auto http = std::make_shared<network::NetworkHttpClient>(manager);
    auto tokens = std::make_shared<auth::InMemoryTokenStore>();
    // The token has to be in the store before the form exists, because the form starts its status
    // read without a call to load().
    tokens->setAccessToken(ana.accessToken);
    int verified = 0;
    PhoneVerificationFormServices services;
    services.api = std::make_shared<PhoneVerificationApi>(
        std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens),
        [] { return true; }, [&verified] { ++verified; });
    services.clock = &async::systemClock();
    services.regionReader = [] { return inBrazil(); };
    PhoneVerificationFormModel form(std::move(services));

    ASSERT_TRUE(waitUntil([&] { return !form.loading(); }));
    ASSERT_TRUE(form.hasState()) << form.rawError().value_or(QString()).toStdString();
    ASSERT_TRUE(form.needsNumberField());
    // The national number gets its calling code from the region: 11987654321 typed under BR is
    // sent as +5511987654321.
    form.setNumber(QStringLiteral("11987654321"));
    form.setConsent(true);
    form.send();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    ASSERT_TRUE(form.challengeId()) << form.rawError().value_or(QString()).toStdString();
    EXPECT_EQ(form.challengePhone(), QStringLiteral("+5511987654321"));

    QString code;
    // The route lists codes by user, so the loop picks the one for this form's challenge. With no
    // match the code stays empty and the size check stops the test.
    const auto codes = server.control("GET", QStringLiteral("/__dev/phone/codes?userId=") + ana.id);
    for (const Json& each : codes.body["codes"]) {
        if (each["challengeId"] == form.challengeId()->toStdString()) code = QString::fromStdString(each["code"].get<std::string>());
    }
    ASSERT_EQ(code.size(), 6);
    form.setCode(code);
    form.confirm();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_EQ(form.rawError(), std::nullopt);
    EXPECT_TRUE(form.verifiedHeader());
    EXPECT_EQ(verified, 1);

    // Reading again checks what the backend stored, not just what the form set for itself after
    // the confirmation.
    form.load();
    ASSERT_TRUE(waitUntil([&] { return !form.loading(); }));
    EXPECT_TRUE(form.state()->verified);
    EXPECT_EQ(form.state()->phone, QStringLiteral("+5511987654321"));
}

}  // namespace
}  // namespace trivalo::profile
