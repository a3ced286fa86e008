#include "features/notifications/data/system_notice_settings_store.h"

#include "base/exception.h"
#include "base/json_reading.h"

namespace trivalo::notifications {
namespace {

// Asks the device channel whether push exists here and, only then, what the person wished for
// this account before the notice settings existed. Any failure leaves the wish unknown.
QCoro::Task<std::optional<bool>> carriedPushWish(std::shared_ptr<MobileNotificationChannel> channel,
                                                 std::shared_ptr<LocalNoticePreferences> wishes, QString accountKey) {
    try {
        auto asked = channel->configured();
        const bool configured = co_await std::move(asked);
        if (!configured) co_return std::nullopt;
        auto named = channel->installation();
        const QString installationId = co_await std::move(named);
        co_return wishes->read(installationId + QLatin1Char('.') + accountKey).wanted;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

}  // namespace

SystemNoticeSettingsStore::SystemNoticeSettingsStore(std::shared_ptr<platform::Preferences> preferences,
                                                     std::shared_ptr<MobileNotificationChannel> channel,
                                                     std::shared_ptr<LocalNoticePreferences> pushWishes)
    : _preferences(std::move(preferences)), _channel(std::move(channel)), _pushWishes(std::move(pushWishes)) {}

QCoro::Task<SystemNoticeSettings> SystemNoticeSettingsStore::read(QString accountKey) const {
    const std::optional<platform::PreferenceValue> stored = _preferences->value(systemNoticeSettingsKey(accountKey));
    if (stored) {
        const QString* text = std::get_if<QString>(&*stored);
        std::optional<nlohmann::ordered_json> value;
        if (text) value = formatting::parseJson(text->toUtf8());
        if (!value || !value->is_object()) throw Exception(QStringLiteral("The stored notice settings are unreadable."));
        co_return SystemNoticeSettings(std::move(*value));
    }
    SystemNoticeSettings settings;
    if (_channel && _pushWishes) {
        auto carried = carriedPushWish(_channel, _pushWishes, accountKey);
        const std::optional<bool> wanted = co_await std::move(carried);
        if (wanted) settings = settings.set(AlertOption::messages, *wanted);
    }
    co_return settings;
}

void SystemNoticeSettingsStore::write(const QString& accountKey, const SystemNoticeSettings& settings) const {
    // Written whatever is stored under the key now, also a value that could not be read: that is
    // how an account whose stored settings broke gets working ones again.
    const QString text = QString::fromStdString(settings.toMap().dump());
    if (!_preferences->setString(systemNoticeSettingsKey(accountKey), text)) {
        throw Exception(QStringLiteral("The notice settings were not saved."));
    }
}

}  // namespace trivalo::notifications
