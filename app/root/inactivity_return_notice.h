#pragma once

#include "core/platform/app_lifecycle.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>


namespace trivalo::platform {
class BinaryMessenger;
}
namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::root {

// Thanks the user for coming back on platforms whose launcher icon changes after a long absence:
// when the app comes to the foreground it asks the host once whether it restored the icon, and
// shows the thanks through the messenger. The host answers true once per restoration, so a
// restoration reported while the app was leaving the foreground is kept and shown at the next
// return without asking again. This platform has no changing launcher icon: every check stops
// before the host is called.
class InactivityReturnNotice : public QObject {
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("trivalo/launcher_icon");
    static inline const QString thanksText = QStringLiteral("Obrigado por voltar! Seu ícone voltou ao normal.");

    // False on this platform.
    static bool platformHasChangingLauncherIcon();

    InactivityReturnNotice(platform::AppLifecycle& lifecycle, platform::BinaryMessenger* host,
                           QPointer<navigation::Messenger> messenger,
                           bool changingLauncherIcon = platformHasChangingLauncherIcon(), QObject* parent = nullptr);
    ~InactivityReturnNotice() override;

    // Schedules a check after the next frame (done at start and on every return).
    void scheduleCheck();
    // One check; public for the frame callback and tests.
    void check();

    bool inFlight() const { return _inFlight; }
    bool pending() const { return _pending; }

private:
    static QCoro::Task<void> runCheck(QPointer<InactivityReturnNotice> self);

    platform::AppLifecycle& _lifecycle;
    platform::BinaryMessenger* _host;
    QPointer<navigation::Messenger> _messenger;
    bool _changingLauncherIcon;
    bool _inFlight = false;
    bool _pending = false;
};

}  // namespace trivalo::root
