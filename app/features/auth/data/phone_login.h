#pragma once

#include "base/exception.h"
#include "core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace trivalo::auth {

// The phone identity service cannot be used on this platform. It carries no text: callers show
// their own ("SMS access is unavailable").
class FirebasePhoneUnavailable : public Exception {
public:
    FirebasePhoneUnavailable() : Exception(QString()) {}
};

// One started phone verification as the sign-in code form sees it.
class PhoneChallenge {
public:
    virtual ~PhoneChallenge() = default;
    // Present when the device verified the number by itself.
    virtual std::optional<QString> idToken() const = 0;
    // Exchanges the code the user typed for an identity token.
    virtual QCoro::Task<QString> verify(QString code) = 0;
    // Ends the challenge; later results are ignored.
    virtual void cancel() = 0;
};

// Proves that the user holds a phone number and answers an identity token the server checks.
class PhoneLogin {
public:
    virtual ~PhoneLogin() = default;
    // `phoneNumber` in international form.
    virtual QCoro::Task<std::shared_ptr<PhoneChallenge>> start(QString phoneNumber) = 0;
};

// This desktop build has no phone identity service: every start fails with
// FirebasePhoneUnavailable, which is exactly what the code form and the account deletion expect
// from a platform where the service cannot be created.
class UnavailablePhoneLogin final : public PhoneLogin {
public:
    QCoro::Task<std::shared_ptr<PhoneChallenge>> start(QString phoneNumber) override;
};

extern const state::Provider<std::shared_ptr<PhoneLogin>> phoneLoginProvider;

}  // namespace trivalo::auth
