#pragma once

#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_personal_details.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::contacts {

// Pushes the contact screens onto the app's navigator, each over the open session's directory,
// and answers what the screen ended with. QML sees the root's instance as `ContactPages`.
class ContactPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ContactPages(state::ProviderContainer& container, navigation::Navigator& navigator, QObject* parent = nullptr);
    ~ContactPages() override;

    static void setShared(ContactPages* pages);
    static ContactPages* shared();
    static ContactPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The added contact, none when the person left without "Concluir" or a saved edit (and
    // without a signed-in session).
    QCoro::Task<std::optional<Contact>> openContactEditor(std::optional<DirectoryMatch> initialMatch = std::nullopt);
    // True once the details were saved or the contact deleted.
    QCoro::Task<bool> openPersonalEditor(QString contactId, QString contactName, ContactPersonalDetails details);

    // The editor with nothing found yet; its result is not needed there.
    Q_INVOKABLE void openNewContact();
    // A page's back button.
    Q_INVOKABLE void back();

private:
    state::ProviderContainer& _container;
    QPointer<navigation::Navigator> _navigator;
};

}  // namespace trivalo::contacts
