#pragma once

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/models/property_changes.h"
#include "core/navigation/route.h"
#include "features/conversations/presentation/direct_info/header/contact_status_source.h"
#include "features/profile/data/avatar_session_scope.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

class DirectInfoServices;

// The full-screen photo of a contact. It shows the photo only while the avatar session is the one
// the tap saw: a viewer left over from another session shows the generic title and no photo.
class ContactPhotoViewerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contact photo")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool mayDownload READ mayDownload CONSTANT)

public:
    ContactPhotoViewerModel(QString name, QString avatarUrl, bool mayDownload,
                            std::optional<profile::AvatarSessionScope> scope, DirectInfoServices* services,
                            QObject* parent = nullptr);

    bool sameScope() const;
    QString title() const;
    QString avatarUrl() const { return sameScope() ? _avatarUrl : QString(); }
    bool mayDownload() const { return _mayDownload; }

    // Leaves the page (its back button).
    Q_INVOKABLE void close();

signals:
    void titleChanged();
    void avatarUrlChanged();

private:
    QString _name;
    QString _avatarUrl;
    bool _mayDownload = true;
    std::optional<profile::AvatarSessionScope> _scope;
    QPointer<DirectInfoServices> _services;
    models::PropertyChanges _changes{*this};
};

// The contact's tappable photo: the ring of unseen status posts, the 60-second re-read of an
// empty status list while the page is in front, and the opening of the status or the photo
// viewer, one tap at a time.
class ContactProfilePhotoModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString statusUserId READ statusUserId WRITE setStatusUserId NOTIFY statusUserIdChanged)
    Q_PROPERTY(bool mayDownload READ mayDownload WRITE setMayDownload NOTIFY mayDownloadChanged)
    Q_PROPERTY(bool unread READ unread NOTIFY unreadChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(bool choosing READ choosing NOTIFY choosingChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    enum class Choice { photo, status };

    static constexpr std::chrono::milliseconds statusRefreshDelay{60'000};

    explicit ContactProfilePhotoModel(QObject* parent = nullptr);
    ContactProfilePhotoModel(DirectInfoServices* services, QObject* parent = nullptr);
    ~ContactProfilePhotoModel() override;

    QString name() const { return _name; }
    void setName(const QString& name);
    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& url);
    QString statusUserId() const { return _statusUserId; }
    void setStatusUserId(const QString& id);
    bool mayDownload() const { return _mayDownload; }
    void setMayDownload(bool may);

    bool unread() const;
    bool opening() const { return _opening; }
    // The photo's sheet (see the status, or the photo) is waiting for an answer.
    bool choosing() const { return _choice.has_value(); }
    QString accessibleName() const;
    bool statusTimerPending() const { return _statusTimer != nullptr; }
    bool viewerOpen() const { return _viewer.has_value(); }

    // A tap on the photo.
    Q_INVOKABLE void open();
    // The sheet's answers.
    void choose(Choice choice);
    Q_INVOKABLE void chooseStatus() { choose(Choice::status); }
    Q_INVOKABLE void choosePhoto() { choose(Choice::photo); }
    Q_INVOKABLE void dismissChoice();

    void classBegin() override { _building = true; }
    void componentComplete() override;

signals:
    void nameChanged();
    void avatarUrlChanged();
    void statusUserIdChanged();
    void mayDownloadChanged();
    void unreadChanged();
    void openingChanged();
    void choosingChanged();
    void accessibleNameChanged();

private:
    bool routeIsCurrent() const;
    bool inForeground() const;
    ContactStatusPosts currentPosts() const;
    void updateStatusTimer();
    void statusTimerFired(QString userId);
    void closePhoto();
    void answerChoice(std::optional<Choice> choice);
    static QCoro::Task<void> run(QPointer<ContactProfilePhotoModel> self);

    QPointer<DirectInfoServices> _services;
    QString _name;
    QString _avatarUrl;
    QString _statusUserId;
    bool _mayDownload = true;
    bool _building = false;
    bool _opening = false;
    // The route the photo's page stood on when the photo was made; none: no route is known.
    std::optional<navigation::Route> _pageRoute;
    std::optional<navigation::Route> _viewer;
    std::unique_ptr<async::Timer> _statusTimer;
    std::optional<async::Completer<std::optional<Choice>>> _choice;
    models::PropertyChanges _changes{*this};
};

// "contact-profile-photo-viewer": the route of the full-screen photo.
QString contactPhotoViewerRouteName();

}  // namespace trivalo::conversations
