/*
 * Asks the server for the user's contact link and holds it in a dialog model until the dialog
 * closes. The completer `_closed` is both the open flag and what the suspended `show` waits on:
 * opening emplaces it, closing takes it out and completes it. The identity captured at opening
 * decides afterwards whether the link may still be shown or copied.
 */
#include "features/contacts/presentation/my_contact_link_dialog_model.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/platform/channel_exceptions.h"
#include "features/contacts/data/contact_directory.h"
#include "features/contacts/data/contact_links.h"
#include "features/contacts/presentation/contact_link_texts.h"

namespace trivalo::contacts {

MyContactLinkDialogModel::MyContactLinkDialogModel(MyContactLinkSteps steps, QPointer<navigation::Messenger> messenger,
                                         QObject* parent)
    : QObject(parent), _steps(std::move(steps)), _messenger(std::move(messenger)) {
    _changes.start();
}

MyContactLinkDialogModel::~MyContactLinkDialogModel() {
    // Whoever waits for the dialog is not left suspended.
    if (_closed) std::exchange(_closed, std::nullopt)->complete();
}

bool MyContactLinkDialogModel::sameSession() const {
    // False before the first successful `show`, when nothing is captured, and after signing out,
    // when the identity now is empty.
    return _captured && _steps.sessionIdentity && _steps.sessionIdentity() == _captured;
}

bool MyContactLinkDialogModel::showsContent() const { return isOpen() && sameSession(); }

void MyContactLinkDialogModel::showText(const QString& portuguese) {
    if (_messenger) _messenger->showSnackBar(localization::translate(portuguese));
}

QCoro::Task<void> MyContactLinkDialogModel::show() { return showBody(this); }

QCoro::Task<void> MyContactLinkDialogModel::showBody(QPointer<MyContactLinkDialogModel> self) {
    const MyContactLinkSteps steps = self->_steps;
    const std::optional<auth::AuthenticatedSessionIdentity> identity =
        steps.sessionIdentity ? steps.sessionIdentity() : std::nullopt;
    if (!identity) co_return;
    // Asked after the request, on success and in the catch alike: if the model is gone or the
    // identity differs, the outcome is dropped without a message.
    const auto current = [&] { return self && steps.sessionIdentity() == identity; };
    try {
        const std::shared_ptr<ContactDirectory> directory = steps.directory ? steps.directory() : nullptr;
        if (!directory) throw ContactStateError(contact_texts::sessionEnded);
        QCoro::Task<QUrl> asked = directory->share();
        const QUrl link = co_await std::move(asked);
        if (!current()) co_return;
        // Only a link this server issued is worth handing out.
        if (!contactLinkToken(link, steps.linkOrigin)) throw ContactStateError(link_texts::shareFailed);
        // A second `show` can get its link while the dialog is open; the earlier wait ends here
        // before its completer is replaced.
        if (self->_closed) std::exchange(self->_closed, std::nullopt)->complete();
        self->_captured = identity;
        self->_link = link.toString();
        self->_closed.emplace();
        const async::Future<void> closed = self->_closed->future();
        self->_changes.publish();
        co_await closed;
    } catch (...) {
        if (current()) self->showText(link_texts::shareFailed);
    }
}

void MyContactLinkDialogModel::sessionChanged() {
    // The content hides at once, while closing waits for the frame callback, which checks again
    // because the dialog may have closed or the session matched again by then.
    _changes.publish();
    if (!isOpen() || sameSession()) return;
    async::scheduleFrameCallback(this, [this] {
        if (isOpen() && !sameSession()) close();
    });
}

void MyContactLinkDialogModel::copy() {
    if (!isOpen() || !sameSession()) return;
    try {
        if (_steps.copyText) _steps.copyText(_link);
    } catch (const platform::PlatformException&) {
        // A refused copy leaves the dialog open, so the user can try again.
        showText(link_texts::copyFailed);
        return;
    }
    close();
    showText(link_texts::copied);
}

void MyContactLinkDialogModel::close() {
    if (!_closed) return;
    // Taken out before publishing, so listeners already see the dialog closed and a nested `close`
    // returns at its first line.
    async::Completer<void> closed = *std::exchange(_closed, std::nullopt);
    _changes.publish();
    closed.complete();
}

}  // namespace trivalo::contacts
