#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The preview of a group opened by a long press on its row.
class GroupPreviewDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the list page owns its preview")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)

public:
    using QObject::QObject;
    bool open() const { return false; }

signals:
    void openChanged();
};

}  // namespace trivalo::conversations
