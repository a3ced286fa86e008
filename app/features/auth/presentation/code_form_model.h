#pragma once

#include "features/auth/application/windows_link_login.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/presentation/phone_region.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/network/http_client.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async
namespace trivalo::navigation {
class Messenger;
}
namespace trivalo::profile {
class AvatarFilePicker;
}
namespace trivalo::platform {
class AppLifecycle;
}

namespace trivalo::auth {

class AuthController;

// What the configured page hands to a new code form; a policy that differs in any of the
// fields but `loginGeneration` gives a fresh form (see key()).
struct CodeFormSettings {
    QString platform = QStringLiteral("windows");
    QString method = QStringLiteral("email");
    bool publicDemo = false;
    bool demoEmailOnly = false;
    std::optional<QString> demoCode;
    int64_t revision = 0;
    int64_t loginGeneration = 0;

    QString key() const;
};

// Uploads the onboarding photo with the new session's access token only, so the upload does
// not depend on the global tokens. Any failure counts the same: the photo can be added later.
using OnboardingPhotoUpload = std::function<QCoro::Task<void>(QString accessToken, QString photoPath)>;

struct CodeFormServices {
    std::shared_ptr<ConfiguredLoginApi> api;
    QPointer<AuthController> controller;
    async::Clock* clock = nullptr;
    profile::AvatarFilePicker* picker = nullptr;  // none: the photo button does nothing
    // The onboarding photo upload; when unset, one over `http` and `apiBaseUrl` (none without
    // them: the chosen photo is then not uploaded).
    OnboardingPhotoUpload uploadPhoto;
    std::shared_ptr<network::HttpClient> http;
    QUrl apiBaseUrl;
    DeviceRegionReader regionReader;
    platform::AppLifecycle* lifecycle = nullptr;
    QPointer<navigation::Messenger> messenger;
};

// The passwordless code form: e-mail (or phone) entry, the one-time code, and the profile a new
// user gives before the account exists. Every rule and text lives here; the view only binds.
//
// Overlap is prevented by `busy` (a second step is refused) and stale answers by the attempt
// counter: every step re-checks that its attempt is still the newest after each wait, and
// drops its result silently otherwise ("Voltar ao início", a new step, destruction).
class CodeFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the configured sign-in page")
    Q_PROPERTY(QString step READ stepName NOTIFY stepChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString profilePhone READ profilePhone WRITE setProfilePhone NOTIFY profilePhoneChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY addressErrorChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY codeErrorChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY usernameErrorChanged)
    Q_PROPERTY(QString profilePhoneError READ profilePhoneError NOTIFY profilePhoneErrorChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool phoneAddress READ phoneAddress NOTIFY phoneAddressChanged)
    Q_PROPERTY(bool showProfilePhone READ showProfilePhone NOTIFY showProfilePhoneChanged)
    Q_PROPERTY(QString callingCode READ callingCode NOTIFY callingCodeChanged)
    // Shown where a phone number is needed and the device names no region: the person chooses
    // the country (`chosenRegion`, a two-letter code) from `countries` (roles: region, label).
    Q_PROPERTY(bool countryChoiceVisible READ countryChoiceVisible NOTIFY countryChoiceVisibleChanged)
    Q_PROPERTY(trivalo::models::IdListModel* countries READ countries CONSTANT)
    Q_PROPERTY(QString chosenRegion READ chosenRegion WRITE setChosenRegion NOTIFY chosenRegionChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY hasPhotoChanged)
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY photoUrlChanged)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY primaryEnabledChanged)
    Q_PROPERTY(bool resendVisible READ resendVisible NOTIFY resendVisibleChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendEnabledChanged)
    Q_PROPERTY(bool demoButtonVisible READ demoButtonVisible NOTIFY demoButtonVisibleChanged)
    Q_PROPERTY(bool refreshVisible READ refreshVisible NOTIFY refreshVisibleChanged)
    Q_PROPERTY(bool phoneOnlyUnavailable READ phoneOnlyUnavailable NOTIFY phoneOnlyUnavailableChanged)
    // Texts in the active language.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString demoNotice READ demoNotice NOTIFY demoNoticeChanged)
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    Q_PROPERTY(QString guidance READ guidance NOTIFY guidanceChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY primaryLabelChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendLabelChanged)
    Q_PROPERTY(QString photoButtonLabel READ photoButtonLabel NOTIFY photoButtonLabelChanged)
    Q_PROPERTY(QString phoneHelper READ phoneHelper NOTIFY phoneHelperChanged)
    Q_PROPERTY(QString phoneHint READ phoneHint NOTIFY phoneHintChanged)
    Q_PROPERTY(QString callingCodeLabel READ callingCodeLabel NOTIFY callingCodeLabelChanged)
    Q_PROPERTY(QString countryChoiceLabel READ countryChoiceLabel NOTIFY countryChoiceLabelChanged)

