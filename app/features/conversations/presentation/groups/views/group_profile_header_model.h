#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The texts and avatar frame of the group details page's header: the participant count, and the
// padding and primary ring the rounded layouts give the avatar.
class GroupProfileHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int memberCount READ memberCount WRITE setMemberCount NOTIFY memberCountChanged)
    // The active layout's rounded style (TrivaloUiPalette::usesRoundedStyle).
    Q_PROPERTY(bool roundedStyle READ roundedStyle WRITE setRoundedStyle NOTIFY roundedStyleChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
    Q_PROPERTY(double avatarPadding READ avatarPadding NOTIFY avatarPaddingChanged)
    Q_PROPERTY(double avatarBorderWidth READ avatarBorderWidth NOTIFY avatarBorderWidthChanged)

public:
    explicit GroupProfileHeaderModel(QObject* parent = nullptr);
    ~GroupProfileHeaderModel() override;

    int memberCount() const { return _memberCount; }
    void setMemberCount(int count);
    bool roundedStyle() const { return _roundedStyle; }
    void setRoundedStyle(bool rounded);

    // "1 participante" for exactly one, else the number and " participantes" (zero too).
    QString countText() const;
    // Every layout that sets a style flag is a rounded one (only graphite_copper sets none), so
    // the padding and the ring come and go together.
    double avatarPadding() const { return _roundedStyle ? 3 : 0; }
    double avatarBorderWidth() const { return _roundedStyle ? 1.5 : 0; }

signals:
    void memberCountChanged();
    void roundedStyleChanged();
    void countTextChanged();
    void avatarPaddingChanged();
    void avatarBorderWidthChanged();

private:
    int _memberCount = 0;
    bool _roundedStyle = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
