#pragma once

#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "features/contacts/data/contact_personal_details.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::async {
class Clock;
}

namespace trivalo::contacts {

struct ContactPersonalEditorSteps {
    std::function<QCoro::Task<void>(QString, ContactPersonalDetails, network::IsCurrent)> write;
    std::function<QCoro::Task<void>(QString, network::IsCurrent)> remove;
    std::function<void(QString)> invalidateDetails;
    // Takes the page away answering that the contact's details changed.
    std::function<void()> close;
};

// The user's private details about one contact: the fields, the birthday with its picker, saving
// and deleting. Bound to the session it was opened in and to its own life.
class ContactPersonalEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contact pages")
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY sessionEndedChanged)
    Q_PROPERTY(QString contactName READ contactName CONSTANT)
    Q_PROPERTY(QString accountPhone READ accountPhone CONSTANT)
    Q_PROPERTY(QString first READ first WRITE setFirst NOTIFY fieldsChanged)
    Q_PROPERTY(QString last READ last WRITE setLast NOTIFY fieldsChanged)
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY stateChanged)
    Q_PROPERTY(bool hasBirthday READ hasBirthday NOTIFY birthdayChanged)
    // The birthday in the interface language's short date form; empty when it is no date.
    Q_PROPERTY(QString birthdayLabel READ birthdayLabel NOTIFY birthdayChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY dialogsChanged)
    Q_PROPERTY(bool pickingDate READ pickingDate NOTIFY dialogsChanged)
    // The calendar's days as numbers (months from 1 to 12): its first day is 1 January of year 1.
    Q_PROPERTY(int pickerInitialYear READ pickerInitialYear NOTIFY dialogsChanged)
    Q_PROPERTY(int pickerInitialMonth READ pickerInitialMonth NOTIFY dialogsChanged)
    Q_PROPERTY(int pickerInitialDay READ pickerInitialDay NOTIFY dialogsChanged)
    Q_PROPERTY(int pickerLastYear READ pickerLastYear NOTIFY dialogsChanged)
    Q_PROPERTY(int pickerLastMonth READ pickerLastMonth NOTIFY dialogsChanged)
    Q_PROPERTY(int pickerLastDay READ pickerLastDay NOTIFY dialogsChanged)

public:
    ContactPersonalEditorModel(auth::SessionGuard guard, QString contactId, QString contactName,
                               ContactPersonalDetails details, ContactPersonalEditorSteps steps, async::Clock& clock,
                               QObject* parent = nullptr);
    ~ContactPersonalEditorModel() override;

    void setSessionIdentity(const std::optional<auth::AuthenticatedSessionIdentity>& identity);

    // The phone field's message, none when valid: empty, or an international number.
    static std::optional<QString> validatePhone(const QString& text);
    // A birthday as stored, read as a calendar date; invalid when it is not one.
    static QDate parseBirthday(const std::optional<QString>& birthday);

    bool sessionEnded() const { return _sessionEnded; }
    QString contactName() const { return _contactName; }
    QString accountPhone() const { return _details.phone.value_or(QString()); }
    QString first() const { return _first; }
    void setFirst(const QString& text);
    QString last() const { return _last; }
    void setLast(const QString& text);
    QString alias() const { return _alias; }
    void setAlias(const QString& text);
    QString phone() const { return _phone; }
    void setPhone(const QString& text);
    QString phoneError() const { return _phoneError.value_or(QString()); }
    bool hasBirthday() const { return _birthday.has_value(); }
    QDate birthdayDate() const { return parseBirthday(_birthday); }
    QString birthdayLabel() const;
    // A day in the same short form; empty when it is no date.
    Q_INVOKABLE QString dayLabel(int year, int month, int day) const;
    const std::optional<QString>& birthday() const { return _birthday; }
    bool busy() const { return _busy; }
    QString error() const { return _error.value_or(QString()); }
    bool confirmingRemoval() const { return _confirmingRemoval; }
    bool pickingDate() const { return _pickingDate; }
    QDate pickerInitialDate() const { return _pickerInitial; }
    QDate pickerFirstDate() const { return QDate(1, 1, 1); }
    QDate pickerLastDate() const;
    int pickerInitialYear() const { return _pickerInitial.year(); }
    int pickerInitialMonth() const { return _pickerInitial.month(); }
    int pickerInitialDay() const { return _pickerInitial.day(); }
    int pickerLastYear() const { return pickerLastDate().year(); }
    int pickerLastMonth() const { return pickerLastDate().month(); }
    int pickerLastDay() const { return pickerLastDate().day(); }

    // Opens the date picker; `pickDate` or `cancelDate` answers it.
    Q_INVOKABLE void openDatePicker();
    Q_INVOKABLE void pickDate(const QDate& date);
    // The same with a month from 1 to 12, as the calendar gives it.
    Q_INVOKABLE void pickDay(int year, int month, int day) { pickDate(QDate(year, month, day)); }
    Q_INVOKABLE void cancelDate();
    Q_INVOKABLE void clearBirthday();
    Q_INVOKABLE void save();
    // Asks first; `confirmRemove` or `cancelRemove` answers.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void confirmRemove();
    Q_INVOKABLE void cancelRemove();

signals:
    void sessionEndedChanged();
    void fieldsChanged();
    void birthdayChanged();
    void stateChanged();
    void dialogsChanged();

private:
    void replaceField(QString& field, const QString& text);
    bool current() const;
    network::IsCurrent currentCheck() const;
    // Whether the dialog was open; it is closed now.
    bool closeDialog(bool& open);
    // Runs a write or the removal; the editor closes once it went through, else shows `failure`.
    QCoro::Task<void> runChange(std::function<QCoro::Task<void>()> change, QString failure);

    auth::SessionGuard _guard;
    std::optional<auth::AuthenticatedSessionIdentity> _owner;
    QString _contactId;
    QString _contactName;
    ContactPersonalDetails _details;
    ContactPersonalEditorSteps _steps;
    async::Clock& _clock;
    bool _sessionEnded = false;
    QString _first;
    QString _last;
    QString _alias;
    QString _phone;
    std::optional<QString> _phoneError;
    std::optional<QString> _birthday;
    bool _busy = false;
    std::optional<QString> _error;
    bool _confirmingRemoval = false;
    bool _pickingDate = false;
    QDate _pickerInitial;
};

}  // namespace trivalo::contacts
