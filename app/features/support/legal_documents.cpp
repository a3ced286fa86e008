/*
 * Decides whether a legal document has a real public address, opens it outside the app, and falls
 * back to an in-app dialog. show() picks the address, checks it with hasPublishedLoginDocument()
 * and tries the launcher. Its future is ready at once after a launch, and otherwise completes when
 * the dialog is closed or replaced. The single _dialog holds what is on screen, and a change to it
 * is followed by _changes.publish().
 */
#include "features/support/legal_documents.h"

#include "core/config/app_environment.h"
#include "core/localization/ui_language.h"

#include <QDesktopServices>
#include <QPointer>
#include <QQmlEngine>
#include <QtDebug>

namespace trivalo::support {
namespace {

// Matched only as the last label of a host, after a dot: "app.test" is refused, "app.latest" is
// not.
const QStringList reservedTopLevelNames = {QStringLiteral("test"), QStringLiteral("example"),
                                           QStringLiteral("invalid"), QStringLiteral("localhost")};
const QStringList exampleDomains = {QStringLiteral("example.com"), QStringLiteral("example.net"),
                                    QStringLiteral("example.org")};

// The QPointer turns null by itself when the object is destroyed, so shared() does not return a
// dangling pointer.
QPointer<LegalDocuments>& sharedDocuments() {
    static QPointer<LegalDocuments> documents;
    return documents;
}

}  // namespace

// Gives the untranslated source text; dialogTitle() translates it when read, so an open dialog can
// follow a language switch.
QString title(LegalDocument document) {
    return document == LegalDocument::terms ? QStringLiteral(QT_TR_NOOP("Termos de Uso"))
                                            : QStringLiteral(QT_TR_NOOP("Política de Privacidade"));
}

QUrl addressOf(const config::AppEnvironment& environment, LegalDocument document) {
    return document == LegalDocument::terms ? environment.termsUrl : environment.privacyPolicyUrl;
}

// Accepts only a valid https address without user info whose host has a dot and is neither
// reserved nor an example domain. A bare "localhost" already fails the dot test. Scheme and host
// are lowercased first, so letter case makes no difference.
bool hasPublishedLoginDocument(const QUrl& address) {
    if (!address.isValid() || address.scheme().toLower() != QLatin1String("https")) return false;
    if (!address.userInfo().isEmpty()) return false;
    const QString host = address.host().toLower();
    if (!host.contains(QLatin1Char('.'))) return false;
    for (const QString& name : reservedTopLevelNames) {
        if (host.endsWith(QLatin1Char('.') + name)) return false;
    }
    for (const QString& domain : exampleDomains) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain)) return false;
    }
    return true;
}

// An empty launcher is replaced by the desktop's URL opener; passing one lets the caller decide
// how addresses are opened.
LegalDocuments::LegalDocuments(QUrl termsUrl, QUrl privacyUrl, UrlLauncher launcher, QObject* parent)
    : QObject(parent),
      _termsUrl(std::move(termsUrl)),
      _privacyUrl(std::move(privacyUrl)),
      _launcher(launcher ? std::move(launcher) : UrlLauncher([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {
    _changes.start();
}

void LegalDocuments::setShared(LegalDocuments* documents) { sharedDocuments() = documents; }

LegalDocuments* LegalDocuments::shared() { return sharedDocuments().data(); }

LegalDocuments* LegalDocuments::create(QQmlEngine*, QJSEngine*) {
    LegalDocuments* documents = sharedDocuments().data();
    // Keeps the QML engine from deleting an object that belongs to C++.
    if (documents != nullptr) QQmlEngine::setObjectOwnership(documents, QQmlEngine::CppOwnership);
    return documents;
}

QString LegalDocuments::dialogTitle() const { return _dialog ? localization::translate(_dialog->title) : QString(); }

// A launcher that returns false or throws leads to the dialog with the address as text. An
// unpublished address is never launched, and its dialog carries an empty address.
async::Future<void> LegalDocuments::show(LegalDocument document, QPointer<QObject> requester) {
    const bool fromScreen = !requester.isNull();
    const QUrl address = document == LegalDocument::terms ? _termsUrl : _privacyUrl;
    const bool published = hasPublishedLoginDocument(address);
    if (published) {
        bool launched = false;
        try {
            launched = _launcher(address);
        } catch (const std::exception& error) {
            qWarning() << "the legal document could not be opened:" << error.what();
        }
        if (launched) return async::Future<void>::ready();
        // The requester may vanish while the launcher runs, and then no dialog is shown for it.
        // `fromScreen` sets this apart from a call that named no requester, which still gets the
        // dialog.
        if (fromScreen && requester.isNull()) return async::Future<void>::ready();
    }
    // One dialog at a time: a second request replaces the first, which counts as closed.
    if (_dialog) _dialog->closed.complete();
    _dialog.emplace();
    _dialog->title = title(document);
    _dialog->address = published ? address.toString() : QString();
    _dialog->published = published;
    // Taken before publishing, because a listener could close the dialog during publish() and
    // leave _dialog empty.
    async::Future<void> closed = _dialog->closed.future();
    _changes.publish();
    return closed;
}

void LegalDocuments::showTerms(QObject* requester) { show(LegalDocument::terms, requester); }
void LegalDocuments::showPrivacy(QObject* requester) { show(LegalDocument::privacy, requester); }

void LegalDocuments::closeDialog() {
    if (!_dialog) return;
    // The completer is copied out because reset() destroys the dialog's own. Completing it last
    // means that whoever waits finds the dialog already gone and may open another.
    async::Completer<void> closed = _dialog->closed;
    _dialog.reset();
    _changes.publish();
    closed.complete();
}

}  // namespace trivalo::support
