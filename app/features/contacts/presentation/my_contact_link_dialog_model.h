#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/session/auth_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::contacts {

class ContactDirectory;

// What the dialog reaches outside itself; tests give fakes.
struct MyContactLinkSteps {
    // The signed-in identity now (none when nobody is).
    std::function<std::optional<auth::AuthenticatedSessionIdentity>()> sessionIdentity;
    // The open session's directory (null without one).
    std::function<std::shared_ptr<ContactDirectory>()> directory;
    QUrl linkOrigin;
    // Throws PlatformException when the system clipboard refuses.
    std::function<void(const QString&)> copyText;
};

// The user's own contact link in a dialog with a copy action. Each `show` asks the server for a
// fresh link and accepts only a contact link of this server. The owner (the page that shows the
// dialog) tells it when the session may have changed; the dialog then empties and closes after
// the frame. Its snack bars go to the owner's messenger.
class MyContactLinkDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows it")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // False once the session changed: the dialog shows nothing until it closes.
    Q_PROPERTY(bool showsContent READ showsContent NOTIFY showsContentChanged)
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)

public:
    MyContactLinkDialogModel(MyContactLinkSteps steps, QPointer<navigation::Messenger> messenger, QObject* parent = nullptr);
    ~MyContactLinkDialogModel() override;

    bool isOpen() const { return _closed.has_value(); }
    bool showsContent() const;
    QString link() const { return _link; }

    // Completes once the dialog has closed, or at once when nothing is shown; never throws.
    QCoro::Task<void> show();
    void sessionChanged();

    Q_INVOKABLE void copy();
    Q_INVOKABLE void close();

signals:
    void openChanged();
    void showsContentChanged();
    void linkChanged();

private:
    static QCoro::Task<void> showBody(QPointer<MyContactLinkDialogModel> self);
    bool sameSession() const;
    void showText(const QString& portuguese);

    MyContactLinkSteps _steps;
    QPointer<navigation::Messenger> _messenger;
    std::optional<auth::AuthenticatedSessionIdentity> _captured;
    QString _link;
    std::optional<async::Completer<void>> _closed;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::contacts
