#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// The call controls' texts that come as a Portuguese/English pair, in the interface language
// (announced again when it changes). Texts of the interface table are looked up in QML.
class CallControlTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The Windows strip's accessible container.
    Q_PROPERTY(QString stripLabel READ stripLabel NOTIFY stripLabelChanged)

public:
    explicit CallControlTexts(QObject* parent = nullptr);
    ~CallControlTexts() override;

    QString stripLabel() const;

signals:
    void stripLabelChanged();

private:
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
