/*
 * Asks the host over a method channel whether a restoration happened and shows a snack bar if so,
 * checking at construction and on each change to resumed. One flag admits a single check at a
 * time; the other holds a true answer until it has been shown.
 */
#include "root/inactivity_return_notice.h"

#include "core/async/scheduler.h"
#include "core/localization/ui_language.h"
#include "core/navigation/messenger.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/method_channel.h"

#include <QtDebug>

namespace trivalo::root {

bool InactivityReturnNotice::platformHasChangingLauncherIcon() { return false; }

InactivityReturnNotice::InactivityReturnNotice(platform::AppLifecycle& lifecycle, platform::BinaryMessenger* host,
                                               QPointer<navigation::Messenger> messenger,
                                               bool changingLauncherIcon, QObject* parent)
    : QObject(parent),
      _lifecycle(lifecycle),
      _host(host),
      _messenger(std::move(messenger)),
      _changingLauncherIcon(changingLauncherIcon) {
    connect(&_lifecycle, &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycleState state) {
        if (state == platform::AppLifecycleState::resumed) scheduleCheck();
    });
    scheduleCheck();
}

InactivityReturnNotice::~InactivityReturnNotice() = default;

void InactivityReturnNotice::scheduleCheck() {
    async::scheduleFrameCallback(this, [this] { check(); });
}

void InactivityReturnNotice::check() {
    if (!_changingLauncherIcon) return;
    if (_inFlight || _lifecycle.state() != platform::AppLifecycleState::resumed) return;
    if (_messenger.isNull() || _host == nullptr) return;
    // Set only after every guard has passed, so an early return cannot leave later checks blocked.
    _inFlight = true;
    runCheck(QPointer<InactivityReturnNotice>(this));
}

QCoro::Task<void> InactivityReturnNotice::runCheck(QPointer<InactivityReturnNotice> self) {
    // An answer kept from an earlier run goes straight to the display step, without a host call.
    bool restored = self->_pending;
    if (!restored) {
        try {
            const platform::MethodChannel channel(channelName, *self->_host);
            auto call = channel.invokeMethod(QStringLiteral("consumeRestoration"));
            const platform::EncodableValue answer = co_await std::move(call);
            // The notice may be destroyed while the host answers, so self is tested before any
            // member is touched again.
            if (self.isNull()) co_return;
            // An answer that is not a bool counts as no restoration.
            const bool* value = answer.getIf<bool>();
            restored = value != nullptr && *value;
            // Stored before the state is read again: if true arrives while the app is not resumed,
            // the snack bar is skipped, the flag stays true, and the next check shows it.
            self->_pending = restored;
        } catch (const platform::MissingPluginException&) {
            // A host that does not serve the channel is passed over without a log entry; clearing
            // the flag lets the next return ask again.
            if (self) self->_inFlight = false;
            co_return;
        } catch (const platform::PlatformException&) {
            if (self) self->_inFlight = false;
            co_return;
        } catch (const std::exception& error) {
            // Nobody awaits a check: what would propagate is logged instead.
            if (self) self->_inFlight = false;
            qWarning() << "the return-from-inactivity check failed:" << error.what();
            co_return;
        }
    }
    if (self.isNull()) co_return;
    if (restored && self->_lifecycle.state() == platform::AppLifecycleState::resumed && self->_messenger) {
        self->_messenger->showSnackBar(localization::translate(thanksText));
        self->_pending = false;
    }
    self->_inFlight = false;
}

}  // namespace trivalo::root
