/*
 * Runs the same two clients over the real network client against a development server, built by
 * hand without a provider container. Each test gets its own server object, seeded user and token
 * store from the fixture. Control routes supply what the clients cannot: the code that was sent
 * and a forced refusal. Tasks are waited for one at a time, and a failed one throws at the waiting
 * line.
 */
#include "features/profile/data/avatar_generator.h"
#include "features/profile/data/phone_verification.h"

#include "core/async/clock.h"
#include "core/auth/token_store.h"
#include "core/network/api_exception.h"
#include "core/network/http_api_client.h"
#include "core/network/network_http_client.h"
#include "features/profile/data/avatar_exception.h"
#include "support/dev_server.h"
#include "support/task_waiting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QNetworkAccessManager>

namespace trivalo::profile {
namespace {

using Json = nlohmann::ordered_json;
using testing::waitForTask;

class PhoneAndGenerationDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ana = server.seedUser(QStringLiteral("ana"));
        // The clients share this store by pointer, so the token set here is the one they find when
        // a test builds them later.
        tokens->setAccessToken(ana.accessToken);
    }

    // The code the backend sent for `challengeId`, as the control route shows it.
    QString codeFor(const QString& challengeId) {
        const auto answer = server.control("GET", QStringLiteral("/__dev/phone/codes?userId=") + ana.id);
        // The verification test starts two challenges for the same user, so the code is picked by
        // challenge id and not by position.
        for (const Json& code : answer.body["codes"]) {
            if (code["challengeId"] == challengeId.toStdString()) return QString::fromStdString(code["code"].get<std::string>());
        }
        // Records the failure without stopping the test; the empty string returned then fails the
        // caller's length check.
        ADD_FAILURE() << "no code for " << challengeId.toStdString();
        return {};
    }

    testing::DevServer server;
    testing::SeededUser ana;
    // Declared before `http`, which is constructed from it, and so destroyed after the fixture's
    // own reference to that client is gone.
    QNetworkAccessManager manager;
    std::shared_ptr<network::HttpClient> http = std::make_shared<network::NetworkHttpClient>(manager);
    std::shared_ptr<auth::InMemoryTokenStore> tokens = std::make_shared<auth::InMemoryTokenStore>();
};

// WhatsApp first, then an SMS code replacing it; a wrong code is refused as the server's proof
// failure and the right one confirms the number.
TEST_F(PhoneAndGenerationDevServerTest, VerifiesANumberWithTheCodeTheBackendSent) {
    int verified = 0;
    PhoneVerificationApi phone(
        std::make_shared<network::HttpApiClient>(http, server.baseUrl(), async::systemClock(), tokens),
        [] { return true; }, [&verified] { ++verified; });
    const QString number = QStringLiteral("+5511987654321");

    const PhoneVerificationState before = waitForTask(phone.status());
    EXPECT_FALSE(before.verified);
    EXPECT_TRUE(before.canSetPhone);

    const ProfilePhoneChallenge byWhatsapp = waitForTask(phone.startForNumber(number, std::nullopt));
    EXPECT_EQ(byWhatsapp.deliveryChannel, "whatsapp");
    // Passing the first challenge's id is what makes this start a replacement, answered over SMS;
    // the first start had none to pass.
    const ProfilePhoneChallenge bySms = waitForTask(phone.startForNumber(number, byWhatsapp.challengeId));
    EXPECT_EQ(bySms.deliveryChannel, "sms");
    EXPECT_EQ(bySms.resendAfter, std::chrono::seconds(60));
    const QString code = codeFor(bySms.challengeId);
    // Stops here on a missing code, since toInt() would turn an empty string into 0 and the steps
    // below would run on a made-up value.
    ASSERT_EQ(code.size(), 6);

    // Always six digits and always different from the real code: 000041 gives 000042, and 999999
    // wraps to 000000 instead of growing to seven digits.
    const QString wrong = QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
    try {
        waitForTask(phone.verifyNumber(number, bySms.challengeId, wrong));
        ADD_FAILURE() << "a wrong code was accepted";
    } catch (const network::ApiException& failure) {
        EXPECT_EQ(failure.statusCode(), 401);
        EXPECT_EQ(failure.code(), QStringLiteral("PHONE_PROOF_INVALID"));
    }
    EXPECT_EQ(verified, 0);

    // The same challenge still accepts the right code after one wrong attempt, and the callback
    // runs for this confirmation alone.
    EXPECT_EQ(waitForTask(phone.verifyNumber(number, bySms.challengeId, code)), number);
    EXPECT_EQ(verified, 1);
    const PhoneVerificationState after = waitForTask(phone.status());
    EXPECT_TRUE(after.verified);
    EXPECT_EQ(after.phone, number);
}

// The picture the backend draws is a PNG that decodes; a refusal set up by the control route
// comes back as its text.
TEST_F(PhoneAndGenerationDevServerTest, GeneratesADrawablePicture) {
    AvatarGenerator generator(http, server.baseUrl(), async::systemClock(), tokens);
    const QByteArray picture = waitForTask(generator.generate(QStringLiteral("Um farol à noite em aquarela")));
    QImage image;
    // Naming the format makes a picture of another type fail. The assertion ends the test before
    // the size of an empty image is compared.
    ASSERT_TRUE(image.loadFromData(picture, "PNG"));
    EXPECT_EQ(image.size(), QSize(128, 128));

    // Set after the successful picture, so it affects the second generation: the 429 arrives as an
    // AvatarException carrying the limit text.
    server.control("POST", QStringLiteral("/__dev/avatar-generation"), Json{{"failStatus", 429}});
    try {
        waitForTask(generator.generate(QStringLiteral("Um farol")));
        ADD_FAILURE() << "the refusal was not reported";
    } catch (const AvatarException& failure) {
        EXPECT_EQ(failure.message(), generation_texts::limitReached);
    }
}

}  // namespace
}  // namespace trivalo::profile
