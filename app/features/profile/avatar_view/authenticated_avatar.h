#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::profile {

// A person's picture, looked up with the signed-in user's credentials: a circle of `radius`, or,
// as a full view, the whole picture in the space it is given.
class AuthenticatedAvatar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool allowDownload READ allowDownload WRITE setAllowDownload NOTIFY allowDownloadChanged)
    Q_PROPERTY(bool fullView READ fullView WRITE setFullView NOTIFY fullViewChanged)

public:
    explicit AuthenticatedAvatar(QQuickItem* parent = nullptr);

    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& url);
    int revision() const { return _revision; }
    void setRevision(int revision);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    bool allowDownload() const { return _allowDownload; }
    void setAllowDownload(bool allow);
    bool fullView() const { return _fullView; }
    void setFullView(bool fullView);

signals:
    void avatarUrlChanged();
    void revisionChanged();
    void radiusChanged();
    void allowDownloadChanged();
    void fullViewChanged();

private:
    QString _avatarUrl;
    int _revision = 0;
    qreal _radius = 20;
    bool _allowDownload = true;
    bool _fullView = false;
};

}  // namespace trivalo::profile
