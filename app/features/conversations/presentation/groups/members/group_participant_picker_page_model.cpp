/*
 * Drives the participant picker: it searches contacts, keeps a selection that outlives individual
 * searches, and submits the chosen ids through the host. User actions change plain fields, and
 * `publish` then rebuilds both lists and announces the properties. Searching and submitting
 * continue in static coroutines that hold a weak pointer and check it, together with the owning
 * session, after the wait. A generation counter separates the latest search from answers that
 * arrive late.
 */
#include "features/conversations/presentation/groups/members/group_participant_picker_page_model.h"

#include "core/localization/ui_language.h"
#include "features/conversations/application/group_creation_controller.h"
#include "features/conversations/domain/group_conversation_exception.h"
#include "features/conversations/presentation/conversation_initials.h"

#include <algorithm>

namespace trivalo::conversations {
namespace {

// The Portuguese text is itself what gets translated; `fromUtf8` is needed for its accented
// letters and ellipsis.
QString ui(const char* portuguese) { return localization::translate(QString::fromUtf8(portuguese)); }

// Rethrows to recover the type: a group exception supplies its own message, anything else gets the
// fixed text.
QString searchFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const GroupConversationException& error) {
        return error.message();
    } catch (...) {
    }
    return group_creation_texts::kFailed;
}

}  // namespace

GroupParticipantPickerPageModel::GroupParticipantPickerPageModel(std::shared_ptr<GroupParticipantPickerHost> host,
                                                                 QObject* parent)
    : QObject(parent),
      _host(std::move(host)),
      _resultRows(makeGroupParticipantOptionList()),
      _chips(makeGroupParticipantChipList()) {
    // The owner stays fixed for the page's life, while the seen identity follows each change. They
    // start equal, so a notification without a real change resets nothing.
    _ownerSession = _host ? _host->sessionIdentity() : std::nullopt;
    _seenSession = _ownerSession;
    _changes.start();
}

GroupParticipantPickerPageModel::~GroupParticipantPickerPageModel() = default;

bool GroupParticipantPickerPageModel::active() const {
    // Without the test of `_ownerSession`, a page opened with nobody signed in would count as
    // active, because two empty optionals compare equal.
    return _host && _ownerSession && _host->sessionIdentity() == _ownerSession;
}

QString GroupParticipantPickerPageModel::searchHint() const {
    return localization::ptEn(QStringLiteral("Nome ou #número Trivalo"), QStringLiteral("Name or Trivalo #number"));
}

QString GroupParticipantPickerPageModel::submitText() const {
    return _submitting ? ui("A adicionar…") : ui("Adicionar");
}

models::IdListModel* GroupParticipantPickerPageModel::results() const { return _resultRows.get(); }
models::IdListModel* GroupParticipantPickerPageModel::chips() const { return _chips.get(); }
const std::vector<GroupParticipantOption>& GroupParticipantPickerPageModel::resultRows() const {
    return _resultRows->items();
}

QStringList GroupParticipantPickerPageModel::selectedIds() const {
    QStringList ids;
    for (const Contact& chosen : _selection) ids << chosen.id;
    return ids;
}

// Checks are matched by id. With results a, b and selection b, c, the rows are a unchecked and b
// checked, and the chips are b and c: a chosen user keeps the chip even when the current results
// lack them.
void GroupParticipantPickerPageModel::publish() {
    std::vector<GroupParticipantOption> rows;
    rows.reserve(std::size_t(_results.size()));
    for (const Contact& contact : _results) {
        const bool chosen = std::any_of(_selection.cbegin(), _selection.cend(),
                                        [&](const Contact& one) { return one.id == contact.id; });
        rows.push_back({contact.id, contact.name,
                        contact.userNumber ? QStringLiteral("#") + QString::number(*contact.userNumber) : QString(),
                        profileInitials(contact.name), chosen});
    }
    _resultRows->setItems(std::move(rows));
    std::vector<GroupParticipantChip> chips;
    for (const Contact& contact : _selection) chips.push_back({contact.id, contact.name});
    _chips->setItems(std::move(chips));
    _changes.publish();
}

