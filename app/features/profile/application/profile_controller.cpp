/*
 * Drives the editing of the own profile: it keeps typed drafts beside the profile held by the
 * current profile controller. Saving, uploading and removing a photo each build a Run and pass it
 * to one shared coroutine, which marks the operation, has the change confirmed and turns the
 * outcome into the next state. Changes published by the current profile controller come in through
 * a signal and are merged without losing unsaved drafts. A running operation blocks edits, loads
 * and further operations until it ends.
 */
#include "features/profile/application/profile_controller.h"

#include "features/profile/data/avatar_exception.h"

namespace trivalo::profile {

namespace {

// Rethrows the stored exception to sort it by type. A change that was invalidated but not
// superseded has no case of its own and gets the general update text.
QString messageFor(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProfileException& error) {
        return error.message();
    } catch (const AvatarException& error) {
        return error.message();
    } catch (const AvatarPhotoException& error) {
        return error.message();
    } catch (...) {
        return profile_texts::updateFailed;
    }
}

std::optional<AvatarPhotoIssue> photoIssueOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AvatarPhotoException& error) {
        return error.issue();
    } catch (...) {
        return std::nullopt;
    }
}

bool isSupersededChange(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CurrentProfileOperationInvalidated& invalidated) {
        return invalidated.superseded();
    } catch (...) {
        return false;
    }
}

}  // namespace

// Without a profile there is nothing to compare with, so the answer is false and canSave() is
// false too.
bool ProfileState::hasUnsavedChanges() const {
    return profile && (displayName != profile->displayName || about != profile->about);
}

// A name of 80 characters passes and one of 81 does not, and blanks around it do not count. The
// name must not be empty, but the about text may be.
bool ProfileState::hasValidDraft() const {
    const QString name = displayName.trimmed();
    return !name.isEmpty() && name.size() <= maxDisplayNameLength && about.trimmed().size() <= maxAboutLength;
}

ProfileState ProfileState::loaded(Profile profile, int64_t avatarRevision, std::optional<QString> displayName,
                                  std::optional<QString> about, ProfileOperation operation,
                                  std::optional<QString> operationError,
                                  std::optional<AvatarPhotoIssue> avatarPhotoIssue) {
    ProfileState state;
    state.displayName = displayName.value_or(profile.displayName);
    state.about = about.value_or(profile.about);
    // Moved only after both drafts have taken their fallback texts from the profile.
    state.profile = std::move(profile);
    state.operation = operation;
    state.operationError = std::move(operationError);
    state.avatarPhotoIssue = avatarPhotoIssue;
    state.avatarRevision = avatarRevision;
    return state;
}

ProfileState ProfileState::withoutProfile(bool loading, std::optional<QString> loadError, int64_t avatarRevision) {
    ProfileState state;
    state.loading = loading;
    state.loadError = std::move(loadError);
    state.avatarRevision = avatarRevision;
    return state;
}

// An absent argument keeps the field, while an empty string is a value and clears the draft. The
// outcome of the last operation is wiped even when no argument is given.
ProfileState ProfileState::copyWith(std::optional<QString> displayName, std::optional<QString> about,
                                    std::optional<ProfileOperation> operation) const {
    ProfileState next = *this;
    if (displayName) next.displayName = std::move(*displayName);
    if (about) next.about = std::move(*about);
    if (operation) next.operation = *operation;
    next.operationError.reset();
    next.avatarPhotoIssue.reset();
    return next;
}

ProfileController::ProfileController(std::shared_ptr<ProfileRepository> profiles,
                                     std::shared_ptr<AvatarRepository> avatars, CurrentProfileController& current,
                                     QObject* parent)
    : state::Controller<ProfileState>(fromCurrent(current.state()), parent),
      _profiles(std::move(profiles)),
      _avatars(std::move(avatars)),
      _current(&current) {
    // This controller is the connection's context, so the connection ends with it.
    connect(&current, &CurrentProfileController::stateChanged, this, [this] {
        if (_current) applyCurrent(_current->state());
    });
}

ProfileState ProfileController::fromCurrent(const CurrentProfileState& current) {
    // With a profile held, loading and error of the current state are not carried over; the page
    // goes on showing the profile.
    if (current.profile) return ProfileState::loaded(*current.profile, current.avatarRevision);
    // With a session and no error a load is about to start.
    return ProfileState::withoutProfile(current.loading || (current.hasSession() && !current.error), current.error,
                                        current.avatarRevision);
}

