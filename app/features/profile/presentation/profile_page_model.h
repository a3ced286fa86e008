#pragma once

#include "core/models/property_changes.h"
#include "core/session/auth_state.h"
#include "features/contacts/presentation/my_contact_link_dialog_model.h"
#include "features/conversations/domain/camera_photo.h"
#include "features/profile/application/profile_controller.h"
#include "features/profile/data/profile.h"
#include "features/profile/presentation/profile_page_dialogs.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::profile {

// How the page reaches everything outside itself. The screens that the photo flow opens, the
// sign-out and the clipboard come in here so that tests give fakes. An empty step answers
// nothing (as a cancelled screen would).
struct ProfilePageSteps {
    std::function<QCoro::Task<std::optional<ProfilePhotoAction>>(ProfilePageDialogs::SheetRequest)> choosePhotoAction;
    std::function<QCoro::Task<bool>()> confirmRemoval;
    std::function<QCoro::Task<std::optional<conversations::ChatCameraPhoto>>()> takeCameraPhoto;
    // A validated file, none when cancelled, or AvatarPhotoException.
    std::function<QCoro::Task<std::optional<QString>>()> pickFile;
    std::function<QCoro::Task<std::optional<QByteArray>>(auth::AuthenticatedSessionIdentity)> generateImage;
    std::function<void()> openPhoneVerification;
    std::function<QCoro::Task<bool>()> confirmSignOut;
    std::function<QCoro::Task<void>()> signOut;
    // Pops the navigator down to its first route after a sign-out.
    std::function<void()> leaveToFirstRoute;
    // Throws PlatformException when the system clipboard refuses.
    std::function<void(const QString&)> copyText;
    // Whether the page's route is the top one (the photo sheet opens by itself only then).
    std::function<bool()> isTopRoute;
    // Shows the own contact link; completes once its dialog has closed.
    std::function<QCoro::Task<void>()> showMyContactLink;
};