public:
    enum class Step { entry, code, profile };

    static constexpr std::chrono::seconds smsCooldown{45};

    CodeFormModel(CodeFormSettings settings, CodeFormServices services, QObject* parent = nullptr);
    ~CodeFormModel() override;

    const CodeFormSettings& settings() const { return _settings; }
    // A reload of the page with the same policy keeps the form but moves its login generation.
    void setLoginGeneration(int64_t generation) { _settings.loginGeneration = generation; }
    Step step() const;
    QString stepName() const;
    bool busy() const { return _busy; }

    QString address() const { return _address; }
    void setAddress(const QString& value);
    QString code() const { return _code; }
    // Keeps digits only, at most six.
    void setCode(const QString& value);
    QString name() const { return _name; }
    void setName(const QString& value);
    QString username() const { return _username; }
    void setUsername(const QString& value);
    QString profilePhone() const { return _profilePhone; }
    void setProfilePhone(const QString& value);

    QString addressError() const { return shown(_addressError); }
    QString codeError() const { return shown(_codeError); }
    QString nameError() const { return shown(_nameError); }
    QString usernameError() const { return shown(_usernameError); }
    QString profilePhoneError() const { return shown(_profilePhoneError); }
    QString message() const;
    // The untranslated message, for tests and logs.
    const std::optional<QString>& rawMessage() const { return _message; }

    bool phoneAddress() const { return !isEmail(); }
    bool showProfilePhone() const;
    // The device's calling code, else the chosen country's; empty while neither is known.
    QString callingCode() const;
    bool missingPhoneRegion() const;
    bool countryChoiceVisible() const;
    models::IdListModel* countries() const { return _countries; }
    QString chosenRegion() const { return _chosenRegion; }
    // A region outside the table is ignored.
    void setChosenRegion(const QString& region);
    bool hasPhoto() const { return _photo.has_value(); }
    QUrl photoUrl() const;
    const std::optional<QString>& challengeId() const { return _challengeId; }
    bool cooldownRunning() const;

    bool primaryEnabled() const { return !_busy && !missingPhoneRegion(); }
    bool resendVisible() const;
    bool resendEnabled() const;
    bool demoButtonVisible() const;
    bool refreshVisible() const { return _message.has_value() && !_busy; }
    bool phoneOnlyUnavailable() const;

    QString title() const;
    QString demoNotice() const;
    QString description() const;
    QString guidance() const;
    QString primaryLabel() const;
    QString resendLabel() const;
    QString photoButtonLabel() const;
    QString phoneHelper() const;
    QString phoneHint() const;
    QString callingCodeLabel() const;
    QString countryChoiceLabel() const;

    // The primary action (button, and Enter in the fields).
    Q_INVOKABLE void submit();
    // "Enviar outro código", or for the "didit" method the SMS fallback.
    Q_INVOKABLE void resend();
    // "Voltar ao início".
    Q_INVOKABLE void reset();
    // "Atualizar opções de acesso": the page reloads the policy.
    Q_INVOKABLE void requestReload() { emit reloadRequested(); }
    Q_INVOKABLE void chooseImage();
    Q_INVOKABLE void removePhoto();
    // "Experimentar com os dados de demonstração".
    Q_INVOKABLE void openDemo();
    // The phone field's input filter: {accepted, text, cursor}.
    Q_INVOKABLE QVariantMap filterPhone(const QString& oldText, const QString& newText, int cursor) const;

