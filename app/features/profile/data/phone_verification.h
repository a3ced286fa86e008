#pragma once

#include "base/exception.h"
#include "core/network/api_client.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::profile {

// What the backend says about the account's number and which route confirms it: the older one
// (the account's own number, by WhatsApp) or the number route (set or change it, WhatsApp then SMS).
struct PhoneVerificationState {
    std::optional<QString> phone;  // international form, "+" and digits
    bool verified = false;
    bool whatsappAvailable = false;
    bool smsFallbackPossible = false;
    bool canSetPhone = false;  // selects the number route
    bool canRequestSms = false;

    // "phone" null or a text, "verified" and "whatsappAvailable" booleans, else JsonTypeError;
    // the other flags are true only for JSON true. Without "canRequestSms" an SMS may be asked for
    // whenever one may arrive anyway.
    static PhoneVerificationState fromJson(const nlohmann::ordered_json& json);
    bool operator==(const PhoneVerificationState&) const = default;
};

// One started delivery of a code.
struct ProfilePhoneChallenge {
    QString challengeId;
    QString deliveryChannel;  // "whatsapp" or "sms"
    std::chrono::seconds resendAfter{0};

    // Anything but a challenge on the channel that was asked for is refused with FormatException
    // "Resposta de verificação inválida.".
    static ProfilePhoneChallenge fromJson(const nlohmann::ordered_json& json, const QString& expectedChannel);
    bool operator==(const ProfilePhoneChallenge&) const = default;
};

// A call made for a session that is no longer the signed-in one; the message is the user text.
class PhoneVerificationStateError : public Exception {
public:
    using Exception::Exception;
};

namespace phone_texts {
inline const QString sessionEnded = QStringLiteral("Sessão encerrada.");
inline const QString confirmationUnavailable = QStringLiteral("Confirmação indisponível.");
inline const QString invalidAnswer = QStringLiteral("Resposta de verificação inválida.");
}  // namespace phone_texts

// The REST client of phone verification, bound to one signed-in session. Every call asks the
// guard before it starts and again once its answer is decoded, so an answer meant for an ended
// session never reaches the next one; `onVerified` runs only after the backend accepted a code
// for this session.
class PhoneVerificationApi {
public:
    PhoneVerificationApi(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent,
                         std::function<void()> onVerified);

    QCoro::Task<PhoneVerificationState> status();
    // The older route: a WhatsApp code to the account's own number → the challenge id.
    QCoro::Task<QString> start();
    // The number route: a WhatsApp code, or with `previousChallengeId` an SMS code replacing it.
    QCoro::Task<ProfilePhoneChallenge> startForNumber(QString phone, std::optional<QString> previousChallengeId);
    QCoro::Task<void> verify(QString challengeId, QString code);
    // → the confirmed phone, which is always the one sent.
    QCoro::Task<QString> verifyNumber(QString phone, QString challengeId, QString code);

private:
    void requireSession(const QString& text) const;

    std::shared_ptr<network::ApiClient> _api;
    network::IsCurrent _isCurrent;
    std::function<void()> _onVerified;
};

// A counter per user that moves on every confirmed number, so that what shows the number reads
// it again.
class PhoneRevision final : public state::Controller<int> {
public:
    void bump() { setState(state() + 1); }
};

// The account's number for the profile page: nothing for another user or without the remote
// services; otherwise the status's phone, read again on every confirmed number.
struct ProfilePhone {
    bool loading = true;
    std::optional<QString> phone;
    std::optional<QString> error;
    bool operator==(const ProfilePhone&) const = default;
};

class ProfilePhoneController final : public state::Controller<ProfilePhone> {
public:
    // Without an api the answer is nothing, at once.
    explicit ProfilePhoneController(std::shared_ptr<PhoneVerificationApi> api);

private:
    QCoro::Task<void> load(std::shared_ptr<PhoneVerificationApi> api);
};

// Session scope. Its guard is current only while this instance lives and its session is the
// signed-in one; onVerified moves the user's revision and reloads the current profile.
extern const state::Provider<std::shared_ptr<PhoneVerificationApi>> phoneVerificationApiProvider;
extern const state::ControllerFamily<PhoneRevision, QString> phoneRevisionProvider;
extern const state::ControllerFamily<ProfilePhoneController, QString> profilePhoneProvider;

// What a confirmed number asks of the current profile: a forced reload. The profile controller
// plugs itself in here; a failure of that reload is its own business.
extern const state::Provider<std::function<void()>> phoneVerifiedProfileReloadProvider;

}  // namespace trivalo::profile