QCoro::Task<void> ProfileController::load() {
    // A load started during an operation would take a newer serial and turn the running change
    // into a superseded one.
    if (_disposed || state().operation != ProfileOperation::idle || !_current) co_return;
    // The request is forced only after an error. Otherwise a held profile answers at once and a
    // running load is shared.
    auto loading = _current->load(_current->state().error.has_value());
    try {
        co_await loading;
    } catch (...) {
        // The state shows it.
    }
}

// Edits are refused during an operation because a save that succeeds replaces the drafts with the
// server's texts, which would discard anything typed meanwhile.
void ProfileController::editDisplayName(const QString& text) {
    if (_disposed || state().operation != ProfileOperation::idle || !state().profile) return;
    setState(state().copyWith(text, std::nullopt));
}

void ProfileController::editAbout(const QString& text) {
    if (_disposed || state().operation != ProfileOperation::idle || !state().profile) return;
    setState(state().copyWith(std::nullopt, text));
}

namespace {

// The coroutine's own copy of the shared pointer keeps the repository alive until the answer
// arrives, even if the controller is gone by then. The two avatar helpers below work the same way.
QCoro::Task<Profile> sendProfile(std::shared_ptr<ProfileRepository> profiles, QString displayName, QString about) {
    auto saving = profiles->updateMyProfile(std::move(displayName), std::move(about));
    co_return co_await saving;
}

QCoro::Task<Profile> sendAvatar(std::shared_ptr<AvatarRepository> avatars, QString path) {
    auto uploading = avatars->uploadAvatar(std::move(path));
    co_return co_await uploading;
}

QCoro::Task<Profile> removeAvatarOn(std::shared_ptr<AvatarRepository> avatars) {
    auto removing = avatars->deleteAvatar();
    co_return co_await removing;
}

}  // namespace

// The drafts are trimmed for sending but compared untrimmed. With "Ann" held and "Ann " typed,
// saving is allowed and sends "Ann".
QCoro::Task<bool> ProfileController::save() {
    if (_disposed || !state().canSave()) co_return false;
    const QString name = state().displayName.trimmed();
    const QString about = state().about.trimmed();
    auto profiles = _profiles;
    Run saving{ProfileOperation::saving, [profiles, name, about] { return sendProfile(profiles, name, about); },
               false, std::make_pair(name, about)};
    auto running = run(QPointer<ProfileController>(this), std::move(saving));
    co_return co_await running;
}

QCoro::Task<bool> ProfileController::uploadAvatar(QString path) {
    if (_disposed || state().operation != ProfileOperation::idle || !state().profile) co_return false;
    auto avatars = _avatars;
    // The true flag raises the avatar revision even if the photo's address stays the same. The
    // empty last member says that no texts were sent, so typed drafts survive the upload.
    Run uploading{ProfileOperation::uploadingAvatar, [avatars, path] { return sendAvatar(avatars, path); }, true, {}};
    auto running = run(QPointer<ProfileController>(this), std::move(uploading));
    co_return co_await running;
}

QCoro::Task<bool> ProfileController::removeAvatar() {
    if (_disposed || state().operation != ProfileOperation::idle || !state().profile) co_return false;
    auto avatars = _avatars;
    Run removing{ProfileOperation::removingAvatar, [avatars] { return removeAvatarOn(avatars); }, true, {}};
    auto running = run(QPointer<ProfileController>(this), std::move(removing));
    co_return co_await running;
}

// Compares with the session noted when the operation began, so a new sign-in of the same user with
// another generation does not match.
bool ProfileController::isCurrent(const std::optional<QString>& userId, int64_t generation) const {
    return !_disposed && _current && _current->state().userId == userId && _current->state().generation == generation;
}

