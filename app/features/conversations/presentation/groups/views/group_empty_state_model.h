#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace trivalo::conversations {

// Which of the app's icons an empty or failed group view shows, by the icon's name
// ("conversations", "errorOutline", … as TrivaloIconKind names them). A name the icon set does
// not have shows no icon.
class GroupEmptyStateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY iconNameChanged)
    Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY hasIconChanged)
    // A TrivaloIcon.Kind value; meaningful only with hasIcon.
    Q_PROPERTY(int iconKind READ iconKind NOTIFY iconKindChanged)

public:
    explicit GroupEmptyStateModel(QObject* parent = nullptr);
    ~GroupEmptyStateModel() override;

    QString iconName() const { return _iconName; }
    void setIconName(const QString& name);
    bool hasIcon() const { return _iconKind >= 0; }
    int iconKind() const { return std::max(_iconKind, 0); }

signals:
    void iconNameChanged();
    void hasIconChanged();
    void iconKindChanged();

private:
    QString _iconName;
    int _iconKind = -1;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