// The own profile page: which of its five faces shows, the form and its drafts, the identity
// card's actions, the photo flow, copying the ID and signing out. Every asynchronous step is
// applied only while this model lives; the photo flow's too only while the session and the
// shown profile are the ones it started for.
class ProfilePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile pages")
    Q_PROPERTY(QString face READ face NOTIFY faceChanged)
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY loadErrorTextChanged)
    Q_PROPERTY(bool showsSaveAction READ showsSaveAction NOTIFY showsSaveActionChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool changingPhoto READ changingPhoto NOTIFY changingPhotoChanged)
    Q_PROPERTY(bool showsPhotoProgress READ showsPhotoProgress NOTIFY showsPhotoProgressChanged)
    Q_PROPERTY(QString displayNameField READ displayNameField NOTIFY displayNameFieldChanged)
    Q_PROPERTY(QString aboutField READ aboutField NOTIFY aboutFieldChanged)
    Q_PROPERTY(QString displayNameError READ displayNameError NOTIFY displayNameErrorChanged)
    Q_PROPERTY(QString aboutError READ aboutError NOTIFY aboutErrorChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY shownNameChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(int avatarRevision READ avatarRevision NOTIFY avatarRevisionChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneNumberChanged)
    Q_PROPERTY(bool ownRemoteSession READ ownRemoteSession NOTIFY ownRemoteSessionChanged)
    Q_PROPERTY(trivalo::profile::ProfilePageDialogs* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(bool showsContactLink READ showsContactLink NOTIFY showsContactLinkChanged)
    Q_PROPERTY(bool contactLinkEnabled READ contactLinkEnabled NOTIFY contactLinkEnabledChanged)
    Q_PROPERTY(trivalo::contacts::MyContactLinkDialogModel* contactLinkDialog READ contactLinkDialog NOTIFY contactLinkDialogChanged)

public:
    ProfilePageModel(ProfileController& controller, ProfilePageSteps steps, QPointer<navigation::Messenger> messenger,
                     bool openPhotoEditor, ProfilePageDialogs* dialogs = nullptr, QObject* parent = nullptr);
    ~ProfilePageModel() override;

    // The identity card puts avatar and details side by side only with room for both.
    static bool identityCardSideBySide(double width, double textScale);
    Q_INVOKABLE bool cardSideBySide(qreal width, qreal textScale) const { return identityCardSideBySide(width, textScale); }

    // The scroll offset that shows a whole row with the least movement. Offsets and the row's top
    // are in content coordinates; `minOffset`/`maxOffset` are the scroll extents. A row already in
    // view, or one taller than the viewport, keeps the current offset, and so does a change of
    // half a pixel or less (no jitter from rounding).
    static double revealRowOffset(double offset, double rowTop, double rowHeight, double viewportHeight,
                                  double minOffset, double maxOffset);
    Q_INVOKABLE qreal revealOffset(qreal offset, qreal rowTop, qreal rowHeight, qreal viewportHeight, qreal minOffset,
                                   qreal maxOffset) const {
        return revealRowOffset(offset, rowTop, rowHeight, viewportHeight, minOffset, maxOffset);
    }

    // The signed-in session and whether the server's services are in use, kept up to date by
    // whoever made the page.
    void setSession(std::optional<auth::AuthenticatedSessionIdentity> identity, bool useApiServices);
    // The account's number once known.
    void setPhoneNumber(std::optional<QString> phone);

    QString face() const;
    QString loadErrorText() const;
    bool showsSaveAction() const;
    bool canSave() const;
    bool saving() const;
    bool busy() const;
    bool changingPhoto() const { return _photoFlow; }
    bool showsPhotoProgress() const;
    QString displayNameField() const { return _displayNameField; }
    QString aboutField() const { return _aboutField; }
    QString displayNameError() const { return _displayNameError; }
    QString aboutError() const { return _aboutError; }
    QString shownName() const;
    QString username() const;
    QString avatarUrl() const;
    int avatarRevision() const;
    // Only the own account's, with the server's services.
    QString phoneNumber() const { return ownRemoteSession() ? _phone.value_or(QString()) : QString(); }
    bool ownRemoteSession() const;
    ProfilePageDialogs* dialogs() const { return _dialogs; }
    // The contact-link row: only for the own account with the server's services, and not while
    // its dialog is open for the signed-in identity.
    bool showsContactLink() const { return ownRemoteSession() && _identity.has_value(); }
    bool contactLinkEnabled() const { return !busy() && _contactLinkOpenFor != _identity; }
    // The dialog the row opens (the page shows it); it is told of every session change.
    contacts::MyContactLinkDialogModel* contactLinkDialog() const { return _contactLinkDialog; }
    void setContactLinkDialog(contacts::MyContactLinkDialogModel* dialog);

    // The field validators' messages (untranslated), none when valid.
    static std::optional<QString> validateDisplayName(const QString& text);
    static std::optional<QString> validateAbout(const QString& text);

    // The view's first frame: loads when nothing is held, and opens the photo sheet when asked.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void editDisplayName(const QString& text);
    Q_INVOKABLE void editAbout(const QString& text);
    Q_INVOKABLE void save();
    Q_INVOKABLE void copyId();
    Q_INVOKABLE void openPhoneVerification();
    Q_INVOKABLE void shareContactLink();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void changePhoto();
    // False while signing out: the page cannot be left then.
    Q_INVOKABLE bool canLeave() const { return !_signingOut; }

    // The runs behind the taps, for whoever must know when they end.
    QCoro::Task<void> saveRun();
    QCoro::Task<void> signOutRun();
    QCoro::Task<void> photoFlowRun();
    QCoro::Task<void> shareContactLinkRun();

signals:
    void faceChanged();
    void loadErrorTextChanged();
    void showsSaveActionChanged();
    void canSaveChanged();
    void savingChanged();
    void busyChanged();
    void changingPhotoChanged();
    void showsPhotoProgressChanged();
    void displayNameFieldChanged();
    void aboutFieldChanged();
    void displayNameErrorChanged();
    void aboutErrorChanged();
    void shownNameChanged();
    void usernameChanged();
    void avatarUrlChanged();
    void avatarRevisionChanged();
    void phoneNumberChanged();
    void ownRemoteSessionChanged();
    void showsContactLinkChanged();
    void contactLinkEnabledChanged();
    void contactLinkDialogChanged();

private:
    static QCoro::Task<void> saveBody(QPointer<ProfilePageModel> self);
    static QCoro::Task<void> signOutBody(QPointer<ProfilePageModel> self);
    static QCoro::Task<void> photoFlowBody(QPointer<ProfilePageModel> self, Profile shown);
    static QCoro::Task<void> shareContactLinkBody(QPointer<ProfilePageModel> self,
                                                  auth::AuthenticatedSessionIdentity identity);
    void hydrate(bool force);
    void maybeOpenPhotoEditor();
    void showResult(bool success, const QString& successText);
    void showText(const QString& text);
    const ProfileState* state() const;
    std::optional<QString> loadedId() const;

    QPointer<ProfileController> _controller;
    ProfilePageSteps _steps;
    QPointer<navigation::Messenger> _messenger;
    ProfilePageDialogs* _dialogs;
    bool _openPhotoEditor = false;
    bool _photoEditorOpened = false;
    bool _shown = false;
    bool _signingOut = false;
    bool _photoFlow = false;
    std::optional<auth::AuthenticatedSessionIdentity> _identity;
    // The identity the contact-link dialog is open for.
    std::optional<auth::AuthenticatedSessionIdentity> _contactLinkOpenFor;
    QPointer<contacts::MyContactLinkDialogModel> _contactLinkDialog;
    bool _useApiServices = false;
    std::optional<QString> _phone;
    std::optional<Profile> _hydratedFrom;
    QString _displayNameField;
    QString _aboutField;
    QString _displayNameError;
    QString _aboutError;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::profile
