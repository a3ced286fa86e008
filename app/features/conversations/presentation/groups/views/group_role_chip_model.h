#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The label of a role chip.
class GroupRoleChipModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "owner", "admin" or "member".
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    explicit GroupRoleChipModel(QObject* parent = nullptr);
    ~GroupRoleChipModel() override;

    QString role() const { return _role; }
    void setRole(const QString& role);
    QString label() const;

signals:
    void roleChanged();
    void labelChanged();

private:
    QString _role = QStringLiteral("member");
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
