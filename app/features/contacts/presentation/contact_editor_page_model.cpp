/*
 * Runs the page that finds a person by number or link, adds them as a contact and then stores a
 * typed name or opens the details editor. resolve() fills _match, add() turns it into _added, and
 * editContact() and finish() work only from _added. _busy keeps a second lookup or add from
 * starting while one runs. After a step is awaited, the coroutines check that the page still
 * exists and its session is current before they touch its state. Failures end as a text in
 * _message.
 */
#include "features/contacts/presentation/contact_editor_page_model.h"

#include "core/network/api_exception.h"
#include "features/contacts/presentation/contact_editor_texts.h"

#include <QPointer>

namespace trivalo::contacts {

namespace texts = contact_editor_texts;

ContactEditorPageModel::ContactEditorPageModel(auth::SessionGuard guard, ContactEditorSteps steps,
                                               std::optional<DirectoryMatch> initialMatch, QObject* parent)
    : QObject(parent), _guard(guard.boundTo(this)), _owner(guard.identity()), _steps(std::move(steps)) {
    _sessionEnded = !_guard.isCurrent();
    // A match without a number cannot be added again by phone, so the page starts empty then.
    if (initialMatch && initialMatch->phone) {
        // add() needs both _lookup and _match, so a prefilled page sets the two together. The
        // match is moved last because the lines before it read its phone.
        _lookup = ContactLookup{ContactLookupKind::phone, *initialMatch->phone};
        _phoneOrLink = *initialMatch->phone;
        _match = std::move(initialMatch);
    }
}

ContactEditorPageModel::~ContactEditorPageModel() = default;

void ContactEditorPageModel::setSessionIdentity(const std::optional<auth::AuthenticatedSessionIdentity>& identity) {
    // The page belongs to the identity it was built with: signing out, or another user signing in,
    // ends it. Without an owner it counts as ended whatever identity arrives.
    const bool ended = !_owner || identity != _owner || !_guard.isCurrent();
    if (ended == _sessionEnded) return;
    _sessionEnded = ended;
    emit sessionEndedChanged();
}

bool ContactEditorPageModel::current() const { return !_sessionEnded && _guard.isCurrent(); }

network::IsCurrent ContactEditorPageModel::currentCheck() const {
    // The check can outlive the page, since it is handed to a write in progress; the QPointer then
    // reads null and the answer is false.
    return [self = QPointer<const ContactEditorPageModel>(this)] { return self && self->current(); };
}

void ContactEditorPageModel::setPhoneOrLink(const QString& text) {
    if (text == _phoneOrLink) return;
    _phoneOrLink = text;
    emit phoneOrLinkChanged();
    // Whatever was found belongs to the old text.
    if (_match || _message) {
        // Without a match add() does nothing, so edited text has to be resolved again first.
        _match.reset();
        _message.reset();
        emit stateChanged();
    }
}

void ContactEditorPageModel::setFirstName(const QString& text) {
    if (text == _firstName) return;
    _firstName = text;
    emit firstNameChanged();
}

void ContactEditorPageModel::setLastName(const QString& text) {
    if (text == _lastName) return;
    _lastName = text;
    emit lastNameChanged();
}

QString ContactEditorPageModel::personName() const {
    // Once added, the name in the add step's answer takes precedence over the one the lookup
    // found.
    if (_added) return _added->name;
    return _match ? _match->contact.name : QString();
}

void ContactEditorPageModel::resolve() {
    if (_busy || !current()) return;
    const std::optional<ContactLookup> parsed = ContactLookup::parse(_phoneOrLink, _steps.linkOrigin, _steps.region);
    _match.reset();
    // Kept for add(), which sends this parsed value instead of reading the text again.
    _lookup = parsed;
    _message.reset();
    _busy = parsed.has_value();
    if (!parsed) _message = texts::notUnderstood;
    // Emitted before the request starts, because the coroutine runs at once and listeners should
    // see the busy state before any result.
    emit stateChanged();
    if (parsed) runResolve(*parsed);
}

QCoro::Task<void> ContactEditorPageModel::runResolve(ContactLookup lookup) {
    const QPointer<ContactEditorPageModel> self(this);
    std::optional<DirectoryMatch> found;
    bool failed = false;
    try {
        QCoro::Task<std::optional<DirectoryMatch>> asked = _steps.resolve(std::move(lookup));
        found = co_await std::move(asked);
    } catch (...) {
        // Nobody awaits this task, so an exception leaving it would be lost; each kind becomes the
        // same message.
        failed = true;
    }
    if (!self || !self->current()) co_return;
    if (failed) {
        _message = texts::lookupFailed;
    } else {
        _match = std::move(found);
        // An empty answer is a completed lookup that found nobody, not a failure.
        if (!_match) _message = texts::notFound;
    }
    _busy = false;
    emit stateChanged();
}

void ContactEditorPageModel::add() {
    if (_busy || !_match || !_lookup || !current()) return;
    _busy = true;
    _message.reset();
    emit stateChanged();
    // The id of the person shown goes along with the lookup, so the add step can tell whether it
    // still leads to them.
    runAdd(*_lookup, _match->contact.id);
}

QCoro::Task<void> ContactEditorPageModel::runAdd(ContactLookup lookup, QString contactId) {
    const QPointer<ContactEditorPageModel> self(this);
    std::optional<Contact> contact;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<Contact>> asked = _steps.add(std::move(lookup), std::move(contactId));
        contact = co_await std::move(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->current()) co_return;
    if (failure) {
        bool conflict = false;
        try {
            // Rethrown only to learn its type. Anything but an ApiException with status 409 leaves
            // conflict false, and the match then stays so the user can try again.
            std::rethrow_exception(failure);
        } catch (const network::ApiException& error) {
            conflict = error.statusCode() == 409;
        } catch (...) {
        }
        // A 409 means the number or link now leads elsewhere: the old match must not be added.
        if (conflict) _match.reset();
        _message = conflict ? texts::changed : texts::addFailed;
        _busy = false;
        emit stateChanged();
        co_return;
    }
    if (contact && _steps.invalidateDetails) _steps.invalidateDetails(contact->id);
    _added = contact;
    if (!contact) {
        // The add step answered without a contact, so this match is dropped and a new lookup is
        // needed.
        _match.reset();
        _message = texts::unavailable;
    }
    // The contact already shows as added here, while _busy stays set until the names are stored.
    emit stateChanged();
    // Names of blanks only become empty and cause no write.
    const QString first = _firstName.trimmed();
    const QString last = _lastName.trimmed();
    if (contact && (!first.isEmpty() || !last.isEmpty())) {
        QCoro::Task<void> saving = saveNames(*contact, first, last);
        co_await std::move(saving);
        // saveNames also returns quietly when the page is gone or its session has ended, so both
        // are checked again.
        if (!self || !self->current()) co_return;
    }
    _busy = false;
    emit stateChanged();
}

QCoro::Task<void> ContactEditorPageModel::saveNames(Contact contact, QString first, QString last) {
    const QPointer<ContactEditorPageModel> self(this);
    bool failed = false;
    try {
        QCoro::Task<std::optional<ContactPersonalDetails>> reading = _steps.readDetails(contact.id);
        std::optional<ContactPersonalDetails> stored = co_await std::move(reading);
        if (!self || !self->current()) co_return;
        if (!stored) {
            failed = true;
        } else {
            // A write sends all editable fields, so the typed names are laid over the stored
            // details. With "Ana" and "Lima" stored and only "Souza" typed as last name, "Ana" and
            // "Souza" are sent and the alias, birthday and private phone stay as they were.
            ContactPersonalDetails next = *stored;
            if (!first.isEmpty()) next.givenName = first;
            if (!last.isEmpty()) next.familyName = last;
            QCoro::Task<void> writing = _steps.writeDetails(contact.id, next, currentCheck());
            co_await std::move(writing);
            if (!self || !self->current()) co_return;
            if (_steps.invalidateDetails) _steps.invalidateDetails(contact.id);
        }
    } catch (...) {
        failed = true;
    }
    // The contact remains added; only the message says that the name was not stored.
    if (failed && self && self->current()) {
        _message = texts::nameNotSaved;
        emit stateChanged();
    }
}

void ContactEditorPageModel::editContact() {
    if (_busy || !_added || !current()) return;
    runEdit(*_added);
}

QCoro::Task<void> ContactEditorPageModel::runEdit(Contact contact) {
    const QPointer<ContactEditorPageModel> self(this);
    bool failed = false;
    bool changed = false;
    try {
        QCoro::Task<std::optional<ContactPersonalDetails>> reading = _steps.readDetails(contact.id);
        std::optional<ContactPersonalDetails> details = co_await std::move(reading);
        if (!self || !self->current()) co_return;
        if (!details) {
            failed = true;
        } else {
            // A false answer leaves the page open without a message; only a reported change closes
            // it.
            QCoro::Task<bool> editing = _steps.openPersonalEditor(contact.id, contact.name, *details);
            changed = co_await std::move(editing);
        }
    } catch (...) {
        failed = true;
    }
    if (!self || !self->current()) co_return;
    if (failed) {
        _message = texts::detailsUnavailable;
        emit stateChanged();
    } else if (changed && _steps.close) {
        _steps.close(contact);
    }
}

void ContactEditorPageModel::finish() {
    if (_busy || !_added || !_steps.close) return;
    // Passes on the contact as the add step returned it; names stored by saveNames are not merged
    // into it.
    _steps.close(*_added);
}

}  // namespace trivalo::contacts
