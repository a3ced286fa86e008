/*
 * Turns the app's language choice and the device's locales into one of two notice language codes.
 * The code is computed anew on each call and kept nowhere, so `changed` only tells listeners to
 * ask again. That signal has two sources: a subscription to the choice and an event filter on the
 * application object.
 */
#include "features/notifications/application/app_notice_language.h"

#include "core/localization/app_locale.h"
#include "core/localization/localization_providers.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <QEvent>

namespace trivalo::notifications {

AppNoticeLanguage::AppNoticeLanguage(state::ProviderContainer& process, std::function<QList<QLocale>()> deviceLocales)
    : _process(process), _deviceLocales(std::move(deviceLocales)) {
    _choice = _process.listen(localization::appLanguageProvider, [this](const auto&, const auto&) { emit changed(); });
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

QString AppNoticeLanguage::code() const {
    const QLocale locale =
        localization::appLocaleFor(choice(), _deviceLocales ? std::optional(_deviceLocales()) : std::nullopt);
    return localization::canonicalLanguageCode(locale) == QLatin1String("pt") ? QStringLiteral("pt")
                                                                              : QStringLiteral("en");
}

bool AppNoticeLanguage::eventFilter(QObject* watched, QEvent* event) {
    // A fixed choice does not depend on the device, so a locale change then says nothing.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange &&
        choice() == localization::AppLanguage::system) {
        emit changed();
    }
    return false;
}

localization::AppLanguage AppNoticeLanguage::choice() const {
    // A choice that cannot be read counts as the system one, so code() still answers.
    try {
        return _process.read(localization::appLanguageProvider);
    } catch (const std::exception&) {
        return localization::AppLanguage::system;
    }
}

}  // namespace trivalo::notifications
