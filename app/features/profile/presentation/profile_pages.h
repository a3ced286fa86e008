#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::profile {

// Pushes the own profile's screens onto the app's navigator.
class ProfilePages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the root")

public:
    explicit ProfilePages(QObject* parent = nullptr);
};

}  // namespace trivalo::profile
