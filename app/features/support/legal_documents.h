#pragma once

#include "core/async/completer.h"
#include "core/models/property_changes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace trivalo::config {
struct AppEnvironment;
}

namespace trivalo::support {

// The two documents whoever runs the installation publishes at the configured addresses.
enum class LegalDocument { terms, privacy };

// "Termos de Uso", "Política de Privacidade" (Portuguese keys of the interface text table).
QString title(LegalDocument document);
// TERMS_URL or PRIVACY_POLICY_URL of the configuration.
QUrl addressOf(const config::AppEnvironment& environment, LegalDocument document);

// Whether a user can really open the address: https, no user information, a host with a dot
// that is neither under a top-level name reserved for tests and documentation (.test,
// .example, .invalid, .localhost) nor one of the example domains or under them. Placeholder
// addresses of a development build therefore never reach the browser.
bool hasPublishedLoginDocument(const QUrl& address);

namespace legal_texts {
inline const QString openInBrowser = QStringLiteral("Abra este endereço no navegador:");
inline const QString notPublished = QStringLiteral("O responsável por esta instalação ainda não publicou este documento.");
inline const QString close = QStringLiteral("Fechar");
}  // namespace legal_texts

// Opens the legal documents for the screens: in the browser when the address is published and
// the launch succeeds, otherwise in a dialog (which the root view draws from this object's
// properties) with the address to copy or the note that nothing is published. A failing launch
// is never an error for the user. QML reaches the root's instance as the singleton
// `LegalDocuments` of Trivalo.Support.
class LegalDocuments : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogTitleChanged)
    Q_PROPERTY(QString dialogAddress READ dialogAddress NOTIFY dialogAddressChanged)
    Q_PROPERTY(bool dialogPublished READ dialogPublished NOTIFY dialogPublishedChanged)

public:
    // Answers whether the system accepted the address.
    using UrlLauncher = std::function<bool(const QUrl&)>;

    // Without a launcher the system's browser is used.
    LegalDocuments(QUrl termsUrl, QUrl privacyUrl, UrlLauncher launcher = {}, QObject* parent = nullptr);

    // The documents every QML engine gets: the root's, set before any view loads. The setter
    // keeps ownership; an engine never deletes them.
    static void setShared(LegalDocuments* documents);
    static LegalDocuments* shared();
    static LegalDocuments* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Completes once the browser took the address or the dialog was closed. With `requester`
    // given and gone by the time a launch fails, no dialog is shown.
    async::Future<void> show(LegalDocument document, QPointer<QObject> requester = {});

    Q_INVOKABLE void showTerms(QObject* requester = nullptr);
    Q_INVOKABLE void showPrivacy(QObject* requester = nullptr);
    Q_INVOKABLE void closeDialog();

    bool dialogOpen() const { return _dialog.has_value(); }
    // In the active language.
    QString dialogTitle() const;
    QString dialogAddress() const { return _dialog ? _dialog->address : QString(); }
    bool dialogPublished() const { return _dialog && _dialog->published; }

signals:
    void dialogOpenChanged();
    void dialogTitleChanged();
    void dialogAddressChanged();
    void dialogPublishedChanged();

private:
    struct Dialog {
        QString title;
        QString address;
        bool published = false;
        async::Completer<void> closed;
    };

    QUrl _termsUrl;
    QUrl _privacyUrl;
    UrlLauncher _launcher;
    std::optional<Dialog> _dialog;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::support
