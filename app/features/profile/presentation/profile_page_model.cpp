/*
 * Turns the profile controller's state and the signed-in session into the values the page binds
 * to, and runs the page's taps as coroutines. A controller state change refreshes the text fields
 * through hydrate() and is then published; code that changes the model's own fields publishes by
 * itself. A tap hands one of the run methods to start(), and the run calls a static body that
 * holds the model by QPointer, because the page may go away while a step is awaited. The marks
 * _signingOut, _photoFlow and _contactLinkOpenFor keep a second run of the same kind from starting
 * and must be lifted wherever a run ends with the page still in use.
 */
#include "features/profile/presentation/profile_page_model.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/file_picker.h"
#include "features/profile/data/avatar_photo.h"
#include "features/profile/presentation/profile_texts.h"

#include <algorithm>
#include <cmath>

namespace trivalo::profile {
namespace {

using localization::translate;

constexpr double sideBySideMinWidth = 250;
// 16 px scaled to at most 24 px.
constexpr double sideBySideMaxTextScale = 1.5;

// A tap's run goes on by itself; each run shows its own failures.
void start(QCoro::Task<void> run) { async::toFuture(std::move(run)).then([] {}, [](std::exception_ptr) {}); }

}  // namespace

// The controller belongs to the session and may be deleted before this model, so it is kept as a
// QPointer and read through state(), which can be null.
ProfilePageModel::ProfilePageModel(ProfileController& controller, ProfilePageSteps steps,
                                   QPointer<navigation::Messenger> messenger, bool openPhotoEditor,
                                   ProfilePageDialogs* dialogs, QObject* parent)
    : QObject(parent),
      _controller(&controller),
      _steps(std::move(steps)),
      _messenger(std::move(messenger)),
      _dialogs(dialogs ? dialogs : new ProfilePageDialogs(this)),
      _openPhotoEditor(openPhotoEditor) {
    // A dialogs object handed over without a parent is adopted and goes with this model; one that
    // already has a parent keeps it.
    if (_dialogs->parent() == nullptr) _dialogs->setParent(this);
    // The fields are refreshed before publishing, so the view is told about values that match the
    // new state. The photo editor waits for shown(), even if the profile arrives earlier.
    connect(&controller, &state::ControllerBase::stateChanged, this, [this] {
        hydrate(false);
        if (_shown) maybeOpenPhotoEditor();
        _changes.publish();
    });
    // The controller goes with its session: the page then shows nothing of it.
    connect(&controller, &QObject::destroyed, this, [this] { _changes.publish(); });
    hydrate(false);
    _changes.start();
}

ProfilePageModel::~ProfilePageModel() = default;

// Both limits are inclusive: a width of 250 at a text scale of 1.5 is still side by side, while
// 249 or a scale of 1.6 is not.
bool ProfilePageModel::identityCardSideBySide(double width, double textScale) {
    return width >= sideBySideMinWidth && textScale <= sideBySideMaxTextScale;
}

// With a row at 500, 80 high, in a viewport of 400, the offsets from 180 to 500 show it whole: an
// offset of 100 moves to 180, 600 moves to 500 and 300 stays. If maxOffset is 150, the first case
// stops at 150.
double ProfilePageModel::revealRowOffset(double offset, double rowTop, double rowHeight, double viewportHeight,
                                         double minOffset, double maxOffset) {
    const double showsBottom = rowTop + rowHeight - viewportHeight;  // the lowest offset showing it all
    const double showsTop = rowTop;                                   // the highest
    // A row of 500 in a viewport of 400 has its lowest offset 100 above its highest, so no offset
    // shows it all. std::clamp also needs its bounds in order, so this return has to come first.
    if (showsBottom > showsTop) return offset;
    // The scroll extents are applied last and win over showing the whole row. The std::max keeps
    // the bounds ordered when maxOffset lies below minOffset.
    const double target = std::clamp(std::clamp(offset, showsBottom, showsTop), minOffset, std::max(minOffset, maxOffset));
    return std::abs(target - offset) > 0.5 ? target : offset;
}

// The dialog is told only after both fields hold the new session. The phone number, the
// contact-link row and ownRemoteSession() all follow from these two fields.
void ProfilePageModel::setSession(std::optional<auth::AuthenticatedSessionIdentity> identity, bool useApiServices) {
    _identity = std::move(identity);
    _useApiServices = useApiServices;
    if (_contactLinkDialog) _contactLinkDialog->sessionChanged();
    _changes.publish();
}

// The model does not own the dialog; the QPointer becomes null when it is deleted, and
// setSession() then skips it.
void ProfilePageModel::setContactLinkDialog(contacts::MyContactLinkDialogModel* dialog) {
    _contactLinkDialog = dialog;
    _changes.publish();
}

// The number is stored whatever the session is; phoneNumber() hides it unless the shown profile is
// the signed-in account's own.
void ProfilePageModel::setPhoneNumber(std::optional<QString> phone) {
    _phone = std::move(phone);
    _changes.publish();
}

// Null once the controller is gone, so callers check it first. The pointer leads into the
// controller and must not be kept across a co_await.
const ProfileState* ProfilePageModel::state() const { return _controller ? &_controller->state() : nullptr; }

std::optional<QString> ProfilePageModel::loadedId() const {
    const ProfileState* current = state();
    if (current == nullptr || !current->profile) return std::nullopt;
    return current->profile->id;
}

// The order decides which face wins. Signing out comes first, since the controller may go with the
// session while the page still shows; loading comes before the error, so an error still held
// during a reload does not show, and an error hides a profile that is still held.
QString ProfilePageModel::face() const {
    const ProfileState* current = state();
    if (_signingOut) return QStringLiteral("signingOut");
    if (current == nullptr) return QStringLiteral("unavailable");
    if (current->loading) return QStringLiteral("loading");
    if (current->loadError) return QStringLiteral("error");
    if (!current->profile) return QStringLiteral("unavailable");
    return QStringLiteral("form");
}

QString ProfilePageModel::loadErrorText() const {
    const ProfileState* current = state();
    if (current != nullptr && current->loadError) return *current->loadError;
    return translate(page_texts::unavailable);
}

// The same conditions as the "form" face, except that signing out is not looked at here.
bool ProfilePageModel::showsSaveAction() const {
    const ProfileState* current = state();
    return current != nullptr && current->profile && !current->loadError && !current->loading;
}

bool ProfilePageModel::canSave() const { return state() != nullptr && state()->canSave(); }

bool ProfilePageModel::saving() const { return state() != nullptr && state()->operation == ProfileOperation::saving; }

// A missing controller counts as busy, which also blocks the edits, the phone verification and the
// photo flow.
bool ProfilePageModel::busy() const { return state() == nullptr || state()->operation != ProfileOperation::idle; }

// Narrower than changingPhoto(), which is already true while the sheet, the camera or the picker
// is open.
bool ProfilePageModel::showsPhotoProgress() const {
    const ProfileState* current = state();
    return current != nullptr && (current->operation == ProfileOperation::uploadingAvatar ||
                                  current->operation == ProfileOperation::removingAvatar);
}

QString ProfilePageModel::shownName() const {
    const ProfileState* current = state();
    return current != nullptr && current->profile ? current->profile->displayName : QString();
}

// Empty when there is no profile or the name is only spaces; copyId() takes that as nothing to
// copy.
QString ProfilePageModel::username() const {
    const ProfileState* current = state();
    return current != nullptr && current->profile ? current->profile->username.value_or(QString()).trimmed() : QString();
}

QString ProfilePageModel::avatarUrl() const {
    const ProfileState* current = state();
    return current != nullptr && current->profile ? current->profile->avatarUrl.value_or(QString()) : QString();
}

int ProfilePageModel::avatarRevision() const { return state() != nullptr ? int(state()->avatarRevision) : 0; }

// False until a profile is loaded, even with a valid session, because the ids of both have to
// match.
bool ProfilePageModel::ownRemoteSession() const {
    const std::optional<QString> id = loadedId();
    return _useApiServices && _identity && id && _identity->userId == *id;
}

// Lengths are measured after trimming, in UTF-16 units as QString counts them, and a text of
// exactly the maximum passes. A name of spaces only counts as missing.
std::optional<QString> ProfilePageModel::validateDisplayName(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return page_texts::enterName;
    if (trimmed.size() > ProfileState::maxDisplayNameLength) return page_texts::nameTooLong;
    return std::nullopt;
}

// Unlike the name, this text may be empty.
std::optional<QString> ProfilePageModel::validateAbout(const QString& text) {
    if (text.trimmed().size() > ProfileState::maxAboutLength) return page_texts::aboutTooLong;
    return std::nullopt;
}

// Copies the controller's drafts, not the profile's own texts, into the fields. The whole profile
// is compared by value with the one last copied from, so a state change that leaves it equal does
// not touch the fields unless forced. Without a profile the fields keep their last texts.
void ProfilePageModel::hydrate(bool force) {
    const ProfileState* current = state();
    if (current == nullptr || !current->profile) return;
    // A reload of the same record leaves what the person typed alone; the controller keeps the
    // drafts across reloads, so copying them again never wipes them either.
    if (!force && _hydratedFrom == current->profile) return;
    _hydratedFrom = current->profile;
    _displayNameField = current->displayName;
    _aboutField = current->about;
}

// Only the first call acts. If the profile is not there yet, the state change that brings it calls
// maybeOpenPhotoEditor() again.
void ProfilePageModel::shown() {
    if (_shown) return;
    _shown = true;
    const ProfileState* current = state();
    // A load error already held is left for the person to retry.
    if (current != nullptr && !current->profile && !current->loadError) retry();
    maybeOpenPhotoEditor();
}

// Tried from shown() and again on later state changes until a profile is loaded and nothing is
// running. The mark is set before the frame callback, so the sheet is offered at most once per
// model, even when the callback then finds another route on top or another profile. A missing
// isTopRoute step counts as being on top.
void ProfilePageModel::maybeOpenPhotoEditor() {
    const std::optional<QString> id = loadedId();
    if (!_openPhotoEditor || _photoEditorOpened || !id || busy()) return;
    _photoEditorOpened = true;
    async::scheduleFrameCallback(this, [this, id] {
        // Only on top, and only for the profile the form showed.
        if ((_steps.isTopRoute && !_steps.isTopRoute()) || loadedId() != id) return;
        changePhoto();
    });
}

void ProfilePageModel::retry() {
    if (_controller) start(_controller->load());
}

void ProfilePageModel::editDisplayName(const QString& text) {
    if (!_controller || busy()) return;
    // The field is set before the controller is told, so a state change raised by the edit
    // publishes the new text.
    _displayNameField = text;
    _controller->editDisplayName(text);
}

void ProfilePageModel::editAbout(const QString& text) {
    if (!_controller || busy()) return;
    _aboutField = text;
    _controller->editAbout(text);
}

void ProfilePageModel::showText(const QString& text) {
    if (_messenger) _messenger->showSnackBar(text);
}

// successText is an untranslated text and is translated here; the controller's own error is shown
// as it stands.
void ProfilePageModel::showResult(bool success, const QString& successText) {
    if (success) {
        showText(translate(successText));
        return;
    }
    const ProfileState* current = state();
    showText(current != nullptr && current->operationError ? *current->operationError : page_texts::notCompleted);
}

void ProfilePageModel::save() { start(saveRun()); }

// Not a coroutine itself: it turns `this` into the QPointer that the static body keeps in its
// frame.
QCoro::Task<void> ProfilePageModel::saveRun() { return saveBody(this); }

// A QCoro task starts at once, so self is valid up to the first co_await and has to be checked
// after it. The controller is not asked to save while a field is invalid.
QCoro::Task<void> ProfilePageModel::saveBody(QPointer<ProfilePageModel> self) {
    if (!self->_controller) co_return;
    const std::optional<QString> nameError = validateDisplayName(self->_displayNameField);
    const std::optional<QString> aboutError = validateAbout(self->_aboutField);
    self->_displayNameError = nameError ? translate(*nameError) : QString();
    self->_aboutError = aboutError ? translate(*aboutError) : QString();
    // Published before the early return so that new messages appear, and also so that messages of
    // an earlier try disappear once the field is valid.
    self->_changes.publish();
    if (nameError || aboutError) co_return;
    QPointer<ProfileController> controller = self->_controller;
    const bool saved = co_await controller->save();
    if (!self) co_return;
    // Forced, so the fields take the controller's drafts even when the profile equals the one last
    // copied.
    if (saved) self->hydrate(true);
    self->showResult(saved, page_texts::updated);
    self->_changes.publish();
}

// The text copied is the username; the profile's id only serves to notice that another profile is
// shown after the copy, in which case no message appears.
void ProfilePageModel::copyId() {
    const std::optional<QString> id = loadedId();
    const QString name = username();
    if (!id || name.isEmpty() || !_steps.copyText) return;
    try {
        _steps.copyText(name);
    } catch (const platform::PlatformException&) {
        if (loadedId() == id) showText(translate(page_texts::copyFailed));
        return;
    }
    if (loadedId() != id) return;
    // Chosen by language here: the two wordings are the page's own pair.
    showText(localization::UiLanguage::instance().english() ? page_texts::copiedEnglish : page_texts::copiedPortuguese);
}

void ProfilePageModel::openPhoneVerification() {
    if (!ownRemoteSession() || busy()) return;
    if (_steps.openPhoneVerification) _steps.openPhoneVerification();
}

void ProfilePageModel::shareContactLink() { start(shareContactLinkRun()); }

// Comparing the loaded id with the session's also fails when no profile is loaded. A refused run
// gives a task that is already complete, so callers can await it either way.
QCoro::Task<void> ProfilePageModel::shareContactLinkRun() {
    const std::optional<QString> id = loadedId();
    if (!_identity || _contactLinkOpenFor == _identity || id != _identity->userId) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return shareContactLinkBody(this, *_identity);
}

// The mark is an identity and not a flag, because contactLinkEnabled() compares it with the
// current session: after a change of account, the dialog still open for the former one does not
// disable the row.
QCoro::Task<void> ProfilePageModel::shareContactLinkBody(QPointer<ProfilePageModel> self,
                                                         auth::AuthenticatedSessionIdentity identity) {
    // Copied into the frame, since the model and its steps may be deleted while the dialog is
    // open.
    const std::function<QCoro::Task<void>()> show = self->_steps.showMyContactLink;
    self->_contactLinkOpenFor = identity;
    self->_changes.publish();
    std::exception_ptr failure;
    try {
        if (show) co_await show();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only if the mark is still this run's, so a later run for another identity keeps its
    // own.
    if (self && self->_contactLinkOpenFor == identity) {
        self->_contactLinkOpenFor.reset();
        self->_changes.publish();
    }
    // Rethrown only after the mark is lifted. Whoever awaits shareContactLinkRun() gets the
    // failure; a tap's run drops it in start().
    if (failure) std::rethrow_exception(failure);
}

void ProfilePageModel::signOut() { start(signOutRun()); }

QCoro::Task<void> ProfilePageModel::signOutRun() { return signOutBody(this); }

QCoro::Task<void> ProfilePageModel::signOutBody(QPointer<ProfilePageModel> self) {
    if (self->_signingOut) co_return;
    // The steps are copied because they are still called after awaits that the model may not
    // survive.
    const ProfilePageSteps steps = self->_steps;
    bool confirmed = false;
    // Without a confirmation step the answer stays no and nobody is signed out.
    if (steps.confirmSignOut) confirmed = co_await steps.confirmSignOut();
    // The mark is checked again because another run may have set it while this one waited for the
    // answer.
    if (!self || !confirmed || self->_signingOut) co_return;
    self->_signingOut = true;
    self->_changes.publish();
    try {
        if (steps.signOut) co_await steps.signOut();
    } catch (...) {
        if (!self) co_return;
        // Lifting the mark brings back the page's normal face and lets it be left again through
        // canLeave().
        self->_signingOut = false;
        self->_changes.publish();
        self->showText(translate(page_texts::signOutFailed));
        co_return;
    }
    if (!self) co_return;
    // The mark stays: the page goes with the routes above the first.
    if (steps.leaveToFirstRoute) steps.leaveToFirstRoute();
}

void ProfilePageModel::changePhoto() { start(photoFlowRun()); }

// The profile is copied into the run, which later compares it with what is loaded by then. The
// body sets _photoFlow before its first await, so a second tap is refused here.
QCoro::Task<void> ProfilePageModel::photoFlowRun() {
    const ProfileState* current = state();
    if (_photoFlow || busy() || current == nullptr || !current->profile) return []() -> QCoro::Task<void> { co_return; }();
    return photoFlowBody(this, *current->profile);
}

QCoro::Task<void> ProfilePageModel::photoFlowBody(QPointer<ProfilePageModel> self, Profile shown) {
    const ProfilePageSteps steps = self->_steps;
    const std::optional<auth::AuthenticatedSessionIdentity> identity = self->_identity;
    const int64_t revision = self->_controller ? self->_controller->state().avatarRevision : 0;
    QPointer<ProfileController> controller = self->_controller;
    // True while the model and controller live and both the session and the shown profile are the
    // ones the flow began with. It captures the frame's locals by reference and so must not be
    // kept beyond this coroutine. It is asked again after each awaited step before anything is
    // applied.
    const auto isCurrent = [&] {
        return self && controller && self->_identity == identity && self->loadedId() == shown.id;
    };
    self->_photoFlow = true;
    self->_changes.publish();

    std::optional<QString> file;
    try {
        std::optional<ProfilePhotoAction> action;
        if (steps.choosePhotoAction) {
            // Arguments by value are built in statements of their own: g++ 12 destroys a
            // temporary of a co_await expression twice.
            ProfilePageDialogs::SheetRequest request{shown.avatarUrl, revision, shown.id};
            QCoro::Task<std::optional<ProfilePhotoAction>> chosen = steps.choosePhotoAction(std::move(request));
            action = co_await std::move(chosen);
        }
        if (action && isCurrent()) {
            switch (*action) {
            case ProfilePhotoAction::remove: {
                bool confirmed = false;
                // Without a confirmation step the photo stays.
                if (steps.confirmRemoval) confirmed = co_await steps.confirmRemoval();
                // Only the photo the person saw: one changed meanwhile elsewhere stays.
                if (confirmed && isCurrent() && controller->state().avatarRevision == revision &&
                    controller->state().profile->avatarUrl == shown.avatarUrl) {
                    const bool removed = co_await controller->removeAvatar();
                    if (isCurrent()) self->showResult(removed, page_texts::avatarRemoved);
                }
                break;
            }
            case ProfilePhotoAction::generate: {
                // Images are generated only for the signed-in account's own profile.
                if (!identity || identity->userId != shown.id || !steps.generateImage) break;
                QCoro::Task<std::optional<QByteArray>> generated = steps.generateImage(*identity);
                const std::optional<QByteArray> bytes = co_await std::move(generated);
                // Checked before writing, so a flow that is no longer current leaves no temporary
                // file to clean up.
                if (bytes && isCurrent()) {
                    const conversations::ChatCameraPhoto photo(*bytes);
                    file = writeCameraAvatar(photo.bytes(), photo.isJpeg());
                }
                break;
            }
            case ProfilePhotoAction::library:
                if (steps.pickFile) file = co_await steps.pickFile();
                break;
            case ProfilePhotoAction::camera: {
                if (!steps.takeCameraPhoto) break;
                const std::optional<conversations::ChatCameraPhoto> photo = co_await steps.takeCameraPhoto();
                if (photo && isCurrent()) file = writeCameraAvatar(photo->bytes(), photo->isJpeg());
                break;
            }
            }
            // The library, camera and generated photos all meet here as a file path; a cancelled
            // step or a removal leaves it empty and uploads nothing.
            if (file && isCurrent()) {
                QCoro::Task<bool> upload = controller->uploadAvatar(*file);
                const bool uploaded = co_await std::move(upload);
                if (isCurrent()) self->showResult(uploaded, page_texts::avatarUpdated);
            }
        }
    } catch (const AvatarPhotoException& error) {
        if (isCurrent()) self->showText(error.message());
    } catch (const platform::FilePickerUnavailable& error) {
        if (isCurrent()) self->showText(translate(error.message()));
    } catch (...) {
        if (isCurrent()) self->showText(translate(page_texts::photoOpenFailed));
    }
    // A file the person picked is left alone; only one this flow wrote is deleted.
    if (file) releaseTemporaryAvatar(*file);
    // Reached after success, cancelling and failure alike, because the handlers above swallow
    // every exception. If the mark stayed set, changePhoto() would do nothing from then on.
    if (self) {
        self->_photoFlow = false;
        self->_changes.publish();
    }
}

}  // namespace trivalo::profile