void GroupParticipantPickerPageModel::sessionChanged() {
    const std::optional<auth::AuthenticatedSessionIdentity> now = _host ? _host->sessionIdentity() : std::nullopt;
    // Compared with the last identity seen, not the owner, so a repeated notification after a
    // sign-out doesn't reset and leave again.
    if (now == _seenSession) {
        _changes.publish();
        return;
    }
    _seenSession = now;
    // Raising the generation drops the answer of a search still on its way.
    ++_searchGeneration;
    _query.clear();
    _results.clear();
    _selection.clear();
    _searching = false;
    _submitting = false;
    _error.reset();
    publish();
    // Comes last because leaving can take this page away; the cleared state is published before
    // that.
    if (_host) _host->leaveToFirstRoute();
}

void GroupParticipantPickerPageModel::search(const QString& text) {
    if (!active()) return;
    _query = text;
    const QString trimmed = text.trimmed();
    // Raised even when the text turns out too short to search, so an earlier answer can't refill
    // the cleared list. If a search started as 4 and the next keystroke makes it 5, the answer
    // carrying 4 is dropped.
    const std::int64_t generation = ++_searchGeneration;
    if (!canSearchContacts(trimmed)) {
        _results.clear();
        _searching = false;
        _error.reset();
        publish();
        return;
    }
    // Earlier results stay listed until the new answer replaces them, and also if the search
    // fails.
    _searching = true;
    _error.reset();
    publish();
    (void)runSearch(Self(this), trimmed, generation);
}

QCoro::Task<void> GroupParticipantPickerPageModel::runSearch(Self self, QString trimmed, std::int64_t generation) {
    QList<Contact> found;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Contact>> asked = self->_host->search(std::move(trimmed));
        found = co_await std::move(asked);
    } catch (...) {
        // Kept for later so that the check below drops an outdated failure just like an outdated
        // answer.
        failure = std::current_exception();
    }
    // The page is checked first, since reading its generation needs a living object. A dropped
    // answer leaves `_searching` alone: it belongs to the newer search or was already reset.
    if (!stillOwned(self) || generation != self->_searchGeneration) co_return;
    self->_searching = false;
    if (failure) {
        self->_error = searchFailureText(failure);
    } else {
        // Members on pages not loaded yet are not known here: the server decides about them.
        const QSet<QString> members = self->_host->loadedMemberIds();
        const QString me = self->_ownerSession->userId;
        self->_results.clear();
        for (Contact& contact : found) {
            if (contact.id == me || members.contains(contact.id)) continue;
            self->_results.append(std::move(contact));
        }
    }
    self->publish();
}

void GroupParticipantPickerPageModel::toggle(const QString& userId) {
    if (!active()) return;
    const auto chosen = std::find_if(_selection.begin(), _selection.end(),
                                     [&](const Contact& one) { return one.id == userId; });
    if (chosen != _selection.end()) {
        _selection.erase(chosen);
    } else {
        // Only a listed result can be added, and it is copied, so later searches don't affect the
        // selection. An unknown id changes nothing.
        const auto result = std::find_if(_results.cbegin(), _results.cend(),
                                         [&](const Contact& one) { return one.id == userId; });
        if (result == _results.cend()) return;
        _selection.append(*result);
    }
    publish();
}

void GroupParticipantPickerPageModel::back() {
    // Not tied to `active()`, so the page can be closed even after its session ended.
    if (_host) _host->close();
}

void GroupParticipantPickerPageModel::submit() {
    if (!active() || _selection.isEmpty() || _submitting) return;
    // Set before the coroutine starts, so a second press returns at the guard above. The ids are
    // passed as a copy, and later toggles don't alter this submission.
    _submitting = true;
    publish();
    (void)runSubmit(Self(this), selectedIds());
}

QCoro::Task<void> GroupParticipantPickerPageModel::runSubmit(Self self, QStringList userIds) {
    bool added = false;
    try {
        QCoro::Task<bool> asked = self->_host->submit(std::move(userIds));
        added = co_await std::move(asked);
    } catch (...) {
        added = false;
    }
    if (!stillOwned(self)) co_return;
    if (added) {
        // `_submitting` stays true here, which keeps the button disabled while the page leaves.
        self->_host->close();
        co_return;
    }
    // The selection is kept after a refusal or an exception, so the user can submit it again.
    self->_submitting = false;
    self->_error = ui("Não foi possível adicionar os participantes.");
    self->publish();
}

}  // namespace trivalo::conversations
