#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// What a group's round avatar shows and how it is announced: its picture, looked up with the
// user's credentials, over the group's initial, which stays while the picture is missing.
class GroupAvatarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY showsPictureChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY pictureUrlChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY initialChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    explicit GroupAvatarModel(QObject* parent = nullptr);
    ~GroupAvatarModel() override;

    QString name() const { return _name; }
    void setName(const QString& name);
    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& avatarUrl);

    bool showsPicture() const { return !pictureUrl().isEmpty(); }
    QString pictureUrl() const { return _avatarUrl.trimmed(); }
    // The first character of the trimmed name, upper-cased, or "?" for a blank name.
    QString initial() const;
    QString accessibleName() const;

signals:
    void nameChanged();
    void avatarUrlChanged();
    void showsPictureChanged();
    void pictureUrlChanged();
    void initialChanged();
    void accessibleNameChanged();

private:
    QString _name;
    QString _avatarUrl;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
