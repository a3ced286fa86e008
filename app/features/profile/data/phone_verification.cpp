/*
 * Talks to the backend about confirming a phone number by a WhatsApp or SMS code, and keeps what
 * shows the number up to date. Each API call waits for its answer, checks it and asks the session
 * guard again before the caller gets a result. An accepted code runs onVerified, which the API
 * provider wires to bump the user's revision and reload the profile. The number's provider watches
 * that revision, so a bump builds a new ProfilePhoneController, which fetches the status again.
 */
#include "features/profile/data/phone_verification.h"

#include "base/json_reading.h"
#include "core/config/app_environment_providers.h"
#include "core/session/session_providers.h"
#include "core/session/session_scope.h"
#include "core/state/provider_container.h"

#include <QPointer>

namespace trivalo::profile {

namespace {

using Json = nlohmann::ordered_json;
using formatting::FormatException;
using formatting::JsonTypeError;

const QString statusPath = QStringLiteral("/api/v1/profile/phone/verification");
const QString startPath = QStringLiteral("/api/v1/profile/phone/whatsapp/start");
const QString startForNumberPath = QStringLiteral("/api/v1/profile/phone/verification/start");
const QString verifyPath = QStringLiteral("/api/v1/profile/phone/whatsapp/verify");
const QString verifyNumberPath = QStringLiteral("/api/v1/profile/phone/verification/verify");

const QString whatsapp = QStringLiteral("whatsapp");
const QString sms = QStringLiteral("sms");

// A missing key, null or the number 1 throws here instead of counting as false.
bool readStrictBool(const Json& object, std::string_view key) {
    const Json* value = formatting::findField(object, key);
    if (!value || !value->is_boolean()) throw JsonTypeError();
    return value->get<bool>();
}

// Differs from formatting::requireObject in throwing the Portuguese text meant for the user. The
// result refers to the argument, so it must not outlive it.
const Json& requireAnswerObject(const Json& json) {
    if (!json.is_object()) throw FormatException(phone_texts::invalidAnswer);
    return json;
}

}  // namespace

PhoneVerificationState PhoneVerificationState::fromJson(const Json& json) {
    const Json& object = formatting::requireObject(json);
    PhoneVerificationState state;
    // An absent phone and a null one both mean that no number is known; a value of another type is
    // an error.
    if (const Json* phone = formatting::findField(object, "phone"); phone && !phone->is_null()) {
        if (!phone->is_string()) throw JsonTypeError();
        state.phone = formatting::toQString(*phone);
    }
    state.verified = readStrictBool(object, "verified");
    state.whatsappAvailable = readStrictBool(object, "whatsappAvailable");
    state.smsFallbackPossible = formatting::readTrueOnly(object, "smsFallbackPossible");
    state.canSetPhone = formatting::readTrueOnly(object, "canSetPhone");
    // The test is for the key, not its value: {"smsFallbackPossible": true} alone gives true, but
    // adding "canRequestSms": false or null gives false. The fallback reads a field set above, so
    // this line has to come after it.
    state.canRequestSms = formatting::hasKey(object, "canRequestSms") ? formatting::readTrueOnly(object, "canRequestSms")
                                                                      : state.smsFallbackPossible;
    return state;
}

ProfilePhoneChallenge ProfilePhoneChallenge::fromJson(const Json& json, const QString& expectedChannel) {
    const Json& object = requireAnswerObject(json);
    const Json* id = formatting::findField(object, "challengeId");
    const Json* channel = formatting::findField(object, "deliveryChannel");
    const Json* resend = formatting::findField(object, "resendAfterSeconds");
    // The type test must precede get_ref, which throws the library's own error on a value that is
    // not a string.
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        throw FormatException(phone_texts::invalidAnswer);
    }
    if (!channel || !channel->is_string() || formatting::toQString(*channel) != expectedChannel) {
        throw FormatException(phone_texts::invalidAnswer);
    }
    // A missing or unreadable delay is refused like a negative one, while 0 is accepted and means
    // no wait before a resend.
    const auto seconds = resend ? formatting::integerValue(*resend) : std::nullopt;
    if (!seconds || *seconds < 0) throw FormatException(phone_texts::invalidAnswer);
    // Filled by position, so the order here must match the order of the struct's fields.
    return {formatting::toQString(*id), expectedChannel, std::chrono::seconds(*seconds)};
}

PhoneVerificationApi::PhoneVerificationApi(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent,
                                           std::function<void()> onVerified)
    : _api(std::move(api)), _isCurrent(std::move(isCurrent)), _onVerified(std::move(onVerified)) {}

void PhoneVerificationApi::requireSession(const QString& text) const {
    // An empty guard counts as an ended session; calling it would throw std::bad_function_call
    // instead.
    if (!_isCurrent || !_isCurrent()) throw PhoneVerificationStateError(text);
}

