/*
 * Holds the edit state for one contact's private details and turns it into a write or a removal
 * through the step functions it is given. Edits stay in the fields until save() copies them over
 * the details the editor was opened with. Removal and the birthday picker are dialogs opened by
 * one call and answered by another. save() and confirmRemove() both end in runChange(), which
 * waits for the step and then either shows an error or closes the page. Both need the opening
 * session to be current, and runChange() checks that again after the wait.
 */
#include "features/contacts/presentation/contact_personal_editor_model.h"

#include "core/async/clock.h"
#include "core/localization/ui_language.h"
#include "features/contacts/data/contact_links.h"
#include "features/contacts/presentation/contact_editor_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace trivalo::contacts {

namespace texts = contact_editor_texts;

namespace {

// Text of spaces only counts as no value, so clearing a field stores none instead of an empty
// string.
std::optional<QString> trimmedOrNone(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

// The editable fields are filled from _details, not from the moved-from parameter, so _details
// must stay declared before them in the class.
ContactPersonalEditorModel::ContactPersonalEditorModel(auth::SessionGuard guard, QString contactId,
                                                       QString contactName, ContactPersonalDetails details,
                                                       ContactPersonalEditorSteps steps, async::Clock& clock,
                                                       QObject* parent)
    : QObject(parent),
      _guard(guard.boundTo(this)),
      _owner(guard.identity()),
      _contactId(std::move(contactId)),
      _contactName(std::move(contactName)),
      _details(std::move(details)),
      _steps(std::move(steps)),
      _clock(clock),
      _first(_details.givenName.value_or(QString())),
      _last(_details.familyName.value_or(QString())),
      _alias(_details.alias.value_or(QString())),
      _phone(_details.privatePhone.value_or(QString())),
      _birthday(_details.birthday) {
    _sessionEnded = !_guard.isCurrent();
    // The birthday label is worded in the interface language, so a language switch has to make the
    // view read it again although the date is unchanged.
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            &ContactPersonalEditorModel::birthdayChanged);
}

ContactPersonalEditorModel::~ContactPersonalEditorModel() = default;

// The session counts as ended when there was no owner, when another identity is signed in, or when
// the guard has lapsed. The signal goes out only when that outcome flips.
void ContactPersonalEditorModel::setSessionIdentity(const std::optional<auth::AuthenticatedSessionIdentity>& identity) {
    const bool ended = !_owner || identity != _owner || !_guard.isCurrent();
    if (ended == _sessionEnded) return;
    _sessionEnded = ended;
    emit sessionEndedChanged();
}

bool ContactPersonalEditorModel::current() const { return !_sessionEnded && _guard.isCurrent(); }

// The check may be kept by a step that outlives the editor. The QPointer turns it false once the
// editor is destroyed, where a plain pointer would dangle.
network::IsCurrent ContactPersonalEditorModel::currentCheck() const {
    return [self = QPointer<const ContactPersonalEditorModel>(this)] { return self && self->current(); };
}

// Blank text is valid because the private phone is optional; anything else must be accepted by
// internationalPhone().
std::optional<QString> ContactPersonalEditorModel::validatePhone(const QString& text) {
    if (text.trimmed().isEmpty() || internationalPhone(text)) return std::nullopt;
    return texts::includeCountryCode;
}

QDate ContactPersonalEditorModel::parseBirthday(const std::optional<QString>& birthday) {
    if (!birthday) return {};
    return QDate::fromString(*birthday, Qt::ISODate);
}

QString ContactPersonalEditorModel::birthdayLabel() const {
    const QDate date = birthdayDate();
    return dayLabel(date.year(), date.month(), date.day());
}

// Impossible days give an empty label, for example month 2 with day 30. For 5 March the Brazilian
// form puts the day first and the American form the month first.
QString ContactPersonalEditorModel::dayLabel(int year, int month, int day) const {
    const QDate date(year, month, day);
    if (!date.isValid()) return {};
    const bool english = localization::UiLanguage::instance().english();
    const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Portuguese, QLocale::Brazil);
    return locale.toString(date, QLocale::ShortFormat);
}

// Setting the same text again emits nothing, which keeps a two-way binding from echoing its own
// change.
void ContactPersonalEditorModel::replaceField(QString& field, const QString& text) {
    if (text == field) return;
    field = text;
    emit fieldsChanged();
}

void ContactPersonalEditorModel::setFirst(const QString& text) { replaceField(_first, text); }

