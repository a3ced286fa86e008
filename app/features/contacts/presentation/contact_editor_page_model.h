#pragma once

#include "core/network/api_client.h"
#include "core/session/auth_state.h"
#include "core/session/session_guard.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::contacts {

// Everything the editor reaches outside itself; tests give fakes.
struct ContactEditorSteps {
    std::function<QCoro::Task<std::optional<DirectoryMatch>>(ContactLookup)> resolve;
    std::function<QCoro::Task<std::optional<Contact>>(ContactLookup, QString)> add;
    // The contact's details as the server holds them now (none when it holds none).
    std::function<QCoro::Task<std::optional<ContactPersonalDetails>>(QString)> readDetails;
    std::function<QCoro::Task<void>(QString, ContactPersonalDetails, network::IsCurrent)> writeDetails;
    // Forgets the cached details of a contact.
    std::function<void(QString)> invalidateDetails;
    // Opens the personal editor and answers whether it saved or deleted.
    std::function<QCoro::Task<bool>(QString, QString, ContactPersonalDetails)> openPersonalEditor;
    // Takes the page away with the added contact as its result.
    std::function<void(Contact)> close;
    QUrl linkOrigin;
    std::optional<QString> region;  // the system locale's country
};

// The page that finds a person by number or contact link and adds them. All work is bound to the
// session it was opened in and to this model's life: a late answer after either ended changes
// nothing.
class ContactEditorPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contact pages")
    Q_PROPERTY(bool sessionEnded READ sessionEnded NOTIFY sessionEndedChanged)
    Q_PROPERTY(QString phoneOrLink READ phoneOrLink WRITE setPhoneOrLink NOTIFY phoneOrLinkChanged)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool added READ added NOTIFY stateChanged)
    Q_PROPERTY(bool hasMatch READ hasMatch NOTIFY stateChanged)
    Q_PROPERTY(QString personName READ personName NOTIFY stateChanged)
    Q_PROPERTY(bool showsDeclaredWarning READ showsDeclaredWarning NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    ContactEditorPageModel(auth::SessionGuard guard, ContactEditorSteps steps,
                           std::optional<DirectoryMatch> initialMatch = std::nullopt, QObject* parent = nullptr);
    ~ContactEditorPageModel() override;

    // The signed-in identity as it changes; the page shows nothing while it is not its owner's.
    void setSessionIdentity(const std::optional<auth::AuthenticatedSessionIdentity>& identity);

    bool sessionEnded() const { return _sessionEnded; }
    QString phoneOrLink() const { return _phoneOrLink; }
    void setPhoneOrLink(const QString& text);
    QString firstName() const { return _firstName; }
    void setFirstName(const QString& text);
    QString lastName() const { return _lastName; }
    void setLastName(const QString& text);
    bool busy() const { return _busy; }
    bool added() const { return _added.has_value(); }
    bool hasMatch() const { return _match.has_value(); }
    QString personName() const;
    bool showsDeclaredWarning() const { return !_added && _match && _match->phoneDeclared; }
    QString message() const { return _message.value_or(QString()); }

    const std::optional<ContactLookup>& lookup() const { return _lookup; }
    const std::optional<Contact>& addedContact() const { return _added; }

    Q_INVOKABLE void resolve();
    Q_INVOKABLE void add();
    Q_INVOKABLE void editContact();
    // "Concluir": closes with the added contact.
    Q_INVOKABLE void finish();

signals:
    void sessionEndedChanged();
    void phoneOrLinkChanged();
    void firstNameChanged();
    void lastNameChanged();
    void stateChanged();

private:
    bool current() const;
    network::IsCurrent currentCheck() const;
    QCoro::Task<void> runResolve(ContactLookup lookup);
    QCoro::Task<void> runAdd(ContactLookup lookup, QString contactId);
    QCoro::Task<void> saveNames(Contact contact, QString first, QString last);
    QCoro::Task<void> runEdit(Contact contact);

    auth::SessionGuard _guard;
    std::optional<auth::AuthenticatedSessionIdentity> _owner;
    ContactEditorSteps _steps;
    bool _sessionEnded = false;
    QString _phoneOrLink;
    QString _firstName;
    QString _lastName;
    std::optional<ContactLookup> _lookup;
    std::optional<DirectoryMatch> _match;
    std::optional<Contact> _added;
    std::optional<QString> _message;
    bool _busy = false;
};

}  // namespace trivalo::contacts
