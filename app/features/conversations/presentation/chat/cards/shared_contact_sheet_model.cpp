/*
 * Runs the sheet for one shared contact: it reads the person's card when it opens, can save it,
 * and shows one state line for the outcome. Reading and saving share one coroutine, which sets the
 * loading state, awaits the source and then stores either a card or an error. The sheet is bound
 * to the session identity it was opened with, and answers that arrive after it closes or the
 * session changes are dropped.
 */
#include "features/conversations/presentation/chat/cards/shared_contact_sheet_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/network/api_exception.h"
#include "features/conversations/presentation/chat/cards/contact_card_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(sharedContactSheetLog, "trivalo.chat.contact_sheet")

namespace trivalo::conversations {

namespace {

QString tr(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// Rethrows the stored exception to look at its type. A 410 gives true; a 500, an ApiException
// without a status or another kind of exception gives false.
bool unavailableStatus(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const network::ApiException& failure) {
        const std::optional<int> status = failure.statusCode();
        return status && (*status == 403 || *status == 404 || *status == 410);
    } catch (...) {
        return false;
    }
}

}  // namespace

SharedContactSheetModel::SharedContactSheetModel(ChatMessage message, auth::AuthenticatedSessionIdentity identity,
                                                 Sources sources, QObject* parent)
    : QObject(parent), _message(std::move(message)), _identity(std::move(identity)), _src(std::move(sources)) {
    _changes.start();
    // The user's own card says so and asks the server nothing.
    if (self()) {
        _loading = false;
        _changes.publish();
    } else {
        load(false);
    }
}

bool SharedContactSheetModel::self() const {
    return _message.contactCard() && _message.contactCard()->userId == _identity.userId;
}

bool SharedContactSheetModel::current() const {
    // A closing sheet counts as not current, which also stops new loads and discards the answer of
    // one still out.
    if (_closing || !_src.identity) return false;
    const std::optional<auth::AuthenticatedSessionIdentity> now = _src.identity();
    return now && *now == _identity;
}

void SharedContactSheetModel::refresh() {
    _changes.publish();
    // `current()` is false for a closing sheet too, so `_closing` is tested separately to avoid
    // scheduling a second close.
    if (current() || _closing) return;
    // Not during the build that noticed: the sheet leaves after the frame.
    async::scheduleFrameCallback(this, [this] {
        if (!current()) close();
    });
}

QString SharedContactSheetModel::title() const { return tr(contact_card_texts::sharedContact); }

QString SharedContactSheetModel::name() const {
    // The server's name wins once read; before that, and after a failure has cleared `_contact`,
    // the name in the message is shown.
    if (_contact) return _contact->name;
    return _message.contactCard() ? _message.contactCard()->name : QString();
}

// The order matters: during a save `_contact` is still set, so loading has to be tested before the
// save and saved lines.
SharedContactSheetModel::Line SharedContactSheetModel::line() const {
    if (self()) return Line::Self;
    if (_loading) return Line::Loading;
    if (_error) return Line::Error;
    if (_contact && _contact->saved) return Line::Saved;
    if (_contact) return Line::Save;
    return Line::Nothing;
}

QString SharedContactSheetModel::lineText() const {
    switch (line()) {
    case Line::Self: return tr(contact_card_texts::selfContact);
    case Line::Loading: return tr(contact_card_texts::wait);
    case Line::Error: return _error ? tr(_error->toUtf8().constData()) : QString();
    case Line::Saved: return tr(contact_card_texts::saved);
    case Line::Save: return tr(contact_card_texts::save);
    case Line::Nothing: break;
    }
    return {};
}

QString SharedContactSheetModel::retryText() const { return tr(contact_card_texts::retry); }
QString SharedContactSheetModel::waitText() const { return tr(contact_card_texts::wait); }
QString SharedContactSheetModel::closeText() const { return tr(contact_card_texts::close); }

// Also after a failed save this only reads: the fresh card's `saved` flag then tells whether that
// save went through.
void SharedContactSheetModel::retry() { load(false); }

void SharedContactSheetModel::save() { load(true); }

void SharedContactSheetModel::close() {
    if (_closing) return;
    // Set before the signal, so a listener that calls back into close() returns at once.
    _closing = true;
    _changes.publish();
    emit closeRequested();
}

void SharedContactSheetModel::load(bool save) {
    if (!current()) return;
    // A save needs a card that was read and is not saved yet. run() sets `_loading` before its
    // first await, so a second press during a save stops here.
    if (save && (_loading || !_contact || _contact->saved)) return;
    async::toFuture(run(QPointer(this), save));
}

QCoro::Task<void> SharedContactSheetModel::run(QPointer<SharedContactSheetModel> self, bool save) {
    self->_loading = true;
    self->_error.reset();
    self->_changes.publish();
    const QString messageId = self->_message.id();
    const QString userId = self->_message.contactCard() ? self->_message.contactCard()->userId : QString();
    std::exception_ptr failure;
    try {
        if (!self->_src.sharedContact) throw network::ApiException(network::ApiErrorKind::network, QString());
        QCoro::Task<contacts::SharedContactCard> reading = self->_src.sharedContact(messageId, userId, save);
        contacts::SharedContactCard card = co_await std::move(reading);
        // After the await the sheet may be deleted, closed or left over from another session; then
        // the card is not stored.
        if (!self || !self->current()) co_return;
        self->_contact = std::move(card);
        self->_unavailable = false;
        if (save && self->_src.frequentContactsChanged) self->_src.frequentContactsChanged();
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures pass the same test, so a late error does not show on a sheet that is leaving.
    if (!self || !self->current()) co_return;
    if (failure) {
        self->_unavailable = unavailableStatus(failure);
        // The old card goes even when it was a save that failed, so the sheet offers no save until
        // a new read succeeds.
        self->_contact.reset();
        self->_error = QString::fromUtf8(self->_unavailable ? contact_card_texts::unavailable
                                         : save            ? contact_card_texts::saveUnconfirmed
                                                           : contact_card_texts::readFailed);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            qCInfo(sharedContactSheetLog) << "shared contact not read:" << error.what();
        } catch (...) {
        }
    }
    self->_loading = false;
    self->_changes.publish();
}

}  // namespace trivalo::conversations
