#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/auth/presentation/phone_region.h"
#include "features/profile/data/phone_verification.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace trivalo::async {
class Clock;
class Timer;
}  // namespace trivalo::async
namespace trivalo::platform {
class AppLifecycle;
}

namespace trivalo::profile {

struct PhoneVerificationFormServices {
    std::shared_ptr<PhoneVerificationApi> api;
    async::Clock* clock = nullptr;
    auth::DeviceRegionReader regionReader;
    platform::AppLifecycle* lifecycle = nullptr;
};

// The phone verification form of one signed-in session: the status read, sending a code over
// either route, confirming it, and changing the number. Every rule and text lives here; the page
// only lays out and binds.
//
// The form's own lifetime stands for the page being shown: a result that arrives after it is
// gone is dropped. A change of the device calling code raises `regionEpoch`, so a send or confirm
// started before it drops its result (a confirmed number is then read again from the backend).
// Consent is asked anew for every number: confirming, changing the number or a region change
// clears the box.
class PhoneVerificationFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the phone verification page")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasState READ hasState NOTIFY hasStateChanged)
    Q_PROPERTY(QString callingCode READ callingCode NOTIFY callingCodeChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QString numberError READ numberError NOTIFY numberErrorChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY canResendChanged)
    Q_PROPERTY(bool codeInProgress READ codeInProgress NOTIFY codeInProgressChanged)
    Q_PROPERTY(bool numberRoute READ numberRoute NOTIFY numberRouteChanged)
    // Header: the verified face, or the number (with its label) while unconfirmed or being edited.
    Q_PROPERTY(bool verifiedHeader READ verifiedHeader NOTIFY verifiedHeaderChanged)
    Q_PROPERTY(bool currentNumberLabelVisible READ currentNumberLabelVisible NOTIFY currentNumberLabelVisibleChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)
    // The region notice in the active language; empty when none.
    Q_PROPERTY(QString regionNotice READ regionNotice NOTIFY regionNoticeChanged)
    // What the body shows: "" (nothing), "unavailable", "code" or "ready".
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY unavailableTextChanged)
    Q_PROPERTY(QString codeSentText READ codeSentText NOTIFY codeSentTextChanged)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY confirmEnabledChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendEnabledChanged)
    Q_PROPERTY(bool smsVisible READ smsVisible NOTIFY smsVisibleChanged)
    Q_PROPERTY(bool needsNumberField READ needsNumberField NOTIFY needsNumberFieldChanged)
    Q_PROPERTY(bool readyChangeNumberVisible READ readyChangeNumberVisible NOTIFY readyChangeNumberVisibleChanged)
    Q_PROPERTY(bool consentEnabled READ consentEnabled NOTIFY consentEnabledChanged)
    Q_PROPERTY(bool smsSubtitleVisible READ smsSubtitleVisible NOTIFY smsSubtitleVisibleChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    // What the shared phone field reads from its form. The device's region is the only source of
    // the calling code here, so there is no country to choose.
    Q_PROPERTY(bool countryChoiceVisible READ countryChoiceVisible CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* countries READ countries CONSTANT)
    Q_PROPERTY(QString countryChoiceLabel READ countryChoiceLabel NOTIFY countryChoiceLabelChanged)
    Q_PROPERTY(QString callingCodeLabel READ callingCodeLabel NOTIFY callingCodeLabelChanged)
    Q_PROPERTY(QString phoneHint READ phoneHint NOTIFY phoneHintChanged)
    Q_PROPERTY(QString phoneHelper READ phoneHelper NOTIFY phoneHelperChanged)

public:
    static constexpr std::chrono::seconds olderRouteResendDelay{60};

    explicit PhoneVerificationFormModel(PhoneVerificationFormServices services, QObject* parent = nullptr);
    ~PhoneVerificationFormModel() override;

    bool loading() const { return _loading; }
    bool busy() const { return _busy; }
    bool hasState() const { return _state.has_value(); }
    const std::optional<PhoneVerificationState>& state() const { return _state; }
    // The device's calling code; empty while it is being read or the device names no region.
    QString callingCode() const;
    QString error() const;
    // The untranslated error, for tests.
    const std::optional<QString>& rawError() const { return _error; }
    QString number() const { return _number; }
    void setNumber(const QString& value);
    QString numberError() const { return _numberError ? _numberError->text() : QString(); }
    QString code() const { return _code; }
    // Keeps digits only, at most six.
    void setCode(const QString& value);
    bool consent() const { return _consent; }
    // Refused while busy or without a calling code.
    void setConsent(bool value);
    bool canResend() const { return _canResend; }
    bool codeInProgress() const { return _challengeId.has_value(); }
    const std::optional<QString>& challengeId() const { return _challengeId; }
    const std::optional<QString>& challengePhone() const { return _challengePhone; }
    const QString& channel() const { return _channel; }
    bool editingNumber() const { return _editingNumber; }
    uint64_t regionEpoch() const { return _regionEpoch; }
    bool numberRoute() const { return _state && _state->canSetPhone; }

    bool verifiedHeader() const;
    bool currentNumberLabelVisible() const;
    QString phone() const;
    QString regionNotice() const;
    QString body() const;
    QString unavailableText() const;
    QString codeSentText() const;
    bool confirmEnabled() const { return !_busy && _code.size() == 6; }
    bool resendEnabled() const { return !_busy && _canResend; }
    bool smsVisible() const;
    bool needsNumberField() const;
    bool readyChangeNumberVisible() const;
    bool consentEnabled() const { return !_busy && !callingCode().isEmpty(); }
    bool smsSubtitleVisible() const;
    bool sendEnabled() const { return !_busy && _consent && !callingCode().isEmpty(); }

    bool countryChoiceVisible() const { return false; }
    models::IdListModel* countries() const { return nullptr; }
    QString countryChoiceLabel() const;
    QString callingCodeLabel() const;
    QString phoneHint() const;
    QString phoneHelper() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void send(bool sms = false);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void editNumber();
    // The phone field's input filter: {accepted, text, cursor}.
    Q_INVOKABLE QVariantMap filterPhone(const QString& oldText, const QString& newText, int cursor) const;

    // The user text (Portuguese key) of a failed send or confirm.
    static QString explain(std::exception_ptr failure, bool codeInProgress);

signals:
    void loadingChanged();
    void busyChanged();
    void hasStateChanged();
    void callingCodeChanged();
    void errorChanged();
    void numberChanged();
    void numberErrorChanged();
    void codeChanged();
    void consentChanged();
    void canResendChanged();
    void codeInProgressChanged();
    void numberRouteChanged();
    void verifiedHeaderChanged();
    void currentNumberLabelVisibleChanged();
    void phoneChanged();
    void regionNoticeChanged();
    void bodyChanged();
    void unavailableTextChanged();
    void codeSentTextChanged();
    void confirmEnabledChanged();
    void resendEnabledChanged();
    void smsVisibleChanged();
    void needsNumberFieldChanged();
    void readyChangeNumberVisibleChanged();
    void consentEnabledChanged();
    void smsSubtitleVisibleChanged();
    void sendEnabledChanged();
    void countryChoiceLabelChanged();
    void callingCodeLabelChanged();
    void phoneHintChanged();
    void phoneHelperChanged();

private:
    bool outsideDeviceRegion(const QString& phone) const;
    void onPhoneRegionChanged();
    void cancelResendTimer();
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSend(QString phone, bool sms);
    QCoro::Task<void> runConfirm(QString phone, QString challengeId, QString code);

    PhoneVerificationFormServices _services;
    auth::PhoneRegionUpdates* _region = nullptr;
    std::optional<PhoneVerificationState> _state;
    bool _loading = true;
    std::optional<QString> _error;
    bool _busy = false;
    bool _editingNumber = false;
    bool _consent = false;
    std::optional<QString> _challengeId;
    std::optional<QString> _challengePhone;
    QString _channel = QStringLiteral("whatsapp");
    bool _canResend = false;
    uint64_t _regionEpoch = 0;
    std::unique_ptr<async::Timer> _resendTimer;
    QString _number;
    std::optional<localization::UiPhrase> _numberError;
    QString _code;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::profile