// Static with a QPointer because the controller may be destroyed during the wait; self is tested
// again before it is used afterwards.
QCoro::Task<bool> ProfileController::run(QPointer<ProfileController> self, Run run) {
    if (!self || !self->_current) co_return false;
    const std::optional<QString> userId = self->_current->state().userId;
    const int64_t generation = self->_current->state().generation;
    // Marked before the change is sent, so a second operation or an edit is turned away while this
    // one waits.
    self->setState(self->state().copyWith(std::nullopt, std::nullopt, run.operation));

    std::optional<Profile> confirmed;
    std::exception_ptr failure;
    try {
        auto confirming = self->_current->confirm(run.action, run.avatarChanged);
        confirmed = co_await confirming;
    } catch (...) {
        failure = std::current_exception();
    }
    // A session change drops the result silently: the new session's state is already shown.
    if (!self || !self->isCurrent(userId, generation)) co_return false;
    // Read again after the wait, since applyCurrent may have replaced the state meanwhile. The
    // revision comes from the current profile controller, which raises it when it publishes a
    // photo change.
    const ProfileState held = self->state();
    const int64_t revision = self->_current->state().avatarRevision;
    if (confirmed) {
        // After a save the drafts take the server's texts, so nothing counts as unsaved. After a
        // photo change they stay as typed: a draft "Anna" over the profile name "Ann" is still
        // unsaved.
        const std::optional<QString> name = run.sentDrafts ? std::optional(confirmed->displayName) : held.displayName;
        const std::optional<QString> about = run.sentDrafts ? std::optional(confirmed->about) : held.about;
        self->setState(ProfileState::loaded(*confirmed, revision, name, about));
        co_return true;
    }
    // Tested before a message is made, because messageFor would report this case as a failed
    // update. The held profile is left as it is here; the newer one comes in through applyCurrent.
    if (isSupersededChange(failure)) {
        // The server took the change and a newer request of this session publishes its state.
        ProfileState next = held.copyWith(run.sentDrafts ? std::optional(run.sentDrafts->first) : std::nullopt,
                                          run.sentDrafts ? std::optional(run.sentDrafts->second) : std::nullopt,
                                          ProfileOperation::idle);
        next.avatarRevision = revision;
        self->setState(std::move(next));
        co_return true;
    }
    const QString message = messageFor(failure);
    const std::optional<AvatarPhotoIssue> issue = photoIssueOf(failure);
    // With no held profile there are no drafts to keep, so only the message and the photo issue
    // are carried into an otherwise empty state.
    if (!held.profile) {
        ProfileState next = ProfileState::withoutProfile(false, std::nullopt, 0);
        next.operationError = message;
        next.avatarPhotoIssue = issue;
        self->setState(std::move(next));
    } else {
        // The drafts stay as typed after a failure, so the user can try again without retyping.
        self->setState(ProfileState::loaded(*held.profile, revision, held.displayName, held.about,
                                            ProfileOperation::idle, message, issue));
    }
    co_return false;
}

// Without a profile the state is built anew, which drops the drafts and sets the operation back to
// idle.
void ProfileController::applyCurrent(const CurrentProfileState& current) {
    if (_disposed) return;
    if (!current.profile) {
        setState(ProfileState::withoutProfile(current.loading, current.error, current.avatarRevision));
        return;
    }
    const ProfileState& held = state();
    // With the name "Ann" held and "Anna" typed, a reload that brings "Ann B" keeps "Anna".
    // Without unsaved changes, or for another user's profile, the drafts take the new texts.
    const bool keepDrafts = held.profile && held.profile->id == current.profile->id && held.hasUnsavedChanges();
    // The running operation is carried over, so a profile published in the middle of a save does
    // not unlock the page early.
    setState(ProfileState::loaded(*current.profile, current.avatarRevision,
                                  keepDrafts ? std::optional(held.displayName) : std::nullopt,
                                  keepDrafts ? std::optional(held.about) : std::nullopt, held.operation,
                                  held.operationError, held.avatarPhotoIssue));
}

// From here on isCurrent() is false, so an operation still waiting ends with false and does not
// touch the state.
void ProfileController::dispose() { _disposed = true; }

const state::ControllerProvider<ProfileController> profileControllerProvider{
    [](state::Ref& ref) {
        CurrentProfileController& current = ref.watch(currentProfileControllerProvider.controller);
        auto controller = std::make_unique<ProfileController>(ref.watch(profileRepositoryProvider),
                                                              ref.watch(avatarRepositoryProvider), current);
        ProfileController* raw = controller.get();
        // The raw pointer avoids a second owner; the unique pointer is handed to the provider on
        // return.
        ref.onDispose([raw] { raw->dispose(); });
        return controller;
    },
    {.name = QStringLiteral("profileController"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::profile
