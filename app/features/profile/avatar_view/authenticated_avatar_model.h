#pragma once

#include "core/state/subscription.h"
#include "features/profile/application/avatar_lookup.h"

#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::profile {

// What an avatar view shows for its inputs: the request it watches (shared with every view that
// asks the same, whatever size it draws at), and the face that follows from the lookup's state.
// The lookup goes as soon as its last view does.
class AuthenticatedAvatarModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY inputsChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY inputsChanged)
    Q_PROPERTY(bool allowDownload READ allowDownload WRITE setAllowDownload NOTIFY inputsChanged)
    Q_PROPERTY(bool fullView READ fullView WRITE setFullView NOTIFY inputsChanged)
    Q_PROPERTY(Face face READ face NOTIFY shownChanged)
    Q_PROPERTY(QVariant image READ imageVariant NOTIFY shownChanged)  // a QImage, for AvatarPicture

public:
    enum Face {
        Placeholder,    // circle: nothing to look up (no address, no session, a refused address)
        Picture,        // the image, drawn
        Person,         // circle: the person icon (failed, found nothing, or running with a cache key)
        PersonLoading,  // circle: the person icon under a thin ring, running without a cache key
        Loading,        // full view: running
        Unavailable,    // full view: nothing to show
    };
    Q_ENUM(Face)

    // QML's instances use the container given to setSharedContainer.
    explicit AuthenticatedAvatarModel(QObject* parent = nullptr);
    AuthenticatedAvatarModel(state::ProviderContainer* container, QObject* parent = nullptr);
    ~AuthenticatedAvatarModel() override;

    // The process container every view reads its providers from; the root sets it before any
    // view is made and clears it before the container goes.
    static void setSharedContainer(state::ProviderContainer* container);
    static state::ProviderContainer* sharedContainer();

    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& url);
    int revision() const { return _revision; }
    void setRevision(int revision);
    bool allowDownload() const { return _allowDownload; }
    void setAllowDownload(bool allow);
    bool fullView() const { return _fullView; }
    void setFullView(bool fullView);

    Face face() const { return _face; }
    QImage image() const { return _image; }
    QVariant imageVariant() const { return QVariant::fromValue(_image); }
    const std::optional<AvatarRequest>& request() const { return _request; }

    void classBegin() override { _building = true; }
    void componentComplete() override;

signals:
    void inputsChanged();
    void shownChanged();

private:
    void inputChanged();
    void follow();
    void show(const AvatarLookupState& lookup);

    state::ProviderContainer* _container = nullptr;
    QString _avatarUrl;
    int _revision = 0;
    bool _allowDownload = true;
    bool _fullView = false;
    bool _building = false;

    std::vector<state::Subscription> _settings;  // scope, cache switch, environment
    std::optional<AvatarRequest> _request;
    state::Subscription _lookup;
    // The last bytes decoded, so a state change that keeps the picture does not decode it again.
    QByteArray _decodedBytes;
    Face _face = Placeholder;
    QImage _image;
};

}  // namespace trivalo::profile
