#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// What a group member's round avatar shows and how it is announced: the picture when the member
// has an address for one, else the first character a person sees of the name; a member without
// a name is "Participante".
class GroupMemberAvatarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY showsPictureChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY pictureUrlChanged)
    Q_PROPERTY(int pictureRevision READ pictureRevision NOTIFY pictureRevisionChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY initialChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)

public:
    explicit GroupMemberAvatarModel(QObject* parent = nullptr);
    ~GroupMemberAvatarModel() override;

    QString name() const { return _name; }
    void setName(const QString& name);
    QString avatarUrl() const { return _avatarUrl; }
    void setAvatarUrl(const QString& avatarUrl);
    int revision() const { return _revision; }
    void setRevision(int revision);

    bool showsPicture() const { return !pictureUrl().isEmpty(); }
    QString pictureUrl() const { return _avatarUrl.trimmed(); }
    // The picture's cache revision: the given one folded with the address and the name, so a
    // new photo or a new name of the same person never shows the picture cached before it.
    int pictureRevision() const;
    QString initial() const;
    QString accessibleName() const;

    // The first grapheme of `text` (a whole emoji, a letter with its accents), upper-cased.
    static QString monogram(const QString& text);

signals:
    void nameChanged();
    void avatarUrlChanged();
    void revisionChanged();
    void showsPictureChanged();
    void pictureUrlChanged();
    void pictureRevisionChanged();
    void initialChanged();
    void accessibleNameChanged();

private:
    QString shownName() const;

    QString _name;
    QString _avatarUrl;
    int _revision = 0;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
