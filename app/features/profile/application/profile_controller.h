#pragma once

#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/profile/application/current_profile_controller.h"
#include "features/profile/data/avatar_photo.h"
#include "features/profile/data/profile.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/data/remote_avatar_repository.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace trivalo::profile {

// What the profile page edits: the drafts as typed, the one operation running and the outcome of
// the last one.
struct ProfileState {
    static constexpr qsizetype maxDisplayNameLength = 80;
    static constexpr qsizetype maxAboutLength = 300;

    std::optional<Profile> profile;
    QString displayName;
    QString about;
    bool loading = false;
    std::optional<QString> loadError;
    ProfileOperation operation = ProfileOperation::idle;
    std::optional<QString> operationError;
    std::optional<AvatarPhotoIssue> avatarPhotoIssue;
    int64_t avatarRevision = 0;

    // Compared as typed: a trailing blank is a change.
    bool hasUnsavedChanges() const;
    // Lengths of the trimmed texts in UTF-16 units, as the server counts them.
    bool hasValidDraft() const;
    bool canSave() const { return hasUnsavedChanges() && hasValidDraft() && operation == ProfileOperation::idle; }

    // Absent drafts take the profile's texts.
    static ProfileState loaded(Profile profile, int64_t avatarRevision, std::optional<QString> displayName = {},
                               std::optional<QString> about = {}, ProfileOperation operation = ProfileOperation::idle,
                               std::optional<QString> operationError = {},
                               std::optional<AvatarPhotoIssue> avatarPhotoIssue = {});
    static ProfileState withoutProfile(bool loading, std::optional<QString> loadError, int64_t avatarRevision);
    // Every edit and every operation start wipes the previous operation's outcome.
    ProfileState copyWith(std::optional<QString> displayName, std::optional<QString> about,
                          std::optional<ProfileOperation> operation = {}) const;

    friend bool operator==(const ProfileState&, const ProfileState&) = default;
};

// Edits the own profile. It mirrors the current profile and runs every change through its
// confirm step, so the answer reaches every screen and is dropped when the session changed.
// No operation raises: each yields false and leaves its message in operationError.
class ProfileController : public state::Controller<ProfileState> {
    Q_OBJECT

public:
    ProfileController(std::shared_ptr<ProfileRepository> profiles, std::shared_ptr<AvatarRepository> avatars,
                      CurrentProfileController& current, QObject* parent = nullptr);

    // Never fails; forces a new request after a failed load.
    QCoro::Task<void> load();
    void editDisplayName(const QString& text);
    void editAbout(const QString& text);
    QCoro::Task<bool> save();
    QCoro::Task<bool> uploadAvatar(QString path);
    QCoro::Task<bool> removeAvatar();
    void applyCurrent(const CurrentProfileState& current);
    void dispose();

private:
    struct Run {
        ProfileOperation operation;
        CurrentProfileController::Operation action;
        bool avatarChanged = false;
        // The trimmed texts sent, which become the drafts once the server took them.
        std::optional<std::pair<QString, QString>> sentDrafts;
    };
    static QCoro::Task<bool> run(QPointer<ProfileController> self, Run run);
    bool isCurrent(const std::optional<QString>& userId, int64_t generation) const;
    static ProfileState fromCurrent(const CurrentProfileState& current);

    std::shared_ptr<ProfileRepository> _profiles;
    std::shared_ptr<AvatarRepository> _avatars;
    QPointer<CurrentProfileController> _current;
    bool _disposed = false;
};

// The profile page's controller, released when no view watches it (session scope).
extern const state::ControllerProvider<ProfileController> profileControllerProvider;

}  // namespace trivalo::profile