void ContactPersonalEditorModel::setLast(const QString& text) { replaceField(_last, text); }

void ContactPersonalEditorModel::setAlias(const QString& text) { replaceField(_alias, text); }

void ContactPersonalEditorModel::setPhone(const QString& text) { replaceField(_phone, text); }

// Today in local time, read from the clock at each call, so the limit moves on if the editor stays
// open past midnight.
QDate ContactPersonalEditorModel::pickerLastDate() const { return _clock.now().toLocalTime().date(); }

void ContactPersonalEditorModel::openDatePicker() {
    if (_busy || !current()) return;
    const QDate stored = birthdayDate();
    // The start date is set before the signal, since dialogsChanged announces both it and the open
    // picker. Without a readable stored birthday the calendar starts at today.
    _pickerInitial = stored.isValid() ? stored : pickerLastDate();
    _pickingDate = true;
    emit dialogsChanged();
}

// Shared by both dialogs, with the flag passed by reference. The result lets callers ignore a
// second or late answer to a dialog that is already closed.
bool ContactPersonalEditorModel::closeDialog(bool& open) {
    if (!open) return false;
    open = false;
    emit dialogsChanged();
    return true;
}

// The picker closes even when the date is then refused. Both limits are included: today is
// accepted, tomorrow leaves the old birthday in place.
void ContactPersonalEditorModel::pickDate(const QDate& date) {
    if (!closeDialog(_pickingDate)) return;
    if (!date.isValid() || date < pickerFirstDate() || date > pickerLastDate() || !current()) return;
    _birthday = date.toString(Qt::ISODate);
    emit birthdayChanged();
}

void ContactPersonalEditorModel::cancelDate() { closeDialog(_pickingDate); }

void ContactPersonalEditorModel::clearBirthday() {
    if (_busy || !_birthday) return;
    _birthday.reset();
    emit birthdayChanged();
}

void ContactPersonalEditorModel::save() {
    if (_busy || !current()) return;
    // The message is worked out anew on each save, so a corrected number clears the earlier one. A
    // bad number stops here, before the editor turns busy.
    _phoneError = validatePhone(_phone);
    if (_phoneError) {
        emit stateChanged();
        return;
    }
    _busy = true;
    _error.reset();
    emit stateChanged();
    // Starting from the opened details carries along the values this page does not edit, such as
    // the account phone.
    ContactPersonalDetails details = _details;
    details.givenName = trimmedOrNone(_first);
    details.familyName = trimmedOrNone(_last);
    details.alias = trimmedOrNone(_alias);
    details.birthday = _birthday;
    // What internationalPhone() returns is sent, not the text as typed.
    details.privatePhone = internationalPhone(_phone);
    runChange([this, details = std::move(details)] { return _steps.write(_contactId, details, currentCheck()); },
              texts::saveFailed);
}

// Only raises the question; nothing is deleted until confirmRemove().
void ContactPersonalEditorModel::remove() {
    if (_busy || !current() || _confirmingRemoval) return;
    _confirmingRemoval = true;
    emit dialogsChanged();
}

void ContactPersonalEditorModel::cancelRemove() { closeDialog(_confirmingRemoval); }

void ContactPersonalEditorModel::confirmRemove() {
    // Closing first makes the question good for one answer, so a double confirmation cannot start
    // two removals.
    if (!closeDialog(_confirmingRemoval)) return;
    if (_busy || !current()) return;
    _busy = true;
    _error.reset();
    emit stateChanged();
    runChange([this] { return _steps.remove(_contactId, currentCheck()); }, texts::removeFailed);
}

QCoro::Task<void> ContactPersonalEditorModel::runChange(std::function<QCoro::Task<void>()> change, QString failure) {
    // The editor can be destroyed while the step runs, so members are touched after the wait only
    // through this pointer.
    const QPointer<ContactPersonalEditorModel> self(this);
    bool failed = false;
    try {
        // The call sits inside the try so that a step throwing before it returns a task is also
        // counted as failed.
        QCoro::Task<void> changing = change();
        co_await std::move(changing);
    } catch (...) {
        failed = true;
    }
    if (!self || !self->current()) co_return;
    _busy = false;
    if (failed) {
        _error = std::move(failure);
        emit stateChanged();
        co_return;
    }
    // Invalidation comes before closing, so whoever reacts to the close finds it already done.
    if (_steps.invalidateDetails) _steps.invalidateDetails(_contactId);
    emit stateChanged();
    if (_steps.close) _steps.close();
}

}  // namespace trivalo::contacts