// Each operation copies what it needs before its first wait: the client may be released with its
// session while a request is out.

QCoro::Task<PhoneVerificationState> PhoneVerificationApi::status() {
    // The plain get is given no guard, so the check before sending is made here; the posting calls
    // hand theirs to postForCurrentSession.
    requireSession(phone_texts::sessionEnded);
    const network::IsCurrent isCurrent = _isCurrent;
    const auto api = _api;
    auto request = api->get(statusPath, [](const Json& data) { return PhoneVerificationState::fromJson(data); });
    auto answer = co_await std::move(request);
    // The session may have ended during the wait, so the check made before sending is no longer
    // enough.
    if (!isCurrent()) throw PhoneVerificationStateError(phone_texts::sessionEnded);
    co_return answer.data;
}

QCoro::Task<QString> PhoneVerificationApi::start() {
    const network::IsCurrent isCurrent = _isCurrent;
    const auto api = _api;
    auto request = network::postForCurrentSession(*api, startPath, isCurrent, Json{{"consent", true}});
    const auto answer = co_await std::move(request);
    const Json& object = formatting::requireObject(answer.data);
    const Json* id = formatting::findField(object, "challengeId");
    if (!id || !id->is_string()) throw JsonTypeError();
    // Comes after decoding, so a malformed answer is reported as such even when the session has
    // ended too.
    if (!isCurrent()) throw PhoneVerificationStateError(phone_texts::sessionEnded);
    co_return formatting::toQString(*id);
}

QCoro::Task<ProfilePhoneChallenge> PhoneVerificationApi::startForNumber(QString phone,
                                                                        std::optional<QString> previousChallengeId) {
    const network::IsCurrent isCurrent = _isCurrent;
    const auto api = _api;
    // A previous challenge is the WhatsApp code that an SMS code replaces.
    const QString channel = previousChallengeId ? sms : whatsapp;
    Json body{{"phone", formatting::toUtf8(phone)}, {"consent", true}, {"channel", formatting::toUtf8(channel)}};
    // The key is left out of a first request altogether, not sent as null.
    if (previousChallengeId) body["previousChallengeId"] = formatting::toUtf8(*previousChallengeId);
    auto request = network::postForCurrentSession(*api, startForNumberPath, isCurrent, std::move(body));
    const auto answer = co_await std::move(request);
    ProfilePhoneChallenge challenge = ProfilePhoneChallenge::fromJson(answer.data, channel);
    if (!isCurrent()) throw PhoneVerificationStateError(phone_texts::sessionEnded);
    co_return challenge;
}

QCoro::Task<void> PhoneVerificationApi::verify(QString challengeId, QString code) {
    const network::IsCurrent isCurrent = _isCurrent;
    const auto api = _api;
    // Copied before the wait like the others, because it is called after the answer, when this
    // object may be gone.
    const auto onVerified = _onVerified;
    auto request = network::postForCurrentSession(
        *api, verifyPath, isCurrent,
        Json{{"challengeId", formatting::toUtf8(challengeId)}, {"code", formatting::toUtf8(code)}});
    const auto answer = co_await std::move(request);
    // Tests for an object first, so that an answer of any other shape counts as not verified.
    const bool verified = answer.data.is_object() && formatting::readTrueOnly(answer.data, "verified");
    // A code that was not accepted and a session that has ended give the same error here, unlike
    // in verifyNumber, which tells them apart.
    if (!verified || !isCurrent()) throw PhoneVerificationStateError(phone_texts::confirmationUnavailable);
    if (onVerified) onVerified();
}

// The phone is taken by value because it is compared and returned after the wait, when a reference
// to the caller's string could dangle.
QCoro::Task<QString> PhoneVerificationApi::verifyNumber(QString phone, QString challengeId, QString code) {
    const network::IsCurrent isCurrent = _isCurrent;
    const auto api = _api;
    const auto onVerified = _onVerified;
    auto request = network::postForCurrentSession(*api, verifyNumberPath, isCurrent,
                                                  Json{{"phone", formatting::toUtf8(phone)},
                                                       {"challengeId", formatting::toUtf8(challengeId)},
                                                       {"code", formatting::toUtf8(code)}});
    const auto answer = co_await std::move(request);
    const Json& object = requireAnswerObject(answer.data);
    // The numbers are compared as exact text, so "+123" and "123" differ and the caller must send
    // the form the backend answers with.
    const Json* confirmed = formatting::findField(object, "phone");
    // A confirmation of some other number is not a confirmation of this one.
    if (!formatting::readTrueOnly(object, "verified") || !confirmed || !confirmed->is_string() ||
        formatting::toQString(*confirmed) != phone) {
        throw FormatException(phone_texts::invalidAnswer);
    }
    // Has to stand before onVerified, or an ended session would still trigger the refresh.
    if (!isCurrent()) throw PhoneVerificationStateError(phone_texts::sessionEnded);
    if (onVerified) onVerified();
    co_return phone;
}

