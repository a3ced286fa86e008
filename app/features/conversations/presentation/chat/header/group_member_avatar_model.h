#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// What a group member's round avatar shows and how it is announced: the picture when the member
// has an address for one, else the first character of the name; a member without a name is
// "Participante".
class GroupMemberAvatarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY showsPictureChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY initialChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    explicit GroupMemberAvatarModel(QObject* parent = nullptr);
    ~GroupMemberAvatarModel() override;

    QString name() const { return _name; }
    void setName(const QString& name);
    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& avatarUrl);

    bool showsPicture() const { return !_avatarUrl.trimmed().isEmpty(); }
    QString initial() const;
    QString accessibleName() const;

signals:
    void nameChanged();
    void avatarUrlChanged();
    void showsPictureChanged();
    void initialChanged();
    void accessibleNameChanged();

private:
    QString shownName() const;

    QString _name;
    QString _avatarUrl;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
