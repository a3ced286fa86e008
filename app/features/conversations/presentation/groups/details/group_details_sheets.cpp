/*
 * Keeps the on-screen state of the group details dialogs and sheets and tells QML when it changes.
 * The page opens or fills a model, QML reads its values again after the change signal, and taps
 * come back as signals or, for the confirmation, as the answer to a future. State is written in
 * full before the signal goes out, so a handler does not see half of an update.
 */
#include "features/conversations/presentation/groups/details/group_details_sheets.h"

namespace trivalo::conversations {

async::Future<bool> GroupConfirmationModel::ask(QString title, QString text, QString confirmLabel) {
    // Settles the earlier question before its texts are overwritten, so whoever awaits it gets a
    // no instead of being left waiting.
    _question.answer(false);
    _title = std::move(title);
    _text = std::move(text);
    _confirmLabel = std::move(confirmLabel);
    async::Future<bool> answer = _question.ask();
    emit changed();
    return answer;
}

void GroupConfirmationModel::answer(bool yes) {
    // Signals only when the pending question reports that it took the answer, so a repeated tap
    // causes no further update.
    if (_question.answer(yes)) emit changed();
}

void GroupDeleteDialogModel::setOpen(bool open) {
    if (_open == open) return;
    _open = open;
    // Closing ends the busy state too, so the next opening starts with `deleting` false. Unlike
    // `cancel`, this closes the dialog even during a deletion, which lets the page take it down
    // when the work is done.
    if (!open) _deleting = false;
    emit changed();
}

void GroupDeleteDialogModel::setDeleting(bool deleting) {
    if (_deleting == deleting) return;
    _deleting = deleting;
    emit changed();
}

void GroupDeleteDialogModel::cancel() {
    if (_deleting) return;
    setOpen(false);
}

void GroupInformationModel::show(QString title, QString message) {
    _title = std::move(title);
    _message = std::move(message);
    _open = true;
    // The dialog and the disappearing-messages sheet exclude each other: opening either one clears
    // the other's flag.
    _temporary = false;
    emit changed();
}

void GroupInformationModel::showTemporaryMessages() {
    _open = false;
    _temporary = true;
    emit changed();
}

void GroupInformationModel::close() {
    if (!_open && !_temporary) return;
    _open = false;
    _temporary = false;
    emit changed();
}

// Stores a copy of the member, so the offers stay as they were on opening even if the role changes
// in the meantime. For an owner looking at an admin, demote and transfer are offered and promote
// is not.
void GroupMemberActionsSheetModel::show(const GroupMember& member, GroupConversationRole myRole) {
    _member = member;
    _owner = myRole == GroupConversationRole::owner;
    emit changed();
}

QString GroupMemberActionsSheetModel::role() const { return _member ? toWire(_member->role) : QString(); }

void GroupMemberActionsSheetModel::close() {
    if (!_member) return;
    _member.reset();
    emit changed();
}

void GroupMemberActionsSheetModel::act(Action action) {
    if (!_member) return;
    // Copied out because `close` empties `_member`, and the signal still needs the member
    // afterwards.
    const GroupMember member = *_member;
    // An admin's snapshot offers only the removal.
    if ((action == Action::promote && !offersPromote()) || (action == Action::demote && !offersDemote()) ||
        (action == Action::transfer && !offersTransfer()))
        return;
    // Closing comes before the signal, so a listener that shows the sheet again does not have it
    // closed straight after.
    close();
    emit chosen(member, action);
}

GroupNewOwnerSheetModel::GroupNewOwnerSheetModel(QObject* parent)
    : QObject(parent),
      _rows(std::make_unique<models::IdListModelOf<GroupNewOwnerRow>>(
          [](const GroupNewOwnerRow& row) { return row.userId; },
          std::vector<models::IdListModelOf<GroupNewOwnerRow>::Role>{
              {"userId", [](const GroupNewOwnerRow& row) { return QVariant(row.userId); }},
              {"displayName", [](const GroupNewOwnerRow& row) { return QVariant(row.displayName); }},
          })) {}

GroupNewOwnerSheetModel::~GroupNewOwnerSheetModel() = default;

models::IdListModel* GroupNewOwnerSheetModel::rows() const { return _rows.get(); }
const std::vector<GroupNewOwnerRow>& GroupNewOwnerSheetModel::rowItems() const { return _rows->items(); }

void GroupNewOwnerSheetModel::setOpen(bool open) {
    if (_open == open) return;
    _open = open;
    emit changed();
}

void GroupNewOwnerSheetModel::setContent(Content content) {
    if (_content == content) return;
    // The rows must reach the list model before `content` is moved from on the next line.
    // `_content` keeps its own copy of them, which the equality check above needs to skip an
    // unchanged update.
    _rows->setItems(content.rows);
    _content = std::move(content);
    emit changed();
}

void GroupMetadataSheetModel::show(QString name, QString description) {
    _name = std::move(name);
    _description = std::move(description);
    // Each opening starts with saving off, whatever an earlier save left behind.
    _saving = false;
    _open = true;
    emit changed();
}

void GroupMetadataSheetModel::setSaving(bool saving) {
    if (_saving == saving) return;
    _saving = saving;
    emit changed();
}

void GroupMetadataSheetModel::close() {
    if (!_open) return;
    _open = false;
    _saving = false;
    emit changed();
}

}  // namespace trivalo::conversations
