#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/contacts/data/contact_directory.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::navigation {
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::contacts {

// What an address-book sync would leave on the page. This desktop build has no address book, so
// nothing ever fills it: the page shows its notice alone.
struct ContactSyncState {
    bool busy = false;
    bool done = false;
    bool foundPhones = false;
    int missingAreaCodes = 0;
    std::optional<QString> message;
    QMap<QString, DirectoryMatch> suggestions;
    QSet<QString> addedIds;
};

// The address-book sync page. It makes no request; it shows only while the session it was opened
// in is still the signed-in one.
class ContactSyncPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openContactSync")
    Q_PROPERTY(bool sessionMatches READ sessionMatches NOTIFY sessionMatchesChanged)

public:
    using SessionIdentity = std::function<std::optional<auth::AuthenticatedSessionIdentity>()>;

    // `sessionIdentity` reads the signed-in identity now; the first read is the page's own.
    ContactSyncPageModel(SessionIdentity sessionIdentity, std::function<void()> close, QObject* parent = nullptr);

    bool sessionMatches() const { return _sessionMatches; }
    const ContactSyncState& state() const { return _state; }

    // Whoever follows the session calls this when it opens or closes.
    void sessionMayHaveChanged();
    Q_INVOKABLE void back();

signals:
    void sessionMatchesChanged();

private:
    SessionIdentity _sessionIdentity;
    std::function<void()> _close;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    bool _sessionMatches = false;
    ContactSyncState _state;
    models::PropertyChanges _changes{*this};
};

// Pushes the page; completes once it has left the navigator.
QCoro::Task<void> openContactSync(state::ProviderContainer& container, navigation::Navigator& navigator);

}  // namespace trivalo::contacts
