#pragma once

#include "core/localization/app_language.h"
#include "core/state/subscription.h"
#include "features/notifications/application/system_notice_controller_dependencies.h"

#include <QList>
#include <QLocale>

#include <functional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::notifications {

// The notice language of the app: its language choice; with the system choice, the first of the
// device's preferred locales that is Portuguese or English, else English. Says `changed` when the
// choice changes, and when the device's locales change while the choice follows the system.
class AppNoticeLanguage final : public NoticeLanguage {
public:
    // `deviceLocales` reads the device's preferred locales, in order (tests give their own).
    AppNoticeLanguage(state::ProviderContainer& process, std::function<QList<QLocale>()> deviceLocales);

    QString code() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    localization::AppLanguage choice() const;

    state::ProviderContainer& _process;
    std::function<QList<QLocale>()> _deviceLocales;
    state::Subscription _choice;
};

}  // namespace trivalo::notifications