ProfilePhoneController::ProfilePhoneController(std::shared_ptr<PhoneVerificationApi> api) {
    if (!api) {
        setState(ProfilePhone{false, std::nullopt, std::nullopt});
        return;
    }
    // Nobody awaits this task: a QCoro task starts at once and runs on after its handle is
    // dropped. That is why load() stores failures in the state, where the page can see them.
    load(std::move(api));
}

QCoro::Task<void> ProfilePhoneController::load(std::shared_ptr<PhoneVerificationApi> api) {
    // Becomes null if the controller is destroyed during the wait, and so guards the setState at
    // the end. The api is held by value, which keeps it alive for the same time.
    QPointer<ProfilePhoneController> self(this);
    // Loading is already false here, so success and failure both end it; on failure the phone
    // stays empty and the error is filled.
    ProfilePhone next{false, std::nullopt, std::nullopt};
    try {
        auto reading = api->status();
        next.phone = (co_await std::move(reading)).phone;
    } catch (const Exception& failure) {
        next.error = failure.message();
    } catch (const std::exception& failure) {
        next.error = QString::fromUtf8(failure.what());
    }
    // A controller rebuilt for a newer revision has replaced this one.
    if (self) self->setState(std::move(next));
}

// The default is an empty function, meaning that there is nothing to reload, so a reader must test
// it before calling it.
const state::Provider<std::function<void()>> phoneVerifiedProfileReloadProvider{
    [](state::Ref&) { return std::function<void()>(); },
    {.name = QStringLiteral("phoneVerifiedProfileReload"), .scope = state::ScopeKind::Identity}};

// The count itself carries no meaning; a change in it is what makes watchers rebuild.
const state::ControllerFamily<PhoneRevision, QString> phoneRevisionProvider{
    [](state::Ref&, const QString&) { return std::make_unique<PhoneRevision>(); },
    {.name = QStringLiteral("phoneRevision"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::Provider<std::shared_ptr<PhoneVerificationApi>> phoneVerificationApiProvider{
    [](state::Ref& ref) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        const auth::SessionGuard guard = ref.watch(auth::sessionGuardProvider);
        // The session's own client: it renews an expired access token once and repeats, which the
        // plain client cannot, so an expired token no longer reads as "sign in again".
        std::shared_ptr<network::ApiClient> api = ref.watch(auth::authApiClientProvider);
        // Shared, not captured by reference, because requests still under way hold copies of the
        // guard and callback and can outlast this instance. Disposal sets it to false, after which
        // their answers are refused.
        auto alive = std::make_shared<bool>(true);
        ref.onDispose([alive] { *alive = false; });
        // A raw pointer that keeps nothing alive, so the callback must test the alive flag before
        // using it.
        state::ProviderContainer* scope = &ref.container();
        network::IsCurrent isCurrent = [alive, guard] { return *alive && guard.isCurrent(); };
        auto onVerified = [alive, scope, userId = identity.userId] {
            if (!*alive) return;
            // The bump comes before the reload, so the number is read again even if the reload
            // fails.
            scope->read(phoneRevisionProvider(userId).controller).bump();
            if (const auto reload = scope->read(phoneVerifiedProfileReloadProvider)) {
                // This runs inside verify() and verifyNumber(), so an exception let out here would
                // make an accepted code look like a failed one.
                try {
                    reload();
                } catch (...) {
                }
            }
        };
        return std::make_shared<PhoneVerificationApi>(std::move(api), std::move(isCurrent), std::move(onVerified));
    },
    {.name = QStringLiteral("phoneVerificationApi"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

const state::ControllerFamily<ProfilePhoneController, QString> profilePhoneProvider{
    [](state::Ref& ref, const QString& userId) {
        const auth::AuthenticatedSessionIdentity identity = ref.watch(auth::sessionIdentityProvider);
        // Another user's id or disabled remote services give the empty answer at once, and the
        // early return means that neither the revision nor the API is watched.
        if (identity.userId != userId || !ref.watch(config::useApiServicesProvider)) {
            return std::make_unique<ProfilePhoneController>(nullptr);
        }
        // The value is ignored; watching it is what rebuilds this controller after a confirmed
        // number.
        ref.watch(phoneRevisionProvider(userId));
        return std::make_unique<ProfilePhoneController>(ref.watch(phoneVerificationApiProvider));
    },
    {.name = QStringLiteral("profilePhone"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::profile
