#pragma once

#include "features/auth/application/windows_link_login.h"
#include "features/auth/data/configured_login_api.h"
#include "features/auth/presentation/phone_region.h"
#include "core/network/http_client.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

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
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(QString step READ stepName NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString profilePhone READ profilePhone WRITE setProfilePhone NOTIFY changed)
    Q_PROPERTY(QString addressError READ addressError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString profilePhoneError READ profilePhoneError NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool phoneAddress READ phoneAddress NOTIFY changed)
    Q_PROPERTY(bool showProfilePhone READ showProfilePhone NOTIFY changed)
    Q_PROPERTY(QString callingCode READ callingCode NOTIFY changed)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed)
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool resendVisible READ resendVisible NOTIFY changed)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY changed)
    Q_PROPERTY(bool demoButtonVisible READ demoButtonVisible NOTIFY changed)
    Q_PROPERTY(bool refreshVisible READ refreshVisible NOTIFY changed)
    Q_PROPERTY(bool phoneOnlyUnavailable READ phoneOnlyUnavailable NOTIFY changed)
    // Texts, already looked up for the active language.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString demoNotice READ demoNotice NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString guidance READ guidance NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY changed)
    Q_PROPERTY(QString photoButtonLabel READ photoButtonLabel NOTIFY changed)
    Q_PROPERTY(QString phoneHelper READ phoneHelper NOTIFY changed)
    Q_PROPERTY(QString phoneHint READ phoneHint NOTIFY changed)
    Q_PROPERTY(QString callingCodeLabel READ callingCodeLabel NOTIFY changed)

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
    bool english() const { return _english; }
    void setEnglish(bool english);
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

    QString addressError() const { return label(_addressError); }
    QString codeError() const { return label(_codeError); }
    QString nameError() const { return label(_nameError); }
    QString usernameError() const { return label(_usernameError); }
    QString profilePhoneError() const { return label(_profilePhoneError); }
    QString message() const { return label(_message); }
    // The untranslated message, for tests and logs.
    const std::optional<QString>& rawMessage() const { return _message; }

    bool phoneAddress() const { return !isEmail(); }
    bool showProfilePhone() const;
    QString callingCode() const;
    bool missingPhoneRegion() const;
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
    Q_INVOKABLE QString uiLabel(const QString& portuguese) const { return label(portuguese); }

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
    void changed();
    void reloadRequested();
    // Opens the public demo with its code; `enterCode` starts in code entry.
    void demoRequested(const QString& demoCode, bool enterCode);

private:
    enum class Action { send, sendBySms, verify, onboard, pickPhoto };

    bool isEmail() const { return _settings.method == u"email"; }
    bool isDidit() const { return _settings.method == u"didit"; }
    bool isDemoPhone() const { return _settings.method == u"demoPhone"; }
    bool mobile() const { return _settings.platform == u"android" || _settings.platform == u"ios"; }
    QString label(const std::optional<QString>& portuguese) const;
    QString loginAddress() const;
    bool validate();
    void clearErrors();
    void clearAttempt();
    void startSmsCooldown();
    void onPhoneRegionChanged();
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
    bool _english = false;
    bool _busy = false;
    uint64_t _attempt = 0;

    QString _address;
    QString _code;
    QString _name;
    QString _username;
    QString _profilePhone;
    std::optional<QString> _addressError;
    std::optional<QString> _codeError;
    std::optional<QString> _nameError;
    std::optional<QString> _usernameError;
    std::optional<QString> _profilePhoneError;

    std::optional<QString> _challengeId;
    std::optional<QString> _profileToken;
    std::optional<QString> _message;
    std::optional<QString> _photo;
    bool _smsFallback = false;
    std::unique_ptr<async::Timer> _cooldown;
};

// Uploads through a RemoteAvatarRepository of its own that holds only `accessToken`.
QCoro::Task<void> uploadOnboardingPhoto(std::shared_ptr<network::HttpClient> http, QUrl apiBaseUrl,
                                        QString accessToken, QString photoPath);

}  // namespace trivalo::auth
