/*
 * Turns the answers to three dialogs, the photo sheet, removal and sign-out, into tasks a caller
 * can await. Asking stores a completer, signals the view and returns a task on its future; the
 * view's answer completes and clears it. Asking the same question again first settles the earlier
 * one as declined.
 */
#include "features/profile/presentation/profile_page_dialogs.h"

namespace trivalo::profile {
namespace {

template <typename T>
QCoro::Task<T> awaitAnswer(async::Future<T> answer) {
    co_return co_await answer;
}

// Answers an open question with `value` and forgets it; nothing when none is open.
template <typename T, typename V>
bool settle(std::optional<async::Completer<T>>& question, V value) {
    if (!question) return false;
    // Clears the slot before completing, so a waiter that resumes at once and asks again does not
    // have its new question erased.
    async::Completer<T> completer = *question;
    question.reset();
    completer.complete(std::move(value));
    return true;
}

}  // namespace

ProfilePageDialogs::ProfilePageDialogs(QObject* parent)
    : QObject(parent) {}

ProfilePageDialogs::~ProfilePageDialogs() {
    // Settles directly instead of through finishSheet, so waiters are released without change
    // signals during destruction.
    settle(_sheet, std::optional<ProfilePhotoAction>());
    settle(_removal, false);
    settle(_signOut, false);
}

QCoro::Task<std::optional<ProfilePhotoAction>> ProfilePageDialogs::choosePhotoAction(SheetRequest request) {
    finishSheet(std::nullopt);
    _request = std::move(request);
    _generationAvailable = false;
    _sheet.emplace();
    // Taken before the signal, since a handler that answers immediately would empty _sheet.
    const async::Future<std::optional<ProfilePhotoAction>> answer = _sheet->future();
    emit photoSheetChanged();
    return awaitAnswer(answer);
}

QCoro::Task<bool> ProfilePageDialogs::confirmRemoval() {
    settle(_removal, false);
    _removal.emplace();
    const async::Future<bool> answer = _removal->future();
    emit removalOpenChanged();
    return awaitAnswer(answer);
}

QCoro::Task<bool> ProfilePageDialogs::confirmSignOut() {
    settle(_signOut, false);
    _signOut.emplace();
    const async::Future<bool> answer = _signOut->future();
    emit signOutOpenChanged();
    return awaitAnswer(answer);
}

void ProfilePageDialogs::setGenerationAvailable(bool available) {
    if (!_sheet || available == _generationAvailable) return;
    _generationAvailable = available;
    emit photoSheetChanged();
}

void ProfilePageDialogs::choosePhotoAction(int action) {
    // Checked before the cast because the view passes a plain int; camera and remove must stay the
    // lowest and highest actions.
    if (action < int(ProfilePhotoAction::camera) || action > int(ProfilePhotoAction::remove)) return;
    const auto chosen = ProfilePhotoAction(action);
    // A row that is not shown cannot be chosen.
    if (chosen == ProfilePhotoAction::generate && !_generationAvailable) return;
    if (chosen == ProfilePhotoAction::remove && !_request.avatarUrl) return;
    finishSheet(chosen);
}

void ProfilePageDialogs::dismissPhotoSheet() { finishSheet(std::nullopt); }

void ProfilePageDialogs::answerRemoval(bool confirmed) {
    // A second answer finds no open question and emits nothing.
    if (settle(_removal, confirmed)) emit removalOpenChanged();
}

void ProfilePageDialogs::answerSignOut(bool confirmed) {
    if (settle(_signOut, confirmed)) emit signOutOpenChanged();
}

void ProfilePageDialogs::finishSheet(std::optional<ProfilePhotoAction> action) {
    // Reset even when no sheet is open, so availability never carries over to the next one.
    _generationWatch.close();
    _generationAvailable = false;
    if (settle(_sheet, action)) emit photoSheetChanged();
}

}  // namespace trivalo::profile
