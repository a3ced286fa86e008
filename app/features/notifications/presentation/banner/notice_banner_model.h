#pragma once

#include "features/notifications/data/windows_foreground_notices.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace trivalo::notifications {

// What the in-app banner draws of the foreground notices: whether one is on show, and its two
// buttons. Without notices (nothing feeds them on this host) nothing is ever shown.
class NoticeBannerModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NotificationPages")
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)

public:
    explicit NoticeBannerModel(WindowsForegroundNotices* notices, QObject* parent = nullptr);

    bool showing() const;
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void open();

signals:
    void showingChanged();

private:
    QPointer<WindowsForegroundNotices> _notices;
    bool _showing = false;
};

}  // namespace trivalo::notifications
