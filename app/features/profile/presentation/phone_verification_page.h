#pragma once

#include "core/state/subscription.h"
#include "features/profile/presentation/phone_verification_form_model.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::profile {

// The phone verification page: one form per session client, so another signed-in session starts
// a fresh form and nothing typed for the old one survives. Without a signed-in session it shows
// no form.
class PhoneVerificationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openPhoneVerificationPage")
    Q_PROPERTY(trivalo::profile::PhoneVerificationFormModel* form READ form NOTIFY formChanged)
    // The form as a list of none or one, so the view builds a fresh form view for each client.
    Q_PROPERTY(QVariantList forms READ forms NOTIFY formChanged)

public:
    using FormFactory =
        std::function<std::unique_ptr<PhoneVerificationFormModel>(std::shared_ptr<PhoneVerificationApi>)>;

    // `close` takes the page off the navigator (its back button).
    PhoneVerificationPageModel(FormFactory makeForm, std::function<void()> close, QObject* parent = nullptr);
    ~PhoneVerificationPageModel() override;

    PhoneVerificationFormModel* form() const { return _form.get(); }
    QVariantList forms() const;

    // Shows the form of `api`: the same client keeps its form, another one gets a new form.
    void showClient(std::shared_ptr<PhoneVerificationApi> api);
    // Follows the session scope of the process that holds `container`: the client of each
    // session that opens, none once it closes.
    void followSession(state::ProviderContainer& container);

    Q_INVOKABLE void back();

signals:
    void formChanged();

private:
    void followScope(state::ProviderContainer* session);

    FormFactory _makeForm;
    std::function<void()> _close;
    std::shared_ptr<PhoneVerificationApi> _api;
    std::unique_ptr<PhoneVerificationFormModel, void (*)(PhoneVerificationFormModel*)> _form{nullptr, nullptr};
    state::Subscription _client;
};

// Pushes the page over the session client of `container`'s process; the page and its forms are
// released once its route has left the navigator.
void openPhoneVerificationPage(state::ProviderContainer& container, navigation::Navigator& navigator);

}  // namespace trivalo::profile