signals:
    void stepChanged();
    void busyChanged();
    void addressChanged();
    void codeChanged();
    void nameChanged();
    void usernameChanged();
    void profilePhoneChanged();
    void addressErrorChanged();
    void codeErrorChanged();
    void nameErrorChanged();
    void usernameErrorChanged();
    void profilePhoneErrorChanged();
    void messageChanged();
    void phoneAddressChanged();
    void showProfilePhoneChanged();
    void callingCodeChanged();
    void hasPhotoChanged();
    void photoUrlChanged();
    void primaryEnabledChanged();
    void resendVisibleChanged();
    void resendEnabledChanged();
    void demoButtonVisibleChanged();
    void refreshVisibleChanged();
    void phoneOnlyUnavailableChanged();
    void titleChanged();
    void demoNoticeChanged();
    void descriptionChanged();
    void guidanceChanged();
    void primaryLabelChanged();
    void resendLabelChanged();
    void photoButtonLabelChanged();
    void phoneHelperChanged();
    void phoneHintChanged();
    void callingCodeLabelChanged();
    void countryChoiceVisibleChanged();
    void chosenRegionChanged();
    void countryChoiceLabelChanged();
    void reloadRequested();
    // Opens the public demo with its code; `enterCode` starts in code entry.
    void demoRequested(const QString& demoCode, bool enterCode);

private:
    enum class Action { send, sendBySms, verify, onboard, pickPhoto };

    bool isEmail() const { return _settings.method == u"email"; }
    bool isDidit() const { return _settings.method == u"didit"; }
    bool isDemoPhone() const { return _settings.method == u"demoPhone"; }
    bool mobile() const { return _settings.platform == u"android" || _settings.platform == u"ios"; }
    static QString shown(const std::optional<localization::UiPhrase>& error);
    QString loginAddress() const;
    bool validate();
    void clearErrors();
    void clearAttempt();
    void startSmsCooldown();
    void onPhoneRegionChanged();
    QString deviceCallingCode() const;
    bool needsCallingCode() const;
    void listCountries();
    bool active(uint64_t attempt) const { return _attempt == attempt; }

    void run(Action action);
    QCoro::Task<void> runAction(Action action, uint64_t attempt);
    QCoro::Task<void> send(uint64_t attempt, bool smsFallback);
    QCoro::Task<void> verify(uint64_t attempt);
    QCoro::Task<void> onboard(uint64_t attempt);
    QCoro::Task<void> handle(uint64_t attempt, LoginDecision decision);
    QCoro::Task<void> authenticate(uint64_t attempt, AuthResponse response);
    QCoro::Task<void> pickPhoto(uint64_t attempt);

    CodeFormSettings _settings;
    CodeFormServices _services;
    PhoneRegionUpdates* _region = nullptr;
    models::IdListModelOf<PhoneCountry>* _countries = nullptr;
    QString _chosenRegion;
    bool _busy = false;
    uint64_t _attempt = 0;

    QString _address;
    QString _code;
    QString _name;
    QString _username;
    QString _profilePhone;
    std::optional<localization::UiPhrase> _addressError;
    std::optional<localization::UiPhrase> _codeError;
    std::optional<localization::UiPhrase> _nameError;
    std::optional<localization::UiPhrase> _usernameError;
    std::optional<localization::UiPhrase> _profilePhoneError;

    std::optional<QString> _challengeId;
    std::optional<QString> _profileToken;
    std::optional<QString> _message;
    std::optional<QString> _photo;
    bool _smsFallback = false;
    std::unique_ptr<async::Timer> _cooldown;
    models::PropertyChanges _changes{*this};
};

// Uploads through a RemoteAvatarRepository of its own that holds only `accessToken`.
QCoro::Task<void> uploadOnboardingPhoto(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                                        QString accessToken, QString photoPath);

}  // namespace trivalo::auth
