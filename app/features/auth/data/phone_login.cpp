/*
 * Binds phone sign-in to an implementation whose start always fails.
 */
#include "features/auth/data/phone_login.h"

namespace trivalo::auth {

QCoro::Task<std::shared_ptr<PhoneChallenge>> UnavailablePhoneLogin::start(QString phoneNumber) {
    Q_UNUSED(phoneNumber);
    throw FirebasePhoneUnavailable();
    // Never reached, but it makes the function a coroutine, so the exception surfaces on co_await.
    co_return std::shared_ptr<PhoneChallenge>();
}

const state::Provider<std::shared_ptr<PhoneLogin>> phoneLoginProvider{
    [](state::Ref&) -> std::shared_ptr<PhoneLogin> { return std::make_shared<UnavailablePhoneLogin>(); },
    {.name = QStringLiteral("phoneLogin")}};

}  // namespace trivalo::auth
